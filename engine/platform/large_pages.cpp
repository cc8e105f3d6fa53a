#include "engine/platform/large_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && !defined(__ANDROID__)
#include <sys/mman.h>
#include <unistd.h>
#define BW_LARGE_PAGES 1
#endif

namespace bw {

namespace {

bool g_enabled = true;
bool g_envRead = false;

bool Enabled() {
  if (!g_envRead) {
    g_envRead = true;
    const char* v = std::getenv("BW_LARGE_PAGES");
    if (v && std::strcmp(v, "0") == 0) g_enabled = false;
  }
  return g_enabled;
}

#ifdef BW_LARGE_PAGES
constexpr uintptr_t kLarge = uintptr_t{2} << 20;
#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;  // Linux 6.1
#endif

uintptr_t g_lastEnd = 0;     // the program break at the last look (the heap's end)
bool g_looked = false;       // g_lastEnd holds
bool g_unsupported = false;  // the system refused: no large pages here

uintptr_t Break() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// The heap's range from the process's map: the line that ends in "[heap]".
bool HeapRange(uintptr_t& lo, uintptr_t& hi) {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (!std::strstr(line, "[heap]")) continue;
    unsigned long a = 0, b = 0;
    if (std::sscanf(line, "%lx-%lx", &a, &b) == 2 && b > a) {
      if (!found) lo = a;
      hi = b;
      found = true;
    }
  }
  std::fclose(f);
  return found;
}
#endif

}  // namespace

void LargePages::SetEnabled(bool enabled) {
  g_envRead = true;
  g_enabled = enabled;
}

size_t LargePages::BackHeap() {
#ifdef BW_LARGE_PAGES
  if (!Enabled() || g_unsupported) return 0;
  // Noted first, whatever comes of the look: a heap that the map does not show (an allocator of
  // another kind) is looked for again only once the break has moved on by the growth asked for.
  g_lastEnd = Break();
  g_looked = true;
  uintptr_t lo = 0, hi = 0;
  if (!HeapRange(lo, hi)) return 0;
  // The whole heap, not only what grew since the last look: memory given back from its top
  // (freed there) and taken again is new memory that has to be asked for again. Asking again for
  // what is in large pages already costs next to nothing.
  // Whole large pages only: the start rounded up, the end rounded down.
  uintptr_t from = (lo + kLarge - 1) & ~(kLarge - 1);
  uintptr_t to = hi & ~(kLarge - 1);
  if (to <= from) return 0;
  void* p = reinterpret_cast<void*>(from);
  const size_t len = to - from;
  if (madvise(p, len, MADV_HUGEPAGE) != 0) {
    g_unsupported = true;  // a kernel without large pages for ordinary memory
    return 0;
  }
  // Gather what is there now; pages that are not yet in use are left for later faults, which the
  // advice above makes large. A failure (no free large page just now) leaves small pages.
  if (madvise(p, len, MADV_COLLAPSE) != 0) return 0;
  return len;
#else
  return 0;
#endif
}

size_t LargePages::BackHeapIfGrown(size_t bytes) {
#ifdef BW_LARGE_PAGES
  if (!Enabled() || g_unsupported) return 0;
  const uintptr_t end = Break();
  if (end == UINTPTR_MAX) {  // no program break to follow
    g_unsupported = true;
    return 0;
  }
  if (end < g_lastEnd) g_lastEnd = end;  // the heap shrank: growth counts from here
  if (g_looked && end < g_lastEnd + bytes) return 0;
  return BackHeap();
#else
  (void)bytes;
  return 0;
#endif
}

}  // namespace bw
