// The process-wide current vehicles: the horse whose mount trigger the player last entered,
// the motorbike being ridden, the car being driven. Each holder clears its vehicle when it
// is created; the warp map and the player's death read them. The mounting and riding code
// fills them.
#pragma once
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

// The horse whose mount trigger the player last entered (kept after leaving the trigger),
// empty after the dismount.
class HorseManager : public bw::Component {
 public:
  BW_COMPONENT(HorseManager)
  inline static bw::Ref<bw::GameObject> vehicle;
  void Awake() override;
};

// The motorbike being ridden.
class RiderManager : public bw::Component {
 public:
  BW_COMPONENT(RiderManager)
  inline static bw::Ref<bw::GameObject> vehicle;
  void Awake() override;
};

// On the game-manager object: the car rig; `vehicle` is the root object of the car being driven.
class CarRigManager : public bw::Component {
 public:
  BW_COMPONENT(CarRigManager)
  inline static bw::Ref<bw::GameObject> vehicle;
  void Awake() override;
};
