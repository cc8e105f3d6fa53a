/*
 * Runs the navigation mesh, its queries, the agents and the disk cache inside a real Runtime with
 * physics and navigation installed. The fixture registers a small yard as a scene, and each test
 * loads it first, so the mesh is built from the blocks before an agent is added. Agents then get a
 * destination, the runtime is stepped until the path is known, and the tests check where the
 * transforms end up. The scene function reads the fixture's layout on each load, so a test can
 * change the yard and load again. Cache directory and build settings are static state of NavMesh
 * that outlives a Runtime, so SetUp puts them back before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <glm/geometric.hpp>

#include "engine/core/runtime.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The box is centred on pos: the floor at y = -0.5 with a height of 1 has its top at y = 0, the
// height at which the queries and agents are placed.
GameObject* Block(Runtime& rt, const char* name, Vec3 pos, Vec3 size, bool walkable = true) {
  GameObject* g = rt.CreateObject(name);
  g->transform().SetPosition(pos);
  g->AddComponent<BoxCollider>()->size = size;
  g->AddComponent<NavMeshSource>()->walkable = walkable;
  return g;
}

// A 40 x 40 m floor with a 20 m wall across the middle (z = 0) and a closed room around (15, 15).
struct Layout {
  // Centre of the wall along X. The wall is 20 m long, so 0 spans -10 to 10 and 8 spans -2 to 18.
  float wallX = 0;
  bool room = true;
};

class NavTest : public ::testing::Test {
 protected:
  // The static settings are reset before the runtime exists, since an earlier test in the same
  // process may have left others, such as the agent radius of 0.5 from the cache test.
  void SetUp() override {
    NavMesh::SetCacheDir("");
    NavMesh::SetBuildSettings(NavMeshBuildSettings());
    rt = std::make_unique<Runtime>();
    InstallPhysics(*rt);
    InstallNavigation(*rt);
    // The function captures the fixture and runs on each load, not here, so layout is read as it
    // stands at that moment.
    rt->RegisterScene("Yard", [this](Runtime& r) {
      Block(r, "Floor", {0, -0.5f, 0}, {40, 1, 40});
      Block(r, "Wall", {layout.wallX, 1, 0}, {20, 2, 1});
      if (layout.room) {
        // The four walls overlap at their corners and leave no gap. Their inner faces are at 12.25
        // and 17.75 on both axes.
        Block(r, "RoomN", {15, 1, 18}, {6, 2, 0.5f});
        Block(r, "RoomS", {15, 1, 12}, {6, 2, 0.5f});
        Block(r, "RoomE", {18, 1, 15}, {0.5f, 2, 6});
        Block(r, "RoomW", {12, 1, 15}, {0.5f, 2, 6});
      }
    });
  }
  // The runtime goes here and not in the destructor, so that a derived TearDown can remove files
  // after it.
  void TearDown() override { rt.reset(); }
  // A failed ASSERT leaves just this helper; the test body goes on after it.
  void Load() { ASSERT_TRUE(rt->LoadSceneNow("Yard")); }
  NavMeshAgent* Agent(const char* name, Vec3 pos) {
    GameObject* g = rt->CreateObject(name);
    // The transform is set before the agent component is added, so the agent does not first exist
    // somewhere else.
    g->transform().SetPosition(pos);
    return g->AddComponent<NavMeshAgent>();
  }
  // Steps until the agent's path is known (at most a second).
  void WaitForPath(NavMeshAgent* a) {
    // Running out of steps is no failure here, so callers check the path state themselves where it
    // matters.
    for (int i = 0; i < 60 && a->pathPending(); ++i) rt->Step();
  }

  Layout layout;
  std::unique_ptr<Runtime> rt;
};

TEST_F(NavTest, MeshIsBuiltOnSceneLoad) {
  Load();
  ASSERT_TRUE(NavMesh::isBuilt());
  auto info = NavMesh::lastBuild();
  EXPECT_GT(info.polygons, 0);
  EXPECT_FALSE(info.fromCache);
  NavMeshHit hit;
  // The point is 3 m above the floor, within the search distance of 5; the next one, 30 m up, is
  // not.
  ASSERT_TRUE(NavMesh::SamplePosition({-5, 3, -5}, hit, 5));
  EXPECT_NEAR(hit.position.y, 0.0f, 0.2f);
  EXPECT_FALSE(NavMesh::SamplePosition({-5, 30, -5}, hit, 5));
  // Not on the wall's foot print.
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.2f));
}

TEST_F(NavTest, PathQueriesGoAroundTheWall) {
  Load();
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // A straight path has two corners, start and end; going around the wall needs at least one more.
  ASSERT_GE(path.corners.size(), 3u);
  // The straight line is 10 m. By way of the wall's end at (10, 0, 0) each leg is at least 11.18
  // m, about 22.4 m together, so 20 separates the two cases.
  float len = 0;
  for (size_t i = 1; i < path.corners.size(); ++i) len += glm::length(path.corners[i] - path.corners[i - 1]);
  EXPECT_GT(len, 20.0f);  // around an end of the wall, not through it
  NavMeshHit hit;
  // Raycast returns true when something blocks the line and false when the line is clear.
  EXPECT_TRUE(NavMesh::Raycast({0, 0, -5}, {0, 0, 5}, hit));
  // Together the two bounds allow a hit z between -1.15 and -0.75.
  EXPECT_LT(hit.position.z, -0.5f - 0.3f + 0.05f);  // the wall face less the agent radius (and a cell)
  EXPECT_GT(hit.position.z, -0.5f - 0.3f - 0.35f);
  EXPECT_FALSE(NavMesh::Raycast({-15, 0, -5}, {-15, 0, 5}, hit));  // beyond the wall's end
  // Into the closed room there is only a partial path.
  ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {15, 0, 15}, path));
  // The call succeeds although the goal is closed off: the return value tells that there is a
  // path, the status whether it gets there.
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavTest, AgentWalksAroundTheWall) {
  Load();
  NavMeshAgent* a = Agent("Walker", {0, 0, -5});
  a->speed = 4;
  ASSERT_TRUE(a->SetDestination({0, 0, 5}));
  WaitForPath(a);
  EXPECT_FALSE(a->pathPending());
  EXPECT_TRUE(a->hasPath());
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
  EXPECT_GT(a->remainingDistance(), 20.0f);
  Transform& t = a->gameObject()->transform();
  // 15 seconds at 4 m/s allow up to 60 m for a way of about 23 m, which leaves time to speed up
  // and turn.
  for (int i = 0; i < 60 * 15; ++i) {
    rt->Step();
    Vec3 p = t.position();
    // The wall's footprint is checked at every step. A step covers about 0.07 m, so the agent
    // could not cross the 1 m thick wall between two checks.
    ASSERT_FALSE(std::fabs(p.x) < 10 && std::fabs(p.z) < 0.5f) << "inside the wall at frame " << i;
  }
  EXPECT_LT(glm::length(t.position() - Vec3(0, 0, 5)), 0.5f);
  EXPECT_LT(a->remainingDistance(), 0.5f);
  EXPECT_LT(glm::length(a->velocity()), 0.3f);
}

// The queries answer from what the last frame left; every call that changes the path or the
// place must show at once, before the next frame.
TEST_F(NavTest, QueriesShowChangesBeforeTheNextFrame) {
  Load();
  NavMeshAgent* a = Agent("Walker", {-10, 0, -10});
  a->speed = 3;
  ASSERT_TRUE(a->SetDestination({-10, 0, -18}));
  WaitForPath(a);
  // Half a second at 3 m/s takes at most 1.5 m off the 8 m way, so the agent is still walking when
  // the distance is read.
  rt->StepFrames(30);
  ASSERT_TRUE(a->hasPath());
  ASSERT_GT(glm::length(a->velocity()), 1.0f);
  const float left = a->remainingDistance();
  EXPECT_GT(left, 2.0f);
  EXPECT_LT(left, 8.0f);

  ASSERT_TRUE(a->SetDestination({-5, 0, -10}));  // asked again: pending until the next frames
  EXPECT_TRUE(a->pathPending());
  // A pending path reports infinity, so code that waits for a small distance does not take the
  // agent for arrived.
  EXPECT_TRUE(std::isinf(a->remainingDistance()));
  WaitForPath(a);
  EXPECT_FALSE(a->pathPending());
  EXPECT_LT(a->remainingDistance(), 8.0f);

  a->ResetPath();
  EXPECT_FALSE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  // Without a path the distance is 0, so a small distance alone does not prove arrival; hasPath
  // has to be asked too.
  EXPECT_EQ(a->remainingDistance(), 0.0f);

  ASSERT_TRUE(a->SetDestination({-10, 0, -18}));
  WaitForPath(a);
  rt->StepFrames(10);
  ASSERT_TRUE(a->hasPath());
  // Warp drops the path and the speed along with the move, and all of it shows without a step.
  ASSERT_TRUE(a->Warp({10, 0, -10}));
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0.0f);
  EXPECT_EQ(glm::length(a->velocity()), 0.0f);

  ASSERT_TRUE(a->SetDestination({10, 0, -15}));
  WaitForPath(a);
  rt->StepFrames(10);
  a->SetEnabled(false);
  EXPECT_FALSE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(glm::length(a->velocity()), 0.0f);
  // The agent is disabled and the point lies off the 40 m floor: the call is refused but still
  // sets the status to invalid.
  EXPECT_FALSE(a->SetDestination({500, 0, 500}));
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
}

TEST_F(NavTest, UnreachableDestinationsSaySo) {
  Load();
  NavMeshAgent* a = Agent("Walker", {0, 0, -5});
  ASSERT_TRUE(a->SetDestination({15, 0, 15}));  // inside the closed room
  WaitForPath(a);
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
  // The agent has time to walk as far as it can get; standing at the end of a partial path must
  // not turn the status into complete.
  rt->StepFrames(60 * 15);
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
  Vec3 p = a->gameObject()->transform().position();
  // These are the inner faces of the room's walls, 12 + 0.25 and 18 - 0.25.
  EXPECT_FALSE(p.x > 12.25f && p.x < 17.75f && p.z > 12.25f && p.z < 17.75f);
  // Far from any mesh: refused at once.
  EXPECT_FALSE(a->SetDestination({500, 0, 500}));
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
  EXPECT_FALSE(a->hasPath());
}

TEST_F(NavTest, DisabledAgentStaysAndEnablingPlacesItWhereItIs) {
  Load();
  NavMeshAgent* a = Agent("Walker", {-10, 0, -10});
  a->SetDestination({-10, 0, -15});
  rt->StepFrames(30);
  a->SetEnabled(false);
  Transform& t = a->gameObject()->transform();
  t.SetPosition({5, 0, -10});
  rt->StepFrames(60);
  // Exact equality: in 60 frames nothing may write to the transform of a disabled agent.
  EXPECT_EQ(t.position(), Vec3(5, 0, -10));
  EXPECT_FALSE(a->hasPath());
  a->SetEnabled(true);
  EXPECT_TRUE(a->isOnNavMesh());
  // Enabling takes the place from the transform, not from where the agent was when it was
  // disabled.
  EXPECT_LT(glm::length(a->nextPosition() - Vec3(5, 0, -10)), 0.2f);
  // The further frames show that the agent is not pulled back to its old place or destination.
  rt->StepFrames(10);
  EXPECT_LT(glm::length(t.position() - Vec3(5, 0, -10)), 0.2f);
}

TEST_F(NavTest, StoppingDistanceIsStopAndWarpMovesAtOnce) {
  Load();
  NavMeshAgent* a = Agent("Walker", {-10, 0, -10});
  a->stoppingDistance = 2;
  a->SetDestination({-10, 0, -18});
  rt->StepFrames(60 * 6);
  float d = glm::length(a->gameObject()->transform().position() - Vec3(-10, 0, -18));
  EXPECT_LT(d, 2.3f);
  EXPECT_GT(d, 1.2f);
  EXPECT_TRUE(a->Warp({10, 0, -10}));
  EXPECT_FALSE(a->hasPath());
  EXPECT_LT(glm::length(a->gameObject()->transform().position() - Vec3(10, 0, -10)), 0.15f);
  // isStopped holds the agent but accepts a destination, which it walks to once released, without
  // a second SetDestination.
  a->isStopped = true;
  a->SetDestination({10, 0, -15});
  rt->StepFrames(60);
  EXPECT_LT(glm::length(a->gameObject()->transform().position() - Vec3(10, 0, -10)), 0.15f);
  a->isStopped = false;  // walks again, and stops within its stopping distance
  // Of the 5 m way at least 2.7 m must be walked in these two seconds to come within 2.3 m.
  rt->StepFrames(120);
  EXPECT_LT(glm::length(a->gameObject()->transform().position() - Vec3(10, 0, -15)), 2.3f);
}

TEST_F(NavTest, CrossingAgentsDoNotPassThroughEachOther) {
  Load();
  struct Pair {
    Vec3 a0, a1, b0, b1;
  } cases[] = {
      {{-8, 0, -10}, {8, 0, -10}, {8, 0, -10}, {-8, 0, -10}},   // head on
      {{-8, 0, -14}, {8, 0, -6}, {-8, 0, -6}, {8, 0, -14}},     // crossing diagonals
  };
  for (auto& c : cases) {
    NavMeshAgent* a = Agent("A", c.a0);
    NavMeshAgent* b = Agent("B", c.b0);
    a->SetDestination(c.a1);
    b->SetDestination(c.b1);
    float closest = 1e9f;
    for (int i = 0; i < 60 * 10; ++i) {
      rt->Step();
      Vec3 pa = a->gameObject()->transform().position(), pb = b->gameObject()->transform().position();
      // Height is left out, so a difference in y cannot hide an overlap.
      closest = std::min(closest, glm::length(Vec3(pa.x - pb.x, 0, pa.z - pb.z)));
    }
    EXPECT_GT(closest, (a->radius + b->radius) * 0.9f);
    EXPECT_LT(glm::length(a->gameObject()->transform().position() - c.a1), 0.6f);
    EXPECT_LT(glm::length(b->gameObject()->transform().position() - c.b1), 0.6f);
    // Both agents go at once, so the next pair walks in an empty yard.
    rt->DestroyImmediate(a->gameObject());
    rt->DestroyImmediate(b->gameObject());
  }
}

TEST_F(NavTest, RotationFollowsTheWalk) {
  Load();
  NavMeshAgent* a = Agent("Walker", {-15, 0, -10});
  a->angularSpeed = 720;
  a->SetDestination({-5, 0, -10});  // along +X
  rt->StepFrames(60);
  Vec3 f = a->gameObject()->transform().forward();
  EXPECT_GT(f.x, 0.9f);
  // The agent now walks toward -X while its forward must stay at +X, since it no longer turns with
  // the walk.
  a->updateRotation = false;
  a->SetDestination({-15, 0, -10});
  rt->StepFrames(60);
  EXPECT_GT(a->gameObject()->transform().forward().x, 0.9f);
}

TEST_F(NavTest, ManyAgentsFitInTheCrowd) {
  Load();
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 600; ++i) {
    // Integer division makes rows of 38: i = 599 is column 29 of row 15, so x = 10 and z = -2.5.
    float x = -19 + (i % 38), z = -19 + (i / 38) * 1.1f;
    if (std::fabs(z) < 1.5f) z += 3;
    agents.push_back(Agent("N", {x, 0, z}));
  }
  rt->StepFrames(2);
  int placed = 0;
  for (auto* a : agents) placed += a->isOnNavMesh();
  EXPECT_GE(placed, 550);  // a few start inside the room's walls or off the floor
}

// An agent standing still leaves its transform alone (colliders and others following it have nothing
// to redo); once it walks, its transform follows.
TEST_F(NavTest, StandingAgentLeavesItsTransformAlone) {
  Load();
  NavMeshAgent* a = Agent("Stander", {-5, 0, -5});
  rt->StepFrames(3);
  const Transform& t = a->gameObject()->transform();
  // Read after three frames, when the agent has been placed. An equal number later means that
  // nobody wrote to the transform.
  const uint32_t v = t.version();
  rt->StepFrames(30);
  EXPECT_EQ(t.version(), v);
  ASSERT_TRUE(a->SetDestination({-5, 0, -10}));
  rt->StepFrames(60);
  EXPECT_NE(t.version(), v);
  EXPECT_LT(t.position().z, -5.5f);
}

// The crowd makes room as agents come: those already walking keep their place and destination.
TEST_F(NavTest, AgentsKeepWalkingWhenTheCrowdGrows) {
  Load();
  std::vector<NavMeshAgent*> walkers;
  for (int i = 0; i < 10; ++i) {
    // The walkers start at x = -15 to 3. The first three pass the wall's end at -10 in a straight
    // line, the others must go around it.
    NavMeshAgent* a = Agent("Walker", {-15.0f + i * 2.0f, 0, -12});
    a->speed = 3;
    ASSERT_TRUE(a->SetDestination({-15.0f + i * 2.0f, 0, 8}));
    walkers.push_back(a);
  }
  rt->StepFrames(60);
  std::vector<Vec3> before;
  for (auto* a : walkers) {
    EXPECT_TRUE(a->hasPath());
    before.push_back(a->gameObject()->transform().position());
  }
  // Far more agents than the crowd first held, standing on the other side of the yard.
  std::vector<NavMeshAgent*> crowd;
  for (int i = 0; i < 150; ++i) crowd.push_back(Agent("Stander", {-19.0f + (i % 30) * 1.2f, 0, -19.0f + (i / 30) * 1.2f}));
  rt->Step();
  for (size_t i = 0; i < walkers.size(); ++i) {
    EXPECT_TRUE(walkers[i]->isOnNavMesh());
    // One frame at 3 m/s is 0.05 m, so 0.2 lets the walk go on but catches a walker that was
    // placed anew.
    EXPECT_LT(glm::length(walkers[i]->gameObject()->transform().position() - before[i]), 0.2f) << i;
    EXPECT_NEAR(walkers[i]->destination().z, 8.0f, 0.01f);
  }
  int placed = 0;
  for (auto* a : crowd) placed += a->isOnNavMesh();
  EXPECT_GE(placed, 140);
  // Up to 60 m at 3 m/s, while the longest way around the wall is under 30 m.
  rt->StepFrames(60 * 20);
  for (size_t i = 0; i < walkers.size(); ++i) {
    EXPECT_EQ(walkers[i]->pathStatus(), NavMeshPathStatus::PathComplete) << i;
    EXPECT_LT(glm::length(walkers[i]->gameObject()->transform().position() - Vec3(-15.0f + i * 2.0f, 0, 8)), 0.6f) << i;
  }
}

// --- the cache -------------------------------------------------------------------------------------

class NavCacheTest : public NavTest {
 protected:
  void SetUp() override {
    // The base sets its own cache directory, so this one has to be set after it.
    NavTest::SetUp();
    dir = fs::temp_directory_path() / ("bw_nav_cache_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(dir);
    NavMesh::SetCacheDir(dir.string());
  }
  void TearDown() override {
    // The runtime goes first and the static setting next, so nothing points at the directory when
    // it is deleted.
    NavTest::TearDown();
    NavMesh::SetCacheDir("");
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(NavCacheTest, ReusedWhenUnchangedRebuiltWhenChanged) {
  Load();
  auto first = NavMesh::lastBuild();
  ASSERT_TRUE(first.built);
  EXPECT_FALSE(first.fromCache);
  ASSERT_TRUE(fs::exists(first.cacheFile));

  Load();
  auto second = NavMesh::lastBuild();
  EXPECT_TRUE(second.fromCache);
  // An equal hash for an unchanged scene is what lets the stored mesh be found again.
  EXPECT_EQ(second.inputHash, first.inputHash);
  EXPECT_EQ(second.polygons, first.polygons);
  NavMeshPath path;
  // The mesh read from disk must answer queries like a built one, not just report the same counts.
  ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);

  layout.wallX = 8;  // the wall moves: the input changed
  Load();
  auto third = NavMesh::lastBuild();
  EXPECT_FALSE(third.fromCache);
  EXPECT_NE(third.inputHash, first.inputHash);
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::Raycast({-5, 0, -5}, {-5, 0, 5}, hit));  // the old wall place is open now
  // The rebuild has stored its mesh too, so the moved layout now comes from the cache.
  Load();
  EXPECT_TRUE(NavMesh::lastBuild().fromCache);

  // Other build settings are other input too.
  NavMeshBuildSettings s;
  s.agentRadius = 0.5f;
  NavMesh::SetBuildSettings(s);
  Load();
  EXPECT_FALSE(NavMesh::lastBuild().fromCache);
}

TEST_F(NavCacheTest, DamagedCacheIsRebuilt) {
  Load();
  // The input does not change in this test, so one path serves for all four kinds of damage.
  std::string file = NavMesh::lastBuild().cacheFile;
  auto size = fs::file_size(file);
  struct Damage {
    const char* what;
    std::function<void()> apply;
  } damages[] = {
      {"truncated", [&] { fs::resize_file(file, size / 2); }},
      {"flipped byte", [&] {
         // Opening for both reading and writing without trunc keeps the rest of the file as it is.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(size / 3));
         char c = 0;
         f.read(&c, 1);
         // Reading moved the position on by one. Seeking back hits the same byte, and a file
         // stream needs a seek between a read and a write anyway.
         f.seekp(static_cast<std::streamoff>(size / 3));
         // XOR with a mask other than zero changes the byte whatever its value was.
         c = static_cast<char>(c ^ 0x5a);
         f.write(&c, 1);
       }},
      {"empty", [&] { std::ofstream(file, std::ios::trunc | std::ios::binary); }},
      {"garbage", [&] {
         std::ofstream f(file, std::ios::trunc | std::ios::binary);
         for (int i = 0; i < 5000; ++i) f.put(static_cast<char>(i * 31));
       }},
  };
  for (auto& d : damages) {
    SCOPED_TRACE(d.what);
    d.apply();
    Load();
    auto info = NavMesh::lastBuild();
    EXPECT_TRUE(info.built);
    EXPECT_FALSE(info.fromCache);
    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5}, path));
    // The rebuild must also have replaced the damaged file, or this load would have to build
    // again.
    Load();
    EXPECT_TRUE(NavMesh::lastBuild().fromCache);
    // The damage functions hold size by reference, so the next one works with the length of the
    // file just written.
    size = fs::file_size(file);
  }
}

}  // namespace
}  // namespace bw
