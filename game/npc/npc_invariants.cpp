/*
 * Watches the running characters for states that must not occur and keeps the first one found as a
 * record that Message turns into text. Check renews its lists when the population changes, tests
 * each watched character, then counts who holds each use marker. Several rules break only after
 * two checks in a row or after a stretch of time, so Watch and Marker carry state from one call to
 * the next. After the first failure broken_ stays set and Check returns false without looking
 * further.
 */
#include "game/npc/npc_invariants.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_vital.h"
#include "game/npc/use_object.h"
#include "game/player/stay_point.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/world/time_manager.h"

namespace {

bool Finite(bw::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  return buf;
}

// Gives the game time in two-digit pairs, so 7 and 5 become "07:05". Without a TimeManager the
// text is empty and Message drops the brackets.
std::string Clock(bw::Runtime& rt) {
  bw::GameObject* gm = PersonManager::gameManager.get();
  TimeManager* tm = gm ? gm->GetComponent<TimeManager>() : nullptr;
  if (!tm) tm = rt.FindObjectOfType<TimeManager>();
  if (!tm) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm->setMinute, tm->setSeconds);
  return buf;
}

std::string NameOf(const bw::GameObject* go) { return go ? go->name() : std::string("(none)"); }

}  // namespace

// A pid below 0 marks a violation tied to an object, or to a character without an NpcManager; the
// text then says "at" and the name instead of "by character #".
std::string NpcInvariants::Violation::Message() const {
  std::string m = "invariant \"" + rule + "\" broken in frame " + std::to_string(frame);
  if (!clock.empty()) m += " (" + clock + ")";
  m += pid >= 0 ? " by character #" + std::to_string(pid) + " " + character : " at " + character;
  return m + ": " + detail;
}

// Returns false so that a check can record and leave in one statement. `nb` may be null, as for a
// marker nobody holds; `who` then names the object.
bool NpcInvariants::Fail(const NpcBehaviour* nb, const std::string& who, std::string rule, std::string detail) {
  broken_ = true;
  violation_.frame = bw::Time::frameCount();
  violation_.clock = rt_ ? Clock(*rt_) : std::string();
  violation_.pid = -1;
  violation_.character = who;
  if (nb) {
    if (auto* nm = nb->GetComponent<NpcManager>()) {
      violation_.pid = nm->npcData.pid;
      const std::string& eng = nm->npcData.nameEng;
      if (!eng.empty()) violation_.character = eng + " (" + who + ")";
    }
  }
  violation_.rule = std::move(rule);
  violation_.detail = std::move(detail);
  return false;
}

// Rebuilds the lists but carries over the Watch of each character that is still there, so that a
// stall or a first sighting is not forgotten when somebody joins or leaves. Markers start anew,
// which also restarts their two-check count.
void NpcInvariants::Refresh(bw::Runtime& rt) {
  rt_ = &rt;
  std::vector<Watch> kept;
  PersonManager* pm = nullptr;
  if (bw::GameObject* gm = PersonManager::gameManager.get()) pm = gm->GetComponent<PersonManager>();
  std::vector<NpcBehaviour*> now;
  if (pm) {
    for (auto& ref : pm->npc)
      if (bw::GameObject* go = ref.get())
        if (auto* nb = go->GetComponent<NpcBehaviour>()) now.push_back(nb);
    // Counts the list's empty entries too, because Check compares this with the raw size of the
    // same list.
    populationSize_ = pm->npc.size();
  } else {
    now = rt.FindObjectsOfType<NpcBehaviour>(true);
    populationSize_ = now.size();
  }
  for (NpcBehaviour* nb : now) {
    Watch w;
    for (Watch& old : watches_)
      if (old.nb.get() == nb) w = old;
    w.nb = nb;
    kept.push_back(w);
  }
  watches_ = std::move(kept);
  markers_.clear();
  markerIndex_.clear();
  for (UseObject* u : rt.FindObjectsOfType<UseObject>(true)) {
    markerIndex_[u] = markers_.size();
    Marker m;
    m.use = u;
    markers_.push_back(m);
  }
  stays_.clear();
  for (StayPoint* sp : rt.FindObjectsOfType<StayPoint>(true)) stays_.emplace_back(sp);
}

bool NpcInvariants::Check(bw::Runtime& rt) {
  if (broken_) return false;
  // The largest size_t stands for "no population". It matches no real count, so without a
  // PersonManager the lists are rebuilt on each check.
  size_t size = static_cast<size_t>(-1);
  if (bw::GameObject* gm = PersonManager::gameManager.get())
    if (auto* pm = gm->GetComponent<PersonManager>()) size = pm->npc.size();
  // The population changes while it loads (and in auto mode when the avatar joins); the
  // campus's markers are part of its scene and are looked up again once a game minute.
  if (&rt != rt_ || size != populationSize_ || frames_ % 3600 == 0) Refresh(rt);
  ++frames_;
  const float dt = bw::Time::deltaTime();
  for (Watch& w : watches_)
    if (!CheckCharacter(w, dt)) return false;
  return CheckMarkers();
}

