#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "tests/physics/physics_world.h"

namespace bw {
namespace {

// Counts the contact callbacks one object receives.
class ContactLog final : public Component {
  BW_COMPONENT(ContactLog)
 public:
  int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
  int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
  std::vector<std::string> others;
  Vec3 lastNormal{0.0f};
  GameObject* lastCollisionObject = nullptr;
  void OnTriggerEnter(Collider* c) override {
    ++triggerEnter;
    others.push_back(c->gameObject()->name());
  }
  void OnTriggerStay(Collider*) override { ++triggerStay; }
  void OnTriggerExit(Collider* c) override {
    ++triggerExit;
    others.push_back("-" + c->gameObject()->name());
  }
  void OnCollisionEnter(const Collision& c) override {
    ++collisionEnter;
    if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
    lastCollisionObject = c.gameObject;
  }
  void OnCollisionStay(const Collision&) override { ++collisionStay; }
  void OnCollisionExit(const Collision&) override { ++collisionExit; }
};

// Moves its object by its transform on each physics step.
class SlideOnFixedStep final : public Component {
  BW_COMPONENT(SlideOnFixedStep)
 public:
  Vec3 velocity{0.0f};
  float turn = 0;  // degrees a second about the vertical
  void FixedUpdate() override {
    transform()->SetPosition(transform()->position() + velocity * Time::fixedDeltaTime());
    if (turn != 0) {
      yaw += turn * Time::fixedDeltaTime();
      transform()->SetRotation(QuatFromEuler({0, yaw, 0}));
    }
  }
  float yaw = 0;
};

class PhysicsTest : public PhysicsWorldTest {
 protected:
  GameObject* Ground(float y = 0, int layer = 0) {
    GameObject* g = rt->CreateObject("Ground");
    g->SetLayer(layer);
    g->transform().SetPosition({0, y - 0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {40, 1, 40};
    return g;
  }
  GameObject* Box(const std::string& name, Vec3 pos, bool kinematic = false) {
    GameObject* b = rt->CreateObject(name);
    b->transform().SetPosition(pos);
    auto* rb = b->AddComponent<Rigidbody>();
    rb->isKinematic = kinematic;
    b->AddComponent<BoxCollider>();
    return b;
  }
};

// --- falling and resting ---------------------------------------------------------------------------

TEST_F(PhysicsTest, BoxFallsAndRestsOnTheGround) {
  Ground();
  GameObject* box = Box("Box", {0, 4, 0});
  auto* log = box->AddComponent<ContactLog>();
  Seconds(4);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
  EXPECT_LT(glm::length(box->GetComponent<Rigidbody>()->velocity()), 0.05f);
  EXPECT_EQ(log->collisionEnter, 1);
  EXPECT_EQ(log->collisionExit, 0);
  EXPECT_GT(log->lastNormal.y, 0.9f);  // the ground pushes the box up
  EXPECT_EQ(log->lastCollisionObject->name(), "Ground");
}

TEST_F(PhysicsTest, GravityFreeAndFrozenBodies) {
  Ground();
  GameObject* floating = Box("Floating", {0, 3, 0});
  floating->GetComponent<Rigidbody>()->useGravity = false;
  GameObject* frozen = Box("Frozen", {3, 3, 0});
  frozen->GetComponent<Rigidbody>()->constraints = kFreezePositionY;
  GameObject* pushed = Box("Pushed", {-3, 0.5f, 0});
  Seconds(1);
  EXPECT_NEAR(floating->transform().position().y, 3.0f, 1e-3f);
  EXPECT_NEAR(frozen->transform().position().y, 3.0f, 1e-3f);
  pushed->GetComponent<Rigidbody>()->AddForce({0, 0, 5}, ForceMode::VelocityChange);
  floating->GetComponent<Rigidbody>()->AddForce({0, 2, 0}, ForceMode::Impulse);  // mass 1: 2 m/s up
  Seconds(0.5f);
  EXPECT_GT(pushed->transform().position().z, 0.5f);
  EXPECT_NEAR(floating->GetComponent<Rigidbody>()->velocity().y, 2.0f, 0.05f);
}

// A kinematic body moved by its transform reports the speed it moves at and shoves a resting box
// out of its way; a box dropped later still lands (dynamic bounds follow the step).
TEST_F(PhysicsTest, KinematicBodyMovedByItsTransformPushesAndReportsItsSpeed) {
  Ground();
  GameObject* pusher = Box("Pusher", {0, 0.5f, -3}, true);
  GameObject* resting = Box("Resting", {0, 0.5f, 0});
  Seconds(0.5f);
  pusher->AddComponent<SlideOnFixedStep>()->velocity = {0, 0, 2};
  Seconds(2);
  EXPECT_NEAR(pusher->GetComponent<Rigidbody>()->velocity().z, 2.0f, 0.05f);
  EXPECT_GT(resting->transform().position().z, pusher->transform().position().z + 0.9f);
  // Its motion is taken once a step, also across a rebuild of its shape; standing, it reports 0.
  pusher->GetComponent<BoxCollider>()->size = {1, 1, 0.9f};
  Seconds(0.1f);
  EXPECT_NEAR(pusher->GetComponent<Rigidbody>()->velocity().z, 2.0f, 0.05f);
  pusher->GetComponent<SlideOnFixedStep>()->velocity = {0, 0, 0};
  Seconds(0.1f);
  EXPECT_NEAR(pusher->GetComponent<Rigidbody>()->velocity().z, 0.0f, 1e-4f);
  GameObject* late = Box("Late", {5, 3, 5});
  Seconds(2);
  EXPECT_NEAR(late->transform().position().y, 0.5f, 0.03f);
}

// A kinematic body walking straight reports its speed and no turn at all; turning, it reports the
// rate of the turn; straight again, no turn. Its collider, set off from the body's origin, stays
// where the body's pose puts it all the while (a raycast meets it there).
TEST_F(PhysicsTest, KinematicBodyReportsItsTurnOnlyWhileTurning) {
  GameObject* walker = Box("Walker", {0, 0.5f, 0}, true);
  walker->GetComponent<BoxCollider>()->center = {0, 0, 1};
  auto* slide = walker->AddComponent<SlideOnFixedStep>();
  auto* body = walker->GetComponent<Rigidbody>();
  auto frontAt = [&](Vec3 from, Vec3 dir) {
    RaycastHit hit;
    return Physics::Raycast(from, dir, hit, 50) ? hit.point : Vec3(1e9f);
  };
  slide->velocity = {1.5f, 0, 0};
  Seconds(0.5f);
  EXPECT_NEAR(body->velocity().x, 1.5f, 1e-3f);
  EXPECT_EQ(body->angularVelocity(), Vec3(0.0f));
  // Sideways through the shifted box: it spans z 0.5..1.5 around the body's x.
  const float x = walker->transform().position().x;
  EXPECT_NEAR(frontAt({x, 0.5f, 10}, {0, 0, -1}).z, 1.5f, 1e-3f);
  // Turning at 90 degrees a second about the vertical.
  const float rate = glm::radians(90.0f);
  slide->turn = 90;
  Seconds(0.4f);
  EXPECT_NEAR(body->angularVelocity().y, rate, 0.02f);
  EXPECT_NEAR(glm::length(Vec3(body->angularVelocity().x, 0, body->angularVelocity().z)), 0.0f, 1e-3f);
  // The body's point is the box's centre, 1 m ahead: turning, it swings round as well.
  EXPECT_GT(body->velocity().x, 2.0f);
  slide->turn = 0;
  // Turned by 36 degrees: the centre (0, 0, 1) lies ahead along the turned forward.
  const Quat q = walker->transform().rotation();
  const Vec3 centre = walker->transform().position() + q * Vec3(0, 0, 1);
  EXPECT_NEAR(frontAt(centre + Vec3(0, 10, 0), {0, -1, 0}).y, 1.0f, 1e-3f);
  Seconds(0.2f);
  EXPECT_EQ(body->angularVelocity(), Vec3(0.0f));
  EXPECT_NEAR(body->velocity().x, 1.5f, 1e-3f);
}

// Items carried in a hand: kinematic bodies without colliders under a moving carrier. Nothing
// meets them, so the world lets their poses wait; whatever comes to meet one, holds one or asks for
// its motion finds it where its transform is.
TEST_F(PhysicsTest, CarriedBodiesWithoutCollidersAreWhereTheyAreWhenItMatters) {
  Ground();
  GameObject* carrier = rt->CreateObject("Carrier");
  carrier->transform().SetPosition({0, 3, 0});
  auto* slide = carrier->AddComponent<SlideOnFixedStep>();
  slide->velocity = {2, 0, 0};
  auto carried = [&](const char* name, float z) {
    GameObject* item = rt->CreateObject(name, &carrier->transform());
    item->transform().SetLocalPosition({0, 0.5f, z});
    item->AddComponent<Rigidbody>()->isKinematic = true;
    auto* box = item->AddComponent<BoxCollider>();
    box->size = {0.4f, 0.4f, 0.4f};
    box->SetEnabled(false);
    return item;
  };
  GameObject* shown = carried("Shown", 0);     // its collider comes back while carried
  GameObject* asked = carried("Asked", 2);     // its speed is asked for
  GameObject* holder = carried("Holder", 4);   // a box is hung from it
  GameObject* dropped = carried("Dropped", 6); // let go
  Seconds(1);  // 2 m on
  const float x = carrier->transform().position().x;
  ASSERT_NEAR(x, 2.0f, 0.05f);

  shown->GetComponent<BoxCollider>()->SetEnabled(true);
  auto* askedBody = asked->GetComponent<Rigidbody>();
  (void)askedBody->velocity();
  GameObject* hung = Box("Hung", {x, 2.5f, 4});
  hung->GetComponent<Rigidbody>()->useGravity = false;
  auto* joint = hung->AddComponent<FixedJoint>();
  joint->connectedBody = holder->GetComponent<Rigidbody>();
  dropped->transform().SetParent(nullptr);
  dropped->GetComponent<Rigidbody>()->isKinematic = false;
  dropped->GetComponent<BoxCollider>()->SetEnabled(true);
  Seconds(1.5f);
  const float now = carrier->transform().position().x;

  // A ray meets the shown item where it is carried, and it moves at the carrier's speed.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({now, 5, 0}, {0, -1, 0}, hit, 10));
  EXPECT_EQ(hit.collider->gameObject(), shown);
  EXPECT_NEAR(hit.point.y, 3.7f, 1e-3f);
  EXPECT_NEAR(shown->GetComponent<Rigidbody>()->velocity().x, 2.0f, 0.05f);
  // The one asked reports the speed it is carried at.
  EXPECT_NEAR(askedBody->velocity().x, 2.0f, 0.05f);
  EXPECT_NEAR(askedBody->velocity().y, 0.0f, 1e-3f);
  // The hung box stays 1 m below the item it hangs from, as it was hung.
  EXPECT_NEAR(hung->transform().position().x, now, 0.1f);
  EXPECT_NEAR(hung->transform().position().y, 2.5f, 0.1f);
  // The dropped one fell from where it was let go and lies on the ground there.
  EXPECT_NEAR(dropped->transform().position().x, x, 0.05f);
  EXPECT_NEAR(dropped->transform().position().y, 0.2f, 0.05f);
}

TEST_F(PhysicsTest, IgnoredLayersFallThrough) {
  Ground(0, 9);
  GameObject* box = Box("Box", {0, 2, 0});
  box->SetLayer(8);
  Physics::IgnoreLayerCollision(8, 9, true);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
  Seconds(1.5f);
  EXPECT_LT(box->transform().position().y, -1.0f);
  // And the same pair collides again when allowed.
  Physics::IgnoreLayerCollision(8, 9, false);
  GameObject* box2 = Box("Box2", {5, 2, 0});
  box2->SetLayer(8);
  Seconds(2);
  EXPECT_NEAR(box2->transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, IgnoredColliderPairPassesThrough) {
  GameObject* g = Ground();
  GameObject* box = Box("Box", {0, 2, 0});
  Physics::IgnoreCollision(box->GetComponent<Collider>(), g->GetComponent<Collider>(), true);
  Seconds(1.5f);
  EXPECT_LT(box->transform().position().y, -1.0f);
}

TEST_F(PhysicsTest, StaticColliderMovedByTransformIsSeenAtOnce) {
  GameObject* g = Ground();
  g->transform().SetPosition({100, -0.5f, 0});
  EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, 10));
  g->transform().SetPosition({0, -0.5f, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit, 10));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_EQ(hit.collider->gameObject(), g);
}

// --- triggers ----------------------------------------------------------------------------------------

enum class Leave { MoveOut, DisableCollider, Deactivate, Destroy, DestroyImmediate, RemoveBody };

class TriggerLeaveTest : public PhysicsTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(TriggerLeaveTest, EnterAndExitFireOnceEach) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* sphere = zone->AddComponent<SphereCollider>();
  sphere->radius = 2;
  sphere->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();

