// The start-up routine, run once per process after the first scene is loaded and
// before any of its components starts, and the app's save hooks.
#pragma once
#include <string>

struct SetupData;

class GameInitial {
 public:
  // Layout version of the stored records (preference "InitSave").
  static constexpr int INIT_SAVE_VERSION = 145;
  static constexpr const char* INIT_SAVE_KEY = "InitSave";
  static constexpr const char* LAUNCH_APP_KEY = "LaunchApp";

  // Version check (stale records are dropped and the store saved at once), loads the
  // avatar, the settings (brought into range) and the population table, applies the
  // display settings and counts the launch.
  static void OnRuntimeMethodLoad();

  // Resolution, image quality and shadows from the settings.
  static void ApplyDisplaySettings(const SetupData& setup);

  // Saves the store; errors are logged, not raised. Called when the app quits and when
  // it is paused (the population adds its own save through "OnSave").
  static void SaveOnQuit();
  static void OnAppPause(bool paused);
  // Registers SaveOnQuit / OnAppPause with the platform's quit and pause events (once).
  static void InstallAppHooks();
};

// JSON object of the process-wide records and the launch counter:
// {"NPCData":[...],"PlayerData":{...},"SetupData":{...},"LaunchApp":n}
std::string DumpRecordsJson();
