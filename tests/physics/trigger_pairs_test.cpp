// Trigger pairs are settled by an exact overlap test of their two shapes, with no contact points:
// the same answer as the contact algorithms over a table of shape pairs and poses, and the same
// enter/stay/exit events in the game (a character walking through a crowd of triggers, triggers
// destroyed or switched off while something is inside, a collider turned solid and back, a body
// made of several colliders).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_contacts.h"
#include "engine/physics/trigger_overlap.h"
#include "engine/physics/world.h"
#include "tests/physics/collide_once.h"

namespace bw {
namespace {

using physics_detail::ShapeOverlap;
using physics_detail::ShapesOverlap;

// Whether the dispatcher's contact algorithm finds a point at or inside the surfaces (what a
// trigger pair took before).
bool AlgorithmTouches(btCollisionDispatcher& d, btCollisionObject& a, btCollisionObject& b) {
  bool touches = false;
  CollideOnce(d, a, b, [&](const btManifoldPoint& p, bool) { touches |= p.getDistance() <= 0; });
  return touches;
}

enum ShapeKind { kSphere, kCapsuleY, kCapsuleX, kBox, kFlatBox };

std::unique_ptr<btCollisionShape> Make(ShapeKind k) {
  switch (k) {
    case kSphere: return std::make_unique<btSphereShape>(0.5f);
    case kCapsuleY: return std::make_unique<btCapsuleShape>(0.3f, 1.2f);  // core 1.2 long, 1.8 tall
    case kCapsuleX: return std::make_unique<btCapsuleShapeX>(0.25f, 1.0f);
    case kBox: {
      auto b = std::make_unique<btBoxShape>(btVector3(0.5f, 0.25f, 1.0f));
      b->setMargin(0.04f);
      return b;
    }
    case kFlatBox: {
      auto b = std::make_unique<btBoxShape>(btVector3(3.0f, 0.1f, 2.0f));
      b->setMargin(0.025f);
      return b;
    }
  }
  return nullptr;
}

struct PairCase {
  const char* what;
  ShapeKind a;
  btVector3 eulerA;  // degrees; a sits at the origin
  ShapeKind b;
  btVector3 eulerB;
  btVector3 at;  // b's position
  // Surfaces exactly touching: the exact answer is known (they overlap), the algorithms' tolerance
  // decides theirs.
  bool touching = false;
};

btTransform Pose(const btVector3& euler, const btVector3& at) {
  btQuaternion q;
  q.setEulerZYX(btRadians(euler.z()), btRadians(euler.y()), btRadians(euler.x()));
  return btTransform(q, at);
}

TEST(TriggerOverlap, SameAnswerAsTheContactAlgorithms) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher old(&config);
  physics_detail::SphereCapsuleAlgorithm::CreateFunc sc{false}, cs{true};
  physics_detail::SphereBoxAlgorithm::CreateFunc sb{false}, bs{true};
  physics_detail::RegisterSphereCapsule(old, sc, cs);
  physics_detail::RegisterSphereBox(old, sb, bs);
  const btVector3 none(0, 0, 0);
  const PairCase cases[] = {
      {"spheres overlapping", kSphere, none, kSphere, none, {0.5f, 0.3f, 0.4f}},
      {"spheres apart", kSphere, none, kSphere, none, {0.8f, 0.5f, 0.3f}},
      {"spheres touching", kSphere, none, kSphere, none, {0, 1.0f, 0}, true},
      {"sphere by a capsule's side", kSphere, none, kCapsuleY, none, {0.75f, 0.2f, 0}},
      {"sphere off a capsule's side", kSphere, none, kCapsuleY, none, {0.85f, 0.2f, 0}},
      {"sphere on a capsule's end", kSphere, none, kCapsuleY, none, {0.1f, -1.35f, 0}},
      {"sphere off a capsule's end", kSphere, none, kCapsuleY, none, {0.0f, -1.45f, 0.05f}},
      {"sphere by a tilted capsule", kSphere, none, kCapsuleY, {0, 0, 60}, {0.9f, 0.4f, 0.1f}},
      {"sphere on a box's edge", kSphere, none, kBox, {0, 30, 0}, {0.6f, 0.6f, 0.2f}},
      {"sphere off a box's corner", kSphere, none, kBox, {10, 30, 0}, {0.9f, 0.7f, 1.2f}},
      {"capsules side by side", kCapsuleY, none, kCapsuleY, none, {0.55f, 0.3f, 0}},
      {"capsules side by side, apart", kCapsuleY, none, kCapsuleY, none, {0.65f, 0.3f, 0}},
      {"capsules end on", kCapsuleY, none, kCapsuleY, none, {0.1f, 1.75f, 0}},
      {"capsules end on, apart", kCapsuleY, none, kCapsuleY, none, {0.0f, 1.85f, 0.1f}},
      {"capsules crossed", kCapsuleY, none, kCapsuleX, {0, 30, 0}, {0, 0.4f, 0.5f}},
      {"capsules crossed, apart", kCapsuleY, none, kCapsuleX, {0, 30, 0}, {0, 0.4f, 0.6f}},
      {"capsules crossed, parallel offsets", kCapsuleX, none, kCapsuleX, none, {1.2f, 0.45f, 0}},
      {"capsule standing on a box", kBox, none, kCapsuleY, none, {0.2f, 1.1f, 0.3f}},
      {"capsule above a box", kBox, none, kCapsuleY, none, {0.2f, 1.2f, 0.3f}},
      {"capsule by a box's side", kBox, none, kCapsuleY, none, {0.75f, 0.5f, 0.3f}},
      {"capsule lying by a box's side", kBox, none, kCapsuleX, none, {0.2f, 0.0f, 1.2f}},
      {"capsule lying off a box's side", kBox, none, kCapsuleX, none, {0.2f, 0.0f, 1.3f}},
      {"capsule by a turned box's corner", kBox, {0, 45, 0}, kCapsuleY, none, {1.2f, 0.2f, 0.1f}},
      {"capsule off a turned box's corner", kBox, {0, 45, 0}, kCapsuleY, none, {1.35f, 0.2f, 0.2f}},
      {"capsule end on a tilted box", kBox, {25, 10, 15}, kCapsuleY, none, {0.1f, 1.05f, 0.0f}},
      {"capsule through a box", kBox, {0, 20, 0}, kCapsuleX, {0, 70, 0}, {0.1f, 0.1f, 0.1f}},
      {"capsule on the ground", kFlatBox, none, kCapsuleY, none, {2.9f, 1.0f, -1.5f}},
      {"capsule beside the ground", kFlatBox, none, kCapsuleY, none, {3.4f, 0.5f, -1.5f}},
      {"boxes overlapping", kBox, none, kBox, none, {0.9f, 0.4f, 1.5f}},
      {"boxes apart", kBox, none, kBox, none, {1.1f, 0.4f, 1.5f}},
      {"turned boxes, corners meeting", kBox, {0, 45, 0}, kBox, {0, 45, 0}, {1.4f, 0, 0.0f}},
      {"turned boxes, corners apart", kBox, {0, 45, 0}, kBox, {0, 45, 0}, {1.6f, 0, 0.0f}},
      {"boxes edge to edge", kBox, {0, 0, 45}, kBox, {45, 0, 0}, {0.9f, 0.5f, 0}},
      {"boxes edge to edge, apart", kBox, {0, 0, 45}, kBox, {45, 0, 0}, {1.05f, 0.6f, 0}},
      {"box on the ground", kFlatBox, none, kBox, {0, 30, 0}, {1, 0.33f, 0}},
      {"box above the ground", kFlatBox, none, kBox, {0, 30, 0}, {1, 0.38f, 0}},
  };
  for (const PairCase& c : cases) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (swapped ? " (swapped)" : ""));
      auto sa = Make(c.a), sb2 = Make(c.b);
      btCollisionObject oa, ob;
      oa.setCollisionShape(sa.get());
      ob.setCollisionShape(sb2.get());
      oa.setWorldTransform(Pose(c.eulerA, btVector3(0, 0, 0)));
      ob.setWorldTransform(Pose(c.eulerB, c.at));
      btCollisionObject& x = swapped ? ob : oa;
      btCollisionObject& y = swapped ? oa : ob;
      const ShapeOverlap got =
          ShapesOverlap(*x.getCollisionShape(), x.getWorldTransform(), *y.getCollisionShape(), y.getWorldTransform());
      ASSERT_NE(got, ShapeOverlap::Unknown);
      if (c.touching) {
        EXPECT_EQ(got, ShapeOverlap::Touching);
        continue;
      }
      EXPECT_EQ(got == ShapeOverlap::Touching, AlgorithmTouches(old, x, y));
    }
  }
}

