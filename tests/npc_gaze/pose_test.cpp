// Poses and dances in mode POSE, their lengths and ends (normal, forced, the target
// gone), the circle formation, and the carried pose.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include "game/npc/look_at_controller.h"
#include "game/npc/npc_pose.h"
#include "game/npc/pose.h"
#include "interaction/world_fixture.h"

namespace {

// Drives the pose component through the same fields an order sets, then watches which animator
// bools are on and whether the character returns to its idle state. Order fills in the request and
// On and Ended read the result, after at least one frame has let the component act. The carried
// pose is tested apart from this, by sending the Dakko message with a body type and reading the
// resulting local place.
const std::vector<std::string> kPoses{"IsPoseA", "IsPoseB", "IsPoseC", "IsPoseD", "IsPoseE"};
// The order matters: an order's p is an index into this list, so p = 3 must give IsDanceD.
const std::vector<std::string> kDances{"IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD", "IsDanceE"};

}  // namespace

class PoseTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    player = rt->CreateObject("Player");
    player->SetTag("Player");
    player->transform().SetPosition({3, 0, 0});
    c = Make(1, bw::Vec3(0), [](Chara& w) {
      w.go->AddComponent<NpcPose>();
      w.go->AddComponent<LookAtController>();
    });
    Frames(1);
    pose = c.go->GetComponent<NpcPose>();
  }
  // What the player's dance and circle orders do.
  void Order(int poseNum, int p = 0) {
    pose->poseNum = poseNum;
    pose->p = p;
    // Clearing the timer gives a repeated order its full length, even within one test.
    pose->currentTime = 0;
    c.nb->target = player;
    c.nb->actionMode = ActionMode::POSE;
    // Trigger and gaze go off here so that Ended can prove the pose switched them back on.
    c.nb->EnableTrigger(false);
    c.nb->EnableGaze(false);
  }
  std::vector<std::string> On() const {
    std::vector<std::string> on;
    for (const auto* list : {&kPoses, &kDances})
      for (const auto& n : *list)
        if (c.Bool(n.c_str())) on.push_back(n);
    return on;
  }
  // Goes beyond the mode: a bool left on, a stale request or a trigger still off would spoil the
  // character's next action.
  bool Ended() const {
    return c.nb->actionMode == ActionMode::IDLE && On().empty() && pose->poseNum == 0 && pose->p == 0 &&
           pose->currentTime == 0 && c.trigger->enabled() && c.go->GetComponent<LookAtController>()->enabled();
  }

  bw::GameObject* player = nullptr;
  Chara c;
  NpcPose* pose = nullptr;
};

TEST_F(PoseTest, ARandomPoseLastsFiveSeconds) {
  Order(NpcPose::RANDOM_POSE);
  Frames(1);
  const auto on = On();
  ASSERT_EQ(on.size(), 1u);
  EXPECT_NE(std::find(kPoses.begin(), kPoses.end(), on[0]), kPoses.end());
  EXPECT_EQ(pose->poseTime, 5);
  // One frame has already run, so this reaches about 4.92 s, and the next step about 5.12 s,
  // either side of the 5 s length.
  Seconds(4.9f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::POSE);
  // The same pose must still be on; a new draw during the pose would change the list.
  EXPECT_EQ(On(), on);
  Seconds(0.2f);
  EXPECT_TRUE(Ended());
}

TEST_F(PoseTest, AChosenDanceLastsThirtySeconds) {
  Order(NpcPose::DANCE, 3);
  Frames(1);
  EXPECT_EQ(On(), std::vector<std::string>{"IsDanceD"});
  EXPECT_EQ(pose->poseTime, 30);
  Seconds(29.8f);
  EXPECT_EQ(c.nb->actionMode, ActionMode::POSE);
  Seconds(0.3f);
  EXPECT_TRUE(Ended());
}

TEST_F(PoseTest, ARandomPoseOrDanceTakesTheLengthOfWhatWasDrawn) {
  std::set<std::string> drawn;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    bw::Random::Seed(seed);
    Order(NpcPose::RANDOM_POSE_OR_DANCE);
    Frames(1);
    const auto on = On();
    ASSERT_EQ(on.size(), 1u);
    drawn.insert(on[0]);
    EXPECT_EQ(pose->poseTime, on[0].find("Dance") != std::string::npos ? 30 : 5) << on[0];
    c.nb->BehaviourForced();
    // A forced end gets two frames, one for the bools to clear and one for the rest of the state
    // to settle.
    Frames(2);
    ASSERT_TRUE(Ended()) << on[0];
  }
  bool pose_ = false, dance_ = false;
  // The conditional picks which of the two flags to set, so both end up true only if the seeds
  // drew both kinds.
  for (const auto& n : drawn) (n.find("Dance") != std::string::npos ? dance_ : pose_) = true;
  EXPECT_TRUE(pose_);
  EXPECT_TRUE(dance_);
}

TEST_F(PoseTest, AForcedEndStopsThePoseAtTheNextUpdate) {
  Order(NpcPose::DANCE, 0);
  Seconds(1);
  ASSERT_EQ(On(), std::vector<std::string>{"IsDanceA"});
  c.go->SendMessage("BehaviourForced");
  Frames(1);
  EXPECT_TRUE(On().empty());
  Frames(1);
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(c.nb->inOrder);
}

