// Ray, sweep and overlap queries, the Physics settings, and installing the world.
#include <algorithm>
#include <cmath>
#include <set>

#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/physics/trigger_overlap.h"
#include "engine/physics/world.h"

namespace bw {

using physics_detail::FromBt;
using physics_detail::Kind;
using physics_detail::Rec;
using physics_detail::ToBt;
using physics_detail::World;

namespace physics_detail {

// Decides for one collider. Null is refused, triggers pass only when the filter wants them, and
// the object's layer must have its bit set in the mask: layer 3 tests 1u << 3 = 8, so a mask of 9
// (layers 0 and 3) takes it. The shift needs a layer from 0 to 31.
bool World::Filter::Accepts(const Collider* c) const {
  if (!c) return false;
  if (!triggers && c->isTrigger) return false;
  return (mask & (1u << c->gameObject()->layer())) != 0;
}

namespace {

// Builds the result shared by rays and sweeps. The transform is the rigidbody's when the collider
// has one, so a hit on a child collider reports the body that owns it; otherwise it is the
// collider's own. A null collider leaves both pointers null.
void FillHit(RaycastHit& h, Collider* c, const Vec3& point, const Vec3& normal, float distance) {
  h.point = point;
  h.normal = normal;
  h.distance = distance;
  h.collider = c;
  h.rigidbody = c ? c->attachedRigidbody() : nullptr;
  h.transform = h.rigidbody ? &h.rigidbody->gameObject()->transform() : c ? &c->gameObject()->transform() : nullptr;
}

// Ray results, either the closest or all of them.
struct RayCB final : btCollisionWorld::RayResultCallback {
  // Held by reference, so the filter must outlive the callback.
  const World::Filter& f;
  btVector3 from, to;
  bool all;
  Vec3 origin;
  struct Hit {
    float fraction;
    Collider* c;
    btVector3 normal;
  };
  std::vector<Hit> hits;
  RayCB(const World::Filter& filt, const btVector3& a, const btVector3& b, bool wantAll)
      : f(filt), from(a), to(b), all(wantAll), origin(FromBt(a)) {}
  // A coarse test of the whole object before its shape is tried. One object can carry several
  // colliders, so addSingleResult filters again for the one really hit.
  bool needsCollision(btBroadphaseProxy* p) const override {
    Rec* r = World::RecOf(static_cast<btCollisionObject*>(p->m_clientObject));
    return r && f.Accepts(*r);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    Rec* rec = World::RecOf(r.m_collisionObject);
    // For a compound, Bullet puts the child's index in m_triangleIndex. For a mesh the same field
    // is a triangle number, so it counts only when the record is a compound; anything else uses
    // collider 0.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    Collider* c = rec ? rec->ColliderAt(rec->compound ? child : 0) : nullptr;
    // Returning the current fraction leaves the ray's length as it was, so a refused collider does
    // not hide what lies behind it.
    if (!c || !f.Accepts(c)) return m_closestHitFraction;
    // A ray that starts inside a collider does not hit it.
    if (r.m_hitFraction <= 1e-6f && c->shape() != Collider::Shape::Mesh &&
        glm::length(c->ClosestPoint(origin) - origin) < 1e-5f)
      return m_closestHitFraction;
    // The hit normal may come in the object's own frame; the stored one is always in world space.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Returning 1 without lowering m_closestHitFraction keeps the ray at full length, so hits at
    // 0.3 and 0.7 are both kept whatever order they come in. RayAll sorts them afterwards.
    if (all) {
      hits.push_back({static_cast<float>(r.m_hitFraction), c, n});
      return 1.0f;
    }
    // The fraction starts at 1, so a hit at the very end of the ray fails the less-than test;
    // hits.empty() lets it in. Lowering the fraction then clips the rest of the search, and hits
    // never holds more than one entry in this mode.
    if (r.m_hitFraction < m_closestHitFraction || hits.empty()) {
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      hits.assign(1, {static_cast<float>(r.m_hitFraction), c, n});
    }
    return m_closestHitFraction;
  }
};

// The sweep's counterpart of RayCB: it collects the closest hit or all of them for a moving convex
// shape. It also keeps the motion, to tell surfaces being approached from those being left, and
// the contact point, which cannot be worked out from the fraction alone.
struct SweepCB final : btCollisionWorld::ConvexResultCallback {
  const World::Filter& f;
  btVector3 motion;
  bool skipStart;
  bool all;
  struct Hit {
    float fraction;
    Collider* c;
    btVector3 normal, point;
  };
  std::vector<Hit> hits;
  SweepCB(const World::Filter& filt, const btVector3& m, bool skip, bool wantAll)
      : f(filt), motion(m), skipStart(skip), all(wantAll) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    Rec* r = World::RecOf(static_cast<btCollisionObject*>(p->m_clientObject));
    return r && f.Accepts(*r);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    Rec* rec = World::RecOf(r.m_hitCollisionObject);
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    Collider* c = rec ? rec->ColliderAt(rec->compound ? child : 0) : nullptr;
    if (!c || !f.Accepts(c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Drops surfaces the shape already touches where it starts, so that they do not end the sweep
    // at distance 0.
    if (skipStart && r.m_hitFraction <= 1e-6f) return m_closestHitFraction;
    // Moving away from (or along) a touching surface is free.
    if (n.dot(motion) >= 0) return m_closestHitFraction;
    // As for rays, the full length is kept so that farther hits still arrive.
    if (all) {
      hits.push_back({static_cast<float>(r.m_hitFraction), c, n, r.m_hitPointLocal});
      return 1.0f;
    }
    if (r.m_hitFraction < m_closestHitFraction || hits.empty()) {
      m_closestHitFraction = r.m_hitFraction;
      hits.assign(1, {static_cast<float>(r.m_hitFraction), c, n, r.m_hitPointLocal});
    }
    return m_closestHitFraction;
  }
};

// Collects the colliders that touch a probe object and, if asked, the push that would move the
// probe out of them. Depenetrate hands it to Bullet's contact test; Overlap drives it through
// OverlapCandidates, which calls Bullet only for pairs without an exact test.
struct OverlapCB final : btCollisionWorld::ContactResultCallback {
  const World::Filter& f;
  const btCollisionObject* probe;
  // A set, because one collider can report several contact points.
  std::set<Collider*> found;
  // A sum over the contact points, not the deepest one alone.
  Vec3 push{0.0f};
  bool wantPush = false;
  OverlapCB(const World::Filter& filt, const btCollisionObject* p) : f(filt), probe(p) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    if (o == probe) return false;
    Rec* r = World::RecOf(o);
    return r && f.Accepts(*r);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // A positive distance is a gap between the surfaces. Exactly 0 counts as touching.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the probe on either side, so the other object, its child index and the sign
    // of the normal all depend on this.
    const bool probeIs0 = w0->getCollisionObject() == probe;
    const btCollisionObjectWrapper* other = probeIs0 ? w1 : w0;
    int idx = probeIs0 ? i1 : i0;
    Rec* rec = World::RecOf(other->getCollisionObject());
    if (!rec) return 0;
    Collider* c = rec->ColliderAt(rec->compound ? idx : 0);
    if (!c || !f.Accepts(c)) return 0;
    found.insert(c);
    // Triggers can be found, but they are not solid and never push.
    if (wantPush && rec->kind != Kind::Trigger) {
      // Normal on B points from B to A; push the probe out of the other object.
      btVector3 n = cp.m_normalWorldOnB;
      // With the probe as B the normal points from the probe to the other object, so it is turned
      // round.
      if (!probeIs0) n = -n;
      // The distance is zero or negative here, so its negation is the depth: a normal of (0, 1, 0)
      // at -0.05 adds (0, 0.05, 0).
      push += FromBt(n) * static_cast<float>(-cp.getDistance());
    }
    return 0;
  }
};

// An overlap query's candidates from the broad phase, settled by the exact tests the trigger pairs
// use where the shapes have one (spheres, capsules, boxes: the characters and most of the world),
// by Bullet's algorithm for the pair where not (meshes): the same answers as a contact test, without
// a manifold for each candidate (a gaze scan in a crowd has a hundred).
struct OverlapCandidates final : btBroadphaseAabbCallback {
  btCollisionWorld& world;
  btCollisionObject& probe;
  OverlapCB& cb;
  OverlapCandidates(btCollisionWorld& w, btCollisionObject& p, OverlapCB& c) : world(w), probe(p), cb(c) {}
  // Called for each proxy whose box meets the query's. Each path returns true, so the scan goes on
  // to the next candidate.
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // needsCollision also proves that the object has a record, which is why rec is used below
    // without a null check.
    if (o == &probe || !cb.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
    const Rec* rec = World::RecOf(o);
    const btCollisionShape& shape = *probe.getCollisionShape();
    const btCollisionShape& other = *o->getCollisionShape();
    // A single shape is settled here unless the exact test answers Unknown, which falls through to
    // Bullet's pair test at the end.
    if (!rec->compound) {
      const ShapeOverlap r = ShapesOverlap(shape, probe.getWorldTransform(), other, o->getWorldTransform());
      if (r != ShapeOverlap::Unknown) {
        if (r == ShapeOverlap::Touching) Found(rec->ColliderAt(0));
        return true;
      }
    } else if (other.isCompound()) {
      const auto& comp = static_cast<const btCompoundShape&>(other);
      const int n = comp.getNumChildShapes();
      // All the children must have an exact test before the first is tried. One that lacks it
      // sends the whole compound to Bullet, so no compound is settled half one way and half the
      // other.
      bool known = HasExactOverlap(shape);
      for (int i = 0; i < n && known; ++i) known = HasExactOverlap(*comp.getChildShape(i));
      if (known) {
        // A child's pose is relative to the compound, hence the product of transforms. The child's
        // index is also the index of its collider in the record.
        for (int i = 0; i < n; ++i)
          if (ShapesOverlap(shape, probe.getWorldTransform(), *comp.getChildShape(i),
                            o->getWorldTransform() * comp.getChildTransform(i)) == ShapeOverlap::Touching)
            Found(rec->ColliderAt(i));
        return true;
      }
    }
    // Bullet reports the contacts to cb.addSingleResult, which filters them and adds to the same
    // set.
    world.contactPairTest(&probe, o, cb);
    return true;
  }
  // needsCollision passed the object as a whole, so each collider is filtered here, as
  // addSingleResult does on the other path.
  void Found(Collider* c) {
    if (c && cb.f.Accepts(c)) cb.found.insert(c);
  }
};

// The set is ordered by address, which can change from run to run. Sorting by serial number gives
// callers a repeatable order.
std::vector<Collider*> Sorted(const std::set<Collider*>& s) {
  std::vector<Collider*> v(s.begin(), s.end());
  std::sort(v.begin(), v.end(), [](Collider* a, Collider* b) { return a->serial() < b->serial(); });
  return v;
}

}  // namespace

// Finds the nearest accepted hit on the segment. hit may be null when only the answer matters, and
// is left untouched on a miss.
bool World::RayClosest(const Vec3& from, const Vec3& to, const Filter& f, RaycastHit* hit) {
  // The sync has to come before the test. With autoSync off the query makes none, and callers rely
  // on SyncTransforms.
  if (autoSync) SyncFor(f);
  btVector3 a = ToBt(from), b = ToBt(to);
  RayCB cb(f, a, b, false);
  dyn_->rayTest(a, b, cb);
  if (cb.hits.empty()) return false;
  if (hit) {
    auto& h = cb.hits[0];
    float len = glm::length(to - from);
    // The fraction gives both point and distance: on a segment 20 long, 0.25 is a quarter of the
    // way along, at distance 5.
    FillHit(*hit, h.c, FromBt(a.lerp(b, h.fraction)), glm::normalize(FromBt(h.normal)), h.fraction * len);
  }
  return true;
}

std::vector<RaycastHit> World::RayAll(const Vec3& from, const Vec3& to, const Filter& f) {
  if (autoSync) SyncFor(f);
  btVector3 a = ToBt(from), b = ToBt(to);
  RayCB cb(f, a, b, true);
  dyn_->rayTest(a, b, cb);
  // Hits arrive in Bullet's order, not by distance. Equal fractions are settled by serial number
  // to keep the result repeatable.
  std::stable_sort(cb.hits.begin(), cb.hits.end(), [](auto& x, auto& y) {
    if (x.fraction != y.fraction) return x.fraction < y.fraction;
    return x.c->serial() < y.c->serial();
  });
  std::vector<RaycastHit> out;
  float len = glm::length(to - from);
  for (auto& h : cb.hits) {
    RaycastHit r;
    FillHit(r, h.c, FromBt(a.lerp(b, h.fraction)), glm::normalize(FromBt(h.normal)), h.fraction * len);
    out.push_back(r);
  }
  return out;
}

// Moves a convex shape between two poses. A non-null `all` selects every hit and is appended to,
// not cleared; otherwise only the nearest is looked for. hit and fraction are optional and always
// describe the nearest. Passing sync as false skips the sync even when autoSync is on.
bool World::Sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, const Filter& f,
                  RaycastHit* hit, float* fraction, bool skipStartOverlap, std::vector<RaycastHit>* all,
                  bool sync) {
  if (autoSync && sync) SyncFor(f);
  btVector3 motion = to.getOrigin() - from.getOrigin();
  SweepCB cb(f, motion, skipStartOverlap, all != nullptr);
  dyn_->convexSweepTest(&shape, from, to, cb, 0.0f);
  if (cb.hits.empty()) return false;
  float len = motion.length();
  if (all) {
    std::stable_sort(cb.hits.begin(), cb.hits.end(), [](auto& x, auto& y) { return x.fraction < y.fraction; });
    for (auto& h : cb.hits) {
      RaycastHit r;
      FillHit(r, h.c, FromBt(h.point), glm::normalize(FromBt(h.normal)), h.fraction * len);
      all->push_back(r);
    }
  }
  // The nearest in both modes: the only entry, or the first after the sort.
  auto& h = cb.hits[0];
  if (hit) FillHit(*hit, h.c, FromBt(h.point), glm::normalize(FromBt(h.normal)), h.fraction * len);
  if (fraction) *fraction = h.fraction;
  return true;
}

// The probe is a local object that never joins the world. Its bounding box picks candidates from
// the broad phase, and OverlapCandidates settles each one.
std::vector<Collider*> World::Overlap(btCollisionShape& shape, const btTransform& pose, const Filter& f) {
  if (autoSync) SyncFor(f);
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCB cb(f, &probe);
  btVector3 lo, hi;
  shape.getAabb(pose, lo, hi);
  OverlapCandidates candidates(*dyn_, probe, cb);
  broadphase_->aabbTest(lo, hi, candidates);
  return Sorted(cb.found);
}

// Returns the summed push out of the solid colliders the shape overlaps, or zero if there are
// none; it moves nothing itself. It needs normals and depths, so it uses Bullet's full contact
// test instead of the overlap tests. Unlike the queries above it does not sync first.
Vec3 World::Depenetrate(btCollisionShape& shape, const btTransform& pose, const Filter& f) {
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(pose);
  OverlapCB cb(f, &probe);
  cb.wantPush = true;
  dyn_->contactTest(&probe, cb);
  return cb.push;
}

}  // namespace physics_detail

