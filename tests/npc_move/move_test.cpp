// Walks and what happens on arrival: seats, shops, toilets, orders; walks that cannot get
// there, get nowhere, or whose target vanishes.
#include <string>

#include "npc_move/move_fixture.h"

namespace {
// A character off its timetable, as activities leave it (the patrol paused).
void OffTimetable(Chara& c) {
  c.nb->patrolOFF = true;
  c.nb->StopPatrol();
}
void WalkTo(Chara& c, bw::GameObject* target) {
  c.nb->target = target;
  c.nb->speed = 0;
  c.nb->actionMode = ActionMode::MOVE;
}
}  // namespace

TEST_F(MoveTest, AWalkArrivesAndSitsDownFacingTheSeat) {
  StayPoint* seat = Seat("Bench", {8, 0, 3});
  seat->transform()->SetEulerAngles({0, 90, 0});
  Chara c = Walker(1, {-6, 0, -4});
  OffTimetable(c);
  bw::GameObject* bread = rt->Instantiate(*Goods("パン", "Bread"));
  ASSERT_TRUE(c.nb->ItemPickUp(bread));
  WalkTo(c, seat->gameObject());
  Frames(1);
  EXPECT_GE(c.nb->speed, 1.0f);
  EXPECT_LE(c.nb->speed, 4.0f);
  EXPECT_TRUE(c.nb->npcMove->staticTarget);
  ASSERT_TRUE(Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, 20));
  EXPECT_EQ(c.nb->actionMode, ActionMode::STAY);
  EXPECT_EQ(seat->nb.get(), c.nb);
  EXPECT_TRUE(seat->useObject->inUse);
  EXPECT_TRUE(c.anim->GetBool("IsSit"));
  EXPECT_LT(Flat(c.go->transform().position(), seat->transform()->position()), 1e-3f) << "put on the seat";
  EXPECT_NEAR(c.go->transform().forward().x, 1.0f, 1e-3f) << "facing the seat's way";
  EXPECT_TRUE(c.anim->GetBool("IsEat")) << "food in hand is eaten on a seat";
  EXPECT_EQ(c.nb->ActionTextValue(), "mogmog");
  EXPECT_FALSE(c.agent->enabled());
  EXPECT_EQ(c.nb->speed, 0);
}

// A walk towards a point no path reaches, or one that ends short of its point, gives up
// through BehaviourForced instead of walking for ever.
TEST_F(MoveTest, AWalkThatCannotGetThereGivesUp) {
  struct Case {
    const char* name;
    bw::Vec3 point;
    float atMost;  // seconds until it gives up
  };
  const Case cases[] = {
      {"off the mesh", {60, 0, 60}, 0.5f},
      {"inside the closed room", {10, 0, 10}, NpcMove::STUCK_TIME + 15},
  };
  int pid = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    StayPoint* seat = Seat("Far", k.point);
    Chara c = Walker(pid++, {3, 0, 3});
    auto* log = c.go->AddComponent<OpLog>();
    log->only = {"BehaviourForced"};
    OffTimetable(c);
    WalkTo(c, seat->gameObject());
    const bool gaveUp = Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, k.atMost);
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
    EXPECT_FALSE(c.nb->target);
    EXPECT_EQ(log->Names(), std::vector<std::string>{"BehaviourForced"});
    EXPECT_FALSE(seat->useObject->inUse);
    rt->DestroyImmediate(c.go);
    rt->DestroyImmediate(seat->gameObject());
  }
}

// A seat held by someone else is waited for, in MOVE, for as long as a walk may make no
// progress; then the walk gives up like any other.
TEST_F(MoveTest, WaitingForAHeldSeatIsBounded) {
  StayPoint* seat = Seat("Bench", {3, 0, 0}, "StayPoint", AnimName::IsSit, 1000);
  Chara sitter = Walker(1, {3, 0, 0});
  seat->Take(*sitter.nb);
  Chara c = Walker(2, {-6, 0, 0});
  OffTimetable(c);
  WalkTo(c, seat->gameObject());
  ASSERT_TRUE(Until([&] { return Flat(c.go->transform().position(), seat->transform()->position()) < 2; }, 10));
  Seconds(NpcMove::STUCK_TIME - 5);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE) << "waits for the seat";
  EXPECT_EQ(seat->nb.get(), sitter.nb);
  ASSERT_TRUE(Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, 10));
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_EQ(seat->nb.get(), sitter.nb) << "never shared";
}

// The target vanishes on the way: the walk ends through BehaviourForced before anything
// of the target is read.
TEST_F(MoveTest, ATargetThatVanishesEndsTheWalk) {
  struct Case {
    const char* name;
    bool character;  // a followed character, or a fixed point
  };
  const Case cases[] = {{"a point", false}, {"a character", true}};
  int pid = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Chara c = Walker(pid++, {-8, 0, 0});
    OffTimetable(c);
    bw::GameObject* target = k.character ? Walker(50 + pid, {8, 0, 0}).go : Seat("Bench", {8, 0, 0})->gameObject();
    WalkTo(c, target);
    Seconds(0.5f);
    ASSERT_EQ(c.nb->actionMode, ActionMode::MOVE);
    EXPECT_EQ(c.nb->npcMove->staticTarget, !k.character);
    rt->DestroyImmediate(target);
    Frames(1);
    EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
    EXPECT_FALSE(c.nb->target);
    Frames(5);  // and nothing breaks afterwards
    rt->DestroyImmediate(c.go);
  }
}

