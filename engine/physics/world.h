// The physics world of one Runtime (module-private: Bullet stays behind this header).
#pragma once
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/grid_broadphase.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_contacts.h"

namespace bw::physics_detail {

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform PoseOf(const Transform& t) { return btTransform(ToBt(t.rotation()), ToBt(t.position())); }

enum class Kind { Static, Trigger, Body, Mover };

// One collision object in the Bullet world. What each step and the pair filter read comes first,
// in the first two cache lines; the shape data after it.
struct alignas(64) Rec {
  BW_SLAB_ALLOCATED  // a crowd's records lie one after another
  Kind kind = Kind::Static;
  bool compound = false;
  bool inWorld = false;
  // A kinematic body without colliders (an item carried in a hand) is met by nothing: its pose in
  // Bullet is left as it is (`idle`) until it has colliders, turns dynamic, a joint holds it or its
  // motion is asked for (`held`, from then on kept every step), when it is brought up to date.
  bool idle = false;
  bool held = false;
  bool pending = false;  // in World::pending_
  uint32_t version = 0;
  uint32_t layerBits = 0;
  uint32_t kinematicSaved = 0;       // the step whose motion a kinematic body took in the pose sync
  Transform* transform = nullptr;    // drives the object's pose
  Rigidbody* body = nullptr;         // the body (Body) or the attached body (others; may be null)
  std::unique_ptr<btCollisionObject> obj;  // a btRigidBody when kind == Body
  std::vector<Collider*> colliders;  // compound children in order, or the one collider
  // What the trigger test of a pair reads of a sphere or a capsule, beside the record's first line:
  // the shape and the first collider, kept with the record (KeepProbe), and where the core lies,
  // worked out at most once in each pass over the pairs (an object in a crowd is in many pairs).
  // A pair's test then reads nothing of the shape or the collider.
  struct Probe {
    uint32_t pass = 0;             // the pass p0 and p1 hold for (0: none yet)
    int8_t shape = -1;             // 0 sphere, 1 capsule, -1 anything else (the full test)
    uint8_t axis = 1;              // the capsule's axis
    btScalar radius = 0;
    btScalar half = 0;             // half the capsule's core
    btVector3 p0, p1;              // the capsule's core segment; a sphere's centre, twice
    Collider* collider = nullptr;  // ColliderAt(0)
    uint64_t serial = 0;           // its serial
  };
  mutable Probe probe;
  // The probe's shape and collider, after the shape or the colliders changed.
  void KeepProbe();
  Vec3 scale{1.0f};
  size_t index = 0;  // in World::recs_
  std::vector<Transform*> watches;  // the transforms watched for it (World::WatchFor)
  int facts = -1;    // its entry in World::facts_ while in Bullet's world
  btTransform offset = btTransform::getIdentity();  // object pose = transform pose * offset
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<float> meshVerts;
  std::vector<int> meshTris;
  std::vector<btTransform> childLocal;  // compound: each collider's pose relative to its own object

