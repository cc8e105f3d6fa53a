// Components: the behaviour attached to GameObjects, with the runtime's lifecycle.
//
// Lifecycle (see docs/architecture.md for the whole frame):
//   Awake      once, when the object is first active in the hierarchy (even if the component is disabled)
//   OnEnable   each time the component becomes enabled and active
//   Start      once, before the first FixedUpdate/Update the component takes part in
//   FixedUpdate, Update, LateUpdate   per physics step / per frame while enabled and active
//   OnDisable  on deactivation, before destruction and at scene unload
//   OnDestroy  once, when the object or the component is destroyed (only after Awake ran)
#pragma once
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/message.h"
#include "engine/core/object.h"

namespace bw {

class GameObject;
class Transform;
class Collider;
struct Collision;
class Reflector;

class Component;
Component* AttachClone(GameObject& target, Component* clone, uint8_t phases, bool enabled);

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return owner_; }
  Transform* transform() const;
  const std::string& name() const;
  bool CompareTag(std::string_view tag) const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }

  // The registered type name ("NpcBehaviour"); set by BW_COMPONENT.
  virtual const char* TypeName() const { return "Component"; }
  // Field table for the scene loader, templates and the state dump.
  virtual void Reflect(Reflector&) {}
  // An operation invoked by name. Return true when handled.
  virtual bool OnMessage(std::string_view op, const MessageArg& arg) { return false; }

  // Lifecycle.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics contacts (delivered by the physics module). The base versions note that this
  // component's class leaves the event unhandled, so that later contacts can pass it by: an
  // override that handles the event only sometimes must not fall back on them.
  virtual void OnTriggerEnter(Collider* other) { unhandledContacts_ |= kTriggerEnter; }
  virtual void OnTriggerStay(Collider* other) { unhandledContacts_ |= kTriggerStay; }
  virtual void OnTriggerExit(Collider* other) { unhandledContacts_ |= kTriggerExit; }
  virtual void OnCollisionEnter(const Collision& c) { unhandledContacts_ |= kCollisionEnter; }
  virtual void OnCollisionStay(const Collision& c) { unhandledContacts_ |= kCollisionStay; }
  virtual void OnCollisionExit(const Collision& c) { unhandledContacts_ |= kCollisionExit; }
  enum ContactEvent : uint8_t {
    kTriggerEnter = 1,
    kTriggerStay = 2,
    kTriggerExit = 4,
    kCollisionEnter = 8,
    kCollisionStay = 16,
    kCollisionExit = 32,
  };
  // False once an event of this kind reached the base version above (the class does not handle it).
  bool MayHandleContact(ContactEvent e) const { return (unhandledContacts_ & e) == 0; }

  // Coroutines run while this component is enabled and active; disabling or
  // destroying it stops them.
  CoroutineHandle StartCoroutine(Coroutine c);
  void StopCoroutine(CoroutineHandle h);
  void StopAllCoroutines();

  // Convenience lookups on the owner.
  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;

  // Which per-frame phases this type takes part in (filled by AddComponent).
  enum Phase : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4 };
  uint8_t phases() const { return phases_; }

  // Deep copy for Instantiate; types declared with BW_COMPONENT get one when copyable.
  virtual Component* CloneInto(GameObject& target) const { return nullptr; }

 protected:
  // Copies made for Instantiate share no runtime state with the original.
  Component(const Component&) : Object(FreshIdentity{}) {}
  Component& operator=(const Component&) = delete;

 private:
  friend class GameObject;
  friend class Runtime;
  friend Component* AttachClone(GameObject&, Component*, uint8_t, bool);
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
  bool started_ = false;
  bool startQueued_ = false;
  uint8_t phases_ = 0;
  uint8_t unhandledContacts_ = 0;  // ContactEvent bits seen unhandled
  uint32_t liveCoroutines_ = 0;    // started and not yet ended (lets stopping them all skip the search)
  int32_t slot_[3] = {-1, -1, -1};  // index in the runtime's phase lists
};

// Which phases a component type overrides, found at compile time.
template <class T>
constexpr uint8_t ComponentPhases() {
  uint8_t p = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) p |= Component::kFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) p |= Component::kUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) p |= Component::kLateUpdate;
  return p;
}

Component* AttachClone(GameObject& target, Component* clone, uint8_t phases, bool enabled);

// Put in the public part of every component class:  BW_COMPONENT(NpcBehaviour)
#define BW_COMPONENT(T)                                                             \
 public:                                                                            \
  static constexpr const char* kTypeName = #T;                                      \
  const char* TypeName() const override { return kTypeName; }                       \
  ::bw::Component* CloneInto(::bw::GameObject& target) const override {             \
    if constexpr (std::is_copy_constructible_v<T>) {                                \
      return ::bw::AttachClone(target, new T(*this), ::bw::ComponentPhases<T>(), enabled()); \
    } else {                                                                        \
      return nullptr;                                                               \
    }                                                                               \
  }

}  // namespace bw
