// The crowd's own steps: corners through the corridor, steering around others, path requests
// under the frame budget, and repeatability.
#include <gtest/gtest.h>

#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/jobs.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/nav/crowd.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"

namespace bw {
namespace {

using nav_detail::Crowd;

// A wall in the plane: centre and size.
struct Box {
  Vec2 pos, size;
};

GameObject* Block(Runtime& rt, Vec3 pos, Vec3 size) {
  GameObject* g = rt.CreateObject("Block");
  g->transform().SetPosition(pos);
  g->AddComponent<BoxCollider>()->size = size;
  g->AddComponent<NavMeshSource>();
  return g;
}

// A floor and walls standing on it (2 m high).
// A query on the mesh, freed with it however the test ends; null when it cannot be made.
using MeshQuery = std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)>;
MeshQuery QueryOn(const dtNavMesh& mesh, int nodes) {
  MeshQuery q(dtAllocNavMeshQuery(), dtFreeNavMeshQuery);
  if (q && dtStatusFailed(q->init(&mesh, nodes))) q.reset();
  return q;
}

class CrowdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NavMesh::SetCacheDir("");
    NavMesh::SetBuildSettings(NavMeshBuildSettings());
  }
  void TearDown() override { rt.reset(); }
  void Make(Vec3 floorSize, std::vector<Box> walls, std::function<void(Runtime&)> more = nullptr) {
    rt.reset();
    rt = std::make_unique<Runtime>();
    InstallPhysics(*rt);
    InstallNavigation(*rt);
    this->walls = walls;
    rt->RegisterScene("Ground", [floorSize, walls, more](Runtime& r) {
      Block(r, {0, -0.5f, 0}, {floorSize.x, 1, floorSize.z});
      for (const Box& w : walls) Block(r, {w.pos.x, 1, w.pos.y}, {w.size.x, 2, w.size.y});
      if (more) more(r);
    });
    ASSERT_TRUE(rt->LoadSceneNow("Ground"));
  }
  NavMeshAgent* Agent(Vec3 pos, float speed = 2) {
    GameObject* g = rt->CreateObject("Agent");
    g->transform().SetPosition(pos);
    auto* a = g->AddComponent<NavMeshAgent>();
    a->speed = speed;
    return a;
  }
  bool InsideAWall(Vec3 p) const {
    for (const Box& w : walls)
      if (std::fabs(p.x - w.pos.x) < w.size.x * 0.5f && std::fabs(p.z - w.pos.y) < w.size.y * 0.5f) return true;
    return false;
  }
  std::vector<Box> walls;
  std::unique_ptr<Runtime> rt;
};

// A 24 x 24 m yard with walls in a zig-zag and a few pillars: paths with corners.
std::vector<Box> Zigzag() {
  return {{Vec2(-4, -6), Vec2(14, 0.6f)}, {Vec2(4, 0), Vec2(14, 0.6f)}, {Vec2(-4, 6), Vec2(14, 0.6f)},
          {Vec2(6, -8), Vec2(1, 1)},     {Vec2(-7, 2), Vec2(1, 1)},    {Vec2(8, 7), Vec2(1.5f, 1.5f)}};
}

uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
float Uniform(uint32_t& s, float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next(s) % 100000) / 100000.0f; }