TEST(TriggerOverlap, OtherShapesAreLeftToTheAlgorithms) {
  btSphereShape s(1);
  btCylinderShape cyl(btVector3(1, 1, 1));
  EXPECT_EQ(ShapesOverlap(s, btTransform::getIdentity(), cyl, btTransform::getIdentity()), ShapeOverlap::Unknown);
  EXPECT_EQ(ShapesOverlap(cyl, btTransform::getIdentity(), s, btTransform::getIdentity()), ShapeOverlap::Unknown);
}

TEST(TriggerOverlap, SegmentDistances) {
  using physics_detail::SegmentBoxDistance2;
  using physics_detail::SegmentSegmentDistance2;
  const btVector3 h(1, 2, 3);
  EXPECT_NEAR(SegmentBoxDistance2({2, 0, 0}, {2, 5, 0}, h), 1.0f, 1e-6f);          // along a face
  EXPECT_NEAR(SegmentBoxDistance2({3, 4, 0}, {3, 10, 0}, h), 4.0f + 4.0f, 1e-5f);  // past an edge
  EXPECT_NEAR(SegmentBoxDistance2({-5, 0, 0}, {5, 0, 0}, h), 0.0f, 1e-6f);        // through
  EXPECT_NEAR(SegmentBoxDistance2({2, 3, 0}, {3, 2, 0}, h), 2.0f, 1e-5f);          // nearest at an end
  EXPECT_NEAR(SegmentBoxDistance2({0, 4, 5}, {4, 4, 1}, h), 4.5f, 1e-5f);          // nearest inside the segment
  EXPECT_NEAR(SegmentSegmentDistance2({0, 0, 0}, {1, 0, 0}, {0.5f, 1, -1}, {0.5f, 1, 1}), 1.0f, 1e-6f);
  EXPECT_NEAR(SegmentSegmentDistance2({0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}), 2.0f, 1e-6f);  // parallel
  EXPECT_NEAR(SegmentSegmentDistance2({0, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 2, 0}), 4.0f, 1e-6f);  // points
}

