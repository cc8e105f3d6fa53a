// A confession between two characters, or a character and the player (mode TELL).
//
// Filled in with the confession. Until then a confession is a silent stand of
// `interval` seconds that ends through BehaviourEnd.
#pragma once
#include "engine/core/component.h"

class NpcBehaviour;

class NpcTell : public bw::Component {
 public:
  BW_COMPONENT(NpcTell)
  bool sender = false;
  bool success = false;
  float tellInterval = 0;
  bool inBehaviour = false;
  float currentTime = 0;

  // Each frame in TELL.
  virtual void Tell(NpcBehaviour& nb, float interval);
  void Reflect(bw::Reflector& r) override;
};
