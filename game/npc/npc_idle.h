// Idle thinking: what a character does next while its mode is IDLE.
//
// Filled in with idle thinking (sub-routes, toilet, escape and police call, hunger,
// pursuit, the idle choice). What is here is what the behaviour core calls and clears.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "game/npc/action_mode.h"

class NpcBehaviour;

class NpcIdle : public bw::Component {
 public:
  BW_COMPONENT(NpcIdle)
  std::vector<ActionMode> randomAction, randomActionB, randomActionC;
  float currentTime = 0;
  bool inBehaviour = false;
  bool call = false;
  bool callNow = false;
  bool tellNow = false;

  // Each frame in IDLE. Filled in with idle thinking; until then the character stands.
  virtual void Thinking(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};
