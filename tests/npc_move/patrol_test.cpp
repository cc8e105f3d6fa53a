// The timetable patrol and the area sub-routes: when routes end (on the 24-hour circle),
// lingering before a route's start, the last point's seat, the walk back, the wrap to the
// first route, and the sub-routes walked after entering an area volume.
#include <string>
#include <vector>

#include "npc_move/move_fixture.h"

namespace {

RouteList Route(int startH, int startM, int endH, int endM, std::vector<RouteBase> points) {
  RouteList r;
  r.startMinute = startH;
  r.startSeconds = startM;
  r.endMinute = endH;
  r.endSeconds = endM;
  r.routeBase = std::move(points);
  return r;
}

int At(int h, int m) { return DayClock::Of(h, m); }

}  // namespace

TEST(DayClockTest, TimesOfDayCompareOnTheCircle) {
  EXPECT_EQ(DayClock::Of(23, 40), 1420);
  EXPECT_EQ(DayClock::Of(24, 40), 40);
  EXPECT_TRUE(DayClock::InStretch(At(23, 0), At(22, 0), At(6, 0)));
  EXPECT_TRUE(DayClock::InStretch(At(1, 0), At(22, 0), At(6, 0)));
  EXPECT_FALSE(DayClock::InStretch(At(6, 0), At(22, 0), At(6, 0)));
  EXPECT_FALSE(DayClock::InStretch(At(12, 0), At(12, 0), At(12, 0))) << "an empty stretch";
  // A sub-route entered at 23:40 ends at 00:40, not at once.
  EXPECT_FALSE(DayClock::Reached(At(23, 40), At(0, 40)));
  EXPECT_FALSE(DayClock::Reached(At(0, 39), At(0, 40)));
  EXPECT_TRUE(DayClock::Reached(At(0, 40), At(0, 40)));
  EXPECT_TRUE(DayClock::Reached(At(1, 10), At(0, 40)));
}

// Which route is over at which time of day. The stretch of a route runs from the end of
// the route before it to its own end.
TEST(RouteOverTest, ARouteIsOverOnceTheClockLeavesItsStretch) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ends;  // end times of the routes, in order
    int route;
    int now;
    bool over;
  };
  const Case cases[] = {
      // A school day whose last route ends at 23:59.
      {"arrival at 7:50", {{8, 30}, {15, 0}, {23, 59}}, 0, At(7, 50), false},
      {"arrival at 8:30", {{8, 30}, {15, 0}, {23, 59}}, 0, At(8, 30), true},
      {"classes at 9:00", {{8, 30}, {15, 0}, {23, 59}}, 1, At(9, 0), false},
      {"evening at 23:58", {{8, 30}, {15, 0}, {23, 59}}, 2, At(23, 58), false},
      {"evening at 23:59", {{8, 30}, {15, 0}, {23, 59}}, 2, At(23, 59), true},
      {"arrival at 23:59 (the next day's)", {{8, 30}, {15, 0}, {23, 59}}, 0, At(23, 59), false},
      {"classes at 23:59 (behind the clock)", {{8, 30}, {15, 0}, {23, 59}}, 1, At(23, 59), true},
      {"arrival at 0:10", {{8, 30}, {15, 0}, {23, 59}}, 0, At(0, 10), false},
      // A night route through midnight.
      {"night at 23:00", {{22, 0}, {6, 0}}, 1, At(23, 0), false},
      {"night at 2:00", {{22, 0}, {6, 0}}, 1, At(2, 0), false},
      {"night at 6:00", {{22, 0}, {6, 0}}, 1, At(6, 0), true},
      {"day at 23:00", {{22, 0}, {6, 0}}, 0, At(23, 0), true},
      {"day at 12:00", {{22, 0}, {6, 0}}, 0, At(12, 0), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NpcPatrol p;
    for (auto [h, m] : k.ends) p.routeList.push_back(Route(h, m == 0 ? 0 : m - 1, h, m, {}));
    p.route = k.route;
    EXPECT_EQ(p.RouteOver(k.now), k.over);
  }
}

