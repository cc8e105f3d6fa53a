// Base of everything the runtime owns and hands out handles to.
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/ref.h"
#include "engine/core/slabs.h"

namespace bw {

class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // Objects are made in slabs by size (see slabs.h): a crowd's components of one kind, and its
  // scene objects, lie one after another.
  BW_SLAB_ALLOCATED

  LifeToken* lifeToken() const { return token_; }
  // Unique, increasing creation number; gives deterministic orders.
  uint64_t serial() const { return serial_; }
  // Destroy has been asked for; the object goes at the end of the frame.
  bool destroyPending() const { return destroyPending_; }

 protected:
  // For copies made by Instantiate: a fresh identity, nothing shared.
  struct FreshIdentity {};
  explicit Object(FreshIdentity) : Object() {}

 private:
  friend class Runtime;
  LifeToken* token_;
  uint64_t serial_;
  bool destroyPending_ = false;
};

template <class T>
void Ref<T>::Reset(T* p) {
  LifeToken* t = p ? static_cast<const Object*>(p)->lifeToken() : nullptr;
  if (t) t->AddRef();
  if (token_) token_->Release();
  token_ = t;
  ptr_ = p;
}

}  // namespace bw
