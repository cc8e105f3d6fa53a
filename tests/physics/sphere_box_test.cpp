// Spheres against boxes take an exact test of their own instead of Bullet's general convex one:
// the same contacts as the general test (distance, normal, point) over boxes of every size and
// pose, both orders of the pair, and the same behaviour in the game (triggers, resting bodies).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_contacts.h"
#include "engine/physics/world.h"
#include "tests/physics/collide_once.h"
#include "tests/physics/physics_world.h"

namespace bw {
namespace {

using physics_detail::RegisterSphereBox;
using physics_detail::SphereBoxAlgorithm;

struct Found {
  bool any = false;
  float distance = 0;
  btVector3 normalOnB{0, 0, 0};
  btVector3 onB{0, 0, 0}, onA{0, 0, 0};
};

// Runs one pair through a dispatcher's contact algorithm: its deepest point.
Found Collide(btCollisionDispatcher& d, btCollisionObject& a, btCollisionObject& b) {
  Found f;
  CollideOnce(d, a, b, [&](const btManifoldPoint& p, bool swapped) {
    if (f.any && p.getDistance() >= f.distance) return;
    f.any = true;
    f.distance = p.getDistance();
    // Seen with `b` as body 1 whatever order the manifold keeps.
    f.normalOnB = swapped ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
    f.onB = swapped ? p.getPositionWorldOnA() : p.getPositionWorldOnB();
    f.onA = swapped ? p.getPositionWorldOnB() : p.getPositionWorldOnA();
  });
  return f;
}

class SphereBoxTable : public ::testing::Test {
 protected:
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher general{&config};
  btCollisionDispatcher exact{&config};
  SphereBoxAlgorithm::CreateFunc sphereFirst{false}, boxFirst{true};
  void SetUp() override { RegisterSphereBox(exact, sphereFirst, boxFirst); }
};

struct BoxCase {
  const char* what;
  btVector3 half;     // half extents
  btVector3 euler;    // degrees
  btVector3 centre;   // of the sphere, in the box's frame
  float radius;
  // Where the general test is known to miss (it works to fixed tolerances, too coarse for millimetre
  // shapes), the true distance between the surfaces instead.
  float exactDistance = NAN;
};

TEST_F(SphereBoxTable, SameContactsAsTheGeneralTest) {
  const btVector3 boxAt(3, -1, 2);
  const BoxCase cases[] = {
      {"facing a face, overlapping", {1, 0.5f, 2}, {0, 0, 0}, {0, 0.8f, 0.3f}, 0.5f},
      {"facing a face, apart", {1, 0.5f, 2}, {0, 0, 0}, {0.2f, 1.3f, 0}, 0.5f},
      {"facing a face, just touching", {1, 0.5f, 2}, {0, 0, 0}, {0.2f, 0.999f, 0}, 0.5f},
      {"facing a face, just apart", {1, 0.5f, 2}, {0, 0, 0}, {0.2f, 1.01f, 0}, 0.5f},
      {"off an edge", {1, 0.5f, 2}, {0, 0, 0}, {1.3f, 0.8f, 0.5f}, 0.5f},
      {"off an edge, apart", {1, 0.5f, 2}, {0, 0, 0}, {1.4f, 0.9f, 0.5f}, 0.5f},
      {"off a corner", {1, 0.5f, 2}, {0, 0, 0}, {1.2f, 0.7f, -2.2f}, 0.5f},
      {"off a corner, just apart", {1, 0.5f, 2}, {0, 0, 0}, {1.3f, 0.8f, -2.3f}, 0.5f},
      {"centre inside, nearest the top", {1, 0.5f, 2}, {0, 0, 0}, {0.1f, 0.3f, 0.4f}, 0.2f},
      {"centre inside, nearest a side", {1, 0.5f, 2}, {0, 0, 0}, {-0.85f, 0.1f, 0.4f}, 0.2f},
      {"centre inside a slab, nearest its end", {0.1f, 2, 3}, {0, 0, 0}, {0.05f, 0.2f, -2.95f}, 0.3f},
      {"rotated, facing a face", {1, 0.5f, 2}, {30, 45, 10}, {0, -0.9f, 0.3f}, 0.5f},
      {"rotated, off an edge", {1, 0.5f, 2}, {-20, 70, 5}, {-1.2f, 0.7f, 1.0f}, 0.5f},
      {"rotated, off a corner", {0.6f, 0.6f, 0.6f}, {45, 45, 0}, {0.8f, 0.8f, 0.8f}, 0.4f},
      {"rotated, centre inside", {1, 0.5f, 2}, {10, 100, -30}, {0.3f, -0.2f, 1.5f}, 0.25f},
      {"a post, the reach sphere around it", {0.15f, 1.2f, 0.15f}, {0, 15, 0}, {1.1f, 0.5f, 1.2f}, 2.0f},
      {"a wide pavement, sphere above", {40, 0.1f, 3}, {0, 0, 0}, {12, 1.5f, -2}, 2.0f},
      {"tiny box, tiny sphere", {0.004f, 0.003f, 0.005f}, {0, 30, 0}, {0.006f, 0.002f, 0.0f}, 0.003f, -0.001f},
      {"tiny box, tiny sphere apart", {0.004f, 0.003f, 0.005f}, {0, 30, 0}, {0.0f, 0.0f, 0.0095f}, 0.003f},
      {"huge box, huge sphere", {400, 50, 300}, {0, 0, 0}, {100, 120, 30}, 80.0f},
      {"huge box, small sphere on it", {400, 50, 300}, {0, 0, 0}, {-250, 50.1f, 120}, 0.25f},
  };
  for (const BoxCase& c : cases) {
    for (bool boxFirstOrder : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (boxFirstOrder ? " (box first)" : " (sphere first)"));
      btBoxShape box(c.half);
      box.setMargin(std::min(0.04f, 0.25f * std::min(c.half.x(), std::min(c.half.y(), c.half.z()))));
      btSphereShape sphere(c.radius);
      btCollisionObject boxObj, sphereObj;
      boxObj.setCollisionShape(&box);
      sphereObj.setCollisionShape(&sphere);
      btQuaternion q;
      q.setEulerZYX(btRadians(c.euler.z()), btRadians(c.euler.y()), btRadians(c.euler.x()));
      const btTransform boxPose(q, boxAt);
      boxObj.setWorldTransform(boxPose);
      sphereObj.setWorldTransform(btTransform(btQuaternion::getIdentity(), boxPose * c.centre));
      btCollisionObject& a = boxFirstOrder ? boxObj : sphereObj;
      btCollisionObject& b = boxFirstOrder ? sphereObj : boxObj;
      const Found got = Collide(exact, a, b);
      if (!std::isnan(c.exactDistance)) {
        ASSERT_TRUE(got.any);
        EXPECT_NEAR(got.distance, c.exactDistance, 1e-5f);
        continue;
      }
      const Found want = Collide(general, a, b);
      ASSERT_EQ(got.any, want.any) << "distance wanted " << want.distance << ", found " << got.distance;
      if (!want.any) continue;
      const float scale = std::max(c.radius, c.half.length());
      const float tol = std::max(2e-4f, 2e-4f * scale);
      EXPECT_NEAR(got.distance, want.distance, tol);
      EXPECT_GT(got.normalOnB.dot(want.normalOnB), 0.999f);
      EXPECT_NEAR((got.onB - want.onB).length(), 0.0f, 10 * tol);
      EXPECT_NEAR((got.onA - want.onA).length(), 0.0f, 10 * tol);
    }
  }
}

// The exact figures where the general test needs no help: the distance of a sphere from a box's face,
// edge and corner (rounded by the box's margin, as Bullet's box is), and the way out of a box's inside.
TEST(SphereAgainstBox, DistancesFromFacesEdgesAndCorners) {
  const btTransform pose(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(1, 2, 3));  // +X local is -Z world
  const btVector3 core(0.96f, 0.46f, 1.96f);
  const float m = 0.04f;
  struct Case {
    btVector3 local;
    float radius, distance;
    btVector3 normalLocal;
  };
  const float s = std::sqrt(0.5f);
  for (Case c : {Case{{0, 1.5f, 0}, 0.5f, 0.5f, {0, 1, 0}},
                 Case{{2.0f, 0, 0}, 0.25f, 0.75f, {1, 0, 0}},
                 Case{{1.96f, 1.46f, 0}, 0.5f, 1.0f * std::sqrt(2.0f) - m - 0.5f, {s, s, 0}},
                 Case{{1.96f, 1.46f, -2.96f}, 0.1f, std::sqrt(3.0f) - m - 0.1f, btVector3(1, 1, -1).normalized()},
                 Case{{0.2f, 0.4f, 0.5f}, 0.1f, -(0.5f - 0.4f) - 0.1f, {0, 1, 0}},
                 Case{{0.2f, 0.1f, 1.9f}, 0.1f, -(2.0f - 1.9f) - 0.1f, {0, 0, 1}}}) {
    const auto k = physics_detail::SphereAgainstBox(pose * c.local, c.radius, pose, core, m);
    EXPECT_NEAR(k.distance, c.distance, 1e-5f);
    EXPECT_GT(k.normal.dot(pose.getBasis() * c.normalLocal), 0.9999f);
    EXPECT_NEAR((pose * c.local - k.normal * (k.distance + c.radius) - k.onBox).length(), 0.0f, 1e-5f);
  }
}

using SphereBoxWorld = PhysicsWorldTest;

class TriggerLog final : public Component {
  BW_COMPONENT(TriggerLog)
 public:
  int enter = 0, stay = 0, exit = 0;
  void OnTriggerEnter(Collider*) override { ++enter; }
  void OnTriggerStay(Collider*) override { ++stay; }
  void OnTriggerExit(Collider*) override { ++exit; }
};

// A character's reach sphere (a trigger on a kinematic body) meets a turned wall where its surface
// is: it enters within reach of a face and of a corner, stays while there and leaves when out of reach.
TEST_F(SphereBoxWorld, ReachSphereEntersStaysAndLeavesATurnedWall) {
  GameObject* wall = rt->CreateObject("Wall");
  wall->transform().SetPosition({0, 1, 0});
  wall->transform().SetRotation(QuatFromEuler({0, 30, 0}));
  wall->AddComponent<BoxCollider>()->size = {4, 2, 0.2f};
  GameObject* walker = rt->CreateObject("Walker");
  walker->AddComponent<Rigidbody>()->isKinematic = true;
  auto* reach = walker->AddComponent<SphereCollider>();
  reach->radius = 2;
  reach->isTrigger = true;
  auto* log = walker->AddComponent<TriggerLog>();
  const Quat turn = QuatFromEuler({0, 30, 0});
  struct Case {
    const char* where;
    Vec3 local;  // in the wall's frame
    bool inside;
  };
  for (Case c : {Case{"before the face, in reach", {0, 0, 2.05f}, true},
                 Case{"before the face, out of reach", {0, 0, 2.15f}, false},
                 Case{"off the corner, in reach", {2 + 1.3f, 0, 0.1f + 1.3f}, true},  // 1.84 m from the edge
                 Case{"off the corner, out of reach", {2 + 1.5f, 0, 0.1f + 1.5f}, false}}) {  // 2.12 m
    SCOPED_TRACE(c.where);
    walker->transform().SetPosition({0, 1, 30});
    Seconds(0.1f);
    const int enters = log->enter, exits = log->exit;
    walker->transform().SetPosition(Vec3(0, 1, 0) + turn * c.local);
    Seconds(0.25f);
    EXPECT_EQ(log->enter - enters, c.inside ? 1 : 0);
    if (c.inside) {
      EXPECT_GT(log->stay, 10);
    }
    walker->transform().SetPosition({0, 1, 30});
    Seconds(0.1f);
    EXPECT_EQ(log->exit - exits, c.inside ? 1 : 0);
  }
}

// A ball comes to rest on a box's top at its radius above it, also on a turned box near its edge.
TEST_F(SphereBoxWorld, BallRestsOnBoxesAtItsRadius) {
  GameObject* ground = rt->CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
  GameObject* crate = rt->CreateObject("Crate");
  crate->transform().SetPosition({6, 0.5f, 0});
  crate->transform().SetRotation(QuatFromEuler({0, 40, 0}));
  crate->AddComponent<BoxCollider>()->size = {1, 1, 1};
  auto drop = [&](const char* name, Vec3 at, float r) {
    GameObject* b = rt->CreateObject(name);
    b->transform().SetPosition(at);
    b->AddComponent<SphereCollider>()->radius = r;
    auto* body = b->AddComponent<Rigidbody>();
    body->angularDrag = 2;
    return b;
  };
  GameObject* onGround = drop("Ball", {0, 2, 0}, 0.25f);
  GameObject* onCrate = drop("Ball2", {6.2f, 2.5f, 0.1f}, 0.1f);
  Seconds(3);
  EXPECT_NEAR(onGround->transform().position().y, 0.25f, 0.02f);
  EXPECT_NEAR(onGround->transform().position().x, 0.0f, 0.01f);
  EXPECT_NEAR(onCrate->transform().position().y, 1.1f, 0.02f);
  EXPECT_LT(glm::length(onGround->GetComponent<Rigidbody>()->velocity()), 0.05f);
}

}  // namespace
}  // namespace bw
