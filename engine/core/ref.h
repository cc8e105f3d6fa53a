// Handles to engine objects that read as none once the object is destroyed.
#pragma once
#include <cstdint>
#include <utility>

namespace bw {

// Shared between an object and every handle to it. Single-threaded by design:
// the whole runtime lives on the main thread.
struct LifeToken {
  // Four bytes: sixteen tokens to a cache line.
  uint32_t alive : 1 = 1;
  uint32_t refs : 31 = 1;
  // Tokens come from slabs of their own, in the order their objects are made: the components of
  // one character lie side by side there, so that checking the handles to a character's own parts
  // reads a few cache lines instead of one beside each part.
  static LifeToken* Make();
  void AddRef() { ++refs; }
  void Release() {
    if (--refs == 0) Free(this);
  }

 private:
  static void Free(LifeToken* t);
};
static_assert(sizeof(LifeToken) == 4);

// A handle to an Object (a GameObject or a Component). `get()` is null once the
// object has been destroyed; a handle never dangles.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }
  Ref(const Ref& o) : token_(o.token_), ptr_(o.ptr_) {
    if (token_) token_->AddRef();
  }
  Ref(Ref&& o) noexcept : token_(std::exchange(o.token_, nullptr)), ptr_(std::exchange(o.ptr_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
  ~Ref() {
    if (token_) token_->Release();
  }
  Ref& operator=(const Ref& o) {
    if (this != &o) {
      if (o.token_) o.token_->AddRef();
      if (token_) token_->Release();
      token_ = o.token_;
      ptr_ = o.ptr_;
    }
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      if (token_) token_->Release();
      token_ = std::exchange(o.token_, nullptr);
      ptr_ = std::exchange(o.ptr_, nullptr);
    }
    return *this;
  }
  Ref& operator=(T* p) {
    Reset(p);
    return *this;
  }

  T* get() const { return (token_ && token_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  // True when this handle once pointed at an object that is now destroyed.
  bool destroyed() const { return token_ && !token_->alive; }
  // True when the handle was never set (or was reset to none).
  bool empty() const { return token_ == nullptr; }
  void Reset(T* p = nullptr);

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  LifeToken* token_ = nullptr;
  T* ptr_ = nullptr;
};

}  // namespace bw
