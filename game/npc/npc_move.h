// Movement, the timetable patrol and the area sub-routes.
//
// NpcMove walks a character to its `target` on the navigation mesh, either to a fixed point
// (stay points, toilets, lockers, shops) or after a moving object (the player, another
// character, an item), and decides what happens on arrival: taking a seat, using a toilet,
// changing clothes at a locker, buying at a shop, eating, reporting a crime to a teacher,
// starting a punishment attack, or returning to IDLE.
//
// NpcPatrol drives the character through its daily timetable: routes, each valid until a
// time of day, each a list of points with a lingering time and an activity. NpcSubPatrol
// holds the area sub-routes (0 pool, 1 ground, 2 gym, 3 cafeteria) walked after entering an
// area volume; idle thinking steps through them.
//
// Times of day are minutes of the day (minute + hour * 60) and compare on the 24-hour
// circle (DayClock), so that a route or a sub-route that runs past midnight does not end
// at once.
#pragma once
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "game/npc/action_mode.h"

class BehaviourMotor;
class NpcBehaviour;
class StayPoint;
class UseObject;

// Minutes of the day on the 24-hour circle.
struct DayClock {
  static constexpr int DAY = 24 * 60;
  // A number of minutes brought onto 0..1439.
  static int Wrap(int minutes) { return ((minutes % DAY) + DAY) % DAY; }
  // The minute of the day of an hour and a minute.
  static int Of(int hour, int minute) { return Wrap(hour * 60 + minute); }
  // `now` lies in the stretch that starts at `from` and runs forward to `to` (excluded).
  // An empty stretch (from == to) holds nothing.
  static bool InStretch(int now, int from, int to) { return Wrap(now - from) < Wrap(to - from); }
  // `now` is at or after `end` on the circle: within the half day that follows it.
  static bool Reached(int now, int end) { return Wrap(now - end) < DAY / 2; }
  // The character's clock now (0 without a clock).
  static int Now(const BehaviourMotor& nb);
};

struct RouteBase {
  bw::Ref<bw::GameObject> target;
  float interval = 0;
  ActionMode intervalAction = ActionMode::IDLE;
};

struct RouteList {
  int startMinute = 0, startSeconds = 0;
  int endMinute = 0, endSeconds = 0;
  std::vector<RouteBase> routeBase;
  int start() const { return DayClock::Of(startMinute, startSeconds); }
  int end() const { return DayClock::Of(endMinute, endSeconds); }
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
  // The one-shot speed of the walk back to the last point of a route.
  static constexpr float RETURN_SPEED = 3.0f;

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
  // The last point of the current route, or null.
  bw::GameObject* LastPointTarget() const;
  // Each frame unless patrolOFF: the timetable step.
  virtual void Movement(NpcBehaviour& nb);

  // A route is over when the clock has left its stretch of the day, which runs from the
  // end of the route before it to its own end: at 23:59 only the route that ends at 23:59
  // is over, and a route from 22:00 to 06:00 runs through midnight. A timetable of one
  // route (or of routes sharing one end) restarts when the clock crosses that end.
  bool RouteOver(int now);
  // Before the route's start time, within its stretch of the day: lingering at the points.
  bool BeforeStart(int now) const;
  // Moves on to the route whose stretch of the day holds `now`, passing by routes whose
  // time is already over (a day started at lunch begins with the lunch route, a character
  // kept away for several routes takes up the one of the hour). Timetables whose routes
  // share one end keep their route.
  void SkipPastRoutes(int now);
  // The clock has left the route's stretch of the day (never for a timetable whose routes
  // share one end, which runs round the clock).
  bool PastItsTime(int now) const;

  void Reflect(bw::Reflector& r) override;

 private:
  int PreviousEnd() const;
  int lastSeen_ = -1;  // the clock at the last end check (crossing test)
  bool started_ = false;
};

class NpcSubPatrol : public bw::Component {
 public:
  BW_COMPONENT(NpcSubPatrol)
  std::vector<SubRouteListBase> routeList;
  int route = 0;
  int routeNum = -1;
  float endTime = 0;
  // The chosen area's route, or null (no such area, or it has no steps).
  SubRouteListBase* CurrentRoute();
  void Reflect(bw::Reflector& r) override;
};

class NpcMove : public bw::Component {
 public:
  BW_COMPONENT(NpcMove)
  // A walk in MOVE that gets neither closer to its target nor anywhere else by
  // PROGRESS_DISTANCE for STUCK_TIME seconds (blocked, a path that ends short, a point
  // held by someone else for that long) gives up through BehaviourForced.
  static constexpr float STUCK_TIME = 30.0f;
  static constexpr float PROGRESS_DISTANCE = 0.5f;
  // Seconds of a stay that a timetable's last stay point holds the character.
  static constexpr float SEAT_TIME = 600.0f;

  float currentTime = 0;
  float speed = 0;
  float comeStay = 10;
  bool staticTarget = false;

  // Each frame in MOVE, COME and FOLLOW.
  virtual void Movement(NpcBehaviour& nb);
  // The end of a COME or FOLLOW order.
  virtual void OrderEnd(NpcBehaviour& nb);

  // Arrival actions.
  void MoveStay(NpcBehaviour& nb);
  // Takes the target's stay point for the character (STAY); null when the target has none.
  StayPoint* Stay(NpcBehaviour& nb, UseObject* useObject);
  void ToiletStay(NpcBehaviour& nb);
  void SetBag(bw::GameObject* target, NpcBehaviour& nb);
  void UniformRandom(NpcBehaviour& nb);
  void Eat(NpcBehaviour& nb);
  // Turns the character to the target's forward and puts it at the target's horizontal
  // place, keeping its own height.
  void ForwardTarget(bw::GameObject* target);

  // Seconds the current walk has gone without progress.
  float stuckTime() const { return stuckTime_; }
  void Reflect(bw::Reflector& r) override;

 private:
  void Arrive(NpcBehaviour& nb);
  void Report(NpcBehaviour& nb);
  // Counts the walk's progress; true when it has given up.
  bool GivesUp(NpcBehaviour& nb);
  void ResetProgress(bw::GameObject* target);

  bw::Ref<bw::GameObject> watched_;  // the target the progress belongs to
  float bestDistance_ = 0;
  bw::Vec3 anchor_{0.0f};
  float stuckTime_ = 0;
};
