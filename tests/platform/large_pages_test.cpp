// Large pages behind the heap: what they report is what the process's map shows, the heap's
// contents come through unchanged, and nothing is done twice or when turned off.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/large_pages.h"

using namespace bw;

namespace {

// Kilobytes of the heap that sit in large pages, from the process's map.
long HeapLargePagesKb() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inHeap = false;
  long kb = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(' ') > line.find('-')) {
      inHeap = line.find("[heap]") != std::string::npos;
      continue;
    }
    long v = 0;
    if (inHeap && std::sscanf(line.c_str(), "AnonHugePages: %ld kB", &v) == 1) kb += v;
  }
  return kb;
}

bool SystemOffersLargePages() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return !modes.empty() && modes.find("[never]") == std::string::npos;
}

TEST(LargePages, GrownHeapIsBackedWithItsContentsIntact) {
  if (!SystemOffersLargePages()) GTEST_SKIP() << "this system has no large pages for ordinary memory";
  // 48 MB of blocks small enough to come from the heap itself, each with its own pattern.
  constexpr size_t kBlock = 16 << 10, kBlocks = 3072;
  std::vector<std::unique_ptr<uint32_t[]>> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(new uint32_t[kBlock / 4]);
    for (size_t j = 0; j < kBlock / 4; ++j) blocks.back()[j] = static_cast<uint32_t>(i * 2654435761u + j);
  }
  const long before = HeapLargePagesKb();
  const size_t gathered = LargePages::BackHeap();
  if (gathered == 0) GTEST_SKIP() << "the system had no free large pages just now";
  EXPECT_GE(HeapLargePagesKb() - before, static_cast<long>(gathered >> 10) / 2)
      << "gathered " << (gathered >> 20) << " MB, the map shows less than half of it";
  for (size_t i = 0; i < kBlocks; ++i)
    for (size_t j = 0; j < kBlock / 4; j += 97)
      ASSERT_EQ(blocks[i][j], static_cast<uint32_t>(i * 2654435761u + j)) << "block " << i;

  // Nothing grew since: the cheap check does nothing.
  EXPECT_EQ(LargePages::BackHeapIfGrown(16 << 20), 0u);
}

// A heap given back in part (a scene unloaded) and grown again (the next scene) is backed again:
// the part it grew into is new memory.
TEST(LargePages, HeapThatShrankAndGrewAgainIsBackedAgain) {
  if (!SystemOffersLargePages()) GTEST_SKIP() << "this system has no large pages for ordinary memory";
  auto fill = [] {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 3072; ++i) blocks.emplace_back(new char[16 << 10]());
    return blocks;
  };
  auto first = fill();
  if (LargePages::BackHeap() == 0) GTEST_SKIP() << "the system had no free large pages just now";
  first.clear();
  malloc_trim(0);  // what glibc does on its own when much is freed at the top of the heap
  const long shrunk = HeapLargePagesKb();
  auto second = fill();
  ASSERT_GT(LargePages::BackHeap(), 0u);
  EXPECT_GE(HeapLargePagesKb() - shrunk, 24L << 10) << "the heap grew 48 MB again";
}

TEST(LargePages, TurnedOffDoesNothing) {
  LargePages::SetEnabled(false);
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 1024; ++i) blocks.emplace_back(new char[16 << 10]());
  EXPECT_EQ(LargePages::BackHeap(), 0u);
  EXPECT_EQ(LargePages::BackHeapIfGrown(0), 0u);
  LargePages::SetEnabled(true);
}

}  // namespace