// --- Physics ---------------------------------------------------------------------------------------

namespace {

// For calls that can do nothing without a world: warns and returns null. The plain getters ask
// World::Current() themselves and fall back to a default in silence.
World* W(const char* what) {
  World* w = World::Current();
  if (!w) Log::Warning(std::string("Physics::") + what + ": no physics world (InstallPhysics was not called)");
  return w;
}

// Normalises a direction: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8). One too short to have a
// direction becomes +Z, which avoids dividing by zero.
Vec3 Dir(const Vec3& d) {
  float l = glm::length(d);
  return l > 1e-12f ? d / l : Vec3(0, 0, 1);
}

// Callers may pass infinity for no limit, but infinity times a zero component is NaN and would
// spoil the end point, so anything not finite becomes 1e5. Negative distances become 0.
float Reach(float d) { return std::isfinite(d) ? std::max(d, 0.0f) : 1e5f; }

}  // namespace

Vec3 Physics::gravity() {
  World* w = World::Current();
  return w ? w->gravity : Vec3(0, -9.81f, 0);
}
void Physics::SetGravity(const Vec3& g) {
  if (World* w = W("SetGravity")) w->SetGravity(g);
}
bool Physics::queriesHitTriggers() {
  World* w = World::Current();
  return w ? w->queriesHitTriggers : true;
}
void Physics::SetQueriesHitTriggers(bool v) {
  if (World* w = W("SetQueriesHitTriggers")) w->queriesHitTriggers = v;
}
float Physics::defaultContactOffset() {
  World* w = World::Current();
  return w ? w->contactOffset : 0.01f;
}
void Physics::SetDefaultContactOffset(float v) {
  if (World* w = W("SetDefaultContactOffset")) w->contactOffset = std::max(0.0f, v);
}
bool Physics::autoSyncTransforms() {
  World* w = World::Current();
  return w ? w->autoSync : true;
}
void Physics::SetAutoSyncTransforms(bool v) {
  if (World* w = W("SetAutoSyncTransforms")) w->autoSync = v;
}
void Physics::SyncTransforms() {
  if (World* w = World::Current()) w->Sync();
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (World* w = W("IgnoreLayerCollision")) w->IgnoreLayers(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
  World* w = World::Current();
  // Layers are bits of a 32-bit mask; a shift by 32 or more is undefined, so numbers out of range
  // answer false.
  if (!w || a < 0 || a >= 32 || b < 0 || b >= 32) return false;
  // A set bit means the layers collide, so a pair is ignored when its bit is clear.
  return (w->collideMask[a] & (1u << b)) == 0;
}
void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  if (World* w = W("IgnoreCollision")) w->IgnorePair(a, b, ignore);
}
bool Physics::GetIgnoreCollision(Collider* a, Collider* b) {
  World* w = World::Current();
  return w && a && b && w->PairIgnored(a, b);
}