// A timetable of one route restarts it each day when the clock crosses its end.
TEST(RouteOverTest, ASingleRouteRestartsWhenTheClockCrossesItsEnd) {
  NpcPatrol p;
  p.routeList.push_back(Route(8, 0, 17, 0, {}));
  EXPECT_FALSE(p.RouteOver(At(16, 58)));
  EXPECT_FALSE(p.RouteOver(At(16, 59)));
  EXPECT_TRUE(p.RouteOver(At(17, 0)));
  EXPECT_FALSE(p.RouteOver(At(17, 1)));
  EXPECT_FALSE(p.RouteOver(At(23, 59)));
  EXPECT_FALSE(p.RouteOver(At(16, 0)));
  EXPECT_TRUE(p.RouteOver(At(17, 30))) << "crossed while the check did not run";
}

class PatrolTest : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    a = Point("Corridor", "Untagged", {-8, 0, 0});
    b = Point("Window", "Untagged", {-8, 0, 8});
    seat = Seat("Desk_1A_00", {4, 0, 6});
    seatB = Seat("Desk_1A_01", {4, 0, -6});
  }
  Chara Student(int pid, bw::Vec3 pos) {
    Chara c = Make(pid, pos);
    c.go->GetComponent<NpcTalk>()->talkInterval = 1e6f;  // no chats on the way
    return c;
  }
  bw::GameObject *a = nullptr, *b = nullptr;
  StayPoint *seat = nullptr, *seatB = nullptr;
};

// Before the start time the character lingers at each point for a random time up to the
// point's interval; from the start time on it walks the points without lingering, takes
// its seat at the last point, and moves to the next route at the end time.
TEST_F(PatrolTest, LingersBeforeTheStartWalksAfterAndSitsAtTheLastPoint) {
  struct Case {
    int hour, minute;
    bool lingers;
  };
  const Case cases[] = {{7, 30, true}, {8, 0, false}, {8, 20, false}};
  int pid = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.hour) + ":" + std::to_string(k.minute));
    SetClock(k.hour, k.minute);
    Chara c = Student(pid++, {-6, 0, -6});
    c.go->GetComponent<NpcPatrol>()->routeList = {Route(8, 0, 8, 30, {{a, 6, ActionMode::IDLE}, {b, 6, ActionMode::IDLE},
                                                      {seat->gameObject(), 0, ActionMode::IDLE}}),
                                  Route(8, 30, 23, 59, {{seatB->gameObject(), 0, ActionMode::IDLE}})};
    NpcPatrol& p = *c.go->GetComponent<NpcPatrol>();
    ASSERT_TRUE(Until([&] { return p.arrival; }, 15)) << "reaches the first point";
    Frames(1);
    if (k.lingers) {
      EXPECT_GT(p.setInterval, 0.0f);
      EXPECT_LE(p.setInterval, 6.0f);
      EXPECT_EQ(p.routeNum, 0);
      EXPECT_FALSE(p.run);
      EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE) << "the point's activity";
      const float linger = p.setInterval;
      Seconds(linger - 0.2f);
      EXPECT_EQ(p.routeNum, 0) << "still lingering";
      Seconds(0.4f);
    } else {
      EXPECT_EQ(p.setInterval, 0.0f);
    }
    EXPECT_GE(p.routeNum, 1) << "on to the next point";
    ASSERT_TRUE(Until([&] { return c.nb->actionMode == ActionMode::STAY; }, 40));
    EXPECT_EQ(seat->nb.get(), c.nb);
    EXPECT_FALSE(p.inPatrol) << "at the route's last point";
    EXPECT_EQ(seat->totalTime, NpcMove::SEAT_TIME);
    Seconds(5);
    EXPECT_EQ(c.nb->actionMode, ActionMode::STAY) << "seated until the end time";
    EXPECT_EQ(p.route, 0);

    SetClock(8, 30);
    Frames(1);
    EXPECT_EQ(p.route, 1);
    EXPECT_EQ(p.routeNum, 0);
    EXPECT_TRUE(p.inPatrol);
    ASSERT_TRUE(Until([&] { return seatB->nb.get() == c.nb; }, 30)) << "on to the next route's seat";
    EXPECT_FALSE(seat->holding()) << "the old seat was freed";
    rt->DestroyImmediate(c.go);
    Frames(1);
  }
}

