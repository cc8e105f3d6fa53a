// The scene flow: the loading overlay between scenes, the questions before leaving (with the
// save on the way back to the title), taps while a change is under way, the warp targets,
// and the title's labels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/core/scene_load.h"
#include "engine/core/time.h"
#include "engine/modules.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"
#include "game/population/avatar_select.h"
#include "game/population/person_manager.h"
#include "game/scenes/loading_scene.h"
#include "game/scenes/move_map.h"
#include "game/scenes/register_scenes.h"
#include "game/scenes/scene_change.h"
#include "game/scenes/title_scene.h"
#include "game/ui/alert_controler.h"
#include "game/ui/photo_mode_player.h"
#include "game/ui/register_ui.h"
#include "game/vehicles/vehicle_managers.h"

namespace {

// An absolute path from the build, so the tests find the templates whatever folder they are run
// from.
const std::string kTemplates = std::string(BW_SOURCE_DIR) + "/content/templates";

// Counts the saves that reach the game manager and its parents.
struct SaveProbe : bw::Component {
  BW_COMPONENT(SaveProbe)
  int saves = 0;
  // Returning true marks the message as handled but must not end its way up: the tests expect the
  // same count on the manager and on its parent.
  bool OnMessage(std::string_view op, const bw::MessageArg&) override {
    if (op != "OnSave") return false;
    ++saves;
    return true;
  }
};

// The player's input mode, as the input handler reports it.
struct InputProbe : bw::Component, PhotoModePlayer {
  BW_COMPONENT(InputProbe)
  int mode = NORMAL;
  int GetInputMode() const override { return mode; }
  void SetInputMode(int m) override { mode = m; }
  // The warp tests set only the mode, so this and the remaining overrides are empty, there to
  // satisfy the interface.
  void SetPhotoCamera(float, float) override {}
  void SetBodyRootShown(bool) override {}
  void SetCameraRayEnabled(bool) override {}
  void EndTalkAndStayPose() override {}
  void SetCharacterRootShown(bool) override {}
};

class SceneFlow : public ::testing::Test {
 protected:
  // Component types are registered before the runtime reads templates or builds scenes. The scenes
  // themselves are only registered here; each test loads the one it needs.
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    bw::RegisterEngineModuleComponents();
    RegisterUiComponents();
    RegisterScenesComponents();
    // Fixed so that the expected English texts do not depend on the language of the machine.
    bw::Platform::OverrideLanguage(bw::Language::English);
    LoadingScene::printProgress = false;
    rt = std::make_unique<bw::Runtime>();
    bw::InstallUI(*rt);
    bw::SceneData::RegisterTemplateFolder(*rt, kTemplates);  // the game's alert and overlay
    rt->RegisterScene("From", [this](bw::Runtime& r) { BuildFrom(r); });
    // `steps` is read when the load begins, so a test may still change it after the set-up.
    rt->RegisterScenePlan("To", [this] { return Plan(steps); });
    PersonManager::gameManager = nullptr;
  }
  void TearDown() override {
    // The runtime goes first, taking the scene's objects with it. The static pointers cleared
    // afterwards would otherwise carry this test's objects into the next one.
    rt.reset();
    OrderedUpdate::ResetForTests();
    PersonManager::gameManager = nullptr;
    AvatarSelect::player = nullptr;
    HorseManager::vehicle = nullptr;
    RiderManager::vehicle = nullptr;
    CarRigManager::vehicle = nullptr;
    bw::Platform::OverrideLanguage(std::nullopt);
  }

  // `n` preparation steps that touch nothing; the scene has one object "Arrived".
  static bw::ScenePlan Plan(int n) {
    bw::ScenePlan p;
    // The steps do no work; their number only sets how finely the progress moves.
    for (int i = 0; i < n; ++i) p.prepare.push_back([] {});
    p.build = [](bw::Runtime& r) { r.CreateObject("Arrived"); };
    return p;
  }

