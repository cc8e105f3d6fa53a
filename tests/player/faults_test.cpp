// The game-over choices, the photo camera and the restart: what must never leave the player
// stuck, looking through a lowered pitch limit, or destroy what the player was holding.
#include "game/player/pick_up_handler.h"
#include "game/scenes/scene_change.h"
#include "game/ui/photo_mode_player.h"
#include "player_fixture.h"

namespace {

class GameOverTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    sceneChange = manager->AddComponent<SceneChange>();
    sceneChange->alertUi = "UI/NoSuchAlert";
    sceneChange->SetEnabled(false);
    // The question: OnConfirm as the scene change answers it, put up by the test.
    ops->onOp = [this](std::string_view op) {
      if (op == "OnConfirm" && showQuestion) sceneChange->alertObj = rt->CreateObject("Alert");
    };
    PersonManager::gameManager = manager;
  }
  void TearDown() override {
    PersonManager::gameManager = nullptr;
    PlayerTest::TearDown();
  }
  void Die() {
    Spawn();
    input->inputMode = vThirdPersonInput::DEAD;
    Frame();
  }
  // "NO": the question goes and the game manager's scene change switches itself off.
  void AnswerNo() {
    if (bw::GameObject* a = sceneChange->alertObj.get()) rt->DestroyImmediate(a);
    sceneChange->alertObj = nullptr;
    sceneChange->SetEnabled(false);
  }
  SceneChange* sceneChange = nullptr;
  bool showQuestion = true;
};

TEST_F(GameOverTest, ContinueRestartsAtOnceAndSpawnsAFreshPlayer) {
  tpCamera->height = 1.5f;
  tpCamera->defaultDistance = 2.0f;
  Die();
  tpCamera->height = 0.3f;  // framed for a posture when death came
  bw::Ref<vThirdPersonInput> held(input);
  Tap("A");
  // No advert here: the restart runs at once, and the player (with its input) goes.
  EXPECT_FALSE(held) << "the old player is destroyed by the restart";
  input = nullptr;
  EXPECT_EQ(ops->Count("ReStart"), 1);
  EXPECT_EQ(ops->Count("PlayerStart"), 1);
  EXPECT_LT(ops->ops.size(), 3u);
  EXPECT_FLOAT_EQ(tpCamera->height, 1.5f);
  EXPECT_FLOAT_EQ(tpCamera->defaultDistance, 2.0f);
  EXPECT_EQ(rt->Find("Player"), nullptr);  // destroyed at the end of the frame
}

TEST_F(GameOverTest, OnlyTheGameOverButtonsWorkWhileDead) {
  Die();
  const bw::Vec3 at = player->transform().position();
  Axis("Vertical", 1);
  Tap("R2");
  Tap("X");
  Frames(20);
  EXPECT_LT(bw::Distance(at, player->transform().position()), 0.01f);
  EXPECT_FALSE(cc->isFly);
  EXPECT_EQ(input->inputMode, vThirdPersonInput::DEAD);
  EXPECT_TRUE(ops->ops.empty());
}

TEST_F(GameOverTest, AnsweringNoToTheTitleQuestionBringsTheChoicesBack) {
  Die();
  Tap("B");
  EXPECT_EQ(input->inputMode, vThirdPersonInput::GAMEOVER);
  EXPECT_TRUE(sceneChange->enabled());
  EXPECT_EQ(ops->Count("OnConfirm"), 1);
  Frames(30);  // the question is on screen: the player waits in GAMEOVER
  EXPECT_EQ(input->inputMode, vThirdPersonInput::GAMEOVER);
  Tap("A");  // GAMEOVER reads only the back key
  EXPECT_EQ(ops->Count("ReStart"), 0);
  AnswerNo();
  Frame();
  EXPECT_EQ(input->inputMode, vThirdPersonInput::DEAD);
  EXPECT_TRUE(cc->lockMovement);
  // The choices work again: back to the title once more, then continue.
  Tap("B");
  EXPECT_EQ(ops->Count("OnConfirm"), 2);
  AnswerNo();
  Frame();
  ASSERT_EQ(input->inputMode, vThirdPersonInput::DEAD);
  Tap("A");
  EXPECT_EQ(ops->Count("ReStart"), 1);
  EXPECT_EQ(ops->Count("PlayerStart"), 1);
}

TEST_F(GameOverTest, AQuestionThatCannotBeAskedLeavesTheChoicesOpen) {
  showQuestion = false;  // e.g. no alert template: nothing comes on screen
  Die();
  Tap("B");
  Frame();
  EXPECT_EQ(input->inputMode, vThirdPersonInput::DEAD);
  // Without any scene change on the game manager the same.
  rt->DestroyImmediate(sceneChange);
  Tap("B");
  Frame();
  EXPECT_EQ(input->inputMode, vThirdPersonInput::DEAD);
}

