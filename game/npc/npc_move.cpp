/*
 * Runs a character's day as two cooperating steps. The patrol step picks a route by the clock,
 * writes a target and MOVE into the character and raises inMove and run. The walking step steers
 * the agent there and on arrival sets arrival and clears inMove, which lets the patrol linger and
 * go on to the next point. A character speed of 0 is the shared signal that a new walk begins.
 * Walks outside the timetable end in an action chosen from the character's mode and flags or the
 * target's tag.
 */
#include "game/npc/npc_move.h"

#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/nav/nav.h"
#include "game/avatar/parts_config.h"
#include "game/core/text_localizer.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_idle.h"
#include "game/npc/npc_item_buy.h"
#include "game/npc/npc_vital.h"
#include "game/npc/use_object.h"
#include "game/player/desk.h"
#include "game/player/item.h"
#include "game/player/stay_point.h"
#include "game/population/npc_manager.h"
#include "game/world/time_manager.h"

namespace {

bool TagIn(const bw::GameObject* go, std::initializer_list<const char*> tags) {
  for (const char* t : tags)
    if (go->CompareTag(t)) return true;
  return false;
}

// A stay point's own marker wins over a UseObject on the object itself. Null means the point has
// no marker at all.
UseObject* MarkerOf(bw::GameObject* go) {
  if (!go) return nullptr;
  if (auto* sp = go->GetComponent<StayPoint>(); sp && sp->useObject) return sp->useObject.get();
  return go->GetComponent<UseObject>();
}

// The point is held by a character other than `nb` (a seat, a counter, a shop).
bool TakenByOther(bw::GameObject* go, const NpcBehaviour& nb) {
  UseObject* marker = MarkerOf(go);
  if (!marker || !marker->inUse) return false;
  auto* sp = go->GetComponent<StayPoint>();
  // A marker in use without a stay point that names `nb` counts as held by another.
  return !(sp && sp->nb.get() == &nb);
}

}  // namespace

// The clock's setMinute goes in as the hour and setSeconds as the minute: 13 and 5 give 785.
// Without a clock the day stands at minute 0.
int DayClock::Now(const BehaviourMotor& nb) {
  const TimeManager* clock = nb.timeManager.get();
  return clock ? Of(clock->setMinute, clock->setSeconds) : 0;
}

// --- NpcPatrol -------------------------------------------------------------------------------

bw::GameObject* NpcPatrol::CurrentPointTarget() const {
  if (route < 0 || static_cast<size_t>(route) >= routeList.size()) return nullptr;
  const auto& points = routeList[static_cast<size_t>(route)].routeBase;
  if (routeNum < 0 || static_cast<size_t>(routeNum) >= points.size()) return nullptr;
  return points[static_cast<size_t>(routeNum)].target.get();
}

bw::GameObject* NpcPatrol::LastPointTarget() const {
  if (route < 0 || static_cast<size_t>(route) >= routeList.size()) return nullptr;
  const auto& points = routeList[static_cast<size_t>(route)].routeBase;
  return points.empty() ? nullptr : points.back().target.get();
}

// Adding n before the modulo keeps route 0 from going negative: with 4 routes it yields index 3.
// The list must not be empty and `route` must be in range. A single route is its own predecessor,
// so its start and end of stretch coincide.
int NpcPatrol::PreviousEnd() const {
  const size_t n = routeList.size();
  const size_t prev = (static_cast<size_t>(route) + n - 1) % n;
  return routeList[prev].end();
}

bool NpcPatrol::RouteOver(int now) {
  const RouteList& r = routeList[static_cast<size_t>(route)];
  const int end = r.end();
  const int from = PreviousEnd();
  const int last = lastSeen_;
  // Recorded before the early returns, so that the crossing test below covers the whole time since
  // the previous call.
  lastSeen_ = now;
  if (from != end) return !DayClock::InStretch(now, from, end);
  // One stretch for the whole day: the route ends when the clock passes its end.
  if (last < 0 || last == now) return false;
  const int passed = DayClock::Wrap(now - last);
  const int toEnd = DayClock::Wrap(end - last);
  // With the end at 360, a last check at 355 and the clock now at 362, 7 minutes passed and the
  // end was 5 away: over. A last check exactly on the end gives 0, so the same crossing is not
  // reported twice.
  return toEnd > 0 && toEnd <= passed;
}