  GameObject* walker = Box("Walker", {10, 0, 0}, true);
  auto* walkerLog = walker->AddComponent<ContactLog>();
  Seconds(0.2f);
  EXPECT_EQ(zoneLog->triggerEnter, 0);

  walker->transform().SetPosition({0.5f, 0, 0});
  Seconds(0.5f);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  EXPECT_EQ(walkerLog->triggerEnter, 1);
  EXPECT_GT(zoneLog->triggerStay, 5);
  EXPECT_EQ(zoneLog->triggerExit, 0);

  switch (GetParam()) {
    case Leave::MoveOut: walker->transform().SetPosition({10, 0, 0}); break;
    case Leave::DisableCollider: walker->GetComponent<BoxCollider>()->SetEnabled(false); break;
    case Leave::Deactivate: walker->SetActive(false); break;
    case Leave::Destroy: rt->Destroy(walker); break;
    case Leave::DestroyImmediate: rt->DestroyImmediate(walker); break;
    case Leave::RemoveBody: rt->DestroyImmediate(walker->GetComponent<Rigidbody>()); break;
  }
  Seconds(0.5f);
  EXPECT_EQ(zoneLog->triggerExit, 1);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  ASSERT_FALSE(zoneLog->others.empty());
  EXPECT_EQ(zoneLog->others.back(), "-Walker");
  Seconds(0.5f);
  EXPECT_EQ(zoneLog->triggerExit, 1);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, TriggerLeaveTest,
                         ::testing::Values(Leave::MoveOut, Leave::DisableCollider, Leave::Deactivate, Leave::Destroy,
                                           Leave::DestroyImmediate, Leave::RemoveBody));

// Two bodies enter a trigger in the same step; the first one's enter destroys the second before the
// second's enter was delivered. Nothing hears an exit it never heard an enter for, and stays come once
// a step while a body is inside.
class StepCounter final : public Component {
  BW_COMPONENT(StepCounter)
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

class DestroyOnEnter final : public Component {
  BW_COMPONENT(DestroyOnEnter)
 public:
  GameObject* victim = nullptr;
  void OnTriggerEnter(Collider*) override {
    if (victim) gameObject()->runtime()->DestroyImmediate(std::exchange(victim, nullptr));
  }
};

TEST_F(PhysicsTest, PairEndedBeforeItsEnterWasDeliveredSendsNoExit) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* sphere = zone->AddComponent<SphereCollider>();
  sphere->radius = 2;
  sphere->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* first = Box("First", {10, 0, 0}, true);
  GameObject* second = Box("Second", {-10, 0, 0}, true);
  zone->AddComponent<DestroyOnEnter>()->victim = second;
  auto* counter = zone->AddComponent<StepCounter>();
  Seconds(0.1f);
  ASSERT_EQ(zoneLog->triggerEnter, 0);
  first->transform().SetPosition({0.5f, 0, 0});
  second->transform().SetPosition({-0.5f, 0, 0});
  const int stepsBefore = counter->steps;
  while (counter->steps == stepsBefore) rt->Step();
  rt->Step();
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  EXPECT_EQ(zoneLog->triggerExit, 0) << "an exit for a pair whose enter never came";
  const int stays = zoneLog->triggerStay;
  const int steps = counter->steps;
  Seconds(0.5f);
  EXPECT_EQ(zoneLog->triggerStay - stays, counter->steps - steps);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  EXPECT_EQ(zoneLog->triggerExit, 0);
}

// Changes of a trigger's own fields are seen at the next step: a bigger radius takes in what it now
// reaches, a layer that ignores the other lets it go.
TEST_F(PhysicsTest, TriggerRadiusAndLayerChangesTakeEffect) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* sphere = zone->AddComponent<SphereCollider>();
  sphere->radius = 0.5f;
  sphere->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();
  Box("Walker", {2, 0, 0}, true);
  Seconds(0.2f);
  EXPECT_EQ(zoneLog->triggerEnter, 0);
  sphere->radius = 2;
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  Physics::IgnoreLayerCollision(0, 7, true);
  zone->SetLayer(7);
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerExit, 1);
  zone->SetLayer(0);
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerEnter, 2);
  Physics::IgnoreLayerCollision(0, 7, false);
}

