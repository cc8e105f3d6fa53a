/*
 * Holds the storage of the records' static members with their starting values, and brings loaded
 * settings back into range. ClampToRange passes each field through a clamp helper that corrects it
 * in place and adds to one shared log.
 */
#include <cmath>

#include "game/core/json.h"
#include "game/core/player_data.h"
#include "game/core/setup_data.h"

PlayerData PlayerData::playerData;
SetupData SetupData::setupData;

std::string Setting::model;
int32_t Setting::hair = 0, Setting::uniform = 0, Setting::eye = 0, Setting::shoes = 0, Setting::skin = 0,
        Setting::grasses = 0, Setting::mesh = 0, Setting::panty = 0, Setting::skirt = 0, Setting::bottoms = 0;
int32_t Setting::skirtLong = 1;
int32_t Setting::face = 0;
// 99 stands for no option, matching the defaults in PlayerData.
int32_t Setting::hat_OP = 99, Setting::hair_OP = 99, Setting::uniform_OP = 99, Setting::shoes_OP = 99,
        Setting::mesh_OP = 99;
bw::Color Setting::hairColor{1, 1, 1, 1};
std::vector<int32_t> Setting::option;

int32_t LaunchApp::counter = 0;

namespace {

// Both bounds are allowed values. A value in range leaves the log untouched; resolution 5 becomes
// 2 and adds "resolution 5 -> 2".
void ClampInt(std::string& log, const char* name, int32_t& v, int32_t lo, int32_t hi) {
  int32_t c = v < lo ? lo : (v > hi ? hi : v);
  if (c == v) return;
  if (!log.empty()) log += ", ";
  log += std::string(name) + " " + std::to_string(v) + " -> " + std::to_string(c);
  v = c;
}

void ClampFloat(std::string& log, const char* name, float& v, float lo, float hi, float fallback) {
  // NaN fails both comparisons and would pass through unchanged, hence the fallback. It also
  // differs from any `c`, so the replacement is logged.
  float c = std::isnan(v) ? fallback : (v < lo ? lo : (v > hi ? hi : v));
  if (c == v) return;
  if (!log.empty()) log += ", ";
  log += std::string(name) + " " + jsonio::FloatText(v) + " -> " + jsonio::FloatText(c);
  v = c;
}

}  // namespace

// Returns the corrections in field order, separated by commas, or an empty string when nothing
// changed.
std::string SetupData::ClampToRange() {
  std::string log;
  ClampInt(log, "gameMode", gameMode, 0, 1);
  ClampInt(log, "resolution", resolution, 1, 2);
  ClampInt(log, "imageQuality", imageQuality, 0, 1);
  ClampFloat(log, "volume", volume, 0.0f, 1.0f, 1.0f);
  ClampInt(log, "jumpMode", jumpMode, 0, 1);
  ClampFloat(log, "rotateSpeed", rotateSpeed, 1.5f, 5.0f, 1.5f);
  ClampInt(log, "student", student, 0, STUDENT_NUM);
  ClampInt(log, "teacher", teacher, 0, TEACHER_NUM);
  ClampInt(log, "npcCloth", npcCloth, 0, 9);
  // The height buttons stop one step past 0.2 and 5.0.
  ClampFloat(log, "playerHeight", playerHeight, 0.1f, 5.1f, 1.0f);
  ClampInt(log, "police", police, 0, POLICE_NUM);
  return log;
}