  Collider* ColliderAt(int childIndex) const {
    if (colliders.empty()) return nullptr;
    if (compound && childIndex >= 0 && childIndex < static_cast<int>(colliders.size())) return colliders[childIndex];
    return colliders[0];
  }
  bool hasBody() const { return body != nullptr || kind == Kind::Mover; }
  bool dynamic() const;
  btRigidBody* rigid() const { return kind == Kind::Body ? static_cast<btRigidBody*>(obj.get()) : nullptr; }
};

struct BodyData {
  BW_SLAB_ALLOCATED
  Rec* rec = nullptr;
  std::vector<Collider*> colliders;  // solid colliders attached to this body
  bool dirty = true;
  btTransform prevPose = btTransform::getIdentity(), curPose = btTransform::getIdentity();
  bool hasPrev = false;
};

struct JointData {
  std::unique_ptr<btTypedConstraint> c;
  btRigidBody* a = nullptr;
  btRigidBody* b = nullptr;
  bool toWorld = false;
  bool dirty = true;
};

// A pair of colliders in contact, keyed by their serials (smaller first).
struct PairKey {
  uint64_t a = 0, b = 0;
  bool trigger = false;
  friend bool operator<(const PairKey& x, const PairKey& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    return x.trigger < y.trigger;
  }
  friend bool operator==(const PairKey& x, const PairKey& y) { return x.a == y.a && x.b == y.b && x.trigger == y.trigger; }
};
struct PairInfo {
  Ref<Collider> a, b;
  Ref<Rigidbody> bodyA, bodyB;
  bool trigger = false;
  bool announced = false;  // its enter was delivered (no exit goes out for a pair that never entered)
  std::vector<ContactPoint> points;  // seen from a
  Vec3 impulseOnA{0.0f};
};
// A pair in contact. A step reads the first line of a pair that it finds again and that nobody
// hears stay (most pairs in a crowd) and nothing else of it: in a crowd's thousands of pairs, each
// line read is a wait for memory.
struct alignas(64) Contact {
  uint32_t seen = 0;      // the last step that found the pair
  bool entering = false;  // found this step for the first time; its enter is still to go out
  // Whether a component of the four objects may hear the pair's stay event, and what their lists
  // of components were when that was worked out (a list only grows by adding at its end: its
  // length and the serial of its last component show whether one came).
  bool stayWanted = false;
  bool stayKnown = false;
  // The answer "nobody" also holds while no list of components anywhere changed and the pair's
  // colliders and bodies are the ones it was worked out for (rawChanged: they changed since).
  bool rawChanged = true;
  bool hasPoints = false;  // info.points or info.impulseOnA hold something of a step
  uint64_t stayLists = 0;
  // What the handles were made from (collider a, collider b, body a, body b), to keep them from
  // one step to the next while unchanged.
  const void* raw[4] = {};
  PairKey key;
  PairInfo info;
  const GameObject* stayObjects[4] = {};
  uint32_t stayCounts[4] = {};
  uint64_t stayLast[4] = {};
};
// The pairs in contact, by key: open addressing with linear probing, values are slots in the pool.
class PairTable {
 public:
  static constexpr uint32_t kNone = ~0u;
  uint32_t Find(const PairKey& k) const;
  void Insert(const PairKey& k, uint32_t value);
  void Erase(const PairKey& k);
  void Clear();
  size_t size() const { return count_; }
  // Asks for the line where a look for the key starts (for a look some turns later).
  void Prefetch(const PairKey& k) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(k.a, Packed(k))], 0, 3);
  }

 private:
  struct Slot {
    uint64_t a = 0, b = 0;  // b carries the trigger flag in its top bit; a == 0: empty
    uint32_t value = kNone;
  };
  static uint64_t Packed(const PairKey& k) { return k.b | (k.trigger ? (uint64_t{1} << 63) : 0); }
  size_t Home(uint64_t a, uint64_t b) const {
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
  }
  void Grow();
  std::vector<Slot> slots_;
  size_t count_ = 0;
};
// One contact point (or one trigger overlap from Bullet's own tests) found in a step, before the
// pairs are put together.
struct RawContact {
  PairKey key;
  Collider* a = nullptr;  // a and b in key order
  Collider* b = nullptr;
  Rigidbody* bodyA = nullptr;
  Rigidbody* bodyB = nullptr;
  bool hasPoint = false;
  ContactPoint point;
  Vec3 impulseOnA{0.0f};
};
// One trigger overlap found by the near callback this step (colliders and bodies in key order).
struct TriggerHit {
  uint64_t a = 0, b = 0;
  Collider* ca = nullptr;
  Collider* cb = nullptr;
  Rigidbody* ba = nullptr;
  Rigidbody* bb = nullptr;
};
class World final : public System {
 public:
  explicit World(Runtime& rt);
  ~World() override;
  const char* name() const override { return "Physics"; }
  void FixedStep(float dt) override;
  void AfterUpdate(float dt) override;
  void SceneUnloaded() override;

  static World* Of(const Runtime* rt);
  static World* Current();
  static World* Of(const Component* c) { return c && c->gameObject() ? Of(c->gameObject()->runtime()) : nullptr; }
  void Shutdown();