// Which pairs the broad phase keeps follows what a collider has become since it entered the world:
// two kinematic bodies never collide until one turns dynamic; a trigger hears a static collider
// only once a body comes to either side, and no longer once it is gone; colliders of one body
// never pair with each other; a pair of colliders told to ignore each other is let go and taken
// back.
TEST_F(PhysicsTest, PairRulesFollowBodiesAsTheyChange) {
  GameObject* a = Box("A", {20, 0, 0}, true);
  GameObject* b = Box("B", {20.5f, 0, 0}, true);
  b->GetComponent<Rigidbody>()->useGravity = false;
  auto* logA = a->AddComponent<ContactLog>();
  Seconds(0.2f);
  EXPECT_EQ(logA->collisionEnter, 0) << "kinematic against kinematic";
  b->GetComponent<Rigidbody>()->isKinematic = false;
  Seconds(0.1f);
  EXPECT_EQ(logA->collisionEnter, 1) << "once one of them is dynamic";

  GameObject* zone = rt->CreateObject("Zone");
  zone->transform().SetPosition({-20, 0, 0});
  auto* sphere = zone->AddComponent<SphereCollider>();
  sphere->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();
  GameObject* post = rt->CreateObject("Post");
  post->transform().SetPosition({-20.5f, 0, 0});
  post->AddComponent<BoxCollider>();
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerEnter, 0) << "no body on either side";
  auto* zoneBody = zone->AddComponent<Rigidbody>();
  zoneBody->isKinematic = true;
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerEnter, 1) << "the trigger's own body";
  rt->Destroy(zoneBody);
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerExit, 1) << "its body gone";
  post->AddComponent<Rigidbody>()->isKinematic = true;
  Seconds(0.1f);
  EXPECT_EQ(zoneLog->triggerEnter, 2) << "a body on the other side";

  // A trigger on a child of a body is part of it: it hears the other box, never its own.
  GameObject* part = rt->CreateObject("Part", &b->transform());
  auto* inner = part->AddComponent<SphereCollider>();
  inner->isTrigger = true;
  inner->radius = 2;
  auto* partLog = part->AddComponent<ContactLog>();
  Seconds(0.1f);
  EXPECT_EQ(partLog->others, std::vector<std::string>{"A"});
  Physics::IgnoreCollision(inner, a->GetComponent<Collider>(), true);
  Seconds(0.1f);
  EXPECT_EQ(partLog->triggerExit, 1);
  Physics::IgnoreCollision(inner, a->GetComponent<Collider>(), false);
  Seconds(0.1f);
  EXPECT_EQ(partLog->triggerEnter, 2);
}

