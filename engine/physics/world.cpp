#include "engine/physics/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/core/slabs.h"
#include "engine/core/time.h"
#include "engine/physics/trigger_overlap.h"

namespace bw::physics_detail {

namespace {

// Bullet's own allocations (collision objects, shapes, the arrays inside them) are made in the
// engine's slabs too, so that a crowd's collision objects lie one after another as its colliders
// do. Bullet frees a block without its size: a 16-byte head before the block holds it (and the
// alignment asked for). Installed before main, before anything of Bullet's is made.
struct BulletBlockHead {
  uint64_t size;   // of the whole allocation, head and padding included
  uint64_t align;  // as asked of the slabs
};
void* BulletAlloc(size_t size, int alignment) {
  const size_t align = std::max<size_t>(static_cast<size_t>(alignment), alignof(std::max_align_t));
  const size_t head = std::max(align, sizeof(BulletBlockHead));  // keeps the block aligned
  char* base = static_cast<char*>(slabs::Take(size + head, align));
  char* block = base + head;
  *reinterpret_cast<BulletBlockHead*>(block - sizeof(BulletBlockHead)) = {size + head, align};
  return block;
}
void BulletFree(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p);
  const BulletBlockHead h = *reinterpret_cast<const BulletBlockHead*>(block - sizeof(BulletBlockHead));
  const size_t head = std::max<size_t>(h.align, sizeof(BulletBlockHead));
  slabs::Give(block - head, h.size, h.align);
}
[[maybe_unused]] const bool g_bulletInSlabs = [] {
  btAlignedAllocSetCustomAligned(BulletAlloc, BulletFree);
  return true;
}();

// Asks for the cache lines of an object ahead of its use (a hint: never a read, never a fault).
inline void Prefetch(const void* p) { __builtin_prefetch(p, 0, 3); }
inline void PrefetchBytes(const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  for (size_t o = 0; o < n; o += 64) Prefetch(c + o);
  Prefetch(c + n - 1);
}

// The sizes from which the passes over records and pairs ask for memory ahead: below them (a
// campus with a few dozen characters) the data stays in the cache and asking costs more than it
// saves.
constexpr size_t kAskFromRecords = 640;
constexpr int kAskFromPairs = 3000;
// The same for the passes over pairs in contact and trigger hits (fewer than the broad phase pairs).
constexpr size_t kAskFromContacts = kAskFromPairs / 4;

// Where a collision object keeps its user pointer (the record), found once by looking for a
// pointer set on a probe object: the pair pass asks for that line of each object ahead.
size_t UserPointerOffset() {
  static const size_t offset = [] {
    btCollisionObject probe;
    static char mark;
    probe.setUserPointer(&mark);
    const char* bytes = reinterpret_cast<const char*>(&probe);
    for (size_t k = 0; k + sizeof(void*) <= sizeof probe; k += alignof(void*)) {
      void* v;
      std::memcpy(&v, bytes + k, sizeof v);
      if (v == &mark) return k;
    }
    return size_t{0};
  }();
  return offset;
}

std::unordered_map<const Runtime*, World*>& Worlds() {
  static std::unordered_map<const Runtime*, World*> m;
  return m;
}

// Decides which pairs of collision objects the broad phase keeps.
class PairFilter final : public btOverlapFilterCallback {
 public:
  explicit PairFilter(World* w) : w_(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return w_->ProxiesAllowed(p0, p1);
  }

 private:
  World* w_;
};

// The dispatcher, knowing its world: trigger pairs of shapes with an exact overlap test are settled
// by the world itself (no algorithm, no manifold, no contact point); every other pair goes through
// Bullet's own near callback.
class PairDispatcher final : public btCollisionDispatcher {
 public:
  PairDispatcher(btCollisionConfiguration* c, World* w) : btCollisionDispatcher(c), world_(w) {
    setNearCallback(&PairDispatcher::Near);
  }
  void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override {
    world_->BeginPairPass();
    if (info.m_deterministicOverlappingPairs) {
      btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
      return;
    }
    // The pairs in the cache's order, each through the near callback, as Bullet's pass over them
    // does (the callback keeps every pair). The proxies, collision objects and records a pair
    // reads are scattered: each is asked for some pairs ahead (proxies, then the objects they
    // name, then the records those name), one level of the chain a turn.
    btBroadphasePairArray& list = pairs->getOverlappingPairArray();
    // A small world's pairs stay in the cache from one step to the next: no need to ask.
    if (list.size() < kAskFromPairs) {
      btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
      return;
    }
    const size_t userAt = UserPointerOffset();
    constexpr int kProxies = 24, kObjects = 16, kRecs = 8;
    auto ask = [&](int j, int stage) {
      if (j >= list.size()) return;
      const btBroadphasePair& p = list[j];
      for (const btBroadphaseProxy* x : {p.m_pProxy0, p.m_pProxy1}) {
        if (stage == 0) {
          Prefetch(x);
          continue;
        }
        const char* o = static_cast<const char*>(x->m_clientObject);
        if (stage == 1) {
          Prefetch(o + userAt);
          continue;
        }
        if (const void* r = static_cast<const btCollisionObject*>(x->m_clientObject)->getUserPointer())
          PrefetchBytes(r, 192);
      }
    };
    for (int j = 0; j < kProxies; ++j) ask(j, 0);
    for (int j = 0; j < kObjects; ++j) ask(j, 1);
    for (int j = 0; j < kRecs; ++j) ask(j, 2);
    for (int i = 0; i < list.size(); ++i) {
      ask(i + kProxies, 0);
      ask(i + kObjects, 1);
      ask(i + kRecs, 2);
      Near(list[i], *this, info);
    }
  }

 private:
  static void Near(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const Rec* a = World::RecOf(o0);
    const Rec* b = World::RecOf(o1);
    // Triggers never sleep, so the pair always needs its test (as Bullet would find).
    if (a && b && !pair.m_algorithm && (a->kind == Kind::Trigger || b->kind == Kind::Trigger) &&
        static_cast<PairDispatcher&>(d).world_->TriggerPair(*a, *o0, *b, *o1))
      return;
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
  }
  World* world_;
};

// Bullet's world, told what the engine already keeps up to date. Sync() sets the pose and bounds of
// everything the game moves (static, kinematic and trigger objects) before each step, so the step
// refreshes the bounds of dynamic bodies only, and remembers the motion of kinematic bodies only,
// instead of visiting every object of the world twice more.
class StepWorld final : public btDiscreteDynamicsWorld {
 public:
  StepWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
            World* owner)
      : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}
  void updateAabbs() override { owner_->UpdateDynamicAabbs(); }

 protected:
  void saveKinematicState(btScalar dt) override { owner_->SaveKinematicStates(dt); }
  // With no dynamic body awake and none about to be woken, islands have nothing to join and the
  // solver nothing to solve.
  void calculateSimulationIslands() override {
    solve_ = m_actions.size() > 0 || owner_->NeedsSolver();
    if (solve_) btDiscreteDynamicsWorld::calculateSimulationIslands();
  }
  void solveConstraints(btContactSolverInfo& info) override {
    if (solve_) btDiscreteDynamicsWorld::solveConstraints(info);
  }

 private:
  bool solve_ = true;
  World* owner_;
};

// The body owning this collider's shape in the world, if it is registered.
Rigidbody* RegisteredBodyOf(const Collider* c) {
  if (c->shape() == Collider::Shape::Mover) return nullptr;
  for (const Transform* t = &c->gameObject()->transform(); t; t = t->parent()) {
    for (auto* b : t->gameObject()->GetComponents<Rigidbody>())
      if (b->isActiveAndEnabled()) return b;
  }
  return nullptr;
}

// A kinematic body takes the motion from its pose at the last step to its pose now. One that stands
// still (most characters in a lesson) has none, exactly: no need to work it out.
void SaveKinematic(btRigidBody& rb, float dt) {
  if (rb.getWorldTransform() == rb.getInterpolationWorldTransform()) {
    const btVector3 zero(0, 0, 0);
    if (rb.getLinearVelocity() != zero) rb.setLinearVelocity(zero);
    if (rb.getAngularVelocity() != zero) rb.setAngularVelocity(zero);
    rb.setInterpolationLinearVelocity(zero);
    rb.setInterpolationAngularVelocity(zero);
    return;
  }
  if (rb.getWorldTransform().getBasis() == rb.getInterpolationWorldTransform().getBasis()) {
    // Moved without turning (a character on a straight stretch): the motion is the move alone, and
    // no turn is worked out from the two orientations (which would take a little rounding for one).
    const btVector3 v = (rb.getWorldTransform().getOrigin() - rb.getInterpolationWorldTransform().getOrigin()) / dt;
    const btVector3 zero(0, 0, 0);
    rb.setLinearVelocity(v);
    if (rb.getAngularVelocity() != zero) rb.setAngularVelocity(zero);
    rb.setInterpolationLinearVelocity(v);
    rb.setInterpolationAngularVelocity(zero);
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    return;
  }
  rb.saveKinematicState(dt);
}

// The object's pose from its transform. Most offsets only shift the shape (a capsule's centre): the
// turn of the pose stays as it is, without a product of the two.
btTransform Placed(const Transform& t, const btTransform& offset) {
  btTransform pose = PoseOf(t);
  if (offset.getBasis() == btMatrix3x3::getIdentity()) {
    pose.setOrigin(pose(offset.getOrigin()));
    return pose;
  }
  return pose * offset;
}