// --- in the game --------------------------------------------------------------------------------

// Writes every trigger event it hears, with the other collider's object.
class Log final : public Component {
  BW_COMPONENT(Log)
 public:
  std::vector<std::string>* out = nullptr;
  void OnTriggerEnter(Collider* c) override { Put("enter", c); }
  void OnTriggerStay(Collider* c) override { Put("stay", c); }
  void OnTriggerExit(Collider* c) override { Put("exit", c); }

 private:
  void Put(const char* what, Collider* c) {
    out->push_back(gameObject()->name() + " " + what + " " + c->gameObject()->name());
  }
};

class TriggerPairsWorld : public ::testing::Test {
 public:
  void SetUp() override {
    rt = std::make_unique<Runtime>();
    // One physics step a frame (a hair shorter than the frame, so that rounding never skips one).
    rt->clock().fixedDeltaTime = 1.0f / 60.0f - 1e-6f;
    InstallPhysics(*rt);
  }
  void TearDown() override { rt.reset(); }
  template <class C>
  C* Trigger(const std::string& name, Vec3 at, bool listen = true) {
    GameObject* go = rt->CreateObject(name);
    go->transform().SetPosition(at);
    auto* c = go->AddComponent<C>();
    c->isTrigger = true;
    if (listen) go->AddComponent<Log>()->out = &events;
    return c;
  }
  GameObject* Walker(Vec3 at) {
    GameObject* w = rt->CreateObject("walker");
    w->transform().SetPosition(at);
    w->AddComponent<Rigidbody>()->isKinematic = true;
    auto* cap = w->AddComponent<CapsuleCollider>();
    cap->radius = 0.3f;
    cap->height = 1.8f;
    w->AddComponent<Log>()->out = &walkerEvents;
    return w;
  }
  std::unique_ptr<Runtime> rt;
  std::vector<std::string> events, walkerEvents;
};

