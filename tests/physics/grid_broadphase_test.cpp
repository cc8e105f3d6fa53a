// The broad phase against brute force: after every step of a world of small objects walking and
// jumping about, large ones, objects growing past a cell and shrinking back, objects with bounds
// that are not finite, and objects made and destroyed, the pair cache holds exactly the pairs
// whose fat bounds overlap, never misses a pair whose exact bounds overlap, and box, ray and
// sweep searches offer every object they meet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <LinearMath/btAabbUtil2.h>

#include "engine/physics/grid_broadphase.h"

namespace bw {
namespace {

using physics_detail::GridBroadphase;

struct Thing {
  btBroadphaseProxy* proxy = nullptr;
  btVector3 lo, hi;  // exact bounds, as last given
};

class GridBroadphaseWorld : public ::testing::Test {
 protected:
  GridBroadphase bp;
  std::vector<Thing> things;
  std::mt19937 rng{12345};

  float U(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  bool Chance(float p) { return U(0, 1) < p; }

  // A box of one of the kinds a world holds: mostly characters and props, some buildings and
  // floors, now and then one huge or one that is not finite.
  void RandomBox(btVector3& lo, btVector3& hi) {
    const btVector3 c(U(-80, 80), U(-2, 10), U(-80, 80));
    btVector3 half;
    const float kind = U(0, 1);
    if (kind < 0.65f)
      half = btVector3(U(0.1f, 1.2f), U(0.1f, 1.5f), U(0.1f, 1.2f));
    else if (kind < 0.8f)
      half = btVector3(U(2.5f, 8), U(0.1f, 6), U(0.5f, 12));
    else if (kind < 0.85f)
      half = btVector3(U(40, 300), 1, U(40, 300));
    else
      half = btVector3(U(2.7f, 3.05f), 1, U(2.7f, 3.05f));  // about the width of a cell
    lo = c - half;
    hi = c + half;
  }

  void Make() {
    Thing t;
    RandomBox(t.lo, t.hi);
    t.proxy = bp.createProxy(t.lo, t.hi, 0, nullptr, 1, -1, nullptr);
    things.push_back(t);
  }

  void Set(Thing& t, const btVector3& lo, const btVector3& hi) {
    t.lo = lo;
    t.hi = hi;
    bp.setAabb(t.proxy, lo, hi, nullptr);
  }

  static bool Overlap(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi) {
    return TestAabbAgainstAabb2(alo, ahi, blo, bhi);
  }
  static bool Finite(const btVector3& lo, const btVector3& hi) {
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(lo[i]) || !std::isfinite(hi[i])) return false;
    return true;
  }

  static std::pair<int, int> Key(const btBroadphaseProxy* a, const btBroadphaseProxy* b) {
    return std::minmax(a->m_uniqueId, b->m_uniqueId);
  }

  void Step() {
    for (Thing& t : things) {
      const float r = U(0, 1);
      if (r < 0.6f) {
        // Walk: a few centimetres in some direction.
        const btVector3 d(U(-0.06f, 0.06f), U(-0.01f, 0.01f), U(-0.06f, 0.06f));
        Set(t, t.lo + d, t.hi + d);
      } else if (r < 0.62f) {
        btVector3 lo, hi;
        RandomBox(lo, hi);  // jump somewhere else, maybe with another size
        Set(t, lo, hi);
      } else if (r < 0.625f) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Set(t, btVector3(nan, 0, 0), btVector3(nan, 1, 1));
      } else if (r < 0.63f && !Finite(t.lo, t.hi)) {
        btVector3 lo, hi;
        RandomBox(lo, hi);
        Set(t, lo, hi);
      }
    }
    // Some go, some come.
    for (size_t i = 0; i < things.size();)
      if (Chance(0.01f)) {
        bp.destroyProxy(things[i].proxy, nullptr);
        things[i] = things.back();
        things.pop_back();
      } else {
        ++i;
      }
    while (things.size() < 300) Make();
  }