// Spheres against capsules take an exact test of their own: triggers open and close at the
// true distance in every direction, and a ball comes to rest on a lying capsule's top.
TEST_F(PhysicsTest, SpheresMeetCapsulesAtTheirTrueDistance) {
  GameObject* post = rt->CreateObject("Post");  // a standing capsule 2 m tall, radius 0.3, centre at y 1
  post->transform().SetPosition({0, 1, 0});
  auto* cap = post->AddComponent<CapsuleCollider>();
  cap->radius = 0.3f;
  cap->height = 2.0f;
  post->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* probe = rt->CreateObject("Probe");
  auto* ball = probe->AddComponent<SphereCollider>();
  ball->radius = 0.2f;
  ball->isTrigger = true;
  probe->AddComponent<Rigidbody>()->isKinematic = true;
  auto* log = probe->AddComponent<ContactLog>();
  struct Case {
    const char* where;
    Vec3 pos;
    bool inside;
  };
  // Beside the straight part the reach is 0.5 m; above the top cap 0.5 m from its centre (y 1.7).
  for (Case c : {Case{"beside, touching", {0.45f, 1.0f, 0}, true}, Case{"beside, apart", {0.56f, 1.0f, 0}, false},
                 Case{"over the top, touching", {0, 2.15f, 0}, true}, Case{"over the top, apart", {0, 2.26f, 0}, false},
                 Case{"slanting off the top cap, touching", {0.25f, 2.0f, 0.15f}, true},  // 0.42 m from (0, 1.7, 0)
                 Case{"slanting off the top cap, apart", {0.3f, 2.1f, 0.2f}, false},      // 0.54 m
                 Case{"on the axis, inside", {0, 1.2f, 0}, true}}) {
    SCOPED_TRACE(c.where);
    probe->transform().SetPosition({5, 5, 5});  // away, so each case starts outside
    Seconds(0.1f);
    const int enters = log->triggerEnter;
    probe->transform().SetPosition(c.pos);
    Seconds(0.1f);
    EXPECT_EQ(log->triggerEnter - enters, c.inside ? 1 : 0);
  }
  // A ball dropped on a capsule lying along X rests on its top (radius 0.3 at y 1 -> top at 1.3).
  GameObject* log2 = rt->CreateObject("Log");
  log2->transform().SetPosition({10, 1, 0});
  auto* lying = log2->AddComponent<CapsuleCollider>();
  lying->radius = 0.3f;
  lying->height = 3.0f;
  lying->direction = 0;
  GameObject* drop = rt->CreateObject("Ball");
  drop->transform().SetPosition({10, 3, 0});
  drop->AddComponent<SphereCollider>()->radius = 0.25f;
  drop->AddComponent<Rigidbody>();
  Seconds(3);
  EXPECT_NEAR(drop->transform().position().y, 1.55f, 0.04f);
  EXPECT_NEAR(drop->transform().position().x, 10.0f, 0.05f);
}

TEST_F(PhysicsTest, TriggerDisabledWhileSomethingIsInsideSendsExit) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  box->size = {4, 4, 4};
  GameObject* walker = Box("Walker", {0, 0, 0}, true);
  auto* walkerLog = walker->AddComponent<ContactLog>();
  Seconds(0.2f);
  EXPECT_EQ(walkerLog->triggerEnter, 1);
  box->SetEnabled(false);
  EXPECT_EQ(walkerLog->triggerExit, 1);  // at once, while the trigger still exists
  rt->Destroy(zone);
  Seconds(0.2f);
  EXPECT_EQ(walkerLog->triggerExit, 1);
}

TEST_F(PhysicsTest, TriggersNeedABodyOnOneSide) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* s = zone->AddComponent<SphereCollider>();
  s->isTrigger = true;
  auto* log = zone->AddComponent<ContactLog>();
  GameObject* wall = rt->CreateObject("Wall");
  wall->AddComponent<BoxCollider>();  // static, overlapping
  Seconds(0.3f);
  EXPECT_EQ(log->triggerEnter, 0);
}

TEST_F(PhysicsTest, ContactsReachTheBodyObjectAndTheColliderObject) {
  GameObject* zone = rt->CreateObject("Zone");
  auto* s = zone->AddComponent<SphereCollider>();
  s->isTrigger = true;
  s->radius = 1;
  GameObject* npc = rt->CreateObject("Npc");
  npc->transform().SetPosition({20, 0, 0});
  npc->AddComponent<Rigidbody>()->isKinematic = true;
  auto* bodyLog = npc->AddComponent<ContactLog>();
  GameObject* hitbox = rt->CreateObject("HitBox", &npc->transform());
  hitbox->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  auto* childLog = hitbox->AddComponent<ContactLog>();
  Seconds(0.1f);
  npc->transform().SetPosition({0, 0, 0});
  Seconds(0.2f);
  EXPECT_EQ(bodyLog->triggerEnter, 1);
  EXPECT_EQ(childLog->triggerEnter, 1);
}

// --- queries -------------------------------------------------------------------------------------------

class QueryTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    // Along +Z from the origin: a trigger at z=2 (layer 8), a wall at z=5 (layer 9), a wall at z=8 (layer 8).
    trigger = Make("Trigger", 2, 8, true);
    near = Make("Near", 5, 9, false);
    far = Make("Far", 8, 8, false);
  }
  GameObject* Make(const char* name, float z, int layer, bool isTrigger) {
    GameObject* g = rt->CreateObject(name);
    g->SetLayer(layer);
    g->transform().SetPosition({0, 0, z});
    auto* b = g->AddComponent<BoxCollider>();
    b->size = {2, 2, 1};
    b->isTrigger = isTrigger;
    return g;
  }
  GameObject *trigger, *near, *far;
};

TEST_F(QueryTest, RaycastRespectsMaskAndTriggerChoice) {
  using Q = QueryTriggerInteraction;
  struct Case {
    uint32_t mask;
    Q q;
    const char* expect;
    float distance;
  } cases[] = {
      {0xFFFFFFFFu, Q::Collide, "Trigger", 1.5f},
      {0xFFFFFFFFu, Q::Ignore, "Near", 4.5f},
      {0xFFFFFFFFu, Q::UseGlobal, "Trigger", 1.5f},  // the global default hits triggers
      {1u << 8, Q::Ignore, "Far", 7.5f},
      {1u << 8, Q::Collide, "Trigger", 1.5f},
      {1u << 9, Q::Collide, "Near", 4.5f},
      {1u << 3, Q::Collide, nullptr, 0},
  };
  for (auto& c : cases) {
    RaycastHit hit;
    bool got = Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20, c.mask, c.q);
    SCOPED_TRACE(std::to_string(c.mask) + " " + std::to_string(static_cast<int>(c.q)));
    ASSERT_EQ(got, c.expect != nullptr);
    if (!got) continue;
    EXPECT_EQ(hit.collider->gameObject()->name(), c.expect);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  }
  Physics::SetQueriesHitTriggers(false);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20, 0xFFFFFFFFu, Q::UseGlobal));
  EXPECT_EQ(hit.collider->gameObject(), near);
  // Too short to reach anything solid.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4.0f, 0xFFFFFFFFu, Q::UseGlobal));
}