bool SameScale(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

}  // namespace

bool Rec::dynamic() const { return kind == Kind::Body && obj && !obj->isStaticOrKinematicObject(); }

World::World(Runtime& rt) : rt_(rt) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<PairDispatcher>(config_.get(), this);
  RegisterSphereCapsule(*dispatcher_, sphereCapsule_, capsuleSphere_);
  RegisterSphereBox(*dispatcher_, sphereBox_, boxSphere_);
  broadphase_ = std::make_unique<GridBroadphase>();
  // Bounds in the broad phase reach a quarter of an object's size ahead in the way it moves, so a
  // walking character is sorted again (and its pairs settled) every few steps instead of every
  // other one.
  broadphase_->setVelocityPrediction(0.25f);
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dyn_ = std::make_unique<StepWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get(), this);
  dyn_->setGravity(ToBt(gravity));
  dyn_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<PairFilter>(this);
  dyn_->getPairCache()->setOverlapFilterCallback(filter_.get());
  for (auto& m : collideMask) m = 0xFFFFFFFFu;
  Worlds()[&rt] = this;
}

World::~World() { Shutdown(); }

World* World::Of(const Runtime* rt) {
  if (!rt) return nullptr;
  auto& m = Worlds();
  auto it = m.find(rt);
  return it == m.end() ? nullptr : it->second;
}

World* World::Current() { return Of(Runtime::Current()); }

void World::Shutdown() {
  if (!dyn_) return;
  for (Joint* j : joints_) {
    if (j->data_) {
      if (j->data_->c) dyn_->removeConstraint(j->data_->c.get());
      delete j->data_;
      j->data_ = nullptr;
    }
  }
  joints_.clear();
  for (auto& r : recs_) {
    for (Collider* c : r->colliders)
      if (c) {
        c->rec_ = nullptr;
        c->child_ = -1;
      }
    RemoveFromWorld(r.get());
    for (Transform* t : r->watches) t->SetWatchSlot(0);
  }
  recs_.clear();
  watched_.clear();
  freeWatched_.clear();
  pending_.clear();
  for (Rigidbody* b : bodies_) {
    delete b->data_;
    b->data_ = nullptr;
  }
  bodies_.clear();
  kinematicBodies_.clear();
  dynamicBodies_.clear();
  for (Collider* c : colliders_) c->registered_ = false;
  colliders_.clear();
  dirtyColliders_.clear();
  wheels_.clear();
  ClearContacts();
  auto& m = Worlds();
  auto it = m.find(&rt_);
  if (it != m.end() && it->second == this) m.erase(it);
  rt_.RemoveSystem(this);
  dyn_.reset();
  filter_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_.reset();
}

// --- rules ------------------------------------------------------------------------------

World::PairFacts World::FactsOf(const Rec& r) {
  PairFacts f;
  f.layerBits = r.layerBits;
  f.trigger = r.kind == Kind::Trigger;
  f.hasBody = r.hasBody();
  f.dynamic = r.dynamic();
  f.emptyBody = r.kind == Kind::Body && r.colliders.empty();
  f.body = r.body;
  return f;
}

bool World::FactsAllowed(const PairFacts& a, const PairFacts& b) const {
  if (a.body && a.body == b.body) return false;
  // A body without a collider of its own (carried, stowed) has an empty shape: it can never touch.
  if (a.emptyBody || b.emptyBody) return false;
  if (a.trigger || b.trigger) {
    if (!a.hasBody && !b.hasBody) return false;
  } else if (!a.dynamic && !b.dynamic) {
    return false;
  }
  for (uint32_t bits = a.layerBits; bits; bits &= bits - 1)
    if (collideMask[__builtin_ctz(bits)] & b.layerBits) return true;
  return false;
}

bool World::PairAllowed(const Rec& a, const Rec& b) const {
  if (&a == &b) return false;
  if (!FactsAllowed(FactsOf(a), FactsOf(b))) return false;
  if (!ignoredPairs_.empty() && a.colliders.size() == 1 && b.colliders.size() == 1 && a.colliders[0] &&
      b.colliders[0] && PairIgnored(a.colliders[0], b.colliders[0]))
    return false;
  return true;
}

bool World::ProxiesAllowed(const btBroadphaseProxy* p0, const btBroadphaseProxy* p1) const {
  const int i = p0->m_collisionFilterGroup - 1, j = p1->m_collisionFilterGroup - 1;
  const int n = static_cast<int>(facts_.size());
  if (!ignoredPairs_.empty() || i < 0 || j < 0 || i >= n || j >= n) {
    Rec* a = RecOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    Rec* b = RecOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return true;
    return PairAllowed(*a, *b);
  }
  // The same rules, on the facts kept when each record entered the world.
  return i != j && FactsAllowed(facts_[i], facts_[j]);
}

bool World::PairIgnored(const Collider* a, const Collider* b) const {
  if (ignoredPairs_.empty()) return false;
  uint64_t x = a->serial(), y = b->serial();
  if (x > y) std::swap(x, y);
  return ignoredPairs_.count({x, y}) > 0;
}

void World::IgnorePair(Collider* a, Collider* b, bool ignore) {
  if (!a || !b || a == b) return;
  uint64_t x = a->serial(), y = b->serial();
  if (x > y) std::swap(x, y);
  if (ignore) {
    ignoredPairs_.insert({x, y});
    // A pair that stops colliding ends its contact.
    EndContactsOf(a, [&](const PairKey& k) { return k.a == x && k.b == y; });
  } else {
    ignoredPairs_.erase({x, y});
  }
  if (Rec* r = a->rec_) RefreshPairs(r);
  if (Rec* r = b->rec_) RefreshPairs(r);
}

void World::IgnoreLayers(int a, int b, bool ignore) {
  if (a < 0 || a >= 32 || b < 0 || b >= 32) {
    Log::Error("IgnoreLayerCollision: layer out of range");
    return;
  }
  if (ignore) {
    collideMask[a] &= ~(1u << b);
    collideMask[b] &= ~(1u << a);
  } else {
    collideMask[a] |= 1u << b;
    collideMask[b] |= 1u << a;
  }
  RefreshAllPairs();
}

void World::SetGravity(const Vec3& g) {
  gravity = g;
  dyn_->setGravity(ToBt(g));
  for (Rigidbody* b : bodies_) {
    if (!b->data_ || !b->data_->rec) continue;
    btRigidBody* rb = b->data_->rec->rigid();
    rb->setGravity(b->useGravity && !b->isKinematic ? ToBt(g) : btVector3(0, 0, 0));
    rb->activate();
  }
}

void World::RefreshPairs(Rec* r) {
  if (!r || !r->inWorld) return;
  RemoveFromWorld(r);
  AddToWorld(r);
}

void World::RefreshAllPairs() {
  for (auto& r : recs_) RefreshPairs(r.get());
}

// --- records ------------------------------------------------------------------------------

Rec* World::NewRec(Kind k) {
  pollListDirty_ = true;
  recs_.push_back(std::make_unique<Rec>());
  Rec* r = recs_.back().get();
  r->kind = k;
  r->index = recs_.size() - 1;
  return r;
}

void World::FreeRec(Rec* r) {
  pollListDirty_ = true;
  size_t i = r->index;
  if (i >= recs_.size() || recs_[i].get() != r) return;
  while (!r->watches.empty()) UnwatchFor(r, r->watches.back());
  Unpend(r);
  if (i != recs_.size() - 1) {
    std::swap(recs_[i], recs_.back());
    recs_[i]->index = i;
  }
  recs_.pop_back();
}

void World::Watched::Add(Rec* r) {
  if (!recs[0]) recs[0] = r;
  else if (!recs[1]) recs[1] = r;
  else more.push_back(r);
}

bool World::Watched::Remove(Rec* r) {
  for (int i = 0; i < 2; ++i)
    if (recs[i] == r) {
      // The first two stay filled while there are more.
      if (!more.empty()) {
        recs[i] = more.back();
        more.pop_back();
      } else if (i == 0) {
        recs[0] = recs[1];
        recs[1] = nullptr;
      } else {
        recs[1] = nullptr;
      }
      return true;
    }
  auto it = std::find(more.begin(), more.end(), r);
  if (it == more.end()) return false;
  more.erase(it);
  return true;
}

void World::WatchFor(Rec* r, Transform* t) {
  uint32_t slot = t->watchSlot();
  if (slot == 0) {
    if (freeWatched_.empty()) {
      watched_.emplace_back();
      slot = static_cast<uint32_t>(watched_.size());
    } else {
      slot = freeWatched_.back();
      freeWatched_.pop_back();
    }
    t->SetWatchSlot(slot);
  }
  watched_[slot - 1].Add(r);
  r->watches.push_back(t);
}

void World::UnwatchFor(Rec* r, Transform* t) {
  if (auto w = std::find(r->watches.begin(), r->watches.end(), t); w != r->watches.end()) r->watches.erase(w);
  const uint32_t slot = t->watchSlot();
  if (slot == 0 || slot > watched_.size()) return;
  Watched& w = watched_[slot - 1];
  if (!w.Remove(r) || w.recs[0]) return;
  t->SetWatchSlot(0);
  w = Watched{};
  freeWatched_.push_back(slot);
}