bool Physics::Raycast(const Vec3& o, const Vec3& d, float maxDistance, uint32_t mask, QTI q) {
  RaycastHit h;
  return Raycast(o, d, h, maxDistance, mask, q);
}
bool Physics::Raycast(const Vec3& o, const Vec3& d, RaycastHit& hit, float maxDistance, uint32_t mask, QTI q) {
  World* w = W("Raycast");
  if (!w) return false;
  // The filter made here lives until the whole statement ends, which is long enough for the
  // reference the ray callback keeps.
  return w->RayClosest(o, o + Dir(d) * Reach(maxDistance), w->MakeFilter(mask, q), &hit);
}
std::vector<RaycastHit> Physics::RaycastAll(const Vec3& o, const Vec3& d, float maxDistance, uint32_t mask, QTI q) {
  World* w = W("RaycastAll");
  if (!w) return {};
  return w->RayAll(o, o + Dir(d) * Reach(maxDistance), w->MakeFilter(mask, q));
}
bool Physics::Linecast(const Vec3& a, const Vec3& b, uint32_t mask, QTI q) {
  RaycastHit h;
  return Linecast(a, b, h, mask, q);
}
// Uses the end points as given, without Dir or Reach, so its length is that of the segment.
bool Physics::Linecast(const Vec3& a, const Vec3& b, RaycastHit& hit, uint32_t mask, QTI q) {
  World* w = W("Linecast");
  if (!w) return false;
  return w->RayClosest(a, b, w->MakeFilter(mask, q), &hit);
}
bool Physics::SphereCast(const Vec3& o, float radius, const Vec3& d, RaycastHit& hit, float maxDistance, uint32_t mask,
                         QTI q) {
  World* w = W("SphereCast");
  if (!w) return false;
  // The floor keeps a zero or negative radius from making a degenerate shape.
  btSphereShape s(std::max(radius, 1e-4f));
  btTransform a(btQuaternion::getIdentity(), ToBt(o));
  btTransform b(btQuaternion::getIdentity(), ToBt(o + Dir(d) * Reach(maxDistance)));
  // Both poses have the same rotation, so the sphere only translates. The final true skips
  // surfaces it already touches at the start.
  return w->Sweep(s, a, b, w->MakeFilter(mask, q), &hit, nullptr, true);
}
std::vector<RaycastHit> Physics::SphereCastAll(const Vec3& o, float radius, const Vec3& d, float maxDistance,
                                               uint32_t mask, QTI q) {
  World* w = W("SphereCastAll");
  if (!w) return {};
  btSphereShape s(std::max(radius, 1e-4f));
  btTransform a(btQuaternion::getIdentity(), ToBt(o));
  btTransform b(btQuaternion::getIdentity(), ToBt(o + Dir(d) * Reach(maxDistance)));
  std::vector<RaycastHit> all;
  // The return value is not needed: a miss leaves the list empty.
  w->Sweep(s, a, b, w->MakeFilter(mask, q), nullptr, nullptr, true, &all);
  return all;
}
std::vector<Collider*> Physics::OverlapSphere(const Vec3& c, float radius, uint32_t mask, QTI q) {
  World* w = W("OverlapSphere");
  if (!w) return {};
  btSphereShape s(std::max(radius, 1e-4f));
  return w->Overlap(s, btTransform(btQuaternion::getIdentity(), ToBt(c)), w->MakeFilter(mask, q));
}
std::vector<Collider*> Physics::OverlapBox(const Vec3& c, const Vec3& half, const Quat& rot, uint32_t mask, QTI q) {
  World* w = W("OverlapBox");
  if (!w) return {};
  // Negative half extents are taken as positive, and a flat box gets a little thickness.
  Vec3 h = glm::max(glm::abs(half), Vec3(1e-4f));
  btBoxShape s(ToBt(h));
  // The margin must stay well inside the thinnest side. Half extents of (0.5, 0.1, 1) give 0.25 *
  // 0.1 = 0.025; a box of (1, 1, 1) is capped at 0.04.
  s.setMargin(std::min(0.04f, 0.25f * std::min(h.x, std::min(h.y, h.z))));
  return w->Overlap(s, btTransform(ToBt(rot), ToBt(c)), w->MakeFilter(mask, q));
}
// Reports each object once, however many of its colliders overlap, and prefers the rigidbody's
// object to the collider's. Objects keep the order in which their first collider appears, which is
// by serial number.
std::vector<GameObject*> Physics::OverlapSphereObjects(const Vec3& c, float radius, uint32_t mask, QTI q) {
  std::vector<GameObject*> out;
  for (Collider* col : OverlapSphere(c, radius, mask, q)) {
    Rigidbody* rb = col->attachedRigidbody();
    GameObject* go = rb ? rb->gameObject() : col->gameObject();
    if (std::find(out.begin(), out.end(), go) == out.end()) out.push_back(go);
  }
  return out;
}
bool Physics::CheckSphere(const Vec3& c, float radius, uint32_t mask, QTI q) {
  return !OverlapSphere(c, radius, mask, q).empty();
}

