/*
 * Checks that the shared random generator repeats its sequence for a given seed and keeps to its
 * range rules for integers and floats.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/core/random.h"

using namespace bw;

TEST(Random, SameSeedSameSequence) {
  Random::Seed(42);
  std::vector<int> a;
  for (int i = 0; i < 100; ++i) a.push_back(Random::Range(0, 1000));
  Random::Seed(42);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Random::Range(0, 1000), a[i]);
}

TEST(Random, IntegerRangeExcludesMaxAndCoversAll) {
  Random::Seed(1);
  std::map<int, int> seen;
  for (int i = 0; i < 30000; ++i) seen[Random::Range(-1, 2)]++;
  ASSERT_EQ(seen.size(), 3u);
  for (auto& [v, n] : seen) {
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
    // Three values share 30000 draws, so about 10000 each. The standard deviation is about 82, so
    // 600 leaves ample room.
    EXPECT_NEAR(n, 10000, 600);
  }
  // An empty or reversed range returns its first argument.
  EXPECT_EQ(Random::Range(5, 5), 5);
  EXPECT_EQ(Random::Range(5, 2), 5);
}

TEST(Random, FloatRangeIncludesBothEnds) {
  Random::Seed(3);
  float lo = 1, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    float v = Random::value();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, 1e-3f);
  EXPECT_GT(hi, 1 - 1e-3f);
  EXPECT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
}