void World::PendBelow(const Transform* t) {
  if (const uint32_t slot = t->watchSlot()) {
    const Watched& w = watched_[slot - 1];
    Pend(w.recs[0]);
    Pend(w.recs[1]);
    for (Rec* r : w.more) Pend(r);
  }
  if (t->watchedBelow())
    for (const Transform* c : t->children()) PendBelow(c);
}

void World::Unpend(Rec* r) {
  if (!r->pending) return;
  r->pending = false;
  pending_.erase(std::find(pending_.begin(), pending_.end(), r));
}

void World::AddToWorld(Rec* r) {
  if (r->inWorld || !r->obj) return;
  // The pair test's facts first: the broad phase looks for the object's pairs as it takes it in.
  if (freeFacts_.empty()) {
    r->facts = static_cast<int>(facts_.size());
    facts_.emplace_back();
  } else {
    r->facts = freeFacts_.back();
    freeFacts_.pop_back();
  }
  facts_[r->facts] = FactsOf(*r);
  const int group = r->facts + 1, mask = btBroadphaseProxy::AllFilter;
  if (btRigidBody* rb = r->rigid()) {
    dyn_->addRigidBody(rb, group, mask);
    if (r->body && (!r->body->useGravity || r->body->isKinematic)) rb->setGravity(btVector3(0, 0, 0));
  } else {
    dyn_->addCollisionObject(r->obj.get(), group, mask);
  }
  r->inWorld = true;
}

void World::RemoveFromWorld(Rec* r) {
  if (!r->inWorld) return;
  if (btRigidBody* rb = r->rigid())
    dyn_->removeRigidBody(rb);
  else
    dyn_->removeCollisionObject(r->obj.get());
  r->inWorld = false;
  if (r->facts >= 0) freeFacts_.push_back(r->facts);
  r->facts = -1;
}

// --- registration ---------------------------------------------------------------------------

void World::AddCollider(Collider* c) {
  if (c->registered_) return;
  c->registered_ = true;
  c->registration_ = ++registrations_;
  c->kind_ = c->shape();
  pollListDirty_ = true;
  colliders_.push_back(c);
  MarkDirty(c);
}

void World::RemoveCollider(Collider* c) {
  if (!c->registered_) return;
  pollListDirty_ = true;
  EndContacts(c);
  Detach(c);
  c->registered_ = false;
  if (c->dirty_) {
    auto it = std::find(dirtyColliders_.begin(), dirtyColliders_.end(), c);
    if (it != dirtyColliders_.end()) dirtyColliders_.erase(it);
  }
  c->dirty_ = false;
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}

void World::Detach(Collider* c) {
  pollListDirty_ = true;
  // Out of its body's list of colliders, whether built or not.
  if (Rigidbody* b = c->listedIn_) {
    c->listedIn_ = nullptr;
    if (b->data_) {
      auto& v = b->data_->colliders;
      auto it = std::find(v.begin(), v.end(), c);
      if (it != v.end()) {
        v.erase(it);
        b->data_->dirty = true;
        anyDirty_ = true;
      }
    }
  }
  Rec* r = c->rec_;
  if (!r) return;
  if (r->kind == Kind::Body) {
    for (auto& e : r->colliders)
      if (e == c) e = nullptr;
    // Its object may go before the body is built again.
    if (Transform* t = &c->gameObject()->transform(); t != r->transform) UnwatchFor(r, t);
    r->KeepProbe();
  } else {
    RemoveFromWorld(r);
    FreeRec(r);
  }
  c->rec_ = nullptr;
  c->child_ = -1;
}

void World::AddBody(Rigidbody* b) {
  if (b->data_) return;
  bodyListsDirty_ = true;
  b->data_ = new BodyData();
  bodies_.push_back(b);
  anyDirty_ = true;
  for (Collider* c : b->gameObject()->GetComponentsInChildren<Collider>(true))
    if (c->registered_) MarkDirty(c);
}

void World::RemoveBody(Rigidbody* b) {
  if (!b->data_) return;
  bodyListsDirty_ = true;
  DropBodyRec(b, true);
  for (Collider* c : b->data_->colliders) {
    c->listedIn_ = nullptr;
    MarkDirty(c);
  }
  delete b->data_;
  b->data_ = nullptr;
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
  // Triggers and colliders below it now belong to another body or to none.
  for (Collider* c : b->gameObject()->GetComponentsInChildren<Collider>(true))
    if (c->registered_) MarkDirty(c);
}

void World::DropBodyRec(Rigidbody* b, bool keepVelocity) {
  BodyData* d = b->data_;
  if (!d || !d->rec) return;
  bodyListsDirty_ = true;
  Rec* r = d->rec;
  btRigidBody* rb = r->rigid();
  if (keepVelocity && rb && !rb->isStaticOrKinematicObject()) {
    b->velocity_ = FromBt(rb->getLinearVelocity());
    b->angularVelocity_ = FromBt(rb->getAngularVelocity());
  }
  DropConstraintsOf(rb);
  for (Collider* c : r->colliders)
    if (c && c->rec_ == r) {
      c->rec_ = nullptr;
      c->child_ = -1;
    }
  RemoveFromWorld(r);
  FreeRec(r);
  d->rec = nullptr;
  d->hasPrev = false;
}

void World::AddWheel(WheelCollider* w) {
  if (std::find(wheels_.begin(), wheels_.end(), w) == wheels_.end()) wheels_.push_back(w);
}
void World::RemoveWheel(WheelCollider* w) { wheels_.erase(std::remove(wheels_.begin(), wheels_.end(), w), wheels_.end()); }

// --- building --------------------------------------------------------------------------------

void World::EnsureBuilt() {
  if (!anyDirty_ && !jointsDirty_) return;
  pollListDirty_ = true;
  int guard = 0;
  std::vector<Collider*>& batch = buildBatch_;
  while (anyDirty_ && guard++ < 4) {
    anyDirty_ = false;
    // The dirty ones in the order of the colliders' list (the order they were registered in). The
    // two lists trade places, each keeping its room for the next build.
    batch.clear();
    batch.swap(dirtyColliders_);
    std::sort(batch.begin(), batch.end(),
              [](const Collider* x, const Collider* y) { return x->registration_ < y->registration_; });
    for (Collider* c : batch) {
      c->dirty_ = false;
      Detach(c);
      Rigidbody* rb = RegisteredBodyOf(c);
      if (rb && !rb->data_) rb = nullptr;
      c->trigger_ = c->isTrigger;
      c->layer_ = c->gameObject()->layer();
      ShapeSignature(*c, c->kind_, c->sig_);
      if (rb && !c->isTrigger && c->shape() != Collider::Shape::Mesh) {
        rb->data_->colliders.push_back(c);
        c->listedIn_ = rb;
        rb->data_->dirty = true;
      } else {
        BuildStandalone(c, rb);
      }
    }
    for (Rigidbody* b : bodies_)
      if (b->data_->dirty) BuildBody(b);
  }
  if (jointsDirty_) BuildJoints();
}

void World::BuildStandalone(Collider* c, Rigidbody* attached) {
  Kind k = c->shape() == Collider::Shape::Mover ? Kind::Mover : c->isTrigger ? Kind::Trigger : Kind::Static;
  Rec* r = NewRec(k);
  r->body = attached;
  r->transform = &c->gameObject()->transform();
  r->scale = r->transform->lossyScale();
  btTransform local;
  r->shape = MakeShape(*c, r->scale, local, r);
  r->offset = local;
  r->colliders = {c};
  r->KeepProbe();
  r->layerBits = 1u << c->gameObject()->layer();
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(r->shape.get());
  obj->setWorldTransform(PoseOf(*r->transform) * local);
  obj->setFriction(c->friction);
  obj->setRestitution(c->bounciness);
  obj->setUserPointer(r);
  switch (k) {
    case Kind::Static:
      obj->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      obj->setActivationState(ISLAND_SLEEPING);
      break;
    case Kind::Trigger:
      obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      obj->setActivationState(DISABLE_DEACTIVATION);
      break;
    default:
      obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      obj->setActivationState(DISABLE_DEACTIVATION);
      break;
  }
  r->obj = std::move(obj);
  r->version = r->transform->version();
  WatchFor(r, r->transform);
  c->rec_ = r;
  c->child_ = 0;
  c->version_ = r->version;
  AddToWorld(r);
}