bool NpcPatrol::BeforeStart(int now) const {
  const RouteList& r = routeList[static_cast<size_t>(route)];
  const int start = r.start();
  const int from = PreviousEnd();
  const int end = r.end();
  // A start outside the route's stretch (before the route before it ended) has passed.
  if (from != end && DayClock::Wrap(start - from) > DayClock::Wrap(end - from)) return false;
  // With a stretch from 600 to 720 and a start at 630, minute 615 is before the start (15 < 30)
  // and 640 is not. A start at 540 wraps to 1380, beyond the stretch's 120, and was refused above.
  return DayClock::InStretch(now, from, start);
}

// With ends at 480, 720 and 1020 and the clock at 750, route 0 (1020 to 480) and route 1 (480 to
// 720) are passed and route 2 is kept. At most n steps are taken, so if no stretch holds the time,
// `route` comes back to where it began.
void NpcPatrol::SkipPastRoutes(int now) {
  const int n = static_cast<int>(routeList.size());
  for (int k = 0; k < n; ++k) {
    const int from = PreviousEnd();
    const int end = routeList[static_cast<size_t>(route)].end();
    if (from == end || DayClock::InStretch(now, from, end)) return;
    route = (route + 1) % n;
  }
}

// Unlike RouteOver this leaves lastSeen_ alone, so asking on the way does not disturb the crossing
// test.
bool NpcPatrol::PastItsTime(int now) const {
  const int from = PreviousEnd();
  const int end = routeList[static_cast<size_t>(route)].end();
  return from != end && !DayClock::InStretch(now, from, end);
}

