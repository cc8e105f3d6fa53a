// Memory for the many small records of a crowd: slabs kept for each size, filled in the order the
// records are made. The parts of one kind (a collider, a navigation agent, a scene object) of a
// few hundred characters then lie one after another, so that a pass over them reads memory in
// order instead of a line here and there among everything else on the heap. Freed places are used
// again last-freed first; slabs are never given back. Any thread may take and give.
#pragma once
#include <cstddef>
#include <new>

namespace bw::slabs {
constexpr std::size_t kMaxSize = 2048;  // larger records come from the heap
constexpr std::size_t kMaxAlign = 64;   // as do records aligned to more than this
void* Take(std::size_t size, std::size_t align = alignof(std::max_align_t));
// `size` and `align` as given to Take.
void Give(void* p, std::size_t size, std::size_t align = alignof(std::max_align_t));
}  // namespace bw::slabs

// In a class's body: its objects (and those of classes derived from it) are made in the slabs.
#define BW_SLAB_ALLOCATED                                                                          \
  static void* operator new(std::size_t n) { return ::bw::slabs::Take(n); }                        \
  static void* operator new(std::size_t n, std::align_val_t a) {                                   \
    return ::bw::slabs::Take(n, static_cast<std::size_t>(a));                                      \
  }                                                                                                \
  static void operator delete(void* p, std::size_t n) { ::bw::slabs::Give(p, n); }                 \
  static void operator delete(void* p, std::size_t n, std::align_val_t a) {                        \
    ::bw::slabs::Give(p, n, static_cast<std::size_t>(a));                                         \
  }