void World::BuildBody(Rigidbody* b) {
  BodyData* d = b->data_;
  DropBodyRec(b, true);
  d->dirty = false;
  bodyListsDirty_ = true;
  auto& cols = d->colliders;
  std::sort(cols.begin(), cols.end(), [](Collider* x, Collider* y) { return x->serial() < y->serial(); });
  Rec* r = NewRec(Kind::Body);
  r->body = b;
  r->transform = &b->gameObject()->transform();
  r->scale = r->transform->lossyScale();
  const btTransform bodyPose = PoseOf(*r->transform);
  r->layerBits = 0;
  if (cols.empty()) {
    r->shape = std::make_unique<btEmptyShape>();
    r->layerBits = 1u << b->gameObject()->layer();
  } else if (cols.size() == 1 && cols[0]->gameObject() == b->gameObject()) {
    btTransform local;
    r->shape = MakeShape(*cols[0], r->scale, local, r);
    r->offset = local;
  } else {
    auto comp = std::make_unique<btCompoundShape>();
    r->compound = true;
    const btTransform inv = bodyPose.inverse();
    for (Collider* c : cols) {
      const Transform& ct = c->gameObject()->transform();
      btTransform local;
      auto s = MakeShape(*c, ct.lossyScale(), local, r);
      comp->addChildShape(inv * PoseOf(ct) * local, s.get());
      r->childLocal.push_back(local);
      r->childShapes.push_back(std::move(s));
    }
    r->shape = std::move(comp);
  }
  // A body without colliders meets no query (it is built again when it gets some): nobody
  // needs to hear that it moved (a school bag in a hand moves with every step of its carrier).
  if (!cols.empty()) WatchFor(r, r->transform);
  for (size_t i = 0; i < cols.size(); ++i) {
    cols[i]->rec_ = r;
    cols[i]->child_ = static_cast<int>(i);
    cols[i]->version_ = cols[i]->gameObject()->transform().version();
    r->layerBits |= 1u << cols[i]->gameObject()->layer();
    if (Transform* t = &cols[i]->gameObject()->transform(); t != r->transform && r->compound) WatchFor(r, t);
  }
  r->colliders = cols;
  r->KeepProbe();

  const bool kin = b->isKinematic;
  float mass = kin ? 0.0f : std::max(b->mass, 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (!kin) {
    if (cols.empty())
      inertia = btVector3(mass, mass, mass) * 0.4f * 0.25f;
    else
      r->shape->calculateLocalInertia(mass, inertia);
  }
  btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, r->shape.get(), inertia);
  ci.m_startWorldTransform = bodyPose * r->offset;
  ci.m_friction = cols.empty() ? 0.6f : cols[0]->friction;
  ci.m_restitution = cols.empty() ? 0.0f : cols[0]->bounciness;
  ci.m_linearDamping = 0;
  ci.m_angularDamping = 0;
  auto rb = std::make_unique<btRigidBody>(ci);
  rb->setUserPointer(r);
  rb->setInterpolationWorldTransform(ci.m_startWorldTransform);
  int flags = rb->getCollisionFlags();
  if (kin) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setActivationState(DISABLE_DEACTIVATION);
  }
  if (cols.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rb->setCollisionFlags(flags);
  rb->setFlags(b->useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
  const int k = b->constraints;
  rb->setLinearFactor(btVector3((k & kFreezePositionX) ? 0 : 1, (k & kFreezePositionY) ? 0 : 1,
                                (k & kFreezePositionZ) ? 0 : 1));
  rb->setAngularFactor(btVector3((k & kFreezeRotationX) ? 0 : 1, (k & kFreezeRotationY) ? 0 : 1,
                                 (k & kFreezeRotationZ) ? 0 : 1));
  if (!kin) {
    rb->setLinearVelocity(ToBt(b->velocity_));
    rb->setAngularVelocity(ToBt(b->angularVelocity_));
    // Fast small bodies (thrown items, projectiles) sweep instead of tunnelling.
    btVector3 lo, hi;
    r->shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = hi - lo;
    float minExt = std::min(ext.x(), std::min(ext.y(), ext.z()));
    if (minExt > 0 && minExt < 1e6f) {
      rb->setCcdMotionThreshold(minExt * 0.5f);
      rb->setCcdSweptSphereRadius(minExt * 0.2f);
    }
  }
  r->obj = std::move(rb);
  r->version = r->transform->version();
  d->rec = r;
  b->built_.mass = b->mass;
  b->built_.kinematic = kin;
  b->built_.useGravity = b->useGravity;
  b->built_.constraints = b->constraints;
  AddToWorld(r);
  if (b->wantSleep_ && !kin) r->rigid()->setActivationState(ISLAND_SLEEPING);
  jointsDirty_ = true;
}

// --- the step -----------------------------------------------------------------------------------

bool World::Synced::Covers(const Filter* f) const {
  if (all) return true;
  return f && (f->mask & ~mask) == 0 && (triggers || !f->triggers);
}

void World::SyncPoses(float kinematicStep, const Filter* only) {
  EnsureBuilt();
  // Before a step, the pose sync also looks at the public fields of colliders with a record of their
  // own (see PreStep); a changed one is rebuilt at the end, with its current pose.
  const bool stepping = kinematicStep > 0;
  if (stepping) RefreshPolledColliders();
  // Between two queries nothing may have moved at all (no transform anywhere changed): then the
  // records the earlier syncs brought up to date still are, and those built since (a collider
  // switched on again is built anew) were built with their current poses.
  const uint64_t changes = Transform::ChangeCount();
  const bool unchanged = changes == synced_.changes;
  if (!stepping && unchanged && synced_.Covers(only)) return;
  if (!unchanged) synced_ = Synced{changes};
  if (stepping || !only) {
    synced_.all = true;
  } else {
    synced_.mask |= only->mask;
    synced_.triggers = synced_.triggers || only->triggers;
  }
  // A query's sync reads only the pending records its filter can meet (the others are as they
  // were), in the order of recs_, the order in which a pass over all of them takes them. A pass
  // over all the records needs no list of what moved.
  rt_.TakeMovedTransforms(moved_);
  const std::vector<Rec*>* list = nullptr;
  if (!stepping && only) {
    for (const Transform* t : moved_) PendBelow(t);
    batch_.clear();
    size_t keep = 0;
    for (Rec* r : pending_)
      if (r->inWorld && !r->idle && Wanted(*r, r->layerBits, only->mask, only->triggers)) {
        r->pending = false;
        batch_.push_back(r);
      } else {
        pending_[keep++] = r;
      }
    pending_.resize(keep);
    std::sort(batch_.begin(), batch_.end(), [](const Rec* a, const Rec* b) { return a->index < b->index; });
    list = &batch_;
  }
  // The records, their transforms (up the parent chain) and collision objects lie all over the
  // heap: each is asked for some records ahead of its turn, so that the pass waits for memory
  // once for several records instead of once for each line of each record. A record's transform
  // chain is climbed one level a turn while the record waits in the ring below.
  auto at = [&](size_t i) { return list ? (*list)[i] : recs_[i].get(); };
  const size_t count = list ? list->size() : recs_.size();
  constexpr size_t kAhead = 8;
  const Transform* climb[kAhead] = {};
  // A query meets neither a body without colliders (a carried school bag) nor, unless it asks for
  // them, a trigger: those wait for the step.
  auto wanted = [&](const Rec& r) {
    return r.inWorld && (only ? Wanted(r, r.layerBits, only->mask, only->triggers) : r.transform != nullptr);
  };
  const bool asking = count >= kAskFromRecords;
  auto ask = [&](size_t j) {
    if (!asking) return;
    // Turn j - 2 * kAhead: the record itself; turn j - kAhead: what it points to.
    if (j + kAhead < count) PrefetchBytes(at(j + kAhead), 96);
    if (j >= count) return;
    const Rec& a = *at(j);
    const Transform* t = nullptr;
    if (stepping && a.kind != Kind::Body && !a.colliders.empty()) Prefetch(a.colliders.data());
    if (wanted(a) && !a.idle) {
      t = a.transform;
      PrefetchBytes(t, sizeof(Transform));
      PrefetchBytes(a.obj.get(), 320);
    }
    climb[j % kAhead] = t;
  };
  if (asking) {
    for (size_t j = 0; j < kAhead && j < count; ++j) PrefetchBytes(at(j), 96);
    for (size_t j = 0; j < kAhead; ++j) ask(j);
  }
  // The objects that leave their room in the broad phase are sorted again after the pass, all
  // together (see GridBroadphase::DeferSorts).
  broadphase_->DeferSorts();
  for (size_t turn = 0; turn < count; ++turn) {
    if (asking) {
      for (const Transform*& t : climb)
        if (t && (t = t->parent())) PrefetchBytes(t, sizeof(Transform));
      ask(turn + kAhead);
    }
    Rec* r = at(turn);
    if (stepping && r->kind != Kind::Body) {
      bool dirty = false;
      for (Collider* c : r->colliders)
        if (c && PollCollider(c)) dirty = true;
      if (dirty) continue;
    }
    if (!wanted(*r) || r->idle) continue;
    if (r->kind == Kind::Body && r->colliders.empty() && !r->held && r->rigid()->isKinematicObject()) {
      r->idle = true;  // nothing meets it: its pose waits (see Rec)
      continue;
    }
    const uint32_t v = r->transform->version();
    if (r->kind != Kind::Body) {
      if (v == r->version) continue;
      Collider* c = r->colliders.empty() ? nullptr : r->colliders[0];
      Vec3 s = r->transform->lossyScale();
      if (c && !SameScale(s, r->scale) && c->shape() != Collider::Shape::Mover) {
        MarkDirty(c);
        continue;
      }
      r->obj->setWorldTransform(Placed(*r->transform, r->offset));
      UpdateMovedBounds(r->obj.get());
      r->version = v;
      if (c) c->version_ = v;
      continue;
    }
    btRigidBody* rb = r->rigid();
    bool moved = false;
    if (v != r->version) {
      Vec3 s = r->transform->lossyScale();
      if (!SameScale(s, r->scale)) {
        r->body->data_->dirty = true;
        anyDirty_ = true;
        continue;
      }
      btTransform pose = Placed(*r->transform, r->offset);
      rb->setWorldTransform(pose);
      if (!rb->isKinematicObject()) {
        rb->setInterpolationWorldTransform(pose);
        rb->activate(true);
        r->body->data_->hasPrev = false;
      }
      r->version = v;
      moved = true;
    }
    if (kinematicStep > 0 && rb->isKinematicObject() && rb->getActivationState() != ISLAND_SLEEPING) {
      SaveKinematic(*rb, kinematicStep);
      r->kinematicSaved = stepStamp_;
    }
    if (r->compound) {
      auto* comp = static_cast<btCompoundShape*>(r->shape.get());
      btTransform inv;
      bool haveInv = false;
      bool changed = false;
      for (size_t i = 0; i < r->colliders.size(); ++i) {
        Collider* c = r->colliders[i];
        if (!c) continue;
        const Transform& ct = c->gameObject()->transform();
        if (ct.version() == c->version_) continue;
        c->version_ = ct.version();
        if (c->gameObject() == r->body->gameObject()) continue;
        if (!haveInv) {
          inv = PoseOf(*r->transform).inverse();
          haveInv = true;
        }
        comp->updateChildTransform(static_cast<int>(i), inv * PoseOf(ct) * r->childLocal[i], false);
        changed = true;
      }
      if (changed) {
        comp->recalculateLocalAabb();
        moved = true;
      }
    }
    // A body without colliders has no bounds worth keeping: it makes no pairs and no query hits it.
    if (moved && !r->colliders.empty()) {
      if (rb->isStaticOrKinematicObject())
        UpdateMovedBounds(rb);
      else
        dyn_->updateSingleAabb(rb);
    }
  }
  broadphase_->SortDeferred();
  if (!list) {
    // A pass over all the records brought every one up to date but those it skipped.
    size_t keep = 0;
    for (Rec* r : pending_)
      if (!r->inWorld || !r->transform || r->idle) pending_[keep++] = r;
      else r->pending = false;
    pending_.resize(keep);
  }
  if (anyDirty_) {
    EnsureBuilt();
    // Freshly built objects already have their current pose.
  }
}

void World::UpdateMovedBounds(btCollisionObject* o) {
  btBroadphaseProxy* proxy = o->getBroadphaseHandle();
  if (!proxy) return;
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  // As Bullet does: bounds reach the distance at which contacts are kept.
  const btVector3 keep(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  lo -= keep;
  hi += keep;
  // The broad phase sorts an object again (and settles its pairs) when it leaves the box it was
  // sorted with. Characters walk, turn and sway: sorted with some room on every side, they stay in
  // their box for many steps instead of a few.
  if (!broadphase_->Contains(proxy, lo, hi)) {
    const btVector3 room(kMovedRoom, kMovedRoom, kMovedRoom);
    lo -= room;
    hi += room;
  }
  broadphase_->setAabb(proxy, lo, hi, dispatcher_.get());
}

void World::RefreshBodyLists() {
  if (!bodyListsDirty_) return;
  bodyListsDirty_ = false;
  kinematicBodies_.clear();
  kinematicRecs_.clear();
  dynamicBodies_.clear();
  for (Rigidbody* b : bodies_) {
    Rec* r = b->data_->rec;
    if (!r || !r->rigid()) continue;
    if (r->rigid()->isKinematicObject()) {
      kinematicBodies_.push_back(b);
      kinematicRecs_.push_back(r);
    }
    else if (r->dynamic()) dynamicBodies_.push_back(b);
  }
}

void World::UpdateDynamicAabbs() {
  RefreshBodyLists();
  for (Rigidbody* b : dynamicBodies_) {
    Rec* r = b->data_->rec;
    if (!r->inWorld) continue;
    btRigidBody* rb = r->rigid();
    if (rb->isActive() && !r->colliders.empty()) dyn_->updateSingleAabb(rb);
  }
}

bool World::NeedsSolver() {
  if (dyn_->getNumConstraints() > 0) return true;
  RefreshBodyLists();
  if (dynamicBodies_.empty()) return false;
  for (Rigidbody* b : dynamicBodies_) {
    Rec* r = b->data_->rec;
    if (r->inWorld && r->rigid()->isActive()) return true;
  }
  // A sleeping body is woken by a moving kinematic body whose pair with it has a manifold.
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* o[2] = {m->getBody0(), m->getBody1()};
    for (int k = 0; k < 2; ++k)
      if (o[k]->isKinematicObject() && o[k]->isActive() && o[k]->hasContactResponse() &&
          !o[1 - k]->isStaticOrKinematicObject())
        return true;
  }
  return false;
}

void World::Hold(Rec* r) {
  if (!r || r->kind != Kind::Body) return;
  r->held = true;
  if (!r->idle || !r->transform) return;
  r->idle = false;
  // Where its transform is, and at rest: its motion is taken from the next step on.
  btRigidBody* rb = r->rigid();
  const btTransform pose = Placed(*r->transform, r->offset);
  rb->setWorldTransform(pose);
  rb->setInterpolationWorldTransform(pose);
  const btVector3 zero(0, 0, 0);
  rb->setLinearVelocity(zero);
  rb->setAngularVelocity(zero);
  rb->setInterpolationLinearVelocity(zero);
  rb->setInterpolationAngularVelocity(zero);
  r->version = r->transform->version();
}

void World::SaveKinematicStates(float dt) {
  RefreshBodyLists();
  const bool synced = dt == stampedStep_;
  for (Rec* r : kinematicRecs_) {
    if (!r->inWorld || r->idle) continue;
    if (synced && r->kinematicSaved == stepStamp_) continue;  // done in the pose sync of this step
    btRigidBody* rb = r->rigid();
    if (rb->getActivationState() != ISLAND_SLEEPING) SaveKinematic(*rb, dt);
  }
}

bool World::PollCollider(Collider* c) {
  if (c->dirty_) return true;
  float sig[8];
  ShapeSignature(*c, c->kind_, sig);
  if (c->isTrigger != c->trigger_ || std::memcmp(sig, c->sig_, sizeof sig) != 0) {
    MarkDirty(c);
    return true;
  }
  if (!pollLayers_) return false;  // no object's layer changed since the last step
  int layer = c->gameObject()->layer();
  if (layer != c->layer_) {
    c->layer_ = layer;
    if (Rec* r = c->rec_) {
      uint32_t bits = 0;
      for (Collider* o : r->colliders)
        if (o) bits |= 1u << o->gameObject()->layer();
      if (r->colliders.empty()) bits = 1u << layer;
      r->layerBits = bits;
      RefreshPairs(r);
    }
  }
  return false;
}

void World::RefreshPolledColliders() {
  if (!pollListDirty_) return;
  pollListDirty_ = false;
  polledColliders_.clear();
  for (Collider* c : colliders_)
    if (!c->rec_ || c->rec_->kind == Kind::Body) polledColliders_.push_back(c);
}

void World::PreStep(float dt) {
  // Changes of public fields.
  for (Rigidbody* b : bodies_) {
    const Rigidbody::BuildValues& built = b->built_;
    const bool rebuild =
        built.mass != b->mass || built.kinematic != b->isKinematic || built.constraints != b->constraints;
    if (rebuild || built.useGravity != b->useGravity) {
      BodyData* d = b->data_;
      if (d->rec && rebuild) {
        d->dirty = true;
        anyDirty_ = true;
      }
      if (d->rec && built.useGravity != b->useGravity) {
        btRigidBody* rb = d->rec->rigid();
        rb->setFlags(b->useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(b->useGravity && !b->isKinematic ? ToBt(gravity) : btVector3(0, 0, 0));
        rb->activate();
        b->built_.useGravity = b->useGravity;
      }
    }
    if (b->hasMovePos_ || b->hasMoveRot_) {
      Transform& t = b->gameObject()->transform();
      if (b->hasMovePos_) t.SetPosition(b->movePos_);
      if (b->hasMoveRot_) t.SetRotation(b->moveRot_);
      b->hasMovePos_ = b->hasMoveRot_ = false;
    }
    // (Written only when there is something to clear: a line not written is not written back.)
    if (b->isKinematic && (b->force_ != Vec3(0.0f) || b->torque_ != Vec3(0.0f)))
      b->force_ = b->torque_ = Vec3(0.0f);
  }
  // Colliders of their own record are looked at in the pose sync, with their record; the others here.
  RefreshPolledColliders();
  const uint64_t layerChanges = GameObject::LayerChangeCount();
  pollLayers_ = layerChanges != polledLayerChanges_;
  polledLayerChanges_ = layerChanges;
  for (Collider* c : polledColliders_) PollCollider(c);
  if (++stepStamp_ == 0) stepStamp_ = 1;
  stampedStep_ = dt;
  SyncPoses(dt);
  RefreshBodyLists();
  for (Rigidbody* b : dynamicBodies_) {
    BodyData* d = b->data_;
    btRigidBody* rb = d->rec->rigid();
    if (b->force_ != Vec3(0.0f) || b->torque_ != Vec3(0.0f)) {
      rb->applyCentralForce(ToBt(b->force_));
      rb->applyTorque(ToBt(b->torque_));
      rb->activate();
      b->force_ = b->torque_ = Vec3(0.0f);
    }
    if (rb->isActive()) {
      if (b->drag > 0) rb->setLinearVelocity(rb->getLinearVelocity() * (1.0f / (1.0f + dt * b->drag)));
      if (b->angularDrag > 0) rb->setAngularVelocity(rb->getAngularVelocity() * (1.0f / (1.0f + dt * b->angularDrag)));
    }
  }
  StepSprings(dt);
  StepWheels(dt);
}

void World::PostStep(float dt) {
  RefreshBodyLists();
  for (Rigidbody* b : dynamicBodies_) {
    BodyData* d = b->data_;
    Rec* r = d->rec;
    btRigidBody* rb = r->rigid();
    btVector3 w = rb->getAngularVelocity();
    if (b->maxAngularVelocity > 0 && w.length() > b->maxAngularVelocity)
      rb->setAngularVelocity(w * (b->maxAngularVelocity / w.length()));
    if (!rb->isActive()) continue;
    btTransform pose = rb->getWorldTransform() * r->offset.inverse();
    d->prevPose = d->hasPrev ? d->curPose : pose;
    d->curPose = pose;
    d->hasPrev = true;
    r->transform->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    r->version = r->transform->version();
    for (Collider* c : r->colliders)
      if (c) c->version_ = c->gameObject()->transform().version();
  }
  for (Joint* j : joints_) {
    JointData* jd = j->data_;
    if (jd && jd->c && !jd->c->isEnabled()) {
      j->broken_ = true;
      DropJoint(j);
    }
  }
}

void World::FixedStep(float dt) {
  if (!dyn_) return;
  PreStep(dt);
  triggerHits_.clear();
  dyn_->stepSimulation(dt, 0, dt);
  PostStep(dt);
  ProcessContacts();
}

void World::AfterUpdate(float) {
  // Interpolated poses between the last two steps for bodies that ask for it.
  const auto& k = rt_.clock();
  if (k.fixedDeltaTime <= 0) return;
  float alpha = static_cast<float>(k.fixedAccumulator / k.fixedDeltaTime);
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  RefreshBodyLists();
  for (Rigidbody* b : dynamicBodies_) {
    BodyData* d = b->data_;
    if (!b->interpolate || !d->hasPrev) continue;
    btTransform pose;
    pose.setOrigin(d->prevPose.getOrigin().lerp(d->curPose.getOrigin(), alpha));
    pose.setRotation(d->prevPose.getRotation().slerp(d->curPose.getRotation(), alpha));
    Transform* t = d->rec->transform;
    t->SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    d->rec->version = t->version();
    for (Collider* c : d->rec->colliders)
      if (c) c->version_ = c->gameObject()->transform().version();
  }
}

void World::SceneUnloaded() { ClearContacts(); }

// --- contacts -----------------------------------------------------------------------------------

uint32_t PairTable::Find(const PairKey& k) const {
  if (count_ == 0) return kNone;
  const uint64_t b = Packed(k);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(k.a, b);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.a == 0) return kNone;
    if (s.a == k.a && s.b == b) return s.value;
  }
}