// Queries in a row within one frame, with and without moves between them: each sees every
// object it can meet where it is now, whatever the queries before it could meet.
TEST_F(QueryTest, QueriesInARowSeeWhatMovedBetweenThem) {
  using Q = QueryTriggerInteraction;
  auto first = [](uint32_t mask, Q q) -> std::string {
    RaycastHit hit;
    if (!Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20, mask, q)) return "nothing";
    return hit.collider->gameObject()->name() + " at " + std::to_string(static_cast<int>(std::lround(hit.distance * 10)));
  };
  rt->Step();
  // Moved, then a query that cannot meet it, then one that can.
  far->transform().SetPosition({0, 0, 3});
  EXPECT_EQ(first(1u << 9, Q::Collide), "Near at 45");
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 25");
  // The same with a trigger: a query that ignores triggers, then one that meets them.
  trigger->transform().SetPosition({0, 0, 1});
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 25");
  EXPECT_EQ(first(1u << 8, Q::Collide), "Trigger at 5");
  // Nothing moved: the same answers again.
  EXPECT_EQ(first(0xFFFFFFFFu, Q::Ignore), "Far at 25");
  EXPECT_EQ(first(0xFFFFFFFFu, Q::Collide), "Trigger at 5");
  // Moved while switched off, queried, switched on again: met where it is now.
  far->GetComponent<BoxCollider>()->SetEnabled(false);
  far->transform().SetPosition({0, 0, 4});
  EXPECT_EQ(first(1u << 8, Q::Ignore), "nothing");
  far->GetComponent<BoxCollider>()->SetEnabled(true);
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 35");
  // The same for a whole object switched off and on.
  far->SetActive(false);
  far->transform().SetPosition({0, 0, 6});
  EXPECT_EQ(first(0xFFFFFFFFu, Q::Ignore), "Near at 45");
  far->SetActive(true);
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 55");
  // Moved through its parent.
  GameObject* holder = rt->CreateObject("Holder");
  far->transform().SetParent(&holder->transform());
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 55");
  holder->transform().SetPosition({0, 0, -3});
  EXPECT_EQ(first(1u << 8, Q::Ignore), "Far at 25");
}

// A filter asked for again and again within frames (as each character's gaze asks for the
// characters' layers) meets what came into its layers since it was last asked for, where it is
// now, and no longer meets what was destroyed.
TEST_F(QueryTest, ARepeatedFilterMeetsWhatCameIntoItsLayers) {
  auto first = [](uint32_t mask) -> std::string {
    RaycastHit hit;
    if (!Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 20, mask, QueryTriggerInteraction::Ignore)) return "nothing";
    return hit.collider->gameObject()->name() + " at " + std::to_string(static_cast<int>(std::lround(hit.distance * 10)));
  };
  const uint32_t mask = 1u << 9;
  rt->Step();
  EXPECT_EQ(first(mask), "Near at 45");
  // A collider made between two queries, then moved between two more.
  GameObject* fresh = Make("Fresh", 3, 9, false);
  EXPECT_EQ(first(mask), "Fresh at 25");
  fresh->transform().SetPosition({0, 0, 4});
  EXPECT_EQ(first(mask), "Fresh at 35");
  // Into the layer: met from the next step on, and followed as it moves.
  far->SetLayer(9);
  rt->Step();
  far->transform().SetPosition({0, 0, 2});
  EXPECT_EQ(first(mask), "Far at 15");
  // Destroyed: no longer met; what is left still followed.
  rt->Destroy(far);
  rt->Step();
  EXPECT_EQ(first(mask), "Fresh at 35");
  fresh->transform().SetPosition({0, 0, 3});
  EXPECT_EQ(first(mask), "Fresh at 25");
}

TEST_F(QueryTest, LinecastSphereCastAndRaycastAll) {
  using Q = QueryTriggerInteraction;
  EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 6}, 1u << 9, Q::Ignore));
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 4}, 1u << 9, Q::Ignore));
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 6}, 1u << 8, Q::Ignore));

  RaycastHit hit;
  // A sphere passing beside the walls' edge (x = 1.3 with radius 0.5 grazes the 2 m wide walls).
  ASSERT_TRUE(Physics::SphereCast({1.3f, 0, -2}, 0.5f, {0, 0, 1}, hit, 20, 0xFFFFFFFFu, Q::Ignore));
  EXPECT_EQ(hit.collider->gameObject(), near);
  EXPECT_NEAR(hit.distance, 6.1f, 0.05f);  // touches the edge at x = 1 when 0.4 m short of its face
  EXPECT_FALSE(Physics::SphereCast({1.6f, 0, -2}, 0.5f, {0, 0, 1}, hit, 20, 0xFFFFFFFFu, Q::Ignore));

  auto all = Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 20, 0xFFFFFFFFu, Q::Collide);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->gameObject(), trigger);
  EXPECT_EQ(all[1].collider->gameObject(), near);
  EXPECT_EQ(all[2].collider->gameObject(), far);
}

TEST_F(QueryTest, OverlapRespectsMaskTriggersAndGroupsByBody) {
  using Q = QueryTriggerInteraction;
  auto names = [](const std::vector<Collider*>& v) {
    std::string s;
    for (auto* c : v) s += c->gameObject()->name() + ",";
    return s;
  };
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 2.0f, 0xFFFFFFFFu, Q::Collide)), "Trigger,Near,");
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 2.0f, 0xFFFFFFFFu, Q::Ignore)), "Near,");
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 2.0f, 1u << 8, Q::Collide)), "Trigger,");
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 3.5f}, 0.5f, 0xFFFFFFFFu, Q::Collide)), "");
  EXPECT_TRUE(Physics::CheckSphere({0, 0, 8}, 0.1f, 1u << 8));
  EXPECT_FALSE(Physics::CheckSphere({0, 0, 8}, 0.1f, 1u << 9));
  EXPECT_EQ(names(Physics::OverlapBox({0, 0, 6.5f}, {0.5f, 0.5f, 2.0f}, Quat(1, 0, 0, 0))), "Near,Far,");

  // A body with two child colliders counts once; its object is the body's.
  GameObject* npc = rt->CreateObject("Npc");
  npc->transform().SetPosition({10, 0, 0});
  npc->AddComponent<Rigidbody>()->isKinematic = true;
  for (int i = 0; i < 2; ++i) {
    GameObject* part = rt->CreateObject("Part", &npc->transform());
    part->transform().SetLocalPosition({0, i * 0.5f, 0});
    part->AddComponent<SphereCollider>()->radius = 0.3f;
  }
  EXPECT_EQ(Physics::OverlapSphere({10, 0, 0}, 2.0f).size(), 2u);
  auto objs = Physics::OverlapSphereObjects({10, 0, 0}, 2.0f);
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0], npc);
  // Moved by its transform, the body is found at its new place before any step.
  npc->transform().SetPosition({20, 0, 0});
  EXPECT_TRUE(Physics::OverlapSphereObjects({10, 0, 0}, 2.0f).empty());
  EXPECT_EQ(Physics::OverlapSphereObjects({20, 0, 0}, 2.0f).size(), 1u);
}

