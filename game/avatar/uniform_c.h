// A changing room's outfit: which base body mesh each body type puts on there.
#pragma once
#include <string>

#include "engine/core/component.h"
#include "game/core/table_base.h"

class UniformC : public bw::Component {
 public:
  BW_COMPONENT(UniformC)
  // Body type name ("TSUMUGI", "SATOMI", ...) to base body mesh index.
  UniformValue uniformValue;
  // The mesh index for a body type name; `fallback` when the room has none for it.
  int MeshFor(const std::string& charaTypeName, int fallback);
  // Authored as two lists: "uniformValue.keys" and "uniformValue.values".
  void Reflect(bw::Reflector& r) override;
};