// At the end of the last route the timetable wraps to the first; a route that runs past
// midnight keeps the character where it is.
TEST_F(PatrolTest, TheDayWrapsAndANightRouteRunsThroughMidnight) {
  SetClock(21, 50);
  Chara c = Student(1, {0, 0, 0});
  c.go->GetComponent<NpcPatrol>()->routeList = {Route(6, 0, 22, 0, {{seat->gameObject(), 0, ActionMode::IDLE}}),
                                Route(22, 0, 6, 0, {{seatB->gameObject(), 0, ActionMode::IDLE}})};
  NpcPatrol& p = *c.go->GetComponent<NpcPatrol>();
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 20));
  SetClock(22, 0);
  ASSERT_TRUE(Until([&] { return seatB->nb.get() == c.nb; }, 30));
  EXPECT_EQ(p.route, 1);
  for (auto [h, m] : std::vector<std::pair<int, int>>{{23, 0}, {23, 59}, {0, 0}, {3, 0}, {5, 59}}) {
    SCOPED_TRACE(std::to_string(h) + ":" + std::to_string(m));
    SetClock(h, m);
    Seconds(1);
    EXPECT_EQ(p.route, 1);
    EXPECT_EQ(c.nb->actionMode, ActionMode::STAY);
    EXPECT_EQ(seatB->nb.get(), c.nb);
  }
  SetClock(6, 0);
  Frames(1);
  EXPECT_EQ(p.route, 0) << "the last route's end wraps to the first";
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 30));
}

// A day started late takes up the route of the hour, not the first of the timetable; a
// character kept at an old route's point past several routes goes on to the route of the hour.
TEST_F(PatrolTest, ALateStartOrALongAbsenceTakesUpTheRouteOfTheHour) {
  SetClock(12, 0);
  Chara c = Student(1, {0, 0, 0});
  NpcPatrol& p = *c.go->GetComponent<NpcPatrol>();
  p.routeList = {Route(6, 0, 8, 0, {{a, 0, ActionMode::IDLE}}), Route(8, 0, 10, 0, {{b, 0, ActionMode::IDLE}}),
                 Route(10, 0, 23, 0, {{seatB->gameObject(), 0, ActionMode::IDLE}}),
                 Route(23, 0, 6, 0, {{seat->gameObject(), 0, ActionMode::IDLE}})};
  Frames(2);
  EXPECT_EQ(p.route, 2);
  EXPECT_EQ(c.nb->target.get(), seatB->gameObject());
  ASSERT_TRUE(Until([&] { return seatB->nb.get() == c.nb; }, 30));
  // 23:00: the next route, as every day.
  SetClock(23, 0);
  Frames(1);
  EXPECT_EQ(p.route, 3);
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 30));
  // Back at 9:00 after the morning route was over: on to the route of 9:00.
  SetClock(9, 0);
  Frames(1);
  EXPECT_EQ(p.route, 1) << "the 6:00 to 8:00 route is passed by";
}

