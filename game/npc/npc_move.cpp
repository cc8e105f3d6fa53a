#include "game/npc/npc_move.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "game/npc/behaviour_motor.h"

bw::GameObject* NpcPatrol::CurrentPointTarget() const {
  if (route < 0 || static_cast<size_t>(route) >= routeList.size()) return nullptr;
  const auto& points = routeList[static_cast<size_t>(route)].routeBase;
  if (routeNum < 0 || static_cast<size_t>(routeNum) >= points.size()) return nullptr;
  return points[static_cast<size_t>(routeNum)].target.get();
}

void NpcPatrol::Movement(NpcBehaviour& nb) { (void)nb; }

void NpcPatrol::Reflect(bw::Reflector& r) {
  r.Field("inPatrol", inPatrol);
  r.Field("inMove", inMove);
  r.Field("run", run);
  r.Field("arrival", arrival);
  r.Field("pouse", pouse);
  r.Field("route", route);
  r.Field("routeNum", routeNum);
  r.Field("interval", interval);
  r.Field("setInterval", setInterval);
}

void NpcSubPatrol::Reflect(bw::Reflector& r) {
  r.Field("route", route);
  r.Field("routeNum", routeNum);
  r.Field("endTime", endTime);
}

void NpcMove::Movement(NpcBehaviour& nb) {
  if (!nb.target) ForceBehaviour(nb.gameObject());
}

void NpcMove::OrderEnd(NpcBehaviour& nb) {
  currentTime = 0;
  nb.inOrder = false;
  nb.actionMode = ActionMode::IDLE;
  nb.actionOrder = ActionMode::IDLE;
  nb.EnableTrigger(true);
  nb.EnableAgent(false);
  nb.speed = 0;
  if (!nb.freeMode) nb.ResumePatrol();
}

void NpcMove::Reflect(bw::Reflector& r) {
  r.Field("currentTime", currentTime);
  r.Field("speed", speed);
  r.Field("comeStay", comeStay);
  r.Field("staticTarget", staticTarget);
}
