// Writes the campus scene ("GameScene") and its materials as data:
//   campus_gen <content folder>
//     -> scenes/GameScene.json, materials/campus.json
// The layout is a Japanese high school and its neighbourhood: a three-storey school building
// (staff room, infirmary, toilets, three classrooms, laboratory, music and art rooms, stairs,
// rooftop), a cafeteria, a gym, a pool with changing rooms and a bath house, the sports ground,
// flower beds and benches; outside the gate a street, a town block with a shop and a police box,
// houses, a park, parking, a stable and a helipad.
//
// Every point the timetables use is listed in scenes/points.json; the generator places each of
// them and fails when one is missing, so the scene and the timetables cannot drift apart.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using J = nlohmann::ordered_json;

struct V3 {
  double x = 0, y = 0, z = 0;
};

J Arr(const V3& v) {
  auto r = [](double d) { return std::round(d * 1000.0) / 1000.0; };
  return J::array({r(v.x), r(v.y), r(v.z)});
}

J Object(const std::string& name, const V3& pos, double yaw = 0, const V3& scale = {1, 1, 1}) {
  J o;
  o["name"] = name;
  o["position"] = Arr(pos);
  if (yaw != 0) o["rotation"] = Arr({0, yaw, 0});
  if (scale.x != 1 || scale.y != 1 || scale.z != 1) o["scale"] = Arr(scale);
  return o;
}

void Add(J& parent, J child) { parent["children"].push_back(std::move(child)); }

// A box of scenery: centre, size, material; solid unless told otherwise.
J Box(const std::string& name, const V3& c, const V3& size, const std::string& mat, bool solid = true, double yaw = 0) {
  J o = Object(name, c, yaw, size);
  o["components"].push_back({{"type", "MeshRenderer"},
                             {"mesh", "Mesh/Cube"},
                             {"materials", J::array({"Material/Campus/" + mat})},
                             {"isStatic", true}});
  // Ground pieces (their top at ground level: the grass, the yard, the field, roads, the pool
  // deck) have nothing below to shade; left out of the shadow map they save filling it.
  if (c.y + size.y / 2 <= 0.1) o["components"].back()["castShadows"] = false;
  if (solid) o["components"].push_back({{"type", "BoxCollider"}});
  return o;
}

// Axis-aligned box from two corners.
J BoxAB(const std::string& name, const V3& a, const V3& b, const std::string& mat, bool solid = true) {
  return Box(name, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2},
             {std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)}, mat, solid);
}

J Volume(const std::string& name, const std::string& tag, const V3& a, const V3& b) {
  J o = Object(name, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
  o["tag"] = tag;
  o["layer"] = "Trigger";
  o["components"].push_back({{"type", "BoxCollider"},
                             {"isTrigger", true},
                             {"size", Arr({std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)})}});
  return o;
}

// --- points -----------------------------------------------------------------------

struct PointInfo {
  std::string tag;
  bool bag = false;
};
// The map pieces wait switched off in the file; the population loading switches them on one
// by one behind its progress bar; the navigation mesh is built from them all the same.
// (--active-map writes them on, for quick looks in tools.)
bool gMapActive = false;
std::map<std::string, PointInfo> gWanted;  // from points.json
std::set<std::string> gPlaced;
J gPoints;

void Point(const std::string& name, const V3& pos, double yaw = 0) {
  if (gPlaced.count(name)) {
    std::fprintf(stderr, "point %s placed twice\n", name.c_str());
    std::exit(1);
  }
  gPlaced.insert(name);
  J o = Object(name, pos, yaw);
  auto it = gWanted.find(name);
  const std::string tag = it == gWanted.end() ? "Untagged" : it->second.tag;
  if (tag != "Untagged") o["tag"] = tag;
  if (it != gWanted.end() && it->second.bag) Add(o, Object("BagSpot", {0.45, 0.0, -0.35}));
  Add(gPoints, std::move(o));
}

std::string N(const std::string& prefix, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "_%02d", i);
  return prefix + buf;
}

// --- the school building ------------------------------------------------------------

constexpr double kX0 = -40, kX1 = 40;  // building length along x
constexpr double kZ0 = 0, kZc = 3, kZ1 = 12;  // south wall, corridor wall, north wall
constexpr double kFloor = 4.0;

struct Room {
  double x0, x1;
  std::string name, floorMat;
};

// Wall along x at depth z from x0 to x1 on level y, with door gaps [g0, g1].
void WallX(J& parent, const std::string& name, double z, double x0, double x1, double y,
           const std::vector<std::pair<double, double>>& gaps, const std::string& mat, double h = 3.7,
           bool windows = false) {
  double x = x0;
  int k = 0;
  auto seg = [&](double a, double b) {
    if (b - a < 0.05) return;
    if (windows) {
      Add(parent, BoxAB(name + "_" + std::to_string(k++), {a, y, z - 0.1}, {b, y + 1.0, z + 0.1}, mat));
      Add(parent, BoxAB(name + "_" + std::to_string(k++), {a, y + 2.6, z - 0.1}, {b, y + h, z + 0.1}, mat));
      Add(parent, BoxAB(name + "_Window" + std::to_string(k++), {a, y + 1.0, z - 0.05}, {b, y + 2.6, z + 0.05},
                        "Window"));
      // Pillars between the panes, every 3.6 m, standing a little proud of the glass.
      for (double px = a + 3.6; px < b - 1.0; px += 3.6)
        Add(parent, BoxAB(name + "_Pillar" + std::to_string(k++), {px - 0.25, y + 1.0, z - 0.13}, {px + 0.25, y + 2.6, z + 0.13},
                          mat, false));
    } else {
      Add(parent, BoxAB(name + "_" + std::to_string(k++), {a, y, z - 0.1}, {b, y + h, z + 0.1}, mat));
    }
  };
  for (auto [g0, g1] : gaps) {
    seg(x, g0);
    // Lintel over the door (walls lower than a door, like fences, have none).
    if (h > 2.3) Add(parent, BoxAB(name + "_Lintel" + std::to_string(k++), {g0, y + 2.2, z - 0.1}, {g1, y + h, z + 0.1}, mat));
    x = g1;
  }
  seg(x, x1);
}

void WallZ(J& parent, const std::string& name, double x, double z0, double z1, double y,
           const std::vector<std::pair<double, double>>& gaps, const std::string& mat, double h = 3.7) {
  double z = z0;
  int k = 0;
  for (auto [g0, g1] : gaps) {
    if (g0 - z > 0.05) Add(parent, BoxAB(name + "_" + std::to_string(k++), {x - 0.1, y, z}, {x + 0.1, y + h, g0}, mat));
    if (h > 2.3) Add(parent, BoxAB(name + "_Lintel" + std::to_string(k++), {x - 0.1, y + 2.2, g0}, {x + 0.1, y + h, g1}, mat));
    z = g1;
  }
  if (z1 - z > 0.05) Add(parent, BoxAB(name + "_" + std::to_string(k++), {x - 0.1, y, z}, {x + 0.1, y + h, z1}, mat));
}

// Ceiling lights: glowing panels just under a ceiling at height `top`, in a grid over a room.
void CeilingLights(J& room, const std::string& name, double x0, double z0, double x1, double z1, double top, int nx,
                   int nz) {
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; ++k) {
      const double x = x0 + (x1 - x0) * (i + 0.5) / nx, z = z0 + (z1 - z0) * (k + 0.5) / nz;
      Add(room, Box(name + "_" + std::to_string(i * nz + k), {x, top - 0.04, z}, {1.2, 0.06, 0.3}, "LampPanel", false));
    }
}