TEST_F(MoveTest, AShopPointSellsOnArrival) {
  StayPoint* shop = Seat("Town_Shop", {6, 0, 0}, "ShopPoint", AnimName::NONE, 2);
  auto* goods = shop->gameObject()->AddComponent<NpcItemBuy>();
  goods->item.emplace_back(Goods("おにぎり", "Onigiri"));
  Chara c = Walker(1, {-6, 0, 0});
  OffTimetable(c);
  WalkTo(c, shop->gameObject());
  ASSERT_TRUE(Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, 20));
  EXPECT_EQ(c.nb->actionMode, ActionMode::STAY);
  ASSERT_TRUE(c.nb->pickupHandR);
  EXPECT_EQ(c.nb->pickupHandR->GetComponent<Item>()->itemNameEng, "Onigiri");
  EXPECT_EQ(c.nb->ActionTextValue(), "Onigiri Plaease");
  EXPECT_EQ(c.rec().money, 0) << "the character pays nothing";
  Seconds(2.1f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "the stay at the counter ends";
  EXPECT_FALSE(shop->useObject->inUse);

  // A shop point in use is waited for.
  Chara d = Walker(2, {-6, 0, 3});
  OffTimetable(d);
  shop->useObject->inUse = true;
  WalkTo(d, shop->gameObject());
  Seconds(8);
  EXPECT_EQ(d.nb->actionMode, ActionMode::MOVE);
  EXPECT_FALSE(d.nb->pickupHandR);
}

// Two characters arriving at the same free toilet: one uses it, the other is told to wait.
TEST_F(MoveTest, OneToiletOneUser) {
  bw::GameObject* toilet = Point("Toilet", "Toilet_L", {0, 0, 0}, true);
  Chara a = Walker(1, {-3, 0, 0});
  Chara b = Walker(2, {3, 0, 0});
  for (Chara* c : {&a, &b}) {
    c->nb->inToilet = true;
    OffTimetable(*c);
  }
  // Both find it free in the same frame.
  a.nb->npcIdle->Thinking(*a.nb);
  b.nb->npcIdle->Thinking(*b.nb);
  ASSERT_EQ(a.nb->target.get(), toilet);
  ASSERT_EQ(b.nb->target.get(), toilet);
  ASSERT_TRUE(Until([&] { return a.nb->actionMode == ActionMode::TOILET || b.nb->actionMode == ActionMode::TOILET; }, 10));
  Frames(2);
  const int users = (a.nb->actionMode == ActionMode::TOILET) + (b.nb->actionMode == ActionMode::TOILET);
  EXPECT_EQ(users, 1);
  EXPECT_TRUE(toilet->GetComponent<UseObject>()->inUse);
  Chara& waiting = a.nb->actionMode == ActionMode::TOILET ? b : a;
  EXPECT_NE(waiting.nb->actionMode, ActionMode::MOVE);
  EXPECT_EQ(waiting.nb->ActionTextValue(), "Wait for you");
}

// FOLLOW stops 1.5 m short of the player (radii 0.5 and 0.5, threshold 1) and walks on as
// soon as the player moves away; COME replaces the order's answer on arrival.
TEST_F(MoveTest, FollowStopsShortAndComeAnswersOnArrival) {
  bw::GameObject* player = rt->CreateObject("Player");
  player->SetTag("Player");
  player->transform().SetPosition({6, 0, 0});
  Chara c = Walker(1, {-6, 0, 0});
  c.nb->targetCollisionRadius = 0.5f;
  c.nb->actionMode = ActionMode::FOLLOW;
  c.nb->inOrder = true;
  c.nb->target = player;
  c.nb->targetPlayer = player;
  Seconds(12);
  EXPECT_EQ(c.nb->actionMode, ActionMode::FOLLOW);
  const float d = Flat(c.go->transform().position(), player->transform().position());
  EXPECT_GT(d, 1.2f);
  EXPECT_LT(d, 2.0f);
  player->transform().SetPosition({-8, 0, 8});
  Seconds(12);
  EXPECT_LT(Flat(c.go->transform().position(), player->transform().position()), 2.0f) << "follows again";
  EXPECT_EQ(c.nb->actionMode, ActionMode::FOLLOW) << "following never ends by itself";

  c.nb->actionMode = ActionMode::COME;
  c.nb->npcMove->comeStay = 1;
  c.nb->SayText("いいよ！", "OK");
  Frames(2);
  const std::string answer = c.nb->ActionTextValue();
  EXPECT_NE(answer, "OK");
  EXPECT_TRUE(answer == "Arrival" || answer == "Called?" || answer == "What?" || answer == "Languor" ||
              answer == "Arrival!" || answer == "First!")
      << answer;
  Seconds(1.1f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "the order ends after comeStay";
  EXPECT_FALSE(c.nb->inOrder);
}
