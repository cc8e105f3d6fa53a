/*
 * Keeps component factories in a table sorted by type name, built on first use so that static
 * initialisers may register too.
 */
#include "engine/core/registry.h"

#include <map>

namespace bw {
namespace {
// std::less<> allows lookups by string_view without building a string.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& table() {
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> t;
  return t;
}
}  // namespace

// Adding a name again replaces its factory.
void ComponentRegistry::Add(std::string typeName, Factory f) { table()[std::move(typeName)] = std::move(f); }
bool ComponentRegistry::Has(std::string_view typeName) { return table().count(typeName) > 0; }
Component* ComponentRegistry::Create(std::string_view typeName, GameObject& go) {
  auto it = table().find(typeName);
  return it == table().end() ? nullptr : it->second(go);
}
std::vector<std::string> ComponentRegistry::TypeNames() {
  std::vector<std::string> out;
  for (auto& [k, v] : table()) out.push_back(k);
  return out;
}

}  // namespace bw