void PairTable::Insert(const PairKey& k, uint32_t value) {
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const uint64_t b = Packed(k);
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(k.a, b);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.a == 0) {
      s = {k.a, b, value};
      ++count_;
      return;
    }
    if (s.a == k.a && s.b == b) {
      s.value = value;
      return;
    }
  }
}

void PairTable::Erase(const PairKey& k) {
  if (count_ == 0) return;
  const uint64_t b = Packed(k);
  const size_t mask = slots_.size() - 1;
  size_t i = Home(k.a, b);
  for (;; i = (i + 1) & mask) {
    if (slots_[i].a == 0) return;
    if (slots_[i].a == k.a && slots_[i].b == b) break;
  }
  // Later entries of the same run move back into the hole when their home allows it.
  for (size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
    if (slots_[j].a == 0) break;
    const size_t h = Home(slots_[j].a, slots_[j].b);
    const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = Slot{};
  --count_;
}

void PairTable::Clear() {
  slots_.clear();
  count_ = 0;
}

void PairTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.a == 0) continue;
    size_t i = Home(s.a, s.b);
    while (slots_[i].a != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

Contact* World::FindContact(const PairKey& k) {
  const uint32_t slot = table_.Find(k);
  return slot == PairTable::kNone ? nullptr : &pool_[slot];
}

uint32_t World::NewContact(const PairKey& k) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(pool_.size());
    pool_.emplace_back();
  }
  Contact& c = pool_[slot];
  c.key = k;
  c.info.trigger = k.trigger;
  c.stayKnown = false;
  table_.Insert(k, slot);
  return slot;
}

