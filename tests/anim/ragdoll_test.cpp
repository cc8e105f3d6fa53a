// Ragdolls: falling and settling, puppets that go limp on a hit and recover, and the way
// back into the animation from a fallen pose.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "anim_test_util.h"
#include "engine/anim/ragdoll.h"

#ifdef BW_ANIM_HAS_PHYSICS
#include "engine/physics/physics.h"

namespace bw {
namespace {

// Steps a physics world in which a Ragdoll takes a character from animation to a fall, to a puppet
// that is hit, and back again. SetState and Hit start a change, and the frames stepped afterwards
// let physics or the blend carry it out. The main measure is MaxPoseError: near 0 the animation
// drives the bones, while a large value means that physics has moved them. Two later tests stand
// apart from the fixture, one for a lone hinge and one for a ragdoll copied from a template.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The legs swing in opposite phase, and each thigh ends on its first key, so the loop has no jump.
// The pose keeps changing, which lets a test tell running animation from a frozen one.
const char* kWalk = R"({
  "name": "rd",
  "parameters": [],
  "clips": [{"name": "walk", "length": 1, "loop": true, "tracks": {
     "LeftUpperLeg": [{"t": 0, "rot": [-25, 0, 0]}, {"t": 0.5, "rot": [25, 0, 0]}, {"t": 1, "rot": [-25, 0, 0]}],
     "RightUpperLeg": [{"t": 0, "rot": [25, 0, 0]}, {"t": 0.5, "rot": [-25, 0, 0]}, {"t": 1, "rot": [25, 0, 0]}],
     "LeftLowerArm": [{"t": 0, "rot": [-30, 0, 0]}], "RightLowerArm": [{"t": 0, "rot": [-30, 0, 0]}]}}],
  "states": [{"name": "Walk", "clip": "walk"}]
})";

class RagdollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallPhysics(rt);
    InstallAnim(rt);
    GameObject* ground = rt.CreateObject("Ground");
    // The box is 1 high and centred at -0.5, so its top face is at a height of 0.
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    go = rt.CreateObject("Chara");
    go->transform().SetPosition({1, 0, 2});
    go->transform().SetEulerAngles({0, 45, 0});
    // The character's own capsule must not push its bones apart.
    auto* capsule = go->AddComponent<CapsuleCollider>();
    // A height of 1.6 round a centre of 0.8 makes the capsule reach from the ground to 1.6, so it
    // encloses most of the bones.
    capsule->center = {0, 0.8f, 0};
    capsule->height = 1.6f;
    capsule->radius = 0.3f;
    rig = BuildHumanRig(*go, BodyProportions::ForBodyType(2));
    anim = go->AddComponent<Animator>();
    anim->SetController(test::Graph(kWalk));
    doll = go->AddComponent<Ragdoll>();
    // Lets the animator produce a pose before a test compares bones with it or switches the
    // ragdoll on.
    rt.StepFrames(2);
  }
  float MaxPoseError() const {
    // Largest angle between a bone's local rotation and the animator's pose.
    float worst = 0;
    for (int i = 0; i < kHumanBoneCount; ++i) {
      Quat q = rig->GetBone(static_cast<HumanBone>(i))->localRotation();
      // The absolute value treats a quaternion and its negative as the same rotation. The limit of
      // 1 keeps rounding from giving acos a value that yields NaN. A dot of 0.9962 comes out as
      // about 10 degrees.
      float d = std::fabs(glm::dot(q, anim->pose().rot[i]));
      worst = std::max(worst, 2 * std::acos(std::min(1.0f, d)) * kRad2Deg);
    }
    return worst;
  }
  bool AllFinite() const {
    for (int i = 0; i < kHumanBoneCount; ++i)
      if (!Finite(rig->GetBone(static_cast<HumanBone>(i))->position())) return false;
    return true;
  }

  Runtime rt;
  GameObject* go = nullptr;
  HumanRig* rig = nullptr;
  Animator* anim = nullptr;
  Ragdoll* doll = nullptr;
};

