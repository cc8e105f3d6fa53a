#include "engine/core/slabs.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace bw::slabs {
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // under the address sanitizer every record has an allocation of its own
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kStep = alignof(std::max_align_t);

// Sizes in steps of 16 bytes (or of 64 for records aligned to more than 16). A slab holds at
// least 32 records and at least 16 KB, and stays under the size at which the C library maps
// memory of its own: it is part of the heap, with the heap's large pages.
class Sizes {
 public:
  explicit Sizes(std::size_t step) : step_(step), sizes_(kMaxSize / step + 1) {}
  void* Take(std::size_t size) {
    const std::size_t index = Index(size);
    Size& s = sizes_[index];
    if (!s.freed.empty()) {
      void* p = s.freed.back();
      s.freed.pop_back();
      return p;
    }
    const std::size_t slot = index * step_;
    if (s.next == s.end) {
      const std::size_t bytes = std::max<std::size_t>(16384 / slot, 32) * slot;
      s.next = static_cast<char*>(::operator new(bytes, std::align_val_t(step_)));
      s.end = s.next + bytes;
    }
    void* p = s.next;
    s.next += slot;
    return p;
  }
  void Give(void* p, std::size_t size) { sizes_[Index(size)].freed.push_back(p); }

 private:
  std::size_t Index(std::size_t size) const { return std::max<std::size_t>((size + step_ - 1) / step_, 1); }
  struct Size {
    std::vector<void*> freed;
    char* next = nullptr;  // in the last slab
    char* end = nullptr;
  };
  std::size_t step_;
  std::vector<Size> sizes_;
};

// The runtime makes its objects on the main thread, but Bullet's arrays could grow anywhere: a
// spin lock (one uncontended exchange) keeps the lists whole whoever asks.
class Lock {
 public:
  Lock() {
    while (flag().test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { flag().clear(std::memory_order_release); }

 private:
  static std::atomic_flag& flag() {
    static std::atomic_flag f = ATOMIC_FLAG_INIT;
    return f;
  }
};

Sizes& For(std::size_t align) {
  // Live as long as the process: records in statics may be freed after everything else.
  static Sizes* plain = new Sizes(kStep);
  static Sizes* wide = new Sizes(kMaxAlign);
  return align <= kStep ? *plain : *wide;
}
}  // namespace

void* Take(std::size_t size, std::size_t align) {
  if (!kPooled || size > kMaxSize || align > kMaxAlign)
    return align <= kStep ? ::operator new(size) : ::operator new(size, std::align_val_t(align));
  Lock lock;
  return For(align).Take(size);
}

void Give(void* p, std::size_t size, std::size_t align) {
  if (!p) return;
  if (!kPooled || size > kMaxSize || align > kMaxAlign) {
    if (align <= kStep)
      ::operator delete(p);
    else
      ::operator delete(p, std::align_val_t(align));
    return;
  }
  Lock lock;
  For(align).Give(p, size);
}
}  // namespace bw::slabs