void World::DropContact(uint32_t slot, std::vector<PairInfo>* out) {
  Contact& c = pool_[slot];
  table_.Erase(c.key);
  auto leave = [slot](Collider* col) {
    if (!col) return;
    auto& slots = col->contactSlots_;
    auto it = std::find(slots.begin(), slots.end(), slot);
    if (it == slots.end()) return;
    *it = slots.back();
    slots.pop_back();
  };
  leave(c.info.a.get());
  leave(c.info.b.get());
  if (out) out->push_back(std::move(c.info));
  // Its storage stays where it is (a delivery may be reading it); the slot is reused later.
  c.info.a = nullptr;
  c.info.b = nullptr;
  c.info.bodyA = nullptr;
  c.info.bodyB = nullptr;
  for (const void*& r : c.raw) r = nullptr;
  c.rawChanged = true;
  c.hasPoints = false;
  c.info.announced = false;
  c.info.points.clear();
  c.info.impulseOnA = Vec3(0.0f);
  c.entering = false;
  c.seen = 0;
  c.stayKnown = false;
  c.key = PairKey{};
  freeSlots_.push_back(slot);
  ++orderVersion_;
}

void World::ClearContacts() {
  for (const Ordered& e : order_) {
    const PairInfo& info = pool_[e.slot].info;
    if (Collider* a = info.a.get()) a->contactSlots_.clear();
    if (Collider* b = info.b.get()) b->contactSlots_.clear();
  }
  pool_.clear();
  freeSlots_.clear();
  table_.Clear();
  order_.clear();
  fresh_.clear();
  ++orderVersion_;
}

void Rec::KeepProbe() {
  probe.pass = 0;
  probe.shape = -1;
  probe.collider = ColliderAt(0);
  probe.serial = probe.collider ? probe.collider->serial() : 0;
  const btCollisionShape* s = shape.get();
  if (compound || !s) return;
  switch (s->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      probe.shape = 0;
      probe.radius = static_cast<const btSphereShape*>(s)->getRadius();
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* k = static_cast<const btCapsuleShape*>(s);
      probe.shape = 1;
      probe.radius = k->getRadius();
      probe.half = k->getHalfHeight();
      probe.axis = static_cast<uint8_t>(k->getUpAxis());
      break;
    }
    default: break;
  }
}

const Rec::Probe& World::ProbeOf(const Rec& r, const btCollisionObject& o) const {
  Rec::Probe& p = r.probe;
  if (p.pass == pairPass_ || p.shape < 0) return p;
  p.pass = pairPass_;
  // As RoundedCore finds them, from what the record keeps of its shape.
  const btTransform& t = o.getWorldTransform();
  if (p.shape == 0)
    p.p0 = p.p1 = t.getOrigin();
  else
    CoreSegment(p.axis, p.half, t, p.p0, p.p1);
  return p;
}

void World::AddTriggerHit(Collider* ca, uint64_t sa, Rigidbody* ba, Collider* cb, uint64_t sb, Rigidbody* bb) {
  const bool aLow = sa < sb;
  TriggerHit& h = triggerHits_.emplace_back();
  h.a = aLow ? sa : sb;
  h.b = aLow ? sb : sa;
  h.ca = aLow ? ca : cb;
  h.cb = aLow ? cb : ca;
  h.ba = aLow ? ba : bb;
  h.bb = aLow ? bb : ba;
}

