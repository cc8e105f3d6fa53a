// Large pages for the heap. A crowd's data is spread over hundreds of megabytes of heap, and a
// frame reads a little of each character: with the processor's small pages (4 KB) most of those
// reads also miss the address translation cache. Backing the heap with large pages (2 MB) keeps
// the translations of the whole heap at hand.
#pragma once
#include <cstddef>

namespace bw {

class LargePages {
 public:
  // Asks the system to back the heap's memory with large pages: what it holds now is gathered
  // into them at once, what it grows into later is handed out in them. Best effort: where the
  // system has no large pages (or refuses), nothing changes. Returns the bytes of heap asked for
  // (0 when nothing was).
  static size_t BackHeap();
  // BackHeap() when the heap's end has moved on by at least `bytes` since it last ran; cheap
  // otherwise. A heap that shrinks and grows again between two calls (a scene unloaded and the
  // next one loaded) is not seen: call BackHeap() after such a change.
  static size_t BackHeapIfGrown(size_t bytes);
  // False turns both off (the environment variable BW_LARGE_PAGES=0 does too).
  static void SetEnabled(bool enabled);
};

}  // namespace bw
