#include "game/game.h"

#include <string>

#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "game/core/content_names.h"
#include "game/core/game_initial.h"
#include "game/core/register_core.h"
#include "game/avatar/register_avatar.h"
#include "game/player/register_player.h"
#include "game/population/register_population.h"
#include "game/scenes/loading_screen.h"
#include "game/ui/register_ui.h"
#include "game/ui/ui_manager.h"
#include "game/world/register_world.h"

namespace game {

void Register(bw::Runtime& rt, bool headless) {
  RegisterGameTagsAndLayers();
  RegisterCoreComponents();
  RegisterWorldComponents();
  RegisterPlayerComponents();
  RegisterUiComponents();
  RegisterPopulationComponents();
  RegisterAvatarComponents();
  RegisterUiResources(rt);
  // Without a window the HUD's messages go to stdout, so a headless run shows what happens.
  UIManager::printMessages = headless;
  InstallLoadingScreen(headless);
  rt.RegisterScene("Title", [](bw::Runtime& r) { r.CreateObject("Title"); });
  // The campus and the templates are data in the content folder.
  const std::string content = BW_GAME_CONTENT_DIR;
  bw::SceneData::RegisterTemplateFolder(rt, content + "/templates");
  bw::SceneData::RegisterSceneFile(rt, "GameScene", content + "/scenes/GameScene.json");
}

void AfterFirstSceneLoaded() {
  GameInitial::OnRuntimeMethodLoad();
  GameInitial::InstallAppHooks();
}

void Quit() {}  // the app's quit notification reaches GameInitial's hook

std::string DumpState(bw::Runtime& rt) {
  return "{\"records\":" + DumpRecordsJson() + ",\"world\":" + bw::SceneData::DumpWorld(rt) + "}";
}

}  // namespace game