// --- installing --------------------------------------------------------------------------------------

namespace {

// Keeps the world of one runtime alive; the runtime destroys it with its objects.
class PhysicsWorldKeeper final : public Component {
  BW_COMPONENT(PhysicsWorldKeeper)
 public:
  PhysicsWorldKeeper() = default;
  PhysicsWorldKeeper(const PhysicsWorldKeeper& o) : Component(o) {}  // a copy keeps no world
  std::unique_ptr<World> world;
  // Shuts the world down before freeing it. The reset leaves a null pointer, so a second call does
  // nothing.
  void OnDestroy() override {
    if (world) {
      world->Shutdown();
      world.reset();
    }
  }
};

}  // namespace

// Gives the runtime its physics world. Calling it again for the same runtime does nothing.
void InstallPhysics(Runtime& rt) {
  if (World::Of(&rt)) return;
  GameObject* go = rt.CreateObject("PhysicsWorld");
  // The world must outlast scene changes, so its object is kept out of scene unloading.
  rt.DontDestroyOnLoad(go);
  auto* keeper = go->AddComponent<PhysicsWorldKeeper>();
  keeper->world = std::make_unique<World>(rt);
  // The runtime gets a plain pointer; the keeper still owns the world.
  rt.AddSystem(keeper->world.get());
}

// Makes the physics components known to the registry. PhysicsWorldKeeper is not among them, as
// InstallPhysics adds it directly.
void RegisterPhysicsComponents() {
  ComponentRegistry::Register<Rigidbody>();
  ComponentRegistry::Register<BoxCollider>();
  ComponentRegistry::Register<SphereCollider>();
  ComponentRegistry::Register<CapsuleCollider>();
  ComponentRegistry::Register<MeshCollider>();
  ComponentRegistry::Register<FixedJoint>();
  ComponentRegistry::Register<HingeJoint>();
  ComponentRegistry::Register<CharacterJoint>();
  ComponentRegistry::Register<SpringJoint>();
  ComponentRegistry::Register<CharacterMover>();
  ComponentRegistry::Register<WheelCollider>();
}

}  // namespace bw