TEST_F(RagdollTest, AnimatedCharactersHaveNoBodies) {
  EXPECT_EQ(doll->state(), RagdollState::Animated);
  EXPECT_TRUE(doll->bodyBones().empty());
  // Bodies are not there from the start; they are expected only after the ragdoll has left the
  // Animated state.
  EXPECT_EQ(rig->GetBoneObject(HumanBone::Hips)->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(RagdollTest, FallsSettlesAndReturnsToAnimation) {
  doll->SetState(RagdollState::Ragdoll);
  ASSERT_EQ(doll->bodyBones().size(), 11u);
  rt.StepFrames(60 * 6);
  ASSERT_TRUE(AllFinite());
  Vec3 hips = rig->GetBone(HumanBone::Hips)->position();
  EXPECT_LT(hips.y, 0.45f) << "it fell";
  for (auto& b : doll->bodyBones()) {
    Transform& t = b->transform();
    EXPECT_GT(t.position().y, -0.05f) << b->name() << " sank into the ground";
    auto* rb = b->GetComponent<Rigidbody>();
    EXPECT_LT(glm::length(rb->velocity()), 0.3f) << b->name() << " still moving";
  }
  // The bones stay joined.
  float arm = Distance(rig->GetBone(HumanBone::LeftUpperArm)->position(), rig->GetBone(HumanBone::LeftLowerArm)->position());
  // The proportion is a fraction of the body height, so the product is the upper arm's length; a
  // joint that had come apart would show a longer distance.
  EXPECT_NEAR(arm, rig->proportions.upperArm * rig->proportions.height, 0.03f);

  // Back to animation: the character stands up where it lies, blending out of the fallen pose.
  doll->SetState(RagdollState::Animated);
  EXPECT_TRUE(doll->blendingBack());
  // No frame has been stepped since SetState, so the root must be moved under the fallen hips at
  // once. hips was read before the switch and is the place to compare with.
  Vec3 root = go->transform().position();
  EXPECT_NEAR(root.x, hips.x, 1e-3);
  EXPECT_NEAR(root.z, hips.z, 1e-3);
  rt.Step();
  EXPECT_LT(rig->GetBone(HumanBone::Hips)->position().y, 0.6f) << "starts from the fallen pose";
  rt.StepFrames(60);
  EXPECT_FALSE(doll->blendingBack());
  EXPECT_EQ(doll->state(), RagdollState::Animated);
  EXPECT_LT(MaxPoseError(), 0.5f);
  EXPECT_NEAR(rig->GetBone(HumanBone::Hips)->localPosition().y, rig->proportions.HipHeight(), 0.01f);
  // The body stays on the bone but is disabled, unlike a character that has never been a ragdoll,
  // which has none.
  EXPECT_FALSE(rig->GetBoneObject(HumanBone::Hips)->GetComponent<Rigidbody>()->enabled());
  // And it keeps animating.
  Quat a = rig->GetBone(HumanBone::LeftUpperLeg)->localRotation();
  rt.StepFrames(20);
  // A dot below 0.999 means that the thigh has turned by more than about 5 degrees in 20 frames.
  EXPECT_LT(std::fabs(glm::dot(a, rig->GetBone(HumanBone::LeftUpperLeg)->localRotation())), 0.999f);
}

TEST_F(RagdollTest, KneesAndElbowsBendTheNaturalWay) {
  // Fallen on its back from a standing start, knees may only fold backwards (shin behind the thigh line).
  doll->SetState(RagdollState::Ragdoll);
  // Pushes the chest backwards, so that the character falls on its back.
  rig->GetBoneObject(HumanBone::Chest)->GetComponent<Rigidbody>()->AddForce(go->transform().forward() * -30.0f,
                                                                             ForceMode::Impulse);
  for (int i = 0; i < 240; ++i) {
    rt.Step();
    for (HumanBone knee : {HumanBone::LeftLowerLeg, HumanBone::RightLowerLeg}) {
      Transform* shin = rig->GetBone(knee);
      Transform* thigh = shin->parent();
      // Local X rotation of the shin relative to the thigh: the knee angle.
      Vec3 e = shin->localEulerAngles();
      // Maps angles from 0..360 to -180..180, so a knee at 350 reads as -10. Without this a slight
      // forward bend would look like a huge backward one and pass the check.
      float x = e.x > 180 ? e.x - 360 : e.x;
      // Checked in every frame, since a knee could bend the wrong way during the fall and be
      // straight again at rest.
      ASSERT_GT(x, -10.0f) << "knee bent forwards at frame " << i;
      (void)thigh;
    }
  }
  EXPECT_TRUE(AllFinite());
}

TEST_F(RagdollTest, PuppetGoesLimpOnAHitAndRecovers) {
  doll->SetState(RagdollState::Puppet);
  rt.StepFrames(3);
  auto* chest = rig->GetBoneObject(HumanBone::Chest)->GetComponent<Rigidbody>();
  ASSERT_NE(chest, nullptr);
  // While the puppet follows its animation the bodies are kinematic, so physics does not push the
  // bones.
  EXPECT_TRUE(chest->isKinematic);
  EXPECT_LT(MaxPoseError(), 0.5f) << "a puppet follows its animation";

  Vec3 p = rig->GetBone(HumanBone::Chest)->position();
  doll->Hit(p, go->transform().forward() * -25.0f);
  // Limp is set by Hit itself, before any frame is stepped.
  EXPECT_TRUE(doll->limp());
  rt.StepFrames(15);
  EXPECT_GT(MaxPoseError(), 5.0f) << "the blow shows";
  EXPECT_TRUE(AllFinite());
  rt.StepFrames(90);
  EXPECT_FALSE(doll->limp());
  EXPECT_TRUE(chest->isKinematic);
  EXPECT_LT(MaxPoseError(), 0.5f);
  // Going limp and recovering happens inside the Puppet state; state() alone does not show it.
  EXPECT_EQ(doll->state(), RagdollState::Puppet);

  // Hits while animated do nothing.
  doll->SetState(RagdollState::Animated);
  doll->Hit(p, Vec3(0, 0, 50));
  rt.Step();
  EXPECT_FALSE(doll->limp());
  // The bodies from the puppet phase still exist here, but the hit must not enable them again.
  EXPECT_FALSE(chest->enabled());
}

TEST_F(RagdollTest, SwitchingBackAndForthStaysSound) {
  // Together with the Animated start this runs through each of the six direct switches between the
  // three states. The 20 frames between them are fewer than the 60 allowed for blending back in
  // the fall test.
  RagdollState seq[] = {RagdollState::Ragdoll, RagdollState::Puppet, RagdollState::Ragdoll,
                        RagdollState::Animated, RagdollState::Puppet, RagdollState::Animated};
  for (RagdollState s : seq) {
    doll->SetState(s);
    rt.StepFrames(20);
    EXPECT_TRUE(AllFinite());
  }
  EXPECT_EQ(doll->state(), RagdollState::Animated);
  rt.StepFrames(60);
  EXPECT_LT(MaxPoseError(), 0.5f);
}

// Knees and elbows rely on hinges turning about their own axis.
TEST(RagdollJoints, HingeTurnsAboutItsAxis) {
  Runtime rt;
  InstallPhysics(rt);
  GameObject* door = rt.CreateObject("Door");
  door->transform().SetPosition({0.5f, 1, 0});
  door->AddComponent<BoxCollider>()->size = {1, 2, 0.1f};
  auto* rb = door->AddComponent<Rigidbody>();
  rb->useGravity = false;
  auto* hinge = door->AddComponent<HingeJoint>();
  // The door is 1 wide and centred at x 0.5, so an anchor of -0.5 puts the hinge on its edge at x
  // 0.
  hinge->anchor = {-0.5f, 0, 0};
  hinge->axis = {0, 1, 0};
  rt.Step();
  rb->SetAngularVelocity({0, 2, 0});
  rt.StepFrames(30);
  EXPECT_GT(std::fabs(hinge->angle()), 5.0f) << "the door swings";
  EXPECT_GT(glm::dot(door->transform().up(), Vec3(0, 1, 0)), 0.999f) << "about its vertical axis";
}

TEST(RagdollCopy, InstantiatedCorpseFalls) {
  Runtime rt;
  InstallPhysics(rt);
  InstallAnim(rt);
  GameObject* ground = rt.CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
  GameObject* tpl = rt.CreateTemplate("Corpse");
  BuildHumanRig(*tpl, BodyProportions::ForBodyType(0));
  tpl->AddComponent<Ragdoll>();
  GameObject* c = rt.Instantiate(*tpl);
  c->GetComponent<Ragdoll>()->SetState(RagdollState::Ragdoll);
  rt.StepFrames(180);
  HumanRig* rig = c->GetComponent<HumanRig>();
  EXPECT_LT(rig->GetBone(HumanBone::Head)->position().y, 0.5f);
  EXPECT_TRUE(Finite(rig->GetBone(HumanBone::Head)->position()));
  // The bodies must be made on the copy's own bones. One on the template's hips would mean that
  // the copy still refers to the template's rig.
  EXPECT_EQ(tpl->GetComponent<HumanRig>()->GetBoneObject(HumanBone::Hips)->GetComponent<Rigidbody>(), nullptr);
}

}  // namespace
}  // namespace bw

#endif
