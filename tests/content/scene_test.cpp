// The campus scene: it loads through the component registry, holds every point the timetables,
// sub-routes and tag searches use (with its tag), the manager object, camera, sun, area volumes
// and police units; and its navigation mesh joins every such point to the player's spawn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <glm/geometric.hpp>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "content_files.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_data.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_module.h"
#include "game/avatar/register_avatar.h"
#include "game/core/content_names.h"
#include "game/core/register_core.h"
#include "game/population/person_manager.h"
#include "game/population/register_population.h"
#include "game/world/register_world.h"

using content_test::ContentDir;
using content_test::LoadJson;
using nlohmann::json;

namespace {

void RegisterAll() {
  game::RegisterGameTagsAndLayers();
  bw::RegisterRenderComponents();
  bw::RegisterPhysicsComponents();
  bw::RegisterNavigationComponents();
  RegisterCoreComponents();
  RegisterWorldComponents();
  RegisterPopulationComponents();
  RegisterAvatarComponents();
}

std::string ScenePath() { return ContentDir() + "/scenes/GameScene.json"; }

// One loaded campus for the whole suite: loading and building the navigation mesh take a while.
class Campus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterAll();
    bw::NavMesh::SetCacheDir("");
    rt = new bw::Runtime();
    bw::InstallPhysics(*rt);
    bw::InstallNavigation(*rt);
    bw::SceneData::RegisterSceneFile(*rt, "GameScene", ScenePath());
    const auto t0 = std::chrono::steady_clock::now();
    loaded = rt->LoadSceneNow("GameScene");
    loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  static std::vector<bw::GameObject*> AllObjects() { return rt->AllObjects(); }
  static void TearDownTestSuite() {
    delete rt;
    rt = nullptr;
  }
  static bw::GameObject* Named(const std::string& name) {
    for (bw::GameObject* o : AllObjects())
      if (o->name() == name) return o;
    return nullptr;
  }
  static inline bw::Runtime* rt = nullptr;
  static inline bool loaded = false;
  static inline double loadSeconds = 0;
};

TEST_F(Campus, LoadsThroughTheComponentRegistry) {
  ASSERT_TRUE(loaded) << "GameScene.json did not load (see the log for file, object and field)";
  RecordProperty("load_seconds", std::to_string(loadSeconds));
  std::printf("campus scene loaded and its navigation mesh built in %.2f s\n", loadSeconds);
}

TEST_F(Campus, HoldsEveryPromisedPointWithItsTag) {
  ASSERT_TRUE(loaded);
  json doc = LoadJson("scenes/points.json");
  std::multimap<std::string, bw::GameObject*> byName;
  for (bw::GameObject* o : AllObjects()) byName.emplace(o->name(), o);
  for (const json& p : doc["points"]) {
    const std::string name = p.value("name", "");
    auto range = byName.equal_range(name);
    ASSERT_NE(range.first, range.second) << "the campus has no point " << name;
    EXPECT_EQ(std::distance(range.first, range.second), 1) << "point " << name << " is not unique";
    EXPECT_EQ(range.first->second->tag(), p.value("tag", "Untagged")) << name;
  }
  for (const json& v : doc["volumes"]) {
    auto range = byName.equal_range(v.value("name", ""));
    ASSERT_NE(range.first, range.second) << "the campus has no volume " << v.value("name", "");
    for (auto it = range.first; it != range.second; ++it) {
      auto* box = it->second->GetComponent<bw::BoxCollider>();
      ASSERT_NE(box, nullptr) << v.value("name", "");
      EXPECT_TRUE(box->isTrigger) << v.value("name", "");
      EXPECT_EQ(it->second->tag(), v.value("tag", "Untagged"));
    }
  }
}

TEST_F(Campus, ManagerCameraSunAndPolice) {
  ASSERT_TRUE(loaded);
  bw::GameObject* gm = rt->Find("GameManager");
  ASSERT_NE(gm, nullptr);
  for (const char* type : {"TimeManager", "PersonManager", "AvatarSelect", "SoundManager", "SoundHandler"}) {
    bool found = false;
    for (bw::Component* c : gm->GetComponents<bw::Component>())
      if (c->TypeName() == std::string(type)) found = true;
    EXPECT_TRUE(found) << "GameManager lacks " << type;
  }
  bw::GameObject* cam = rt->Find("MainCamera");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->tag(), "MainCamera");
  ASSERT_NE(rt->Find("Sun"), nullptr);
  int officers = 0;
  for (bw::GameObject* o : AllObjects()) {
    if (o->name().rfind("Police_", 0) != 0 || o->transform().parent()) continue;
    ++officers;
    EXPECT_FALSE(o->activeSelf()) << "officers wait for the loading to switch them on";
    EXPECT_EQ(o->layer(), game::kLayerPolice);
    int hitBoxes = 0;
    for (bw::Transform* t : o->transform().children())
      if (t->gameObject()->tag() == "HitBox") ++hitBoxes;
    EXPECT_GT(hitBoxes, 0) << o->name();
  }
  EXPECT_EQ(officers, 5);
}

