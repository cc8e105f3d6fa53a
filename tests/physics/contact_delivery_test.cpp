// Contact events reach the components whose class handles them, in order, and only those: a class
// handling one event hears every one of it while the others pass it by; handlers that destroy
// another receiver, components added while a pair goes on, and bodies whose collider is switched
// off and on again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/world.h"
#include "tests/physics/physics_world.h"

namespace bw {
namespace {

enum Event { kEnter, kStay, kExit };

// Handles one contact event; the others fall to Component's own versions, as if not overridden.
template <bool Trigger, int E>
class HearsOne final : public Component {
  BW_COMPONENT(HearsOne)
 public:
  int count = 0;
  void OnTriggerEnter(Collider* c) override { Trigger && E == kEnter ? void(++count) : Component::OnTriggerEnter(c); }
  void OnTriggerStay(Collider* c) override { Trigger && E == kStay ? void(++count) : Component::OnTriggerStay(c); }
  void OnTriggerExit(Collider* c) override { Trigger && E == kExit ? void(++count) : Component::OnTriggerExit(c); }
  void OnCollisionEnter(const Collision& c) override {
    !Trigger && E == kEnter ? void(++count) : Component::OnCollisionEnter(c);
  }
  void OnCollisionStay(const Collision& c) override {
    !Trigger && E == kStay ? void(++count) : Component::OnCollisionStay(c);
  }
  void OnCollisionExit(const Collision& c) override {
    !Trigger && E == kExit ? void(++count) : Component::OnCollisionExit(c);
  }
};

class DeliveryTest : public PhysicsWorldTest {
 public:
  GameObject* Zone() {
    GameObject* zone = rt->CreateObject("Zone");
    auto* s = zone->AddComponent<SphereCollider>();
    s->radius = 2;
    s->isTrigger = true;
    return zone;
  }
  GameObject* Walker(Vec3 at) {
    GameObject* w = rt->CreateObject("Walker");
    w->transform().SetPosition(at);
    w->AddComponent<Rigidbody>()->isKinematic = true;
    w->AddComponent<BoxCollider>();
    return w;
  }
};

// Twice in and out of a trigger zone: both sides hear their one event each time.
template <int E>
void TriggerRoundTrips(DeliveryTest& t, Runtime& rt, int* zoneCount, int* walkerCount) {
  GameObject* zone = t.Zone();
  auto* z = zone->AddComponent<HearsOne<true, E>>();
  GameObject* walker = t.Walker({10, 0, 0});
  auto* w = walker->AddComponent<HearsOne<true, E>>();
  for (int i = 0; i < 2; ++i) {
    walker->transform().SetPosition({0.5f, 0, 0});
    t.Seconds(0.25f);
    walker->transform().SetPosition({10, 0, 0});
    t.Seconds(0.1f);
  }
  *zoneCount = z->count;
  *walkerCount = w->count;
  (void)rt;
}

// Dropped on the ground twice (lifted in between) and then its collider switched off: the box hears
// its one event each time.
template <int E>
int CollisionRoundTrips(DeliveryTest& t, Runtime& rt) {
  GameObject* ground = rt.CreateObject("Ground");
  ground->transform().SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->size = {20, 1, 20};
  GameObject* box = rt.CreateObject("Box");
  box->transform().SetPosition({0, 0.7f, 0});
  box->AddComponent<Rigidbody>();
  box->AddComponent<BoxCollider>();
  auto* h = box->AddComponent<HearsOne<false, E>>();
  t.Seconds(1);
  box->transform().SetPosition({0, 2, 0});
  box->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
  t.Seconds(1.5f);
  box->GetComponent<BoxCollider>()->SetEnabled(false);
  t.Seconds(0.1f);
  return h->count;
}

TEST_F(DeliveryTest, AClassHandlingOneEventHearsEveryOneOfIt) {
  struct Case {
    const char* what;
    int (*collide)(DeliveryTest&, Runtime&);
    void (*trigger)(DeliveryTest&, Runtime&, int*, int*);
    int least, most;
  };
  const Case cases[] = {
      {"trigger enter", nullptr, &TriggerRoundTrips<kEnter>, 2, 2},
      {"trigger stay", nullptr, &TriggerRoundTrips<kStay>, 2 * 10, 2 * 15},
      {"trigger exit", nullptr, &TriggerRoundTrips<kExit>, 2, 2},
      {"collision enter", &CollisionRoundTrips<kEnter>, nullptr, 2, 2},
      {"collision stay", &CollisionRoundTrips<kStay>, nullptr, 60, 150},
      {"collision exit (lifted, then switched off)", &CollisionRoundTrips<kExit>, nullptr, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.trigger) {
      int zone = 0, walker = 0;
      c.trigger(*this, *rt, &zone, &walker);
      EXPECT_GE(zone, c.least);
      EXPECT_LE(zone, c.most);
      EXPECT_EQ(walker, zone);
    } else {
      const int n = c.collide(*this, *rt);
      EXPECT_GE(n, c.least);
      EXPECT_LE(n, c.most);
    }
  }
}

class Log final : public Component {
  BW_COMPONENT(Log)
 public:
  int enter = 0, stay = 0, exit = 0;
  void OnTriggerEnter(Collider*) override { ++enter; }
  void OnTriggerStay(Collider*) override { ++stay; }
  void OnTriggerExit(Collider*) override { ++exit; }
};

int g_victimStays = 0;
class Victim final : public Component {
  BW_COMPONENT(Victim)
 public:
  void OnTriggerStay(Collider*) override { ++g_victimStays; }
};
class KillsOnStay final : public Component {
  BW_COMPONENT(KillsOnStay)
 public:
  Ref<Component> victim;
  void OnTriggerStay(Collider*) override {
    if (Component* v = victim.get()) gameObject()->runtime()->DestroyImmediate(v);
  }
};

// The zone is the first side of the pair (made first): its handler destroys a receiver on the other
// side before that one's turn, and on its own object after itself; neither hears the event.
TEST_F(DeliveryTest, AReceiverDestroyedByAnEarlierHandlerIsSkipped) {
  GameObject* zone = Zone();
  auto* killer = zone->AddComponent<KillsOnStay>();
  GameObject* walker = Walker({0.5f, 0, 0});
  auto* onWalker = walker->AddComponent<Victim>();
  auto* later = zone->AddComponent<KillsOnStay>();
  auto* onZone = zone->AddComponent<Victim>();
  Seconds(0.1f);  // in the zone, stays going
  g_victimStays = 0;
  killer->victim = onWalker;
  later->victim = onZone;
  Seconds(0.05f);
  EXPECT_EQ(g_victimStays, 0);
  EXPECT_EQ(walker->GetComponent<Victim>(), nullptr);
  EXPECT_EQ(zone->GetComponent<Victim>(), nullptr);
}

// A component added while the pair goes on hears its stays and its exit (and no enter).
TEST_F(DeliveryTest, AComponentAddedWhileInsideHearsStaysAndTheExit) {
  GameObject* zone = Zone();
  zone->AddComponent<HearsOne<true, kEnter>>();  // others on both sides that take none of these
  GameObject* walker = Walker({0.5f, 0, 0});
  walker->AddComponent<HearsOne<true, kExit>>();
  Seconds(0.2f);
  auto* onWalker = walker->AddComponent<Log>();
  auto* onZone = zone->AddComponent<Log>();
  Seconds(0.2f);
  EXPECT_EQ(onWalker->enter, 0);
  EXPECT_GE(onWalker->stay, 10);
  EXPECT_EQ(onZone->stay, onWalker->stay);
  walker->transform().SetPosition({10, 0, 0});
  Seconds(0.1f);
  EXPECT_EQ(onWalker->exit, 1);
  EXPECT_EQ(onZone->exit, 1);
}

// A body whose only collider is off (a bag carried or stowed) makes no pair at all, however it moves
// among triggers, and meets them again when the collider is back on.
TEST_F(DeliveryTest, ABodyWithoutAColliderMakesNoPairsUntilItHasOneAgain) {
  GameObject* zone = Zone();
  auto* log = zone->AddComponent<Log>();
  GameObject* bag = Walker({0.5f, 0, 0});
  auto* pairs = physics_detail::World::Of(rt.get())->bt().getPairCache();
  Seconds(0.1f);
  EXPECT_EQ(log->enter, 1);
  EXPECT_EQ(pairs->getNumOverlappingPairs(), 1);
  bag->GetComponent<BoxCollider>()->SetEnabled(false);
  Seconds(0.1f);
  EXPECT_EQ(log->exit, 1);
  for (float x : {0.3f, -0.4f, 1.0f}) {
    bag->transform().SetPosition({x, 0, 0});
    Seconds(0.05f);
    EXPECT_EQ(pairs->getNumOverlappingPairs(), 0);
  }
  bag->GetComponent<BoxCollider>()->SetEnabled(true);
  Seconds(0.1f);
  EXPECT_EQ(log->enter, 2);
  EXPECT_EQ(pairs->getNumOverlappingPairs(), 1);
  // Also when the body itself comes back without its collider, and gets it later.
  bag->GetComponent<BoxCollider>()->SetEnabled(false);
  bag->GetComponent<Rigidbody>()->SetEnabled(false);
  bag->GetComponent<Rigidbody>()->SetEnabled(true);
  Seconds(0.1f);
  EXPECT_EQ(pairs->getNumOverlappingPairs(), 0);
  bag->GetComponent<BoxCollider>()->SetEnabled(true);
  Seconds(0.1f);
  EXPECT_EQ(log->enter, 3);
  EXPECT_EQ(log->exit, 2);
}

// Walks along X in 1 cm steps, one per physics step, turning back at the ends of its beat; notes
// where it was when it entered and left a trigger.
class Pacer final : public Component {
  BW_COMPONENT(Pacer)
 public:
  float lo = 2.2f, hi = 2.8f, dir = -1;
  int turns = 0;
  std::vector<float> enteredAt, leftAt;
  void FixedUpdate() override {
    Vec3 p = transform()->position();
    if ((dir < 0 && p.x <= lo) || (dir > 0 && p.x >= hi)) {
      dir = -dir;
      ++turns;
    }
    p.x += dir * 0.01f;
    p.z = 0.02f * (turns / 2);
    transform()->SetPosition(p);
  }
  void OnTriggerEnter(Collider*) override { enteredAt.push_back(transform()->position().x); }
  void OnTriggerExit(Collider*) override { leftAt.push_back(transform()->position().x); }
};

// A body walking in small steps, turning back and forth across a trigger's edge, enters and leaves
// where the surfaces meet (the broad phase's room around moving bodies changes no result), and a
// kinematic body that stops has no motion left.
TEST_F(DeliveryTest, SmallStepsAcrossATriggersEdgeAndStandingStill) {
  Zone();  // radius 2; the walker's box reaches 0.5 m: they meet at 2.5 m
  GameObject* walker = Walker({2.8f, 0, 0});
  auto* pacer = walker->AddComponent<Pacer>();
  while (pacer->turns < 6) rt->Step();
  auto* body = walker->GetComponent<Rigidbody>();
  EXPECT_GT(glm::length(body->velocity()), 0.5f);
  pacer->SetEnabled(false);
  ASSERT_EQ(pacer->enteredAt.size(), 3u);
  ASSERT_EQ(pacer->leftAt.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pacer->enteredAt[i], 2.495f, 0.006f);
    EXPECT_NEAR(pacer->leftAt[i], 2.505f, 0.006f);
  }
  Seconds(0.1f);
  EXPECT_EQ(body->velocity(), Vec3(0.0f));
  EXPECT_EQ(body->angularVelocity(), Vec3(0.0f));
}

}  // namespace
}  // namespace bw
