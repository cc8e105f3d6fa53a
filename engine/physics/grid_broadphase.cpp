#include "engine/physics/grid_broadphase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btAlignedAllocator.h>

namespace bw::physics_detail {

struct GridBroadphase::Proxy : btBroadphaseProxy {
  Proxy(const btVector3& lo, const btVector3& hi, void* user, int group, int mask)
      : btBroadphaseProxy(lo, hi, user, group, mask) {}
  int index = -1;
  int cell = -1;  // in the grid: its cell, and its place in the cell's list
  int slot = -1;
  int cx = 0, cz = 0;  // the cell's coordinates
  btDbvtNode* leaf = nullptr;  // in the tree
  bool pending = false;        // a move kept while sorts are deferred
};

// Bullet's hashed pair cache, but an object that leaves the world has its pairs' algorithms
// freed from its neighbours, not from a pass over every pair in the world.
class GridBroadphase::PairCache final : public btHashedOverlappingPairCache {
 public:
  explicit PairCache(GridBroadphase* owner) : owner_(owner) {}
  void cleanProxyFromPairs(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    owner_->CleanPairsOf(proxy, dispatcher);
  }

 private:
  GridBroadphase* owner_;
};

namespace {

constexpr float kHalf = GridBroadphase::kCell * 0.5f;
constexpr int kCoordLimit = 1 << 28;

// A leaf of the tree hands its proxy's index to a callable.
template <class F>
struct TreeCollect final : btDbvt::ICollide {
  F& f;
  explicit TreeCollect(F& fn) : f(fn) {}
  void Process(const btDbvtNode* leaf) override { f(static_cast<int>(reinterpret_cast<intptr_t>(leaf->data))); }
};

}  // namespace

GridBroadphase::GridBroadphase() {
  void* mem = btAlignedAlloc(sizeof(PairCache), 16);
  pairs_ = new (mem) PairCache(this);
  table_.assign(256, 0);
}

GridBroadphase::~GridBroadphase() {
  for (Proxy* p : proxies_) delete p;
  pairs_->~btOverlappingPairCache();
  btAlignedFree(pairs_);
}

GridBroadphase::Box GridBroadphase::BoxOf(const btVector3& lo, const btVector3& hi) {
  return Box{{lo.x(), lo.y(), lo.z()}, {hi.x(), hi.y(), hi.z()}};
}

bool GridBroadphase::Finite(const Box& b) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(b.lo[i]) || !std::isfinite(b.hi[i])) return false;
  return true;
}

bool GridBroadphase::Overlap(const Box& a, const Box& b) {
  return a.lo[0] <= b.hi[0] && a.hi[0] >= b.lo[0] && a.lo[1] <= b.hi[1] && a.hi[1] >= b.lo[1] &&
         a.lo[2] <= b.hi[2] && a.hi[2] >= b.lo[2];
}

bool GridBroadphase::Inside(const Box& inner, const Box& outer) {
  return inner.lo[0] >= outer.lo[0] && inner.lo[1] >= outer.lo[1] && inner.lo[2] >= outer.lo[2] &&
         inner.hi[0] <= outer.hi[0] && inner.hi[1] <= outer.hi[1] && inner.hi[2] <= outer.hi[2];
}

int GridBroadphase::Coord(float v) {
  // Monotonic in v, so a centre inside a search's reach always falls in a cell the search reads.
  // Far out (and not a number) stays within the coordinates a key holds.
  constexpr float kPerCell = 1.0f / kCell, kLimit = static_cast<float>(kCoordLimit);
  const float x = v * kPerCell;
  if (!(x > -kLimit)) return -kCoordLimit;
  if (!(x < kLimit)) return kCoordLimit;
  return static_cast<int>(std::floor(x));
}

int64_t GridBroadphase::Key(int cx, int cz) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cz));
}

namespace {
size_t Hash(int64_t key, size_t mask) {
  return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}
}  // namespace

