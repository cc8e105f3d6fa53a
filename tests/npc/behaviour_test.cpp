// The behaviour core: the per-frame order, mode changes through BehaviourEnd and
// BehaviourForced, cool-downs, TALKIDLE, the pursuit rule, contacts, targets, items and eating.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/time.h"
#include "game/avatar/network_player.h"
#include "game/player/item.h"
#include "game/population/player_hud.h"
#include "npc/npc_fixture.h"

namespace {

// Shared by the recording handlers below, in the order they ran. It outlives a test, so tests
// clear it right before the frames they look at.
std::vector<std::string> gLog;

// Recorded and expected values both go through this text form, so rounding is the same on both
// sides: 2 - 1/60 becomes "1.9833".
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  return buf;
}

// Notes the talk cool-down as it stood when the mode ran, which shows whether the countdown came
// before or after. The base Thinking is not called, so this character decides nothing by itself.
class RecIdle : public NpcIdle {
 public:
  void Thinking(NpcBehaviour& nb) override { gLog.push_back("idle talk=" + Num(nb.npcTalk->talkInterval)); }
};
// Takes the place of the patrol without calling it, so the character does not set off along a
// route.
class RecPatrol : public NpcPatrol {
 public:
  void Movement(NpcBehaviour&) override { gLog.push_back("patrol"); }
};
// Likewise stands in for the walk and leaves the character where it is.
class RecMove : public NpcMove {
 public:
  void Movement(NpcBehaviour&) override { gLog.push_back("move"); }
};
// Runs late in the step, so the values it notes show what the cool-downs and needs have already
// changed.
class RecCrisis : public CrisisHandler {
 public:
  void Observ(NpcBehaviour& nb) override {
    gLog.push_back("crisis talk=" + Num(nb.npcTalk->talkInterval) + " energy=" + Num(nb.record().energy));
  }
};

}  // namespace

// The step runs the patrol, then the mode's handler, then the cool-downs, the needs and
// the crisis timeout.
TEST_F(NpcTest, PerFrameStepRunsPatrolThenModeThenCountdownsNeedsAndCrisis) {
  Chara c = Make<RecIdle, RecPatrol, RecCrisis, RecMove>(1);
  Frames(1);  // Start: Init
  // Set after the first frame, so that Init has already run and cannot overwrite the values.
  c.nb->npcTalk->talkInterval = 2;
  c.rec().energy = 50;
  gLog.clear();
  Frames(1);
  const float dt = 1.0f / 60.0f;
  ASSERT_EQ(gLog.size(), 3u);
  EXPECT_EQ(gLog[0], "patrol");
  EXPECT_EQ(gLog[1], "idle talk=" + Num(2.0f)) << "the mode runs before the cool-downs";
  // One frame takes 1/60 off the cool-down and 0.01 off the energy: 1.9833 and 49.99.
  EXPECT_EQ(gLog[2], "crisis talk=" + Num(2.0f - dt) + " energy=" + Num(50 - 0.01f))
      << "cool-downs and needs run before the crisis timeout";

  // No patrol while patrolOFF; MOVE runs movement.
  c.nb->patrolOFF = true;
  c.nb->actionMode = ActionMode::MOVE;
  gLog.clear();
  Frames(1);
  // The two entries are the movement and the crisis check; a patrol would make three.
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0], "move");
}

TEST_F(NpcTest, RegistersWithTheDispatcherWhileEnabled) {
  Chara c = Make<RecIdle>(1);
  Frames(1);
  // Other objects may be registered as well, so the count is compared with this one and not with a
  // fixed number.
  const int before = OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0);
  c.nb->SetEnabled(false);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), before - 1);
  gLog.clear();
  Frames(3);
  EXPECT_TRUE(gLog.empty()) << "a disabled character does not think";
  c.nb->SetEnabled(true);
  // Registering again must bring back exactly one entry; a second one would make the character
  // think twice a frame.
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), before);
  Frames(1);
  // The default patrol and crisis handlers write nothing, so one thought gives one entry.
  EXPECT_EQ(gLog.size(), 1u);
}

