// The campus timetables as data, applied to characters, and a whole day of every
// timetable on the clock: each route comes once, in order, and the day wraps at 23:59.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/core/runtime.h"
#include "game/npc/npc_move.h"
#include "game/npc/timetable.h"

namespace {

std::string TimetablesFile() { return std::string(BW_SOURCE_DIR) + "/content/people/timetables.json"; }

}  // namespace

TEST(TimetableBookTest, AppliesANamedTimetableAndTheAreaRoutes) {
  TimetableBook book;
  std::string error;
  ASSERT_TRUE(book.LoadText(R"({
    "timetables": [{"name": "t", "routeList": [
      {"startMinute": 7, "startSeconds": 40, "endMinute": 8, "endSeconds": 30,
       "routeBase": [{"target": "Gate", "interval": 12.5, "intervalAction": 0},
                     {"target": "Nowhere", "interval": 1, "intervalAction": 0},
                     {"target": "Desk", "interval": 0, "intervalAction": 4}]}]}],
    "subRoutes": [{"name": "SubState_Pool", "loop": true,
                   "subRouteList": [{"subRouteBase": [{"target": "Gate"}, {"target": "Desk"}]},
                                    {"subRouteBase": [{"target": "Nowhere"}]}]}]})",
                            &error))
      << error;
  bw::Runtime rt;
  bw::GameObject* gate = rt.CreateObject("Gate");
  bw::GameObject* desk = rt.CreateObject("Desk");
  auto lookup = TimetableBook::SceneLookup(rt);
  NpcPatrol patrol;
  patrol.route = 3;
  bool found = false;
  auto missing = book.ApplyTimetable("t", patrol, lookup, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(missing, std::vector<std::string>{"Nowhere"});
  ASSERT_EQ(patrol.routeList.size(), 1u);
  const RouteList& r = patrol.routeList[0];
  EXPECT_EQ(r.start(), 7 * 60 + 40);
  EXPECT_EQ(r.end(), 8 * 60 + 30);
  ASSERT_EQ(r.routeBase.size(), 2u);
  EXPECT_EQ(r.routeBase[0].target.get(), gate);
  EXPECT_FLOAT_EQ(r.routeBase[0].interval, 12.5f);
  EXPECT_EQ(r.routeBase[1].target.get(), desk);
  EXPECT_EQ(r.routeBase[1].intervalAction, ActionMode::STAY);
  EXPECT_EQ(patrol.route, 0) << "starts at the first route";

  NpcSubPatrol sub;
  missing = book.ApplySubRoutes({"SubState_Pool", "SubState_Ground"}, sub, lookup);
  EXPECT_EQ(missing, (std::vector<std::string>{"Nowhere", "SubState_Ground"}));
  ASSERT_EQ(sub.routeList.size(), 2u);
  EXPECT_TRUE(sub.routeList[0].loop);
  ASSERT_EQ(sub.routeList[0].subRouteList.size(), 1u) << "a step with no point left is dropped";
  EXPECT_EQ(sub.routeList[0].subRouteList[0].subRouteBase.size(), 2u);
  EXPECT_TRUE(sub.routeList[1].subRouteList.empty());

  book.ApplyTimetable("unknown", patrol, lookup, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(patrol.routeList.size(), 1u) << "left as it was";
  EXPECT_FALSE(book.LoadText("[1, 2]", &error));
}

// Every timetable of the campus through one day, minute by minute from 00:00 on, checking
// the end the way the patrol does at a route's last point: the routes come in order, none
// is skipped, and 23:59 wraps to the first route without running through the others.
TEST(TimetableBookTest, EveryCampusTimetableRunsItsDayInOrder) {
  TimetableBook book;
  std::string error;
  ASSERT_TRUE(book.LoadFile(TimetablesFile(), &error)) << error;
  ASSERT_FALSE(book.timetables().empty());
  bw::Runtime rt;
  std::map<std::string, bw::GameObject*> made;
  auto lookup = [&](const std::string& n) -> bw::GameObject* {
    auto it = made.find(n);
    if (it == made.end()) it = made.emplace(n, rt.CreateObject(n)).first;
    return it->second;
  };
  for (const auto& t : book.timetables()) {
    SCOPED_TRACE(t.name);
    NpcPatrol p;
    EXPECT_TRUE(book.ApplyTimetable(t.name, p, lookup).empty());
    const int routes = static_cast<int>(p.routeList.size());
    ASSERT_GT(routes, 1);
    std::vector<int> order;
    for (int minute = 0; minute < DayClock::DAY; ++minute) {
      // The clock shows minute; the route it shows is over when the clock left its stretch.
      int steps = 0;
      while (p.RouteOver(minute) && steps++ < routes) {
        p.route = (p.route + 1) % routes;
        order.push_back(p.route);
      }
      ASSERT_LE(steps, 1) << "at most one route ends at " << minute / 60 << ":" << minute % 60;
    }
    // Route 0 runs from 23:59 to its end; then 1, 2, ... and back to 0 at 23:59.
    ASSERT_EQ(static_cast<int>(order.size()), routes);
    for (int i = 0; i < routes; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], (i + 1) % routes);
  }
}