TEST_F(PoseTest, TheCircleFormationHoldsThroughAForcedEnd) {
  Order(NpcPose::CIRCLE);
  Seconds(2);
  EXPECT_TRUE(On().empty());
  c.go->SendMessage("BehaviourForced");
  // Longer than the 30 s of a dance, so neither the forced end nor a time limit may release the
  // formation.
  Seconds(40);
  EXPECT_EQ(c.nb->actionMode, ActionMode::POSE);
  EXPECT_EQ(pose->poseNum, NpcPose::CIRCLE);
  EXPECT_TRUE(On().empty());
}

TEST_F(PoseTest, WhenThePersonPosedForIsGoneThePoseEndsCleanly) {
  Order(NpcPose::DANCE, 1);
  Seconds(1);
  ASSERT_EQ(On(), std::vector<std::string>{"IsDanceB"});
  rt->DestroyImmediate(player);
  Frames(2);
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  EXPECT_TRUE(On().empty());
  // Checked field by field because Ended would also require the request, trigger and gaze to be
  // reset.
  EXPECT_EQ(pose->currentTime, 0);
  // The next order starts a fresh pose.
  player = rt->CreateObject("Player2");
  // Order takes its target from the player member, which must point to a living object again by
  // now.
  Order(NpcPose::DANCE, 2);
  Frames(1);
  EXPECT_EQ(On(), std::vector<std::string>{"IsDanceC"});
  EXPECT_EQ(pose->poseTime, 30);
}

TEST_F(PoseTest, APosingCharacterTurnsTowardsTheOnePosedFor) {
  player->transform().SetPosition({3, 1.5f, 0});  // higher up: the character still stands upright
  Order(NpcPose::DANCE, 0);
  Seconds(3);
  const bw::Vec3 f = c.go->transform().forward();
  // The player stands along +X. Looking straight at a point 1.5 up and 3 away would tilt the
  // character by about 27 degrees and bring both forward x and up y down to about 0.89, failing
  // both checks.
  EXPECT_GT(f.x, 0.99f);
  EXPECT_NEAR(c.go->transform().up().y, 1.0f, 1e-4f);
}

TEST_F(PoseTest, TheCharacterGraphDefinesEveryBoolThePosesUse) {
  std::ifstream in(std::string(BW_SOURCE_DIR) + "/content/anim/graphs/character.json");
  ASSERT_TRUE(in.good());
  const auto graph = nlohmann::json::parse(in);
  std::set<std::string> bools;
  for (const auto& p : graph.at("parameters"))
    if (p.value("type", "") == "bool") bools.insert(p.at("name").get<std::string>());
  // Reads the component's own lists rather than the copies above, so a name added there is checked
  // against the graph too.
  for (const auto* list : {&pose->pose, &pose->dance})
    for (const auto& n : *list) EXPECT_TRUE(bools.count(n)) << n;
  EXPECT_TRUE(bools.count("IsDakko"));
}

class DakkoTest : public WorldTest {};

TEST_F(DakkoTest, ACarriedCharacterTakesTheCarriedPoseAtTheCarriersBodySlot) {
  // Indexed by body type; types 3 and 4 share slot 3, so type 4 expects a height of 0.4 and a yaw
  // of 40 degrees.
  const int slotOf[] = {0, 1, 2, 3, 3};
  for (int charaType = 0; charaType <= 4; ++charaType) {
    SCOPED_TRACE(charaType);
    bw::GameObject* carrier = rt->CreateObject("Spine");
    Chara c = Make(10 + charaType, {4, 0, 4}, [](Chara& w) {
      auto* p = w.go->AddComponent<Pose>();
      for (int s = 0; s < Pose::kSlotCount; ++s) {
        // Each slot gets its own non-zero height and yaw, so a wrong slot or an untouched place
        // cannot pass.
        p->dakkoPos[static_cast<size_t>(s)] = {0, 0.1f * static_cast<float>(s + 1), 0.2f};
        p->dakkoRot[static_cast<size_t>(s)] = {0, 10.0f * static_cast<float>(s + 1), 0};
      }
    });
    // An odd scale and two bools left on give the message something to undo.
    c.go->transform().SetLocalScale({2, 2, 2});
    c.go->transform().SetParent(&carrier->transform(), true);
    c.anim->SetBool("IsSit", true);
    c.anim->SetBool("IsTalkA", true);
    carrier->SendMessageUpwards("Dakko", charaType);  // nothing on the carrier handles it
    c.go->SendMessageUpwards("Dakko", charaType);
    EXPECT_FALSE(c.Bool("IsSit"));
    EXPECT_FALSE(c.Bool("IsTalkA"));
    EXPECT_TRUE(c.Bool("IsDakko"));
    EXPECT_EQ(c.anim->updateMode, bw::AnimatorUpdateMode::AnimatePhysics);
    const float s = static_cast<float>(slotOf[charaType] + 1);
    EXPECT_NEAR(c.go->transform().localPosition().y, 0.1f * s, 1e-5f);
    EXPECT_NEAR(c.go->transform().localEulerAngles().y, 10.0f * s, 1e-3f);
    EXPECT_EQ(c.go->transform().localScale(), bw::Vec3(1.0f));
  }
}

TEST_F(DakkoTest, ACarrierOfUnknownBodyTypeLeavesThePlaceAlone) {
  // Slot 0 holds a different place, so falling back to it for an unknown type would move the
  // character and fail the last check.
  Chara c = Make(1, {4, 0, 4}, [](Chara& w) { w.go->AddComponent<Pose>()->dakkoPos[0] = {0, 1, 0}; });
  c.go->SendMessage("Dakko", 7);
  EXPECT_TRUE(c.Bool("IsDakko"));
  EXPECT_EQ(c.go->transform().localPosition(), bw::Vec3(4, 0, 4));
}
