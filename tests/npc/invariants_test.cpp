// The population's rules checked after each frame: a healthy character passes, and each
// broken rule is caught with the character, the rule and what was wrong.
#include <cmath>

#include "npc/npc_fixture.h"
#include "game/npc/npc_invariants.h"
#include "game/player/stay_point.h"

namespace {

// A walk that never moves and never gives up (to see the checker's own stuck rule).
class FrozenMove : public NpcMove {
 public:
  BW_COMPONENT(FrozenMove)
  void Movement(NpcBehaviour&) override {}
};

class NpcInvariantsTest : public NpcTest {
 protected:
  // Checks until a rule breaks (at most `frames` frames); the frames survived.
  int StepChecked(NpcInvariants& rules, int frames) {
    for (int i = 0; i < frames; ++i) {
      rt->Step();
      if (!rules.Check(*rt)) return i;
    }
    return frames;
  }
};

TEST_F(NpcInvariantsTest, AHealthyCharacterPassesEveryRule) {
  Make(0);
  Make(1, bw::Vec3(5, 0, 0));
  NpcInvariants rules;
  EXPECT_EQ(StepChecked(rules, 600), 600) << rules.violation().Message();
  EXPECT_TRUE(rules.ok());
  EXPECT_EQ(rules.charactersChecked(), 1200u);
}

TEST_F(NpcInvariantsTest, APositionThatIsNotANumberIsCaught) {
  Chara a = Make(3);
  NpcInvariants rules;
  ASSERT_TRUE(rules.Check(*rt));
  a.go->transform().SetPosition(bw::Vec3(NAN, 0, 0));
  EXPECT_FALSE(rules.Check(*rt));
  EXPECT_EQ(rules.violation().rule, "position");
  EXPECT_EQ(rules.violation().pid, 3);
  EXPECT_NE(rules.violation().Message().find("#3 Name3"), std::string::npos) << rules.violation().Message();
  // Broken once, broken for good.
  a.go->transform().SetPosition(bw::Vec3(0));
  EXPECT_FALSE(rules.Check(*rt));
}

TEST_F(NpcInvariantsTest, NeedsOutsideTheirRangesAreCaught) {
  struct Case {
    float NpcData::*need;
    float value;
    bool ok;
  };
  const Case cases[] = {{&NpcData::toilet, 200, true},   {&NpcData::toilet, 200.5f, false},
                        {&NpcData::hungry, -0.1f, false}, {&NpcData::desire, 100, true},
                        {&NpcData::desire, 101, false},   {&NpcData::jealousy, NAN, false},
                        {&NpcData::energy, 100.2f, false}, {&NpcData::mental, -1, false}};
  Chara a = Make(0);
  for (const Case& c : cases) {
    NpcData saved = a.rec();
    a.rec().*c.need = c.value;
    NpcInvariants rules;
    EXPECT_EQ(rules.Check(*rt), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_EQ(rules.violation().rule, "needs");
    }
    a.rec() = saved;
  }
}

TEST_F(NpcInvariantsTest, ATargetDestroyedAndStillHeldAFrameLaterIsCaught) {
  Chara a = Make(0);
  bw::GameObject* food = Point("Food", "Untagged", bw::Vec3(3, 0, 0));
  a.nb->target = food;
  a.nb->actionMode = ActionMode::STAY;  // a mode that never looks at its target
  NpcInvariants rules;
  ASSERT_TRUE(rules.Check(*rt));
  rt->DestroyImmediate(food);
  EXPECT_TRUE(rules.Check(*rt));  // the character's next update may still notice it
  EXPECT_FALSE(rules.Check(*rt));
  EXPECT_EQ(rules.violation().rule, "target");
}

TEST_F(NpcInvariantsTest, GetOnLastingPastTheNextFrameIsCaught) {
  Chara a = Make(0);
  NpcInvariants rules;
  a.nb->actionMode = ActionMode::GETON;
  EXPECT_TRUE(rules.Check(*rt));
  EXPECT_FALSE(rules.Check(*rt));
  EXPECT_EQ(rules.violation().rule, "GETON");
  // Written by someone else after the character's update: its next frame turns it to IDLE.
  NpcInvariants again;
  a.nb->actionMode = ActionMode::GETON;
  EXPECT_TRUE(again.Check(*rt));
  rt->Step();
  EXPECT_EQ(a.nb->actionMode, ActionMode::IDLE);
  EXPECT_TRUE(again.Check(*rt));
}

TEST_F(NpcInvariantsTest, UseMarkersAreHeldByOneCharacterExactly) {
  Chara a = Make(0);
  Chara b = Make(1, bw::Vec3(4, 0, 0));
  bw::GameObject* seat = Point("Seat", "StayPoint", bw::Vec3(1, 0, 0), true);
  auto* sp = seat->AddComponent<StayPoint>();
  sp->useObject = seat->GetComponent<UseObject>();
  sp->totalTime = 1000;
  sp->SetEnabled(false);
  {
    // Taken by a character: fine.
    NpcInvariants rules;
    a.nb->target = seat;
    sp->Take(*a.nb);
    EXPECT_EQ(StepChecked(rules, 10), 10) << rules.violation().Message();
  }
  {
    // A second stay point on the same marker, holding another character.
    bw::GameObject* seat2 = Point("Seat2", "StayPoint", bw::Vec3(2, 0, 0));
    auto* sp2 = seat2->AddComponent<StayPoint>();
    sp2->useObject = seat->GetComponent<UseObject>();
    sp2->totalTime = 1000;
    b.nb->target = seat2;
    sp2->Take(*b.nb);
    NpcInvariants rules;
    EXPECT_FALSE(rules.Check(*rt));
    EXPECT_EQ(rules.violation().rule, "marker");
    EXPECT_NE(rules.violation().detail.find("2 characters"), std::string::npos) << rules.violation().detail;
    rt->DestroyImmediate(seat2);
    b.nb->target = nullptr;
  }
  {
    // Left in use by nobody.
    bw::GameObject* toilet = Point("Toilet", "Toilet_L", bw::Vec3(8, 0, 0), true);
    toilet->GetComponent<UseObject>()->inUse = true;
    NpcInvariants rules;
    EXPECT_TRUE(rules.Check(*rt));  // taken and given up within a frame is not yet a fault
    EXPECT_FALSE(rules.Check(*rt));
    EXPECT_EQ(rules.violation().rule, "marker");
    EXPECT_EQ(rules.violation().character, "Toilet");
  }
}

TEST_F(NpcInvariantsTest, AWalkWithoutProgressForAMinuteIsCaught) {
  Chara a = Make<NpcIdle, NpcPatrol, CrisisHandler, FrozenMove>(0);
  bw::GameObject* far = Point("Far", "StayPoint", bw::Vec3(40, 0, 0), true);
  rt->Step();  // the behaviour starts
  a.go->GetComponent<NpcPatrol>()->pouse = true;
  a.nb->target = far;
  a.nb->actionMode = ActionMode::MOVE;
  NpcInvariants rules;
  const int survived = StepChecked(rules, 70 * 60);
  EXPECT_FALSE(rules.ok());
  EXPECT_EQ(rules.violation().rule, "stuck");
  EXPECT_NEAR(survived / 60.0f, NpcInvariants::STUCK_LIMIT, 0.1f);
  EXPECT_NE(rules.violation().detail.find("Far"), std::string::npos);
}

}  // namespace
