// The campus timetables as data ("people/timetables.json"): named daily timetables (routes
// of points with their times of day) and the area sub-routes, applied to a character's
// NpcPatrol and NpcSubPatrol with the points looked up by object name.
//
//   TimetableBook book;
//   book.LoadFile(contentDir + "/people/timetables.json", &error);
//   auto points = TimetableBook::SceneLookup(rt);
//   book.ApplyTimetable(person["timetable"], *patrol, points);
//   book.ApplySubRoutes(person["subRoutes"], *subPatrol, points);
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/npc/action_mode.h"

namespace bw {
class GameObject;
class Runtime;
}  // namespace bw
class NpcPatrol;
class NpcSubPatrol;

class TimetableBook {
 public:
  struct Point {
    std::string target;
    float interval = 0;
    ActionMode intervalAction = ActionMode::IDLE;
  };
  struct Route {
    std::string name;
    int startMinute = 0, startSeconds = 0, endMinute = 0, endSeconds = 0;
    std::vector<Point> routeBase;
  };
  struct Timetable {
    std::string name;
    std::vector<Route> routeList;
  };
  struct SubRoute {
    std::string name;
    bool loop = false;
    std::vector<std::vector<std::string>> subRouteList;  // the alternatives of each step
  };

  // A point's object by name, or null.
  using PointLookup = std::function<bw::GameObject*(const std::string&)>;

  // False (with the reason) when the text is not a timetables document.
  bool LoadText(std::string_view text, std::string* error = nullptr);
  bool LoadFile(const std::string& path, std::string* error = nullptr);

  const Timetable* FindTimetable(std::string_view name) const;
  const SubRoute* FindSubRoute(std::string_view name) const;
  const std::vector<Timetable>& timetables() const { return timetables_; }
  const std::vector<SubRoute>& subRoutes() const { return subRoutes_; }

  // Every object of the runtime by name (the first of a name), looked up once.
  static PointLookup SceneLookup(bw::Runtime& rt);

  // Replaces the patrol's routes by the named timetable and starts it at its first route.
  // Points not found are left out of their routes. Returns the names not found; false in
  // `found` when there is no such timetable (the patrol is left as it was).
  std::vector<std::string> ApplyTimetable(std::string_view name, NpcPatrol& patrol, const PointLookup& points,
                                          bool* found = nullptr) const;
  // The sub-routes named, in order (entry i is area i: pool, ground, gym, cafeteria). An
  // unknown name gives an empty area route. Returns the names (of points and of
  // sub-routes) not found.
  std::vector<std::string> ApplySubRoutes(const std::vector<std::string>& names, NpcSubPatrol& sub,
                                          const PointLookup& points) const;

 private:
  std::vector<Timetable> timetables_;
  std::vector<SubRoute> subRoutes_;
};