// "BehaviourForced", invoked by name, from every mode.
TEST_F(NpcTest, BehaviourForcedFromEveryModeReturnsToIdle) {
  struct Case {
    ActionMode mode;
    bool atOnce;  // IDLE in the same call, or through the activity's end at the next update
  };
  const Case cases[] = {
      {ActionMode::IDLE, true},    {ActionMode::MOVE, true},    {ActionMode::COME, true},
      {ActionMode::STAY, true},    {ActionMode::FOLLOW, true},  {ActionMode::TALKIDLE, true},
      {ActionMode::TALK, false},   {ActionMode::TELL, false},   {ActionMode::TOILET, false},
      {ActionMode::ACTION, false}, {ActionMode::ATTACK, false}, {ActionMode::POSE, false},
      {ActionMode::GETON, false},
  };
  // Out of contact reach, so that no contact starts a new conversation.
  Chara partner = Make(2, bw::Vec3(0, 0, 10));
  bw::GameObject* toilet = Point("Toilet", "Toilet_L", bw::Vec3(0, 0, 0.5f), true);
  for (const Case& k : cases) {
    SCOPED_TRACE(ToString(k.mode));
    // Each mode gets a character with its own id, clear of the partner's 2, so nothing set on one
    // record reaches the next case.
    Chara c = Make(10 + static_cast<int>(k.mode), bw::Vec3(0));
    c.nb->patrolOFF = true;
    Frames(1);
    c.nb->actionMode = k.mode;
    c.nb->target = k.mode == ActionMode::TOILET ? toilet : partner.go;
    c.nb->speed = 3;
    // An attack needs its flag and the pursued character as well as the mode.
    if (k.mode == ActionMode::ATTACK) {
      c.nb->inAttack = true;
      c.nb->targetPlayer = partner.go;
    }
    if (k.mode == ActionMode::TOILET) {
      c.rec().toilet = 150;
      // The mode alone does not say that the toilet is in use; this flag and the need are set as
      // for a real visit.
      c.nb->inToilet = true;
      Frames(1);  // the toilet is taken on the first frame
      ASSERT_TRUE(toilet->GetComponent<UseObject>()->inUse);
    }
    // The message is handled inside this call: the checks that follow run before another frame.
    c.go->SendMessage("BehaviourForced");
    if (k.atOnce) {
      EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
      // These modes have no activity to finish, so the order, target and speed are cleared on the
      // spot.
      EXPECT_EQ(c.nb->actionOrder, ActionMode::IDLE);
      EXPECT_FALSE(c.nb->inOrder);
      EXPECT_FALSE(c.nb->target);
      EXPECT_EQ(c.nb->speed, 0);
    } else {
      EXPECT_EQ(c.nb->actionMode, k.mode) << "the activity ends itself at its next update";
      EXPECT_TRUE(c.nb->inOrder);
      // For an activity the call leaves a pending order with GETON as its value; the next update
      // sees it, ends the activity and clears the order.
      EXPECT_EQ(c.nb->actionOrder, ActionMode::GETON);
      Frames(1);
      EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
      EXPECT_FALSE(c.nb->inOrder);
    }
    // Both flags must be down in either branch, whether the mode ended at once or a frame later.
    EXPECT_FALSE(c.nb->inToilet);
    EXPECT_FALSE(c.nb->inAttack);
    if (k.mode == ActionMode::TOILET) {
      EXPECT_FALSE(toilet->GetComponent<UseObject>()->inUse) << "an interrupted use frees the toilet";
      EXPECT_EQ(c.rec().toilet, 0) << "and still relieves the need";
    }
    // All characters are made at the origin, so each must be gone before the next one appears
    // there.
    rt->DestroyImmediate(c.go);
  }
}

// A timed activity is cut short through its timer: 1000 ends it at its next update
// through its own end path, which leaves the cool-downs it always leaves.
TEST_F(NpcTest, TimerSetTo1000EndsTheActivityThroughItsNormalEnd) {
  Chara a = Make(1);
  Chara b = Make(2, bw::Vec3(3, 0, 0));
  Frames(1);
  a.nb->StartTalkWith(b.go);
  // Lets the conversation get under way, so that it is cut short and not stopped before its start.
  Frames(10);
  ASSERT_EQ(a.nb->actionMode, ActionMode::TALK);
  // Elapsed time and length are both set to the forced value, so it does not matter how long this
  // talk was meant to last.
  a.nb->npcTalk->currentTime = BehaviourMotor::kForcedEndTime;
  a.nb->npcTalk->talkTime = BehaviourMotor::kForcedEndTime;
  Frames(1);
  EXPECT_EQ(a.nb->actionMode, ActionMode::IDLE);
  // The bound lies just under 10, since the frame that ends the talk also counts the new cool-down
  // down once.
  EXPECT_GT(a.nb->npcTalk->talkInterval, 9.9f) << "ended as a conversation ends: with its cool-down";
  // The end sets 5 and the countdown, which runs after the mode in the same step, takes one frame
  // off.
  EXPECT_EQ(a.nb->npcTell->tellInterval, 5 - 1.0f / 60.0f);
  EXPECT_TRUE(a.trigger->enabled()) << "BehaviourEnd gives contacts back";
}