// A character still walking the points of a route when its time ends leaves them for the
// next route, instead of arriving late everywhere after.
TEST_F(PatrolTest, AWalkAlongARouteWhoseTimeIsOverGoesOnToTheNextRoute) {
  SetClock(8, 58);
  Chara c = Student(1, {4, 0, 6});
  NpcPatrol& p = *c.go->GetComponent<NpcPatrol>();
  p.routeList = {Route(8, 0, 9, 0, {{a, 0, ActionMode::IDLE}, {b, 0, ActionMode::IDLE}}),
                 Route(9, 0, 23, 0, {{seatB->gameObject(), 0, ActionMode::IDLE}})};
  Frames(2);
  EXPECT_EQ(c.nb->target.get(), a);
  SetClock(9, 0);
  Frames(2);
  EXPECT_EQ(p.route, 1);
  EXPECT_EQ(p.routeNum, 0);
  EXPECT_EQ(c.nb->target.get(), seatB->gameObject()) << "the corridor and the window are left out";
  ASSERT_TRUE(Until([&] { return seatB->nb.get() == c.nb; }, 30));
}

// At its last point a character drawn away walks back at the one-shot speed 3.
TEST_F(PatrolTest, DrawnAwayFromTheLastPointItWalksBack) {
  SetClock(12, 0);
  Chara c = Student(1, {0, 0, 0});
  c.go->GetComponent<NpcPatrol>()->routeList = {Route(8, 0, 23, 59, {{seat->gameObject(), 0, ActionMode::IDLE}})};
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 20));
  c.go->SendMessage("BehaviourForced");  // something more urgent took it away, now over
  EXPECT_EQ(c.nb->actionMode, ActionMode::IDLE);
  c.go->transform().SetPosition({-8, 0.1f, -6});
  Frames(1);
  EXPECT_EQ(c.nb->actionMode, ActionMode::MOVE);
  EXPECT_EQ(c.nb->target.get(), seat->gameObject());
  EXPECT_FLOAT_EQ(c.nb->speed, NpcPatrol::RETURN_SPEED);
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 20));
}

// Two timetables ending at one seat at the same time: the first to arrive sits, the other
// does not take the seat while it is held.
TEST_F(PatrolTest, TwoCharactersNeverShareASeat) {
  SetClock(12, 0);
  Chara first = Student(1, {2, 0, 6});
  Chara second = Student(2, {-8, 0, 6});
  for (Chara* c : {&first, &second})
    c->go->GetComponent<NpcPatrol>()->routeList = {Route(8, 0, 23, 59, {{seat->gameObject(), 0, ActionMode::IDLE}})};
  ASSERT_TRUE(Until([&] { return seat->nb.get() == first.nb; }, 10));
  for (int i = 0; i < 60 * 20; ++i) {
    Frames(1);
    ASSERT_EQ(seat->nb.get(), first.nb);
    ASSERT_NE(second.nb->actionMode, ActionMode::STAY);
  }
}

// Entering an area volume starts its sub-route: a counter that sells, then a seat where
// the food is eaten; the sub-route ends after its last step and the timetable resumes.
TEST_F(PatrolTest, AnAreaSubRouteBuysThenEatsThenEnds) {
  SetClock(12, 0);
  StayPoint* counter = Seat("Caffe_Counter_00", {6, 0, -6}, "ActionPoint", AnimName::NONE, 1);
  counter->gameObject()->AddComponent<NpcItemBuy>()->item.emplace_back(Goods("パン", "Bread"));
  StayPoint* table = Seat("Caffe_Seat_00", {-6, 0, -6}, "StayPoint", AnimName::IsSit, 20);
  bw::GameObject* area = Point("SubState_Caffeteria", "SubState", {0, 0, 0});
  area->AddComponent<bw::BoxCollider>()->size = bw::Vec3(2, 2, 2);
  area->GetComponent<bw::BoxCollider>()->isTrigger = true;

  Chara c = Student(1, {0, 0, 9});
  c.go->GetComponent<NpcSubPatrol>()->routeList.resize(4);
  c.go->GetComponent<NpcSubPatrol>()->routeList[3] = SubRouteListBase{
      false, {SubRouteList{{SubRouteBase{counter->gameObject()}}}, SubRouteList{{SubRouteBase{table->gameObject()}}}}};
  Frames(1);
  c.nb->patrolOFF = true;
  c.nb->StopPatrol();
  c.go->transform().SetPosition({0, 0, 0});  // walks in
  Frames(2);
  ASSERT_TRUE(c.nb->inSubState);
  EXPECT_EQ(c.nb->npcSubPatrol->route, 3);
  EXPECT_EQ(c.nb->npcSubPatrol->endTime, 13 * 60.0f);
  ASSERT_TRUE(Until([&] { return counter->nb.get() == c.nb; }, 15)) << "the counter";
  ASSERT_TRUE(c.nb->pickupHandR);
  EXPECT_EQ(c.nb->ActionTextValue(), "Bread Plaease");
  ASSERT_TRUE(Until([&] { return table->nb.get() == c.nb; }, 20)) << "then a seat";
  EXPECT_TRUE(c.anim->GetBool("IsEat"));
  // Eating ends the stay (EndEat sets IDLE); the non-looping route then ends.
  c.nb->EndEat();
  Frames(2);
  EXPECT_FALSE(c.nb->inSubState);
  EXPECT_EQ(c.nb->npcSubPatrol->routeNum, -1);
  EXPECT_FALSE(c.nb->patrolOFF) << "the timetable resumes";
  EXPECT_FALSE(c.nb->npcPatrol->pouse);
}