TEST_F(CrowdTest, FunnelFindsTheCornersDetourFinds) {
  Make({24, 1, 24}, Zigzag());
  const dtNavMesh* mesh = nav_detail::NavMeshOf(*rt);
  ASSERT_NE(mesh, nullptr);
  MeshQuery q = QueryOn(*mesh, 4096);
  ASSERT_TRUE(q);
  dtQueryFilter filter;
  const float ext[3] = {1, 2, 1};
  uint32_t seed = 12345;
  int compared = 0, withCorners = 0;
  for (int pair = 0; pair < 200; ++pair) {
    float a[3] = {Uniform(seed, -11, 11), 0, Uniform(seed, -11, 11)};
    float b[3] = {Uniform(seed, -11, 11), 0, Uniform(seed, -11, 11)};
    dtPolyRef ra = 0, rb = 0;
    float pa[3], pb[3];
    q->findNearestPoly(a, ext, &filter, &ra, pa);
    q->findNearestPoly(b, ext, &filter, &rb, pb);
    if (!ra || !rb) continue;
    dtPolyRef path[256];
    int n = 0;
    if (dtStatusFailed(q->findPath(ra, rb, pa, pb, &filter, path, &n, 256)) || n == 0 || path[n - 1] != rb) continue;
    float dv[3 * 64];
    unsigned char df[64];
    dtPolyRef dr[64];
    int dn = 0;
    q->findStraightPath(pa, pb, path, n, dv, df, dr, &dn, 64);
    std::vector<nav_detail::Portal> portals(n);
    std::vector<nav_detail::PortalHeights> heights(n);
    for (int i = 0; i + 1 < n; ++i) {
      float l[3], r[3];
      ASSERT_TRUE(nav_detail::PortalBetween(*mesh, path[i], path[i + 1], l, r));
      portals[i] = {l[0], l[2], r[0], r[2]};
      heights[i] = {l[1], r[1]};
    }
    float ov[3 * 64];
    unsigned char of[64];
    const int on = nav_detail::FunnelCorners(pa, pb, portals.data(), heights.data(), n - 1, ov, of, 64);
    // Detour's list starts with the start point itself.
    std::vector<const float*> expect;
    for (int i = 0; i < dn; ++i)
      if ((df[i] & DT_STRAIGHTPATH_END) || std::hypot(dv[3 * i] - pa[0], dv[3 * i + 2] - pa[2]) >= 0.01f)
        expect.push_back(&dv[3 * i]);
    SCOPED_TRACE(pair);
    ASSERT_EQ(on, static_cast<int>(expect.size()));
    for (int i = 0; i < on; ++i) {
      EXPECT_NEAR(ov[3 * i], expect[i][0], 1e-3f) << i;
      EXPECT_NEAR(ov[3 * i + 1], expect[i][1], 1e-3f) << i;
      EXPECT_NEAR(ov[3 * i + 2], expect[i][2], 1e-3f) << i;
    }
    EXPECT_TRUE(of[on - 1] & DT_STRAIGHTPATH_END);
    ++compared;
    withCorners += on > 1;
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(withCorners, 40);
}

// A long street with walls from alternate sides: far more polygons along the way than the corners
// are looked for in. The agent still goes round every wall, keeps its speed between them and
// stops on the destination.
TEST_F(CrowdTest, CornersOfALongCorridorGoRoundWallsAndArriveExactly) {
  std::vector<Box> slalom;
  for (int i = 0; i < 14; ++i) slalom.push_back({Vec2(-91.0f + i * 13.0f, i % 2 ? 1.5f : -1.5f), Vec2(0.6f, 5)});
  Make({200, 1, 8}, slalom);
  NavMeshAgent* a = Agent({-97, 0, 0}, 3);
  const Vec3 goal(97, 0, 0);
  ASSERT_TRUE(a->SetDestination(goal));
  rt->Step();
  ASSERT_TRUE(a->hasPath());
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  ASSERT_TRUE(crowd && crowd->Active(0));
  EXPECT_GT(crowd->CorridorLength(0), Crowd::kCornerWindow);
  EXPECT_FALSE(crowd->CornersReachEnd(0));
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-97, 0, 0}, goal, path));
  float length = 0;
  for (size_t i = 1; i < path.corners.size(); ++i) length += glm::length(path.corners[i] - path.corners[i - 1]);
  Transform& t = a->gameObject()->transform();
  int frames = 0;
  float slowest = 1e9f;
  auto flat = [](Vec3 v) { return glm::length(Vec3(v.x, 0, v.z)); };
  for (; frames < 60 * 120 && flat(t.position() - goal) > 0.05f; ++frames) {
    rt->Step();
    const Vec3 p = t.position();
    ASSERT_FALSE(InsideAWall(p)) << "in a wall at frame " << frames << " x " << p.x << " z " << p.z;
    if (frames > 60 && glm::length(p - goal) > 2) slowest = std::min(slowest, glm::length(a->velocity()));
  }
  EXPECT_LT(flat(t.position() - goal), 0.05f);
  EXPECT_GT(slowest, 3 * 0.8f);  // no slowing down on the way (the window's end is not an arrival)
  EXPECT_LT(frames / 60.0f, length / 3 * 1.1f + 2);
  rt->StepFrames(60);
  EXPECT_LT(flat(t.position() - goal), 0.05f);
  EXPECT_LT(a->remainingDistance(), 0.05f);
  EXPECT_LT(glm::length(a->velocity()), 0.05f);
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(CrowdTest, CrossingAgentsKeepApart) {
  Make({40, 1, 40}, {});
  struct Case {
    const char* what;
    Vec3 a0, a1, b0, b1;
  } cases[] = {
      {"at right angles, meeting in the middle", {-8, 0, 0}, {8, 0, 0}, {0, 0, -8}, {0, 0, 8}},
      {"head on, a little aside", {-8, 0, 0.1f}, {8, 0, 0.1f}, {8, 0, -0.1f}, {-8, 0, -0.1f}},
      {"overtaking a slower one", {-10, 0, 0}, {10, 0, 0}, {-6, 0, 0}, {10, 0, 0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavMeshAgent* a = Agent(c.a0, 2);
    NavMeshAgent* b = Agent(c.b0, std::string(c.what).find("slower") != std::string::npos ? 0.8f : 2.0f);
    a->SetDestination(c.a1);
    b->SetDestination(c.b1);
    float closest = 1e9f;
    for (int i = 0; i < 60 * 20; ++i) {
      rt->Step();
      Vec3 pa = a->gameObject()->transform().position(), pb = b->gameObject()->transform().position();
      closest = std::min(closest, glm::length(Vec3(pa.x - pb.x, 0, pa.z - pb.z)));
    }
    EXPECT_GT(closest, (a->radius + b->radius) * 0.9f);
    EXPECT_LT(glm::length(a->gameObject()->transform().position() - c.a1), 0.3f);
    EXPECT_LT(glm::length(b->gameObject()->transform().position() - c.b1), 0.9f);
    rt->DestroyImmediate(a->gameObject());
    rt->DestroyImmediate(b->gameObject());
  }
}

// Steering around others runs for someone coming the other way, not for a neighbour walking
// alongside at the same pace.
TEST_F(CrowdTest, AvoidanceOnlyForThoseOnACollisionCourse) {
  Make({40, 1, 40}, {});
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  ASSERT_NE(crowd, nullptr);
  {
    NavMeshAgent* a = Agent({-10, 0, 0});
    NavMeshAgent* b = Agent({-10, 0, 1.0f});
    a->SetDestination({10, 0, 0});
    b->SetDestination({10, 0, 1.0f});
    int avoided = 0;  // while they walk (arriving side by side, they close in on their two ends)
    float drift = 0;
    for (int i = 0; i < 60 * 12; ++i) {
      rt->Step();
      if (a->gameObject()->transform().position().x < 8) avoided += crowd->lastStats().avoided;  // walking
      drift = std::max(drift, std::fabs(a->gameObject()->transform().position().z));
    }
    EXPECT_EQ(avoided, 0);
    EXPECT_LT(drift, 0.3f);
    EXPECT_LT(glm::length(a->gameObject()->transform().position() - Vec3(10, 0, 0)), 0.3f);
    rt->DestroyImmediate(a->gameObject());
    rt->DestroyImmediate(b->gameObject());
  }
  {
    NavMeshAgent* a = Agent({-10, 0, 0});
    NavMeshAgent* b = Agent({10, 0, 0});
    a->SetDestination({10, 0, 0});
    b->SetDestination({-10, 0, 0});
    int avoidedBeforeMeeting = 0;
    for (int i = 0; i < 60 * 12; ++i) {
      rt->Step();
      const float gap = std::fabs(a->gameObject()->transform().position().x - b->gameObject()->transform().position().x);
      if (gap > 1.0f && a->gameObject()->transform().position().x < b->gameObject()->transform().position().x)
        avoidedBeforeMeeting += crowd->lastStats().avoided;
    }
    EXPECT_GT(avoidedBeforeMeeting, 0);
    EXPECT_LT(glm::length(a->gameObject()->transform().position() - Vec3(10, 0, 0)), 0.3f);
    EXPECT_LT(glm::length(b->gameObject()->transform().position() - Vec3(-10, 0, 0)), 0.3f);
  }
}

// Hundreds of agents asking for long paths in the same frame are all answered within a bounded
// number of frames, in the order they asked, and the search budget of a frame holds.
TEST_F(CrowdTest, ManySimultaneousRequestsAreAllAnswered) {
  std::vector<Box> blocks;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) blocks.push_back({Vec2(-75.0f + i * 30, -45.0f + j * 30), Vec2(12, 10)});
  Make({180, 1, 120}, blocks);
  std::vector<NavMeshAgent*> agents;
  uint32_t seed = 99;
  while (agents.size() < 600) {
    Vec3 p(Uniform(seed, -88, 88), 0, Uniform(seed, -58, 58));
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(p, hit, 0.3f)) continue;
    agents.push_back(Agent(hit.position, 1.5f));
  }
  rt->Step();
  for (NavMeshAgent* a : agents) {
    Vec3 p = a->gameObject()->transform().position();
    ASSERT_TRUE(a->SetDestination({-p.x, 0, -p.z}));
  }
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  int frames = 0, answeredFirst = 0;
  size_t pending = agents.size();
  std::vector<int> answeredAt(agents.size(), -1);
  while (pending > 0 && frames < 600) {
    rt->Step();
    ++frames;
    EXPECT_LE(crowd->lastStats().searchIters, Crowd::kSearchItersPerFrame);
    pending = 0;
    for (size_t i = 0; i < agents.size(); ++i) {
      if (agents[i]->pathPending()) ++pending;
      else if (answeredAt[i] < 0) answeredAt[i] = frames;
    }
    if (frames == 1) answeredFirst = static_cast<int>(agents.size() - pending);
  }
  EXPECT_EQ(pending, 0u);
  EXPECT_LT(frames, 240);
  EXPECT_GT(answeredFirst, 0);
  for (size_t i = 1; i < agents.size(); ++i) EXPECT_LE(answeredAt[i - 1], answeredAt[i]) << i;
  // As complete as a path asked for alone (some destinations are on the blocks' roofs).
  int complete = 0;
  for (NavMeshAgent* a : agents) {
    EXPECT_TRUE(a->hasPath());
    NavMeshPath alone;
    NavMesh::CalculatePath(a->gameObject()->transform().position(), a->destination(), alone);
    EXPECT_EQ(a->pathStatus(), alone.status);
    complete += a->pathStatus() == NavMeshPathStatus::PathComplete;
  }
  EXPECT_GT(complete, 450);
  // Once answered, everybody walks.
  rt->StepFrames(30);
  int walking = 0;
  for (NavMeshAgent* a : agents) walking += glm::length(a->velocity()) > 0.5f;
  EXPECT_GT(walking, 500);
}

