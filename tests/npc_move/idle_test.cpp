// Idle thinking: its priorities, the idle draw and its timer, the escape call with the
// police dispatch, and the report to a teacher.
#include <functional>
#include <string>
#include <vector>

#include "npc_move/move_fixture.h"

namespace {

int gWanders = 0;
class CountingWander : public IdleMove {
 public:
  bool Move(NpcBehaviour&, bw::GameObject*) override {
    ++gWanders;
    return true;  // finds nobody: the mode stays IDLE
  }
};

}  // namespace

// The first step whose condition holds decides; one call of Thinking.
TEST_F(MoveTest, ThinkingFollowsItsPriorities) {
  bw::GameObject* ladies = Point("ToiletL", "Toilet_L", {-5, 0, 5}, true);
  bw::GameObject* gents = Point("ToiletM", "Toilet_M", {-5, 0, -5}, true);
  bw::GameObject* bench = Point("Bench", "StayPoint", {5, 0, -5}, true);
  bw::GameObject* caffe = Point("Caffe", "Caffe", {-8, 0, 0});
  bw::GameObject* step = Point("PoolSide", "Untagged", {0, 0, 8});
  Chara culprit = Walker(99, {0, 0, -12});

  struct Case {
    const char* name;
    std::function<void(Chara&)> set;
    ActionMode mode;
    bw::GameObject* target;  // expected target (null: none expected)
    const char* text;        // expected action text ("" = not checked)
    bool patrolStopped;
  };
  const float near = 0.9f, far = 1.1f;
  const std::vector<Case> cases = {
      {"sub-route before the toilet",
       [&](Chara& c) {
         c.nb->inSubState = true;
         c.nb->inToilet = true;
         c.nb->npcSubPatrol->routeList = {SubRouteListBase{false, {SubRouteList{{SubRouteBase{step}}}}}};
         c.nb->npcSubPatrol->route = 0;
         c.nb->npcSubPatrol->endTime = 13 * 60;
       },
       ActionMode::MOVE, step, "", false},
      {"toilet of her sex", [&](Chara& c) { c.nb->inToilet = true; }, ActionMode::MOVE, ladies, "Toilet", true},
      {"toilet of his sex",
       [&](Chara& c) {
         c.rec().sex = NpcData::Sex::MALE;
         c.nb->inToilet = true;
       },
       ActionMode::MOVE, gents, "Toilet", true},
      {"toilet before the escape",
       [&](Chara& c) {
         c.nb->inToilet = true;
         c.nb->inEscape = true;
       },
       ActionMode::MOVE, ladies, "Toilet", true},
      {"escape before hunger",
       [&](Chara& c) {
         c.nb->inEscape = true;
         c.nb->npcIdle->call = true;
         c.nb->npcVital->vHungry->hungry = true;
       },
       ActionMode::MOVE, bench, "eeeeeeek!", false},
      {"hunger", [&](Chara& c) { c.nb->npcVital->vHungry->hungry = true; }, ActionMode::MOVE, caffe, "I'm Hungry!",
       true},
      {"pursuit before hunger, out of reach",
       [&](Chara& c) {
         c.nb->npcVital->vHungry->hungry = true;
         c.nb->inAttack = true;
         c.nb->targetPlayer = culprit.go;
         culprit.go->transform().SetPosition(c.go->transform().position() + bw::Vec3(far, 0, 0));
       },
       ActionMode::MOVE, culprit.go, "HEY YOU!!", false},
      {"pursuit within reach",
       [&](Chara& c) {
         c.nb->inAttack = true;
         c.nb->targetPlayer = culprit.go;
         culprit.go->transform().SetPosition(c.go->transform().position() + bw::Vec3(near, 0, 0));
       },
       ActionMode::ATTACK, culprit.go, "", false},
      {"pursuit without a culprit", [&](Chara& c) { c.nb->inAttack = true; }, ActionMode::IDLE, nullptr, "", false},
  };
  int pid = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clock->setMinute = 12;
    Chara c = Walker(pid++, {0, 0, 0});
    c.nb->speed = 2;
    k.set(c);
    c.nb->npcIdle->Thinking(*c.nb);
    EXPECT_EQ(c.nb->actionMode, k.mode);
    EXPECT_EQ(c.nb->target.get(), k.target);
    if (*k.text) {
      EXPECT_EQ(c.nb->ActionTextValue(), k.text);
    }
    if (k.mode == ActionMode::MOVE) {
      EXPECT_EQ(c.nb->speed, 0) << "a new walk starts";
    }
    EXPECT_EQ(c.nb->patrolOFF, k.patrolStopped);
    if (k.patrolStopped) {
      EXPECT_FALSE(c.nb->npcPatrol->inPatrol);
      EXPECT_TRUE(c.nb->npcPatrol->pouse);
    }
    rt->DestroyImmediate(c.go);
  }
}