  // The game manager (with a parent, to see the save go up), the return-to-title button and
  // a plain scene button, both leading through one overlay to "To".
  void BuildFrom(bw::Runtime& r) {
    bw::GameObject* root = r.CreateObject("Managers");
    managerParent = root->AddComponent<SaveProbe>();
    bw::GameObject* gm = r.CreateObject("GameManager", &root->transform());
    managerProbe = gm->AddComponent<SaveProbe>();
    PersonManager::gameManager = gm;
    overlay = CreateLoadingOverlay(r, "To");
    // A failed assertion only returns from this function, so the test goes on with `changes` still
    // empty.
    ASSERT_NE(overlay, nullptr);
    overlay->GetComponent<LoadingScene>()->wait = 0.5f;
    for (const char* name : {"ReturnTitle", "GameManager", "Other"}) {
      // The game manager already exists and gets its button on the same object as the save probe;
      // the other two names get new objects.
      bw::GameObject* go = std::string(name) == "GameManager" ? gm : r.CreateObject(name);
      auto* c = go->AddComponent<SceneChange>();
      c->Sceneloading = overlay;
      c->messageJpn = "タイトルに戻りますか？";
      c->messageEng = "Return to the title?";
      changes.push_back(c);
    }
  }

  // Gives the first match, or null for an unknown name. Entries left over from an earlier load
  // would be found before the current ones.
  SceneChange* Change(const std::string& name) {
    for (auto* c : changes)
      if (c->gameObject()->name() == name) return c;
    return nullptr;
  }
  // The buttons of an alert carry the same component but have an empty `selectButton`, so they are
  // subtracted. One alert with three such buttons counts as 4 - 3 = 1.
  int Alerts() { return static_cast<int>(rt->FindObjectsOfType<AlertControler>().size()) - AlertButtons(); }
  int AlertButtons() {
    int n = 0;
    for (auto* a : rt->FindObjectsOfType<AlertControler>())
      if (a->selectButton.empty()) ++n;
    return n;
  }
  // Holds a choice of the shown alert down, as a finger would, for one frame.
  void Answer(SceneChange* c, int button) {
    ASSERT_TRUE(c->alertView);
    ASSERT_GT(c->alertView->selectButton.size(), static_cast<size_t>(button));
    // A `Ref`, because the step below can destroy the button; the release is then sent only if it
    // still exists.
    bw::Ref<bw::GameObject> b = c->alertView->selectButton[button];
    ASSERT_TRUE(b && b->activeInHierarchy()) << "choice " << button << " is not on screen";
    b->SendMessage("OnDown");
    rt->Step();  // the answer may close the alert, button and all
    if (b) b->SendMessage("OnUp");
  }

  std::unique_ptr<bw::Runtime> rt;
  int steps = 3;
  // This pointer and the ones below lead into the loaded "From" scene and are good only until it
  // is replaced.
  bw::GameObject* overlay = nullptr;
  SaveProbe* managerProbe = nullptr;
  SaveProbe* managerParent = nullptr;
  std::vector<SceneChange*> changes;
};

// --- the loading overlay ----------------------------------------------------------------------

TEST(LoadingSceneText, PercentWithoutDecimals) {
  struct Case {
    float progress;
    // The percentage is rounded to the nearest whole number, not cut off: 45.6 gives 46 and 45.4
    // gives 45.
    const char* text;
  } cases[] = {{0, "Scene Load 0%"},     {0.456f, "Scene Load 46%"}, {0.454f, "Scene Load 45%"},
               {0.3f, "Scene Load 30%"}, {0.9f, "Scene Load 90%"},   {1, "Scene Load 100%"}};
  for (const auto& c : cases) EXPECT_EQ(LoadingScene::ProgressText(c.progress), c.text) << c.progress;
}

