// The player's vehicle component as far as the input handler reads it: the bicycle being
// ridden, whose tyres and crank turn while the player pedals.
#pragma once
#include "engine/core/component.h"
#include "engine/core/ref.h"

// One rotator of a bicycle: while isPlay is set its object turns about its local X axis.
class WheelPlay : public bw::Component {
 public:
  BW_COMPONENT(WheelPlay)
  static constexpr float DEGREES_PER_SECOND = 300.0f;
  bool isPlay = false;
  void Update() override;
  void Reflect(bw::Reflector& r) override;
};

class RoadBike : public bw::Component {
 public:
  BW_COMPONENT(RoadBike)
  bw::Ref<WheelPlay> taiyaF, taiyaR, crank;  // front tyre, rear tyre, crank
  void Reflect(bw::Reflector& r) override;
};

class VehicleHandler : public bw::Component {
 public:
  BW_COMPONENT(VehicleHandler)
  bw::Ref<RoadBike> roadBike;        // the bicycle being ridden, else empty
  bw::Ref<bw::GameObject> vehicle;   // the bicycle object being ridden, else empty
  void Reflect(bw::Reflector& r) override;
};