// With every toilet of its sex taken the character waits in place and keeps a "Wait for
// you" it was told at a full toilet.
TEST_F(MoveTest, NoFreeToiletMeansWaitingInPlace) {
  bw::GameObject* toilet = Point("ToiletL", "Toilet_L", {-5, 0, 5}, true);
  toilet->GetComponent<UseObject>()->inUse = true;
  Point("ToiletM", "Toilet_M", {-5, 0, -5}, true);  // the other sex's is free
  Chara c = Walker(1, {0, 0, 0});
  c.nb->inToilet = true;
  c.nb->npcIdle->Thinking(*c.nb);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_FALSE(c.agent->enabled());
  EXPECT_EQ(c.nb->ActionTextValue(), "Toilet");
  c.nb->SetActionText("トイレまだ？", "Wait for you");
  c.nb->npcIdle->Thinking(*c.nb);
  EXPECT_EQ(c.nb->ActionTextValue(), "Wait for you");
  // The toilet comes free: the next frame's search finds it.
  toilet->GetComponent<UseObject>()->inUse = false;
  c.nb->npcIdle->Thinking(*c.nb);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE);
  EXPECT_EQ(c.nb->target.get(), toilet);
}

// The draw comes once the timer passes a second; a standing draw waits for the timer
// again, a draw that found nobody draws again on the next IDLE frame. Until conversation
// and confession exist, TALK and TELL draws stand still.
TEST_F(MoveTest, IdleDrawsOnItsTimer) {
  Chara c = Walker(1, {0, 0, 0});
  NpcIdle& idle = *c.nb->npcIdle;
  idle.idleMove = std::make_shared<CountingWander>();

  struct Case {
    std::vector<ActionMode> pool;
    int wanders;      // wander calls over the two seconds after the first draw
    bool inBehaviour; // after the first draw
  };
  const Case cases[] = {
      {{ActionMode::IDLE}, 0, false},
      {{ActionMode::TALK}, 0, false},
      {{ActionMode::TELL}, 0, false},
      {{ActionMode::MOVE}, 121, true},  // every frame from the first draw on
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(ToString(k.pool[0]));
    idle.randomAction = k.pool;
    idle.currentTime = 0;
    idle.inBehaviour = false;
    gWanders = 0;
    int frames = 0;
    while (idle.currentTime <= NpcIdle::DECISION_TIME && frames < 200) {
      idle.Thinking(*c.nb);
      ++frames;
    }
    EXPECT_NEAR(frames, 61, 1) << "the timer passes a second after about 60 frames";
    EXPECT_EQ(gWanders, 0);
    idle.Thinking(*c.nb);  // the draw
    EXPECT_EQ(idle.inBehaviour, k.inBehaviour);
    for (int i = 0; i < 120; ++i) idle.Thinking(*c.nb);
    EXPECT_EQ(gWanders, k.wanders);
    if (!k.inBehaviour) {
      EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
      EXPECT_FALSE(c.agent->enabled()) << "standing still";
    }
  }
}

// During a desire episode the character goes after its favourite; a favourite that is
// gone ends the episode through its timer.
TEST_F(MoveTest, DesireDrawsGoAfterTheFavourite) {
  Chara c = Walker(1, {0, 0, 0}, NpcData::Sex::FEMALE);
  Chara fav = Walker(2, {8, 0, 8}, NpcData::Sex::MALE);
  c.rec().likeData.push_back({2, 80, NpcData::Sex::MALE, LikeData::Relation::OTHERS});
  NpcIdle& idle = *c.nb->npcIdle;
  idle.randomActionB = {ActionMode::MOVE};
  idle.currentTime = 2;
  c.nb->inDesire = true;
  idle.Thinking(*c.nb);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE);
  EXPECT_EQ(c.nb->target.get(), fav.go);
  EXPECT_EQ(c.nb->ActionTextValue(), "DOKI-DOKI");
  EXPECT_TRUE(c.nb->npcPatrol->pouse);

  c.nb->actionMode = ActionMode::IDLE;
  fav.go->SetTag("Corpse");
  idle.Thinking(*c.nb);
  EXPECT_EQ(c.nb->npcVital->vDesire->currentTime, BehaviourMotor::kForcedEndTime);
}

namespace {
struct Witness {
  Chara c;
  bool police = false, teacher = false;
};
}  // namespace

class EscapeTest : public MoveTest {
 protected:
  // A fleeing student with a fresh seed per try, until its one call decision comes out
  // as wanted (the draw is 30 % police, else 30 % teacher).
  Chara Decide(bool wantPolice, int& tries) {
    for (int seed = 1; seed < 200; ++seed) {
      bw::Random::Seed(static_cast<uint64_t>(seed));
      Chara c = Walker(100 + seed, {0, 0, 0});
      c.nb->inEscape = true;
      c.nb->StopPatrol();
      c.nb->npcIdle->Thinking(*c.nb);
      const bool police = c.nb->npcIdle->callNow;
      const bool teacher = c.nb->npcIdle->tellNow;
      ++tries;
      if ((wantPolice && police) || (!wantPolice && teacher)) return c;
      EXPECT_TRUE(c.nb->npcIdle->call);
      rt->DestroyImmediate(c.go);
    }
    ADD_FAILURE() << "no such decision in 200 seeds";
    return {};
  }
};