void NpcPatrol::Movement(NpcBehaviour& nb) {
  if (pouse || routeList.empty()) return;
  if (route < 0 || static_cast<size_t>(route) >= routeList.size()) route = 0;
  const int now = DayClock::Now(nb);
  if (!started_) {
    // The first step of the day: the route of the hour, not the first of the timetable.
    started_ = true;
    // A patrol already under way, or past its first point, keeps its route.
    if (inPatrol && routeNum <= 0 && !inMove) SkipPastRoutes(now);
  }
  RouteList& r = routeList[static_cast<size_t>(route)];
  const int points = static_cast<int>(r.routeBase.size());
  // A route without points is at its end at once.
  if (points == 0) inPatrol = false;

  if (inPatrol && routeNum < points && routeList.size() > 1 && PastItsTime(now)) {
    // Still on the way along a route whose time is over (held up in a crowd, a queue or a
    // chat): the rest of it is left for the route of the hour, instead of arriving late at
    // every route after it.
    inMove = false;
    arrival = false;
    interval = 0;
    run = false;
    route = (route + 1) % static_cast<int>(routeList.size());
    SkipPastRoutes(now);
    routeNum = 0;
    nb.EnableAgent(true);
    return;
  }

  if (inPatrol && routeNum < points) {
    if (routeNum < 0) routeNum = 0;
    RouteBase& point = r.routeBase[static_cast<size_t>(routeNum)];
    if (!arrival) {
      // Still walking: nothing happens here until NpcMove sets `arrival` and clears inMove, on
      // arrival or when it gives up on the point.
      if (inMove) return;
      bw::GameObject* t = point.target.get();
      if (!t) {
        // A point that is gone is passed by.
        if (++routeNum >= points) {
          inPatrol = false;
          // The index stays on the last point rather than one past it, so CurrentPointTarget still
          // finds an object.
          routeNum = points - 1;
        }
        return;
      }
      // Speed 0 makes NpcMove::Movement treat this as a new walk and choose a speed and
      // destination. Left above 0, a fixed target would keep the old path.
      nb.speed = 0;
      nb.EnableAgent(true);
      nb.target = t;
      nb.actionMode = ActionMode::MOVE;
      inMove = true;
      // `run` marks a walk to a timetable point. Arrive needs it to tell such a walk from one made
      // by the activity during a linger.
      run = true;
      return;
    }
    float linger;
    // The lingering time is drawn while `interval` is 0 and kept in setInterval afterwards, so it
    // does not change from frame to frame. With point.interval at 20 the draw may be 12.5, and the
    // character leaves once `interval` reaches that. At or after the route's start time it is 0,
    // and the point is left at once.
    if (interval != 0) {
      linger = setInterval;
    } else {
      setInterval = 0;
      if (BeforeStart(now)) setInterval = bw::Random::Range(0.0f, point.interval);
      linger = setInterval;
    }
    if (linger > interval) {
      interval += nb.FrameTime();
      // During a linger inMove means that the activity has been started, so intervalAction is
      // written once and later mode changes are not overwritten. Clearing `run` sends any arrival
      // meanwhile to MoveStay.
      if (!inMove) {
        nb.actionMode = point.intervalAction;
        inMove = true;
        run = false;
      }
    } else {
      nb.EnableAgent(true);
      inMove = false;
      arrival = false;
      interval = 0;
      if (++routeNum >= points) {
        inPatrol = false;
        routeNum = points - 1;
      }
    }
    return;
  }

  if (inPatrol) return;
  // At the last point of the route.
  inMove = false;
  // Cleared on each step at the last point, so that the next route starts without leftovers of the
  // linger.
  arrival = false;
  interval = 0;
  run = false;
  bw::GameObject* last = LastPointTarget();
  // Asked on each step here because the call also records the clock for a timetable whose routes
  // share one end.
  if (RouteOver(now)) {
    if (last)
      if (auto* sp = last->GetComponent<StayPoint>(); sp && sp->holding() && sp->nb.get() == &nb) sp->EndSoon();
    // With a single route the modulo gives 0 again, which restarts the same route for the next
    // day.
    route = (route + 1) % static_cast<int>(routeList.size());
    SkipPastRoutes(now);
    routeNum = 0;
    inPatrol = true;
    nb.EnableAgent(true);
    return;
  }
  const ActionMode m = nb.actionMode;
  // Only these three modes are called back to the last point; a toilet visit, an attack or an
  // order runs to its end first. The target test keeps a character already heading there or seated
  // from being restarted every frame.
  if ((m == ActionMode::IDLE || m == ActionMode::MOVE || m == ActionMode::STAY) && last && nb.target.get() != last) {
    nb.speed = 0;
    nb.EnableAgent(true);
    nb.target = last;
    nb.actionMode = ActionMode::MOVE;
    // Overrides the random walking speed once: NpcMove::Movement uses it at the start of the walk
    // and Arrive sets it back to 0.
    if (nb.npcMove) nb.npcMove->speed = RETURN_SPEED;
  }
}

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

// --- NpcSubPatrol ----------------------------------------------------------------------------

SubRouteListBase* NpcSubPatrol::CurrentRoute() {
  if (route < 0 || static_cast<size_t>(route) >= routeList.size()) return nullptr;
  SubRouteListBase& r = routeList[static_cast<size_t>(route)];
  return r.subRouteList.empty() ? nullptr : &r;
}

void NpcSubPatrol::Reflect(bw::Reflector& r) {
  r.Field("route", route);
  r.Field("routeNum", routeNum);
  r.Field("endTime", endTime);
}

// --- NpcMove ---------------------------------------------------------------------------------

void NpcMove::ResetProgress(bw::GameObject* target) {
  watched_ = target;
  bestDistance_ = 0;
  // The distance at the start is the first mark to beat. Without a target it stays 0.
  if (target) bestDistance_ = glm::length(target->transform().position() - transform()->position());
  anchor_ = transform()->position();
  stuckTime_ = 0;
}