TEST_F(SceneFlow, TheOverlayShowsTheProgressJumpsTo100HoldsThenSwitches) {
  // Preparation fills only the first 90 %: 38 / 75 * 0.9 = 0.456, shown as 46%. Cutting off the
  // decimals would show 45%, so this number of steps tells the two apart.
  steps = 75;  // 38 of 75 steps = 45.6 %
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  rt->Step();
  auto* ls = overlay->GetComponent<LoadingScene>();
  // `true` includes inactive objects, which is needed because the overlay is still switched off.
  auto* slider = overlay->GetComponentInChildren<bw::Slider>(true);
  ASSERT_TRUE(ls->loadingValue);
  ASSERT_NE(slider, nullptr);
  EXPECT_FALSE(ls->bg->activeInHierarchy());

  Change("Other")->OnButton();
  EXPECT_TRUE(overlay->activeSelf());
  std::vector<std::string> texts;
  int frames = 0, heldFrames = 0;
  // The scene is checked before `ls` is used again, since the overlay goes away with "From". The
  // limit of 400 frames keeps a load that never ends from hanging the test.
  while (rt->activeScene() == "From" && frames < 400) {
    const std::string& t = ls->loadingValue->text;
    // Keeps a text only when it differs from the last one, so the list holds the changes and not
    // one entry per frame.
    if (texts.empty() || texts.back() != t) texts.push_back(t);
    if (t == "Scene Load 100%") {
      ++heldFrames;
      EXPECT_FLOAT_EQ(slider->value(), 1);
    } else {
      // One preparation step is worth 0.9 / 75 = 0.012, so the slider may be one step behind the
      // operation but not two.
      EXPECT_NEAR(slider->value(), ls->operation()->progress(), 0.013f) << t;
    }
    rt->Step();
    ++frames;
  }
  ASSERT_EQ(rt->activeScene(), "To");
  EXPECT_NE(rt->Find("Arrived"), nullptr);
  EXPECT_EQ(rt->Find("Managers"), nullptr) << "the old scene is gone";
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "Scene Load 0%");
  EXPECT_EQ(texts.back(), "Scene Load 100%");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Scene Load 46%"), texts.end());
  for (const std::string& t : texts) {
    int pct = std::stoi(t.substr(std::string("Scene Load ").size()));
    EXPECT_TRUE(pct <= 90 || pct == 100) << t << ": nothing between 90 and 100";
  }
  // Held for `wait` (0.5 s = 30 frames), the switch at the end of the frame the wait ends.
  EXPECT_EQ(heldFrames, 30);
}

TEST_F(SceneFlow, AnOverlayForAnUnknownSceneGoesAwayAndTheButtonWorksAgain) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  // The name is changed after the overlay was built, so the button itself is in order and only the
  // load has nowhere to go.
  overlay->GetComponent<LoadingScene>()->sceneName = "Nowhere";
  SceneChange* c = Change("Other");
  c->OnButton();
  rt->Step();
  EXPECT_FALSE(overlay->activeSelf());
  EXPECT_FALSE(c->busy());
  EXPECT_EQ(rt->activeScene(), "From");
  overlay->GetComponent<LoadingScene>()->sceneName = "To";
  // The same button and overlay are used again, which shows that the failed try left neither of
  // them blocked.
  c->OnButton();
  rt->StepFrames(200);
  EXPECT_EQ(rt->activeScene(), "To");
}

TEST_F(SceneFlow, AChangeOnceStartedRunsToItsEndEvenIfTheOverlayIsSwitchedOff) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  Change("Other")->OnButton();
  rt->StepFrames(2);
  // The overlay goes off while the load is running. The switch is then expected within 2 + 5 = 7
  // frames, far fewer than the 30 of the hold, so a hidden overlay must not make the change wait.
  overlay->SetActive(false);
  rt->StepFrames(5);
  EXPECT_EQ(rt->activeScene(), "To");
}

// --- the question -----------------------------------------------------------------------------

TEST_F(SceneFlow, TheQuestionHasTwoChoicesNoAndYesInTheDevicesLanguage) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  SceneChange* c = Change("ReturnTitle");
  c->OnConfirm();
  rt->Step();
  ASSERT_TRUE(c->alertShown());
  AlertControler* a = c->alertView.get();
  EXPECT_EQ(a->alertType, AlertControler::TWO_SELECT);
  EXPECT_EQ(a->msg->text, "Return to the title?");
  EXPECT_EQ(a->msg->fontSize, 14);
  EXPECT_EQ(a->buttonText[1]->text, "NO");
  EXPECT_EQ(a->buttonText[2]->text, "Yes");
  // A question with two choices hides the first button and uses places 1 and 2, which is why
  // `Answer` is called with those numbers.
  EXPECT_FALSE(a->selectButton[0]->activeSelf());
  EXPECT_TRUE(a->selectButton[1]->activeSelf());
  EXPECT_TRUE(a->selectButton[2]->activeSelf());
}