// Overlaps are settled by exact shape tests where the shapes allow and by Bullet's algorithms
// where not (a triangle mesh); a body's parts are each tested on their own.
TEST_F(QueryTest, OverlapMeetsMeshesAndEachPartOfABody) {
  GameObject* floor = rt->CreateObject("Floor");
  floor->transform().SetPosition({30, 0, 0});
  floor->AddComponent<MeshCollider>()->SetMesh({{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}, {0, 2, 1, 0, 3, 2});
  GameObject* cart = rt->CreateObject("Cart");
  cart->transform().SetPosition({40, 0, 0});
  cart->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* box = rt->CreateObject("Box", &cart->transform());
  box->AddComponent<BoxCollider>()->size = {1, 1, 1};  // x 39.5 .. 40.5
  GameObject* ball = rt->CreateObject("Ball", &cart->transform());
  ball->transform().SetLocalPosition({3, 0, 0});
  ball->AddComponent<SphereCollider>()->radius = 0.5f;  // x 42.5 .. 43.5
  struct Case {
    Vec3 at;
    float radius;
    const char* expect;
  } cases[] = {
      {{30, 0.4f, 0}, 0.5f, "Floor,"},  // the mesh, from above
      {{30, 0.6f, 0}, 0.5f, ""},
      {{32.3f, 0, 0}, 0.5f, "Floor,"},  // beside its edge
      {{32.6f, 0, 0}, 0.5f, ""},
      {{40.9f, 0, 0}, 0.45f, "Box,"},   // one part of the cart, then the other, then both
      {{42.1f, 0, 0}, 0.45f, "Ball,"},
      {{41.5f, 0, 0}, 1.1f, "Box,Ball,"},
      {{41.5f, 0, 0}, 0.9f, ""},
  };
  for (const Case& c : cases) {
    std::string got;
    for (Collider* col : Physics::OverlapSphere(c.at, c.radius)) got += col->gameObject()->name() + ",";
    EXPECT_EQ(got, c.expect) << "at x " << c.at.x << " y " << c.at.y << " radius " << c.radius;
  }
}

// A collider joins its body, leaves it when switched off, stands on its own while the body is
// switched off, joins it again, and leaves nothing behind in it when destroyed.
TEST_F(QueryTest, APartFollowsItsBodyInAndOut) {
  GameObject* cart = rt->CreateObject("Cart");
  cart->transform().SetPosition({50, 0, 0});
  auto* body = cart->AddComponent<Rigidbody>();
  body->isKinematic = true;
  GameObject* part = rt->CreateObject("Part", &cart->transform());
  auto* box = part->AddComponent<BoxCollider>();
  auto owners = [&] {
    std::string s;
    for (GameObject* g : Physics::OverlapSphereObjects({50, 0, 0}, 1.0f)) s += g->name() + ",";
    return s;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* expect;
  } steps[] = {
      {"made", [] {}, "Cart,"},
      {"part off", [&] { box->SetEnabled(false); }, ""},
      {"part on", [&] { box->SetEnabled(true); }, "Cart,"},
      {"body off", [&] { body->SetEnabled(false); }, "Part,"},
      {"body on", [&] { body->SetEnabled(true); }, "Cart,"},
      {"cart moved", [&] { cart->transform().SetPosition({60, 0, 0}); }, ""},
      {"cart back", [&] { cart->transform().SetPosition({50, 0, 0}); }, "Cart,"},
      {"part destroyed", [&] { rt->Destroy(part); }, ""},
      // The body is built again with its new part only (the destroyed one left nothing in it).
      {"another part",
       [&] { rt->CreateObject("Wheel", &cart->transform())->AddComponent<SphereCollider>()->radius = 0.5f; },
       "Cart,"},
      {"body off again", [&] { body->SetEnabled(false); }, "Wheel,"},
  };
  for (const Step& st : steps) {
    st.act();
    rt->Step();
    EXPECT_EQ(owners(), st.expect) << st.what;
  }
}

// Between two steps, each query meets what moved before it where it is now, however it moved: a
// part of a body on its own, the body, a holder of a collider (also one that came under it or
// left it since), and not what was moved and destroyed.
TEST_F(QueryTest, QueriesBetweenStepsFollowPartsHoldersAndTheDestroyed) {
  GameObject* cart = rt->CreateObject("Cart");
  cart->transform().SetPosition({50, 0, 0});
  cart->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* seat = rt->CreateObject("Seat", &cart->transform());
  seat->AddComponent<BoxCollider>();
  GameObject* part = rt->CreateObject("Part", &cart->transform());
  part->transform().SetLocalPosition({0, 0, 3});
  part->AddComponent<SphereCollider>()->radius = 0.5f;
  GameObject* holder = rt->CreateObject("Holder");
  holder->transform().SetPosition({70, 0, 0});
  GameObject* crate = rt->CreateObject("Crate");
  crate->transform().SetPosition({80, 0, 0});
  crate->AddComponent<BoxCollider>();
  auto owners = [](Vec3 at) {
    std::string s;
    for (GameObject* g : Physics::OverlapSphereObjects(at, 0.6f)) s += g->name() + ",";
    return s;
  };
  // Built, and a step taken with everything where it starts.
  owners({});
  rt->Step();
  struct Case {
    const char* what;
    std::function<void()> act;
    Vec3 at;
    const char* expect;
  } cases[] = {
      {"a part moved on its own", [&] { part->transform().SetLocalPosition({0, 0, 5}); }, {50, 0, 5}, "Cart,"},
      {"its old place", [] {}, {50, 0, 3}, ""},
      {"the body moved", [&] { cart->transform().SetPosition({50, 0, 10}); }, {50, 0, 15}, "Cart,"},
      {"a collider put under a holder", [&] { crate->transform().SetParent(&holder->transform()); }, {80, 0, 0},
       "Crate,"},
      {"the holder moved", [&] { holder->transform().SetPosition({70, 0, 10}); }, {80, 0, 10}, "Crate,"},
      {"the collider taken from it",
       [&] {
         crate->transform().SetParent(nullptr);
         holder->transform().SetPosition({70, 0, 20});
       },
       {80, 0, 10}, "Crate,"},
      {"moved, then destroyed",
       [&] {
         crate->transform().SetPosition({90, 0, 0});
         rt->DestroyImmediate(crate);
       },
       {90, 0, 0}, ""},
      {"a part moved, then destroyed",
       [&] {
         part->transform().SetLocalPosition({0, 0, 2});
         rt->DestroyImmediate(part);
         cart->transform().SetPosition({50, 0, 20});
       },
       {50, 0, 22}, ""},
      {"what is left of the body", [] {}, {50, 0, 20}, "Cart,"},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(owners(c.at), c.expect) << c.what;
  }
}

TEST_F(QueryTest, RayFromInsideAColliderDoesNotHitIt) {
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 5}, {0, 0, 1}, hit, 20, 0xFFFFFFFFu, QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.collider->gameObject(), far);
}