bool World::TriggerPair(const Rec& ra, const btCollisionObject& oa, const Rec& rb, const btCollisionObject& ob) {
  // Spheres and capsules (characters and the triggers around them, most pairs in a crowd): from the
  // probes, by the same tests as ShapesOverlap's.
  if (!ra.compound && !rb.compound) {
    const Rec::Probe& pa = ProbeOf(ra, oa);
    const Rec::Probe& pb = ProbeOf(rb, ob);
    if (pa.shape >= 0 && pb.shape >= 0) {
      if (pa.collider && pb.collider &&
          CoresTouch(pa.shape, pa.p0, pa.p1, pa.radius, pb.shape, pb.p0, pb.p1, pb.radius))
        AddTriggerHit(pa.collider, pa.serial, ra.body, pb.collider, pb.serial, rb.body);
      return true;
    }
  }
  // A compound body against a trigger: each of its colliders on its own.
  const Rec& one = ra.compound ? rb : ra;
  const Rec& many = ra.compound ? ra : rb;
  const btCollisionObject& oOne = ra.compound ? ob : oa;
  const btCollisionObject& oMany = ra.compound ? oa : ob;
  if (one.compound) return false;
  const btCollisionShape& sOne = *oOne.getCollisionShape();
  auto hit = [&](Collider* c1, Collider* cm) {
    AddTriggerHit(c1, c1->serial(), one.body, cm, cm->serial(), many.body);
  };
  if (!many.compound) {
    const ShapeOverlap o = ShapesOverlap(sOne, oOne.getWorldTransform(), *oMany.getCollisionShape(),
                                    oMany.getWorldTransform());
    if (o == ShapeOverlap::Unknown) return false;
    if (o == ShapeOverlap::Touching) {
      Collider* c1 = one.ColliderAt(0);
      Collider* cm = many.ColliderAt(0);
      if (c1 && cm) hit(c1, cm);
    }
    return true;
  }
  const auto* comp = static_cast<const btCompoundShape*>(oMany.getCollisionShape());
  const int n = comp->getNumChildShapes();
  for (int i = 0; i < n; ++i)
    if (!HasExactOverlap(*comp->getChildShape(i))) return false;
  Collider* c1 = one.ColliderAt(0);
  if (!c1) return true;
  for (int i = 0; i < n; ++i) {
    Collider* cm = many.ColliderAt(i);
    if (!cm) continue;
    if (PairIgnored(c1, cm) || !(collideMask[c1->gameObject()->layer()] & (1u << cm->gameObject()->layer())))
      continue;
    const btTransform pose = oMany.getWorldTransform() * comp->getChildTransform(i);
    if (ShapesOverlap(sOne, oOne.getWorldTransform(), *comp->getChildShape(i), pose) == ShapeOverlap::Touching)
      hit(c1, cm);
  }
  return true;
}

namespace {

// A pair's handles follow the colliders and bodies found this step. A handle is only ever empty
// with its raw pointer cleared too (a new or dropped pair), so unchanged raw pointers mean handles
// made from them.
void Refresh(Contact& c, Collider* a, Collider* b, Rigidbody* ba, Rigidbody* bb) {
  if (c.raw[0] == a && c.raw[1] == b && c.raw[2] == ba && c.raw[3] == bb) return;
  if (c.raw[0] != a) c.info.a = a;
  if (c.raw[1] != b) c.info.b = b;
  if (c.raw[2] != ba) c.info.bodyA = ba;
  if (c.raw[3] != bb) c.info.bodyB = bb;
  c.raw[0] = a;
  c.raw[1] = b;
  c.raw[2] = ba;
  c.raw[3] = bb;
  c.rawChanged = true;
}

}  // namespace

void World::ProcessContacts() {
  if (++contactStamp_ == 0) contactStamp_ = 1;
  const uint32_t stamp = contactStamp_;
  fresh_.clear();
  // Pairs of the last step found again (each counted at its first touch of this step).
  size_t foundAgain = 0;
  // This step's pair of the key: found again (its points start afresh), or new.
  auto touchAt = [&](uint32_t slot, const PairKey& k, Collider* a, Collider* b, Rigidbody* ba,
                     Rigidbody* bb) -> Contact& {
    if (slot == PairTable::kNone) {
      slot = NewContact(k);
      fresh_.push_back({k, slot});
      Contact& c = pool_[slot];
      c.entering = true;
      c.seen = stamp;
      Refresh(c, a, b, ba, bb);
      a->contactSlots_.push_back(slot);
      b->contactSlots_.push_back(slot);
      return c;
    }
    Contact& c = pool_[slot];
    if (c.seen != stamp) {
      ++foundAgain;
      c.seen = stamp;
      Refresh(c, a, b, ba, bb);
      if (c.hasPoints) {
        c.info.points.clear();
        c.info.impulseOnA = Vec3(0.0f);
        c.hasPoints = false;
      }
    }
    return c;
  };
  auto touch = [&](const PairKey& k, Collider* a, Collider* b, Rigidbody* ba, Rigidbody* bb) -> Contact& {
    return touchAt(table_.Find(k), k, a, b, ba, bb);
  };

  // Trigger overlaps settled in the near callback. In a crowd, the table's lines and then the
  // pairs' are asked for some hits ahead: first each hit's slot is looked up, then its pair touched.
  const size_t hits = triggerHits_.size();
  auto keyOf = [](const TriggerHit& h) { return PairKey{h.a, h.b, true}; };
  if (hits >= kAskFromContacts) {
    constexpr size_t kAheadHits = 16;
    hitSlots_.resize(hits);
    for (size_t i = 0; i < hits; ++i) {
      if (i + kAheadHits < hits) table_.Prefetch(keyOf(triggerHits_[i + kAheadHits]));
      hitSlots_[i] = table_.Find(keyOf(triggerHits_[i]));
    }
    for (size_t i = 0; i < hits; ++i) {
      if (i + kAheadHits < hits && hitSlots_[i + kAheadHits] != PairTable::kNone)
        Prefetch(&pool_[hitSlots_[i + kAheadHits]].seen);
      const TriggerHit& h = triggerHits_[i];
      const PairKey k = keyOf(h);
      // A pair not there when it was looked for may have come in since, with an earlier hit.
      const uint32_t slot = hitSlots_[i] != PairTable::kNone ? hitSlots_[i] : table_.Find(k);
      touchAt(slot, k, h.ca, h.cb, h.ba, h.bb);
    }
  } else {
    for (const TriggerHit& h : triggerHits_) touch(keyOf(h), h.ca, h.cb, h.ba, h.bb);
  }
  triggerHits_.clear();

  // Contact points of the solid pairs (and of trigger pairs left to Bullet's tests), grouped by key.
  std::vector<RawContact>& raw = rawContacts_;
  raw.clear();
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int nc = m->getNumContacts();
    if (nc == 0) continue;
    Rec* ra = RecOf(m->getBody0());
    Rec* rb = RecOf(m->getBody1());
    if (!ra || !rb) continue;
    const bool trig = ra->kind == Kind::Trigger || rb->kind == Kind::Trigger;
    const size_t manifoldStart = raw.size();
    for (int j = 0; j < nc; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      const float dist = pt.getDistance();
      if (trig ? dist > 0.0f : dist > contactOffset) continue;
      Collider* ca = ra->ColliderAt(ra->compound ? pt.m_index0 : 0);
      Collider* cb = rb->ColliderAt(rb->compound ? pt.m_index1 : 0);
      if (!ca || !cb) continue;
      if ((ra->compound || rb->compound) &&
          (PairIgnored(ca, cb) || !(collideMask[ca->gameObject()->layer()] & (1u << cb->gameObject()->layer()))))
        continue;
      const bool swap = cb->serial() < ca->serial();
      PairKey key{std::min(ca->serial(), cb->serial()), std::max(ca->serial(), cb->serial()), trig};
      if (trig) {
        // A trigger pair needs no points: one entry per pair and manifold.
        bool seen = false;
        for (size_t k = manifoldStart; k < raw.size() && !seen; ++k) seen = raw[k].key == key;
        if (seen) continue;
      }
      RawContact& rc = raw.emplace_back();
      rc.key = key;
      rc.a = swap ? cb : ca;
      rc.b = swap ? ca : cb;
      rc.bodyA = swap ? rb->body : ra->body;
      rc.bodyB = swap ? ra->body : rb->body;
      if (!trig) {
        Vec3 nB = FromBt(pt.m_normalWorldOnB);  // from body1 towards body0
        rc.hasPoint = true;
        rc.point.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
        rc.point.normal = swap ? -nB : nB;
        rc.point.separation = dist;
        rc.point.thisCollider = rc.a;
        rc.point.otherCollider = rc.b;
        rc.impulseOnA = rc.point.normal * static_cast<float>(pt.getAppliedImpulse());
      }
    }
  }
  std::stable_sort(raw.begin(), raw.end(), [](const RawContact& x, const RawContact& y) { return x.key < y.key; });
  for (size_t i = 0; i < raw.size();) {
    const RawContact& first = raw[i];
    Contact& c = touch(first.key, first.a, first.b, first.bodyA, first.bodyB);
    for (; i < raw.size() && raw[i].key == first.key; ++i) {
      if (!raw[i].hasPoint) continue;
      c.info.points.push_back(raw[i].point);
      c.info.impulseOnA += raw[i].impulseOnA;
      c.hasPoints = true;
    }
  }

  // Pairs not found this step end; new ones join the order. Only changes cost more than a look.
  std::vector<PairInfo>& exits = exits_;
  exits.clear();
  // Every pair in the order was found again exactly when as many were found again as it holds
  // (the order holds the pairs of the last step, each once; a new pair is not in it yet).
  const bool changed = !fresh_.empty() || foundAgain != order_.size();
  if (changed) {
    std::sort(fresh_.begin(), fresh_.end(), [](const Ordered& x, const Ordered& y) { return x.key < y.key; });
    std::vector<Ordered>& next = spareOrder_;
    next.clear();
    next.reserve(order_.size() + fresh_.size());
    size_t f = 0;
    for (const Ordered& e : order_) {
      if (pool_[e.slot].seen != stamp) {
        DropContact(e.slot, &exits);
        continue;
      }
      for (; f < fresh_.size() && fresh_[f].key < e.key; ++f) next.push_back(fresh_[f]);
      next.push_back(e);
    }
    for (; f < fresh_.size(); ++f) next.push_back(fresh_[f]);
    std::swap(order_, next);
  }
  fresh_.clear();

  for (auto& e : exits) Deliver(e, 2);
  // Enters and stays in key order. A callback may end pairs (never start one): after that, the
  // walk goes on from the first pair after the last one delivered.
  constexpr size_t kAheadPairs = 8;
  const bool askPairs = order_.size() >= kAskFromContacts;
  auto askPair = [&](size_t j) {
    if (!askPairs || j >= order_.size()) return;
    const Contact& c = pool_[order_[j].slot];
    Prefetch(&c.seen);  // the pair's first line: all that a quiet pair's turn reads
  };
  for (size_t j = 0; j < kAheadPairs; ++j) askPair(j);
  for (size_t i = 0; i < order_.size();) {
    askPair(i + kAheadPairs);
    const uint64_t version = orderVersion_;
    const Ordered e = order_[i];
    Contact& c = pool_[e.slot];
    if (c.entering) {
      c.entering = false;
      c.info.announced = true;
      Deliver(c.info, 0);
    } else if (StayWanted(c)) {
      Deliver(c.info, 1);
    }
    if (orderVersion_ == version) {
      ++i;
    } else {
      i = static_cast<size_t>(
          std::upper_bound(order_.begin(), order_.end(), e.key,
                           [](const PairKey& k, const Ordered& o) { return k < o.key; }) -
          order_.begin());
    }
  }
  exits.clear();
}

