// The tag table and the 32 named layers.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Tags {
 public:
  // Built-in tags: "Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player", "GameController".
  static void Add(std::string_view tag);
  static bool Exists(std::string_view tag);
  static const std::vector<std::string>& All();
};

class LayerMask {
 public:
  static constexpr int kCount = 32;
  static constexpr uint32_t kEverything = 0xFFFFFFFFu;
  // Layers 0..7 are "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"; the game names the rest.
  static void SetName(int layer, std::string_view name);
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static const std::string& LayerToName(int layer);
  // Mask of the named layers; unknown names add nothing.
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
  static uint32_t GetMask(const std::vector<std::string>& names);
};

}  // namespace bw