TEST_F(QueryTest, BoundsAndClosestPoint) {
  auto* c = near->GetComponent<Collider>();
  Bounds b = c->bounds();
  EXPECT_NEAR(b.min().z, 4.5f, 1e-4f);
  EXPECT_NEAR(b.max().x, 1.0f, 1e-4f);
  Vec3 p = c->ClosestPoint({0, 0, 0});
  EXPECT_NEAR(p.z, 4.5f, 1e-4f);
  Vec3 inside(0.2f, 0.1f, 5);
  EXPECT_EQ(c->ClosestPoint(inside), inside);
  near->transform().SetEulerAngles({0, 90, 0});  // the 2 m side now runs along Z
  b = c->bounds();
  EXPECT_NEAR(b.extents.z, 1.0f, 1e-4f);
  EXPECT_NEAR(b.extents.x, 0.5f, 1e-4f);
  EXPECT_EQ(c->ClosestPointOnBounds({0, 10, 5}), Vec3(0, 1, 5));
}

// --- joints ------------------------------------------------------------------------------------------------

class JointTest : public PhysicsTest {
 protected:
  // A kinematic anchor at y = 5 with a dynamic box hanging 1.5 m below it on a fixed joint.
  void Build() {
    anchor = Box("Anchor", {0, 5, 0}, true);
    hanging = Box("Hanging", {0, 3.5f, 0});
    joint = hanging->AddComponent<FixedJoint>();
    joint->connectedBody = anchor->GetComponent<Rigidbody>();
  }
  GameObject *anchor = nullptr, *hanging = nullptr;
  FixedJoint* joint = nullptr;
};

TEST_F(JointTest, FixedJointHoldsTheBody) {
  Ground();
  Build();
  Seconds(2);
  EXPECT_TRUE(joint->active());
  EXPECT_NEAR(hanging->transform().position().y, 3.5f, 0.05f);
  // Moving the anchor carries the body along.
  anchor->transform().SetPosition({2, 5, 0});
  Seconds(1);
  EXPECT_NEAR(hanging->transform().position().x, 2.0f, 0.1f);
}

enum class Order { AnchorFirst, HangingFirst, JointFirst, AnchorImmediate, HangingImmediate, DisableAnchorBody };

class JointOrderTest : public JointTest, public ::testing::WithParamInterface<Order> {};

TEST_P(JointOrderTest, DestroyingInAnyOrderIsSafe) {
  Ground();
  Build();
  Seconds(0.5f);
  switch (GetParam()) {
    case Order::AnchorFirst: rt->Destroy(anchor); break;
    case Order::HangingFirst: rt->Destroy(hanging); break;
    case Order::JointFirst: rt->Destroy(joint); break;
    case Order::AnchorImmediate: rt->DestroyImmediate(anchor); break;
    case Order::HangingImmediate: rt->DestroyImmediate(hanging); break;
    case Order::DisableAnchorBody: anchor->GetComponent<Rigidbody>()->SetEnabled(false); break;
  }
  Seconds(0.5f);
  // Whatever is left either falls freely or is gone.
  if (GetParam() == Order::AnchorFirst || GetParam() == Order::AnchorImmediate || GetParam() == Order::JointFirst ||
      GetParam() == Order::DisableAnchorBody) {
    EXPECT_FALSE(joint && GetParam() != Order::JointFirst && joint->active());
    Seconds(2);
    EXPECT_NEAR(hanging->transform().position().y, 0.5f, 0.1f);
  }
  rt->DestroyImmediate(rt->Find("Hanging"));
  rt->DestroyImmediate(rt->Find("Anchor"));
  Seconds(0.1f);
}

INSTANTIATE_TEST_SUITE_P(Orders, JointOrderTest,
                         ::testing::Values(Order::AnchorFirst, Order::HangingFirst, Order::JointFirst,
                                           Order::AnchorImmediate, Order::HangingImmediate, Order::DisableAnchorBody));

TEST_F(JointTest, JointComesBackWhenItsBodyIsReenabled) {
  Build();
  Seconds(0.3f);
  auto* rb = anchor->GetComponent<Rigidbody>();
  rb->SetEnabled(false);
  Seconds(0.1f);
  EXPECT_FALSE(joint->active());
  rb->SetEnabled(true);
  Seconds(0.1f);
  EXPECT_TRUE(joint->active());
}

TEST_F(JointTest, RuntimeGoesWithJointsAndBodies) {
  Build();
  Seconds(0.2f);
  rt.reset();  // no crash, no leak reports
  SUCCEED();
}

TEST_F(JointTest, HingeSwingsWithinLimitsAndSpringPullsToAPoint) {
  GameObject* door = Box("Door", {0.5f, 2, 0});
  auto* hinge = door->AddComponent<HingeJoint>();
  hinge->anchor = {-0.5f, 0, 0};
  hinge->axis = {0, 1, 0};
  hinge->useLimits = true;
  hinge->minAngle = -30;
  hinge->maxAngle = 30;
  door->GetComponent<Rigidbody>()->useGravity = false;
  door->GetComponent<Rigidbody>()->SetAngularVelocity({0, 5, 0});
  Seconds(1);
  float a = hinge->angle();
  EXPECT_LE(std::fabs(a), 32.0f);
  // The hinge point stays put.
  Vec3 p = door->transform().TransformPoint({-0.5f, 0, 0});
  EXPECT_NEAR(p.x, 0.0f, 0.05f);
  EXPECT_NEAR(p.z, 0.0f, 0.05f);

  GameObject* item = Box("Item", {5, 1, 0});
  item->GetComponent<Rigidbody>()->useGravity = false;
  item->GetComponent<Rigidbody>()->drag = 2;
  auto* spring = item->AddComponent<SpringJoint>();
  spring->autoConfigureConnectedAnchor = false;
  spring->connectedAnchor = {5, 1, 3};  // a point in the world
  spring->spring = 50;
  spring->damper = 5;
  Seconds(4);
  EXPECT_NEAR(item->transform().position().z, 3.0f, 0.2f);
}

