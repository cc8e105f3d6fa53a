// IK after animation: two-bone limbs and the look-at, on a built rig.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "anim_test_util.h"
#include "engine/anim/ik.h"

namespace bw {
namespace {

// Drives an Animator's IK goals, look-at and IK pass listeners on a built rig, then measures where
// the bones end up after a frame. The fixture tests set goals and weights first and then call
// rt.Step(), since the result shows in the bones only after the step. The character stands off the
// origin, turned by 30 degrees, so a mix-up of world and character space shows up as a miss. The
// last test calls the two-bone solver directly on three plain objects, without an animator. Finite
// is the check for extreme input, where a NaN or infinity must not reach the bones.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A standing character whose idle bends the elbows a little.
const char* kIdle = R"({
  "name": "ik",
  "parameters": [],
  "clips": [{"name": "idle", "length": 1, "loop": true, "tracks": {
     "LeftLowerArm": [{"t": 0, "rot": [-20, 0, 0]}], "RightLowerArm": [{"t": 0, "rot": [-20, 0, 0]}],
     "LeftLowerLeg": [{"t": 0, "rot": [5, 0, 0]}]}}],
  "states": [{"name": "Idle", "clip": "idle"}]
})";

class IKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAnim(rt);
    go = rt.CreateObject("Chara");
    go->transform().SetPosition({2, 0, -1});
    go->transform().SetEulerAngles({0, 30, 0});
    rig = BuildHumanRig(*go, BodyProportions::ForBodyType(1));
    anim = go->AddComponent<Animator>();
    anim->SetController(test::Graph(kIdle));
    // Poses the bones once, so that tests can read positions such as the hand's resting place
    // before they set any goal.
    rt.Step();
  }
  Vec3 Pos(HumanBone b) const { return rig->GetBone(b)->position(); }
  // Turns an offset from the character into a world point at the moment of the call; the result
  // does not follow the character afterwards.
  Vec3 Local(float x, float y, float z) const { return go->transform().TransformPoint({x, y, z}); }

  // The runtime creates the object and its components, so the plain pointers below are good only
  // while it lives and until a test destroys what they point to.
  Runtime rt;
  GameObject* go = nullptr;
  HumanRig* rig = nullptr;
  Animator* anim = nullptr;
};

TEST_F(IKTest, HandReachesReachableTargets) {
  struct Case {
    const char* what;
    Vec3 local;  // in the character's space
    AvatarIKGoal goal;
    HumanBone end;
  } cases[] = {
      {"right hand forward", {0.25f, 1.1f, 0.35f}, AvatarIKGoal::RightHand, HumanBone::RightHand},
      {"right hand up", {0.25f, 1.6f, 0.1f}, AvatarIKGoal::RightHand, HumanBone::RightHand},
      {"right hand across the body", {-0.15f, 1.0f, 0.25f}, AvatarIKGoal::RightHand, HumanBone::RightHand},
      {"left hand close to its shoulder", {-0.12f, 1.25f, 0.12f}, AvatarIKGoal::LeftHand, HumanBone::LeftHand},
      {"left hand behind", {-0.25f, 0.9f, -0.25f}, AvatarIKGoal::LeftHand, HumanBone::LeftHand},
      {"right foot on a pedal", {0.1f, 0.3f, 0.3f}, AvatarIKGoal::RightFoot, HumanBone::RightFoot},
      {"left foot raised", {-0.1f, 0.45f, 0.2f}, AvatarIKGoal::LeftFoot, HumanBone::LeftFoot},
  };
  for (const Case& c : cases) {
    anim->SetIKPositionWeight(c.goal, 1);
    anim->SetIKPosition(c.goal, Local(c.local.x, c.local.y, c.local.z));
    rt.Step();
    EXPECT_LT(Distance(Pos(c.end), Local(c.local.x, c.local.y, c.local.z)), 0.01f) << c.what;
    // Releases the limb again, so that a goal from one row does not disturb the pose measured in
    // the next.
    anim->SetIKPositionWeight(c.goal, 0);
  }
}

TEST_F(IKTest, KneesBendForwardAndElbowsBack) {
  anim->SetIKPositionWeight(AvatarIKGoal::RightFoot, 1);
  // The foot goal is well above the ground and only a little forward, so the leg has to fold and
  // the direction of the knee becomes visible.
  anim->SetIKPosition(AvatarIKGoal::RightFoot, Local(0.1f, 0.35f, 0.15f));
  anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
  anim->SetIKPosition(AvatarIKGoal::RightHand, Local(0.2f, 1.2f, 0.2f));
  rt.Step();
  // Measured in the character's space, where +Z is forward whatever way the character is turned in
  // the world.
  Vec3 kneeLocal = go->transform().InverseTransformPoint(Pos(HumanBone::RightLowerLeg));
  Vec3 hipLocal = go->transform().InverseTransformPoint(Pos(HumanBone::RightUpperLeg));
  EXPECT_GT(kneeLocal.z, hipLocal.z + 0.1f) << "the knee comes forward";
  Vec3 elbowLocal = go->transform().InverseTransformPoint(Pos(HumanBone::RightLowerArm));
  // 0.2 is the z of the hand's goal, so a smaller value puts the elbow behind the hand.
  EXPECT_LT(elbowLocal.z, 0.2f) << "the elbow stays behind the hand";
}