// The target must exist, which Movement ensures before calling. The first call for a new target
// only starts the count.
bool NpcMove::GivesUp(NpcBehaviour& nb) {
  bw::GameObject* t = nb.target.get();
  if (watched_.get() != t) {
    ResetProgress(t);
    return false;
  }
  const bw::Vec3 here = transform()->position();
  const float d = glm::length(t->transform().position() - here);
  bool progress = false;
  // The mark drops in steps of at least half a metre: from 10 m, 9.6 m changes nothing, while 9.5
  // m becomes the new best and clears the stuck time. Trembling on the spot therefore does not
  // count.
  if (d <= bestDistance_ - PROGRESS_DISTANCE) {
    bestDistance_ = d;
    progress = true;
  }
  // A detour may lead away from the target, so ground covered since the anchor counts as progress
  // too.
  if (glm::length(here - anchor_) >= PROGRESS_DISTANCE) {
    anchor_ = here;
    progress = true;
  }
  if (progress) {
    stuckTime_ = 0;
    return false;
  }
  stuckTime_ += nb.FrameTime();
  return stuckTime_ >= STUCK_TIME;
}

void NpcMove::Movement(NpcBehaviour& nb) {
  bw::GameObject* self = gameObject();
  // 1. Nothing of the target is read before it is known to exist.
  bw::GameObject* t = nb.target.get();
  if (!t) {
    ResetProgress(nullptr);
    ForceBehaviour(self);
    return;
  }
  bw::NavMeshAgent* agent = nb.agent.get();
  // Noted before the agent is switched on, because step 2 needs to know whether it was off.
  const bool wasOff = !nb.AgentEnabled();
  if (wasOff) nb.EnableAgent(true);

  // 2. The start of a walk.
  bool reachable = true;
  // A start draws 1 to 4 for an ordinary walk and takes the full 4 for a pressing one; a positive
  // `speed` of this component overrides both. From then on the character's speed is not 0, so this
  // block is skipped until something resets it.
  if (nb.speed == 0) {
    float s = 4.0f;
    if (!nb.inToilet && !nb.inDesire && !nb.inJealousy && !nb.inEscape && !nb.inAttack && !nb.inOrder)
      s = bw::Random::Range(1.0f, 4.0f);
    if (speed > 0) s = speed;
    nb.speed = s;
    nb.SetAgentSpeed(s);
    nb.SetInputVertical(s);
    nb.ClearAnimation(AnimName::IsSwim);
    // Moving targets get a new destination every frame in step 3, fixed ones only here. A tag in
    // neither list keeps the staticTarget of the walk before.
    if (TagIn(t, {"Player", "NPC", "Item"})) {
      staticTarget = false;
    } else if (TagIn(t, {"StayPoint", "ActionPoint", "ShopPoint", "Locker", "Toilet_M", "Toilet_L"})) {
      staticTarget = true;
      reachable = agent && agent->SetDestination(t->transform().position());
    } else if (staticTarget) {
      reachable = agent && agent->SetDestination(t->transform().position());
    }
  } else if (wasOff && staticTarget && agent) {
    // The agent was switched off on the way: it forgot its path.
    reachable = agent->SetDestination(t->transform().position());
  }

  // 3. A followed target: stop short of it.
  if (!staticTarget && agent) {
    const bw::Vec3 here = transform()->position();
    const bw::Vec3 there = t->transform().position();
    bw::Vec3 dir = there - here;
    const float len = glm::length(dir);
    bw::Vec3 dest = there;
    // Shortens the line to the target by the follow distance: at 10 m with a distance of 2, the
    // destination lies 8 m ahead. The length test avoids dividing by zero when both stand on one
    // spot.
    if (len > 1e-4f) dest = there - dir / len * nb.FollowDistance();
    agent->SetDestination(dest);
  }

  // 4. A walk that cannot get there, or gets nowhere for too long, gives up.
  if (nb.actionMode == ActionMode::MOVE) {
    // The path status is read only once the path is no longer pending, and only for fixed targets;
    // a followed one is given up by the stuck time alone.
    const bool unreachable = staticTarget && agent && !agent->pathPending() &&
                             (!reachable || agent->pathStatus() == bw::NavMeshPathStatus::PathInvalid);
    if (unreachable || GivesUp(nb)) {
      // Without this a new walk to the same target would inherit the old stuck time and could give
      // up at once.
      ResetProgress(nullptr);
      // A timetable point that cannot be reached is passed by, so that the timetable
      // goes on instead of waiting for a walk that has ended.
      if (NpcPatrol* p = nb.npcPatrol.get();
          p && !p->pouse && p->inPatrol && p->run && p->inMove && p->CurrentPointTarget() == t) {
        p->arrival = true;
        p->inMove = false;
      }
      ForceBehaviour(self);
      return;
    }
  } else {
    // COME and FOLLOW may stand still for long, so their time is not counted, and a change to MOVE
    // starts from zero.
    ResetProgress(t);
  }

  // 5. Arrival.
  const float arrive = nb.ArrivalDistance();
  if (nb.TargetDistanceSq() >= arrive * arrive) return;
  Arrive(nb);
}

