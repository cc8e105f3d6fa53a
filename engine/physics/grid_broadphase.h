// The broad phase of the physics world: which objects' bounds overlap, kept as pairs in Bullet's
// pair cache, and the candidates of ray, sweep and box queries.
//
// Most objects of a game world are small (characters, their triggers, items, props) and many of
// them move every step. They live in a hashed grid over the ground plane: each in the cell of its
// bounds' centre, so that moving costs nothing until the centre crosses into another cell, and a
// search reads only the cells near what it looks for. Bounds wider than a cell along the ground
// (buildings, floors, terrain, room triggers) live in a bounding-volume tree of their own.
//
// An object is sorted with some room around its exact bounds (its "fat" bounds): a few
// centimetres, and part of its size ahead in the way it moves. While its exact bounds stay inside
// the fat ones, a move is free. When they leave them it is sorted again, and the pairs it gains or
// loses are settled then, from its neighbours' fat bounds, so the cache holds exactly the pairs
// whose fat bounds overlap (among those the pair filter lets in).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace bw::physics_detail {

class GridBroadphase final : public btBroadphaseInterface {
 public:
  // Cell size along the ground, in metres; also the widest a "small" object may be.
  static constexpr float kCell = 6.0f;
  // Room kept around the exact bounds on every side when an object is sorted again.
  static constexpr float kMargin = 0.05f;

  GridBroadphase();
  ~GridBroadphase() override;
  GridBroadphase(const GridBroadphase&) = delete;
  GridBroadphase& operator=(const GridBroadphase&) = delete;

  // The share of an object's half size its fat bounds reach ahead in the way it moved.
  void setVelocityPrediction(float p) { prediction_ = p; }
  // Whether the bounds lo..hi lie within the proxy's fat bounds (a move inside them is free).
  bool Contains(const btBroadphaseProxy* proxy, const btVector3& lo, const btVector3& hi) const;
  // The fat bounds; false for an object with bounds that are not finite (it has no pairs).
  bool FatBounds(const btBroadphaseProxy* proxy, btVector3& lo, btVector3& hi) const;
  // From DeferSorts(), a move that sorts an object again is kept, and carried out with the others at
  // SortDeferred(), in the order they came (or sooner, before anything else reads the broad phase or its
  // pairs). A pose sync then sorts all that moved in one run over the grid and the pair cache, which
  // stay in the processor's cache for the run, instead of one object between every other one's work.
  void DeferSorts() { deferring_ = true; }
  void SortDeferred() {
    Flush();
    deferring_ = false;
  }
  // How many objects are in the grid and how many in the tree.
  int smallCount() const { return smallCount_; }
  int largeCount() const { return largeCount_; }

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  // Pairs are settled as objects are sorted: nothing is left for the step.
  void calculateOverlappingPairs(btDispatcher*) override {}
  btOverlappingPairCache* getOverlappingPairCache() override {
    Flush();
    return pairs_;
  }
  const btOverlappingPairCache* getOverlappingPairCache() const override {
    const_cast<GridBroadphase*>(this)->Flush();  // the pairs as they are once the kept moves are done
    return pairs_;
  }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void printStats() override {}

 private:
  struct Proxy;
  class PairCache;
  struct Box {
    float lo[3], hi[3];
  };
  enum class Where : uint8_t { Nowhere, Small, Large };
  // A cell's members with their fat bounds beside them, so that a search reads a cell in a row.
  struct Entry {
    Box box;
    int index;
  };
  struct Cell {
    int64_t key;
    std::vector<Entry> members;
  };

  static Box BoxOf(const btVector3& lo, const btVector3& hi);
  static bool Finite(const Box& b);
  static bool Overlap(const Box& a, const Box& b);
  static bool Inside(const Box& inner, const Box& outer);
  static int Coord(float v);
  static int64_t Key(int cx, int cz);

  int FindCell(int cx, int cz) const;
  int MakeCell(int cx, int cz);
  // Whether bounds fit the grid (no wider than a cell along the ground), and the cell of their
  // centre.
  static bool Small(const Box& b);
  static void CentreCell(const Box& b, int& cx, int& cz);
  void Place(Proxy* p);
  void Unplace(Proxy* p);
  // Calls f(other) for each object p has a pair with (or would, but for the pair filter).
  template <class F>
  void EachPairOf(Proxy* p, F&& f);
  // Frees the collision algorithms of p's pairs (before p leaves the world), reading only its
  // neighbours' pairs.
  void CleanPairsOf(btBroadphaseProxy* p, btDispatcher* dispatcher);
  // Sorts p again with fat bounds n and settles the pairs it gains and loses.
  void Resort(Proxy* p, const Box& n, btDispatcher* dispatcher);
  // Calls f(index, fat bounds) once for each placed proxy (other than skip) that may overlap
  // region: those in the grid cells near it, and those in the tree whose bounds overlap it.
  template <class F>
  void Near(const Box& region, int skip, F&& f);
  template <class F>
  void EachSmall(F&& f);
  // Carries out the kept moves.
  void Flush() {
    if (!pending_.empty()) FlushPending();
  }
  void FlushPending();

  btOverlappingPairCache* pairs_ = nullptr;
  float prediction_ = 0;
  int gid_ = 0;
  std::vector<Proxy*> proxies_;  // by index; null where free
  std::vector<Box> boxes_;       // fat bounds by index
  std::vector<Where> where_;     // by index
  std::vector<int> freeIndices_;
  std::vector<Cell> cells_;
  std::vector<int> table_;  // open addressing: cell index + 1, 0 empty
  int smallCount_ = 0, largeCount_ = 0;
  struct Pending {
    Proxy* proxy;
    Box box;
    btDispatcher* dispatcher;
  };
  std::vector<Pending> pending_;
  bool deferring_ = false;
  btDbvt tree_;
  // Stacks for the tree's searches, kept from one search to the next so that a search allocates
  // nothing; one for each search running inside another's callback (a deque keeps them in place).
  std::deque<btNodeStack> treeStacks_;
  size_t treeDepth_ = 0;
  btNodeStack& TreeStack();
};

}  // namespace bw::physics_detail