// Every place a character or the player is sent to: the listed points (timetables, sub-routes,
// seats), every other point of the campus (spawn, warp and start points) and everything
// tagged with a tag the characters search for and walk to.
std::set<std::string> WalkTargets(bw::Runtime& rt) {
  std::set<std::string> names;
  const json listed = LoadJson("scenes/points.json");  // kept alive for the loop
  for (const json& p : listed["points"]) names.insert(p.value("name", ""));
  if (bw::GameObject* points = rt.Find("Points"))
    for (bw::Transform* t : points->transform().children()) names.insert(t->gameObject()->name());
  for (bw::GameObject* o : rt.AllObjects())
    if (o->tag() == "StayPoint" || o->tag() == "Caffe") names.insert(o->name());
  return names;
}

TEST_F(Campus, NavigationJoinsEveryPointToThePlayersSpawn) {
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(bw::NavMesh::isBuilt()) << "no navigation mesh was built from the campus";
  bw::GameObject* spawn = Named("PlayerSpawn");
  ASSERT_NE(spawn, nullptr);
  const bw::Vec3 from = spawn->transform().position();
  const std::set<std::string> targets = WalkTargets(*rt);
  EXPECT_GT(targets.size(), 450u);
  std::set<std::string> unreachable;
  for (const std::string& name : targets) {
    bw::GameObject* o = Named(name);
    if (!o) continue;  // a missing point is reported by HoldsEveryPromisedPointWithItsTag
    const bw::Vec3 to = o->transform().position();
    bw::NavMeshPath path;
    const bool ok = bw::NavMesh::CalculatePath(from, to, path) && path.status == bw::NavMeshPathStatus::PathComplete;
    // A complete path that ends near the point: the point stands on the mesh, not beside it.
    const bool near = ok && !path.corners.empty() && glm::length(path.corners.back() - to) < 1.0f;
    if (!near) unreachable.insert(name);
  }
  std::string list;
  for (const auto& n : unreachable) list += " " + n;
  EXPECT_TRUE(unreachable.empty()) << unreachable.size() << " points cannot be walked to from the player's spawn point:" << list;
}

// The map pieces wait switched off in the file for the population loading, which switches
// on every one of them; the navigation mesh is built from them all the same (checked above).
TEST_F(Campus, MapPiecesWaitSwitchedOffForTheLoading) {
  ASSERT_TRUE(loaded);
  bw::GameObject* gm = rt->Find("GameManager");
  ASSERT_NE(gm, nullptr);
  auto* pm = gm->GetComponent<PersonManager>();
  ASSERT_NE(pm, nullptr);
  std::set<bw::GameObject*> listed;
  for (auto& r : pm->obj) listed.insert(r.get());
  int pieces = 0;
  for (bw::GameObject* o : rt->AllObjects(true)) {
    if (o->name().rfind("Map_", 0) != 0) continue;
    ++pieces;
    EXPECT_FALSE(o->activeSelf()) << o->name() << " is on before the loading";
    EXPECT_TRUE(listed.count(o)) << o->name() << " is not among the pieces the loading switches on";
  }
  EXPECT_GE(pieces, 8);
  EXPECT_EQ(listed.size(), static_cast<size_t>(pieces));
}

// The warp map's destinations, one per place, standing on the ground.
TEST_F(Campus, WarpDestinationsAreNamedAfterThePlaces) {
  ASSERT_TRUE(loaded);
  for (const char* name : {"Spawn_Gate", "Spawn_School", "Spawn_Ground", "Spawn_Pool", "Spawn_Gym", "Spawn_Cafeteria",
                           "Spawn_Town", "Spawn_Station", "Spawn_Park"}) {
    bw::GameObject* o = Named(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_LT(std::fabs(o->transform().position().y), 0.2f) << name;
  }
}

}  // namespace