// A walk along a row of trigger spheres, capsules and boxes: each trigger hears one enter, a stay
// for every further step inside and one exit, in the order of the triggers, exactly where the
// shapes meet.
TEST_F(TriggerPairsWorld, AWalkThroughACrowdOfTriggers) {
  struct Zone {
    std::string name;
    float lo, hi;  // the walker's x at which the shapes meet
  };
  std::vector<Zone> zones;
  for (int i = 0; i < 4; ++i) {
    const float x = 2.0f + 1.5f * i;
    auto* s = Trigger<SphereCollider>("sphere" + std::to_string(i), {x, 0.0f, 0.2f});
    s->radius = 0.6f;
    // Centre 0.2 off the walk: meets the capsule's side at |dx|^2 + 0.04 <= 0.81.
    const float reach = std::sqrt(0.81f - 0.04f);
    zones.push_back({s->gameObject()->name(), x - reach, x + reach});
    auto* c = Trigger<CapsuleCollider>("capsule" + std::to_string(i), {x + 0.5f, 3.0f, 0.0f});
    c->radius = 0.2f;
    c->height = 3.0f;  // reaches down to y = 1.7, the walker's core up to 0.6 (+0.3 + 0.2 = 1.1): never
    zones.push_back({c->gameObject()->name(), 1e9f, -1e9f});
  }
  auto* box = Trigger<BoxCollider>("box", {12.02f, 0.0f, 1.0f});
  box->size = Vec3(2.0f, 2.0f, 1.6f);
  // Its core (the margin of 0.04 off) 0.24 from the walk: the capsule (r 0.3) reaches round its edge.
  const float round = std::sqrt(0.34f * 0.34f - 0.24f * 0.24f);
  zones.push_back({"box", 12.02f - 0.96f - round, 12.02f + 0.96f + round});
  GameObject* w = Walker({0, 0, 0});
  rt->StepFrames(1);
  const float step = 0.05f;
  std::vector<std::string> want;
  std::vector<bool> inside(zones.size(), false);
  for (int k = 1; k <= 300; ++k) {
    const float x = k * step;
    w->transform().SetPosition({x, 0, 0});
    events.clear();
    rt->StepFrames(1);
    // Exits first, then enters and stays, each in the order the triggers were made.
    std::vector<std::string> exits, rest;
    for (size_t z = 0; z < zones.size(); ++z) {
      // Away from the edges by a millimetre at least, where rounding cannot decide.
      const bool in = x >= zones[z].lo - 1e-3f && x <= zones[z].hi + 1e-3f;
      const bool edge = std::fabs(x - zones[z].lo) < 2e-3f || std::fabs(x - zones[z].hi) < 2e-3f;
      ASSERT_FALSE(edge) << "move the walk off an edge";
      if (in && !inside[z]) rest.push_back(zones[z].name + " enter walker");
      if (in && inside[z]) rest.push_back(zones[z].name + " stay walker");
      if (!in && inside[z]) exits.push_back(zones[z].name + " exit walker");
      inside[z] = in;
    }
    want = exits;
    want.insert(want.end(), rest.begin(), rest.end());
    ASSERT_EQ(events, want) << "at x = " << x;
  }
}

