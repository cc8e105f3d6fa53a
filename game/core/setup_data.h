// The settings as stored under "SetupData".
#pragma once
#include <cstdint>
#include <string>

struct SetupData {
  static constexpr const char* SAVE_DATA_NAME = "SetupData";
  // The largest selectable head counts.
  static constexpr int32_t STUDENT_NUM = 45;
  static constexpr int32_t TEACHER_NUM = 6;
  static constexpr int32_t POLICE_NUM = 5;

  int32_t gameMode = 0;      // 0 manual, 1 auto
  int32_t resolution = 2;    // 1 high, 2 low
  int32_t imageQuality = 0;  // 0 high, 1 low
  bool blood = false;
  float volume = 1.0f;  // 1 on, 0 off
  bool fps = false;
  bool hairPhys = true;
  int32_t jumpMode = 0;  // 0 the jump button flies, 1 it jumps
  float rotateSpeed = 1.5f;
  bool walking = false;
  bool shadow = false;
  int32_t student = 45;
  int32_t teacher = 6;
  bool lowPolyHair = false;
  int32_t npcCloth = 9;  // 0..9, 9 = by season
  bool npcName = true;
  float playerHeight = 1.0f;
  int32_t police = 2;
  bool squash = false;

  // The loaded settings.
  static SetupData setupData;

  // Brings every setting into the range the settings screen works with (head counts
  // 0..45 / 0..6 / 0..5, the two-way choices to their values, speeds and heights to the
  // settings screen's limits). Returns a description of what was changed ("" when nothing).
  std::string ClampToRange();

  template <class V>
  void Visit(V& v) {
    v("gameMode", gameMode);
    v("resolution", resolution);
    v("imageQuality", imageQuality);
    v("blood", blood);
    v("volume", volume);
    v("fps", fps);
    v("hairPhys", hairPhys);
    v("jumpMode", jumpMode);
    v("rotateSpeed", rotateSpeed);
    v("walking", walking);
    v("shadow", shadow);
    v("student", student);
    v("teacher", teacher);
    v("lowPolyHair", lowPolyHair);
    v("npcCloth", npcCloth);
    v("npcName", npcName);
    v("playerHeight", playerHeight);
    v("police", police);
    v("squash", squash);
  }
};
