// A runtime with every component type of the engine and the game registered, the character
// meshes and materials in the libraries and the content templates registered as resources.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules.h"
#include "engine/anim/anim_system.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/physics/physics.h"
#include "engine/render/render_module.h"
#include "engine/ui/ui.h"
#include "game/avatar/chara_meshes.h"
#include "game/avatar/register_avatar.h"
#include "game/core/content_names.h"
#include "game/core/register_core.h"
#include "game/npc/register_npc.h"
#include "game/player/register_player.h"
#include "game/population/register_population.h"
#include "game/ui/register_ui.h"
#include "game/world/register_world.h"

// BW_SOURCE_DIR comes from the build, so content is found whatever directory the tests run from.
inline std::string ContentDir() { return std::string(BW_SOURCE_DIR) + "/content"; }

// Every template file below content/templates/<folder>, as resource paths ("Character/NPC/m01_...").
inline std::vector<std::string> TemplatePaths(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  const fs::path base = ContentDir() + "/templates";
  for (auto& e : fs::recursive_directory_iterator(base / folder))
    if (e.is_regular_file() && e.path().extension() == ".json")
      out.push_back(fs::relative(e.path(), base).replace_extension().generic_string());
  // Directory iteration has no defined order; sorting gives the tests the same sequence on every
  // machine.
  std::sort(out.begin(), out.end());
  return out;
}

class LooksTest : public ::testing::Test {
 protected:
  // Runs once per test suite, and Dressing inherits it, so a run of both suites makes these calls
  // twice in one process.
  static void SetUpTestSuite() {
    game::RegisterGameTagsAndLayers();
    bw::RegisterEngineModuleComponents();
    RegisterCoreComponents();
    RegisterWorldComponents();
    RegisterPlayerComponents();
    RegisterUiComponents();
    RegisterPopulationComponents();
    RegisterAvatarComponents();
    RegisterNpcComponents();
    RegisterCharacterPartComponents();
    RegisterCharacterMaterials();
  }
  void SetUp() override {
    errors.clear();
    // Attached before the runtime exists so that errors from creating it and from registering
    // templates are collected too. The lambda captures this, so it must be removed before the
    // fixture dies.
    listener = bw::Log::AddListener([this](bw::LogLevel l, std::string_view m) {
      if (l == bw::LogLevel::Error) errors.emplace_back(m);
    });
    rt = std::make_unique<bw::Runtime>();
    bw::SceneData::RegisterTemplateFolder(*rt, ContentDir() + "/templates");
  }
  void TearDown() override {
    // The runtime goes first, while the listener is still attached and the errors vector is alive.
    rt.reset();
    bw::Log::RemoveListener(listener);
  }
  // An active copy of a template.
  bw::GameObject* Spawn(const std::string& path) {
    // A null from Instantiate is passed on to the caller, so tests assert on the result before
    // using it.
    bw::GameObject* go = rt->Instantiate(path);
    if (go) go->SetActive(true);
    return go;
  }
  // The first object of that name at or below `root` (depth first).
  static bw::GameObject* Child(bw::GameObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->name() == name) return root;
    for (bw::Transform* t : root->transform().children())
      if (bw::GameObject* g = Child(t->gameObject(), name)) return g;
    return nullptr;
  }
  // Visits a parent before its children. Unlike Child it does not accept a null root, and fn must
  // not change the child list being walked.
  static void ForEach(bw::GameObject* root, const std::function<void(bw::GameObject*)>& fn) {
    fn(root);
    for (bw::Transform* t : root->transform().children()) ForEach(t->gameObject(), fn);
  }

  std::unique_ptr<bw::Runtime> rt;
  std::vector<std::string> errors;
  int listener = 0;
};
