// The player's avatar in the real game scene: spawned from its template with the controller,
// the input component and footsteps; it walks and flies on the campus ground under the
// follow camera, and a restart after a game over gives a fresh avatar the camera follows.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/locomotion/locomotion.h"
#include "game/player/v_third_person_input.h"
#include "game/population/avatar_select.h"
#include "game_scene/game_scene_fixture.h"

namespace {

class AvatarInScene : public ::testing::Test {
 protected:
  void SetUp() override {
    bw::Input::Reset();
    run = std::make_unique<game_scene_test::SceneRun>();
    ASSERT_TRUE(run->loaded);
    run->RunLoading();
    avatar = AvatarSelect::player.get();
    ASSERT_NE(avatar, nullptr);
  }
  void TearDown() override {
    run.reset();
    bw::Input::Reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      bw::Input::BeginFrame();
      run->rt->Step();
    }
  }
  void Tap(const char* b) {
    bw::Input::BeginFrame();
    bw::Input::InjectButton(b, true);
    run->rt->Step();
    bw::Input::BeginFrame();
    bw::Input::InjectButton(b, false);
    run->rt->Step();
  }
  std::unique_ptr<game_scene_test::SceneRun> run;
  bw::GameObject* avatar = nullptr;
};

TEST_F(AvatarInScene, WalksAndFliesUnderTheFollowCamera) {
  auto* cc = avatar->GetComponent<bw::ThirdPersonController>();
  auto* input = avatar->GetComponent<vThirdPersonInput>();
  ASSERT_NE(cc, nullptr);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(avatar->GetComponent<bw::CharacterMover>(), nullptr);
  EXPECT_EQ(input->walkSE.size(), 4u);
  bw::GameObject* cam = run->Named("MainCamera");
  ASSERT_NE(cam, nullptr);
  auto* tp = cam->GetComponent<bw::ThirdPersonCamera>();
  ASSERT_NE(tp, nullptr);
  EXPECT_EQ(tp->target.get(), avatar);
  EXPECT_EQ(input->tpCamera.get(), tp);
  Frames(30);
  EXPECT_TRUE(cc->isGrounded);
  const bw::Vec3 start = avatar->transform().position();
  // Walk for two seconds with the keyboard.
  bw::Input::InjectKeyByName("w", true);
  Frames(120);
  bw::Input::InjectKeyByName("w", false);
  Frames(30);
  const bw::Vec3 walked = avatar->transform().position();
  EXPECT_GT(bw::Distance(start, walked), 2.0f);
  EXPECT_TRUE(cc->isGrounded);
  EXPECT_NEAR(walked.y, start.y, 0.5f);
  // The camera stays behind and above, and sees the head.
  const bw::Vec3 c = cam->transform().position();
  EXPECT_GT(c.y, walked.y + 1.0f);
  EXPECT_LT(bw::Distance(c, walked), tp->defaultDistance + tp->height + 0.5f);
  // Fly up for a second, then hover.
  Tap("R2");
  ASSERT_TRUE(cc->isFly);
  bw::Input::InjectButton("Y", true);
  Frames(60);
  bw::Input::InjectButton("Y", false);
  Frames(10);
  const float up = avatar->transform().position().y;
  EXPECT_GT(up, walked.y + 1.5f);
  Frames(60);
  EXPECT_NEAR(avatar->transform().position().y, up, 1e-3f);
}

TEST_F(AvatarInScene, ContinueAfterAGameOverGivesAFreshAvatarTheCameraFollows) {
  auto* input = avatar->GetComponent<vThirdPersonInput>();
  ASSERT_NE(input, nullptr);
  Frames(10);
  input->inputMode = vThirdPersonInput::DEAD;
  run->manager->SendMessage("GameOver", 0);
  Frames(2);
  Tap("A");
  Frames(2);
  bw::GameObject* fresh = AvatarSelect::player.get();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, avatar);
  EXPECT_EQ(run->rt->FindObjectsOfType<vThirdPersonInput>().size(), 1u);
  auto* tp = run->Named("MainCamera")->GetComponent<bw::ThirdPersonCamera>();
  EXPECT_EQ(tp->target.get(), fresh);
  EXPECT_EQ(fresh->GetComponent<vThirdPersonInput>()->inputMode, vThirdPersonInput::NORMAL);
}

}  // namespace
