#include "game/core/game_initial.h"

#include <exception>

#include "engine/core/display.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/prefs.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/record_json.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"

void GameInitial::OnRuntimeMethodLoad() {
  // 1. Version check. The dropped records reach the file at once, so that an app closed
  //    before its next save does not bring them back.
  if (bw::Prefs::GetInt(INIT_SAVE_KEY, 0) != INIT_SAVE_VERSION) {
    bool removed = false;
    for (const char* key : {NpcData::SAVE_DATA_NAME, PlayerData::SAVE_DATA_NAME, SetupData::SAVE_DATA_NAME}) {
      if (SaveData::ContainsKey(key)) {
        SaveData::Remove(key);
        removed = true;
      }
    }
    bool saved = true;
    if (removed) {
      try {
        SaveData::Save();
      } catch (const std::exception& e) {
        saved = false;
        bw::Log::Error(std::string("Cannot save after dropping old records: ") + e.what());
      }
    }
    // Only once the file no longer holds the old records is the new version recorded.
    if (saved) bw::Prefs::SetInt(INIT_SAVE_KEY, INIT_SAVE_VERSION);
  }

  // 2-4. The records.
  PlayerData::playerData = SaveData::GetClass(PlayerData::SAVE_DATA_NAME, PlayerData{});
  SetupData::setupData = SaveData::GetClass(SetupData::SAVE_DATA_NAME, SetupData{});
  if (std::string fixed = SetupData::setupData.ClampToRange(); !fixed.empty())
    bw::Log::Warning("Stored settings out of range were corrected: " + fixed);
  NpcData::persons = SaveData::GetList(NpcData::SAVE_DATA_NAME, std::vector<NpcData>{});

  // 5. Display.
  ApplyDisplaySettings(SetupData::setupData);

  // 6. Launch counter.
  LaunchApp::counter = bw::Prefs::HasKey(LAUNCH_APP_KEY) ? bw::Prefs::GetInt(LAUNCH_APP_KEY) : 0;
  LaunchApp::counter += 1;
  bw::Prefs::SetInt(LAUNCH_APP_KEY, LaunchApp::counter);
}

void GameInitial::ApplyDisplaySettings(const SetupData& setup) {
  const int w = bw::Display::screenWidth();
  const int h = bw::Display::screenHeight();
  // High: the screen's own size. Low: the same full-screen mode rendered at half size
  // (the integer size rule would ask for 0 x 0 pixels on most screens).
  if (setup.resolution == 1) {
    bw::Display::SetRenderScale(1.0f);
    bw::Display::SetResolution(w, h, true, 15);
  } else if (setup.resolution == 2) {
    bw::Display::SetRenderScale(0.5f);
    bw::Display::SetResolution(w, h, true, 15);
  }

  if (setup.imageQuality == 0) {
    bw::Display::SetQualityLevel(2);
  } else if (setup.imageQuality == 1) {
    bw::Display::SetQualityLevel(0);
  }

  bw::Display::SetShadows(setup.shadow ? bw::ShadowQuality::HardOnly : bw::ShadowQuality::Disable);
}

void GameInitial::SaveOnQuit() {
  try {
    SaveData::Save();
  } catch (const std::exception& e) {
    bw::Log::Error(std::string("Cannot save the game: ") + e.what());
  }
}

void GameInitial::OnAppPause(bool paused) {
  if (paused) SaveOnQuit();
}

void GameInitial::InstallAppHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  bw::Platform::AddPauseListener([](bool paused) { OnAppPause(paused); });
  bw::Platform::AddQuitListener([] { SaveOnQuit(); });
}

std::string DumpRecordsJson() {
  std::string out;
  jsonio::Writer w(out);
  w.BeginObject();
  w.Key(NpcData::SAVE_DATA_NAME);
  jsonio::WriteValue(w, NpcData::persons);
  w.Key(PlayerData::SAVE_DATA_NAME);
  jsonio::WriteValue(w, PlayerData::playerData);
  w.Key(SetupData::SAVE_DATA_NAME);
  jsonio::WriteValue(w, SetupData::setupData);
  w.Key("LaunchApp");
  w.Int(LaunchApp::counter);
  w.EndObject();
  return out;
}