// The corridor follows its agent as the surface search does, step by step: within the polygon it
// is on (the move it makes without the mesh's help), across polygons, up and down a ramp and
// against walls; and it holds about as many polygons as its path has.
TEST_F(CrowdTest, CorridorMovesAsTheSurfaceSearchDoes) {
  Make({24, 1, 24}, Zigzag(), [](Runtime& r) {
    GameObject* ramp = Block(r, {-8, 0.3f, -10}, {6, 1, 3});
    ramp->transform().SetRotation(QuatFromEuler({-12, 0, 0}));
  });
  const dtNavMesh* mesh = nav_detail::NavMeshOf(*rt);
  ASSERT_NE(mesh, nullptr);
  MeshQuery q = QueryOn(*mesh, 2048);
  ASSERT_TRUE(q);
  dtQueryFilter filter;
  const float ext[3] = {1, 2, 1};
  uint32_t seed = 4242;
  int within = 0, across = 0, blocked = 0, sloped = 0;
  for (int walk = 0; walk < 20; ++walk) {
    float p[3] = {Uniform(seed, -11, 11), 0, Uniform(seed, -11, 11)}, at[3];
    dtPolyRef ref = 0;
    q->findNearestPoly(p, ext, &filter, &ref, at);
    if (!ref) continue;
    nav_detail::Corridor c;
    c.Reset(ref, at);
    float dir = Uniform(seed, 0, 6.2832f);
    for (int step = 0; step < 200; ++step) {
      dir += Uniform(seed, -0.6f, 0.6f);
      const float len = Uniform(seed, 0.02f, 0.5f);
      const float npos[3] = {c.Pos()[0] + std::cos(dir) * len, c.Pos()[1], c.Pos()[2] + std::sin(dir) * len};
      dtPolyRef visited[16];
      int nv = 0;
      float expect[3];
      ASSERT_FALSE(dtStatusFailed(q->moveAlongSurface(c.First(), c.Pos(), npos, &filter, expect, visited, &nv, 16)));
      float h = expect[1];
      q->getPolyHeight(visited[nv - 1], expect, &h);
      ASSERT_TRUE(c.MoveStart(npos, *mesh, *q, filter));
      SCOPED_TRACE(testing::Message() << "walk " << walk << " step " << step);
      ASSERT_NEAR(c.Pos()[0], expect[0], 1e-4f);
      ASSERT_NEAR(c.Pos()[2], expect[2], 1e-4f);
      ASSERT_NEAR(c.Pos()[1], h, 1e-3f);
      ASSERT_EQ(c.First(), visited[nv - 1]);
      within += nv == 1;
      across += nv > 1;
      blocked += std::hypot(expect[0] - npos[0], expect[2] - npos[2]) > 1e-3f;
      sloped += h > 0.15f;
      if (std::hypot(expect[0] - npos[0], expect[2] - npos[2]) > 1e-3f) dir += 2.0f;  // off the wall
    }
    EXPECT_LE(c.capacity(), c.Count() + 64);
  }
  EXPECT_GT(within, 1000);
  EXPECT_GT(across, 50);
  EXPECT_GT(blocked, 20);
  EXPECT_GT(sloped, 10);
}

