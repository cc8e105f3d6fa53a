/*
 * Keeps the tag list and the layer names in function-local statics, which are built on first use
 * and so are ready even for calls made during static initialization. Tags only grow, while layer
 * names can be overwritten. Layer lookups turn names into indices, and GetMask turns those into
 * bits.
 */
#include "engine/core/layers.h"

#include <algorithm>
#include <array>

namespace bw {
namespace {
std::vector<std::string>& tags() {
  static std::vector<std::string> t = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "Player",
                                       "GameController"};
  return t;
}
std::array<std::string, LayerMask::kCount>& layers() {
  static std::array<std::string, LayerMask::kCount> l = [] {
    std::array<std::string, LayerMask::kCount> a;
    a[0] = "Default";
    a[1] = "TransparentFX";
    a[2] = "Ignore Raycast";
    a[4] = "Water";
    a[5] = "UI";
    return a;
  }();
  return l;
}
}  // namespace

void Tags::Add(std::string_view tag) {
  if (!Exists(tag)) tags().emplace_back(tag);
}
bool Tags::Exists(std::string_view tag) {
  auto& t = tags();
  return std::find(t.begin(), t.end(), tag) != t.end();
}
const std::vector<std::string>& Tags::All() { return tags(); }

void LayerMask::SetName(int layer, std::string_view name) {
  if (layer >= 0 && layer < kCount) layers()[layer] = std::string(name);
}
int LayerMask::NameToLayer(std::string_view name) {
  // Unnamed layers hold an empty string, so without this test an empty name would match the first
  // of them.
  if (name.empty()) return -1;
  auto& l = layers();
  for (int i = 0; i < kCount; ++i)
    if (l[i] == name) return i;
  return -1;
}
const std::string& LayerMask::LayerToName(int layer) {
  static const std::string none;
  return (layer >= 0 && layer < kCount) ? layers()[layer] : none;
}
// "Default" and "UI" are layers 0 and 5 at first, so together they give 1 + 32 = 33.
uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t m = 0;
  for (auto n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1u << l;
  return m;
}
uint32_t LayerMask::GetMask(const std::vector<std::string>& names) {
  uint32_t m = 0;
  for (auto& n : names)
    if (int l = NameToLayer(n); l >= 0) m |= 1u << l;
  return m;
}

}  // namespace bw