TEST_F(SceneFlow, YesOnTheReturnToTitleSavesAndLeavesNoSavesNothing) {
  struct Case {
    const char* button;
    int answer;  // 1 = "NO", 2 = "Yes"
    int saves;
    bool overlayOn;
    bool stillEnabled;
  } cases[] = {
      {"ReturnTitle", 1, 0, false, true},
      {"ReturnTitle", 2, 1, true, true},
      {"GameManager", 1, 0, false, false},  // the game manager's question switches itself off
      {"GameManager", 2, 0, true, true},    // the game over saved already: no second save
      {"Other", 1, 0, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.button) + (k.answer == 2 ? " Yes" : " NO"));
    // Each case loads "From" afresh, so the old pointers are dropped first. The save counters
    // start at 0 again because the probes are new too.
    changes.clear();
    ASSERT_TRUE(rt->LoadSceneNow("From"));
    SceneChange* c = Change(k.button);
    c->SetEnabled(true);
    c->OnConfirm();
    rt->Step();
    Answer(c, k.answer);
    rt->Step();
    EXPECT_FALSE(c->alertShown());
    EXPECT_EQ(Alerts(), 0) << "the alert is destroyed";
    EXPECT_EQ(managerProbe->saves, k.saves);
    // The probe on the parent sees the save only if the message is sent upwards and not just to
    // the game manager.
    EXPECT_EQ(managerParent->saves, k.saves) << "the save goes up to the parents";
    EXPECT_EQ(overlay->activeSelf(), k.overlayOn);
    EXPECT_EQ(c->enabled(), k.stillEnabled);
    // Even after "Yes" the old scene is still active: the load has only begun, and the overlay
    // holds for half a second before the switch.
    EXPECT_EQ(rt->activeScene(), "From");
  }
}

TEST_F(SceneFlow, SecondTapsWhileAQuestionOrALoadIsUnderWayDoNothing) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  SceneChange* title = Change("ReturnTitle");
  SceneChange* other = Change("Other");
  // Two taps on the question button: one alert.
  title->OnConfirm();
  // Both taps come before a step, so the second must be refused although the first has not yet
  // been through a frame.
  title->OnConfirm();
  rt->Step();
  EXPECT_EQ(Alerts(), 1);
  // While it waits for an answer the button's own change does not start either.
  title->OnButton();
  // A tap on the plain change must not get round the open question, or the scene would be left
  // without an answer and without the save.
  EXPECT_FALSE(overlay->activeSelf());
  Answer(title, 2);
  rt->Step();
  ASSERT_TRUE(title->loading());
  EXPECT_EQ(managerProbe->saves, 1);
  // Kept to compare after the further taps: the same pointer means the running load was neither
  // replaced nor started again.
  bw::SceneLoadOperation* op = rt->sceneLoadInProgress();
  ASSERT_NE(op, nullptr);
  // Taps during the load: no second question, no second load, no second save.
  title->OnConfirm();
  other->OnConfirm();
  other->OnButton();
  title->OnButton();
  rt->Step();
  EXPECT_EQ(Alerts(), 0);
  EXPECT_EQ(rt->sceneLoadInProgress(), op);
  EXPECT_EQ(managerProbe->saves, 1);
  rt->StepFrames(200);
  EXPECT_EQ(rt->activeScene(), "To");
}

TEST_F(SceneFlow, AQuestionAskedOfTheSwitchedOffGameManagerCanStillBeAnswered) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  SceneChange* c = Change("GameManager");
  c->SetEnabled(false);
  // The message has to reach a component that is switched off, and asking the question switches it
  // on again.
  c->gameObject()->SendMessageUpwards("OnConfirm");
  rt->Step();
  ASSERT_TRUE(c->alertShown());
  EXPECT_TRUE(c->enabled());
  Answer(c, 1);
  rt->Step();
  EXPECT_FALSE(c->alertShown());
  // "NO" returns the component to the state it was in before the question.
  EXPECT_FALSE(c->enabled());
  EXPECT_EQ(Alerts(), 0);
}

