/*
 * Holds the character still until its clock passes `interval`, then clears its own state and sets
 * the interval fields of the tell, talk and action components before BehaviourEnd.
 */
#include "game/npc/npc_tell.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_talk.h"
#include "game/npc/npc_witness.h"

void NpcTell::Tell(NpcBehaviour& nb, float interval) {
  if (!nb.target) {
    ForceBehaviour(nb.gameObject());
    return;
  }
  nb.StandStill();
  nb.EnableTrigger(false);
  // The clock has to exceed `interval`, so even with 0 the first call only counts.
  if (currentTime <= interval) {
    currentTime += nb.FrameTime();
    return;
  }
  currentTime = 0;
  inBehaviour = false;
  tellInterval = 5;
  if (nb.npcTalk) nb.npcTalk->talkInterval = 5;
  if (nb.npcAction) nb.npcAction->actionInterval = 5;
  nb.BehaviourEnd();
}

void NpcTell::Reflect(bw::Reflector& r) {
  r.Field("sender", sender);
  r.Field("success", success);
  r.Field("tellInterval", tellInterval);
  r.Field("inBehaviour", inBehaviour);
  r.Field("currentTime", currentTime);
}