// A desk with its chair; the seat point sits on the chair side, facing the blackboard (west).
void Desk(J& room, const std::string& point, const V3& at, bool teacher = false, bool placePoint = true) {
  J d = Object(point + "_Desk", at);
  const double w = teacher ? 1.4 : 0.65;
  Add(d, Box("Top", {0, 0.72, 0}, {0.5, 0.04, w}, "DeskTop", false));
  Add(d, Box("Legs", {0, 0.36, 0}, {0.42, 0.7, w - 0.1}, teacher ? "DeskTop" : "DeskLeg", false));
  if (!teacher) Add(d, Box("Chair", {0.5, 0.22, 0}, {0.4, 0.44, 0.4}, "Chair", false));
  Add(room, std::move(d));
  if (placePoint) Point(point, {at.x + (teacher ? -0.7 : 0.55), at.y, at.z}, teacher ? 90 : -90);
}

// Fifteen (or `n`) seats in rows facing the west wall of a room.
void SeatRows(J& room, const std::string& prefix, double x0, double y, int n, bool desks = true) {
  for (int i = 0; i < n; ++i) {
    const int col = i % 5, row = i / 5;
    V3 at{x0 + 4.5 + col * 2.0, y, kZc + 2.2 + row * 2.4};
    if (desks) {
      Desk(room, N(prefix, i), at);
    } else {
      Point(N(prefix, i), at, -90);
    }
  }
}

void Classroom(J& floorObj, const std::string& key, double x0, double y, const std::string& seatPrefix,
               const std::string& teacherPoint, int seats) {
  J room = Object("Room_" + key, {0, 0, 0});
  Add(room, BoxAB("Blackboard", {x0 + 0.15, y + 1.0, kZc + 2.0}, {x0 + 0.25, y + 2.2, kZ1 - 2.0}, "Blackboard",
                  false));
  // The teacher stands between the blackboard and the lectern, facing the class.
  Desk(room, teacherPoint, {x0 + 1.6, y, (kZc + kZ1) / 2}, true, false);
  Point(teacherPoint, {x0 + 0.9, y, (kZc + kZ1) / 2}, 90);
  SeatRows(room, seatPrefix, x0, y, seats);
  CeilingLights(room, "Lamp_" + key, x0 + 1, kZc + 0.5, x0 + 13, kZ1 - 0.5, y + 3.7, 3, 2);
  // The clock over the blackboard.
  Add(room, Box("Clock_" + key, {x0 + 0.2, y + 2.85, (kZc + kZ1) / 2}, {0.06, 0.4, 0.4}, "CounterTop", false));
  // Sliding class doors, front and back, in the corridor wall.
  for (int k = 0; k < 2; ++k) {
    // Shown slid open beside its doorway.
    const double dx = k == 0 ? x0 + 1.0 : x0 + 11.8;
    J door = Box(std::string("ClassDoor_") + key + (k == 0 ? "_Front" : "_Back"), {dx + 1.8, y + 1.1, kZc + 0.15},
                 {1.2, 2.2, 0.05}, "Door", false);
    Add(room, std::move(door));
  }
  Add(floorObj, std::move(room));
}