TEST_F(CrowdTest, CorridorHoldsAboutWhatItsPathNeeds) {
  Make({40, 1, 40}, Zigzag());
  NavMeshAgent* near = Agent({-3, 0, -3});
  NavMeshAgent* far = Agent({-11, 0, -11});
  ASSERT_TRUE(near->SetDestination({-1, 0, -3}));
  ASSERT_TRUE(far->SetDestination({11, 0, 11}));
  rt->Step();
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  ASSERT_TRUE(near->hasPath() && far->hasPath());
  for (int slot : {0, 1}) {
    EXPECT_GE(crowd->CorridorCapacity(slot), crowd->CorridorLength(slot));
    EXPECT_LE(crowd->CorridorCapacity(slot), crowd->CorridorLength(slot) + 64);
  }
  EXPECT_GT(crowd->CorridorLength(1), crowd->CorridorLength(0));
}

// The facing turns about the vertical towards the way the agent walks, at most by its turn rate a
// frame, and ends up as the look rotation of its velocity, whichever way that is.
TEST_F(CrowdTest, FacingTurnsTowardsTheWalkAtTheTurnRate) {
  Make({40, 1, 40}, {});
  const float dirs[] = {0, 30, 90, 135, 179, 180, 181, 225, 270, 315, 359};
  for (float deg : dirs) {
    SCOPED_TRACE(deg);
    NavMeshAgent* a = Agent({0, 0, 0}, 2);
    a->angularSpeed = 90;
    const float r = deg * kDeg2Rad;
    ASSERT_TRUE(a->SetDestination({std::sin(r) * 15, 0, std::cos(r) * 15}));
    Transform& t = a->gameObject()->transform();
    Quat last = t.rotation();
    float most = 0;
    for (int i = 0; i < 240; ++i) {
      rt->Step();
      const float turn = 2 * std::acos(std::min(1.0f, std::fabs(glm::dot(last, t.rotation())))) * kRad2Deg;
      most = std::max(most, turn);
      last = t.rotation();
      EXPECT_LT(std::fabs(t.rotation().x) + std::fabs(t.rotation().z), 1e-6f);  // about the vertical only
    }
    EXPECT_LE(most, 90.0f / 60.0f + 0.01f);
    const Vec3 v = a->velocity();
    ASSERT_GT(glm::length(v), 1.0f);
    const Quat look = LookRotation(v);
    EXPECT_GT(std::fabs(glm::dot(look, t.rotation())), std::cos(0.1f * kDeg2Rad * 0.5f));
    rt->DestroyImmediate(a->gameObject());
  }
}