TEST_F(EscapeTest, ThePoliceCallEndsInTheDispatchOfEveryUnit) {
  Point("Bench", "StayPoint", {5, 0, -5}, true);
  // Two police units: their hit volumes are children of the unit objects.
  std::vector<OpLog*> units;
  for (int u = 0; u < 2; ++u) {
    bw::GameObject* unit = rt->CreateObject("Police_0" + std::to_string(u));
    units.push_back(unit->AddComponent<OpLog>());
    units.back()->only = {"OnDispatch"};
    bw::GameObject* hitBox = rt->CreateObject("HitBox", &unit->transform());
    hitBox->SetTag("HitBox");
  }
  int tries = 0;
  Chara c = Decide(true, tries);
  ASSERT_TRUE(c.go);
  EXPECT_EQ(c.nb->ActionTextValue(), "Police!\nPlease come early!");
  EXPECT_TRUE(c.anim->GetBool("IsPhone"));
  EXPECT_FALSE(c.agent->enabled());
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "on the phone, not running yet";
  const std::string line = "#" + std::to_string(c.rec().pid) + " " + c.rec().nameEng + " Called the police!";
  ASSERT_FALSE(hud->msg.empty());
  EXPECT_EQ(hud->msg.back(), line);

  Seconds(4.9f);
  EXPECT_TRUE(c.nb->npcIdle->callNow);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "stays on the phone";
  for (OpLog* u : units) EXPECT_TRUE(u->ops.empty());
  Seconds(0.2f);
  for (OpLog* u : units) EXPECT_EQ(u->Names(), std::vector<std::string>{"OnDispatch"}) << "invoked on the unit";
  EXPECT_FALSE(c.nb->npcIdle->callNow);
  EXPECT_FALSE(c.anim->GetBool("IsPhone"));
  Frames(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE) << "then it flees";
  EXPECT_EQ(c.nb->ActionTextValue(), "eeeeeeek!");

  // It never calls again, however often it flees.
  c.nb->actionMode = ActionMode::IDLE;
  for (int i = 0; i < 20; ++i) {
    c.nb->npcIdle->Thinking(*c.nb);
    EXPECT_FALSE(c.nb->npcIdle->callNow);
    c.nb->actionMode = ActionMode::IDLE;
  }
  EXPECT_EQ(std::count(hud->msg.begin(), hud->msg.end(), line), 1);
}

TEST_F(EscapeTest, AStudentFetchesTheFirstFreeTeacherWhoThenPursuesTheCulprit) {
  Chara culprit = Walker(4, {-12, 0, 0});
  Chara busy = Walker(1, {-10, 0, -10}, NpcData::Sex::MALE);
  busy.rec().npcType = NpcData::NpcType::TEACHER;
  busy.nb->inAttack = true;  // already chasing someone
  busy.nb->targetPlayer = culprit.go;
  Chara away = Walker(2, {-10, 0, 10}, NpcData::Sex::MALE);
  away.rec().npcType = NpcData::NpcType::TEACHER;
  away.go->SetActive(false);
  Chara teacher = Walker(3, {6, 0, 0}, NpcData::Sex::MALE);
  teacher.rec().npcType = NpcData::NpcType::TEACHER;

  int tries = 0;
  Chara c = Decide(false, tries);
  ASSERT_TRUE(c.go);
  EXPECT_EQ(c.nb->target.get(), teacher.go);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE);
  EXPECT_EQ(c.nb->ActionTextValue(), "I have to tell my teacher!");
  const std::string pid = "#" + std::to_string(c.rec().pid) + " ";
  ASSERT_FALSE(hud->msg.empty());
  EXPECT_EQ(hud->msg.back(), pid + c.rec().nameEng + " to call teacher!");
  c.nb->targetPlayer = culprit.go;  // what the witness pass hands it

  ASSERT_TRUE(Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, 10));
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_FALSE(c.nb->npcIdle->tellNow);
  EXPECT_FALSE(c.nb->targetPlayer);
  EXPECT_TRUE(teacher.nb->inAttack);
  EXPECT_EQ(teacher.nb->targetPlayer.get(), culprit.go);
  EXPECT_TRUE(teacher.nb->patrolOFF);
  EXPECT_TRUE(teacher.nb->npcPatrol->pouse);
  EXPECT_EQ(hud->msg.back(), pid + c.rec().nameEng + " told the teacher!");
  // The teacher goes after the culprit; the student flees.
  Frames(2);
  EXPECT_EQ(teacher.nb->target.get(), culprit.go);
  EXPECT_EQ(teacher.nb->ActionTextValue(), "HEY YOU!!");
}