void NpcMove::Arrive(NpcBehaviour& nb) {
  nb.SetInputVertical(0);
  speed = 0;
  NpcPatrol* patrol = nb.npcPatrol.get();
  const bool paused = !patrol || patrol->pouse;
  if (paused) {
    switch (nb.actionMode) {
      case ActionMode::FOLLOW:
        nb.EnableAgent(false);
        nb.speed = 0;
        break;
      case ActionMode::COME: {
        nb.EnableAgent(false);
        nb.speed = 0;
        // Becoming its own target keeps the character arrived in the following frames, each adding
        // its time to currentTime, until comeStay (10 seconds by default) ends the order.
        nb.target = gameObject();
        currentTime += nb.FrameTime();
        if (nb.ActionTextValue() == TextLocalizer::textSet("いいよ！", "OK")) {
          static const char* const kAnswers[][2] = {{"とうちゃく〜", "Arrival"}, {"呼んだ？", "Called?"},
                                                    {"なになに", "What?"},       {"だるい〜", "Languor"},
                                                    {"着きました！", "Arrival!"}, {"いちばん！", "First!"}};
          // The bound must match the number of answer rows, which are indexed 0 to 5.
          const int k = bw::Random::Range(0, 6);
          nb.SayText(kAnswers[k][0], kAnswers[k][1]);
        }
        if (currentTime >= comeStay) OrderEnd(nb);
        break;
      }
      case ActionMode::MOVE:
        nb.EnableAgent(false);
        nb.speed = 0;
        // The order is the priority: a toilet visit comes before an escape, an escape before an
        // attack, and the target's tag decides only when none of the three is set.
        if (nb.inToilet) {
          ToiletStay(nb);
        } else if (nb.inEscape) {
          // Must run before the lines below: it reads tellNow and hands targetPlayer on to the
          // teacher, and both are cleared here.
          Report(nb);
          if (nb.npcIdle) nb.npcIdle->tellNow = false;
          nb.targetPlayer = nullptr;
          nb.actionMode = ActionMode::IDLE;
        } else if (nb.inAttack) {
          nb.actionMode = ActionMode::ATTACK;
        } else {
          MoveStay(nb);
        }
        break;
      default:
        break;
    }
    return;
  }

  bw::GameObject* t = nb.target.get();
  if (patrol->inPatrol && patrol->run) {
    // Only flags are set; the patrol's next step starts the linger at this point.
    patrol->arrival = true;
    patrol->inMove = false;
  } else if (patrol->inPatrol) {
    MoveStay(nb);
  } else if (auto* sp = t ? t->GetComponent<StayPoint>() : nullptr) {
    // The last point of a route: a seat someone else holds is waited for, not shared.
    if (TakenByOther(t, nb)) {
      // The mode is left as it is, so in MOVE the next frame starts the walk anew, arrives at once
      // and asks again. If the seat stays taken, GivesUp ends the wait after STUCK_TIME.
      nb.EnableAgent(false);
      nb.speed = 0;
      return;
    }
    if (StayPoint* taken = Stay(nb, sp->useObject.get())) {
      // Long enough to outlast an ordinary stay; the patrol calls EndSoon when the route is over.
      if (t->CompareTag("StayPoint")) taken->totalTime = SEAT_TIME;
      SetBag(t, nb);
      UniformRandom(nb);
      if (taken->animFlag == AnimName::IsSit) Eat(nb);
    }
  } else {
    nb.actionMode = ActionMode::IDLE;
    UniformRandom(nb);
  }
  nb.EnableAgent(false);
  nb.speed = 0;
}