J SchoolBuilding() {
  J b = Object("Map_School", {0, 0, 0});
  b["active"] = gMapActive;
  for (int f = 0; f < 3; ++f) {
    const double y = f * kFloor;
    J fl = Object("Floor" + std::to_string(f + 1), {0, 0, 0});
    // Floor slab (the ground carries the first floor).
    if (f > 0) {
      Add(fl, BoxAB("Slab", {kX0, y - 0.3, kZ0}, {kX1, y, kZ1}, "Floor"));
    } else {
      Add(fl, BoxAB("Slab", {kX0, 0.0, kZ0}, {kX1, 0.02, kZ1}, "Floor", false));
    }
    Add(fl, BoxAB("CorridorFloor", {kX0, y + 0.005, kZ0}, {kX1, y + 0.025, kZc}, "Corridor", false));
    // Outer walls: windows all round, the entrance on the first floor.
    std::vector<std::pair<double, double>> south;
    if (f == 0) south = {{-3, 3}};
    WallX(fl, "SouthWall", kZ0, kX0, kX1, y, south, "Wall", 3.7, true);
    WallX(fl, "NorthWall", kZ1, kX0, kX1, y, {}, "Wall", 3.7, true);
    WallZ(fl, "WestWall", kX0, kZ0, kZ1, y, {{0.2, 2.8}}, "Wall");
    WallZ(fl, "EastWall", kX1, kZ0, kZ1, y, {{0.2, 2.8}}, "Wall");
    std::vector<Room> rooms;
    if (f == 0) {
      rooms = {{-38, -20, "StaffRoom", "Floor"},  {-20, -8, "LockerRoom", "Floor"}, {8, 20, "Infirmary", "Floor"},
               {20, 29, "Toilet_L", "Tile"},      {29, 37, "Toilet_M", "Tile"},     {37, 40, "Toilet_D", "Tile"}};
    } else if (f == 1) {
      rooms = {{-38, -24, "1A", "Floor"}, {-22, -8, "2A", "Floor"}, {-6, 8, "3A", "Floor"},
               {20, 29, "Toilet_L", "Tile"}, {29, 38, "Toilet_M", "Tile"}};
    } else {
      rooms = {{-38, -24, "Lab", "Floor"}, {-22, -8, "Music", "Floor"}, {-6, 8, "Art", "Floor"}};
    }
    // Corridor wall with a door into each room, partitions between rooms.
    std::vector<std::pair<double, double>> doors;
    for (const Room& r : rooms) {
      if (r.x1 - r.x0 >= 10) {
        doors.push_back({r.x0 + 1.0, r.x0 + 2.2});
        doors.push_back({r.x1 - 2.2, r.x1 - 1.0});
      } else {
        doors.push_back({r.x0 + 0.8, r.x0 + 2.0});
      }
    }
    if (f == 0) {
      // The entrance hall is open to the corridor; keep the wall off it.
      WallX(fl, "CorridorWall", kZc, -38, -8, y, {{-37, -35.8}, {-21.2, -20}, {-19, -17.8}, {-10.2, -9}}, "Wall");
      WallX(fl, "CorridorWallEast", kZc, 8, 40, y, {{9, 10.2}, {18, 19.2}, {20.8, 22}, {29.8, 31}, {37.4, 38.6}}, "Wall");
    } else {
      WallX(fl, "CorridorWall", kZc, kX0, kX1, y, doors, "Wall");
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
      Add(fl, BoxAB("Wall_" + rooms[i].name + "_W", {rooms[i].x0 - 0.1, y, kZc}, {rooms[i].x0 + 0.1, y + 3.7, kZ1},
                    "Wall"));
      Add(fl, BoxAB("Wall_" + rooms[i].name + "_E", {rooms[i].x1 - 0.1, y, kZc}, {rooms[i].x1 + 0.1, y + 3.7, kZ1},
                    "Wall"));
      if (rooms[i].floorMat == "Tile")
        Add(fl, BoxAB("Tiles_" + rooms[i].name, {rooms[i].x0, y + 0.03, kZc}, {rooms[i].x1, y + 0.04, kZ1}, "Tile",
                      false));
    }
    if (f == 0) {
      Point("Entrance_Hall", {0, 0, 1.5}, 0);
      Point("Corridor_1F_00", {14, 0, 1.5}, 90);
      // Shoe lockers by the entrance.
      for (int i = 0; i < 4; ++i) Add(fl, Box(N("ShoeLocker", i), {-5 + i * 3.3, 0.9, 6}, {2.4, 1.8, 0.5}, "Locker"));
      // Staff room: six desks facing each other.
      J staff = Object("Room_StaffRoom", {0, 0, 0});
      for (int i = 0; i < 6; ++i) {
        const V3 at{-34 + (i % 3) * 4.0, 0, i < 3 ? 6.5 : 9.0};
        Add(staff, Box(N("StaffDesk", i), {at.x, 0.37, at.z}, {1.4, 0.74, 0.8}, "DeskTop"));
        Point(N("Staff_Desk", i), {at.x, 0, at.z + (i < 3 ? -0.8 : 0.8)}, i < 3 ? 0 : 180);
      }
      Add(fl, std::move(staff));
      // Lockers where characters change.
      for (int i = 0; i < 8; ++i) {
        Add(fl, Box(N("LockerBox", i), {-18.5 + i * 1.2, 1.0, 11.5}, {1.0, 2.0, 0.6}, "Locker"));
        Point(N("Locker", i), {-18.5 + i * 1.2, 0, 10.5}, 0);
      }
      // Infirmary: nurse's desk and three beds.
      Add(fl, Box("NurseDesk", {10.5, 0.37, 9}, {1.4, 0.74, 0.8}, "DeskTop"));
      Point("Infirmary_Desk", {10.5, 0, 8.1}, 0);
      for (int i = 0; i < 3; ++i) {
        Add(fl, Box(N("Bed", i), {13.5 + i * 2.2, 0.3, 9.5}, {1.0, 0.6, 2.0}, "Bed"));
        Point(N("Infirmary_Bed", i), {13.5 + i * 2.2, 0, 9.5}, 0);
      }
      // Toilets: three cubicles for girls and for boys, one for all.
      for (int i = 0; i < 3; ++i) {
        Add(fl, Box(N("Cubicle_L", i), {21.5 + i * 2.5, 1.1, 11.0}, {0.1, 2.2, 2.0}, "Wall"));
        Point(N("Toilet_L", i), {22.7 + i * 2.5, 0, 11.0}, 180);
        Add(fl, Box(N("Cubicle_M", i), {30.5 + i * 2.2, 1.1, 11.0}, {0.1, 2.2, 2.0}, "Wall"));
        Point(N("Toilet_M", i), {31.6 + i * 2.2, 0, 11.0}, 180);
      }
      Point("Toilet_D_00", {38.5, 0, 9.5}, 180);
    } else if (f == 1) {
      Classroom(fl, "1A", -38, y, "Desk_1A", "TeacherDesk_1A", 15);
      Classroom(fl, "2A", -22, y, "Desk_2A", "TeacherDesk_2A", 15);
      Classroom(fl, "3A", -6, y, "Desk_3A", "TeacherDesk_3A", 15);
      for (int i = 0; i < 12; ++i) Point(N("Corridor_2F", i), {-36 + i * 5.0, y, 1.6}, i % 2 ? 180 : 0);
      for (int i = 0; i < 3; ++i) {
        Add(fl, Box(N("Cubicle_L", i + 3), {21.5 + i * 2.5, y + 1.1, 11.0}, {0.1, 2.2, 2.0}, "Wall"));
        Point(N("Toilet_L", i + 3), {22.7 + i * 2.5, y, 11.0}, 180);
        Add(fl, Box(N("Cubicle_M", i + 3), {30.5 + i * 2.2, y + 1.1, 11.0}, {0.1, 2.2, 2.0}, "Wall"));
        Point(N("Toilet_M", i + 3), {31.6 + i * 2.2, y, 11.0}, 180);
      }
      Point("Toilet_Front_2F_L", {22, y, 1.5}, 0);
      Point("Toilet_Front_2F_M", {31, y, 1.5}, 0);
    } else {
      Classroom(fl, "Lab", -38, y, "Lab_Seat", "Lab_TeacherDesk", 15);
      Classroom(fl, "Music", -22, y, "Music_Seat", "Music_TeacherDesk", 15);
      J art = Object("Room_Art", {0, 0, 0});
      SeatRows(art, "Art_Seat", -6, y, 10);
      Add(fl, std::move(art));
      Add(fl, Box("Piano", {-19.5, y + 0.5, 10}, {1.5, 1.0, 0.7}, "Blackboard"));
    }
    Add(b, std::move(fl));
  }
  // The front: a canopy over the entrance, the school clock high on the wall above it, and a
  // flagpole by the path.
  Add(b, BoxAB("EntranceCanopy", {-4.5, 3.0, -2.6}, {4.5, 3.25, 0}, "Roof", false));
  for (int i = 0; i < 2; ++i) Add(b, Box(N("CanopyPost", i), {i ? 4.2 : -4.2, 1.5, -2.4}, {0.2, 3.0, 0.2}, "Fence", false));
  Add(b, Box("ClockRim", {0, 10.4, -0.08}, {1.5, 1.5, 0.1}, "Blackboard", false));
  Add(b, Box("ClockFace", {0, 10.4, -0.14}, {1.25, 1.25, 0.04}, "CounterTop", false));
  Add(b, Box("ClockHandH", {0, 10.55, -0.17}, {0.08, 0.35, 0.02}, "Blackboard", false));
  Add(b, Box("ClockHandM", {0.2, 10.4, -0.17}, {0.45, 0.06, 0.02}, "Blackboard", false));
  Add(b, Box("Flagpole", {5.5, 4.0, -20}, {0.12, 8.0, 0.12}, "DeskLeg"));
  Add(b, Box("Flag", {6.2, 7.4, -20}, {1.3, 0.85, 0.03}, "VendingBlue", false));  // the school flag
  Add(b, Box("FlagBadge", {6.2, 7.4, -20.03}, {0.4, 0.4, 0.02}, "FlowerYellow", false));
  // Roof with its fence; benches up there for lunch.
  Add(b, BoxAB("Roof", {kX0, 11.7, kZ0}, {kX1, 12.0, kZ1}, "Roof"));
  for (int s = 0; s < 2; ++s) {
    Add(b, BoxAB(std::string("RoofFence") + (s ? "N" : "S"), {kX0, 12, s ? kZ1 - 0.1 : kZ0}, {kX1, 13.2, s ? kZ1 : kZ0 + 0.1},
                 "Fence"));
  }
  Add(b, BoxAB("RoofFenceW", {kX0, 12, kZ0}, {kX0 + 0.1, 13.2, kZ1}, "Fence"));
  for (int i = 0; i < 8; ++i) {
    Add(b, Box(N("RoofBench", i), {-20 + i * 5.0, 12.22, 10.8}, {1.6, 0.45, 0.5}, "Bench", false));
    Point(N("Rooftop_Bench", i), {-20 + i * 5.0, 12, 10.2}, 180);
  }
  // Stairs at both ends: two flights per storey around a half landing, side by side.
  for (int side = 0; side < 2; ++side) {
    const double xa = side ? kX1 : kX0 - 4;  // stairwell x range [xa, xa + 4]
    const std::string nm = side ? "StairsEast" : "StairsWest";
    const int storeys = side ? 3 : 2;  // the east stairs also reach the roof
    J st = Object(nm, {0, 0, 0});
    Add(st, BoxAB("Walls_N", {xa, 0, 11.9}, {xa + 4, 12, 12.1}, "Wall"));
    Add(st, BoxAB("Walls_S", {xa, 0, -0.1}, {xa + 4, 12, 0.1}, "Wall"));
    Add(st, BoxAB("Walls_Out", {side ? xa + 3.9 : xa, 0, 0}, {side ? xa + 4 : xa + 0.1, 12, 12}, "Wall"));
    for (int s = 0; s < storeys; ++s) {
      const double y = s * kFloor;
      // Landing at this storey (south end, beside the corridor).
      Add(st, BoxAB("Landing" + std::to_string(s), {xa, y - 0.3, 0}, {xa + 4, y, kZc}, "Corridor"));
      // Up the inner flight to the half landing, back up the outer flight.
      const double inner0 = side ? xa : xa + 2, outer0 = side ? xa + 2 : xa;
      J up = Box("FlightUp" + std::to_string(s), {inner0 + 1, y + 1.0 - 0.15, (kZc + 9.0) / 2},
                 {2, 0.3, std::hypot(6.0, 2.0)}, "Corridor");
      up["rotation"] = Arr({-std::atan2(2.0, 6.0) * 180 / M_PI, 0, 0});
      Add(st, std::move(up));
      Add(st, BoxAB("HalfLanding" + std::to_string(s), {xa, y + 2 - 0.3, 9}, {xa + 4, y + 2, 11.9}, "Corridor"));
      J back = Box("FlightBack" + std::to_string(s), {outer0 + 1, y + 3.0 - 0.15, (kZc + 9.0) / 2},
                   {2, 0.3, std::hypot(6.0, 2.0)}, "Corridor");
      back["rotation"] = Arr({std::atan2(2.0, 6.0) * 180 / M_PI, 0, 0});
      Add(st, std::move(back));
    }
    Add(st, BoxAB("Landing" + std::to_string(storeys), {xa, storeys * kFloor - 0.3, 0}, {xa + 4, storeys * kFloor, kZc},
                  "Corridor"));
    if (side) Point("Stairs_East_3F", {xa + 2, 8, 1.5}, 0);
    Add(b, std::move(st));
  }
  return b;
}