// A crowd as large as the campus's busiest (900 trigger spheres on kinematic bodies, some 3,400 pairs
// in the broad phase, past the sizes from which the passes over records and pairs ask for memory
// ahead): every sphere hears exactly its neighbours within reach, while every third row slides
// along, and after it stops; the rest stand still. A query sees the rows where they are now. Then
// members are switched off, destroyed and switched on again among the thousands of pairs: each
// leaves exactly its own pairs, at once, and the others keep theirs.
TEST_F(TriggerPairsWorld, ACrowdHearsExactlyItsNeighbours) {
  constexpr int kSide = 30;
  constexpr float kRadius = 0.75f;  // neighbours 1 m apart and diagonals (1.41 m) touch, 2 m do not
  struct Member {
    GameObject* go;
  };
  std::vector<Member> crowd;
  std::vector<std::string> sink;
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      auto* s = Trigger<SphereCollider>("m" + std::to_string(r) + "_" + std::to_string(c), {100.0f + c, 0, 1.0f * r},
                                        false);
      s->radius = kRadius;
      s->gameObject()->AddComponent<Rigidbody>()->isKinematic = true;
      s->gameObject()->AddComponent<Log>()->out = &sink;
      crowd.push_back({s->gameObject()});
    }
  auto check = [&](const char* when, bool everyone = true) {
    // Each member's enters less its exits, by the other's name, against the distances.
    std::map<std::string, std::multiset<std::string>> heard;
    for (const std::string& e : sink) {
      std::istringstream in(e);
      std::string self, what, other;
      in >> self >> what >> other;
      if (what == "enter") heard[self].insert(other);
      if (what == "exit") {
        auto it = heard[self].find(other);
        ASSERT_NE(it, heard[self].end()) << when << ": an exit without its enter: " << e;
        heard[self].erase(it);
      }
    }
    auto on = [](const Member& m) { return m.go && m.go->GetComponent<SphereCollider>()->enabled(); };
    for (const Member& m : crowd) {
      if (!m.go) continue;
      std::multiset<std::string> want;
      const Vec3 p = m.go->transform().position();
      for (const Member& o : crowd)
        if (&o != &m && on(m) && on(o) && glm::length(o.go->transform().position() - p) <= 2 * kRadius)
          want.insert(o.go->name());
      ASSERT_EQ(heard[m.go->name()], want) << when << ": " << m.go->name();
    }
    if (everyone) {
      EXPECT_GT(physics_detail::World::Of(rt.get())->bt().getPairCache()->getNumOverlappingPairs(), 3000) << when;
    }
  };
  rt->StepFrames(2);
  check("standing");
  // Every third row slides 0.5 m along in 30 steps (the others' rows 1 m away then meet it at
  // 1.12 m and 1.80 m: far from the edge of the reach).
  for (int k = 1; k <= 30; ++k) {
    for (int r = 0; r < kSide; r += 3)
      for (int c = 0; c < kSide; ++c) {
        Transform& t = crowd[r * kSide + c].go->transform();
        t.SetPosition({100.0f + c + 0.5f * k / 30.0f, 0, 1.0f * r});
      }
    if (k == 15) {
      // Halfway, a query finds the sliding row's members where they are at this moment.
      std::vector<Collider*> near = Physics::OverlapSphere({100.25f, 0, 0}, 0.01f);
      ASSERT_EQ(near.size(), 1u);
      EXPECT_EQ(near[0]->gameObject()->name(), "m0_0");
    }
    rt->StepFrames(1);
  }
  check("after the slide");
  rt->StepFrames(5);
  check("standing again");
  // Every seventh member switched off: its exits come at once, before the next step.
  for (size_t i = 0; i < crowd.size(); i += 7) crowd[i].go->GetComponent<SphereCollider>()->SetEnabled(false);
  check("some switched off", false);
  rt->StepFrames(2);
  check("some switched off, stepped", false);
  // Some destroyed (what they heard themselves is forgotten; the others keep the exits they heard
  // from them), the rest switched on again.
  for (size_t i = 3; i < crowd.size(); i += 11) {
    const std::string name = crowd[i].go->name();
    rt->Destroy(crowd[i].go);
    crowd[i].go = nullptr;
    sink.erase(std::remove_if(sink.begin(), sink.end(),
                              [&](const std::string& e) { return e.compare(0, name.size() + 1, name + " ") == 0; }),
               sink.end());
  }
  for (size_t i = 0; i < crowd.size(); i += 7)
    if (crowd[i].go) crowd[i].go->GetComponent<SphereCollider>()->SetEnabled(true);
  rt->StepFrames(2);
  check("destroyed and switched on again", false);
}