void NpcMove::Report(NpcBehaviour& nb) {
  NpcIdle* idle = nb.npcIdle.get();
  bw::GameObject* t = nb.target.get();
  if (!idle || !idle->tellNow || !t || !t->activeInHierarchy()) return;
  auto* teacher = t->GetComponent<NpcBehaviour>();
  // A teacher already attacking keeps its present target.
  if (!teacher || teacher->inAttack) return;
  // Comes first, so that the attack state written below stands whatever this call resets.
  ForceBehaviour(t);
  teacher->inAttack = true;
  teacher->targetPlayer = nb.targetPlayer;
  teacher->patrolOFF = true;
  teacher->StopPatrol();
  const NpcData& r = nb.record();
  AddPersonMessageOnce(r.pid, r.name + "が先生に伝えた！", r.nameEng + " told the teacher!");
}

void NpcMove::OrderEnd(NpcBehaviour& nb) {
  // The next COME order must count its waiting time from zero.
  currentTime = 0;
  nb.inOrder = false;
  nb.actionMode = ActionMode::IDLE;
  nb.actionOrder = ActionMode::IDLE;
  nb.EnableTrigger(true);
  nb.EnableAgent(false);
  nb.speed = 0;
  if (!nb.freeMode) nb.ResumePatrol();
}

// Chooses the action by the target's tag. Leaving without changing the mode means waiting:
// Movement arrives here again on later frames until the point is free or the walk gives up.
void NpcMove::MoveStay(NpcBehaviour& nb) {
  bw::GameObject* t = nb.target.get();
  if (!t) {
    nb.actionMode = ActionMode::IDLE;
    return;
  }
  if (t->CompareTag("Item")) {
    nb.actionMode = ActionMode::IDLE;
  } else if (t->CompareTag("StayPoint")) {
    UseObject* marker = MarkerOf(t);
    if (!marker || marker->inUse) return;  // keeps waiting in MOVE
    if (StayPoint* sp = Stay(nb, marker); sp && sp->animFlag == AnimName::IsSit) Eat(nb);
  } else if (t->CompareTag("Locker")) {
    UniformRandom(nb);
    nb.actionMode = ActionMode::IDLE;
  } else if (t->CompareTag("ActionPoint")) {
    UseObject* marker = MarkerOf(t);
    if (marker && !marker->inUse) {
      Stay(nb, marker);
      if (auto* shop = t->GetComponent<NpcItemBuy>()) shop->Buy(nb, 0);
      else Eat(nb);
    } else {
      // Held by someone else: the same step of the area route is drawn again.
      if (NpcSubPatrol* sub = nb.npcSubPatrol.get(); sub && sub->routeNum >= 0) --sub->routeNum;
      nb.actionMode = ActionMode::IDLE;
    }
  } else if (t->CompareTag("ShopPoint")) {
    // Unlike a seat, a shop point without a marker is still used. One in use is waited for.
    UseObject* marker = MarkerOf(t);
    if (marker && marker->inUse) return;
    Stay(nb, marker);
    if (auto* shop = t->GetComponent<NpcItemBuy>()) shop->Buy(nb, 0);
  } else {
    nb.actionMode = ActionMode::IDLE;
  }
}

StayPoint* NpcMove::Stay(NpcBehaviour& nb, UseObject* useObject) {
  bw::GameObject* t = nb.target.get();
  StayPoint* sp = t ? t->GetComponent<StayPoint>() : nullptr;
  if (!sp) {
    // A point without a stay: only its marker is taken, for as long as nothing frees it.
    // Points that hold a character carry a stay point; without one the character stands.
    nb.actionMode = ActionMode::IDLE;
    return nullptr;
  }
  // The marker is attached before the test below, which looks it up through the stay point.
  if (!sp->useObject && useObject) sp->useObject = useObject;
  if (TakenByOther(t, nb)) return nullptr;
  // Taken before the character is moved, so a refused seat leaves it where it stood.
  sp->Take(nb);
  ForwardTarget(t);
  return sp;
}