// --- cafeteria, gym, pool, ground -----------------------------------------------------

struct Door {
  char side;
  double a, b;
};

J Hall(const std::string& name, double x0, double z0, double x1, double z1, double h, const std::string& wall,
       const std::string& floor, std::vector<Door> doors, const std::string& roof) {
  J o = Object(name, {0, 0, 0});
  o["active"] = gMapActive;
  Add(o, BoxAB("Floor", {x0, 0, z0}, {x1, 0.03, z1}, floor, false));
  auto gaps = [&](char s) {
    std::vector<std::pair<double, double>> g;
    for (const Door& d : doors)
      if (d.side == s) g.push_back({d.a, d.b});
    return g;
  };
  WallX(o, "WallS", z0, x0, x1, 0, gaps('S'), wall, h);
  WallX(o, "WallN", z1, x0, x1, 0, gaps('N'), wall, h);
  WallZ(o, "WallW", x0, z0, z1, 0, gaps('W'), wall, h);
  WallZ(o, "WallE", x1, z0, z1, 0, gaps('E'), wall, h);
  Add(o, BoxAB("Roof", {x0 - 0.3, h, z0 - 0.3}, {x1 + 0.3, h + 0.3, z1 + 0.3}, roof));
  return o;
}

J Cafeteria() {
  J c = Hall("Map_Cafeteria", 50, 0, 74, 20, 4, "Wall", "CafeFloor", {{'W', 8, 12}}, "Roof");
  Point("Cafeteria_Entrance", {48.5, 0, 10}, 90);
  // The serving counter along the north wall: a base, a light top, the menu board above it and
  // the kitchen's tiled back wall behind.
  Add(c, BoxAB("Counter", {56, 0, 18.2}, {70, 1.0, 19}, "Counter"));
  Add(c, BoxAB("CounterTop", {55.9, 1.0, 18.1}, {70.1, 1.06, 19.1}, "CounterTop", false));
  Add(c, BoxAB("KitchenWall", {54, 0.03, 19.75}, {72, 3.6, 19.85}, "Tile", false));
  Add(c, BoxAB("MenuBoard", {57, 2.1, 19.6}, {69, 3.3, 19.7}, "MenuBoard", false));
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      Add(c, BoxAB(N("MenuLine", i * 3 + k), {57.6 + i * 2.9, 2.35 + k * 0.32, 19.55}, {59.6 + i * 2.9, 2.45 + k * 0.32, 19.6},
                   "MenuText", false));
  for (int i = 0; i < 3; ++i) {
    Add(c, Box(N("TrayStack", i), {57.5 + i * 5.0, 1.12, 18.6}, {0.45, 0.12, 0.35}, "Tray", false));
    Point(N("Caffe_Counter", i), {59 + i * 4.0, 0, 17.4}, 0);
  }
  for (int i = 0; i < 3; ++i) {
    Add(c, Box(N("VendingMachine", i), {73.3, 0.9, 4 + i * 2.0}, {0.8, 1.8, 1.2}, i == 1 ? "VendingBlue" : "VendingRed"));
    Add(c, Box(N("VendingPanel", i), {72.88, 1.15, 4 + i * 2.0}, {0.04, 0.9, 0.9}, "Window", false));
    Point(N("Vending", i), {72.3, 0, 4 + i * 2.0}, 90);
  }
  // Tables of four: a top on two legs, a stool at each seat.
  int seat = 0;
  for (int t = 0; t < 6; ++t) {
    const double tx = 56 + (t % 3) * 6.0, tz = 5 + (t / 3) * 6.0;
    Add(c, Box(N("Table", t), {tx, 0.74, tz}, {2.4, 0.05, 1.2}, "DeskTop"));
    Add(c, Box(N("TableLegW", t), {tx - 0.9, 0.36, tz}, {0.08, 0.72, 0.9}, "DeskLeg", false));
    Add(c, Box(N("TableLegE", t), {tx + 0.9, 0.36, tz}, {0.08, 0.72, 0.9}, "DeskLeg", false));
    for (int s = 0; s < 4; ++s) {
      const double sx = tx - 0.6 + (s % 2) * 1.2, sz = tz + (s < 2 ? -1.0 : 1.0);
      Add(c, Box(N("Stool", seat), {sx, 0.22, sz + (s < 2 ? -0.05 : 0.05)}, {0.38, 0.44, 0.38}, "Stool", false));
      Point(N("Caffe_Seat", seat++), {sx, 0, sz}, s < 2 ? 0 : 180);
    }
  }
  for (int i = 0; i < 4; ++i) Point(N("Caffe", i), {55 + i * 5.0, 0, 14.5}, 0);
  // Windows along the south and east walls, and the lights.
  for (int i = 0; i < 5; ++i) Add(c, BoxAB(N("WindowS", i), {51.5 + i * 4.4, 1.1, 0.11}, {54.9 + i * 4.4, 2.8, 0.14}, "Window", false));
  for (int i = 0; i < 2; ++i) Add(c, BoxAB(N("WindowE", i), {73.86, 1.1, 10.5 + i * 4.2}, {73.89, 2.8, 13.9 + i * 4.2}, "Window", false));
  CeilingLights(c, "CafeLamp", 52, 1, 72, 17, 4.0, 4, 3);
  Add(c, Volume("SubState_Caffeteria", "SubState", {51, 0, 1}, {73, 3, 19}));
  return c;
}

J Gym() {
  J g = Hall("Map_Gym", -80, 20, -50, 50, 8, "WallGym", "GymFloor", {{'S', -67, -63}}, "Roof");
  Point("Gym_Entrance", {-65, 0, 18.5}, 0);
  Add(g, BoxAB("Stage", {-74, 0, 46}, {-56, 1.0, 50}, "DeskTop"));
  Point("Gym_Stage", {-65, 0, 44.5}, 0);
  for (int i = 0; i < 8; ++i) Point(N("Gym_Court", i), {-74 + (i % 4) * 6.0, 0, 27 + (i / 4) * 9.0}, i % 2 ? 180 : 0);
  for (int i = 0; i < 4; ++i) {
    Add(g, Box(N("GymBench", i), {-79.2, 0.22, 25 + i * 5.0}, {0.5, 0.45, 1.8}, "Bench", false));
    Point(N("Gym_Bench", i), {-78.6, 0, 25 + i * 5.0}, 90);
  }
  for (int i = 0; i < 15; ++i) Point(N("Gym_PE", i), {-71 + (i % 5) * 1.5, 0, 32 + (i / 5) * 1.5}, 180);
  Point("Gym_PE_Teacher", {-68, 0, 28.5}, 0);
  Point("Gym_Coach", {-56, 0, 24}, 270);
  Add(g, Volume("SubState_Gym", "SubState", {-79, 0, 21}, {-51, 4, 49}));
  // Basketball hoops.
  Add(g, Box("HoopW", {-65, 3.0, 21.2}, {1.8, 1.2, 0.1}, "Window", false));
  Add(g, Box("HoopE", {-65, 3.0, 45.8}, {1.8, 1.2, 0.1}, "Window", false));
  return g;
}

