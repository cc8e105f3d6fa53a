// Hair physics on one bone chain of a hair piece. The parts configuration switches it
// on or off with the hair-physics setting and sets its damping.
#pragma once
#include "engine/core/component.h"
#include "engine/core/reflect.h"

class SpringBone : public bw::Component {
 public:
  BW_COMPONENT(SpringBone)
  float damping = 0.1f;
  float stiffness = 0.05f;
  float drag = 0.4f;
  void Reflect(bw::Reflector& r) override {
    r.Field("damping", damping);
    r.Field("stiffness", stiffness);
    r.Field("drag", drag);
  }
};