TEST_F(SceneFlow, TheIntermediateLoaderLoadsTheNamedScene) {
  rt->RegisterScene("Loader", [](bw::Runtime& r) { r.CreateObject("Loader")->AddComponent<DeplenishLoad>(); });
  // The name is static and survives scene changes, so the test sets it before each load and
  // empties it at the end.
  DeplenishLoad::sceneName = "";
  ASSERT_TRUE(rt->LoadSceneNow("Loader"));
  rt->StepFrames(3);
  EXPECT_EQ(rt->activeScene(), "Loader") << "no name: nothing to load";
  DeplenishLoad::sceneName = "To";
  ASSERT_TRUE(rt->LoadSceneNow("Loader"));
  // Loading the scene only creates the component; the move to the named scene comes with the next
  // frame.
  EXPECT_EQ(rt->activeScene(), "Loader");
  rt->Step();
  // "To" has three preparation steps and still arrives within one frame, so this loader does not
  // spread them out as the overlay does.
  EXPECT_EQ(rt->activeScene(), "To");
  EXPECT_NE(rt->Find("Arrived"), nullptr);
  DeplenishLoad::sceneName = "";
}

TEST_F(SceneFlow, ButtonTapsReachTheQuestionByName) {
  ASSERT_TRUE(rt->LoadSceneNow("From"));
  bw::GameObject* go = Change("ReturnTitle")->gameObject();
  auto* button = go->AddComponent<bw::Button>();
  button->onClickMessage = "OnConfirm";
  ASSERT_TRUE(button->Press());
  // The second press is delivered as well, so both return true; it is the question that ignores
  // it, leaving one alert.
  ASSERT_TRUE(button->Press());
  rt->Step();
  EXPECT_EQ(Alerts(), 1);
}

// --- the warp ---------------------------------------------------------------------------------

class Warp : public SceneFlow {
 protected:
  void SetUp() override {
    // Must come first, since it creates the runtime that the scene is registered with.
    SceneFlow::SetUp();
    rt->RegisterScene("Campus", [this](bw::Runtime& r) {
      point = r.CreateObject("WarpPoint_02");
      point->transform().SetPosition({65, 0, 38});
      point->transform().SetEulerAngles({0, 90, 0});
      player = r.CreateObject("Player");
      player->transform().SetPosition({1, 0, 2});
      input = player->AddComponent<InputProbe>();
      car = r.CreateObject("Car");
      car->transform().SetPosition({10, 0, 10});
      // The driver is a child of the car and the bicycle a child of the player, so moving the
      // parent is enough to bring them along.
      driver = r.CreateObject("Driver", &car->transform());
      driver->transform().SetLocalPosition({0.4f, 0.5f, 0});
      bike = r.CreateObject("Motorbike");
      bike->transform().SetPosition({20, 0, 5});
      horse = r.CreateObject("Horse");
      horse->transform().SetPosition({-5, 0, 3});
      bicycle = r.CreateObject("Bicycle", &player->transform());
      bicycle->SetActive(false);
      button = r.CreateObject("Warp02")->AddComponent<MoveMap>();
      button->spawnPoint = point;
    });
    ASSERT_TRUE(rt->LoadSceneNow("Campus"));
    // Set after the load because the player does not exist before it; the base class's `TearDown`
    // clears it.
    AvatarSelect::player = player;
  }
  bw::GameObject *point = nullptr, *player = nullptr, *car = nullptr, *driver = nullptr, *bike = nullptr,
                 *horse = nullptr, *bicycle = nullptr;
  InputProbe* input = nullptr;
  MoveMap* button = nullptr;
};

