// Coroutines owned by a component, resumed by the runtime at fixed points of the frame.
//
//   Coroutine Blink() {
//     for (;;) { co_await WaitForSeconds(0.5f); Toggle(); }
//   }
//   StartCoroutine(Blink());
//
// A coroutine may co_await another Coroutine; the caller resumes when it ends.
#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace bw {

class Component;
struct CoroutineRecord;

enum class WaitKind : uint8_t { None, Seconds, RealSeconds, NextFrame, EndOfFrame, FixedUpdate, Until, While, Child };

class Coroutine {
 public:
  struct promise_type {
    CoroutineRecord* record = nullptr;
    std::coroutine_handle<> continuation;  // the awaiting parent, if any
    std::exception_ptr error;

    Coroutine get_return_object() { return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Coroutine() = default;
  explicit Coroutine(Handle h) : h_(h) {}
  Coroutine(Coroutine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Coroutine& operator=(Coroutine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Coroutine(const Coroutine&) = delete;
  ~Coroutine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }
  bool valid() const { return static_cast<bool>(h_); }

  // Awaiting a coroutine from another one runs it as a child.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const;

 private:
  Handle h_;
};

// Identifies one started coroutine, for StopCoroutine. Reads as stopped when it ended.
class CoroutineHandle {
 public:
  CoroutineHandle() = default;
  explicit CoroutineHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  bool empty() const { return id_ == 0; }
  // Still running or waiting.
  bool running() const;
  friend bool operator==(CoroutineHandle a, CoroutineHandle b) { return a.id_ == b.id_; }

 private:
  uint64_t id_ = 0;
};

// What a suspended coroutine waits for; the awaitables fill it in.
struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;          // Seconds / RealSeconds: resume when the clock reaches this
  uint64_t frame = 0;        // NextFrame: resume on a later frame than this
  std::function<bool()> condition;  // Until / While
};

namespace detail {
void SetWait(std::coroutine_handle<Coroutine::promise_type> h, WaitState w);
double GameTimeNow();
double RealTimeNow();
uint64_t FrameNow();
}  // namespace detail

template <WaitKind K>
struct SimpleWait {
  WaitState w;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Coroutine::promise_type> h) { detail::SetWait(h, std::move(w)); }
  void await_resume() const noexcept {}
};

// Wait this many seconds of game time (scaled by the time scale).
inline SimpleWait<WaitKind::Seconds> WaitForSeconds(float seconds) {
  return {WaitState{WaitKind::Seconds, detail::GameTimeNow() + seconds, detail::FrameNow(), {}}};
}
// Wait this many seconds of unscaled time.
inline SimpleWait<WaitKind::RealSeconds> WaitForSecondsRealtime(float seconds) {
  return {WaitState{WaitKind::RealSeconds, detail::RealTimeNow() + seconds, detail::FrameNow(), {}}};
}
// Resume in the next frame's coroutine phase.
inline SimpleWait<WaitKind::NextFrame> NextFrame() { return {WaitState{WaitKind::NextFrame, 0, detail::FrameNow(), {}}}; }
// Resume at the end of this frame, after late update.
inline SimpleWait<WaitKind::EndOfFrame> WaitForEndOfFrame() { return {WaitState{WaitKind::EndOfFrame, 0, detail::FrameNow(), {}}}; }
// Resume after the next physics step.
inline SimpleWait<WaitKind::FixedUpdate> WaitForFixedUpdate() { return {WaitState{WaitKind::FixedUpdate, 0, detail::FrameNow(), {}}}; }
// Resume (checked once per frame) when the condition holds.
inline SimpleWait<WaitKind::Until> WaitUntil(std::function<bool()> c) {
  return {WaitState{WaitKind::Until, 0, detail::FrameNow(), std::move(c)}};
}
// Resume (checked once per frame) when the condition no longer holds.
inline SimpleWait<WaitKind::While> WaitWhile(std::function<bool()> c) {
  return {WaitState{WaitKind::While, 0, detail::FrameNow(), std::move(c)}};
}

}  // namespace bw