int GridBroadphase::FindCell(int cx, int cz) const {
  const int64_t key = Key(cx, cz);
  const size_t mask = table_.size() - 1;
  for (size_t i = Hash(key, mask);; i = (i + 1) & mask) {
    const int e = table_[i];
    if (e == 0) return -1;
    if (cells_[static_cast<size_t>(e - 1)].key == key) return e - 1;
  }
}

int GridBroadphase::MakeCell(int cx, int cz) {
  if (const int c = FindCell(cx, cz); c >= 0) return c;
  if ((cells_.size() + 1) * 2 > table_.size()) {
    // Grow the table, keeping it at most half full.
    std::vector<int> bigger(table_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (size_t c = 0; c < cells_.size(); ++c) {
      size_t i = Hash(cells_[c].key, mask);
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = static_cast<int>(c) + 1;
    }
    table_.swap(bigger);
  }
  const int64_t key = Key(cx, cz);
  cells_.push_back(Cell{key, {}});
  const size_t mask = table_.size() - 1;
  size_t i = Hash(key, mask);
  while (table_[i] != 0) i = (i + 1) & mask;
  table_[i] = static_cast<int>(cells_.size());
  return static_cast<int>(cells_.size()) - 1;
}

bool GridBroadphase::Small(const Box& b) { return b.hi[0] - b.lo[0] <= kCell && b.hi[2] - b.lo[2] <= kCell; }

void GridBroadphase::CentreCell(const Box& b, int& cx, int& cz) {
  cx = Coord((b.lo[0] + b.hi[0]) * 0.5f);
  cz = Coord((b.lo[2] + b.hi[2]) * 0.5f);
}

void GridBroadphase::Place(Proxy* p) {
  const Box& b = boxes_[static_cast<size_t>(p->index)];
  Where& w = where_[static_cast<size_t>(p->index)];
  if (!Finite(b)) {
    w = Where::Nowhere;
    return;
  }
  if (!Small(b)) {
    w = Where::Large;
    const btDbvtVolume v = btDbvtVolume::FromMM(btVector3(b.lo[0], b.lo[1], b.lo[2]), btVector3(b.hi[0], b.hi[1], b.hi[2]));
    p->leaf = tree_.insert(v, reinterpret_cast<void*>(static_cast<intptr_t>(p->index)));
    ++largeCount_;
    return;
  }
  w = Where::Small;
  CentreCell(b, p->cx, p->cz);
  const int c = MakeCell(p->cx, p->cz);
  auto& members = cells_[static_cast<size_t>(c)].members;
  p->cell = c;
  p->slot = static_cast<int>(members.size());
  members.push_back(Entry{b, p->index});
  ++smallCount_;
}

void GridBroadphase::Unplace(Proxy* p) {
  Where& w = where_[static_cast<size_t>(p->index)];
  if (w == Where::Large) {
    tree_.remove(p->leaf);
    p->leaf = nullptr;
    --largeCount_;
  } else if (w == Where::Small) {
    auto& members = cells_[static_cast<size_t>(p->cell)].members;
    const Entry last = members.back();
    members[static_cast<size_t>(p->slot)] = last;
    proxies_[static_cast<size_t>(last.index)]->slot = p->slot;
    members.pop_back();
    p->cell = p->slot = -1;
    --smallCount_;
  }
  w = Where::Nowhere;
}

template <class F>
void GridBroadphase::EachSmall(F&& f) {
  for (const Cell& c : cells_)
    for (const Entry& e : c.members) f(e.index, e.box);
}

template <class F>
void GridBroadphase::Near(const Box& region, int skip, F&& f) {
  if (!Finite(region)) return;
  auto visit = [&](int i, const Box& b) {
    if (i != skip) f(i, b);
  };
  if (smallCount_ > 0) {
    // A small object's centre lies at most half a cell inside its bounds.
    const int x0 = Coord(region.lo[0] - kHalf), x1 = Coord(region.hi[0] + kHalf);
    const int z0 = Coord(region.lo[2] - kHalf), z1 = Coord(region.hi[2] + kHalf);
    const double span = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(z1) - z0 + 1);
    if (span > static_cast<double>(smallCount_) + 16) {
      EachSmall(visit);
    } else {
      for (int cx = x0; cx <= x1; ++cx)
        for (int cz = z0; cz <= z1; ++cz)
          if (const int c = FindCell(cx, cz); c >= 0)
            for (const Entry& e : cells_[static_cast<size_t>(c)].members) visit(e.index, e.box);
    }
  }
  if (largeCount_ > 0) {
    const btDbvtVolume v = btDbvtVolume::FromMM(btVector3(region.lo[0], region.lo[1], region.lo[2]),
                                                btVector3(region.hi[0], region.hi[1], region.hi[2]));
    auto byIndex = [&](int i) { visit(i, boxes_[static_cast<size_t>(i)]); };
    TreeCollect<decltype(byIndex)> collect(byIndex);
    tree_.collideTVNoStackAlloc(tree_.m_root, v, TreeStack(), collect);
    --treeDepth_;
  }
}