void NpcMove::ToiletStay(NpcBehaviour& nb) {
  bw::GameObject* t = nb.target.get();
  if (!t || !TagIn(t, {"Toilet_M", "Toilet_L"})) {
    nb.actionMode = ActionMode::IDLE;
    return;
  }
  UseObject* marker = MarkerOf(t);
  // An occupied toilet is not waited for in MOVE as a seat is: the character complains and goes
  // back to IDLE.
  if (marker && marker->inUse) {
    nb.actionMode = ActionMode::IDLE;
    nb.SayText("トイレまだ？", "Wait for you");
    nb.ShowFaceIcon(2);
    return;
  }
  nb.actionMode = ActionMode::TOILET;
  // The stay point only supplies the animation here; it is not taken as in Stay.
  if (auto* sp = t->GetComponent<StayPoint>()) nb.SetAnimBool(sp->animFlag, true);
  ForwardTarget(t);
  // The use starts in this frame, so that the toilet is marked before anyone else arrives.
  if (nb.npcVital && nb.npcVital->vToilet) nb.npcVital->vToilet->Toilet(nb);
}

void NpcMove::SetBag(bw::GameObject* target, NpcBehaviour& nb) {
  if (!target) return;
  if (auto* desk = target->GetComponent<DeskOption>()) desk->SetBag(nb);
}

void NpcMove::UniformRandom(NpcBehaviour& nb) {
  bw::GameObject* t = nb.target.get();
  // Callers need not check the tag: anywhere but at a locker this does nothing.
  if (!t || !t->CompareTag("Locker")) return;
  NpcManager* nm = nb.npcManager.get();
  const int body = nm ? nm->charaType() : 0;
  if (body == 3 || body == 4) return;
  PartsConfig* parts = nm && nm->partsConfig ? nm->partsConfig.get() : GetComponentInChildren<PartsConfig>(true);
  if (!parts || parts->mesh.empty()) return;
  const int meshNum = bw::Random::Range(0, static_cast<int>(parts->mesh.size()));
  const auto* colours = parts->MaterialsOf(meshNum);
  const int colour = colours ? bw::Random::Range(0, static_cast<int>(colours->size())) : 0;
  // The manager's record and the shown clothes are set from the same draw, so they agree.
  if (nm) {
    nm->mesh = meshNum;
    nm->uniform = colour;
  }
  parts->UniformChange(meshNum, colour);
}

// Only shows the eating; the food stays in the hand here.
void NpcMove::Eat(NpcBehaviour& nb) {
  bw::GameObject* held = nb.pickupHandR.get();
  Item* food = held ? held->GetComponent<Item>() : nullptr;
  if (!food || food->itemType != Item::FOOD) return;
  nb.SetAnimBool(AnimName::IsEat, true);
  nb.SayText("もぐもぐ", "mogmog");
}

void NpcMove::ForwardTarget(bw::GameObject* target) {
  if (!target) return;
  bw::Transform* me = transform();
  bw::Vec3 f = target->transform().forward();
  // Flattened so that a tilted target does not tilt the character. One facing straight up or down
  // leaves no direction, and the old rotation is kept.
  f.y = 0;
  if (glm::length(f) > 1e-4f) me->SetRotation(bw::LookRotation(glm::normalize(f)));
  const bw::Vec3 p = target->transform().position();
  me->SetPosition(bw::Vec3(p.x, me->position().y, p.z));
}

// The progress fields are not listed; ResetProgress rebuilds them when a walk's target changes.
void NpcMove::Reflect(bw::Reflector& r) {
  r.Field("currentTime", currentTime);
  r.Field("speed", speed);
  r.Field("comeStay", comeStay);
  r.Field("staticTarget", staticTarget);
}