bool NpcInvariants::CheckCharacter(Watch& w, float dt) {
  NpcBehaviour* nb = w.nb.get();
  if (!nb || !nb->gameObject()->activeInHierarchy()) {
    // Time spent inactive must not count as a stall, so the walk is forgotten and measured afresh
    // on return.
    w.walkTarget = nullptr;
    w.stalled = 0;
    return true;
  }
  ++charactersChecked_;
  const std::string& who = nb->gameObject()->name();
  const bw::Vec3 here = nb->transform()->position();
  if (!Finite(here)) return Fail(nb, who, "position", "the position is not a finite number");

  if (nb->npcManager || nb->GetComponent<NpcManager>()) {
    const NpcData& r = nb->record();
    struct Need {
      const char* name;
      float value, lo, hi;
    };
    const Need needs[] = {{"hungry", r.hungry, 0, 200},  {"toilet", r.toilet, 0, 200},
                          {"desire", r.desire, 0, 100},  {"jealousy", r.jealousy, 0, 100},
                          {"energy", r.energy, 0, 100},  {"mental", r.mental, 0, 100}};
    // The range test is a negation so that a NaN, for which each comparison is false, fails as
    // well. For hungry, 0 and 200 pass while -0.5 and 200.1 fail.
    for (const Need& n : needs)
      if (!(n.value >= n.lo && n.value <= n.hi))
        return Fail(nb, who, "needs",
                    std::string(n.name) + " is " + Num(n.value) + ", outside " + Num(n.lo) + ".." + Num(n.hi));
  }

  // A destroyed target differs from an empty one. The first sighting is let through to give the
  // character a frame to drop it; the second in a row fails.
  if (nb->target.destroyed()) {
    if (w.destroyedSeen)
      return Fail(nb, who, "target",
                  std::string("the target was destroyed a frame ago and is still held, in mode ") + ToString(nb->actionMode));
    w.destroyedSeen = true;
  } else {
    w.destroyedSeen = false;
  }

  // GETON is a passing mode: seen in one check it is noted, seen again in the next it fails.
  if (nb->actionMode == ActionMode::GETON) {
    if (w.getOnSeen) return Fail(nb, who, "GETON", "the mode GETON has outlasted a whole frame");
    w.getOnSeen = true;
  } else {
    w.getOnSeen = false;
  }

  bw::GameObject* t = nb->target.get();
  const bool walking = nb->actionMode == ActionMode::MOVE && t;
  // A new walk or a change of target starts the measurement over, with the present distance as the
  // best so far and the present place as the anchor.
  if (!walking || t != w.walkTarget.get()) {
    w.walkTarget = walking ? t : nullptr;
    w.best = walking ? glm::length(t->transform().position() - here) : 0;
    w.anchor = here;
    w.stalled = 0;
    return true;
  }
  const float d = glm::length(t->transform().position() - here);
  bool progress = false;
  // `best` drops only by PROGRESS_DISTANCE or more, so small jitter towards the target does not
  // reset the stall.
  if (d <= w.best - PROGRESS_DISTANCE) {
    w.best = d;
    progress = true;
  }
  // Covering ground counts too, even away from the target; otherwise a long detour round a
  // building would pass for being stuck.
  if (glm::length(here - w.anchor) >= PROGRESS_DISTANCE) {
    w.anchor = here;
    progress = true;
  }
  if (progress) {
    w.stalled = 0;
    return true;
  }
  w.stalled += dt;
  if (w.stalled > longestStall_) longestStall_ = w.stalled;
  if (w.stalled > STUCK_LIMIT)
    return Fail(nb, who, "stuck",
                "in MOVE towards " + NameOf(t) + " without progress for " + Num(w.stalled) + " s, " + Num(d) +
                    " m from it");
  return true;
}

// Holders are counted from nothing on each call, first from the stay points and then from the
// toilets; orphanSeen alone survives from the call before.
bool NpcInvariants::CheckMarkers() {
  // Who holds each marker: the characters at stay points, the characters on a toilet.
  for (Marker& m : markers_) {
    m.holders = 0;
    m.first = m.second = nullptr;
  }
  // A marker missing from the index is ignored, which also covers a stay point without one. With
  // three holders the count says 3, while `second` names the last one found.
  auto hold = [this](const UseObject* u, const NpcBehaviour* c) {
    auto it = markerIndex_.find(u);
    if (it == markerIndex_.end()) return;
    Marker& m = markers_[it->second];
    (m.holders == 0 ? m.first : m.second) = c;
    ++m.holders;
  };
  for (auto& ref : stays_)
    if (StayPoint* sp = ref.get())
      if (NpcBehaviour* c = sp->nb.get()) hold(sp->useObject.get(), c);
  for (Watch& w : watches_)
    if (NpcBehaviour* nb = w.nb.get())
      if (nb->npcVital && nb->npcVital->vToilet)
        if (const UseObject* u = nb->npcVital->vToilet->heldMarker()) hold(u, nb);
  for (Marker& m : markers_) {
    UseObject* u = m.use.get();
    if (!u) continue;
    // Two holders break the rule at once, with no second check, unlike the abandoned marker below.
    if (m.holders > 1)
      return Fail(m.second, m.second->gameObject()->name(), "marker",
                  "the use marker of " + u->gameObject()->name() + " is held by " + std::to_string(m.holders) +
                      " characters (" + m.first->gameObject()->name() + ", " + m.second->gameObject()->name() + ")");
    // Taken in one frame and given up in the next update: a marker in use with nobody for
    // two checks in a row is left behind.
    if (u->inUse && m.holders == 0) {
      if (m.orphanSeen)
        return Fail(nullptr, u->gameObject()->name(), "marker", "the use marker is in use and nobody holds it");
      m.orphanSeen = true;
    } else {
      m.orphanSeen = false;
    }
  }
  return true;
}