J Pool() {
  J p = Object("Map_Pool", {0, 0, 0});
  p["active"] = gMapActive;
  // Changing rooms (girls west, boys east) along the south side, doors both ways.
  Add(p, BoxAB("ChangingFloor", {50, 0, 40}, {80, 0.03, 46}, "Tile", false));
  WallX(p, "ChangingS", 40, 50, 80, 0, {{55, 57}, {73, 75}}, "Wall", 3.0);
  WallX(p, "ChangingN", 46, 50, 80, 0, {{59, 61}, {69, 71}}, "Wall", 3.0);
  WallZ(p, "ChangingMid", 65, 40, 46, 0, {}, "Wall", 3.0);
  Add(p, BoxAB("ChangingRoof", {50, 3.0, 40}, {80, 3.3, 46}, "Roof"));
  Point("ChangingRoom_F", {58, 0, 43}, 0);
  Point("ChangingRoom_M", {72, 0, 43}, 0);
  // Deck, basin and water. The basin floor is shallow and has a sloped entry at its south end.
  Add(p, BoxAB("DeckS", {50, 0, 46}, {80, 0.05, 50}, "PoolDeck", false));
  Add(p, BoxAB("DeckN", {50, 0, 68}, {80, 0.05, 72}, "PoolDeck", false));
  Add(p, BoxAB("DeckW", {50, 0, 50}, {55, 0.05, 68}, "PoolDeck", false));
  Add(p, BoxAB("DeckE", {75, 0, 50}, {80, 0.05, 68}, "PoolDeck", false));
  Add(p, BoxAB("BasinFloor", {55, -0.6, 52}, {75, -0.5, 68}, "PoolTile"));
  J ramp = Box("BasinEntry", {65, -0.25 - 0.05, 51}, {20, 0.1, std::hypot(2.0, 0.5)}, "PoolTile");
  ramp["rotation"] = Arr({std::atan2(0.5, 2.0) * 180 / M_PI, 0, 0});
  Add(p, std::move(ramp));
  Add(p, BoxAB("Water", {55, 0.0, 50}, {75, 0.02, 68}, "Water", false));
  Add(p, BoxAB("BasinWallN", {55, -0.6, 68}, {75, 0.05, 68.3}, "PoolTile"));
  Add(p, BoxAB("BasinWallW", {54.7, -0.6, 50}, {55, 0.05, 68.3}, "PoolTile"));
  Add(p, BoxAB("BasinWallE", {75, -0.6, 50}, {75.3, 0.05, 68.3}, "PoolTile"));
  // Fence round the deck.
  WallX(p, "FenceN", 72, 50, 80, 0, {}, "Fence", 2.0);
  WallZ(p, "FenceW", 50, 46, 72, 0, {}, "Fence", 2.0);
  WallZ(p, "FenceE", 80, 46, 72, 0, {}, "Fence", 2.0);
  for (int i = 0; i < 8; ++i) {
    const double x = 52 + (i % 2) * 26.0, z = 50 + (i / 2) * 5.5;
    Point(N("Pool_Side", i), {x, 0, z}, i % 2 ? 270 : 90);
  }
  for (int i = 0; i < 6; ++i) Point(N("Pool_Swim", i), {58 + (i % 3) * 7.0, -0.5, 56 + (i / 3) * 7.0}, 0);
  for (int i = 0; i < 4; ++i) {
    Add(p, Box(N("PoolBench", i), {58 + i * 5.0, 0.22, 70.8}, {1.6, 0.45, 0.5}, "Bench", false));
    Point(N("Pool_Bench", i), {58 + i * 5.0, 0, 70.2}, 180);
  }
  Point("Pool_Coach", {52, 0, 70}, 135);
  Add(p, Volume("Pool", "Pool", {55, -0.6, 50}, {75, 0.5, 68}));
  // Characters wear their swimwear inside the pool grounds.
  J table = {{"type", "UniformC"},
             {"uniformValue.keys", J::array({"TSUMUGI", "SATOMI", "TAICHI", "SURIYUN", "KEN"})},
             {"uniformValue.values", J::array({8, 8, 8, 8, 8})}};
  J cc1 = Volume("ClothChange", "Untagged", {50.2, 0, 40.2}, {79.8, 2.5, 46.5});
  cc1.erase("tag");
  cc1["components"].push_back(table);
  J cc2 = Volume("ClothChange", "Untagged", {50.2, -0.6, 46}, {79.8, 2.5, 71.8});
  cc2.erase("tag");
  cc2["components"].push_back(table);
  Add(p, std::move(cc1));
  Add(p, std::move(cc2));
  Add(p, Volume("SubState_Pool", "SubState", {50.5, -0.6, 46.5}, {79.5, 3, 71.5}));
  // Bath house east of the pool: women's half south, men's half north.
  J bath = Hall("BathHouse", 84, 40, 100, 62, 3.5, "Wall", "Tile", {{'W', 44, 46}, {'W', 55, 57}}, "Roof");
  bath.erase("active");
  WallX(bath, "BathMid", 51, 84, 100, 0, {}, "Wall", 3.5);
  Add(bath, BoxAB("TubF", {88, 0, 43}, {98, 0.5, 49}, "Water", false));
  Add(bath, BoxAB("TubM", {88, 0, 53}, {98, 0.5, 60}, "Water", false));
  for (int i = 0; i < 13; ++i) Point(N("Bath_F", i), {87 + (i % 7) * 1.6, 0, i < 7 ? 42.0 : 50.0}, i < 7 ? 0 : 180);
  for (int i = 0; i < 17; ++i) Point(N("Bath_M", i), {86.5 + (i % 9) * 1.4, 0, i < 9 ? 52.0 : 61.0}, i < 9 ? 0 : 180);
  Add(p, std::move(bath));
  return p;
}

J Ground() {
  J g = Object("Map_Ground", {0, 0, 0});
  g["active"] = gMapActive;
  Add(g, BoxAB("Field", {-40, 0, 30}, {40, 0.02, 95}, "Dirt", false));
  // Track: an oval ring drawn as segments.
  const double cx = 0, cz = 62, rx = 32, rz = 26;
  for (int i = 0; i < 48; ++i) {
    const double a = i * 2 * M_PI / 48, a2 = (i + 1) * 2 * M_PI / 48;
    const V3 p0{cx + rx * std::cos(a), 0, cz + rz * std::sin(a)}, p1{cx + rx * std::cos(a2), 0, cz + rz * std::sin(a2)};
    const double len = std::hypot(p1.x - p0.x, p1.z - p0.z);
    const double yaw = std::atan2(p1.x - p0.x, p1.z - p0.z) * 180 / M_PI;
    Add(g, Box(N("Track", i), {(p0.x + p1.x) / 2, 0.025, (p0.z + p1.z) / 2}, {3.0, 0.01, len + 0.4}, "Track", false, yaw));
  }
  for (int i = 0; i < 8; ++i) {
    const double a = i * 2 * M_PI / 8;
    Point(N("Ground_Track", i), {cx + rx * std::cos(a), 0, cz + rz * std::sin(a)}, -a * 180 / M_PI);
  }
  for (int i = 0; i < 8; ++i) Point(N("Ground_Field", i), {-12 + (i % 4) * 8.0, 0, 55 + (i / 4) * 14.0}, i < 4 ? 0 : 180);
  for (int i = 0; i < 15; ++i) Point(N("Ground_PE", i), {-4 + (i % 5) * 2.0, 0, 40 + (i / 5) * 2.0}, 180);
  Point("Ground_PE_Teacher", {0, 0, 36}, 0);
  Point("Ground_Coach", {-36, 0, 50}, 90);
  for (int i = 0; i < 4; ++i) {
    Add(g, Box(N("GroundBench", i), {-38.5, 0.22, 55 + i * 6.0}, {0.5, 0.45, 1.8}, "Bench", false));
    Point(N("Ground_Bench", i), {-37.9, 0, 55 + i * 6.0}, 90);
  }
  // Football goals.
  Add(g, Box("GoalS", {0, 1.2, 42}, {7.3, 2.4, 0.1}, "Fence", false));
  Add(g, Box("GoalN", {0, 1.2, 82}, {7.3, 2.4, 0.1}, "Fence", false));
  Add(g, Volume("SubState_Ground", "SubState", {-38, 0, 32}, {38, 3, 93}));
  return g;
}