TEST_F(IKTest, UnreachableTargetStretchesTowardsItWithoutNaN) {
  // Three targets lie far beyond the arm's length and the fourth is the shoulder itself, where the
  // direction from shoulder to target has no length to normalise.
  Vec3 targets[] = {Local(3, 1.3f, 2), Local(0, 10, 0), Local(0, -5, 0.5f), Pos(HumanBone::RightUpperArm)};
  for (const Vec3& t : targets) {
    anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
    anim->SetIKPosition(AvatarIKGoal::RightHand, t);
    rt.Step();
    Vec3 s = Pos(HumanBone::RightUpperArm), h = Pos(HumanBone::RightHand), e = Pos(HumanBone::RightLowerArm);
    ASSERT_TRUE(Finite(s) && Finite(h) && Finite(e));
    // The target on the shoulder is skipped here: it has no direction to compare, so only finite
    // positions are asked of it.
    if (Distance(s, t) > 1) {
      EXPECT_LT(Angle(h - s, t - s), 2.0f);
      // The two measured arm segments add up to the shoulder-hand distance only if the elbow lies
      // on the straight line between them.
      float reach = Distance(s, e) + Distance(e, h);
      EXPECT_NEAR(Distance(s, h), reach, 0.005f) << "fully stretched";
    }
  }
  // Garbage in: no NaN out.
  anim->SetIKPosition(AvatarIKGoal::LeftHand, {std::nanf(""), 0, 0});
  // The hand gets a NaN in both goal and weight, while the foot below gets a valid weight of 1
  // with an infinite goal, so bad positions are tried with and without a usable weight.
  anim->SetIKPositionWeight(AvatarIKGoal::LeftHand, std::nanf(""));
  anim->SetIKPositionWeight(AvatarIKGoal::LeftFoot, 1);
  anim->SetIKPosition(AvatarIKGoal::LeftFoot, {INFINITY, 0, 0});
  rt.Step();
  // Looks at the whole skeleton, because a bad rotation in one bone carries on to its children.
  for (int b = 0; b < kHumanBoneCount; ++b) EXPECT_TRUE(Finite(Pos(static_cast<HumanBone>(b))));
}

TEST_F(IKTest, WeightsBlendAndRotationFollowsTheGoal) {
  // Taken before any goal is set: it is the starting point of the half-weight blend and the place
  // the hand must return to at the end.
  Vec3 before = Pos(HumanBone::RightHand);
  Vec3 target = Local(0.25f, 1.3f, 0.4f);
  anim->SetIKPosition(AvatarIKGoal::RightHand, target);
  anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 0.5f);
  // The goal is a world rotation, so the character's own rotation is multiplied in before the
  // local -90 degrees.
  Quat goalRot = go->transform().rotation() * QuatFromEuler({-90, 0, 0});
  anim->SetIKRotation(AvatarIKGoal::RightHand, goalRot);
  anim->SetIKRotationWeight(AvatarIKGoal::RightHand, 1);
  rt.Step();
  // Half weight puts the hand midway on the straight line between the animated position and the
  // target.
  EXPECT_LT(Distance(Pos(HumanBone::RightHand), glm::mix(before, target, 0.5f)), 0.01f);
  Quat got = rig->GetBone(HumanBone::RightHand)->rotation();
  // A quaternion and its negative are the same rotation, hence the absolute value. A dot of 0.9999
  // corresponds to about 1.6 degrees of difference.
  EXPECT_GT(std::fabs(glm::dot(got, goalRot)), 0.9999f);
  // The pose comes back from the animation each frame: weight 0 leaves no trace.
  anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 0);
  anim->SetIKRotationWeight(AvatarIKGoal::RightHand, 0);
  rt.Step();
  EXPECT_LT(Distance(Pos(HumanBone::RightHand), before), 1e-4f);
}

