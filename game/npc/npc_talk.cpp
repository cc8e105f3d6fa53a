/*
 * Times a conversation in two stages: currentTime counts one exchange, and talkTime sums the
 * finished ones until `total` is reached. The end then sets the interval fields of the talk, tell
 * and action components before BehaviourEnd.
 */
#include "game/npc/npc_talk.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_tell.h"
#include "game/npc/npc_witness.h"

void NpcTalk::PraiseProb(NpcBehaviour&, NpcBehaviour&) {}
void NpcTalk::AbuseProb(NpcBehaviour&, NpcBehaviour&) {}
void NpcTalk::EncourageProb(NpcBehaviour&, NpcBehaviour&) {}

void NpcTalk::Talking(NpcBehaviour& nb, float interval, float total) {
  if (!nb.target) {
    ForceBehaviour(nb.gameObject());
    return;
  }
  nb.StandStill();
  nb.EnableTrigger(false);
  nb.EnableGaze(false);
  if (currentTime <= interval) {
    currentTime += nb.FrameTime();
    return;
  }
  talkTime += currentTime;
  currentTime = 0;
  // `total` is compared with seconds. With interval 2, total 6 and frames of 0.5 s, each exchange
  // closes at 2.5, so the sums 2.5 and 5 go on and 7.5 ends the talk.
  if (talkTime < total) return;
  talkTime = 0;
  talkInterval = 10;
  if (nb.npcTell) nb.npcTell->tellInterval = 5;
  if (nb.npcAction) nb.npcAction->actionInterval = 5;
  nb.BehaviourEnd();
}

void NpcTalk::Reflect(bw::Reflector& r) {
  r.Field("inBehaviour", inBehaviour);
  r.Field("talkTime", talkTime);
  r.Field("talkInterval", talkInterval);
  r.Field("currentTime", currentTime);
  r.Field("praise", praise);
  r.Field("abuse", abuse);
  r.Field("encourage", encourage);
}
