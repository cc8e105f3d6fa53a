// A component notes which contact events its class leaves unhandled, so that the physics module can
// pass it by; an event its class handles is never noted, however often it comes.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"

using namespace bw;

namespace {

class HearsEnterOnly : public Component {
  BW_COMPONENT(HearsEnterOnly)
 public:
  int enters = 0;
  void OnTriggerEnter(Collider*) override { ++enters; }
};

// Handles stays through a class between it and Component.
class HearsStayToo : public HearsEnterOnly {
 public:
  int stays = 0;
  void OnTriggerStay(Collider*) override { ++stays; }
};

TEST(ContactEvents, OnlyEventsThatReachTheBaseAreNotedAsUnhandled) {
  Runtime rt;
  GameObject* go = rt.CreateObject("Listener");
  auto* enterOnly = go->AddComponent<HearsEnterOnly>();
  auto* stayToo = go->AddComponent<HearsStayToo>();
  auto* other = go->AddComponent<HearsEnterOnly>();
  for (Component* c : {static_cast<Component*>(enterOnly), static_cast<Component*>(stayToo)}) {
    for (auto e : {Component::kTriggerEnter, Component::kTriggerStay, Component::kTriggerExit, Component::kCollisionEnter,
                   Component::kCollisionStay, Component::kCollisionExit})
      EXPECT_TRUE(c->MayHandleContact(e)) << "nothing is known before the first event";
  }
  for (int i = 0; i < 3; ++i) {
    enterOnly->OnTriggerEnter(nullptr);
    enterOnly->OnTriggerStay(nullptr);
    stayToo->OnTriggerEnter(nullptr);
    stayToo->OnTriggerStay(nullptr);
    stayToo->OnTriggerExit(nullptr);
  }
  EXPECT_EQ(enterOnly->enters, 3);
  EXPECT_TRUE(enterOnly->MayHandleContact(Component::kTriggerEnter));
  EXPECT_FALSE(enterOnly->MayHandleContact(Component::kTriggerStay));
  EXPECT_TRUE(enterOnly->MayHandleContact(Component::kTriggerExit)) << "an event that never came is not known";
  EXPECT_TRUE(enterOnly->MayHandleContact(Component::kCollisionStay));
  EXPECT_EQ(stayToo->stays, 3);
  EXPECT_TRUE(stayToo->MayHandleContact(Component::kTriggerEnter));
  EXPECT_TRUE(stayToo->MayHandleContact(Component::kTriggerStay));
  EXPECT_FALSE(stayToo->MayHandleContact(Component::kTriggerExit));
  // Each component learns for itself.
  EXPECT_TRUE(other->MayHandleContact(Component::kTriggerStay));
}

}  // namespace