// A follower asks for the followed one's place (short of it by a follow distance) every frame, as
// the game's characters do. It keeps up, stops at the follow distance, and its path is searched
// far less often than once a frame; a destination set again and again to the same point starts
// no search at all.
TEST_F(CrowdTest, FollowingAWalkerKeepsUpWithFewSearches) {
  Make({40, 1, 40}, {{Vec2(0, 0), Vec2(0.6f, 20)}});
  NavMeshAgent* leader = Agent({-10, 0, -14}, 1.5f);
  NavMeshAgent* follower = Agent({-14, 0, -14}, 3.0f);
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  ASSERT_NE(crowd, nullptr);
  // The leader goes round the end of the wall to the far side.
  ASSERT_TRUE(leader->SetDestination({10, 0, 6}));
  const float followDistance = 1.5f;
  auto follow = [&] {
    const Vec3 here = follower->gameObject()->transform().position();
    const Vec3 there = leader->gameObject()->transform().position();
    const Vec3 dir = there - here;
    const float len = glm::length(dir);
    ASSERT_TRUE(follower->SetDestination(len > 1e-4f ? there - dir / len * followDistance : there));
    EXPECT_EQ(follower->destination().x, follower->destination().x);
  };
  auto gap = [&] {
    Vec3 d = leader->gameObject()->transform().position() - follower->gameObject()->transform().position();
    return glm::length(Vec3(d.x, 0, d.z));
  };
  const uint64_t searches0 = crowd->searchesStarted();
  int frames = 0, pending = 0;
  float widest = 0;
  for (; frames < 60 * 40; ++frames) {
    follow();
    rt->Step();
    pending += follower->pathPending();
    ASSERT_FALSE(InsideAWall(follower->gameObject()->transform().position())) << frames;
    if (frames > 120) widest = std::max(widest, gap());
    const bool leaderThere = !leader->pathPending() && leader->remainingDistance() < 0.01f;
    if (leaderThere && frames > 600) break;
  }
  EXPECT_LT(widest, followDistance + 1.0f);
  // Mostly the path reaches the latest destination (the corridor's end moves with it).
  EXPECT_LT(pending, frames / 10);
  // The leader stands: the follower stops at the follow distance and asks for nothing new.
  for (int i = 0; i < 180; ++i) {
    follow();
    rt->Step();
  }
  EXPECT_NEAR(gap(), followDistance, 0.3f);
  EXPECT_LT(glm::length(follower->velocity()), 0.05f);
  const uint64_t searched = crowd->searchesStarted() - searches0;
  EXPECT_GE(searched, 2u);  // the leader's own path and the follower's first
  EXPECT_LT(searched, static_cast<uint64_t>(frames + 180) / 20) << "frames " << frames;
  std::printf("following: %d frames, %d pending, %d searches\n", frames + 180, pending, static_cast<int>(searched));
  const uint64_t still = crowd->searchesStarted();
  const Vec3 goal = follower->destination();
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(follower->SetDestination(goal));
    rt->Step();
    EXPECT_FALSE(follower->pathPending());
  }
  EXPECT_EQ(crowd->searchesStarted(), still);
  EXPECT_EQ(follower->pathStatus(), NavMeshPathStatus::PathComplete);
  EXPECT_LT(follower->remainingDistance(), 0.05f);
}

