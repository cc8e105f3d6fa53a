// The way in and out of the game scene with its real content: the move panel's warp buttons
// and the way back to the title (asked first, saved on "Yes"), the game manager's own question
// for the game over, and the whole flow title -> avatar -> game -> title by scripted touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/ui/ui.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/loading_scene.h"
#include "game/scenes/move_map.h"
#include "game/scenes/scene_change.h"
#include "game/ui/alert_controler.h"
#include "game/ui/ui_manager.h"
#include "game_scene_fixture.h"

using game_scene_test::SceneRun;

namespace {

bool Press(SceneRun& run, const std::string& name) {
  bw::GameObject* go = run.Named(name);
  auto* b = go ? go->GetComponent<bw::Button>() : nullptr;
  return b && b->Press();
}

// Holds a choice of the alert down for one frame, as a finger would.
void Answer(SceneRun& run, SceneChange& c, int button) {
  ASSERT_TRUE(c.alertView);
  bw::Ref<bw::GameObject> b = c.alertView->selectButton.at(button);
  ASSERT_TRUE(b && b->activeInHierarchy());
  b->SendMessage("OnDown");
  run.rt->Step();  // the answer may close the alert, button and all
  if (b) b->SendMessage("OnUp");
  run.rt->Step();
}

float Repute(const nlohmann::json& saved, int pid) {
  for (auto& r : saved)
    if (r["pid"] == pid) return r["repute"].get<float>();
  return -1;
}

// The centre of a widget on the screen (the scripted touches aim there).
bw::Vec2 Centre(bw::GameObject* go) { return go->GetComponent<bw::RectTransform>()->ScreenRect().center(); }

TEST(GameSceneFlow, TheMovePanelWarpsAndNoToTheQuestionKeepsTheGame) {
  SceneRun run;
  ASSERT_TRUE(run.pm);
  run.RunLoading();
  // The HUD's wiring: warp buttons onto the campus's warp points, the questions onto the overlay.
  const char* places[] = {"Gate", "School", "Ground", "Pool", "Gym", "Cafeteria", "Town", "Station", "Park"};
  for (int i = 0; i < 9; ++i) {
    const std::string name = "Warp0" + std::to_string(i);
    auto* warp = run.Named(name) ? run.Named(name)->GetComponent<MoveMap>() : nullptr;
    ASSERT_NE(warp, nullptr) << name;
    ASSERT_TRUE(warp->spawnPoint) << name;
    EXPECT_EQ(warp->spawnPoint->name(), std::string("Spawn_") + places[i]);
  }
  auto* back = run.Named("ReturnTitle")->GetComponent<SceneChange>();
  auto* managers = run.manager->GetComponent<SceneChange>();
  ASSERT_TRUE(back && managers);
  ASSERT_TRUE(back->Sceneloading);
  EXPECT_EQ(managers->Sceneloading.get(), back->Sceneloading.get());
  EXPECT_EQ(back->Sceneloading->GetComponent<LoadingScene>()->sceneName, "Title");
  EXPECT_FALSE(back->Sceneloading->activeSelf());
  EXPECT_FALSE(managers->enabled()) << "the game manager's question is off until asked for";

  // The move panel: its question component comes on with it; a warp moves the player.
  ASSERT_TRUE(Press(run, "MoveButton"));
  EXPECT_TRUE(managers->enabled());
  bw::GameObject* player = AvatarSelect::player.get();
  ASSERT_TRUE(player);
  bw::GameObject* point = run.Named("Spawn_Pool");
  ASSERT_TRUE(Press(run, "Warp03"));
  EXPECT_NEAR(glm::distance(player->transform().position(), point->transform().position()), 0, 1e-3);
  run.Seconds(0.5f);
  EXPECT_LT(glm::distance(player->transform().position(), point->transform().position()), 0.5f)
      << "the player stays where it was warped to";

  // "Back to the title", "NO": nothing saved, the game goes on.
  run.pm->npc[3]->GetComponent<NpcManager>()->npcData.repute = 41.5f;
  ASSERT_TRUE(Press(run, "ReturnTitle"));
  run.rt->Step();
  ASSERT_TRUE(back->alertShown());
  Answer(run, *back, 1);
  EXPECT_FALSE(back->alertShown());
  EXPECT_NE(Repute(run.SavedList("NPCData"), 3), 41.5f);
  run.Seconds(2);
  EXPECT_EQ(run.rt->activeScene(), "GameScene");
  EXPECT_FALSE(back->Sceneloading->activeSelf());

  // The game over's "B": the game manager's question; "NO" switches it off again.
  ASSERT_TRUE(Press(run, "MoveClose"));
  EXPECT_FALSE(managers->enabled());
  managers->SetEnabled(true);
  run.manager->SendMessageUpwards("OnConfirm");
  run.rt->Step();
  ASSERT_TRUE(managers->alertShown());
  Answer(run, *managers, 1);
  EXPECT_FALSE(managers->enabled());
  EXPECT_FALSE(managers->alertShown());
  EXPECT_EQ(run.rt->activeScene(), "GameScene");
}

TEST(GameSceneFlow, YesToTheQuestionSavesThenTheTitleTakesOver) {
  SceneRun run;
  ASSERT_TRUE(run.pm);
  run.RunLoading();
  run.pm->npc[3]->GetComponent<NpcManager>()->npcData.repute = 41.5f;
  ASSERT_TRUE(Press(run, "MoveButton"));
  ASSERT_TRUE(Press(run, "ReturnTitle"));
  run.rt->Step();
  auto* back = run.Named("ReturnTitle")->GetComponent<SceneChange>();
  Answer(run, *back, 2);
  EXPECT_FLOAT_EQ(Repute(run.SavedList("NPCData"), 3), 41.5f) << "saved before the title takes over";
  EXPECT_EQ(run.rt->activeScene(), "GameScene");
  int frames = 0;
  while (run.rt->activeScene() == "GameScene" && frames < 600) {
    run.rt->Step();
    ++frames;
  }
  EXPECT_EQ(run.rt->activeScene(), "Title");
  EXPECT_GE(frames, 60) << "held at 100 % for a second first";
  EXPECT_NE(run.Named("StartButton"), nullptr);
}

TEST(GameSceneFlow, TheAvatarSceneShowsTheSavedAvatarTurningAndAsksBeforeTheTitle) {
  SceneRun run({}, "AvatarMake");
  ASSERT_TRUE(run.loaded);
  bw::GameObject* avatar = run.Named("Avatar");
  ASSERT_NE(avatar, nullptr);
  for (const char* type : {"vThirdPersonInput", "vThirdPersonController", "PlayerManager"})
    EXPECT_EQ(avatar->GetComponentByTypeName(type), nullptr) << type << ": the avatar is only on show";
  run.rt->Step();
  const float yaw = avatar->transform().eulerAngles().y;
  run.Seconds(1);
  float turned = avatar->transform().eulerAngles().y - yaw;
  if (turned < 0) turned += 360;
  EXPECT_NEAR(turned, 20, 0.5f);
  // "To the title" asks first; "NO" stays.
  ASSERT_TRUE(Press(run, "ReturnButton"));
  run.rt->Step();
  auto* back = run.Named("ReturnButton")->GetComponent<SceneChange>();
  ASSERT_TRUE(back->alertShown());
  EXPECT_EQ(back->alertView->msg->text, "Return to the title?");
  Answer(run, *back, 1);
  run.Seconds(2);
  EXPECT_EQ(run.rt->activeScene(), "AvatarMake");
}

TEST(GameSceneFlow, TitleAvatarGameAndBackByScriptedTouches) {
  SceneRun run({}, "Title");
  ASSERT_TRUE(run.loaded);
  auto script = std::make_shared<bw::ScriptedInput>();
  std::string error;
  ASSERT_TRUE(script->Load(std::string(BW_TEST_DATA_DIR) + "/scene_flow_input.txt", error)) << error;
  bw::Input::SetScript(script);
  std::vector<std::string> scenes = {run.rt->activeScene()};
  std::vector<uint64_t> switchFrames;
  // The touches aim at the buttons' centres: check them where the script touches.
  auto aim = [&](const std::string& name, bw::Vec2 touch) {
    bw::GameObject* go = run.Named(name);
    ASSERT_NE(go, nullptr) << name;
    const bw::Vec2 c = Centre(go);
    EXPECT_LT(glm::distance(c, touch), 4.0f) << name << " is at " << c.x << " " << c.y;
  };
  bool checkedAvatar = false, checkedGame = false;
  for (int frame = 0; frame < 1800; ++frame) {
    bw::Input::BeginFrame();
    if (frame == 0) aim("AvatarButton", {640, 76});
    if (!checkedAvatar && run.rt->activeScene() == "AvatarMake") {
      aim("StartButton", {810, 72});
      checkedAvatar = true;
    }
    if (!checkedGame && bw::Input::frame() == 1500) {
      aim("MoveButton", {1094, 682});
      checkedGame = true;
    }
    if (bw::Input::frame() == 1560) aim("ReturnTitle", {640, 230});
    if (bw::Input::frame() == 1620) {
      auto* back = run.Named("ReturnTitle")->GetComponent<SceneChange>();
      ASSERT_TRUE(back->alertShown());
      aim("Select2", {750, 262});
    }
    run.rt->Step();
    if (run.rt->activeScene() != scenes.back()) {
      scenes.push_back(run.rt->activeScene());
      switchFrames.push_back(bw::Input::frame());
    }
  }
  bw::Input::SetScript(nullptr);
  bw::Input::Reset();
  EXPECT_EQ(scenes, (std::vector<std::string>{"Title", "AvatarMake", "GameScene", "Title"}));
  EXPECT_TRUE(checkedAvatar && checkedGame);
  EXPECT_FALSE(run.SavedList("NPCData").empty()) << "the way back to the title saved the population";
  for (auto f : switchFrames) std::printf("[Flow] switch at frame %llu\n", static_cast<unsigned long long>(f));
}

}  // namespace