TEST_F(IKTest, GoalFollowsATargetObject) {
  GameObject* handle = rt.CreateObject("Handle");
  handle->transform().SetPosition(Local(0.3f, 1.0f, 0.3f));
  anim->SetIKTarget(AvatarIKGoal::RightHand, handle);
  anim->SetIKPositionWeight(AvatarIKGoal::RightHand, 1);
  rt.Step();
  EXPECT_LT(Distance(Pos(HumanBone::RightHand), handle->transform().position()), 0.01f);
  // Only the object moves; no goal is set again, so the hand can follow only if the target is read
  // anew in the next frame.
  handle->transform().SetPosition(Local(0.2f, 1.4f, 0.25f));
  rt.Step();
  EXPECT_LT(Distance(Pos(HumanBone::RightHand), handle->transform().position()), 0.01f);
  rt.DestroyImmediate(handle);
  rt.Step();  // a vanished target leaves the last goal
  EXPECT_TRUE(Finite(Pos(HumanBone::RightHand)));
}

TEST_F(IKTest, IKPassListenerSetsGoalsAfterThePose) {
  int calls = 0;
  int id = anim->AddIKPassListener([&](Animator& a) {
    ++calls;
    a.SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
    a.SetIKPosition(AvatarIKGoal::LeftHand, Local(-0.2f, 1.2f, 0.3f));
  });
  rt.Step();
  EXPECT_EQ(calls, 1);
  EXPECT_LT(Distance(Pos(HumanBone::LeftHand), Local(-0.2f, 1.2f, 0.3f)), 0.01f);
  anim->RemoveIKPassListener(id);
  // Removing the listener does not undo what it set: the weight of 1 and the goal remain on the
  // animator. IK is switched off so that the hand can go back to its animated place.
  anim->SetIKActive(false);
  rt.Step();
  EXPECT_EQ(calls, 1);
  EXPECT_GT(Distance(Pos(HumanBone::LeftHand), Local(-0.2f, 1.2f, 0.3f)), 0.05f) << "IK switched off";
}

TEST_F(IKTest, IKPassListenersMayRemoveThemselvesAndAddOthers) {
  std::vector<std::string> calls;
  // Declared before the call because the listener captures it by reference and reads the id when
  // it runs, after the assignment has been made.
  int first = 0;
  first = anim->AddIKPassListener([&](Animator& a) {
    calls.push_back("first");
    a.RemoveIKPassListener(first);  // while it runs
    a.AddIKPassListener([&](Animator&) { calls.push_back("added"); });
  });
  anim->AddIKPassListener([&](Animator&) { calls.push_back("second"); });
  rt.Step();
  // The removal inside the first listener must not make the pass skip the second, and the newly
  // added one must not run yet.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"})) << "one added during a pass waits for the next";
  calls.clear();
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "added"}));
}

// A component's listener is called while the component lives, in the order of adding among the
// others; a listener that destroys the animator in the middle of a pass ends the pass there.
TEST_F(IKTest, IKPassListenersOfComponentsAndAPassThatEndsTheAnimator) {
  struct Gazer : Component {
    // A pointer filled in after creation, since AddComponent is called here without constructor
    // arguments.
    std::vector<std::string>* calls = nullptr;
  };
  std::vector<std::string> calls;
  auto* gazer = go->AddComponent<Gazer>();
  gazer->calls = &calls;
  anim->AddIKPassListener([&](Animator&) { calls.push_back("function"); });
  // This form ties the listener to its owner, which is passed back as a Component and cast to the
  // real type. No id is kept, as destroying the owner ends the calls.
  anim->AddIKPassListener(gazer, [](Component& c, Animator&) { static_cast<Gazer&>(c).calls->push_back("gazer"); });
  int last = anim->AddIKPassListener([&](Animator&) { calls.push_back("last"); });
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"function", "gazer", "last"}));
  calls.clear();
  rt.DestroyImmediate(gazer);
  anim->RemoveIKPassListener(last);
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"function"})) << "a destroyed owner is not called";
  calls.clear();
  anim->AddIKPassListener([&](Animator& a) {
    calls.push_back("ender");
    // Destroys the animator while its own listener list is being walked; the listener added after
    // this one must not be called.
    rt.DestroyImmediate(&a);
  });
  anim->AddIKPassListener([&](Animator&) { calls.push_back("after the end"); });
  rt.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"function", "ender"}));
  EXPECT_EQ(go->GetComponent<Animator>(), nullptr);
  // One more frame shows that the runtime carries on without the destroyed animator.
  rt.Step();
}