// Flower beds, courtyard benches, trees, the school fence and gate, parking, stable.
J Grounds() {
  J o = Object("Map_SchoolGrounds", {0, 0, 0});
  o["active"] = gMapActive;
  Add(o, BoxAB("GatePath", {-3, 0, -55}, {3, 0.02, 0}, "Sidewalk", false));
  for (int i = 0; i < 6; ++i) {
    J bed = Box(N("FlowerBed", i), {-34 + i * 4.0, 0.15, -4.5}, {3.0, 0.3, 1.4}, "Soil");
    bed["tag"] = "Soil";
    Add(bed, Box("Flowers", {0, 0.9, 0}, {0.9, 0.6, 0.6}, i % 2 ? "FlowerPink" : "FlowerYellow", false));
    Add(o, std::move(bed));
    Point(N("FlowerBed_Point", i), {-34 + i * 4.0, 0, -6.2}, 0);
  }
  for (int i = 0; i < 15; ++i) {
    const double x = 12 + (i % 5) * 6.0, z = -8 - (i / 5) * 5.0;
    Add(o, Box(N("CourtyardBench", i), {x, 0.22, z}, {1.6, 0.45, 0.5}, "Bench", false));
    Point(N("Courtyard_Bench", i), {x, 0, z - 0.6}, 0);
  }
  for (int i = 0; i < 10; ++i) {
    const double x = -85 + i * 19.0, z = -48;
    Add(o, Box(N("TreeTrunk", i), {x, 1.5, z}, {0.4, 3.0, 0.4}, "Trunk"));
    Add(o, Box(N("TreeTop", i), {x, 4.0, z}, {3.0, 2.5, 3.0}, "Leaves", false));
  }
  // School fence with the gate in the middle of the south side.
  WallX(o, "FenceS", -55, -90, 101, 0, {{-5, 5}}, "Fence", 1.8);
  WallX(o, "FenceN", 100, -90, 101, 0, {}, "Fence", 1.8);
  WallZ(o, "FenceW", -90, -55, 100, 0, {{-40, -30}}, "Fence", 1.8);
  WallZ(o, "FenceE", 101, -55, 100, 0, {{20, 30}}, "Fence", 1.8);
  Add(o, Box("GatePostW", {-5.3, 1.2, -55}, {0.6, 2.4, 0.6}, "Wall"));
  Add(o, Box("GatePostE", {5.3, 1.2, -55}, {0.6, 2.4, 0.6}, "Wall"));
  Point("SchoolGate", {0, 0, -52}, 0);
  // Parking by the west side of the gate: bicycles, motorbikes, cars.
  Add(o, BoxAB("Parking", {-85, 0, -50}, {-55, 0.02, -25}, "Asphalt", false));
  Add(o, BoxAB("BikeShelter", {-85, 2.2, -50}, {-75, 2.4, -44}, "Roof", false));
  for (int i = 0; i < 6; ++i) {
    Add(o, BoxAB(N("ParkingLine", i), {-72 + i * 3.0, 0.02, -50}, {-71.9 + i * 3.0, 0.03, -44}, "RoadLine", false));
    Point(N("Parking_Car", i), {-70.5 + i * 3.0, 0, -47}, 0);
  }
  for (int i = 0; i < 6; ++i) Point(N("Parking_Bicycle", i), {-84 + i * 1.5, 0, -47}, 0);
  for (int i = 0; i < 3; ++i) Point(N("Parking_Motorbike", i), {-84 + i * 2.0, 0, -40}, 0);
  return o;
}

J Outside() {
  J o = Object("Map_Town", {0, 0, 0});
  o["active"] = gMapActive;
  // Main street in front of the school, a side street, pavements and road lines.
  Add(o, BoxAB("MainStreet", {-150, 0, -75}, {150, 0.02, -65}, "Asphalt", false));
  Add(o, BoxAB("PavementN", {-150, 0, -65}, {150, 0.12, -62}, "Sidewalk"));
  Add(o, BoxAB("PavementS", {-150, 0, -78}, {150, 0.12, -75}, "Sidewalk"));
  for (int i = 0; i < 30; ++i)
    Add(o, BoxAB(N("CentreLine", i), {-148 + i * 10.0, 0.02, -70.1}, {-144 + i * 10.0, 0.03, -69.9}, "RoadLine", false));
  Add(o, BoxAB("SideStreetE", {100, 0, -130}, {110, 0.02, 120}, "Asphalt", false));
  Add(o, BoxAB("SideStreetW", {-110, 0, -130}, {-100, 0.02, 120}, "Asphalt", false));
  // Crossing at the gate.
  for (int i = 0; i < 5; ++i)
    Add(o, BoxAB(N("Crossing", i), {-4 + i * 1.8, 0.02, -75}, {-3 + i * 1.8, 0.03, -65}, "RoadLine", false));
  Point("Street_School_Approach", {0, 0.12, -63.5}, 0);
  // Traffic path along the street (both directions).
  for (int i = 0; i < 8; ++i) Point(N("Traffic_East", i), {-140 + i * 40.0, 0, -72.5}, 90);
  for (int i = 0; i < 8; ++i) Point(N("Traffic_West", i), {140 - i * 40.0, 0, -67.5}, 270);
  // Town block: the shop and the police box.
  J shop = Hall("Shop", -40, -95, -20, -80, 4, "ShopWall", "Tile", {{'N', -32, -28}}, "ShopRoof");
  shop.erase("active");
  Add(shop, BoxAB("ShopCounter", {-34, 0, -90}, {-26, 1.0, -89}, "Counter"));
  for (int i = 0; i < 4; ++i) Add(shop, Box(N("Shelf", i), {-38, 0.9, -93 + i * 3.5}, {0.6, 1.8, 2.5}, "Locker"));
  Add(o, std::move(shop));
  Point("Town_Shop_Front", {-30, 0.12, -77}, 180);
  Point("Shop_Counter", {-30, 0, -88.3}, 180);
  J koban = Hall("Koban", 18, -90, 30, -80, 3.5, "KobanWall", "Tile", {{'N', 22, 26}}, "Roof");
  koban.erase("active");
  Add(koban, Box("KobanLamp", {24, 3.8, -79.8}, {0.5, 0.5, 0.3}, "VendingRed", false));
  Add(o, std::move(koban));
  Point("Koban_Front", {24, 0.12, -77}, 180);
  for (int i = 0; i < 5; ++i) Point(N("PoliceSpawn", i), {20 + i * 2.0, 0, -86}, 0);
  Point("PoliceCarSpawn_00", {40, 0, -72.5}, 270);
  Point("PoliceCarSpawn_01", {-60, 0, -67.5}, 90);
  // Houses along the side streets and behind the town block.
  for (int i = 0; i < 12; ++i) {
    const bool east = i < 6;
    const double x = east ? 118 : -118, z = -110 + (i % 6) * 38.0;
    const std::string wall = (i % 3 == 0) ? "HouseA" : (i % 3 == 1) ? "HouseB" : "HouseC";
    Add(o, Box(N("House", i), {x, 3.0, z}, {10, 6, 9}, wall));
    Add(o, Box(N("HouseRoof", i), {x, 6.4, z}, {11, 0.8, 10}, "ShopRoof", false));
    Point(N("Home", i), {east ? x - 6 : x + 6, 0, z}, east ? 90 : 270);
  }
  // Park with benches.
  Add(o, BoxAB("Park", {50, 0, -115}, {85, 0.02, -82}, "Grass2", false));
  for (int i = 0; i < 11; ++i) {
    const double x = 53 + (i % 6) * 5.5, z = i < 6 ? -90 : -105;
    Add(o, Box(N("ParkBench", i), {x, 0.22, z}, {1.6, 0.45, 0.5}, "Bench", false));
    Point(N("Park_Bench", i), {x, 0, z - 0.6}, 0);
  }
  // Stable with three stalls, west of the school; helipad to the east.
  Add(o, Box("Stable", {-125, 2.0, 30}, {12, 4, 8}, "DeskTop"));
  Add(o, BoxAB("Paddock", {-135, 0, 36}, {-115, 0.02, 50}, "Dirt", false));
  for (int i = 0; i < 3; ++i) Point(N("Stable_Stall", i), {-129 + i * 4.0, 0, 36}, 0);
  Add(o, Box("HelipadPad", {125, 0.05, 60}, {16, 0.1, 16}, "Helipad"));
  Add(o, Box("HelipadMark", {125, 0.11, 60}, {2, 0.01, 8}, "RoadLine", false));
  Point("Helipad", {125, 0.1, 60}, 0);
  // A small railway station south-west of the town block: platform, shelter, rails, name board.
  Add(o, BoxAB("StationPlatform", {-95, 0, -128}, {-55, 0.6, -120}, "Sidewalk"));
  Add(o, BoxAB("StationRamp", {-62, 0, -120}, {-58, 0.3, -116}, "Sidewalk"));
  Add(o, BoxAB("StationShelter", {-85, 3.0, -127}, {-65, 3.25, -121}, "ShopRoof", false));
  for (int i = 0; i < 4; ++i)
    Add(o, Box(N("StationPillar", i), {-83 + i * 5.5, 1.8, -126.2}, {0.25, 2.4, 0.25}, "Fence"));
  Add(o, Box("StationBoard", {-75, 2.4, -126.6}, {3.0, 0.6, 0.1}, "KobanWall", false));
  Add(o, Box("StationBench", {-75, 0.82, -125}, {2.0, 0.45, 0.5}, "Bench", false));
  Add(o, BoxAB("RailBed", {-150, 0, -136}, {150, 0.1, -129}, "Dirt", false));
  Add(o, BoxAB("RailN", {-150, 0.1, -131.6}, {150, 0.22, -131.4}, "Fence", false));
  Add(o, BoxAB("RailS", {-150, 0.1, -133.6}, {150, 0.22, -133.4}, "Fence", false));
  return o;
}

