// A character's conversation (mode TALK).
//
// Filled in with the conversation (exchanges, lines, like and mood changes, gestures).
// Until then a conversation is a silent stand of `total` exchanges of `interval`
// seconds that ends through BehaviourEnd, and contacts add no chances.
#pragma once
#include "engine/core/component.h"

class NpcBehaviour;

class NpcTalk : public bw::Component {
 public:
  BW_COMPONENT(NpcTalk)
  bool inBehaviour = false;
  float talkTime = 0;
  float talkInterval = 0;
  float currentTime = 0;
  float praise = 0, abuse = 0, encourage = 0;

  // Chances of the speaker `nb` (the owner of this component) towards `npcBehaviour`.
  virtual void PraiseProb(NpcBehaviour& npcBehaviour, NpcBehaviour& nb);
  virtual void AbuseProb(NpcBehaviour& npcBehaviour, NpcBehaviour& nb);
  virtual void EncourageProb(NpcBehaviour& npcBehaviour, NpcBehaviour& nb);
  // Each frame in TALK.
  virtual void Talking(NpcBehaviour& nb, float interval, float total);
  void Reflect(bw::Reflector& r) override;
};
