// The component registry: every component type the scene data may name, with its
// factory. The engine's own types and the game's are listed in one place each
// (RegisterEngineComponents, and the game's registry file).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace bw {

class ComponentRegistry {
 public:
  using Factory = std::function<Component*(GameObject&)>;

  template <class T>
  static void Register() {
    Add(T::kTypeName, [](GameObject& go) -> Component* { return go.AddComponent<T>(); });
  }
  static void Add(std::string typeName, Factory f);
  static bool Has(std::string_view typeName);
  // Add a component of a registered type; null when the type is unknown.
  static Component* Create(std::string_view typeName, GameObject& go);
  static std::vector<std::string> TypeNames();
};

// Registers the engine's built-in component types (each module adds its own).
void RegisterEngineComponents();

}  // namespace bw