// A followed one that jumps to the other side of a wall: the follower's path is searched again
// and leads round the wall, and until it is found the follower shows a path pending.
TEST_F(CrowdTest, ATargetJumpingBehindAWallGetsANewPath) {
  Make({40, 1, 40}, {{Vec2(0, -4), Vec2(0.6f, 28)}});
  NavMeshAgent* a = Agent({-3, 0, 0}, 3.0f);
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  Vec3 goal(-1.5f, 0, 0);
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE(a->SetDestination(goal));
    rt->Step();
  }
  ASSERT_FALSE(a->pathPending());
  ASSERT_LT(a->remainingDistance(), 0.05f);
  const uint64_t before = crowd->searchesStarted();
  goal = Vec3(1.5f, 0, 0);  // just behind the wall, 3 m away as the crow flies
  ASSERT_TRUE(a->SetDestination(goal));
  EXPECT_NEAR(a->destination().x, 1.5f, 0.01f);
  EXPECT_TRUE(a->pathPending());
  EXPECT_TRUE(std::isinf(a->remainingDistance()));
  rt->Step();
  EXPECT_GT(crowd->searchesStarted(), before);
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
  EXPECT_GT(a->remainingDistance(), 20.0f);  // round the wall's end
  float most = 0;
  for (int i = 0; i < 60 * 15; ++i) {
    ASSERT_TRUE(a->SetDestination(goal));
    rt->Step();
    const Vec3 p = a->gameObject()->transform().position();
    ASSERT_FALSE(InsideAWall(p)) << i;
    most = std::max(most, p.z);
  }
  EXPECT_GT(most, 10.0f);
  const Vec3 off = a->gameObject()->transform().position() - goal;
  EXPECT_LT(std::hypot(off.x, off.z), 0.05f);
}

// A destination that cannot be reached, set every frame and moving a little: the path stays
// partial (never reported complete), and it is searched again only now and then.
TEST_F(CrowdTest, AnUnreachableMovingDestinationStaysPartial) {
  Make({40, 1, 40}, {{Vec2(8, 0), Vec2(6, 6)}});  // the block's roof is an island of its own
  NavMeshAgent* a = Agent({-10, 0, 0}, 2.0f);
  const Crowd* crowd = nav_detail::CrowdOf(*rt);
  rt->Step();
  const uint64_t before = crowd->searchesStarted();
  int partial = 0, complete = 0;
  const int frames = 60 * 10;
  for (int i = 0; i < frames; ++i) {
    ASSERT_TRUE(a->SetDestination({8.0f + std::sin(i * 0.05f), 2, std::cos(i * 0.05f)}));
    rt->Step();
    if (!a->pathPending()) {
      partial += a->pathStatus() == NavMeshPathStatus::PathPartial;
      complete += a->pathStatus() == NavMeshPathStatus::PathComplete;
    }
  }
  EXPECT_EQ(complete, 0);
  EXPECT_GT(partial, 0);
  EXPECT_LT(crowd->searchesStarted() - before, static_cast<uint64_t>(frames / Crowd::kReplanFrames + 2));
  // Standing at the block's foot, as near as it gets.
  EXPECT_LT(a->gameObject()->transform().position().x, 5.0f);
  EXPECT_GT(a->gameObject()->transform().position().x, 4.0f);
}

