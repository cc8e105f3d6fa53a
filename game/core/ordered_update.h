// The ordered update dispatcher: components receive the per-frame, per-physics-step and
// late per-frame calls through one place, grouped by an integer order. Negative orders
// run from the "pre" broadcaster, 0 and above from the "post" one; within a group the
// most recently registered callback runs first, groups run in ascending order.
//
//   void OnEnable() override  { OrderedUpdate::OnUpdate += UpdateCallback(this, &Clock::Tick); }
//   void OnDisable() override { OrderedUpdate::OnUpdate -= UpdateCallback(this, &Clock::Tick); }
//
// Callbacks may add and remove registrations (their own or others') while a list runs:
// a removed callback does not run any more in that pass, none runs twice, none is
// skipped, and one added during the pass runs from the next one. A callback whose
// receiver component was destroyed without unregistering is dropped, never called.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

// A callback without arguments, identified by its receiver and the receiver's operation:
// two made from the same receiver and operation are equal.
class UpdateCallback {
 public:
  UpdateCallback() = default;
  template <class T>
  UpdateCallback(T* receiver, void (T::*method)()) : receiver_(receiver), type_(&typeid(method)) {
    static_assert(sizeof(method) <= sizeof(method_));
    std::memcpy(method_.data(), &method, sizeof(method));
    invoke_ = &InvokeMember<T>;
    if constexpr (std::is_base_of_v<bw::Object, T>) life_ = static_cast<bw::Object*>(receiver);
  }
  // Any function, identified by (identity, tag).
  UpdateCallback(const void* identity, uintptr_t tag, std::function<void()> fn)
      : receiver_(identity), fn_(std::make_shared<const std::function<void()>>(std::move(fn))) {
    std::memcpy(method_.data(), &tag, sizeof(tag));
  }

  // False when empty or when the receiver object has been destroyed.
  explicit operator bool() const { return (invoke_ || (fn_ && *fn_)) && !life_.destroyed(); }
  // Calls it such that it may add or remove callbacks while it runs, which may move or destroy
  // this one: a member callback needs only its receiver and operation, a function is kept alive.
  void RunDetached() const {
    if (invoke_) {
      const auto invoke = invoke_;
      const void* receiver = receiver_;
      const auto method = method_;
      invoke(receiver, method.data());
    } else {
      const auto fn = fn_;
      (*fn)();
    }
  }
  friend bool operator==(const UpdateCallback& a, const UpdateCallback& b) {
    return a.receiver_ == b.receiver_ && (a.type_ == b.type_ || (a.type_ && b.type_ && *a.type_ == *b.type_)) &&
           a.method_ == b.method_;
  }

 private:
  template <class T>
  static void InvokeMember(const void* receiver, const unsigned char* bytes) {
    void (T::*method)();
    std::memcpy(&method, bytes, sizeof(method));
    (static_cast<T*>(const_cast<void*>(receiver))->*method)();
  }

  const void* receiver_ = nullptr;
  const std::type_info* type_ = nullptr;
  std::array<unsigned char, 16> method_{};
  void (*invoke_)(const void*, const unsigned char*) = nullptr;
  std::shared_ptr<const std::function<void()>> fn_;
  bw::Ref<bw::Object> life_;
};

// One order group in a singly linked list sorted by ascending order.
struct UpdateNode {
  int32_t order = 0;
  std::vector<UpdateCallback> receivers;
  UpdateNode* next = nullptr;

  UpdateNode(int32_t o, UpdateCallback first, UpdateNode* n) { Populate(o, std::move(first), n); }
  void Populate(int32_t o, UpdateCallback first, UpdateNode* n) {
    order = o;
    receivers = std::vector<UpdateCallback>{std::move(first)};
    next = n;
  }
};

// The broadcasters: run their actions from the engine's per-frame callbacks.
class OrderedUpdatePreCallback : public bw::Component {
  BW_COMPONENT(OrderedUpdatePreCallback)
  std::function<void()> OnUpdate, OnFixedUpdate, OnLateUpdate;
  void Update() override {
    if (OnUpdate) OnUpdate();
  }
  void FixedUpdate() override {
    if (OnFixedUpdate) OnFixedUpdate();
  }
  void LateUpdate() override {
    if (OnLateUpdate) OnLateUpdate();
  }
};

class OrderedUpdatePostCallback : public bw::Component {
  BW_COMPONENT(OrderedUpdatePostCallback)
  std::function<void()> OnUpdate, OnFixedUpdate, OnLateUpdate;
  void Update() override {
    if (OnUpdate) OnUpdate();
  }
  void FixedUpdate() override {
    if (OnFixedUpdate) OnFixedUpdate();
  }
  void LateUpdate() override {
    if (OnLateUpdate) OnLateUpdate();
  }
};

enum class UpdatePhase { Update = 0, FixedUpdate = 1, LateUpdate = 2 };

// `OrderedUpdate::OnUpdate += cb;` registers with order 0, `-=` removes one registration.
struct OrderedUpdateEvent {
  UpdatePhase phase;
  int32_t order;
  void Subscribe(const UpdateCallback& cb) const;
  void Unsubscribe(const UpdateCallback& cb) const;
  void operator+=(const UpdateCallback& cb) const { Subscribe(cb); }
  void operator-=(const UpdateCallback& cb) const { Unsubscribe(cb); }
};

class OrderedUpdate {
 public:
  static constexpr int32_t UPDATE_NODE_POOL_MAX_SIZE = 8;
  static constexpr int32_t PRE_UPDATE_ORDER = -2000;

  static constexpr OrderedUpdateEvent OnPreUpdate{UpdatePhase::Update, PRE_UPDATE_ORDER};
  static constexpr OrderedUpdateEvent OnUpdate{UpdatePhase::Update, 0};
  static constexpr OrderedUpdateEvent OnFixedUpdate{UpdatePhase::FixedUpdate, 0};
  static constexpr OrderedUpdateEvent OnLateUpdate{UpdatePhase::LateUpdate, 0};

  static void AddUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void RemoveUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void AddFixedUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void RemoveFixedUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void AddLateUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void RemoveLateUpdateReceiver(const UpdateCallback& cb, int32_t order = 0);
  static void AddReceiver(UpdatePhase phase, const UpdateCallback& cb, int32_t order);
  static void RemoveReceiver(UpdatePhase phase, const UpdateCallback& cb, int32_t order);

  // The phase entry points the broadcasters run.
  static void OnPreUpdateCall();
  static void OnPostUpdateCall();
  static void OnPreFixedUpdateCall();
  static void OnPostFixedUpdateCall();
  static void OnPreLateUpdateCall();
  static void OnPostLateUpdateCall();

  // Inspection (tests, the debug window).
  static int32_t updateNodesPoolCount();
  // Live registrations of one group (0 when the group does not exist).
  static int ReceiverCount(UpdatePhase phase, int32_t order);
  static int GroupCount(UpdatePhase phase, bool pre);
  // The broadcaster's action for a phase is set (the phase's list is not empty).
  static bool Armed(UpdatePhase phase, bool pre);
  static OrderedUpdatePreCallback* preCallbackBroadcaster();
  static OrderedUpdatePostCallback* postCallbackBroadcaster();
  // Forget every registration and spare node (tests).
  static void ResetForTests();
};