// A sub-route entered at 23:40 runs through midnight to 00:40; a looping route starts over.
TEST_F(PatrolTest, ASubRouteRunsThroughMidnightToItsEnd) {
  bw::GameObject* lane = Point("Pool_Lane", "Untagged", {6, 0, 0});
  bw::GameObject* side = Point("Pool_Side", "Untagged", {-6, 0, 0});
  Chara c = Student(1, {0, 0, 0});
  Frames(1);
  SetClock(23, 40);
  NpcSubPatrol& sub = *c.nb->npcSubPatrol;
  sub.routeList = {SubRouteListBase{true, {SubRouteList{{SubRouteBase{lane}}}, SubRouteList{{SubRouteBase{side}}}}}};
  sub.route = 0;
  sub.routeNum = -1;
  sub.endTime = 40;  // what entering the volume at 23:40 gives
  c.nb->inSubState = true;
  c.nb->patrolOFF = true;
  c.nb->StopPatrol();
  std::vector<bw::GameObject*> visited;
  for (auto [h, m] : std::vector<std::pair<int, int>>{{23, 40}, {23, 59}, {0, 10}, {0, 39}}) {
    SCOPED_TRACE(std::to_string(h) + ":" + std::to_string(m));
    SetClock(h, m);
    ASSERT_TRUE(Until([&] { return c.nb->actionMode == ActionMode::MOVE; }, 2));
    EXPECT_TRUE(c.nb->inSubState);
    visited.push_back(c.nb->target.get());
    ASSERT_TRUE(Until([&] { return c.nb->actionMode != ActionMode::MOVE; }, 15));
  }
  EXPECT_EQ(visited, (std::vector<bw::GameObject*>{lane, side, lane, side})) << "looping";
  SetClock(0, 40);
  ASSERT_TRUE(Until([&] { return !c.nb->inSubState; }, 2));
  EXPECT_EQ(sub.endTime, 0);
}

// A timetable point no path reaches is given up and passed by: the character goes on to
// the route's next point instead of standing about.
TEST_F(PatrolTest, AnUnreachablePointOfARouteIsPassedBy) {
  SetClock(12, 0);
  bw::GameObject* roof = Point("Roof", "StayPoint", {60, 0, 60}, true);  // off the mesh
  Chara c = Student(1, {0, 0, 0});
  c.go->GetComponent<NpcPatrol>()->routeList = {
      Route(8, 0, 23, 59, {{roof, 0, ActionMode::IDLE}, {seat->gameObject(), 0, ActionMode::IDLE}})};
  ASSERT_TRUE(Until([&] { return seat->nb.get() == c.nb; }, 20));
  EXPECT_FALSE(roof->GetComponent<UseObject>()->inUse);
}
