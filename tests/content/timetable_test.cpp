// Daily timetables and area sub-routes: every person's timetable exists, covers the day in order,
// walks only to points the campus provides, and never sends two people to one seat at once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/core/layers.h"
#include "game/core/content_names.h"

using content_test::LoadJson;
using nlohmann::json;

namespace {

int Minutes(const json& r, const char* hour, const char* minute) { return r[hour].get<int>() * 60 + r[minute].get<int>(); }

class Timetables : public ::testing::Test {
 protected:
  void SetUp() override {
    people = LoadJson("people/people.json");
    tt = LoadJson("people/timetables.json");
    points = LoadJson("scenes/points.json");
    ASSERT_FALSE(people.is_discarded());
    ASSERT_FALSE(tt.is_discarded()) << "content/people/timetables.json does not parse";
    ASSERT_FALSE(points.is_discarded()) << "content/scenes/points.json does not parse";
    for (const json& t : tt["timetables"]) byName[t.value("name", "")] = &t;
    for (const json& p : points["points"]) pointTag[p.value("name", "")] = p.value("tag", "");
  }
  json people, tt, points;
  std::map<std::string, const json*> byName;
  std::map<std::string, std::string> pointTag;
};

TEST_F(Timetables, EveryPersonNamesAnExistingTimetable) {
  for (const json& p : people["persons"]) {
    const std::string name = p.value("timetable", "");
    EXPECT_TRUE(byName.count(name)) << "pid " << p["npcData"]["pid"] << " names timetable '" << name << "'";
  }
  EXPECT_EQ(byName.size(), tt["timetables"].size()) << "timetable names are unique";
}

TEST_F(Timetables, RoutesCoverTheDayInOrder) {
  for (const auto& [name, t] : byName) {
    SCOPED_TRACE(name);
    const json& routes = (*t)["routeList"];
    ASSERT_FALSE(routes.empty());
    int previousEnd = -1;
    for (const json& r : routes) {
      for (const char* f : {"startMinute", "endMinute"}) {
        EXPECT_GE(r[f].get<int>(), 0);
        EXPECT_LE(r[f].get<int>(), 23);
      }
      for (const char* f : {"startSeconds", "endSeconds"}) {
        EXPECT_GE(r[f].get<int>(), 0);
        EXPECT_LE(r[f].get<int>(), 59);
      }
      const int start = Minutes(r, "startMinute", "startSeconds");
      const int end = Minutes(r, "endMinute", "endSeconds");
      EXPECT_LE(start, end) << r.value("name", "");
      // A route ends when the clock reaches its end, so the ends must rise through the day:
      // a route ending earlier than the one before would be skipped at once.
      EXPECT_GT(end, previousEnd) << r.value("name", "");
      previousEnd = end;
      ASSERT_FALSE(r["routeBase"].empty()) << r.value("name", "");
      for (const json& b : r["routeBase"]) {
        EXPECT_GE(b["interval"].get<float>(), 0.0f);
        EXPECT_GE(b["intervalAction"].get<int>(), 0);
        EXPECT_LE(b["intervalAction"].get<int>(), 13);
      }
    }
    // The last route of the day runs to the last minute, so that the day wraps to the first.
    EXPECT_EQ(previousEnd, 23 * 60 + 59);
  }
}

TEST_F(Timetables, EveryPointIsOneTheCampusProvides) {
  std::set<std::string> missing;
  for (const auto& [name, t] : byName)
    for (const json& r : (*t)["routeList"])
      for (const json& b : r["routeBase"])
        if (!pointTag.count(b.value("target", ""))) missing.insert(b.value("target", ""));
  for (const json& s : tt["subRoutes"])
    for (const json& step : s["subRouteList"])
      for (const json& b : step["subRouteBase"])
        if (!pointTag.count(b.value("target", ""))) missing.insert(b.value("target", ""));
  std::string list;
  for (const auto& m : missing) list += " " + m;
  EXPECT_TRUE(missing.empty()) << "points not in content/scenes/points.json:" << list;
}

TEST_F(Timetables, SeatsAtTheEndOfARouteHoldOnePersonAtATime) {
  // A stay point holds one character; the last point of a route is taken without asking,
  // so two people whose routes overlap in time must not end at the same seat.
  struct Use {
    int start, end;
    std::string who;
  };
  std::map<std::string, std::vector<Use>> uses;
  for (const auto& [name, t] : byName) {
    int previousEnd = 0;
    for (const json& r : (*t)["routeList"]) {
      const int end = Minutes(r, "endMinute", "endSeconds");
      const std::string seat = r["routeBase"].back().value("target", "");
      if (pointTag[seat] == "StayPoint") uses[seat].push_back({previousEnd, end, name});
      previousEnd = end;
    }
  }
  for (auto& [seat, list] : uses)
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (list[i].who == list[j].who) continue;
        const bool overlap = list[i].start < list[j].end && list[j].start < list[i].end;
        EXPECT_FALSE(overlap) << seat << " is taken by " << list[i].who << " and " << list[j].who;
      }
}

TEST_F(Timetables, TheFourAreaSubRoutesInOrder) {
  const std::vector<std::string> expected = {"SubState_Pool", "SubState_Ground", "SubState_Gym",
                                             "SubState_Caffeteria"};
  const json& subs = tt["subRoutes"];
  ASSERT_EQ(subs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(subs[i].value("name", ""), expected[i]);
    ASSERT_FALSE(subs[i]["subRouteList"].empty());
    EXPECT_TRUE(subs[i]["loop"].is_boolean());
    for (const json& step : subs[i]["subRouteList"]) EXPECT_FALSE(step["subRouteBase"].empty()) << expected[i];
  }
  for (const json& p : people["persons"]) {
    std::vector<std::string> names;
    for (const json& n : p["subRoutes"]) names.push_back(n.get<std::string>());
    EXPECT_EQ(names, expected) << "pid " << p["npcData"]["pid"];
  }
}

TEST(CampusPoints, NamesAreUniqueAndTagsKnown) {
  game::RegisterGameTagsAndLayers();
  json doc = LoadJson("scenes/points.json");
  ASSERT_FALSE(doc.is_discarded());
  std::set<std::string> names;
  std::map<std::string, int> perTag;
  for (const char* list : {"points", "volumes"})
    for (const json& p : doc[list]) {
      const std::string name = p.value("name", "");
      const std::string tag = p.value("tag", "");
      EXPECT_FALSE(name.empty());
      if (std::string(list) == "points") {
        EXPECT_TRUE(names.insert(name).second) << "duplicate point " << name;
      }
      EXPECT_TRUE(tag == "Untagged" || bw::Tags::Exists(tag)) << name << " has unknown tag " << tag;
      ++perTag[tag];
    }
  // What idle thinking and the needs search for by tag.
  for (const char* tag : {"StayPoint", "Caffe", "Toilet_L", "Toilet_M", "Toilet_D", "ActionPoint", "ShopPoint",
                          "Locker", "SubState", "Pool"})
    EXPECT_GT(perTag[tag], 0) << "no point tagged " << tag;
  EXPECT_EQ(perTag["SubState"], 4);
}

}  // namespace