TEST_F(TriggerPairsWorld, ATriggerDestroyedOrSwitchedOffWhileInsideSendsItsExit) {
  auto* a = Trigger<SphereCollider>("a", {0, 0, 0});
  auto* b = Trigger<SphereCollider>("b", {0.5f, 0, 0});
  Walker({0.2f, 0, 0});
  rt->StepFrames(3);
  EXPECT_EQ(walkerEvents, (std::vector<std::string>{"walker enter a", "walker enter b", "walker stay a",
                                                     "walker stay b", "walker stay a", "walker stay b"}));
  walkerEvents.clear();
  rt->Destroy(a->gameObject());
  rt->StepFrames(1);
  b->SetEnabled(false);
  rt->StepFrames(1);
  // The destroyed one goes at the end of its frame, after that frame's stays; the one switched off
  // at once.
  EXPECT_EQ(walkerEvents,
            (std::vector<std::string>{"walker stay a", "walker stay b", "walker exit a", "walker exit b"}));
  walkerEvents.clear();
  b->SetEnabled(true);
  rt->StepFrames(2);
  EXPECT_EQ(walkerEvents, (std::vector<std::string>{"walker enter b", "walker stay b"}));
}

TEST_F(TriggerPairsWorld, AColliderTurnedSolidAndBackLeavesAndEntersAgain) {
  auto* zone = Trigger<SphereCollider>("zone", {0, 0, 0});
  Walker({0.4f, 0, 0});
  rt->StepFrames(2);
  zone->isTrigger = false;
  rt->StepFrames(2);  // a static collider and a kinematic body: no contact at all
  zone->isTrigger = true;
  rt->StepFrames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"zone enter walker", "zone stay walker", "zone exit walker",
                                              "zone enter walker"}));
  EXPECT_EQ(walkerEvents, (std::vector<std::string>{"walker enter zone", "walker stay zone", "walker exit zone",
                                                    "walker enter zone"}));
}

// A body of two colliders, one on each side of it: the trigger meets each of them on its own, and
// the body's object hears of both.
TEST_F(TriggerPairsWorld, EachColliderOfABodyIsAPairOfItsOwn) {
  auto* zone = Trigger<SphereCollider>("zone", {0, 0, 0});
  zone->radius = 0.5f;
  GameObject* cart = rt->CreateObject("cart");
  cart->AddComponent<Rigidbody>()->isKinematic = true;
  cart->AddComponent<Log>()->out = &walkerEvents;
  for (const char* side : {"front", "back"}) {
    GameObject* part = rt->CreateObject(side);
    part->transform().SetParent(&cart->transform(), false);
    part->transform().SetLocalPosition({std::string(side) == "front" ? 1.0f : -1.0f, 0, 0});
    part->AddComponent<BoxCollider>()->size = Vec3(0.4f);
  }
  auto at = [&](float x) {
    cart->transform().SetPosition({x, 0, 0});
    events.clear();
    rt->StepFrames(1);
    return events;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(at(-3.0f), V{});
  EXPECT_EQ(at(-1.5f), V{"zone enter front"});  // front part at -0.5 (its face at -0.3)
  EXPECT_EQ(at(0.0f), V{"zone exit front"});    // both parts 1 m off, faces 0.8 m off
  EXPECT_EQ(at(1.4f), V{"zone enter back"});
  EXPECT_EQ(at(5.0f), V{"zone exit back"});
  EXPECT_EQ(walkerEvents, (V{"cart enter zone", "cart exit zone", "cart enter zone", "cart exit zone"}));
}

}  // namespace
}  // namespace bw
