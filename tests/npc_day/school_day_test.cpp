// The rest of the campus's school day, after the morning: one day from 7:30 to the evening,
// looked at near the end of each period (lessons, lunch, clubs, going home, the evening). By then the characters are on the timetable's route for the time of day, and most of
// them have reached its last point (a desk, a cafeteria seat, the pool side, home), unless a
// need, a chat or an area route drew them away; nobody walks without progress on the way.
#include <gtest/gtest.h>

#include <iterator>

#include <cmath>
#include <string>

#include "../game_scene/game_scene_fixture.h"
#include "engine/platform/platform.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_invariants.h"
#include "game/npc/npc_move.h"
#include "game/npc/npc_vital.h"
#include "game/population/npc_manager.h"
#include "game/world/time_manager.h"

using game_scene_test::SceneRun;

namespace {

struct Period {
  const char* name;
  int checkHour, checkMinute;
  int minShare;  // percent of the characters at least at their route's last point by then
};

float Flat(bw::Vec3 a, bw::Vec3 b) {
  a.y = b.y = 0;
  return glm::length(a - b);
}

// Drawn off the timetable by something the day allows.
bool Distracted(const NpcBehaviour& nb) {
  const bool hungry = nb.npcVital && nb.npcVital->vHungry && nb.npcVital->vHungry->hungry;
  return nb.inToilet || nb.inSubState || nb.inDesire || nb.inJealousy || hungry || nb.patrolOFF ||
         nb.actionMode == ActionMode::TALK || nb.actionMode == ActionMode::TOILET;
}

struct Share {
  int characters = 0, there = 0, onTheWay = 0, distracted = 0;
  std::string away;
};

// The target is one of the points of the character's current route.
bool OnItsRoute(const NpcBehaviour& nb, const NpcPatrol& patrol) {
  const bw::GameObject* t = nb.target.get();
  if (!t) return false;
  for (const RouteBase& p : patrol.routeList[static_cast<size_t>(patrol.route)].routeBase)
    if (p.target.get() == t) return true;
  return false;
}

// Where the characters are now against the route of their timetable for the time of day.
Share AtTheirPoints(SceneRun& run, int now) {
  Share s;
  for (auto& ref : run.pm->npc) {
    bw::GameObject* go = ref.get();
    if (!go || !go->activeInHierarchy()) continue;
    auto* nb = go->GetComponent<NpcBehaviour>();
    NpcPatrol* patrol = nb ? nb->npcPatrol.get() : nullptr;
    if (!patrol || patrol->routeList.empty()) continue;
    ++s.characters;
    // On the route of this time of day (unless taken off the timetable for now).
    const size_t n = patrol->routeList.size();
    const RouteList& route = patrol->routeList[static_cast<size_t>(patrol->route)];
    const RouteList& before = patrol->routeList[(static_cast<size_t>(patrol->route) + n - 1) % n];
    if (!nb->patrolOFF) {
      EXPECT_TRUE(DayClock::InStretch(now, before.end(), route.end()))
          << go->name() << " is on route " << patrol->route << " at " << now / 60 << ":" << now % 60;
    }
    bw::GameObject* last = patrol->LastPointTarget();
    const bool atLast =
        last && (Flat(last->transform().position(), go->transform().position()) <= nb->ArrivalDistance() + 0.5f ||
                 (nb->actionMode == ActionMode::STAY && nb->target.get() == last));
    if (atLast) {
      ++s.there;
    } else if (OnItsRoute(*nb, *patrol) && !nb->patrolOFF) {
      ++s.onTheWay;
    } else if (Distracted(*nb)) {
      ++s.distracted;
    } else {
      s.away += " " + go->name() + "(" + ToString(nb->actionMode) + (last ? " to " + last->name() : std::string()) + ")";
    }
  }
  return s;
}

// One school day from 7:30, the characters' rules checked after every frame, with a look at
// where everyone is near the end of each period.
TEST(SchoolDay, CharactersAreWhereTheirTimetablePutsThemAllDay) {
  const Period periods[] = {{"Lessons", 10, 35, 45}, {"Lunch", 13, 20, 5}, {"Clubs", 17, 30, 5},
                            {"GoingHome", 18, 58, 0}, {"Evening", 21, 50, 0}};
  SceneRun run;
  ASSERT_TRUE(run.loaded);
  run.RunLoading();
  auto* clock = run.manager->GetComponent<TimeManager>();
  ASSERT_NE(clock, nullptr);
  NpcInvariants rules;
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer the whole day takes longer than a test may: lessons and lunch.
  const size_t periodCount = 2;
#else
  const size_t periodCount = std::size(periods);
#endif
  for (size_t pi = 0; pi < periodCount; ++pi) {
    const Period& period = periods[pi];
    SCOPED_TRACE(period.name);
    const int until = period.checkHour * 60 + period.checkMinute;
    for (int f = 0; f < 15 * 60 * 60 && clock->setMinute * 60 + clock->setSeconds < until; ++f) {
      run.rt->Step();
      ASSERT_TRUE(rules.Check(*run.rt)) << rules.violation().Message();
    }
    ASSERT_EQ(clock->setMinute * 60 + clock->setSeconds, until);
    const Share s = AtTheirPoints(run, DayClock::Of(clock->setMinute, clock->setSeconds));
    ASSERT_EQ(s.characters, 51);
    // Everyone is at the route's last point, on the way along its points, or drawn away by a
    // need, a chat or an area route; nobody wanders off its day otherwise.
    // (Idle wandering while lingering at a point may take a few elsewhere for a moment.)
    EXPECT_GE((s.there + s.onTheWay + s.distracted) * 10, s.characters * 9) << "off their day:" << s.away;
    EXPECT_GE(s.there * 100, period.minShare * s.characters)
        << s.there << " of " << s.characters << " at their point, " << s.onTheWay << " on the way, " << s.distracted
        << " drawn away";
    std::printf("[%s %02d:%02d] of %d: %d at their route's last point, %d on the way, %d drawn away by needs, chats or areas\n",
                period.name, period.checkHour, period.checkMinute, s.characters, s.there, s.onTheWay, s.distracted);
  }
  std::printf("longest walk without progress: %.1f s\n", static_cast<double>(rules.longestStall()));
}

}  // namespace
