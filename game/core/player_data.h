// The player's avatar as stored under "PlayerData". 99 means "none" in every option slot.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

struct PlayerData {
  static constexpr const char* SAVE_DATA_NAME = "PlayerData";

  std::string model = "f02_blazer_010_h";
  int32_t hair = 0;
  int32_t uniform = 0;
  int32_t eye = 0;
  int32_t shoes = 0;
  int32_t skin = 0;
  int32_t skirt = 0;
  int32_t bottoms = 0;
  int32_t grasses = 0;
  int32_t panty = 0;
  int32_t hair_OP = 99;
  int32_t uniform_OP = 99;
  int32_t shoes_OP = 99;
  int32_t hat_OP = 99;
  int32_t mesh = 0;
  int32_t mesh_OP = 99;
  int32_t skirtLong = 1;
  int32_t face = 0;
  std::vector<int32_t> option;
  bw::Color hairColor{1, 1, 1, 1};

  // The loaded avatar.
  static PlayerData playerData;

  template <class V>
  void Visit(V& v) {
    v("model", model);
    v("hair", hair);
    v("uniform", uniform);
    v("eye", eye);
    v("shoes", shoes);
    v("skin", skin);
    v("skirt", skirt);
    v("bottoms", bottoms);
    v("grasses", grasses);
    v("panty", panty);
    v("hair_OP", hair_OP);
    v("uniform_OP", uniform_OP);
    v("shoes_OP", shoes_OP);
    v("hat_OP", hat_OP);
    v("mesh", mesh);
    v("mesh_OP", mesh_OP);
    v("skirtLong", skirtLong);
    v("face", face);
    v("option", option);
    v("hairColor", hairColor);
  }
};

// The avatar editor's working copy (process-wide only); copied into PlayerData when
// the avatar is saved.
struct Setting {
  static std::string model;
  static int32_t hair, uniform, eye, shoes, skin, grasses, mesh, panty, skirt, bottoms;
  static int32_t skirtLong;
  static int32_t face;
  static int32_t hat_OP, hair_OP, uniform_OP, shoes_OP, mesh_OP;
  static bw::Color hairColor;
  static std::vector<int32_t> option;
};

// The launch counter, kept in the preference "LaunchApp".
struct LaunchApp {
  static int32_t counter;
};
