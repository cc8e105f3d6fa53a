#include "game/npc/npc_idle.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"

void NpcIdle::Thinking(NpcBehaviour& nb) { (void)nb; }

void NpcIdle::Reflect(bw::Reflector& r) {
  r.Field("currentTime", currentTime);
  r.Field("inBehaviour", inBehaviour);
  r.Field("call", call);
  r.Field("callNow", callNow);
  r.Field("tellNow", tellNow);
}