  void ExpectPairsAsBounds(int step) {
    std::set<std::pair<int, int>> cached;
    btBroadphasePairArray& pairs = bp.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      const auto k = Key(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
      ASSERT_TRUE(cached.insert(k).second) << "a pair twice, step " << step;
    }
    std::set<std::pair<int, int>> fat;
    for (size_t i = 0; i < things.size(); ++i)
      for (size_t j = i + 1; j < things.size(); ++j) {
        btVector3 alo, ahi, blo, bhi;
        const bool a = bp.FatBounds(things[i].proxy, alo, ahi), b = bp.FatBounds(things[j].proxy, blo, bhi);
        const auto k = Key(things[i].proxy, things[j].proxy);
        if (a && b && Overlap(alo, ahi, blo, bhi)) fat.insert(k);
        // The fat bounds hold the exact ones, so a pair whose exact bounds overlap is never missed.
        if (Finite(things[i].lo, things[i].hi) && Finite(things[j].lo, things[j].hi) &&
            Overlap(things[i].lo, things[i].hi, things[j].lo, things[j].hi)) {
          ASSERT_TRUE(cached.count(k)) << "missed pair, step " << step;
        }
      }
    ASSERT_EQ(cached, fat) << "step " << step;
  }
};

TEST_F(GridBroadphaseWorld, PairsAreExactlyThoseWhoseFatBoundsOverlap) {
  bp.setVelocityPrediction(0.25f);
  for (int i = 0; i < 300; ++i) Make();
  ExpectPairsAsBounds(0);
  for (int step = 1; step <= 150; ++step) {
    Step();
    ExpectPairsAsBounds(step);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(bp.smallCount(), 100);
  EXPECT_GT(bp.largeCount(), 10);
  // Destroying everything leaves no pair behind.
  for (Thing& t : things) bp.destroyProxy(t.proxy, nullptr);
  things.clear();
  EXPECT_EQ(bp.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
  EXPECT_EQ(bp.smallCount() + bp.largeCount(), 0);
}

struct Collect final : btBroadphaseRayCallback {
  std::set<const btBroadphaseProxy*> seen;
  bool process(const btBroadphaseProxy* p) override {
    seen.insert(p);
    return true;
  }
};

TEST_F(GridBroadphaseWorld, SearchesOfferEveryObjectTheyMeet) {
  for (int i = 0; i < 300; ++i) Make();
  for (int step = 0; step < 20; ++step) Step();
  int offeredInAll = 0;
  for (int q = 0; q < 6000; ++q) {
    // A box search.
    btVector3 lo, hi;
    RandomBox(lo, hi);
    Collect box;
    bp.aabbTest(lo, hi, box);
    for (const Thing& t : things) {
      btVector3 flo, fhi;
      const bool placed = bp.FatBounds(t.proxy, flo, fhi);
      if (Finite(t.lo, t.hi) && Overlap(lo, hi, t.lo, t.hi)) {
        EXPECT_TRUE(box.seen.count(t.proxy)) << "box " << q;
      }
      // Nothing is offered that the search could not meet.
      if (box.seen.count(t.proxy)) {
        EXPECT_TRUE(placed && Overlap(lo, hi, flo, fhi)) << "box " << q;
      }
    }
    // A ray or a sweep: short, long, straight down, along an axis, or corner to corner.
    btVector3 from(U(-90, 90), U(-2, 12), U(-90, 90)), to;
    const int kind = q % 5;
    if (kind == 0) {
      // Short, beside something (as a character's sweeps are).
      const Thing& near = things[static_cast<size_t>(q) % things.size()];
      if (Finite(near.lo, near.hi)) from = (near.lo + near.hi) * 0.5f + btVector3(U(-5, 5), U(-1, 1), U(-5, 5));
      to = from + btVector3(U(-3, 3), U(-3, 3), U(-3, 3));
    }
    if (kind == 1) to = btVector3(U(-400, 400), U(-2, 12), U(-400, 400));
    if (kind == 2) to = from - btVector3(0, U(1, 30), 0);
    if (kind == 3) to = from + btVector3(U(-150, 150), 0, 0);
    if (kind == 4) to = -from;
    const btVector3 sweepHalf = (q % 2) ? btVector3(U(0, 2.5f), U(0, 1), U(0, 2.5f)) : btVector3(0, 0, 0);
    Collect ray;
    const btVector3 dir = (to - from).normalized();
    ray.m_rayDirectionInverse.setValue(dir[0] == 0 ? BT_LARGE_FLOAT : 1 / dir[0], dir[1] == 0 ? BT_LARGE_FLOAT : 1 / dir[1],
                                       dir[2] == 0 ? BT_LARGE_FLOAT : 1 / dir[2]);
    for (int i = 0; i < 3; ++i) ray.m_signs[i] = ray.m_rayDirectionInverse[i] < 0;
    ray.m_lambda_max = dir.dot(to - from);
    bp.rayTest(from, to, ray, -sweepHalf, sweepHalf);
    for (const Thing& t : things) {
      if (!Finite(t.lo, t.hi)) continue;
      btScalar param = 1;
      btVector3 normal;
      btVector3 lo2 = t.lo - sweepHalf, hi2 = t.hi + sweepHalf;
      const bool inside = TestPointAgainstAabb2(lo2, hi2, from);
      if (inside || btRayAabb(from, to, lo2, hi2, param, normal)) {
        EXPECT_TRUE(ray.seen.count(t.proxy)) << "ray " << q << " kind " << kind;
        ++offeredInAll;
      }
    }
  }
  EXPECT_GT(offeredInAll, 100);
  // Rays of no length, too long for the grid, or not finite offer what they can and never fail.
  const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 1e30f;
  const btVector3 odd[][2] = {{btVector3(1, 1, 1), btVector3(1, 1, 1)},
                              {btVector3(-huge, 0, -huge), btVector3(huge, 0, huge)},
                              {btVector3(0, 0, 0), btVector3(nan, 0, 0)}};
  for (const auto& r : odd) {
    Collect ray;
    ray.m_rayDirectionInverse.setValue(1, 1, 1);
    ray.m_signs[0] = ray.m_signs[1] = ray.m_signs[2] = 0;
    ray.m_lambda_max = (r[1] - r[0]).length();
    bp.rayTest(r[0], r[1], ray);
    Collect box;
    bp.aabbTest(r[0], r[1], box);
  }
}

// The pose sync holds the broad phase while it moves everything and sorts the moved ones after:
// the pair cache then ends each step exactly as if each move had been sorted at once, pairs in
// the same order (the order contacts are reported in follows it), and anything read in the middle
// of the moves (here the pair cache, a box search and fat bounds) sees the moves made so far.
TEST_F(GridBroadphaseWorld, HeldMovesEndAsMovesSortedAtOnce) {
  GridBroadphase held;
  bp.setVelocityPrediction(0.25f);
  held.setVelocityPrediction(0.25f);
  std::vector<btBroadphaseProxy*> mirror;
  for (int i = 0; i < 300; ++i) {
    Make();
    mirror.push_back(held.createProxy(things.back().lo, things.back().hi, 0, nullptr, 1, -1, nullptr));
  }
  auto pairsOf = [](GridBroadphase& b) {
    std::vector<std::pair<int, int>> v;
    btBroadphasePairArray& a = b.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < a.size(); ++i) v.emplace_back(a[i].m_pProxy0->m_uniqueId, a[i].m_pProxy1->m_uniqueId);
    return v;
  };
  auto move = [&](size_t i, const btVector3& lo, const btVector3& hi) {
    Set(things[i], lo, hi);
    held.setAabb(mirror[i], lo, hi, nullptr);
  };
  for (int step = 1; step <= 60; ++step) {
    held.DeferSorts();
    for (size_t i = 0; i < things.size(); ++i) {
      if (Chance(0.97f)) {
        const btVector3 d(U(-0.3f, 0.3f), U(-0.02f, 0.02f), U(-0.3f, 0.3f));
        move(i, things[i].lo + d, things[i].hi + d);
      } else {
        btVector3 lo, hi;
        RandomBox(lo, hi);
        move(i, lo, hi);
      }
      if (i % 50 == 7) {
        // Moved again before the sort: the first move is sorted first.
        const btVector3 d(U(-1, 1), 0, U(-1, 1));
        move(i, things[i].lo + d, things[i].hi + d);
      }
      if (i == things.size() / 2) {
        ASSERT_EQ(pairsOf(held), pairsOf(bp)) << "the pairs in the middle of step " << step;
        btVector3 lo, hi, alo, ahi, blo, bhi;
        RandomBox(lo, hi);
        Collect a, b;
        held.aabbTest(lo, hi, a);
        bp.aabbTest(lo, hi, b);
        std::set<int> ida, idb;
        for (const btBroadphaseProxy* p : a.seen) ida.insert(p->m_uniqueId);
        for (const btBroadphaseProxy* p : b.seen) idb.insert(p->m_uniqueId);
        EXPECT_EQ(ida, idb) << "a box search in the middle of step " << step;
        ASSERT_EQ(held.FatBounds(mirror[i], alo, ahi), bp.FatBounds(things[i].proxy, blo, bhi));
        EXPECT_EQ(alo, blo);
        EXPECT_EQ(ahi, bhi);
      }
    }
    held.SortDeferred();
    ASSERT_EQ(pairsOf(held), pairsOf(bp)) << "step " << step;
  }
  EXPECT_GT(bp.getOverlappingPairCache()->getNumOverlappingPairs(), 50);
}

}  // namespace
}  // namespace bw
