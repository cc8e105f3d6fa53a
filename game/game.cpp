#include "game/game.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/core/scene_data.h"
#include "game/core/content_names.h"
#include "game/core/game_initial.h"
#include "game/core/register_core.h"
#include "game/avatar/chara_meshes.h"
#include "game/avatar/register_avatar.h"
#include "game/npc/register_npc.h"
#include "game/player/register_interaction.h"
#include "game/player/register_player.h"
#include "game/population/register_population.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/loading_screen.h"
#include "game/scenes/register_scenes.h"
#include "game/scenes/title_scene.h"
#include "game/ui/free_camera.h"
#include "game/ui/register_ui.h"
#include "game/ui/ui_manager.h"
#include "game/world/register_world.h"
#include "engine/ui/ui.h"

namespace game {
namespace {
// Every material file of the content folder, before any scene or template refers to them.
void LoadMaterialFiles(const std::string& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::string error;
    if (bw::MaterialLibrary::LoadFile(f.string(), &error) == 0 && !error.empty()) bw::Log::Error(error);
  }
}
}  // namespace

void Register(bw::Runtime& rt, bool headless) {
  RegisterGameTagsAndLayers();
  RegisterCoreComponents();
  RegisterWorldComponents();
  RegisterPlayerComponents();
  RegisterUiComponents();
  RegisterPopulationComponents();
  RegisterAvatarComponents();
  RegisterCharacterPartComponents();
  RegisterNpcComponents();  // with gaze, face icons and poses
  RegisterInteractionComponents();
  RegisterScenesComponents();
  RegisterUiResources(rt);
  // Without a window the HUD's messages go to stdout, so a headless run shows what happens.
  UIManager::printMessages = headless;
  InstallLoadingScreen(headless);
  RegisterTitleComponents();
  RegisterTitleScene(rt);
  // The campus and the templates are data in the content folder.
  const std::string content = BW_GAME_CONTENT_DIR;
  LoadMaterialFiles(content + "/materials");
  RegisterCharacterMaterials();  // the characters' meshes and materials, before their templates
  bw::SceneData::RegisterTemplateFolder(rt, content + "/templates");
  // The campus file, and on top of it the HUD, the characters and the officers.
  RegisterGameScene(rt, DefaultGameSceneFiles(content));
  if (!headless) InstallFreeCamera(rt);  // F8 flies the main camera over the campus
  // Name plates and speech lines are not seen through the campus's walls and floors.
  if (!headless)
    bw::SetLabelOcclusionTest([](const bw::Vec3& eye, const bw::Vec3& point) {
      return bw::Physics::Linecast(eye, point, bw::LayerMask::GetMask({"Default"}), bw::QueryTriggerInteraction::Ignore);
    });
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
