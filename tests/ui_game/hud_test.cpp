// The HUD: the timed message line, its echo for headless runs, game over and restart,
// the panels, and the photo mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "game/core/notification_object.h"
#include "game/core/sound.h"
#include "game/ui/photo_mode_player.h"
#include "hud_fixture.h"

namespace {

// Counts the saves asked of the manager object and its ancestors.
class SaveProbe : public bw::Component {
  BW_COMPONENT(SaveProbe)
 public:
  int saves = 0;
  bool OnMessage(std::string_view op, const bw::MessageArg&) override {
    // Other messages, such as GameOver, are reported as not handled and leave the count alone.
    if (op != "OnSave") return false;
    ++saves;
    return true;
  }
};

// One entry per changed frame: frame counts from 1 within a single RunLine call, and text and
// enabled hold the state after that frame.
struct Change {
  int frame;
  std::string text;
  bool enabled;
};

// Steps frames and records every change of the message line.
std::vector<Change> RunLine(bw::Runtime& rt, bw::Text* line, int frames) {
  std::vector<Change> out;
  // The starting state is the baseline and is not recorded itself, so a change made by the first
  // step is reported as frame 1.
  std::string text = line->text;
  bool on = line->enabled();
  for (int f = 1; f <= frames; ++f) {
    rt.Step();
    // Both properties are compared together, so a line that is switched on and given its text in
    // the same frame counts as one change.
    if (line->text != text || line->enabled() != on) {
      text = line->text;
      on = line->enabled();
      out.push_back({f, text, on});
    }
  }
  return out;
}

TEST_F(HudTest, StartHidesThePanelsOfTheMenusAndTheButtonHint) {
  rt->Step();
  EXPECT_FALSE(ui->actionText->transform()->parent()->gameObject()->activeSelf());
  EXPECT_FALSE(ui->statusText->transform()->parent()->gameObject()->activeSelf());
  EXPECT_FALSE(ui->playerStatusText->transform()->parent()->gameObject()->activeSelf());
  EXPECT_FALSE(ui->navigation->enabled());
}

TEST_F(HudTest, MessagesShowNewestFirstThreeSecondsEachThenTheLineGoes) {
  // The line starts hidden, so the first message also shows up as a switch to enabled. Changes are
  // due near frames 180, 360, 540 and 720, which 800 frames cover.
  ui->message->SetEnabled(false);
  ui->msg = {"#1 first", "#2 second", "#3 third"};
  auto changes = RunLine(*rt, ui->message.get(), 800);
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].text, "#3 third");
  EXPECT_TRUE(changes[0].enabled);
  EXPECT_EQ(changes[1].text, "#2 second");
  EXPECT_EQ(changes[2].text, "#1 first");
  EXPECT_FALSE(changes[3].enabled);
  // Hiding the line leaves the last text in it; it is not cleared.
  EXPECT_EQ(changes[3].text, "#1 first");
  // 3 s at 60 frames per second between changes (a frame more when the float sum falls short).
  EXPECT_NEAR(changes[0].frame, 180, 1);
  for (size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i].frame - changes[i - 1].frame, 180, 1);
  EXPECT_TRUE(ui->msg.empty());
}

TEST_F(HudTest, AMessageQueuedWhileOneIsShownWaitsForTheRunningTimer) {
  ui->message->SetEnabled(false);
  ui->AddMessage("#4 early");
  auto first = RunLine(*rt, ui->message.get(), 240);  // shown near frame 180, 60 frames in
  ASSERT_EQ(first.size(), 1u);
  ui->AddMessage("#5 late");
  auto next = RunLine(*rt, ui->message.get(), 200);
  ASSERT_GE(next.size(), 1u);
  // The timer restarted when the first one appeared: the next one comes 3 s after that.
  EXPECT_EQ(next[0].text, "#5 late");
  // With the first message at frame 180, 60 frames of its time have passed when the second is
  // queued. The second is then due near frame 120 of the new run, as 60 + 120 = 180.
  EXPECT_NEAR(240 - first[0].frame + next[0].frame, 180, 1);
}