// --- the capsule mover -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, MoverWalksClimbsStepsAndStopsAtWalls) {
  Ground();
  GameObject* step = rt->CreateObject("Step");
  step->transform().SetPosition({0, 0.1f, 5});
  step->AddComponent<BoxCollider>()->size = {4, 0.2f, 2};
  GameObject* wall = rt->CreateObject("Wall");
  wall->transform().SetPosition({0, 1, 10});
  wall->AddComponent<BoxCollider>()->size = {4, 2, 0.5f};
  auto* zoneCol = rt->CreateObject("Zone")->AddComponent<SphereCollider>();
  zoneCol->isTrigger = true;
  zoneCol->transform()->SetPosition({0, 1, 8});
  auto* zoneLog = zoneCol->gameObject()->AddComponent<ContactLog>();

  GameObject* player = rt->CreateObject("Player");
  player->transform().SetPosition({0, 0.5f, 0});
  auto* mover = player->AddComponent<CharacterMover>();
  mover->center = {0, 0.9f, 0};
  for (int i = 0; i < 30; ++i) {
    mover->MoveWithGravity({0, 0, 0}, 1.0f / 60);
    rt->Step();
  }
  EXPECT_TRUE(mover->isGrounded());
  EXPECT_NEAR(player->transform().position().y, 0.0f, 0.05f);
  float highest = 0;
  for (int i = 0; i < 300; ++i) {
    mover->MoveWithGravity({0, 0, 3}, 1.0f / 60);
    rt->Step();
    if (player->transform().position().z > 4.5f && player->transform().position().z < 5.5f)
      highest = std::max(highest, player->transform().position().y);
  }
  EXPECT_NEAR(highest, 0.2f, 0.05f);  // stood on the step
  float z = player->transform().position().z;
  EXPECT_LT(z, 10 - 0.25f - 0.3f + 0.05f);  // stopped by the wall
  EXPECT_GT(z, 9.0f);
  EXPECT_EQ(zoneLog->triggerEnter, 1);  // walked through the trigger on the way
  // A jump lifts it off the ground and it comes back.
  mover->verticalVelocity = 5;
  mover->MoveWithGravity({0, 0, 0}, 1.0f / 60);
  rt->Step();
  EXPECT_FALSE(mover->isGrounded());
  for (int i = 0; i < 120; ++i) {
    mover->MoveWithGravity({0, 0, 0}, 1.0f / 60);
    rt->Step();
  }
  EXPECT_TRUE(mover->isGrounded());
  // Flying ignores gravity.
  mover->flyMode = true;
  mover->MoveWithGravity({0, 2, 0}, 1.0f);
  EXPECT_NEAR(player->transform().position().y, 2.0f, 0.05f);
}

// Queries and the mover see what moved since the last step where it is now, not where it was:
// a crate moved into the way blocks, one moved out of the way does not, whether it moved near or
// from far away.
TEST_F(PhysicsTest, QueriesAndTheMoverSeeWhatMovedSinceTheLastStep) {
  Ground();
  GameObject* player = rt->CreateObject("Player");
  player->transform().SetPosition({0, 0, 0});
  auto* mover = player->AddComponent<CharacterMover>();
  mover->center = {0, 0.9f, 0};
  GameObject* crate = Box("Crate", {30, 0.5f, 30}, true);
  crate->GetComponent<BoxCollider>()->size = {2, 1, 0.5f};
  struct Case {
    const char* what;
    Vec3 before, after;  // where the crate is at the step, and where it is moved to after it
    bool blocks;
  } cases[] = {
      {"moved from far away into the way", {30, 0.5f, 30}, {0, 0.5f, 1.5f}, true},
      {"moved a little into the way", {3, 0.5f, 1.5f}, {0, 0.5f, 1.5f}, true},
      {"moved out of the way", {0, 0.5f, 1.5f}, {3, 0.5f, 1.5f}, false},
      {"moved from the way far away", {0, 0.5f, 1.5f}, {30, 0.5f, 30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool useMover : {false, true}) {
      player->transform().SetPosition({0, 0, 0});
      crate->transform().SetPosition(c.before);
      rt->Step();
      crate->transform().SetPosition(c.after);
      if (useMover) {
        mover->Move({0, 0, 3});
        EXPECT_EQ(player->transform().position().z < 1.5f, c.blocks) << "z " << player->transform().position().z;
      } else {
        RaycastHit hit;
        EXPECT_EQ(Physics::Raycast({0, 0.5f, 0}, {0, 0, 1}, hit, 3), c.blocks);
        EXPECT_EQ(Physics::CheckSphere({0, 0.5f, 1.5f}, 0.3f), c.blocks);
        EXPECT_EQ(Physics::SphereCast({0, 0.5f, 0}, 0.2f, {0, 0, 1}, hit, 3), c.blocks);
      }
    }
  }
}

// --- wheels ----------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, CarRestsOnItsWheelsAndDrives) {
  Ground();
  GameObject* car = rt->CreateObject("Car");
  car->transform().SetPosition({0, 1.0f, 0});
  auto* rb = car->AddComponent<Rigidbody>();
  rb->mass = 1000;
  car->AddComponent<BoxCollider>()->size = {1.6f, 0.5f, 3.5f};
  std::vector<WheelCollider*> wheels;
  for (int i = 0; i < 4; ++i) {
    GameObject* w = rt->CreateObject("Wheel", &car->transform());
    w->transform().SetLocalPosition({i % 2 ? 0.8f : -0.8f, -0.2f, i < 2 ? 1.3f : -1.3f});
    wheels.push_back(w->AddComponent<WheelCollider>());
  }
  Seconds(3);
  for (auto* w : wheels) EXPECT_TRUE(w->isGrounded());
  float y = car->transform().position().y;
  EXPECT_GT(y, 0.5f);  // the body does not touch the ground
  EXPECT_LT(y, 1.0f);
  for (auto* w : wheels) w->motorTorque = 400;
  Seconds(3);
  EXPECT_GT(car->transform().position().z, 2.0f);
  Vec3 pos;
  Quat rot;
  wheels[0]->GetWorldPose(pos, rot);
  EXPECT_NEAR(pos.y, 0.35f, 0.1f);  // wheel centre one radius above the ground
}

}  // namespace
}  // namespace bw