  // Registration (from the components' OnEnable/OnDisable).
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddBody(Rigidbody* b);
  void RemoveBody(Rigidbody* b);
  void AddJoint(Joint* j);
  void RemoveJoint(Joint* j);
  void AddWheel(WheelCollider* w);
  void RemoveWheel(WheelCollider* w);
  void MarkDirty(Collider* c) {
    if (!c->dirty_) dirtyColliders_.push_back(c);
    c->dirty_ = true;
    anyDirty_ = true;
  }

  // Bring Bullet up to date with components and transforms.
  void Sync() { SyncPoses(0); }
  struct Filter;
  // The same for the objects a query with this filter can meet (the others wait for the next step
  // or a full sync).
  void SyncFor(const Filter& f) { SyncPoses(0, &f); }
  // The same right before a step of `kinematicStep` seconds: each kinematic body also takes its
  // motion of the step there, while its pose is at hand, instead of in a second pass of the step.
  void SyncPoses(float kinematicStep, const Filter* only = nullptr);
  // Parts of Bullet's step, limited to the objects that need them (see StepWorld).
  void UpdateDynamicAabbs();
  void SaveKinematicStates(float dt);
  void EnsureBuilt();
  // Whether the step needs islands and the solver (a dynamic body awake or about to be woken).
  bool NeedsSolver();

  // Settings.
  Vec3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;
  float contactOffset = 0.01f;
  bool autoSync = true;
  uint32_t collideMask[32];
  void IgnoreLayers(int a, int b, bool ignore);
  void IgnorePair(Collider* a, Collider* b, bool ignore);
  bool PairIgnored(const Collider* a, const Collider* b) const;
  bool PairAllowed(const Rec& a, const Rec& b) const;
  // The same for two proxies of the broad phase, from the entries of facts_ their filter groups
  // name (while no pair of colliders is ignored), without a look at their objects or records.
  bool ProxiesAllowed(const btBroadphaseProxy* p0, const btBroadphaseProxy* p1) const;
  void SetGravity(const Vec3& g);