// The same start and the same requests give the same walk, to the bit.
TEST_F(CrowdTest, SameRunSamePositions) {
  auto run = [&] {
    Make({30, 1, 30}, Zigzag());
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i) agents.push_back(Agent({-12.0f + (i % 8) * 3.0f, 0, -13.0f + (i / 8) * 0.8f}, 1.0f + (i % 3)));
    std::vector<Vec3> out;
    for (int step = 0; step < 6; ++step) {
      for (size_t i = 0; i < agents.size(); ++i) {
        NavMeshAgent* a = agents[(i * 7 + step) % agents.size()];
        if (!a->pathPending() && a->remainingDistance() < 1.0f) {
          Vec3 p = a->gameObject()->transform().position();
          a->SetDestination({-p.x * 0.9f + step, 0, -p.z * 0.9f});
        }
      }
      rt->StepFrames(60);
    }
    for (NavMeshAgent* a : agents) {
      out.push_back(a->gameObject()->transform().position());
      out.push_back(a->velocity());
    }
    return out;
  };
  const std::vector<Vec3> first = run(), second = run();
  ASSERT_EQ(first.size(), second.size());
  int moved = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i], second[i]) << i;
    moved += i % 2 == 1 && glm::length(first[i]) > 0.1f;
  }
  EXPECT_GT(moved, 0);
}


// A crowd large enough for its passes to be spread over worker threads walks exactly as on one
// thread: positions, velocities and how many steered around others, to the bit.
TEST_F(CrowdTest, SpreadOverThreadsSamePositions) {
  auto run = [&](int threads) {
    jobs::SetThreads(threads);
    Make({40, 1, 40}, Zigzag());
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 320; ++i)
      agents.push_back(Agent({-18.0f + (i % 32) * 1.1f, 0, -17.0f + (i / 32) * 0.9f}, 1.0f + (i % 3)));
    std::vector<Vec3> out;
    int avoided = 0;
    for (int step = 0; step < 4; ++step) {
      for (size_t i = 0; i < agents.size(); ++i) {
        NavMeshAgent* a = agents[i];
        if (!a->pathPending() && a->remainingDistance() < 1.0f) {
          Vec3 p = a->gameObject()->transform().position();
          a->SetDestination({-p.x * 0.9f + step, 0, -p.z * 0.9f});
        }
      }
      for (int f = 0; f < 60; ++f) {
        rt->Step();
        avoided += nav_detail::CrowdOf(*rt)->lastStats().avoided;
      }
    }
    for (NavMeshAgent* a : agents) {
      out.push_back(a->gameObject()->transform().position());
      out.push_back(a->velocity());
    }
    out.push_back(Vec3(static_cast<float>(avoided)));
    return out;
  };
  const uint64_t before = jobs::SpreadLoops();
  const std::vector<Vec3> one = run(1);
  EXPECT_EQ(jobs::SpreadLoops(), before);
  const std::vector<Vec3> four = run(4);
  jobs::SetThreads(0);
  EXPECT_GT(jobs::SpreadLoops(), before);
  ASSERT_EQ(one.size(), four.size());
  for (size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], four[i]) << i;
  EXPECT_GT(one.back().x, 0.0f);  // they did meet and steer around each other
}

// After the first collision pass, later ones look only at the agents that touched, were pushed or
// have a pushed neighbour in the pass before. A crowd packed closer than its agents are wide, walking
// through itself, is pushed exactly as when every pass looks at every agent.
TEST_F(CrowdTest, LaterCollisionPassesPushAsPassesOverEveryone) {
  auto run = [&](bool everyone, int& laterPasses) {
    Make({40, 1, 40}, {});
    nav_detail::CrowdOf(*rt)->SetCollisionPassesLookAtEveryone(everyone);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 300; ++i) {
      NavMeshAgent* a = Agent({-9.0f + (i % 30) * 0.6f, 0, -4.0f + (i / 30) * 0.6f}, 1.0f + (i % 4) * 0.5f);
      a->radius = 0.35f;
      if (i % 5 == 0) a->obstacleAvoidanceType = ObstacleAvoidanceType::NoObstacleAvoidance;
      agents.push_back(a);
    }
    laterPasses = 0;
    std::vector<Vec3> out;
    for (int step = 0; step < 3; ++step) {
      for (size_t i = 0; i < agents.size(); ++i) {
        const Vec3 p = agents[i]->gameObject()->transform().position();
        agents[i]->SetDestination({-p.x + (i % 3) - 1.0f, 0, -p.z * 0.5f + step});
      }
      for (int f = 0; f < 40; ++f) {
        rt->Step();
        laterPasses += std::max(0, nav_detail::CrowdOf(*rt)->lastStats().collisionPasses - 1);
      }
    }
    for (NavMeshAgent* a : agents) out.push_back(a->gameObject()->transform().position());
    return out;
  };
  int laterLists = 0, laterEveryone = 0;
  const std::vector<Vec3> lists = run(false, laterLists);
  const std::vector<Vec3> everyone = run(true, laterEveryone);
  EXPECT_GT(laterLists, 100);  // many frames needed more than one pass
  EXPECT_EQ(laterLists, laterEveryone);
  ASSERT_EQ(lists.size(), everyone.size());
  for (size_t i = 0; i < lists.size(); ++i) ASSERT_EQ(lists[i], everyone[i]) << i;
}

