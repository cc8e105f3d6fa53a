// Paired actions (mode ACTION), the punishment attack (mode ATTACK) and the crisis
// timeout that ends fleeing and pursuit.
//
// Filled in with the witnesses' side (kisses, fights, dispatch). What is here is the
// end paths the behaviour core relies on: an action ends after 5 s, an attack when the
// culprit gets out of reach, a crisis after 120 s or at once when forced.
#pragma once
#include "engine/core/component.h"
#include "game/npc/action_mode.h"

class NpcBehaviour;

class NpcAction : public bw::Component {
 public:
  BW_COMPONENT(NpcAction)
  static constexpr float ACTION_TIME = 5.0f;
  bool inBehaviour = false;
  float currentTime = 0;
  float actionInterval = 0;
  AnimName animName = AnimName::NONE;

  // Each frame in ACTION.
  virtual void Action(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};

class NpcAttack : public bw::Component {
 public:
  BW_COMPONENT(NpcAttack)
  // Each frame in ATTACK.
  virtual void Attack(NpcBehaviour& nb);
};

class CrisisHandler : public bw::Component {
 public:
  BW_COMPONENT(CrisisHandler)
  static constexpr float CRISIS_TIME = 120.0f;
  float currentTime = 0;

  // Each frame (only acts while fleeing or pursuing).
  virtual void Observ(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};
