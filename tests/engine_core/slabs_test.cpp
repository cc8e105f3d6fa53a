// Where the runtime's objects live: slabs by size, one kind's objects side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/slabs.h"

using namespace bw;

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A size no other test's objects have, so that no freed places of its size are waiting.
class Bulky final : public Component {
  BW_COMPONENT(Bulky)
  char bytes[1400] = {};
};
class alignas(64) Wide final : public Component {
  BW_COMPONENT(Wide)
  float lane[16] = {};
};

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

// Components of one kind made for a crowd, with other allocations in between (names, lists),
// lie one after another; an over-aligned kind keeps its alignment.
TEST(Slabs, OneKindOfComponentLiesSideBySide) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer gives every object an allocation of its own";
  Runtime rt;
  std::vector<Bulky*> bulky;
  std::vector<std::unique_ptr<std::string>> between;
  for (int i = 0; i < 64; ++i) {
    GameObject* g = rt.CreateObject("Character " + std::to_string(i));
    bulky.push_back(g->AddComponent<Bulky>());
    between.push_back(std::make_unique<std::string>(1300 + i, 'x'));
    Wide* w = g->AddComponent<Wide>();
    EXPECT_EQ(Address(w) % 64, 0u);
  }
  const uintptr_t step = (sizeof(Bulky) + 15) / 16 * 16;
  int adjacent = 0;
  for (size_t i = 1; i < bulky.size(); ++i) adjacent += Address(bulky[i]) - Address(bulky[i - 1]) == step;
  // A slab holds at least 32: at most a few gaps where one slab ends and the next begins.
  EXPECT_GE(adjacent, 60);
}

// A destroyed object's place is used again by the next object of its size.
TEST(Slabs, FreedPlaceIsUsedAgain) {
  if (kSanitized) GTEST_SKIP() << "the address sanitizer gives every object an allocation of its own";
  Runtime rt;
  GameObject* g = rt.CreateObject("a");
  Bulky* first = g->AddComponent<Bulky>();
  const uintptr_t place = Address(first);
  rt.Destroy(first);
  rt.StepFrames(1);
  EXPECT_EQ(Address(g->AddComponent<Bulky>()), place);
}

namespace {
struct Plain : Object {
  explicit Plain(Plain* in = nullptr) : inner(in) {}
  Plain* inner;
};
}  // namespace

// Objects that are not made by `new` on their own (on the stack, in a shared block, or made while
// another's constructor arguments are worked out) have handles that read as none once they go.
TEST(Slabs, ObjectsMadeAnyWayHaveWorkingHandles) {
  Ref<Plain> onStack;
  {
    Plain p;
    onStack = &p;
    EXPECT_EQ(onStack.get(), &p);
  }
  EXPECT_TRUE(onStack.destroyed());

  auto shared = std::make_shared<Plain>();
  Ref<Plain> inShared(shared.get());
  shared.reset();
  EXPECT_TRUE(inShared.destroyed());

  auto* outer = new Plain(new Plain());
  Ref<Plain> a(outer), b(outer->inner);
  EXPECT_EQ(a.get(), outer);
  delete outer->inner;
  EXPECT_TRUE(b.destroyed());
  EXPECT_EQ(a.get(), outer);
  delete outer;
  EXPECT_TRUE(a.destroyed());
}

// Blocks of many sizes and alignments, some freed and taken again: each keeps its own contents
// (no two share a place) and its alignment, including sizes past the slabs' largest.
TEST(Slabs, MixedSizesKeepTheirContentsAndAlignment) {
  struct Block {
    unsigned char* p;
    size_t size, align;
    unsigned char mark;
  };
  std::vector<Block> live;
  const size_t sizes[] = {1, 15, 16, 17, 100, 250, 512, 1000, 2047, 2048, 2049, 5000};
  const size_t aligns[] = {8, 16, 32, 64, 128};
  unsigned char mark = 1;
  auto take = [&](size_t size, size_t align) {
    auto* p = static_cast<unsigned char*>(slabs::Take(size, align));
    EXPECT_EQ(Address(p) % std::max<size_t>(align, 16), 0u) << size << " aligned to " << align;
    std::memset(p, mark, size);
    live.push_back({p, size, align, mark});
    mark = static_cast<unsigned char>(mark % 250 + 1);
  };
  for (int round = 0; round < 3; ++round)
    for (size_t s : sizes)
      for (size_t a : aligns) take(s, a);
  for (size_t i = 0; i < live.size(); i += 2) slabs::Give(live[i].p, live[i].size, live[i].align);
  std::vector<Block> kept;
  for (size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
  live = kept;
  for (size_t s : sizes)
    for (size_t a : aligns) take(s, a);
  for (const Block& b : live) {
    bool intact = true;
    for (size_t k = 0; k < b.size; ++k) intact = intact && b.p[k] == b.mark;
    EXPECT_TRUE(intact) << b.size << " aligned to " << b.align;
  }
  for (const Block& b : live) slabs::Give(b.p, b.size, b.align);
}

// Threads taking and giving blocks of the same sizes at once never get the same place twice.
TEST(Slabs, ThreadsTakeAndGiveAtOnce) {
  constexpr int kThreads = 4, kRounds = 2000;
  std::vector<int> spoiled(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &spoiled] {
      const auto mark = static_cast<unsigned char>(t + 1);
      std::vector<std::pair<unsigned char*, size_t>> mine;
      auto check = [&](const std::pair<unsigned char*, size_t>& b) {
        for (size_t k = 0; k < b.second; ++k) spoiled[t] += b.first[k] != mark;
      };
      for (int i = 0; i < kRounds; ++i) {
        const size_t size = 48 + static_cast<size_t>(i % 3) * 16;
        auto* p = static_cast<unsigned char*>(slabs::Take(size));
        std::memset(p, mark, size);
        mine.emplace_back(p, size);
        if (i % 4 == 3)  // two of the last four back, once nobody wrote over them
          for (int k = 0; k < 2; ++k) {
            check(mine.back());
            slabs::Give(mine.back().first, mine.back().second);
            mine.pop_back();
          }
      }
      for (const auto& b : mine) {
        check(b);
        slabs::Give(b.first, b.second);
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(spoiled[t], 0) << "thread " << t;
}