TEST_F(HudTest, TheLineRunsInTheGameSceneOnly) {
  rt->LoadSceneNow("Title");
  // The object has the same name as the manager in GameScene, so the name alone must not start the
  // line.
  bw::GameObject* other = rt->CreateObject("GameManager");
  auto* hud = other->AddComponent<UIManager>();
  auto* line = rt->CreateObject("Line")->AddComponent<bw::Text>();
  hud->message = line;
  hud->msg = {"#9 nobody sees this"};
  // 400 frames are more than two display periods of 180, so a running timer would have taken the
  // message off the queue.
  rt->StepFrames(400);
  EXPECT_EQ(hud->msg.size(), 1u);
  EXPECT_EQ(line->text, "");
}

TEST_F(HudTest, PersonMessagesStartWithHashPidAndABlank) {
  EXPECT_EQ(UIManager::PersonMessage(12, "Aoi called the police"), "#12 Aoi called the police");
  EXPECT_EQ(UIManager::PersonMessage(256, "x"), "#256 x");
}

TEST_F(HudTest, HeadlessEchoPrintsEachQueuedMessageOnce) {
  UIManager::printMessages = true;
  testing::internal::CaptureStdout();
  ui->msg.push_back("#12 Aoi saw a fight");  // appended directly, as other parts do
  ui->msg.push_back("#3 Ken ran away");
  rt->StepFrames(200);  // the second one is shown and leaves the queue
  // The queue has gone from two entries to one and now holds two again. The echo must still notice
  // the new message without printing #12 a second time, so the queue length alone can't tell it
  // what is new.
  ui->AddMessage("#7 Police arrived");
  // Long enough for the remaining messages to be shown and leave the queue, which must not print
  // them again.
  rt->StepFrames(600);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[HUD] #12 Aoi saw a fight\n[HUD] #3 Ken ran away\n[HUD] #7 Police arrived\n");
}

