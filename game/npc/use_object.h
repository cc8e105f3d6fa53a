// The use marker of a point that holds one character at a time (toilets, seats, shops).
#pragma once
#include "engine/core/component.h"
#include "engine/core/reflect.h"

class UseObject : public bw::Component {
 public:
  BW_COMPONENT(UseObject)
  bool inUse = false;
  void Reflect(bw::Reflector& r) override { r.Field("inUse", inUse); }
};