TEST_F(NpcTest, PendingOrderStartsAtTheNextBehaviourEnd) {
  Chara c = Make(1);
  bw::GameObject* player = rt->CreateObject("Player");
  player->SetTag("Player");
  bw::GameObject* toilet = Point("Toilet", "Toilet_M", bw::Vec3(0, 0, 0.4f), true);
  Frames(1);
  c.nb->patrolOFF = true;
  c.nb->actionMode = ActionMode::TOILET;
  c.nb->target = toilet;
  // One frame begins the use, so the order below arrives while the activity is running.
  Frames(1);
  // The player orders FOLLOW while the toilet is in use.
  c.nb->inOrder = true;
  c.nb->actionOrder = ActionMode::FOLLOW;
  c.nb->targetPlayer = player;
  // The use is still going on after 9.5 seconds and over a second later, so its end falls in
  // between.
  Seconds(9.5f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::TOILET);
  Seconds(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::FOLLOW);
  // The player who gave the order becomes the target that is followed.
  EXPECT_EQ(c.nb->target.get(), player);
  // FOLLOW is itself the order being carried out, so the flag stays up until the following ends.
  EXPECT_TRUE(c.nb->inOrder);
}

TEST_F(NpcTest, FollowWithoutTargetEndsTheOrderAndStopsTheFrame) {
  Chara c = Make<RecIdle, RecPatrol, RecCrisis, RecMove>(1);
  Frames(1);
  bw::GameObject* player = rt->CreateObject("Player");
  c.nb->actionMode = ActionMode::FOLLOW;
  c.nb->inOrder = true;
  c.nb->target = player;
  // Destroying the player empties the character's reference to it, so FOLLOW finds no target at
  // its next update.
  rt->DestroyImmediate(player);
  gLog.clear();
  Frames(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_FALSE(c.nb->inOrder);
  // The patrol comes before the mode, so it has already run; idle, cool-downs, needs and crisis
  // are left out for this frame.
  EXPECT_EQ(gLog, std::vector<std::string>{"patrol"}) << "nothing after the order's end runs that frame";
  // COME without a target waits; FOLLOW with one pauses the patrol and walks.
  c.nb->actionMode = ActionMode::COME;
  gLog.clear();
  Frames(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::COME);
  // Patrol and crisis: waiting in COME does not cut the step short, unlike the ended FOLLOW above.
  ASSERT_EQ(gLog.size(), 2u);
  // rfind with position 0 tests for a prefix, so the numbers behind the word do not matter.
  EXPECT_EQ(gLog[1].rfind("crisis", 0), 0u);
}

TEST_F(NpcTest, CooldownsCountDownOnlyWhileAboveZero) {
  Chara c = Make(1);
  Frames(1);
  c.nb->npcTalk->talkInterval = 1.0f;
  // A quarter of a second is 15 frames. Rounding may leave a tiny rest that takes one frame more,
  // hence the range from -1/60 to 0 below.
  c.nb->npcTell->tellInterval = 0.25f;
  c.nb->npcAction->actionInterval = 0;
  Frames(30);
  EXPECT_NEAR(c.nb->npcTalk->talkInterval, 0.5f, 1e-4f);
  const float tell = c.nb->npcTell->tellInterval;
  EXPECT_LE(tell, 0);
  EXPECT_GT(tell, -1.0f / 60.0f);
  EXPECT_EQ(c.nb->npcAction->actionInterval, 0) << "a cool-down at 0 is not counted further";
  Frames(30);
  // The value may stay slightly below 0; code that asks whether a cool-down is over must therefore
  // test for at or below 0, not for equality.
  EXPECT_EQ(c.nb->npcTell->tellInterval, tell) << "stops once at or below 0";
}

TEST_F(NpcTest, TalkIdleAccumulatesAcrossVisitsAndItsFallbackRestoresContactsAndPatrol) {
  Chara c = Make(1);
  Frames(1);
  c.nb->actionMode = ActionMode::TALKIDLE;
  Seconds(100);
  EXPECT_EQ(c.nb->actionMode, ActionMode::TALKIDLE);
  // While the menu is open the character can neither be touched by others nor walk, and its patrol
  // is paused.
  EXPECT_FALSE(c.trigger->enabled());
  EXPECT_FALSE(c.agent->enabled());
  EXPECT_TRUE(c.nb->npcPatrol->pouse);
  // The player closes the menu, then selects the character again.
  c.nb->actionMode = ActionMode::IDLE;
  Frames(5);
  c.nb->actionMode = ActionMode::TALKIDLE;
  // 100 and 19.9 seconds make 119.9, still in the mode; the next 0.2 pass 120, where the fallback
  // ends it. With a count that began anew this visit would go on.
  Seconds(19.9f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::TALKIDLE);
  Seconds(0.2f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  // The fallback starts the count again from 0, so a later visit has its full time.
  EXPECT_EQ(c.nb->talkIdleTime, 0);
  EXPECT_TRUE(c.trigger->enabled()) << "released by the fallback, the character can be talked to again";
  EXPECT_FALSE(c.nb->npcPatrol->pouse) << "and follows its timetable again";
}

// The pursuit rule: with the radii the campus characters use (0.5, 0.5 and an arrival
// threshold of 1), a pursuer's walk ends inside the 1 m attack range, so the attack that
// starts on arrival holds instead of handing back to the walk every frame.
TEST_F(NpcTest, PursuerReachesTheAttackRangeAndStaysInAttack) {
  Chara teacher = Make(1);
  Chara culprit = Make(2, bw::Vec3(10, 0, 0));
  Frames(1);
  NpcBehaviour& nb = *teacher.nb;
  nb.targetCollisionRadius = 0.5f;
  nb.attackDistanceThreshold = 1.0f;
  nb.patrolOFF = true;

  // An ordinary walk after a character stops 1.5 m short and arrives within 2 m.
  nb.target = culprit.go;
  EXPECT_FLOAT_EQ(nb.FollowDistance(), 1.5f);
  // Arrival has to be wider than the follow distance, 2.0 against 1.5: a walker that halts at its
  // followed point would otherwise not count as arrived.
  EXPECT_FLOAT_EQ(nb.ArrivalDistance(), 2.0f);

  // Pursuing.
  nb.inAttack = true;
  nb.targetPlayer = culprit.go;
  // Where the walk ends must lie inside the attack range, or the attack would start and let go
  // again each frame.
  EXPECT_LT(nb.FollowDistance(), BehaviourMotor::ATTACK_RANGE);
  EXPECT_LE(nb.ArrivalDistance(), BehaviourMotor::ATTACK_RANGE);

  // Walk up to the followed point the way the navigation agent would, then attack on
  // arrival as movement does, and count mode changes.
  const bw::Vec3 goal = culprit.go->transform().position();
  int flips = 0;
  ActionMode last = ActionMode::MOVE;
  nb.actionMode = ActionMode::MOVE;
  // 600 frames are 10 seconds. At 4 m/s the walk of some 9 m takes under three, and the rest shows
  // that the attack holds.
  for (int frame = 0; frame < 600; ++frame) {
    if (nb.actionMode == ActionMode::MOVE || nb.actionMode == ActionMode::IDLE) {
      const bw::Vec3 pos = teacher.go->transform().position();
      const bw::Vec3 dir = glm::normalize(goal - pos);
      const bw::Vec3 dest = goal - dir * nb.FollowDistance();
      teacher.go->transform().SetPosition(bw::MoveTowards(pos, dest, 4.0f / 60.0f));
      const float arrive = nb.ArrivalDistance();
      // Both sides are squared, which saves the root and keeps the comparison the same for
      // distances that are not negative.
      if (nb.TargetDistanceSq() < arrive * arrive) nb.actionMode = ActionMode::ATTACK;
    }
    Frames(1);
    // The mode is read after each frame. MOVE to ATTACK counts once; an attack that fell back to
    // IDLE would count again.
    if (nb.actionMode != last) ++flips;
    last = nb.actionMode;
    // Idle thinking resumes the pursuit when the attack lets go.
    if (nb.actionMode == ActionMode::IDLE) nb.actionMode = nb.InAttackRange() ? ActionMode::ATTACK : ActionMode::MOVE;
  }
  EXPECT_EQ(nb.actionMode, ActionMode::ATTACK);
  EXPECT_EQ(flips, 1) << "one change, from the walk to the attack; the culprit's contact draws no chat";
  EXPECT_TRUE(nb.attackHandler->isAttack);

  // The culprit steps away: the attack ends.
  culprit.go->transform().SetPosition(goal + bw::Vec3(3, 0, 0));
  Frames(1);
  EXPECT_EQ(nb.actionMode, ActionMode::IDLE);
  EXPECT_FALSE(nb.attackHandler->isAttack);
}

// --- contacts, through the physics step --------------------------------------------------

TEST_F(NpcTest, TwoIdleCharactersTouchingBothTalkToEachOther) {
  // The second character starts without flags or cool-down in each case; just the first one's
  // state varies.
  struct Case {
    bool firstInToilet;
    int firstTalkInterval;
    bool talk;
  };
  const Case cases[] = {
      {false, 0, true},
      {true, 0, true},   // the other's contact pulls it in: only its own flags count
      {false, 3, false}, // a cool-down on either side stops the contact
  };
  for (const Case& k : cases) {
    Chara a = Make(1, bw::Vec3(40, 0, 0));
    // 30 m apart while both start up, so no contact comes before the flags below are set.
    Chara b = Make(2, bw::Vec3(40, 0, 30));
    Frames(1);
    a.nb->patrolOFF = b.nb->patrolOFF = true;
    a.nb->inToilet = k.firstInToilet;
    a.nb->npcTalk->talkInterval = static_cast<float>(k.firstTalkInterval);
    // 1.5 m away is close enough for the contact volumes, and being moved there makes the contact
    // a new one.
    b.go->transform().SetPosition(bw::Vec3(41.5f, 0, 0));
    // The contact is reported by the physics step, so a few frames pass before both characters
    // have changed mode.
    Frames(3);
    if (k.talk) {
      EXPECT_EQ(a.nb->actionMode, ActionMode::TALK);
      EXPECT_EQ(b.nb->actionMode, ActionMode::TALK);
      EXPECT_EQ(a.nb->target.get(), b.go);
      // The contact must set both sides: each one has the other as its target.
      EXPECT_EQ(b.nb->target.get(), a.go);
    } else {
      EXPECT_NE(a.nb->actionMode, ActionMode::TALK);
      EXPECT_NE(b.nb->actionMode, ActionMode::TALK);
    }
    rt->DestroyImmediate(a.go);
    rt->DestroyImmediate(b.go);
    Frames(1);
  }
}

TEST_F(NpcTest, PoolWaterSwitchesSwimmingOnAndOff) {
  Chara c = Make(1);
  // Point takes the name and then the tag, and the contact goes by the tag. The pool lies 20 m
  // off, so the character starts outside it.
  bw::GameObject* pool = Point("Water", "Pool", bw::Vec3(0, 0, 20));
  pool->AddComponent<bw::BoxCollider>()->isTrigger = true;
  Frames(1);
  c.nb->patrolOFF = true;
  c.go->transform().SetPosition(bw::Vec3(0, 0, 20));
  // The volume is noticed in a physics step, so the flag is read after two frames and not right
  // after the move.
  Frames(2);
  EXPECT_TRUE(c.anim->GetBool("IsSwim"));
  c.go->transform().SetPosition(bw::Vec3(0, 0, 0));
  Frames(2);
  EXPECT_FALSE(c.anim->GetBool("IsSwim"));
}

TEST_F(NpcTest, AreaVolumeAt2340EndsAtMinute40AndChoosesTheRouteByName) {
  Chara c = Make(1);
  // The tag makes this an area volume, while the end of the name chooses the route, here 2.
  bw::GameObject* area = Point("SubState_Gym", "SubState", bw::Vec3(0, 0, 20));
  area->AddComponent<bw::BoxCollider>()->isTrigger = true;
  Frames(1);
  clock->setMinute = 23;
  clock->setSeconds = 40;
  // Set to MOVE first, so that IDLE at the end shows the interruption and not just the starting
  // mode.
  c.nb->actionMode = ActionMode::MOVE;
  c.go->transform().SetPosition(bw::Vec3(0, 0, 20));
  Frames(2);
  EXPECT_TRUE(c.nb->inSubState);
  // Entering the area switches the ordinary patrol off, so the two routes do not both steer the
  // character.
  EXPECT_TRUE(c.nb->patrolOFF);
  EXPECT_FALSE(c.nb->npcPatrol->inPatrol);
  EXPECT_EQ(c.nb->npcSubPatrol->endTime, 40.0f);
  EXPECT_EQ(c.nb->npcSubPatrol->route, 2);
  EXPECT_EQ(c.nb->npcSubPatrol->routeNum, -1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "the volume interrupts what the character did";
}

TEST_F(NpcTest, FoodTouchedIsPickedUp) {
  Chara c = Make(1);
  bw::GameObject* bread = Point("Bread", "Item", bw::Vec3(0, 0, 20));
  auto* item = bread->AddComponent<Item>();
  item->itemType = Item::FOOD;
  item->handType = Item::ONE_HAND;
  item->calorie = 30;
  auto* box = bread->AddComponent<bw::BoxCollider>();
  box->isTrigger = true;
  // The item holds its own reference to the collider, through which the pick-up can turn it off.
  item->boxCollider = box;
  Frames(1);
  c.nb->actionMode = ActionMode::MOVE;
  c.go->transform().SetPosition(bw::Vec3(0, 0, 19.5f));
  Frames(2);
  EXPECT_EQ(c.nb->pickupHandR.get(), bread);
  EXPECT_EQ(bread->transform().parent(), &c.handR->transform());
  // With its collider off a held item makes no further contacts, so it is not found again every
  // frame.
  EXPECT_FALSE(box->enabled());
  EXPECT_EQ(c.nb->ActionTextValue(), "Found it");
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
}

// --- targets and likes ---------------------------------------------------------------------

TEST_F(NpcTest, SearchTargetTakesTheNearestFreeObject) {
  // The candidates are at 1 m, twice at 3 m, and at 0.5 m with another tag. The nearest of all
  // must not win, since its tag differs.
  Chara c = Make(1);
  bw::GameObject* near = Point("Near", "Toilet_L", bw::Vec3(1, 0, 0), true);
  bw::GameObject* tieA = Point("TieA", "Toilet_L", bw::Vec3(0, 0, 3), true);
  Point("TieB", "Toilet_L", bw::Vec3(0, 0, -3), true);
  Point("Male", "Toilet_M", bw::Vec3(0.5f, 0, 0), true);
  EXPECT_EQ(c.nb->SearchTarget(c.go, "Toilet_L"), near);
  // An object in use is passed over, so the two at 3 m are next.
  near->GetComponent<UseObject>()->inUse = true;
  EXPECT_EQ(c.nb->SearchTarget(c.go, "Toilet_L"), tieA) << "ties go to the first found";
  for (bw::GameObject* t : rt->FindGameObjectsWithTag("Toilet_L")) t->GetComponent<UseObject>()->inUse = true;
  // All taken gives null just as a tag that nobody has, so callers must check the result in either
  // case.
  EXPECT_EQ(c.nb->SearchTarget(c.go, "Toilet_L"), nullptr);
  EXPECT_EQ(c.nb->SearchTarget(c.go, "Caffe"), nullptr);
}

TEST_F(NpcTest, FavoriteLikeGivesLoversElseTheOtherSexBestFirst) {
  Chara c = Make(1, bw::Vec3(0), NpcData::Sex::FEMALE);
  // A reference to the record's own list, so the changes below are seen by the next FavoriteLike.
  auto& likes = c.rec().likeData;
  using R = LikeData::Relation;
  likes.push_back({2, 40, NpcData::Sex::MALE, R::OTHERS});
  likes.push_back({3, 90, NpcData::Sex::FEMALE, R::FRIEND});
  likes.push_back({4, 70, NpcData::Sex::MALE, R::OTHERS});
  likes.push_back({5, 40, NpcData::Sex::MALE, R::OTHERS});
  auto fav = c.nb->FavoriteLike();
  // The character is female, so id 3 is left out despite the highest like of 90. The rest come as
  // 70, 40, 40.
  ASSERT_EQ(fav.size(), 3u);
  EXPECT_EQ(fav[0].pid, 4);
  EXPECT_EQ(fav[1].pid, 2) << "equal likes keep their stored order";
  EXPECT_EQ(fav[2].pid, 5);
  fav[0].like = 71;
  EXPECT_EQ(likes[2].like, 71) << "the entries themselves, not copies";

  // Once there are lovers they alone are returned, whatever their sex: id 3 with 90, then id 5
  // with 40.
  likes[3].relation = R::LOVER;
  likes[1].relation = R::LOVER;
  fav = c.nb->FavoriteLike();
  ASSERT_EQ(fav.size(), 2u);
  EXPECT_EQ(fav[0].pid, 3);
  EXPECT_EQ(fav[1].pid, 5);
}

// --- items and eating ------------------------------------------------------------------------

namespace {
// Builds an item with all the parts the pick-up touches: hand type, slots, scale, body and
// collider.
Item* MakeItem(bw::Runtime& rt, const char* name, Item::HandType hand, Item::ItemType type = Item::OBJECT) {
  bw::GameObject* go = rt.CreateObject(name);
  go->SetTag("Item");
  auto* item = go->AddComponent<Item>();
  item->handType = hand;
  item->itemType = type;
  // Each slot gets its own x, 0.1 times its index, so the local position of a held item tells
  // which slot was used: 0.2 is slot 2.
  for (int s = 0; s < Item::kSlotCount; ++s) item->pos[static_cast<size_t>(s)] = bw::Vec3(0.1f * static_cast<float>(s), 0, 0);
  item->scale = bw::Vec3(2.0f);
  item->rg = go->AddComponent<bw::Rigidbody>();
  item->boxCollider = go->AddComponent<bw::BoxCollider>();
  return item;
}
}  // namespace

TEST_F(NpcTest, ItemsSitAtTheirBodySlotAndAFullHandRefuses) {
  struct Case {
    NetworkPlayer::CharaType body;
    float x;
  };
  const Case cases[] = {{NetworkPlayer::CharaType::TSUMUGI, 0.0f},
                        {NetworkPlayer::CharaType::TAICHI, 0.2f},
                        {NetworkPlayer::CharaType::SURIYUN, 0.3f},
                        {NetworkPlayer::CharaType::KEN, 0.3f}};  // KEN shares slot 3
  int pid = 1;
  for (const Case& k : cases) {
    Chara c = Make(pid++);
    // The body type is what picks the slot, so it has to be there before the pick-up.
    c.go->AddComponent<NetworkPlayer>()->charaType = k.body;
    Item* cup = MakeItem(*rt, "Cup", Item::ONE_HAND);
    ASSERT_TRUE(c.nb->ItemPickUp(cup->gameObject()));
    EXPECT_NEAR(cup->transform()->localPosition().x, k.x, 1e-5f);
    EXPECT_FLOAT_EQ(cup->transform()->localScale().x, 2.0f);
    // A carried item must follow the hand, so physics neither moves it nor lets it collide.
    EXPECT_TRUE(cup->rg->isKinematic);
    EXPECT_FALSE(cup->boxCollider->enabled());
    Item* second = MakeItem(*rt, "Second", Item::ONE_HAND);
    EXPECT_FALSE(c.nb->ItemPickUp(second->gameObject()));
    EXPECT_EQ(second->transform()->parent(), nullptr) << "a refused item stays where it is";
    Item* bag = MakeItem(*rt, "Bag", Item::SHOULDER_R);
    // The shoulder is a place of its own, so a full hand does not keep the bag from being taken.
    EXPECT_TRUE(c.nb->ItemPickUp(bag->gameObject()));
    EXPECT_EQ(bag->transform()->parent(), &c.spine->transform());
  }
}

TEST_F(NpcTest, StartEquipCopiesTheShoulderTemplatesAndDropItemLetsGo) {
  bw::GameObject* tmpl = rt->CreateTemplate("SchoolBag");
  auto* ti = tmpl->AddComponent<Item>();
  ti->handType = Item::SHOULDER_L;
  ti->rg = tmpl->AddComponent<bw::Rigidbody>();
  ti->boxCollider = tmpl->AddComponent<bw::BoxCollider>();
  Chara c = Make(1);
  // The field first holds the template; Init then replaces it with the equipped copy, so it must
  // be set before the first frame.
  c.nb->pickupShoulderL = tmpl;
  Frames(1);  // Init equips
  bw::GameObject* bag = c.nb->pickupShoulderL.get();
  ASSERT_NE(bag, nullptr);
  EXPECT_NE(bag, tmpl) << "a copy is equipped, the template stays";
  EXPECT_EQ(bag->transform().parent(), &c.spine->transform());
  c.go->transform().SetPosition(bw::Vec3(3, 0, 0));
  c.nb->DropItem(bag);
  EXPECT_EQ(bag->transform().parent(), nullptr);
  EXPECT_FALSE(c.nb->pickupShoulderL);
  // The template was given neither this tag nor the layer, so the dropped bag did not simply
  // inherit them. With the tag it can be found as an item again.
  EXPECT_TRUE(bag->CompareTag("Item"));
  EXPECT_EQ(bag->layer(), game::kLayerObject);
  auto* item = bag->GetComponent<Item>();
  // Undoes what carrying needed: the body falls and the collider is solid again.
  EXPECT_FALSE(item->rg->isKinematic);
  EXPECT_TRUE(item->boxCollider->enabled());
  EXPECT_FALSE(item->boxCollider->isTrigger);
  // The character stands at y = 0, so the bag is let go 1.5 m above its feet.
  EXPECT_NEAR(bag->transform().position().y, 1.5f, 1e-5f);
}

TEST_F(NpcTest, EatingAColaLowersHungerAndRaisesTheToiletNeed) {
  Chara c = Make(1);
  Frames(1);
  Item* cola = MakeItem(*rt, "Cola", Item::ONE_HAND, Item::FOOD);
  cola->itemName = "コーラ";
  cola->calorie = 30;
  ASSERT_TRUE(c.nb->ItemPickUp(cola->gameObject()));
  c.rec().hungry = 120;
  c.rec().toilet = 10;
  c.nb->npcVital->vHungry->hungry = true;
  c.nb->actionMode = ActionMode::STAY;
  // This reference does not keep the object alive; it turns empty when the food is destroyed.
  bw::Ref<bw::GameObject> colaObj(cola->gameObject());
  c.nb->EndEat();
  // 120 less 30 calories is 90, and the cola adds 50 to the toilet need: 10 + 50 = 60.
  EXPECT_FLOAT_EQ(c.rec().hungry, 90);
  EXPECT_FLOAT_EQ(c.rec().toilet, 60);
  EXPECT_FALSE(c.nb->npcVital->vHungry->hungry);
  EXPECT_EQ(c.nb->ActionTextValue(), "Delicious");
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  // The hand is free within the call, while the object itself is checked a frame later.
  EXPECT_FALSE(c.nb->pickupHandR);
  auto emitters = rt->FindObjectsOfType<UpMoveText>();
  ASSERT_EQ(emitters.size(), 1u);
  // One emitter carries both lines, so the two changes appear as a single message.
  EXPECT_EQ(emitters[0]->msg, (std::vector<std::string>{"Hungry -30", "Toilet +50"}));
  Frames(1);
  EXPECT_FALSE(colaObj) << "the food is gone";
  // Without food in the hand nothing happens.
  c.rec().hungry = 50;
  c.nb->EndEat();
  EXPECT_FLOAT_EQ(c.rec().hungry, 50);
}

// The eating animation's end event reaches EndEat also when something interrupts the
// clip (BehaviourForced clears "IsEat", the animator leaves the eating state early).
TEST_F(NpcTest, EatingEndsThroughEndEatEvenWhenTheClipIsInterrupted) {
  Chara c = Make(1);
  Frames(1);
  Item* bread = MakeItem(*rt, "Bread", Item::ONE_HAND, Item::FOOD);
  bread->calorie = 40;
  ASSERT_TRUE(c.nb->ItemPickUp(bread->gameObject()));
  c.rec().hungry = 100;
  c.nb->actionMode = ActionMode::STAY;
  c.nb->SetAnimBool(AnimName::IsEat, true);
  Seconds(1);  // a third of the clip
  ASSERT_TRUE(c.anim->GetCurrentAnimatorStateInfo().IsName("Eat"));
  // Hunger is unchanged in the middle of the clip: the food counts when eating ends, not when it
  // starts.
  EXPECT_FLOAT_EQ(c.rec().hungry, 100);
  c.go->SendMessage("BehaviourForced");
  // The message just clears the animator's flag; it takes a few frames until the animator leaves
  // the state and its end event arrives.
  Frames(3);
  // The full 40 calories count although the clip was cut short: 100 - 40 = 60.
  EXPECT_FLOAT_EQ(c.rec().hungry, 60) << "the food was eaten";
  EXPECT_FALSE(c.nb->pickupHandR);
}

namespace {
// Keeps the last text of each kind for the test to read. Being a component as well, it can be
// added to an object of the runtime.
class FakeHud : public bw::Component, public PlayerHud {
 public:
  BW_COMPONENT(FakeHud)
  std::string bottom, status;
  void SetPlayerBottomStatus(const std::string& t) override { bottom = t; }
  void SetPlayerStatus(const std::string& t) override { status = t; }
  void ShowPlayerStatus(bool) override {}
};
}  // namespace

TEST_F(NpcTest, AvatarWritesItsStatusLineWithOneDecimal) {
  // Money is written without decimals, the other two with one, rounded: 3.46 becomes 3.5.
  EXPECT_EQ(PlayerBottomStatusLine(100, 250, 3.46f), "HP100.0 / G250 / Repute 3.5");
  EXPECT_EQ(PlayerBottomStatusLine(7.04f, 0, -2), "HP7.0 / G0 / Repute -2.0");
  Chara avatar = Make(256);
  Chara other = Make(3);
  auto* hud = gm->AddComponent<FakeHud>();
  // Both characters share one HUD, so a line written by the other would show up as HP5.0 in place
  // of HP80.0.
  avatar.nb->mainUI = hud;
  other.nb->mainUI = hud;
  avatar.rec().hp = 80;
  avatar.rec().money = 12;
  avatar.rec().repute = 1.26f;
  other.rec().hp = 5;
  Frames(2);
  EXPECT_EQ(hud->bottom, "HP80.0 / G12 / Repute 1.3") << "only the avatar writes the line";
  EXPECT_TRUE(hud->status.empty()) << "the sheet only while the status is open";
  // The status sheet is written from the next update on, while this flag is up.
  avatar.nm->isStatus = true;
  Frames(1);
  EXPECT_FALSE(hud->status.empty());
}

// Eating more than the hunger, or a cola on a full bladder: the needs are back in range at once.
TEST_F(NpcTest, EatingMoreThanTheHungerLeavesItAtZeroAtOnce) {
  Chara c = Make(1);
  Frames(1);
  Item* bread = MakeItem(*rt, "Bread", Item::ONE_HAND, Item::FOOD);
  bread->calorie = 40;
  ASSERT_TRUE(c.nb->ItemPickUp(bread->gameObject()));
  c.rec().hungry = 10;
  c.nb->EndEat();
  // 10 - 40 would be -30. No frame lies in between, so EndEat itself has to bring the value back
  // to 0.
  EXPECT_FLOAT_EQ(c.rec().hungry, 0);
  Item* cola = MakeItem(*rt, "Cola", Item::ONE_HAND, Item::FOOD);
  cola->itemName = "コーラ";
  // The hand can take the cola because the first EndEat emptied it.
  ASSERT_TRUE(c.nb->ItemPickUp(cola->gameObject()));
  c.rec().toilet = 180;
  c.nb->EndEat();
  // 180 + 50 would be 230, which is held at the upper limit of 200.
  EXPECT_FLOAT_EQ(c.rec().toilet, 200);
}