  // Queries (Sync first when autoSync).
  struct Filter {
    uint32_t mask = 0xFFFFFFFFu;
    bool triggers = true;
    const Rec* ignoreRec = nullptr;
    const Rigidbody* ignoreBody = nullptr;
    bool Accepts(const Rec& r) const {
      if (&r == ignoreRec) return false;
      if (ignoreBody && r.body == ignoreBody) return false;
      if (!triggers && r.kind == Kind::Trigger) return false;
      return (r.layerBits & mask) != 0;
    }
    bool Accepts(const Collider* c) const;
  };
  Filter MakeFilter(uint32_t mask, QueryTriggerInteraction q) const {
    Filter f;
    f.mask = mask;
    f.triggers = q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    return f;
  }
  bool RayClosest(const Vec3& from, const Vec3& to, const Filter& f, RaycastHit* hit);
  std::vector<RaycastHit> RayAll(const Vec3& from, const Vec3& to, const Filter& f);
  // Closest convex sweep of `shape` from `from` to `to` (fraction in [0,1]); hits whose normal faces
  // along the motion are skipped (moving away from a touching surface).
  // `sync`: take in moved transforms first (when autoSync), false for a caller that just did.
  bool Sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, const Filter& f,
             RaycastHit* hit, float* fraction, bool skipStartOverlap, std::vector<RaycastHit>* all = nullptr,
             bool sync = true);
  std::vector<Collider*> Overlap(btCollisionShape& shape, const btTransform& pose, const Filter& f);
  // Penetration of `shape` at `pose` against solid colliders: summed push-out vector.
  Vec3 Depenetrate(btCollisionShape& shape, const btTransform& pose, const Filter& f);

  Runtime& runtime() { return rt_; }
  btDiscreteDynamicsWorld& bt() { return *dyn_; }
  Rec* RecOf(const Collider* c) const { return c->rec_; }
  // Brings an idle body's record up to date (at rest where its transform is) and keeps it so.
  void Hold(Rec* r);
  static Rec* RecOf(const btCollisionObject* o) { return static_cast<Rec*>(o->getUserPointer()); }
  void PlaceMover(CharacterMover* m, const Vec3& objectPos);

 private:
  friend class ::bw::Rigidbody;
  void Detach(Collider* c);
  Rec* NewRec(Kind k);
  void AddToWorld(Rec* r);
  void RemoveFromWorld(Rec* r);
  void FreeRec(Rec* r);
  void BuildStandalone(Collider* c, Rigidbody* attached);
  void BuildBody(Rigidbody* b);
  void DropBodyRec(Rigidbody* b, bool keepVelocity);
  void DropConstraintsOf(btRigidBody* rb);
  void BuildJoints();
  void BuildJoint(Joint* j);
  void DropJoint(Joint* j);
  void PreStep(float dt);
  // Sees changes of a collider's public fields (shape, trigger, layer); true when it is to be rebuilt.
  bool PollCollider(Collider* c);
  void RefreshPolledColliders();
  void PostStep(float dt);
  void StepWheels(float dt);
  void StepSprings(float dt);
  void ProcessContacts();
  void EndContacts(Collider* c);
  void Deliver(PairInfo& p, int kind);  // 0 enter, 1 stay, 2 exit
  void RefreshPairs(Rec* r);
  void RefreshAllPairs();

  Runtime& rt_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  // Exact sphere/capsule and sphere/box contacts (kept alive as long as the dispatcher that uses them).
  SphereCapsuleAlgorithm::CreateFunc sphereCapsule_{false}, capsuleSphere_{true};
  SphereBoxAlgorithm::CreateFunc sphereBox_{false}, boxSphere_{true};
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<GridBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> dyn_;
  std::unique_ptr<btOverlapFilterCallback> filter_;

  std::vector<std::unique_ptr<Rec>> recs_;
  // What the pair test reads of each record in Bullet's world, side by side (the broad phase asks
  // about every pair it finds, in a crowd a few thousand a step); its proxy's filter group is the
  // entry's index plus one (every query here decides by its own filter, not by groups and masks).
  struct PairFacts {
    uint32_t layerBits = 0;
    bool trigger = false, hasBody = false, dynamic = false, emptyBody = false;
    const Rigidbody* body = nullptr;
  };
  std::vector<PairFacts> facts_;
  std::vector<int> freeFacts_;
  static PairFacts FactsOf(const Rec& r);
  // The pair rules that read no more than the facts (all of PairAllowed's but the same record
  // and an ignored pair of colliders): PairAllowed and ProxiesAllowed both ask them.
  bool FactsAllowed(const PairFacts& a, const PairFacts& b) const;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  // Built bodies by motion, for the passes that only concern one kind (rebuilt after a change).
  std::vector<Rigidbody*> kinematicBodies_, dynamicBodies_;
  std::vector<Rec*> kinematicRecs_;  // of kinematicBodies_, in the same order
  uint32_t stepStamp_ = 0;           // counts steps (for Rec::kinematicSaved)
  float stampedStep_ = 0;            // the length of that step
  bool bodyListsDirty_ = true;
  void RefreshBodyLists();
  // New bounds of a static, kinematic or trigger object that moved (see kMovedRoom).
  void UpdateMovedBounds(btCollisionObject* o);
  static constexpr float kMovedRoom = 0.2f;
  std::vector<Joint*> joints_;
  std::vector<WheelCollider*> wheels_;
  bool anyDirty_ = false;
  // What the last pose syncs brought up to date, while no transform has changed since: a query
  // whose objects they all covered needs no pass of its own.
  struct Synced {
    uint64_t changes = ~uint64_t{0};  // Transform::ChangeCount() when they ran
    bool all = false;                 // every record (a full sync or a step's)
    uint32_t mask = 0;                // else the layers of the queries' filters
    bool triggers = false;            // and whether triggers were among them
    bool Covers(const Filter* f) const;
  };
  Synced synced_;
  static bool Wanted(const Rec& r, uint32_t layerBits, uint32_t mask, bool triggers) {
    return r.transform && (layerBits & mask) && (triggers || r.kind != Kind::Trigger) &&
           !(r.kind == Kind::Body && r.colliders.empty());
  }
  // The records' transforms are watched (Transform::SetWatchSlot; the slot is one more than the
  // entry in watched_), and so are those of a compound body's colliders on objects of their own.
  // Before a query, the records below the transforms that moved since the last sync are
  // `pending`, and the query's sync reads only the pending records, not every record its filter
  // can meet (in a crowd the gaze of every character is a query, and most move between two).
  struct Watched {
    Rec* recs[2] = {};         // the records it drives (most drive one or two)
    std::vector<Rec*> more;    // beyond two
    void Add(Rec* r);
    bool Remove(Rec* r);
  };
  std::vector<Watched> watched_;
  std::vector<uint32_t> freeWatched_;
  std::vector<Transform*> moved_;
  std::vector<Rec*> pending_, batch_;
  void WatchFor(Rec* r, Transform* t);
  void UnwatchFor(Rec* r, Transform* t);
  void PendBelow(const Transform* t);
  void Pend(Rec* r) {
    if (r && !r->pending) {
      r->pending = true;
      pending_.push_back(r);
    }
  }
  void Unpend(Rec* r);
  // Colliders that PreStep looks at: those without a record of their own (the others are looked
  // at with their record in the pose sync).
  std::vector<Collider*> polledColliders_;
  // The registered colliders marked dirty since the last build (each once), built in the order
  // they were registered in (Collider::registration_).
  std::vector<Collider*> dirtyColliders_;
  std::vector<Collider*> buildBatch_;  // EnsureBuilt's pass over them
  uint64_t registrations_ = 0;
  bool pollListDirty_ = true;
  // Whether the colliders' layers need a look in this step's poll: some object's layer changed since
  // the last (GameObject::LayerChangeCount).
  bool pollLayers_ = true;
  uint64_t polledLayerChanges_ = ~uint64_t{0};
  bool jointsDirty_ = false;
  std::set<std::pair<uint64_t, uint64_t>> ignoredPairs_;
  // Pairs in contact after the last step: each in a slot of the pool, found by key in the table,
  // and all of them in key order (the order in which their events go out).
  struct Ordered {
    PairKey key;
    uint32_t slot;
  };
  std::vector<Contact> pool_;
  std::vector<uint32_t> freeSlots_;
  PairTable table_;
  std::vector<Ordered> order_, spareOrder_, fresh_;
  uint32_t contactStamp_ = 0;
  uint64_t orderVersion_ = 0;  // moves on whenever a pair leaves order_
  std::vector<RawContact> rawContacts_;
  std::vector<TriggerHit> triggerHits_;
  std::vector<uint32_t> hitSlots_;  // the pool slots of this step's trigger hits (kNone: new)
  std::vector<PairInfo> exits_;
  Contact* FindContact(const PairKey& k);
  uint32_t NewContact(const PairKey& k);
  // Takes the pair out of the table and the pool (not out of order_); its info is moved to `out`.
  void DropContact(uint32_t slot, std::vector<PairInfo>* out);
  void ClearContacts();
  // Ends the pairs of `c` whose key `gone` picks, in key order, and delivers their exits.
  template <class Pred>
  void EndContactsOf(Collider* c, Pred gone);
  bool StayWanted(Contact& c);

 public:
  // The near callback's part: a trigger pair of shapes with an exact overlap test is settled here
  // (true), with no manifold; anything else goes to Bullet's algorithms (false).
  bool TriggerPair(const Rec& ra, const btCollisionObject& oa, const Rec& rb, const btCollisionObject& ob);
  // A pass over the pairs begins: the records' probes of the last one no longer hold.
  void BeginPairPass() {
    if (++pairPass_ == 0) pairPass_ = 1;
  }
  size_t contactCount() const { return order_.size(); }

 private:
  uint32_t pairPass_ = 1;
  const Rec::Probe& ProbeOf(const Rec& r, const btCollisionObject& o) const;
  // A trigger pair found touching this step (the pair's key is the two serials, smaller first).
  void AddTriggerHit(Collider* ca, uint64_t sa, Rigidbody* ba, Collider* cb, uint64_t sb, Rigidbody* bb);
  bool delivering_ = false;
};

// Shape of a collider at a scale, with its pose relative to the collider's object.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const Vec3& scale, btTransform& local, Rec* meshOwner);
// The parameters that decide a collider's shape (a change means a rebuild).
void ShapeSignature(const Collider& c, Collider::Shape shape, float out[8]);

}  // namespace bw::physics_detail