btNodeStack& GridBroadphase::TreeStack() {
  if (treeDepth_ >= treeStacks_.size()) treeStacks_.emplace_back();
  return treeStacks_[treeDepth_++];
}

void GridBroadphase::Resort(Proxy* p, const Box& n, btDispatcher* dispatcher) {
  const size_t idx = static_cast<size_t>(p->index);
  const bool before = where_[idx] != Where::Nowhere;
  const Box o = boxes_[idx];
  bool sameCell = false;
  if (where_[idx] == Where::Small && Finite(n) && Small(n)) {
    int cx = 0, cz = 0;
    CentreCell(n, cx, cz);
    sameCell = cx == p->cx && cz == p->cz;
  }
  if (sameCell) {
    // Still in its cell: its bounds change in place.
    boxes_[idx] = n;
    cells_[static_cast<size_t>(p->cell)].members[static_cast<size_t>(p->slot)].box = n;
  } else {
    Unplace(p);
    boxes_[idx] = n;
    Place(p);
  }
  const bool now = where_[idx] != Where::Nowhere;
  if (!before && !now) return;
  Box region = now ? n : o;
  if (before && now)
    for (int i = 0; i < 3; ++i) {
      region.lo[i] = std::min(o.lo[i], n.lo[i]);
      region.hi[i] = std::max(o.hi[i], n.hi[i]);
    }
  // The pairs of p are those whose fat bounds overlap p's: gained where they overlap now and did
  // not before, lost where they did and do not now.
  Near(region, p->index, [&](int i, const Box& q) {
    const bool was = before && Overlap(o, q), is = now && Overlap(n, q);
    if (is == was) return;
    Proxy* other = proxies_[static_cast<size_t>(i)];
    if (is)
      pairs_->addOverlappingPair(p, other);
    else
      pairs_->removeOverlappingPair(p, other, dispatcher);
  });
}

void GridBroadphase::FlushPending() {
  // By index: a sort adds and removes pairs only, and keeps no move of its own.
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Pending& e = pending_[i];
    e.proxy->pending = false;
    Resort(e.proxy, e.box, e.dispatcher);
  }
  pending_.clear();
}

btBroadphaseProxy* GridBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                               void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                               btDispatcher* dispatcher) {
  Flush();
  auto* p = new Proxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  p->m_uniqueId = ++gid_;
  if (freeIndices_.empty()) {
    p->index = static_cast<int>(proxies_.size());
    proxies_.push_back(p);
    boxes_.push_back(Box{});
    where_.push_back(Where::Nowhere);
  } else {
    p->index = freeIndices_.back();
    freeIndices_.pop_back();
    proxies_[static_cast<size_t>(p->index)] = p;
    where_[static_cast<size_t>(p->index)] = Where::Nowhere;
  }
  // Taken in with its exact bounds, as an object that appears or jumps somewhere.
  Resort(p, BoxOf(aabbMin, aabbMax), dispatcher);
  return p;
}

