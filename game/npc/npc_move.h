// Movement, the timetable patrol and the area sub-routes.
//
// Filled in with movement (walks, arrivals, orders), the patrol step and the sub-routes.
// What is here is the data and the operations the behaviour core calls.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/npc/action_mode.h"

class NpcBehaviour;

struct RouteBase {
  bw::Ref<bw::GameObject> target;
  float interval = 0;
  ActionMode intervalAction = ActionMode::IDLE;
};

struct RouteList {
  int startMinute = 0, startSeconds = 0;
  int endMinute = 0, endSeconds = 0;
  std::vector<RouteBase> routeBase;
};

struct SubRouteBase {
  bw::Ref<bw::GameObject> target;
};
struct SubRouteList {
  std::vector<SubRouteBase> subRouteBase;
};
struct SubRouteListBase {
  bool loop = false;
  std::vector<SubRouteList> subRouteList;
};

class NpcPatrol : public bw::Component {
 public:
  BW_COMPONENT(NpcPatrol)
  std::vector<RouteList> routeList;
  bool inPatrol = true;
  bool inMove = false;
  bool run = false;
  bool arrival = false;
  bool pouse = false;
  int route = 0;
  int routeNum = 0;
  float interval = 0;
  float setInterval = 0;

  // The object of the current route point, or null (no route, index outside, destroyed).
  bw::GameObject* CurrentPointTarget() const;
  // Each frame unless patrolOFF. Filled in with the patrol step.
  virtual void Movement(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};

class NpcSubPatrol : public bw::Component {
 public:
  BW_COMPONENT(NpcSubPatrol)
  std::vector<SubRouteListBase> routeList;
  int route = 0;
  int routeNum = -1;
  float endTime = 0;
  void Reflect(bw::Reflector& r) override;
};

class NpcMove : public bw::Component {
 public:
  BW_COMPONENT(NpcMove)
  float currentTime = 0;
  float speed = 0;
  float comeStay = 10;
  bool staticTarget = false;

  // Each frame in MOVE, COME and FOLLOW. Filled in with movement; until then only the
  // target check every walk starts with.
  virtual void Movement(NpcBehaviour& nb);
  // The end of a COME or FOLLOW order.
  virtual void OrderEnd(NpcBehaviour& nb);
  void Reflect(bw::Reflector& r) override;
};