TEST_F(Warp, MovesWhatThePlayerUses) {
  struct Case {
    const char* what;
    int mode;
    bool playerActive, driving, riding, horseCurrent, onBicycle;
    const char* moved;  // null: nothing moves
  } cases[] = {
      {"on foot", PhotoModePlayer::NORMAL, true, false, false, false, false, "Player"},
      {"driving a car", PhotoModePlayer::VEHICLE, false, true, false, false, false, "Car"},
      {"on a motorbike", PhotoModePlayer::VEHICLE, false, false, true, false, false, "Motorbike"},
      {"on a bicycle", PhotoModePlayer::VEHICLE, true, false, false, false, true, "Player"},
      {"in a horse's mount trigger", PhotoModePlayer::HORSE_MOUNT, true, false, false, true, false, "Player"},
      {"riding the horse", PhotoModePlayer::HORSE_RIDE, true, false, false, true, false, "Horse"},
      {"no player, no vehicle", PhotoModePlayer::NORMAL, false, false, false, false, false, nullptr},
  };
  // The cases that look alike are told apart by one detail. With a current horse, the mode
  // decides: in the mount trigger the player moves, in the saddle the horse does. In vehicle mode
  // on a bicycle no car or motorbike is set, so the player moves and carries it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<bw::GameObject*, bw::Vec3>> before;
    for (auto* g : {player, car, bike, horse}) {
      // The four start at x = 0, 7, 14 and 21, all away from the warp point, so a move of the
      // wrong one shows up.
      g->transform().SetPosition({static_cast<float>(before.size()) * 7, 0, -3});
      // A yaw of 30 differs from the 90 of the warp point, so copying the point's rotation would
      // be noticed.
      g->transform().SetEulerAngles({0, 30, 0});
      before.emplace_back(g, g->transform().position());
    }
    input->mode = c.mode;
    player->SetActive(c.playerActive);
    bicycle->SetActive(c.onBicycle);
    CarRigManager::vehicle = c.driving ? car : nullptr;
    RiderManager::vehicle = c.riding ? bike : nullptr;
    HorseManager::vehicle = c.horseCurrent ? horse : nullptr;
    button->gameObject()->SendMessage("OnWarp");
    for (auto& [g, was] : before) {
      // With `moved` null this is false for all four, and each must stay where it was.
      const bool shouldMove = c.moved && g->name() == c.moved;
      const bw::Vec3 now = g->transform().position();
      if (shouldMove) {
        EXPECT_NEAR(glm::distance(now, point->transform().position()), 0, 1e-4) << g->name();
        EXPECT_NEAR(g->transform().eulerAngles().y, 30, 1e-3) << g->name() << ": the rotation stays";
      } else {
        EXPECT_NEAR(glm::distance(now, was), 0, 1e-4) << g->name() << " must stay";
      }
    }
    if (c.driving) {
      // The driver sits at (0.4, 0.5, 0) in the car, which is sqrt(0.16 + 0.25) = 0.64 from its
      // origin. Turning the car does not change that distance.
      EXPECT_NEAR(glm::distance(driver->transform().position(), point->transform().position()), 0.64f, 1e-3)
          << "the driver rides along";
    }
    if (c.onBicycle) {
      EXPECT_NEAR(glm::distance(bicycle->transform().position(), point->transform().position()), 0, 1e-4)
          << "the bicycle is carried";
    }
  }
}

TEST_F(Warp, AButtonWithoutADestinationMovesNothing) {
  button->spawnPoint = nullptr;
  const bw::Vec3 was = player->transform().position();
  button->OnWarp();
  // Compared exactly, since without a destination the position must not be written at all.
  EXPECT_EQ(player->transform().position(), was);
}

TEST_F(Warp, AVehicleHolderClearsItsVehicleWhenCreated) {
  // These pointers are static and could still name a vehicle of an earlier scene. No frame is
  // stepped before the checks, so clearing must happen as the components are added.
  CarRigManager::vehicle = car;
  HorseManager::vehicle = horse;
  RiderManager::vehicle = bike;
  bw::GameObject* gm = rt->CreateObject("GameManager");
  gm->AddComponent<CarRigManager>();
  gm->AddComponent<HorseManager>();
  gm->AddComponent<RiderManager>();
  EXPECT_FALSE(CarRigManager::vehicle);
  EXPECT_FALSE(HorseManager::vehicle);
  EXPECT_FALSE(RiderManager::vehicle);
}

// --- the title's labels -------------------------------------------------------------------------

TEST_F(SceneFlow, TheTitleShowsTheGamesNameAndTheAppVersion) {
  rt->RegisterScene("Labels", [](bw::Runtime& r) {
    // The text is added before the component that fills it in, on the same object.
    r.CreateObject("Title")->AddComponent<bw::Text>();
    r.Find("Title")->AddComponent<GameTitle>();
    r.CreateObject("Version")->AddComponent<bw::Text>();
    r.Find("Version")->AddComponent<Version>();
  });
  ASSERT_TRUE(rt->LoadSceneNow("Labels"));
  rt->Step();
  EXPECT_EQ(rt->Find("Title")->GetComponent<bw::Text>()->text, "Brindlewood 2");
  EXPECT_EQ(rt->Find("Version")->GetComponent<bw::Text>()->text, "Version " + bw::Platform::version());
  // Without this check an empty version would pass above, as both sides would read just "Version
  // ".
  EXPECT_FALSE(bw::Platform::version().empty());
}

}  // namespace