template <class Pred>
void World::EndContactsOf(Collider* c, Pred gone) {
  // Its own pairs, in key order (the order they hold in order_, which is sorted by key): not a
  // look at every pair in the world, which may hold thousands.
  std::vector<Ordered> ending;
  for (uint32_t slot : c->contactSlots_)
    if (gone(pool_[slot].key)) ending.push_back({pool_[slot].key, slot});
  if (ending.empty()) return;
  std::sort(ending.begin(), ending.end(), [](const Ordered& x, const Ordered& y) { return x.key < y.key; });
  auto w = std::lower_bound(order_.begin(), order_.end(), ending.front().key,
                            [](const Ordered& o, const PairKey& k) { return o.key < k; });
  size_t g = 0;
  for (auto r = w; r != order_.end(); ++r) {
    while (g < ending.size() && ending[g].key < r->key) ++g;
    if (g < ending.size() && ending[g].slot == r->slot) {
      ++g;
      continue;
    }
    *w++ = *r;
  }
  order_.erase(w, order_.end());
  std::vector<PairInfo> ended;
  ended.reserve(ending.size());
  for (const Ordered& e : ending) DropContact(e.slot, &ended);
  for (auto& p : ended) Deliver(p, 2);
}

void World::EndContacts(Collider* c) {
  EndContactsOf(c, [](const PairKey&) { return true; });
}

bool World::StayWanted(Contact& c) {
  const uint64_t lists = GameObject::componentListsChanged();
  if (c.stayKnown && !c.stayWanted && c.stayLists == lists && !c.rawChanged) return false;
  const GameObject* objs[4] = {};
  Collider* a = c.info.a.get();
  Collider* b = c.info.b.get();
  if (!a || !b) return false;
  Rigidbody* ba = c.info.bodyA.get();
  Rigidbody* bb = c.info.bodyB.get();
  objs[0] = a->gameObject();
  if (ba && ba->gameObject() != objs[0]) objs[1] = ba->gameObject();
  objs[2] = b->gameObject();
  if (bb && bb->gameObject() != objs[2]) objs[3] = bb->gameObject();
  bool same = c.stayKnown;
  uint32_t counts[4] = {};
  uint64_t last[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (objs[i]) {
      const auto& list = objs[i]->components();
      counts[i] = static_cast<uint32_t>(list.size());
      last[i] = list.empty() ? 0 : list.back()->serial();
    }
    same = same && objs[i] == c.stayObjects[i] && counts[i] == c.stayCounts[i] && last[i] == c.stayLast[i];
  }
  // Once a component is known to leave the event unhandled it stays so; a new one can only come
  // at the end of a list. So an answer "nobody" holds while the lists stay as they were.
  if (same && !c.stayWanted) return false;
  const Component::ContactEvent ev = c.info.trigger ? Component::kTriggerStay : Component::kCollisionStay;
  bool wanted = false;
  for (int i = 0; i < 4 && !wanted; ++i) {
    if (!objs[i]) continue;
    for (const auto& comp : objs[i]->components())
      if (comp->MayHandleContact(ev) && !comp->destroyPending()) {
        wanted = true;
        break;
      }
  }
  c.stayKnown = true;
  c.stayWanted = wanted;
  for (int i = 0; i < 4; ++i) {
    c.stayObjects[i] = objs[i];
    c.stayCounts[i] = counts[i];
    c.stayLast[i] = last[i];
  }
  c.stayLists = lists;
  c.rawChanged = false;
  return wanted;
}

namespace {

// The components that hear of a contact: those of the collider's object and of its body's object
// whose class handles the event, held by handle so that one destroyed by an earlier callback is
// skipped. A component's class is known to leave an event unhandled once the event reached the base
// version in Component; until then it is asked. Few components handle contacts, kept without an
// allocation.
class ReceiverList {
 public:
  ReceiverList(Collider* c, Rigidbody* body, Component::ContactEvent e) {
    Add(c->gameObject(), e);
    if (body && body->gameObject() != c->gameObject()) Add(body->gameObject(), e);
  }
  bool empty() const { return n_ == 0; }
  Ref<Component>* begin() { return more_.empty() ? inline_ : more_.data(); }
  Ref<Component>* end() { return begin() + n_; }

 private:
  void Add(GameObject* go, Component::ContactEvent e) {
    if (!go || !go->activeInHierarchy() || go->destroyPending()) return;
    for (auto& comp : go->components())
      if (comp->MayHandleContact(e) && !comp->destroyPending()) Push(comp.get());
  }
  void Push(Component* c) {
    if (more_.empty() && n_ < kInline) {
      inline_[n_++] = c;
      return;
    }
    if (more_.empty()) {
      more_.reserve(4 * kInline);
      for (size_t i = 0; i < n_; ++i) more_.push_back(std::move(inline_[i]));
    }
    more_.emplace_back(c);
    ++n_;
  }
  static constexpr size_t kInline = 4;
  Ref<Component> inline_[kInline];
  std::vector<Ref<Component>> more_;
  size_t n_ = 0;
};

constexpr Component::ContactEvent kTriggerEvents[3] = {Component::kTriggerEnter, Component::kTriggerStay,
                                                       Component::kTriggerExit};
constexpr Component::ContactEvent kCollisionEvents[3] = {Component::kCollisionEnter, Component::kCollisionStay,
                                                         Component::kCollisionExit};

Vec3 BodyVelocity(Rigidbody* b) { return b ? b->velocity() : Vec3(0.0f); }

}  // namespace

void World::Deliver(PairInfo& p, int kind) {
  if (kind == 2 && !p.announced) return;  // ended before its enter went out
  Collider* a = p.a.get();
  Collider* b = p.b.get();
  if (!a || !b) return;
  Rigidbody* ba = p.bodyA.get();
  Rigidbody* bb = p.bodyB.get();
  if (p.trigger) {
    ReceiverList ra(a, ba, kTriggerEvents[kind]);
    ReceiverList rb(b, bb, kTriggerEvents[kind]);
    if (ra.empty() && rb.empty()) return;
    Ref<Collider> ka(a), kb(b);
    for (auto& r : ra) {
      if (!r || !kb) continue;
      if (kind == 0) r->OnTriggerEnter(kb.get());
      else if (kind == 1) r->OnTriggerStay(kb.get());
      else r->OnTriggerExit(kb.get());
    }
    for (auto& r : rb) {
      if (!r || !ka) continue;
      if (kind == 0) r->OnTriggerEnter(ka.get());
      else if (kind == 1) r->OnTriggerStay(ka.get());
      else r->OnTriggerExit(ka.get());
    }
    return;
  }
  auto makeFor = [&](Collider* other, Rigidbody* otherBody, Rigidbody* selfBody, bool flip) {
    Collision c;
    c.collider = other;
    c.rigidbody = otherBody;
    c.gameObject = otherBody ? otherBody->gameObject() : other->gameObject();
    c.transform = &c.gameObject->transform();
    if (kind != 2) {
      c.contacts = p.points;
      if (flip)
        for (auto& cp : c.contacts) {
          cp.normal = -cp.normal;
          std::swap(cp.thisCollider, cp.otherCollider);
        }
    }
    c.relativeVelocity = BodyVelocity(otherBody) - BodyVelocity(selfBody);
    c.impulse = flip ? -p.impulseOnA : p.impulseOnA;
    return c;
  };
  ReceiverList ra(a, ba, kCollisionEvents[kind]);
  ReceiverList rb(b, bb, kCollisionEvents[kind]);
  if (ra.empty() && rb.empty()) return;
  Collision forA = makeFor(b, bb, ba, false);
  Collision forB = makeFor(a, ba, bb, true);
  for (auto& r : ra) {
    if (!r) continue;
    if (kind == 0) r->OnCollisionEnter(forA);
    else if (kind == 1) r->OnCollisionStay(forA);
    else r->OnCollisionExit(forA);
  }
  for (auto& r : rb) {
    if (!r) continue;
    if (kind == 0) r->OnCollisionEnter(forB);
    else if (kind == 1) r->OnCollisionStay(forB);
    else r->OnCollisionExit(forB);
  }
}

}  // namespace bw::physics_detail