TEST_F(HudTest, EchoIsOffUnlessSwitchedOn) {
  testing::internal::CaptureStdout();
  ui->msg.push_back("#1 quiet");
  rt->StepFrames(5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(HudTest, GameOverShowsOnlyItsPanelWithTheCauseSavesAndPlaysItsMusic) {
  // One probe sits on the parent and one on the HUD's own object, so the counts show that a single
  // game over asks both levels to save, once each.
  auto* probe = root->AddComponent<SaveProbe>();
  auto* own = gm->AddComponent<SaveProbe>();
  auto* sound = gm->AddComponent<SoundHandler>();
  // A frame runs first so that the HUD's start work is done before the test opens panels.
  rt->Step();
  // The setup, move and photo panels start inactive; they are opened here so that the checks below
  // prove game over closes them.
  ui->OnSetupUI();
  ui->OnMoveUI();
  ui->photoPanel->SetActive(true);
  ui->navigation->SetEnabled(true);

  // Sent by name with cause 0, the assault case. The test stops here if SendMessage reports false.
  ASSERT_TRUE(rt->Find("GameManager")->SendMessage("GameOver", 0));
  EXPECT_FALSE(ui->setupPanel->activeSelf());
  EXPECT_FALSE(ui->movePanel->activeSelf());
  EXPECT_FALSE(ui->mainPanel->activeSelf());
  EXPECT_FALSE(ui->controlPanel->activeSelf());
  EXPECT_FALSE(ui->photoPanel->activeSelf());
  EXPECT_TRUE(ui->gameoverPanel->activeSelf());
  EXPECT_FALSE(ui->navigation->enabled());
  EXPECT_EQ(gameoverText->text, "You are dead(Assault)");
  EXPECT_EQ(sound->bgmType, SoundManager::BGM_Sound::GAMEOVER);
  EXPECT_EQ(own->saves, 1);
  EXPECT_EQ(probe->saves, 1);

  // Restart brings back the main and control panels and the normal music.
  ui->ReStart();
  EXPECT_TRUE(ui->mainPanel->activeSelf());
  EXPECT_TRUE(ui->controlPanel->activeSelf());
  EXPECT_FALSE(ui->gameoverPanel->activeSelf());
  EXPECT_EQ(sound->bgmType, SoundManager::BGM_Sound::BGM0);
}

TEST_F(HudTest, GameOverTextsByCauseAndLanguage) {
  struct Case {
    bw::Language lang;
    int cause;
    const char* want;
  } cases[] = {
      {bw::Language::English, 0, "You are dead(Assault)"},
      {bw::Language::English, 1, "You are dead(Starvation)"},
      {bw::Language::Japanese, 0, "あなたは死んだ(暴行)"},
      {bw::Language::Japanese, 1, "あなたは死んだ(餓死)"},
      {bw::Language::Other, 1, "You are dead(Starvation)"},
      {bw::Language::English, 7, "before"},  // any other cause keeps what the text held
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    bw::Platform::OverrideLanguage(c.lang);
    // Reset in each round, because cause 7 is expected to leave the text alone; without this it
    // would still hold the starvation text of the round before.
    gameoverText->text = "before";
    ui->GameOver(c.cause);
    EXPECT_EQ(gameoverText->text, c.want);
    // Leaves the game-over state so that the next case starts from normal play.
    ui->ReStart();
  }
}

TEST_F(HudTest, HeadlessEchoShowsTheGameOverCause) {
  UIManager::printMessages = true;
  testing::internal::CaptureStdout();
  // No frame is stepped here: the echo of the cause has to come from the GameOver call itself.
  ui->GameOver(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[HUD] You are dead(Starvation)\n");
}

// The player's status values as process-wide observables, and a player component that
// subscribes while enabled, like the player's own status component.
NotificationObject<float> gHp;

class StandInPlayer : public bw::Component {
  BW_COMPONENT(StandInPlayer)
 public:
  int id = 0;
  // The callback does nothing, as the test looks at the number of subscribers. The id is kept
  // because OnDisable needs it to remove this same subscription.
  void OnEnable() override { id = gHp.Subscribe([](const float&) {}); }
  void OnDisable() override { gHp.Unsubscribe(id); }
};

TEST_F(HudTest, RestartsKeepOneSubscriptionAndOneHudRegistration) {
  // gHp outlives a single test, so subscriptions are dropped both here and at the end.
  gHp.Dispose();
  bw::GameObject* player = rt->CreateObject("Player");
  player->AddComponent<StandInPlayer>();
  rt->Step();
  // Taken after a frame has run, as the baseline that the restarts must not raise.
  int hudRegs = OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    gm->SendMessage("GameOver", 0);
    rt->StepFrames(5);
    // The restart input: leave the game-over screen, a new player, the old one destroyed.
    gm->SendMessage("ReStart");
    // The new player is created before the old one is destroyed, so two subscriptions can overlap
    // for a moment. After the five frames below the count must be back to one, which fails if the
    // old player did not unsubscribe.
    bw::GameObject* next = rt->CreateObject("Player");
    next->AddComponent<StandInPlayer>();
    rt->Destroy(player);
    player = next;
    rt->StepFrames(5);
    EXPECT_EQ(gHp.subscriberCount(), 1u);
    EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), hudRegs);
  }
  // Switching the HUD off and on, or reloading the scene, never registers it twice.
  ui->SetEnabled(false);
  ui->SetEnabled(true);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), hudRegs);
  rt->Destroy(player);
  rt->Step();
  ASSERT_TRUE(rt->LoadSceneNow("GameScene"));
  rt->Step();
  // The reload replaces the HUD, so exactly one registration means that the old one was removed
  // and the new one added.
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), 1);
  EXPECT_EQ(gHp.subscriberCount(), 0u);
  gHp.Dispose();
}

TEST_F(HudTest, PanelsOpenAndCloseByName) {
  rt->Step();
  // Looked up by object name and driven by message name, so these checks depend on both strings
  // matching what the HUD handles.
  bw::GameObject* manager = rt->Find("GameManager");
  manager->SendMessage("OnSetupUI");
  EXPECT_TRUE(ui->setupPanel->activeSelf());
  manager->SendMessage("CloseSetupUI");
  EXPECT_FALSE(ui->setupPanel->activeSelf());
  manager->SendMessage("OnMoveUI");
  EXPECT_TRUE(ui->movePanel->activeSelf());
  manager->SendMessage("CloseMoveUI");
  EXPECT_FALSE(ui->movePanel->activeSelf());
}