template <class F>
void GridBroadphase::EachPairOf(Proxy* p, F&& f) {
  const size_t idx = static_cast<size_t>(p->index);
  if (where_[idx] == Where::Nowhere) return;
  // Its pairs are with the objects whose fat bounds overlap its own.
  const Box o = boxes_[idx];
  Near(o, p->index, [&](int i, const Box& q) {
    if (Overlap(o, q)) f(proxies_[static_cast<size_t>(i)]);
  });
}

void GridBroadphase::CleanPairsOf(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  auto* p = static_cast<Proxy*>(proxy);
  EachPairOf(p, [&](Proxy* other) {
    if (btBroadphasePair* pair = pairs_->findPair(p, other)) pairs_->cleanOverlappingPair(*pair, dispatcher);
  });
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  Flush();
  auto* p = static_cast<Proxy*>(proxy);
  EachPairOf(p, [&](Proxy* other) { pairs_->removeOverlappingPair(p, other, dispatcher); });
  Unplace(p);
  proxies_[static_cast<size_t>(p->index)] = nullptr;
  freeIndices_.push_back(p->index);
  delete p;
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                             btDispatcher* dispatcher) {
  auto* p = static_cast<Proxy*>(proxy);
  if (p->pending) Flush();  // moved twice while held: the first move first
  const size_t idx = static_cast<size_t>(p->index);
  const Box b = BoxOf(aabbMin, aabbMax);
  const bool placed = where_[idx] != Where::Nowhere;
  if (placed && Inside(b, boxes_[idx])) {
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    return;
  }
  Box n = b;
  if (placed && Overlap(b, boxes_[idx])) {
    // Moving (not jumping): some room on every side, and part of its size ahead in the way it went.
    const btVector3 delta = aabbMin - p->m_aabbMin;
    const btVector3 ahead = (p->m_aabbMax - p->m_aabbMin) * (0.5f * prediction_);
    for (int i = 0; i < 3; ++i) {
      n.lo[i] -= kMargin;
      n.hi[i] += kMargin;
      if (delta[i] < 0)
        n.lo[i] -= ahead[i];
      else
        n.hi[i] += ahead[i];
    }
  }
  p->m_aabbMin = aabbMin;
  p->m_aabbMax = aabbMax;
  if (deferring_) {
    pending_.push_back(Pending{p, n, dispatcher});
    p->pending = true;
    return;
  }
  Resort(p, n, dispatcher);
}

void GridBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

bool GridBroadphase::Contains(const btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi) const {
  const auto* p = static_cast<const Proxy*>(proxy);
  if (p->pending) const_cast<GridBroadphase*>(this)->Flush();
  const size_t idx = static_cast<size_t>(p->index);
  return where_[idx] != Where::Nowhere && Inside(BoxOf(lo, hi), boxes_[idx]);
}

bool GridBroadphase::FatBounds(const btBroadphaseProxy* proxy, btVector3& lo, btVector3& hi) const {
  const auto* p = static_cast<const Proxy*>(proxy);
  if (p->pending) const_cast<GridBroadphase*>(this)->Flush();
  const size_t idx = static_cast<size_t>(p->index);
  if (where_[idx] == Where::Nowhere) return false;
  const Box& b = boxes_[idx];
  lo.setValue(b.lo[0], b.lo[1], b.lo[2]);
  hi.setValue(b.hi[0], b.hi[1], b.hi[2]);
  return true;
}

void GridBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  Flush();
  const Box region = BoxOf(aabbMin, aabbMax);
  Near(region, -1, [&](int i, const Box& q) {
    if (Overlap(region, q)) callback.process(proxies_[static_cast<size_t>(i)]);
  });
}

void GridBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& cb,
                             const btVector3& aabbMin, const btVector3& aabbMax) {
  Flush();
  // The tree first, with the way the tree broad phase tests its leaves.
  if (largeCount_ > 0) {
    auto visit = [&](int i) { cb.process(proxies_[static_cast<size_t>(i)]); };
    TreeCollect<decltype(visit)> collect(visit);
    tree_.rayTestInternal(tree_.m_root, rayFrom, rayTo, cb.m_rayDirectionInverse, cb.m_signs, cb.m_lambda_max, aabbMin,
                          aabbMax, TreeStack(), collect);
    --treeDepth_;
  }
  if (smallCount_ == 0) return;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(rayFrom[i]) || !std::isfinite(rayTo[i]) || !std::isfinite(aabbMin[i]) ||
        !std::isfinite(aabbMax[i]))
      return;
  // A candidate: its fat bounds, grown by the swept shape's, against the ray so far.
  auto test = [&](int i, const Box& b) {
    btVector3 bounds[2] = {btVector3(b.lo[0], b.lo[1], b.lo[2]) - aabbMax, btVector3(b.hi[0], b.hi[1], b.hi[2]) - aabbMin};
    btScalar tmin = 0;
    if (btRayAabb2(rayFrom, cb.m_rayDirectionInverse, cb.m_signs, bounds, tmin, 0, cb.m_lambda_max))
      cb.process(proxies_[static_cast<size_t>(i)]);
  };
  // The callback's reach is a distance along the ray's direction: as a share of the ray here.
  const btVector3 d = rayTo - rayFrom;
  const float length = d.length();
  float reach = length > 0 ? cb.m_lambda_max / length : 0.0f;
  if (!(reach >= 0)) reach = 0;
  if (!(reach <= 1)) reach = 1;
  const float fx = rayFrom.x(), fz = rayFrom.z();
  const float dx = d.x(), dz = d.z();
  // The columns of cells the swept ray can meet a small object's centre in, and in each column
  // the rows the ray passes over while it is there.
  const float ex = std::min(fx, fx + dx * reach), ox = std::max(fx, fx + dx * reach);
  const int x0 = Coord(ex + aabbMin.x() - kHalf), x1 = Coord(ox + aabbMax.x() + kHalf);
  if (static_cast<double>(x1) - x0 + 1 > static_cast<double>(smallCount_) + 16) {
    EachSmall(test);
    return;
  }
  // Gather the rows of every column first: a ray over more cells than there are objects reads
  // every object instead.
  struct Column {
    int cx, z0, z1;
  };
  std::vector<Column> columns;
  columns.reserve(static_cast<size_t>(x1 - x0 + 1));
  double cellsAll = 0;
  for (int cx = x0; cx <= x1; ++cx) {
    // Ray positions along x from which a centre in this column is in reach.
    const float u0 = static_cast<float>(cx) * kCell - kHalf - aabbMax.x();
    const float u1 = static_cast<float>(cx + 1) * kCell + kHalf - aabbMin.x();
    float l0 = 0, l1 = reach;
    if (std::fabs(dx) < 1e-12f) {
      if (fx < u0 || fx > u1) continue;
    } else {
      float a = (u0 - fx) / dx, b = (u1 - fx) / dx;
      if (a > b) std::swap(a, b);
      l0 = std::max(l0, a);
      l1 = std::min(l1, b);
      if (l0 > l1) continue;
    }
    const float za = fz + dz * l0, zb = fz + dz * l1;
    const int z0 = Coord(std::min(za, zb) + aabbMin.z() - kHalf), z1 = Coord(std::max(za, zb) + aabbMax.z() + kHalf);
    columns.push_back({cx, z0, z1});
    cellsAll += static_cast<double>(z1) - z0 + 1;
  }
  if (cellsAll > static_cast<double>(smallCount_) + 16) {
    EachSmall(test);
    return;
  }
  for (const Column& c : columns)
    for (int cz = c.z0; cz <= c.z1; ++cz)
      if (const int cell = FindCell(c.cx, cz); cell >= 0)
        for (const Entry& e : cells_[static_cast<size_t>(cell)].members) test(e.index, e.box);
}

void GridBroadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin.setValue(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
  aabbMax.setValue(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
}

}  // namespace bw::physics_detail
