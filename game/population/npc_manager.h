// The per-person component of every character: its live record, its clothes and parts
// selection, how it is dressed when it starts, and its own status sheet.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/core/npc_data.h"

class PartsConfig;

class NpcManager : public bw::Component {
 public:
  BW_COMPONENT(NpcManager)

  int32_t hair = 0;
  int32_t uniform = 0;
  int32_t eye = 0;
  int32_t shoes = 0;
  int32_t skin = 0;
  int32_t skirt = 0;
  int32_t bottoms = 0;
  int32_t grasses = 0;
  int32_t hairOP = 99;
  int32_t eyeMat = 0;
  int32_t mesh = 0;
  int32_t panty = 0;
  int32_t uniform_OP = 99;
  int32_t shoes_OP = 99;
  int32_t hat_OP = 99;
  int32_t mesh_OP = 99;
  int32_t skirtLong = 1;
  int32_t face = 0;
  std::vector<int32_t> option;
  bw::Color hairColor{1, 1, 1, 1};
  // The live record (identity and starting needs come with the character template).
  NpcData npcData;
  bw::Ref<PartsConfig> partsConfig;
  bool overwrite = false;
  bool isStatus = false;
  // Scratch of the last status sheet.
  SharedList<LikeData> like;
  std::vector<NpcData> lovers;
  std::vector<NpcData> hate;

  NpcManager() = default;
  // A copy (Instantiate) gets like entries of its own, not the original's.
  NpcManager(const NpcManager& o);

  void Start() override;
  // Hair and clothes from the settings and the month; nothing when `setup` is false.
  void InitSetupData(bool setup);
  // The month used by InitSetupData (1..12); the device's local date.
  int month() const;
  // Dress the character from this component's selection.
  void PartsSetting();
  // The character's own status sheet.
  std::string OnStatus();
  // The body type of the character (NetworkPlayer on the same object; 0 without one).
  int charaType() const;

  void Reflect(bw::Reflector& r) override;
};

// The record fields a character template sets ("npcData.pid", "npcData.name", ...).
void ReflectNpcRecord(bw::Reflector& r, NpcData& d);