// --- lights, camera, managers -------------------------------------------------------------

J Materials() {
  struct M {
    const char* name;
    double r, g, b, a;
    const char* shader;
  };
  const M ms[] = {
      {"Grass", 0.45, 0.62, 0.33, 1, "Brindlewood/Lit"},     {"Grass2", 0.40, 0.60, 0.30, 1, "Brindlewood/Lit"},
      {"Asphalt", 0.30, 0.31, 0.33, 1, "Brindlewood/Lit"},   {"Sidewalk", 0.60, 0.58, 0.55, 1, "Brindlewood/Lit"},
      {"RoadLine", 0.95, 0.95, 0.92, 1, "Brindlewood/Lit"},  {"Dirt", 0.74, 0.62, 0.46, 1, "Brindlewood/Lit"},
      {"Track", 0.70, 0.36, 0.28, 1, "Brindlewood/Lit"},     {"Wall", 0.88, 0.85, 0.77, 1, "Brindlewood/Lit"},
      {"WallGym", 0.85, 0.86, 0.88, 1, "Brindlewood/Lit"},   {"Floor", 0.72, 0.56, 0.38, 1, "Brindlewood/Lit"},
      {"Corridor", 0.78, 0.78, 0.74, 1, "Brindlewood/Lit"},  {"GymFloor", 0.86, 0.70, 0.48, 1, "Brindlewood/Lit"},
      {"Roof", 0.55, 0.58, 0.60, 1, "Brindlewood/Lit"},      {"Window", 0.62, 0.78, 0.90, 1, "Brindlewood/Lit"},
      {"DeskTop", 0.80, 0.64, 0.42, 1, "Brindlewood/Lit"},   {"DeskLeg", 0.55, 0.57, 0.60, 1, "Brindlewood/Lit"},
      {"Chair", 0.62, 0.46, 0.30, 1, "Brindlewood/Lit"},     {"Blackboard", 0.18, 0.32, 0.25, 1, "Brindlewood/Lit"},
      {"Door", 0.68, 0.52, 0.34, 1, "Brindlewood/Lit"},      {"Tile", 0.80, 0.83, 0.86, 1, "Brindlewood/Lit"},
      {"Locker", 0.52, 0.60, 0.68, 1, "Brindlewood/Lit"},    {"Bed", 0.96, 0.96, 0.98, 1, "Brindlewood/Lit"},
      {"Counter", 0.60, 0.42, 0.28, 1, "Brindlewood/Lit"},   {"VendingRed", 0.84, 0.22, 0.22, 1, "Brindlewood/Lit"},
      {"VendingBlue", 0.22, 0.40, 0.82, 1, "Brindlewood/Lit"}, {"Water", 0.35, 0.65, 0.90, 0.6, "Brindlewood/Transparent"},
      {"PoolDeck", 0.74, 0.76, 0.78, 1, "Brindlewood/Lit"},  {"PoolTile", 0.55, 0.78, 0.92, 1, "Brindlewood/Lit"},
      {"Fence", 0.42, 0.55, 0.48, 1, "Brindlewood/Lit"},     {"Soil", 0.40, 0.28, 0.20, 1, "Brindlewood/Lit"},
      {"FlowerPink", 0.95, 0.60, 0.72, 1, "Brindlewood/Lit"}, {"FlowerYellow", 0.98, 0.86, 0.35, 1, "Brindlewood/Lit"},
      {"Bench", 0.66, 0.50, 0.32, 1, "Brindlewood/Lit"},     {"Trunk", 0.45, 0.33, 0.22, 1, "Brindlewood/Lit"},
      {"Leaves", 0.36, 0.58, 0.32, 1, "Brindlewood/Lit"},    {"ShopWall", 0.90, 0.88, 0.82, 1, "Brindlewood/Lit"},
      {"ShopRoof", 0.48, 0.30, 0.26, 1, "Brindlewood/Lit"},  {"KobanWall", 0.80, 0.80, 0.84, 1, "Brindlewood/Lit"},
      {"HouseA", 0.92, 0.86, 0.74, 1, "Brindlewood/Lit"},    {"HouseB", 0.80, 0.84, 0.86, 1, "Brindlewood/Lit"},
      {"HouseC", 0.90, 0.80, 0.70, 1, "Brindlewood/Lit"},    {"Helipad", 0.36, 0.38, 0.40, 1, "Brindlewood/Lit"},
      {"Yard", 0.70, 0.60, 0.46, 1, "Brindlewood/Lit"},      {"CafeFloor", 0.70, 0.56, 0.42, 1, "Brindlewood/Lit"},
      {"CounterTop", 0.92, 0.92, 0.88, 1, "Brindlewood/Lit"}, {"MenuBoard", 0.16, 0.30, 0.22, 1, "Brindlewood/Lit"},
      {"MenuText", 0.95, 0.93, 0.82, 1, "Brindlewood/Lit"},  {"Tray", 0.86, 0.52, 0.30, 1, "Brindlewood/Lit"},
      {"Stool", 0.84, 0.38, 0.30, 1, "Brindlewood/Lit"},     {"LampPanel", 0.95, 0.95, 0.90, 1, "Brindlewood/Lit"},
  };
  J out = J::array();
  for (const M& m : ms) {
    J mat = {{"name", std::string("Material/Campus/") + m.name},
             {"shader", m.shader},
             {"color", {{"r", m.r}, {"g", m.g}, {"b", m.b}, {"a", m.a}}}};
    // Lamps glow by themselves.
    if (std::string(m.name) == "LampPanel") mat["colors"] = {{"_EmissionColor", {{"r", 0.75}, {"g", 0.75}, {"b", 0.7}, {"a", 1}}}};
    out.push_back(std::move(mat));
  }
  // The five skies of the day, for the clock (morning, noon, afternoon, dusk, night). The horizon
  // colour is also the colour of the distance fog, so it is kept a clear blue by day.
  const double sky[5][6] = {{0.50, 0.70, 0.92, 0.74, 0.82, 0.90}, {0.38, 0.62, 0.95, 0.68, 0.80, 0.93},
                            {0.50, 0.62, 0.85, 0.86, 0.80, 0.70}, {0.35, 0.32, 0.55, 0.98, 0.62, 0.42},
                            {0.04, 0.06, 0.14, 0.10, 0.12, 0.22}};
  for (int i = 0; i < 5; ++i)
    out.push_back({{"name", "Material/Campus/Sky" + std::to_string(i)},
                   {"shader", "Brindlewood/Sky"},
                   {"colors",
                    {{"_SkyColor", {{"r", sky[i][0]}, {"g", sky[i][1]}, {"b", sky[i][2]}, {"a", 1}}},
                     {"_HorizonColor", {{"r", sky[i][3]}, {"g", sky[i][4]}, {"b", sky[i][5]}, {"a", 1}}}}}});
  return {{"materials", out}};
}