TEST_F(IKTest, LookAtTurnsTheHeadWithinItsClamp) {
  Vec3 headPos = Pos(HumanBone::Head);
  Vec3 fwd = go->transform().forward(), right = go->transform().right();
  // A yaw of 0 is straight ahead and 90 is to the right. At 150 the forward part is -0.87 and the
  // right part 0.5, so the point is behind on the right.
  auto lookDir = [&](float yawDeg) {
    float r = yawDeg * kDeg2Rad;
    return std::cos(r) * fwd + std::sin(r) * right;
  };
  // 60 degrees to the right: inside the ±90 degree clamp, the head faces it.
  Vec3 target = headPos + 2.0f * lookDir(60) + Vec3(0, 0.1f, 0);
  anim->SetLookAtPosition(target);
  // The last argument is the clamp, and the allowed turn is (1 - clamp) * 180 degrees: 0.5 allows
  // 90 and the later 0.8 allows 36.
  anim->SetLookAtWeight(1, 0, 1, 0, 0.5f);
  rt.Step();
  Transform* head = rig->GetBone(HumanBone::Head);
  // The angle is measured from between the eyes, because at a distance of only 2 the offset from
  // the head bone would show as an error.
  Vec3 eyes = 0.5f * (Pos(HumanBone::LeftEye) + Pos(HumanBone::RightEye));
  EXPECT_LT(Angle(head->forward(), target - eyes), 3.0f);

  // 150 degrees behind on the right: turned to the clamp (90 degrees), to the right side.
  target = headPos + 2.0f * lookDir(150);
  anim->SetLookAtPosition(target);
  rt.Step();
  Vec3 hf = head->forward();
  // With a body weight of 0 the chest is not turned by the look-at, so it serves as the reference
  // for the clamp, also after the next steps.
  Vec3 chestFwd = rig->GetBone(HumanBone::Chest)->forward();
  EXPECT_LT(Angle(chestFwd, hf), 92.0f);
  EXPECT_GT(Angle(chestFwd, hf), 80.0f);
  // Tells the two sides apart: a head clamped to the right gives about 1, and one turned to the
  // left would give about -1.
  EXPECT_GT(glm::dot(hf, right), 0.9f);

  // A tighter clamp turns less; weight 0 leaves the head alone.
  anim->SetLookAtWeight(1, 0, 1, 0, 0.8f);  // ±36 degrees
  rt.Step();
  EXPECT_LT(Angle(chestFwd, head->forward()), 37.0f);
  anim->SetLookAtWeight(0);
  rt.Step();
  EXPECT_LT(Angle(fwd, head->forward()), 0.5f);
}

TEST_F(IKTest, LookAtSharesTheTurnWithBodyAndEyes) {
  // Equal parts right and forward put the target at 45 degrees, so the bound of 40 below means
  // that the chest must not take the whole turn.
  Vec3 target = Pos(HumanBone::Head) + 2.0f * go->transform().right() + 2.0f * go->transform().forward();
  anim->SetLookAtTarget(nullptr);
  anim->SetLookAtPosition(target);
  anim->SetLookAtWeight(1, 1, 1, 1, 0.5f);
  rt.Step();
  float chestTurn = Angle(go->transform().forward(), rig->GetBone(HumanBone::Chest)->forward());
  EXPECT_GT(chestTurn, 5.0f) << "the body takes a share";
  EXPECT_LT(chestTurn, 40.0f);
  Transform* eye = rig->GetBone(HumanBone::LeftEye);
  EXPECT_LT(Angle(eye->forward(), target - eye->position()), 3.0f);
  // Following an object.
  GameObject* t = rt.CreateObject("Friend");
  // Now at 45 degrees on the left, so the head has to swing over to the other side.
  t->transform().SetPosition(Pos(HumanBone::Head) - 2.0f * go->transform().right() + go->transform().forward() * 2.0f);
  anim->SetLookAtTarget(t);
  anim->SetLookAtWeight(1, 0, 1, 0, 0.5f);
  rt.Step();
  Vec3 eyes = 0.5f * (Pos(HumanBone::LeftEye) + Pos(HumanBone::RightEye));
  EXPECT_LT(Angle(rig->GetBone(HumanBone::Head)->forward(), t->transform().position() - eyes), 3.0f);
}

TEST(TwoBoneIK, SolverAloneOnAStraightLimb) {
  Runtime rt;
  GameObject* a = rt.CreateObject("A");
  GameObject* b = rt.CreateObject("B", &a->transform());
  GameObject* c = rt.CreateObject("C", &b->transform());
  b->transform().SetLocalPosition({0, -0.3f, 0});
  // The segments are 0.3 and 0.25 long and the target is about 0.36 away, less than their sum of
  // 0.55, so the limb must bend to reach it.
  c->transform().SetLocalPosition({0, -0.25f, 0});
  // Straight limb: the hint decides the bend.
  Vec3 target(0, -0.3f, 0.2f);
  SolveTwoBoneIK(a->transform(), b->transform(), c->transform(), target, {0, 0, 1}, 1);
  EXPECT_LT(Distance(c->transform().position(), target), 1e-3f);
  // Two bends reach the target. The one towards +Z puts B at a z of about 0.29 and the opposite
  // one at about -0.05, so this shows that the hint was followed.
  EXPECT_GT(b->transform().position().z, 0.05f);
}

}  // namespace
}  // namespace bw