// The player side of the photo mode.
class FakePhotoPlayer : public bw::Component, public PhotoModePlayer {
  BW_COMPONENT(FakePhotoPlayer)
 public:
  int mode = NORMAL;
  // The starting values differ from those that photo mode sets, 0 against -80 for the pitch and 5
  // against 0 for the distance, so the checks can't pass without a call.
  float minPitch = 0, distance = 5;
  bool bodyShown = true, rayOn = false, rootShown = true;
  int talkEnds = 0;
  int GetInputMode() const override { return mode; }
  void SetInputMode(int m) override { mode = m; }
  void SetPhotoCamera(float p, float d) override {
    minPitch = p;
    distance = d;
  }
  void SetBodyRootShown(bool s) override { bodyShown = s; }
  void SetCameraRayEnabled(bool e) override { rayOn = e; }
  // A counter rather than a flag, so that a repeated call shows up as well.
  void EndTalkAndStayPose() override { ++talkEnds; }
  void SetCharacterRootShown(bool s) override { rootShown = s; }
};

class PhotoTest : public HudTest {
 protected:
  void SetUp() override {
    // Must run first, because it creates the runtime and loads the scene that the camera and the
    // player are added to.
    HudTest::SetUp();
    bw::GameObject* camObj = rt->CreateObject("MainCamera");
    camObj->SetTag("MainCamera");
    cam = camObj->AddComponent<bw::Camera>();
    player = rt->CreateObject("Player");
    player->SetTag("Player");
    player->SetLayer(game::kLayerPlayer);
    fake = player->AddComponent<FakePhotoPlayer>();
    // The camera and the player exist before this first frame, so the HUD's start already finds
    // them in the scene.
    rt->Step();
  }
  bw::Camera* cam = nullptr;
  bw::GameObject* player = nullptr;
  FakePhotoPlayer* fake = nullptr;
};

TEST_F(PhotoTest, EnteringGoesFirstPersonAndLeavingComesBack) {
  // The same message enters and leaves photo mode; which one happens depends on the current state.
  gm->SendMessage("OnPhotoUI");
  EXPECT_TRUE(ui->photoPanel->activeSelf());
  EXPECT_EQ(fake->mode, PhotoModePlayer::CAMERA);
  EXPECT_FLOAT_EQ(fake->minPitch, -80.0f);
  EXPECT_FLOAT_EQ(fake->distance, 0.0f);
  EXPECT_TRUE(fake->rayOn);
  EXPECT_FALSE(fake->bodyShown);
  EXPECT_EQ(fake->talkEnds, 1);
  // The player object changes layer while in photo mode and must get its own layer back on
  // leaving.
  EXPECT_EQ(player->layer(), game::kLayerRagdoll);

  cam->fieldOfView = 25.0f;  // zoomed in the photo camera
  gm->SendMessage("OnPhotoUI");
  EXPECT_FALSE(ui->photoPanel->activeSelf());
  EXPECT_EQ(fake->mode, PhotoModePlayer::NORMAL);
  // The view was set to 25 above, so 60 shows that leaving restores the normal zoom.
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60.0f);
  EXPECT_FALSE(fake->rayOn);
  EXPECT_TRUE(fake->bodyShown);
  EXPECT_EQ(player->layer(), game::kLayerPlayer);
}

TEST_F(PhotoTest, RefusedWhileRidingOrDrivingOrDead) {
  for (int mode : {int(PhotoModePlayer::VEHICLE), int(PhotoModePlayer::HORSE_MOUNT), int(PhotoModePlayer::HORSE_RIDE),
                   int(PhotoModePlayer::DEAD), int(PhotoModePlayer::GAMEOVER)}) {
    SCOPED_TRACE(mode);
    fake->mode = mode;
    ui->OnPhotoUI();
    EXPECT_FALSE(ui->photoPanel->activeSelf());
    EXPECT_EQ(fake->mode, mode);
    EXPECT_EQ(player->layer(), game::kLayerPlayer);
    // The same fake is used for all the modes, so a call made in an earlier round would still show
    // in this count.
    EXPECT_EQ(fake->talkEnds, 0);
  }
}

TEST_F(PhotoTest, AutoModeHidesAndShowsTheCharacterRootOnly) {
  // Must be set before the call below, since it selects the branch that leaves the body, the layer
  // and the talk alone. TearDown puts the shared setup data back.
  SetupData::setupData.gameMode = 1;
  ui->OnPhotoUI();
  EXPECT_FALSE(fake->rootShown);
  EXPECT_TRUE(fake->bodyShown);
  EXPECT_EQ(player->layer(), game::kLayerPlayer);
  EXPECT_EQ(fake->talkEnds, 0);
  // The second call leaves photo mode and must undo the hiding of the character root.
  ui->OnPhotoUI();
  EXPECT_TRUE(fake->rootShown);
}

}  // namespace