J Police(const J& policeDoc) {
  J list = J::array();
  for (const J& p : policeDoc["police"]) {
    char name[32];
    std::snprintf(name, sizeof name, "Police_%02d", p["unit"].get<int>());
    J o = Object(name, {20 + p["unit"].get<int>() * 2.0, 0, -86});
    o["layer"] = "Police";
    o["active"] = false;  // the loading switches on as many officers as the settings ask for
    for (const J& h : p["hitBoxes"]) {
      J hb = Object(h["name"].get<std::string>(), {0, 0, 0});
      hb["tag"] = h["tag"];
      hb["layer"] = "Police";
      hb["components"].push_back({{"type", "BoxCollider"}, {"isTrigger", true}, {"center", h["center"]},
                                  {"size", h["size"]}});
      Add(o, std::move(hb));
    }
    list.push_back(std::move(o));
  }
  return list;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: campus_gen <content folder> [--active-map]\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (int i = 2; i < argc; ++i)
    if (std::string(argv[i]) == "--active-map") gMapActive = true;
  const J points = J::parse(ReadFile(dir + "/scenes/points.json"), nullptr, false);
  const J police = J::parse(ReadFile(dir + "/people/police.json"), nullptr, false);
  if (points.is_discarded() || police.is_discarded()) {
    std::fprintf(stderr, "cannot read scenes/points.json or people/police.json under %s\n", dir.c_str());
    return 1;
  }
  for (const J& p : points["points"]) gWanted[p["name"].get<std::string>()] = {p.value("tag", "Untagged"), p.value("bag", false)};

  gPoints = Object("Points", {0, 0, 0});
  gPoints["children"] = J::array();

  J objects = J::array();
  J terrain = Object("Map_Terrain", {0, 0, 0});
  terrain["active"] = gMapActive;
  // The ground leaves a hole where the pool basin is dug.
  Add(terrain, BoxAB("Ground", {-160, -1, -140}, {160, 0, 50}, "Grass"));
  Add(terrain, BoxAB("GroundN", {-160, -1, 68}, {160, 0, 140}, "Grass"));
  Add(terrain, BoxAB("GroundW", {-160, -1, 50}, {55, 0, 68}, "Grass"));
  Add(terrain, BoxAB("GroundE", {75, -1, 50}, {160, 0, 68}, "Grass"));
  // The school yard is sand, like most Japanese school grounds; paths are paved.
  Add(terrain, BoxAB("SchoolYard", {-90, 0, -55}, {90, 0.01, 30}, "Yard", false));

  std::vector<J> pieces = {terrain, SchoolBuilding(), Cafeteria(), Gym(), Pool(), Ground(), Grounds(), Outside()};

  // Spawn points: the player in the front yard by the school (the avatar starts facing west,
  // along the school's front with its entrance and flower beds), warp targets, characters'
  // starting places.
  Point("PlayerSpawn", {22, 0, -3.5}, 0);
  const V3 warps[6] = {{0, 0, -45}, {0, 0, 38}, {65, 0, 38}, {-65, 0, 16}, {-30, 0.12, -76}, {52, 0, 10}};
  for (int i = 0; i < 6; ++i) Point(N("WarpPoint", i), warps[i], 0);
  // The warp map's destinations, named after the places.
  const std::pair<const char*, V3> spawns[] = {
      {"Spawn_Gate", {0, 0, -45}},      {"Spawn_School", {0, 0, -3}},      {"Spawn_Ground", {0, 0, 38}},
      {"Spawn_Pool", {65, 0, 37}},      {"Spawn_Gym", {-65, 0, 16}},       {"Spawn_Cafeteria", {46, 0, 10}},
      {"Spawn_Town", {-30, 0.12, -76}}, {"Spawn_Station", {-60, 0, -114}}, {"Spawn_Park", {67, 0, -98}}};
  for (const auto& [name, at] : spawns) Point(name, at, 0);
  for (int i = 0; i < 51; ++i) Point(N("NpcStart", i), {-25 + (i % 17) * 3.0, 0.12, -62.6 - (i / 17) * 0.9}, 0);

  std::vector<std::string> missing;
  for (const auto& [name, info] : gWanted)
    if (!gPlaced.count(name)) missing.push_back(name);
  if (!missing.empty()) {
    for (const auto& m : missing) std::fprintf(stderr, "points.json lists %s, the campus does not place it\n", m.c_str());
    return 1;
  }

  J gm = Object("GameManager", {0, 0, 0});
  gm["tag"] = "GameController";
  J objRefs = J::array();
  for (const J& p : pieces) objRefs.push_back("/" + p["name"].get<std::string>());
  J policeObjs = Police(police);
  J policeRefs = J::array();
  for (const J& p : policeObjs) policeRefs.push_back("/" + p["name"].get<std::string>());
  gm["components"] = J::array({
      {{"type", "TimeManager"},
       {"setMinute", 7},
       {"setSeconds", 30},
       {"interval", 1.0},
       {"skybox", J::array({"Material/Campus/Sky0", "Material/Campus/Sky1", "Material/Campus/Sky2",
                            "Material/Campus/Sky3", "Material/Campus/Sky4"})},
       {"buildingWindow", "Material/Campus/Window"},
       {"sun", "/Sun"}},
      {{"type", "PersonManager"}, {"obj", objRefs}, {"police", policeRefs}},
      {{"type", "AvatarSelect"}, {"spawnPoint", "/Points/PlayerSpawn"}},
      {{"type", "SoundManager"}, {"bgmSound", 0}},
      {{"type", "SoundHandler"}, {"bgmType", 0}},
  });
  objects.push_back(gm);

  J cam = Object("MainCamera", {0, 28, -95});
  cam["rotation"] = Arr({22, 0, 0});
  cam["tag"] = "MainCamera";
  cam["components"] = J::array({{{"type", "Camera"}, {"fieldOfView", 55.0}, {"farClipPlane", 600.0}}});
  objects.push_back(cam);

  J sun = Object("Sun", {0, 50, 0});
  sun["rotation"] = Arr({49.497, -145.055, 36.197});
  sun["components"] = J::array({{{"type", "Light"}, {"intensity", 1.0}, {"shadows", 1}}});
  objects.push_back(sun);
  for (J& p : pieces) {
    // Every piece's solid boxes are walkable ground or obstacles for the navigation mesh.
    p["components"].push_back({{"type", "NavMeshSource"}});
    objects.push_back(std::move(p));
  }
  for (J& p : policeObjs) objects.push_back(std::move(p));
  objects.push_back(gPoints);

  J scene = {{"objects", objects}};
  {
    std::ofstream out(dir + "/scenes/GameScene.json");
    out << scene.dump(1) << "\n";
  }
  {
    std::ofstream out(dir + "/materials/campus.json");
    out << Materials().dump(1) << "\n";
  }
  std::printf("GameScene: %zu points placed (%zu listed)\n", gPlaced.size(), gWanted.size());
  return 0;
}