// Every agent's neighbours are the nearest within its range, as a search through all of them
// finds, for agents spread out (spaced by their query range, on the edges of a grid of cells one
// range wide, and at random) and for a crowd standing close: half a range apart from the crowd's
// corner on, so that they stand on the edges of the neighbour grid's cells (half a range across
// where agents stand close) and a range reaches exactly from one edge to another (those on the
// crowd's borders have fewer than the most neighbours, so the range's end decides).
TEST_F(CrowdTest, NeighboursAreTheNearestWithinRangeAlsoOnCellEdges) {
  const float range = NavMeshAgent().radius * 8;
  std::vector<Vec3> spread;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) spread.push_back({range * (i - 4), 0, range * (j - 4)});
  // A row just either side of a cell edge, a few units of the last place apart.
  for (int k = -8; k <= 8; ++k) {
    float z = range;
    for (int u = 0; u < std::abs(k); ++u) z = std::nextafter(z, k < 0 ? 0.0f : 10.0f);
    spread.push_back({26.0f, 0, z + 0 * static_cast<float>(k)});
    spread.push_back({-26.0f + 3.0f * static_cast<float>(k + 8) / 17.0f, 0, -z});
  }
  Random::Seed(3);
  for (int i = 0; i < 60; ++i) spread.push_back({Random::Range(10.0f, 25.0f), 0, Random::Range(-25.0f, 25.0f)});
  std::vector<Vec3> close;
  const float step = range * 0.5f;
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j) close.push_back({-8.0f + step * i, 0, -8.0f + step * j});
  // And a few just inside and outside their neighbours' ranges.
  for (int k = 1; k <= 4; ++k) {
    close.push_back({std::nextafter(-8.0f + step * k, 0.0f), 0, -8.0f + step * 14});
    close.push_back({std::nextafter(-8.0f + step * k, 10.0f), 0, -8.0f + step * 15});
  }

  for (const std::vector<Vec3>* at : {&spread, &close}) {
    SCOPED_TRACE(at == &spread ? "spread out" : "standing close");
    Make({60, 1, 60}, {});
    for (const Vec3& p : *at) Agent(p);
    rt->Step();
    const Crowd* crowd = nav_detail::CrowdOf(*rt);
    ASSERT_NE(crowd, nullptr);
    const int n = static_cast<int>(at->size());
    // Where they stand when the next update looks for neighbours (some are pushed apart after).
    std::vector<Vec3> before;
    for (int i = 0; i < n; ++i) before.push_back({crowd->Position(i)[0], crowd->Position(i)[1], crowd->Position(i)[2]});
    rt->Step();
    int full = 0;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(crowd->Active(i));
      const Vec3 pi = before[static_cast<size_t>(i)];
      std::vector<std::pair<float, int>> near;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const Vec3 pj = before[static_cast<size_t>(j)];
        const float d2 = (pj[0] - pi[0]) * (pj[0] - pi[0]) + (pj[2] - pi[2]) * (pj[2] - pi[2]);
        if (d2 <= range * range) near.push_back({d2, j});
      }
      std::sort(near.begin(), near.end());
      if (near.size() > static_cast<size_t>(Crowd::kMaxNeighbours)) near.resize(Crowd::kMaxNeighbours);
      full += near.size() == static_cast<size_t>(Crowd::kMaxNeighbours);
      ASSERT_EQ(crowd->NeighbourCount(i), static_cast<int>(near.size())) << "agent " << i;
      for (size_t k = 0; k < near.size(); ++k) EXPECT_EQ(crowd->Neighbour(i, static_cast<int>(k)), near[k].second);
    }
    EXPECT_GT(full, 0);
  }
}

}  // namespace
}  // namespace bw
