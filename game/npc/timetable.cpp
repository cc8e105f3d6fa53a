/*
 * Reads timetables and sub-routes from JSON into plain records that name their points, and later
 * turns those names into scene objects on a character's patrol components. Loading comes first,
 * then a lookup such as the one from SceneLookup, then the Apply methods, which report the names
 * they could not resolve. Because the book keeps names and not objects, one loaded book can serve
 * many characters.
 */
#include "game/npc/timetable.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "game/npc/npc_move.h"

using nlohmann::json;

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

bool TimetableBook::LoadText(std::string_view text, std::string* error) {
  // With exceptions off, a syntax error yields a discarded value, which the next test catches.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (error) *error = "timetables: not a JSON object";
    return false;
  }
  // Everything is built in locals and moved into the members at the end, so text rejected as not
  // being a JSON object leaves the loaded book as it was.
  std::vector<Timetable> tables;
  for (const json& t : doc.value("timetables", json::array())) {
    if (!t.is_object()) continue;
    Timetable tt;
    tt.name = t.value("name", "");
    for (const json& r : t.value("routeList", json::array())) {
      if (!r.is_object()) continue;
      Route route;
      route.name = r.value("name", "");
      // The "Minute" fields are held to 0..23 and the "Seconds" fields to 0..59: 24 becomes 23 and
      // 75 becomes 59.
      route.startMinute = Clamp(r.value("startMinute", 0), 0, 23);
      route.startSeconds = Clamp(r.value("startSeconds", 0), 0, 59);
      route.endMinute = Clamp(r.value("endMinute", 0), 0, 23);
      route.endSeconds = Clamp(r.value("endSeconds", 0), 0, 59);
      for (const json& b : r.value("routeBase", json::array())) {
        if (!b.is_object()) continue;
        Point p;
        p.target = b.value("target", "");
        p.interval = b.value("interval", 0.0f);
        if (p.interval < 0) p.interval = 0;
        const int action = b.value("intervalAction", 0);
        // The number is checked before the cast, so that -1 or kActionModeCount becomes IDLE and
        // not an enum value without a meaning.
        p.intervalAction = action >= 0 && action < kActionModeCount ? static_cast<ActionMode>(action) : ActionMode::IDLE;
        route.routeBase.push_back(std::move(p));
      }
      tt.routeList.push_back(std::move(route));
    }
    tables.push_back(std::move(tt));
  }
  std::vector<SubRoute> subs;
  for (const json& s : doc.value("subRoutes", json::array())) {
    if (!s.is_object()) continue;
    SubRoute sub;
    sub.name = s.value("name", "");
    sub.loop = s.value("loop", false);
    for (const json& step : s.value("subRouteList", json::array())) {
      std::vector<std::string> alternatives;
      if (step.is_object())
        for (const json& b : step.value("subRouteBase", json::array()))
          if (b.is_object()) alternatives.push_back(b.value("target", ""));
      // A step that is not an object is still added, as an empty list; ApplySubRoutes drops it
      // later.
      sub.subRouteList.push_back(std::move(alternatives));
    }
    subs.push_back(std::move(sub));
  }
  timetables_ = std::move(tables);
  subRoutes_ = std::move(subs);
  return true;
}

bool TimetableBook::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // An empty file also fails here, as empty text is not valid JSON.
  if (!LoadText(ss.str(), error)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

const TimetableBook::Timetable* TimetableBook::FindTimetable(std::string_view name) const {
  // The first match wins when names repeat. The pointer leads into the vector, so it holds only
  // until the next successful load.
  for (const Timetable& t : timetables_)
    if (t.name == name) return &t;
  return nullptr;
}

const TimetableBook::SubRoute* TimetableBook::FindSubRoute(std::string_view name) const {
  for (const SubRoute& s : subRoutes_)
    if (s.name == name) return &s;
  return nullptr;
}

TimetableBook::PointLookup TimetableBook::SceneLookup(bw::Runtime& rt) {
  // The index is shared with the returned function and lives as long as that does. It is a
  // snapshot: objects created or renamed later are not found under their new names.
  auto index = std::make_shared<std::unordered_map<std::string, bw::Ref<bw::GameObject>>>();
  // emplace keeps the first object of a name and ignores later ones with the same name.
  for (bw::GameObject* go : rt.AllObjects()) index->emplace(go->name(), go);
  return [index](const std::string& name) -> bw::GameObject* {
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second.get();
  };
}

std::vector<std::string> TimetableBook::ApplyTimetable(std::string_view name, NpcPatrol& patrol,
                                                       const PointLookup& points, bool* found) const {
  std::vector<std::string> missing;
  const Timetable* t = FindTimetable(name);
  if (found) *found = t != nullptr;
  // An unknown name leaves the patrol untouched and returns an empty list, just as full success
  // does; only `found` tells the two apart.
  if (!t) return missing;
  patrol.routeList.clear();
  for (const Route& r : t->routeList) {
    RouteList route;
    route.startMinute = r.startMinute;
    route.startSeconds = r.startSeconds;
    route.endMinute = r.endMinute;
    route.endSeconds = r.endSeconds;
    for (const Point& p : r.routeBase) {
      // An empty lookup function resolves nothing, so each point is then reported as missing.
      bw::GameObject* go = points ? points(p.target) : nullptr;
      if (!go) {
        missing.push_back(p.target);
        continue;
      }
      route.routeBase.push_back(RouteBase{go, p.interval, p.intervalAction});
    }
    // The route is added even if none of its points was found, so route positions still match the
    // timetable.
    patrol.routeList.push_back(std::move(route));
  }
  // The old position and timers belonged to the replaced list; an old index could lie beyond the
  // end of a shorter one.
  patrol.route = 0;
  patrol.routeNum = 0;
  patrol.arrival = false;
  patrol.inMove = false;
  patrol.interval = 0;
  patrol.setInterval = 0;
  return missing;
}

std::vector<std::string> TimetableBook::ApplySubRoutes(const std::vector<std::string>& names, NpcSubPatrol& sub,
                                                       const PointLookup& points) const {
  std::vector<std::string> missing;
  sub.routeList.clear();
  for (const std::string& name : names) {
    SubRouteListBase area;
    if (const SubRoute* s = FindSubRoute(name)) {
      area.loop = s->loop;
      for (const auto& step : s->subRouteList) {
        SubRouteList list;
        for (const std::string& target : step) {
          if (bw::GameObject* go = points ? points(target) : nullptr) list.subRouteBase.push_back(SubRouteBase{go});
          else missing.push_back(target);
        }
        // A step whose points are all missing is dropped, so that it is not walked in place.
        if (!list.subRouteBase.empty()) area.subRouteList.push_back(std::move(list));
      }
    } else {
      // The result mixes route names and point names. The empty area is still added below, so
      // areas line up with `names`: for A and an unknown B, index 1 is an area without steps.
      missing.push_back(name);
    }
    sub.routeList.push_back(std::move(area));
  }
  return missing;
}
