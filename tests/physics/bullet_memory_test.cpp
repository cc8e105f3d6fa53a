// Bullet's own allocations go to the engine's slabs through a head that remembers each block's
// size: blocks of every size keep their contents and alignment however they are freed and taken.
#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/physics/physics.h"

TEST(BulletMemory, BlocksKeepTheirContentsAndAlignment) {
  struct Block {
    unsigned char* p;
    size_t size;
    unsigned char mark;
  };
  std::vector<Block> live;
  unsigned char mark = 1;
  auto take = [&](size_t size, int align) {
    auto* p = static_cast<unsigned char*>(btAlignedAlloc(size, align));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(align), 0u) << size << " aligned to " << align;
    std::memset(p, mark, size);
    live.push_back({p, size, mark});
    mark = static_cast<unsigned char>(mark % 250 + 1);
  };
  const size_t sizes[] = {4, 16, 48, 200, 640, 2000, 2040, 2100, 70000};
  for (int round = 0; round < 4; ++round)
    for (size_t s : sizes)
      for (int a : {16, 64}) take(s, a);
  std::vector<Block> kept;
  for (size_t i = 0; i < live.size(); ++i) {
    if (i % 3 == 0)
      btAlignedFree(live[i].p);
    else
      kept.push_back(live[i]);
  }
  live = kept;
  for (size_t s : sizes)
    for (int a : {16, 64}) take(s, a);
  for (const Block& b : live) {
    bool intact = true;
    for (size_t k = 0; k < b.size; ++k) intact = intact && b.p[k] == b.mark;
    EXPECT_TRUE(intact) << b.size;
  }
  for (const Block& b : live) btAlignedFree(b.p);
}