TEST_F(GameOverTest, YesKeepsThePlayerWaitingForTheTitle) {
  Die();
  Tap("B");
  sceneChange->alertObj = nullptr;
  // "Yes" starts the loading overlay: the change is under way.
  bw::GameObject* overlay = rt->CreateObject("Sceneloading", nullptr, false);
  sceneChange->Sceneloading = overlay;
  sceneChange->OnButton();
  Frames(10);
  EXPECT_EQ(input->inputMode, vThirdPersonInput::GAMEOVER);
}

// --- the photo camera ---------------------------------------------------------------------------------------

TEST_F(PlayerTest, LeavingThePhotoCameraRestoresThePitchLimitAndTheFraming) {
  tpCamera->yMinLimit = -30;
  tpCamera->defaultDistance = 2.5f;
  Spawn();
  PhotoModePlayer* photo = player->GetComponent<PhotoModePlayer>();
  ASSERT_EQ(photo, input);
  // What the HUD's photo button does on the way in.
  photo->SetInputMode(PhotoModePlayer::CAMERA);
  photo->SetPhotoCamera(-80, 0);
  Frames(3);
  EXPECT_FLOAT_EQ(tpCamera->yMinLimit, -80.0f);
  EXPECT_FLOAT_EQ(tpCamera->defaultDistance, 0.0f);  // no framing in the photo camera
  tpCamera->RotateCamera(0, 100);
  EXPECT_FLOAT_EQ(tpCamera->mouseY, -80.0f);
  // Photo controls: "Y" raises the camera, "R1" back to third person at 2 m.
  const float h = tpCamera->height;
  Tap("Y");
  EXPECT_NEAR(tpCamera->height, h + 0.05f, 1e-5f);
  Tap("R1");
  EXPECT_FALSE(rig->activeSelf());
  EXPECT_FLOAT_EQ(tpCamera->defaultDistance, 0.0f);
  Tap("R1");
  EXPECT_TRUE(rig->activeSelf());
  EXPECT_FLOAT_EQ(tpCamera->defaultDistance, 2.0f);
  // And out.
  photo->SetInputMode(PhotoModePlayer::NORMAL);
  EXPECT_FLOAT_EQ(tpCamera->yMinLimit, -30.0f);
  EXPECT_GE(tpCamera->mouseY, -30.0f);
  Frames(3);
  EXPECT_FLOAT_EQ(tpCamera->defaultDistance, 2.5f);
}

TEST_F(PlayerTest, ThePhotoCameraCannotBeEnteredWhileDead) {
  Spawn();
  input->inputMode = vThirdPersonInput::DEAD;
  const float minPitch = tpCamera->yMinLimit;
  input->SetInputMode(PhotoModePlayer::CAMERA);
  input->SetPhotoCamera(-80, 0);
  input->SetBodyRootShown(false);
  EXPECT_EQ(input->GetInputMode(), vThirdPersonInput::DEAD);
  EXPECT_FLOAT_EQ(tpCamera->yMinLimit, minPitch);
  EXPECT_TRUE(rig->activeSelf());
  input->SetInputMode(PhotoModePlayer::NORMAL);  // the photo button's way out
  EXPECT_EQ(input->GetInputMode(), vThirdPersonInput::DEAD);
  input->inputMode = vThirdPersonInput::GAMEOVER;
  input->SetInputMode(PhotoModePlayer::CAMERA);
  EXPECT_EQ(input->GetInputMode(), vThirdPersonInput::GAMEOVER);
  // Death itself still ends the photo camera.
  input->inputMode = vThirdPersonInput::CAMERA;
  input->SetInputMode(PhotoModePlayer::DEAD);
  EXPECT_EQ(input->GetInputMode(), vThirdPersonInput::DEAD);
}

// --- the restart lets go of what the player holds ------------------------------------------------------------

TEST_F(GameOverTest, ARestartReleasesHeldItemsAndCarriedCharactersBeforeTheBodyGoes) {
  Spawn();
  auto* pick = player->AddComponent<PickUpHandler>();
  bw::GameObject* bat = rt->CreateObject("Bat", &hand->transform());
  pick->pickupItemR = bat;
  bw::GameObject* carried = rt->CreateObject("CarriedPupil", &rig->transform());
  carried->transform().SetLocalPosition({0, 1, 0.3f});
  const bw::Vec3 carriedAt = carried->transform().position();
  input->inputMode = vThirdPersonInput::DEAD;
  Frame();
  Tap("A");
  Frame();
  EXPECT_EQ(rt->Find("Player"), nullptr);
  ASSERT_NE(rt->Find("Bat"), nullptr);
  ASSERT_NE(rt->Find("CarriedPupil"), nullptr);
  EXPECT_EQ(carried->transform().parent(), nullptr);
  EXPECT_LT(bw::Distance(carried->transform().position(), carriedAt), 1e-4f);
  // The player's own body went with it.
  EXPECT_EQ(rt->Find("RagdollRig"), nullptr);
  EXPECT_EQ(rt->Find("RightHand"), nullptr);
}

}  // namespace
