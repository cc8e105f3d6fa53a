// The real game scene, set up as the game does it (engine modules, the game's registrations,
// the start-up routine), in a fresh data folder, headless.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/anim_system.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/core/time.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/modules.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs.h"
#include "engine/render/render_module.h"
#include "engine/ui/ui.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "game/game.h"
#include "game/population/person_manager.h"
#include "game/population/player_manager.h"
#include "game_core/test_support.h"

namespace game_scene_test {

inline std::string ContentDir() { return std::string(BW_SOURCE_DIR) + "/content"; }

inline nlohmann::json ReadJson(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return nlohmann::json::parse(ss.str());
}

// One run of the game scene: a runtime like the game's, the scene loaded and the start-up
// routine run; nothing stepped yet.
class SceneRun {
 public:
  explicit SceneRun(std::function<void(bw::Runtime&)> beforeLoad = {}, const std::string& firstScene = "GameScene") {
    bw::Platform::SetDataDir(dir.path());
    bw::Prefs::Reload();
    SaveData::Discard();
    bw::Platform::OverrideLanguage(bw::Language::English);
    bw::DateTime when;
    bw::Platform::ParseDateTime("2026-04-08T07:30", when);
    bw::Platform::OverrideNow(when);
    bw::Random::Seed(7);
    NpcData::persons.clear();
    SetupData::setupData = SetupData{};
    PlayerData::playerData = PlayerData{};
    PlayerManager::hp.Dispose();
    PlayerManager::money.Dispose();
    PlayerManager::repute.Dispose();
    PlayerManager::getMoneyTmp = 0;
    PersonManager::gameManager = nullptr;
    bw::Audio::Init(true);
    rt = std::make_unique<bw::Runtime>();
    bw::RegisterEngineModuleComponents();
    bw::InstallEngineModules(*rt, true, NavCacheDir());
    game::Register(*rt, true);
    // Every progress text the loading shows, in order, each once.
    auto shown = PersonManager::showProgress;
    PersonManager::showProgress = [this, shown](PersonManager& pm) {
      if (shown) shown(pm);
      // (A bar value and its text change in the same frame; the text alone is what shows.)
      if (!pm.loadingText.empty() && (progress.empty() || progress.back() != pm.loadingText)) {
        progress.push_back(pm.loadingText);
        progressFrames.push_back(bw::Time::frameCount());
      }
    };
    if (beforeLoad) beforeLoad(*rt);
    loaded = rt->LoadSceneNow(firstScene);
    game::AfterFirstSceneLoaded();
    manager = FindObjectByName(*rt, "GameManager");
    pm = manager ? manager->GetComponent<PersonManager>() : nullptr;
  }
  ~SceneRun() {
    rt.reset();
    SaveData::Discard();
    bw::Platform::SetDataDir("");
    bw::Prefs::Reload();
    bw::Platform::OverrideLanguage(std::nullopt);
    bw::Platform::OverrideNow(std::nullopt);
    NpcData::persons.clear();
  }

  // Steps until the loading has finished, then one frame more; returns the frames stepped.
  int RunLoading(int maxFrames = 3000) {
    int frames = 0;
    while (pm && !pm->loaded() && frames < maxFrames) {
      rt->Step();
      ++frames;
    }
    rt->Step();
    return frames + 1;
  }
  void Seconds(float s) { rt->StepFrames(static_cast<uint64_t>(s * 60.0f + 0.5f)); }

  bw::GameObject* Named(const std::string& name) const { return FindObjectByName(*rt, name); }

  // The save file of the data folder as JSON, and the list stored under a key.
  nlohmann::json SavedList(const std::string& key) const {
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().string().find(".savedata.json") == std::string::npos) continue;
      std::string text = ReadAll(e.path().string());
      if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
      auto doc = nlohmann::json::parse(text);
      auto& keys = doc["keys"];
      for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return nlohmann::json::parse(doc["values"][i].get<std::string>())["target"];
    }
    return nlohmann::json();
  }

  // The navigation mesh is built once per test program and reused.
  static std::string NavCacheDir() {
    static TempDir cache;
    return cache.path();
  }

  TempDir dir;
  std::unique_ptr<bw::Runtime> rt;
  bool loaded = false;
  bw::GameObject* manager = nullptr;
  PersonManager* pm = nullptr;
  std::vector<std::string> progress;
  std::vector<uint64_t> progressFrames;  // the frame each text first showed in
};

}  // namespace game_scene_test
