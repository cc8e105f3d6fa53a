// Colliders and bodies: fields, shapes, geometry helpers and their registration with the world.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/physics/world.h"

namespace bw {

using physics_detail::FromBt;
using physics_detail::ToBt;
using physics_detail::World;

// --- Bounds ------------------------------------------------------------------------------------

bool Bounds::Contains(const Vec3& p) const {
  // Both ends are inclusive, so a point lying exactly on a face counts as inside.
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}
// Two boxes overlap only if their ranges overlap on all three axes. The comparisons are inclusive,
// so boxes that merely touch also intersect.
bool Bounds::Intersects(const Bounds& o) const {
  Vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}
// Clamps each axis separately; a point already inside comes back unchanged.
Vec3 Bounds::ClosestPoint(const Vec3& p) const { return glm::clamp(p, min(), max()); }
// Goes through the corners because centre and half-size both change when one side grows: a range
// of 0 to 2 that takes in 5 becomes centre 2.5 with extent 2.5.
void Bounds::Encapsulate(const Vec3& p) {
  Vec3 lo = glm::min(min(), p), hi = glm::max(max(), p);
  center = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

// Follows the hit's transform rather than its collider. Collider::Raycast sets that to the
// rigidbody's object when there is one, so the result can be a parent of the object that carries
// the collider.
GameObject* RaycastHit::gameObject() const { return transform ? transform->gameObject() : nullptr; }

namespace physics_detail {

// Condenses the settings that define a collider into eight floats. Slots 0 to 2 hold the centre,
// the following ones depend on the shape, and the last mixes friction and bounciness. Scale is not
// part of it.
void ShapeSignature(const Collider& c, Collider::Shape shape, float out[8]) {
  // Each shape fills only some of the slots, so the rest are zeroed; leftover values would make
  // equal settings give different signatures.
  for (int i = 0; i < 8; ++i) out[i] = 0;
  out[0] = c.center.x;
  out[1] = c.center.y;
  out[2] = c.center.z;
  switch (shape) {
    case Collider::Shape::Box: {
      auto& b = static_cast<const BoxCollider&>(c);
      out[3] = b.size.x, out[4] = b.size.y, out[5] = b.size.z;
      break;
    }
    case Collider::Shape::Sphere: out[3] = static_cast<const SphereCollider&>(c).radius; break;
    case Collider::Shape::Capsule: {
      auto& k = static_cast<const CapsuleCollider&>(c);
      out[3] = k.radius, out[4] = k.height, out[5] = static_cast<float>(k.direction);
      break;
    }
    case Collider::Shape::Mover: {
      auto& m = static_cast<const CharacterMover&>(c);
      out[3] = m.radius, out[4] = m.height;
      break;
    }
    case Collider::Shape::Mesh: {
      auto& m = static_cast<const MeshCollider&>(c);
      // A mesh is represented by its element counts alone, so new vertices in the same number
      // leave the signature unchanged. MeshCollider::SetMesh therefore marks the collider dirty
      // itself.
      out[3] = static_cast<float>(m.vertices.size());
      out[4] = static_cast<float>(m.indices.size());
      break;
    }
  }
  out[7] = c.friction * 1000.0f + c.bounciness;
}

// Builds the Bullet shape with the object's scale already applied and puts the collider's offset
// into `local`. Sizes use the absolute scale, while the offset keeps the sign, so a mirrored
// object has its centre mirrored too. `owner` is used only by mesh shapes, and there it must not
// be null.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const Vec3& scaleIn, btTransform& local, Rec* owner) {
  const Vec3 s = glm::abs(scaleIn);
  local.setIdentity();
  local.setOrigin(ToBt(c.center * scaleIn));
  switch (c.shape()) {
    case Collider::Shape::Box: {
      // Bullet takes half extents. The floor keeps a flat or zero-sized box from degenerating.
      Vec3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size) * s * 0.5f, Vec3(1e-4f));
      auto box = std::make_unique<btBoxShape>(ToBt(half));
      // The margin is capped at a quarter of the thinnest half extent so that it cannot swallow a
      // thin box: a half extent of 0.5 gets 0.04, one of 0.05 gets 0.0125.
      float m = std::min(0.04f, 0.25f * std::min(half.x, std::min(half.y, half.z)));
      box->setMargin(m);
      return box;
    }
    case Collider::Shape::Sphere: {
      // A sphere cannot be stretched, so the largest axis scale decides: radius 0.5 under scale
      // (1, 3, 2) gives 1.5.
      float r = std::max(static_cast<const SphereCollider&>(c).radius * std::max(s.x, std::max(s.y, s.z)), 1e-4f);
      return std::make_unique<btSphereShape>(r);
    }
    case Collider::Shape::Capsule: {
      auto& k = static_cast<const CapsuleCollider&>(c);
      int d = std::clamp(k.direction, 0, 2);
      float along = s[d];
      // The two axes across the capsule follow from its own by wrapping round: for d = 2 they are
      // 0 and 1. The larger scale of the two sets the radius.
      float across = std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
      float r = std::max(k.radius * across, 1e-4f);
      // `height` includes both caps, while Bullet wants only the cylinder between them: height 2
      // with radius 0.5 leaves 1. A height below the diameter leaves 0, which makes a sphere.
      float cyl = std::max(0.0f, k.height * along - 2 * r);
      if (d == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
      if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
      return std::make_unique<btCapsuleShape>(r, cyl);
    }
    case Collider::Shape::Mover: {
      auto& m = static_cast<const CharacterMover&>(c);
      float r = std::max(m.radius, 1e-3f);
      // A mover ignores the object's scale, so the scaled origin set above is replaced by the
      // plain centre. bounds() and ClosestPoint() treat movers the same way.
      local.setOrigin(ToBt(c.center));
      return std::make_unique<btCapsuleShape>(r, std::max(0.0f, m.height - 2 * r));
    }
    case Collider::Shape::Mesh: {
      auto& mc = static_cast<const MeshCollider&>(c);
      // Bullet's mesh shape does not copy the geometry, it reads these buffers through pointers.
      // They must outlive the shape and stay unchanged while it is in use, and a shape built
      // earlier from the same owner must not be used once they are cleared.
      owner->meshVerts.clear();
      owner->meshTris.clear();
      const int nv = static_cast<int>(mc.vertices.size());
      for (const Vec3& v : mc.vertices) {
        // Centre and scale are baked into the vertices, which is why the local origin is set back
        // to zero below; keeping both would apply the offset twice.
        Vec3 p = (v + c.center) * scaleIn;
        owner->meshVerts.insert(owner->meshVerts.end(), {p.x, p.y, p.z});
      }
      local.setOrigin(btVector3(0, 0, 0));
      // Indices left over after the last full group of three are ignored.
      for (size_t i = 0; i + 2 < mc.indices.size(); i += 3) {
        int a = mc.indices[i], b = mc.indices[i + 1], d = mc.indices[i + 2];
        if (a < 0 || b < 0 || d < 0 || a >= nv || b >= nv || d >= nv) continue;  // bad index: triangle dropped
        owner->meshTris.insert(owner->meshTris.end(), {a, b, d});
      }
      // With no usable triangle there is nothing to build a tree from, so the collider gets a
      // shape that touches nothing.
      if (owner->meshTris.empty()) return std::make_unique<btEmptyShape>();
      btIndexedMesh im;
      im.m_numTriangles = static_cast<int>(owner->meshTris.size() / 3);
      im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(owner->meshTris.data());
      im.m_triangleIndexStride = 3 * sizeof(int);
      im.m_numVertices = nv;
      im.m_vertexBase = reinterpret_cast<const unsigned char*>(owner->meshVerts.data());
      im.m_vertexStride = 3 * sizeof(float);
      im.m_indexType = PHY_INTEGER;
      im.m_vertexType = PHY_FLOAT;
      owner->meshArray = std::make_unique<btTriangleIndexVertexArray>();
      owner->meshArray->addIndexedMesh(im, PHY_INTEGER);
      return std::make_unique<btBvhTriangleMeshShape>(owner->meshArray.get(), true);
    }
  }
  return std::make_unique<btEmptyShape>();
}

}  // namespace physics_detail

// --- Collider --------------------------------------------------------------------------------

Collider::Collider(const Collider& o)
    : Component(o), isTrigger(o.isTrigger), center(o.center), friction(o.friction), bounciness(o.bounciness) {}

// Searches from the collider's own object up through its parents and returns the nearest enabled
// body; disabled ones are passed over. A mover never belongs to a body.
Rigidbody* Collider::attachedRigidbody() const {
  if (shape() == Shape::Mover || !gameObject()) return nullptr;
  for (const Transform* t = &gameObject()->transform(); t; t = t->parent())
    for (auto* b : t->gameObject()->GetComponents<Rigidbody>())
      if (b->enabled()) return b;
  return nullptr;
}

void Collider::Reflect(Reflector& r) {
  r.Field("isTrigger", isTrigger);
  r.Field("center", center);
  r.Field("friction", friction);
  r.Field("bounciness", bounciness);
}

void Collider::OnEnable() {
  if (World* w = World::Of(this)) w->AddCollider(this);
}

void Collider::OnDisable() {
  if (World* w = World::Of(this)) w->RemoveCollider(this);
}

// World-space box around the scaled and rotated local bounds. It is computed from the current
// transform, not from the physics world, so it also works for a collider that is not registered.
Bounds Collider::bounds() const {
  Vec3 lo, hi;
  LocalBounds(lo, hi);
  const Transform& t = gameObject()->transform();
  Vec3 s = t.lossyScale();
  Quat q = t.rotation();
  Vec3 p = t.position();
  if (shape() == Shape::Mover) s = Vec3(1.0f);
  lo *= s;
  hi *= s;
  // A negative scale swaps lo and hi, hence the absolute value for the half size.
  Vec3 c = (lo + hi) * 0.5f, e = glm::abs(hi - lo) * 0.5f;
  glm::mat3 m = glm::mat3_cast(q);
  // Each world extent sums the local half sizes weighted by the absolute rotation matrix (glm
  // indexes column first). A cube with half size 1 turned 45 degrees about Y gets about 1.41 in X
  // and Z and stays 1 in Y.
  Vec3 we(0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) we[i] += std::fabs(m[j][i]) * e[j];
  Bounds b;
  b.center = p + q * c;
  b.extents = we;
  return b;
}

Vec3 Collider::ClosestPointOnBounds(const Vec3& p) const { return bounds().ClosestPoint(p); }

// Works in a frame where rotation and position are removed but scale is not, so lengths stay in
// world units and the result only has to be rotated and moved back. Points inside the shape are
// returned as they are. Meshes have no exact answer here and fall back to the world bounds.
Vec3 Collider::ClosestPoint(const Vec3& p) const {
  const Transform& t = gameObject()->transform();
  Vec3 s = shape() == Shape::Mover ? Vec3(1.0f) : t.lossyScale();
  Quat q = t.rotation();
  Vec3 origin = t.position();
  Vec3 lp = glm::inverse(q) * (p - origin);  // local, unscaled
  switch (shape()) {
    case Shape::Box: {
      Vec3 half = glm::abs(static_cast<const BoxCollider*>(this)->size * s) * 0.5f;
      Vec3 c = center * s;
      Vec3 cl = glm::clamp(lp, c - half, c + half);
      return origin + q * cl;
    }
    case Shape::Sphere: {
      float r = static_cast<const SphereCollider*>(this)->radius * std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
      Vec3 c = center * s;
      Vec3 d = lp - c;
      float len = glm::length(d);
      // Besides handling inside points, this catches a point at the very centre, where the
      // division by `len` below would fail.
      if (len <= r) return p;
      return origin + q * (c + d * (r / len));
    }
    case Shape::Capsule:
    case Shape::Mover: {
      float r, h;
      int dir = 1;
      if (shape() == Shape::Capsule) {
        auto* k = static_cast<const CapsuleCollider*>(this);
        dir = std::clamp(k->direction, 0, 2);
        Vec3 as = glm::abs(s);
        r = k->radius * std::max(as[(dir + 1) % 3], as[(dir + 2) % 3]);
        h = k->height * as[dir];
      } else {
        auto* m = static_cast<const CharacterMover*>(this);
        r = m->radius;
        h = m->height;
      }
      Vec3 c = center * s;
      // Half the length of the segment between the cap centres. The nearest point on that segment
      // turns the capsule into a sphere test: height 2 and radius 0.5 give a segment from -0.5 to
      // 0.5.
      float half = std::max(0.0f, h * 0.5f - r);
      Vec3 axis(0.0f);
      axis[dir] = 1;
      float tt = std::clamp(glm::dot(lp - c, axis), -half, half);
      Vec3 seg = c + axis * tt;
      Vec3 d = lp - seg;
      float len = glm::length(d);
      if (len <= r) return p;
      return origin + q * (seg + d * (r / len));
    }
    case Shape::Mesh: break;
  }
  return ClosestPointOnBounds(p);
}

// Tests the ray against this collider alone, whatever else lies in front of it. `hit` is written
// only when the result is true.
bool Collider::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance) const {
  World* w = World::Of(this);
  if (!w || !rec_) return false;
  if (Physics::autoSyncTransforms()) w->Sync();
  // The record is read after Sync, so that the state tested is the one the sync left behind.
  physics_detail::Rec* r = rec_;
  if (!r || !r->inWorld) return false;
  // A zero direction cannot be normalized and becomes +Z. An infinite distance is cut to 1e5,
  // because Bullet needs a finite end point.
  Vec3 dir = glm::length(direction) > 0 ? glm::normalize(direction) : Vec3(0, 0, 1);
  float dist = std::isfinite(maxDistance) ? maxDistance : 1e5f;
  btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(fromT, toT, r->obj.get(), r->obj->getCollisionShape(), r->obj->getWorldTransform(), cb);
  if (!cb.hasHit()) return false;
  hit.point = FromBt(cb.m_hitPointWorld);
  hit.normal = glm::normalize(FromBt(cb.m_hitNormalWorld));
  // Bullet reports the hit as a fraction of the ray: 0.25 on a ray of 40 is a distance of 10.
  hit.distance = cb.m_closestHitFraction * dist;
  hit.collider = const_cast<Collider*>(this);
  hit.rigidbody = attachedRigidbody();
  hit.transform = hit.rigidbody ? &hit.rigidbody->gameObject()->transform() : &gameObject()->transform();
  return true;
}

void BoxCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("size", size);
}
void BoxCollider::LocalBounds(Vec3& lo, Vec3& hi) const {
  lo = center - glm::abs(size) * 0.5f;
  hi = center + glm::abs(size) * 0.5f;
}

void SphereCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("radius", radius);
}
void SphereCollider::LocalBounds(Vec3& lo, Vec3& hi) const {
  lo = center - Vec3(radius);
  hi = center + Vec3(radius);
}

void CapsuleCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("radius", radius);
  r.Field("height", height);
  r.Field("direction", direction);
}
void CapsuleCollider::LocalBounds(Vec3& lo, Vec3& hi) const {
  Vec3 e(radius);
  int d = std::clamp(direction, 0, 2);
  // A capsule is never shorter than its diameter, matching the zero-length cylinder in MakeShape:
  // radius 0.5 with height 0.6 still reaches 0.5 from the centre.
  e[d] = std::max(radius, height * 0.5f);
  lo = center - e;
  hi = center + e;
}

void MeshCollider::SetMesh(std::vector<Vec3> verts, std::vector<int> tris) {
  vertices = std::move(verts);
  indices = std::move(tris);
  // Before registration there is nothing to rebuild, so only the data is stored.
  if (World* w = World::Of(this); w && registered_) w->MarkDirty(this);
}
void MeshCollider::Reflect(Reflector& r) {
  Collider::Reflect(r);
  r.Field("indices", indices);
}
void MeshCollider::LocalBounds(Vec3& lo, Vec3& hi) const {
  // Without vertices the bounds shrink to a single point at the centre.
  if (vertices.empty()) {
    lo = hi = center;
    return;
  }
  lo = hi = vertices[0];
  for (const Vec3& v : vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  lo += center;
  hi += center;
}

// --- Rigidbody -----------------------------------------------------------------------------------

namespace {
// Null until the world has built a rigid body for the component. Callers then fall back on the
// values stored in the component.
btRigidBody* Built(const physics_detail::BodyData* d) { return d && d->rec ? d->rec->rigid() : nullptr; }
// The same for a reading of its motion: a body whose pose waited is brought up to date first, and
// kept so from then on.
btRigidBody* Watched(const Rigidbody* b, const physics_detail::BodyData* d) {
  if (d && d->rec && !d->rec->held)
    if (physics_detail::World* w = physics_detail::World::Of(b)) w->Hold(d->rec);
  return Built(d);
}
}  // namespace

// Settings and velocities are copied. The world's data, gathered forces and pending moves are not,
// so the copy has to be registered on its own.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass(o.mass),
      drag(o.drag),
      angularDrag(o.angularDrag),
      useGravity(o.useGravity),
      isKinematic(o.isKinematic),
      interpolate(o.interpolate),
      constraints(o.constraints),
      maxAngularVelocity(o.maxAngularVelocity),
      sleepThreshold(o.sleepThreshold),
      velocity_(o.velocity_),
      angularVelocity_(o.angularVelocity_) {}

Rigidbody::~Rigidbody() {
  // Data still present means the world knows this body, so it is removed before the memory goes
  // away.
  if (data_) {
    if (World* w = World::Of(this)) w->RemoveBody(this);
  }
}

void Rigidbody::Reflect(Reflector& r) {
  r.Field("mass", mass);
  r.Field("drag", drag);
  r.Field("angularDrag", angularDrag);
  r.Field("useGravity", useGravity);
  r.Field("isKinematic", isKinematic);
  r.Field("interpolate", interpolate);
  r.Field("constraints", constraints);
}

void Rigidbody::OnEnable() {
  if (World* w = World::Of(this)) w->AddBody(this);
}
void Rigidbody::OnDisable() {
  if (World* w = World::Of(this)) w->RemoveBody(this);
}

Vec3 Rigidbody::velocity() const {
  // A dynamic body answers with its simulated velocity, a kinematic one with Bullet's
  // interpolation velocity. The stored value serves only while no body is built.
  if (btRigidBody* rb = Watched(this, data_); rb && !isKinematic) return FromBt(rb->getLinearVelocity());
  if (btRigidBody* rb = Built(data_); rb && isKinematic) return FromBt(rb->getInterpolationLinearVelocity());
  return velocity_;
}
void Rigidbody::SetVelocity(const Vec3& v) {
  velocity_ = v;
  if (btRigidBody* rb = Built(data_)) {
    rb->setLinearVelocity(ToBt(v));
    // Bullet does not move a sleeping body, so a real velocity has to wake it; setting zero lets
    // it sleep on.
    if (v != Vec3(0.0f)) rb->activate();
  }
}
Vec3 Rigidbody::angularVelocity() const {
  if (btRigidBody* rb = Watched(this, data_)) return FromBt(rb->getAngularVelocity());
  return angularVelocity_;
}
void Rigidbody::SetAngularVelocity(const Vec3& w) {
  angularVelocity_ = w;
  if (btRigidBody* rb = Built(data_)) {
    rb->setAngularVelocity(ToBt(w));
    if (w != Vec3(0.0f)) rb->activate();
  }
}
Vec3 Rigidbody::position() const {
  // A move that is still pending counts as the position already, although the transform has not
  // changed yet.
  if (hasMovePos_) return movePos_;
  return gameObject()->transform().position();
}
Quat Rigidbody::rotation() const {
  if (hasMoveRot_) return moveRot_;
  return gameObject()->transform().rotation();
}
// Only records the request; neither the transform nor the Bullet body is touched here. A second
// call before it is used replaces the first.
void Rigidbody::MovePosition(const Vec3& p) {
  movePos_ = p;
  hasMovePos_ = true;
}
void Rigidbody::MoveRotation(const Quat& q) {
  moveRot_ = glm::normalize(q);
  hasMoveRot_ = true;
}

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
  if (isKinematic) return;
  // The floor keeps the impulse division finite for a zero mass.
  const float m = std::max(mass, 1e-4f);
  switch (mode) {
    case ForceMode::Force: force_ += f; break;
    // Multiplying by mass lets accelerations share the force sum: 3 m/s² on a mass of 2 adds a
    // force of 6. Impulse and velocity change skip the sum and alter the velocity at once.
    case ForceMode::Acceleration: force_ += f * m; break;
    case ForceMode::Impulse: SetVelocity(velocity() + f / m); break;
    case ForceMode::VelocityChange: SetVelocity(velocity() + f); break;
  }
  wantSleep_ = false;
  if (btRigidBody* rb = Built(data_)) rb->activate();
}

void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode mode) { AddForce(gameObject()->transform().rotation() * f, mode); }

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
  if (isKinematic) return;
  btRigidBody* rb = Built(data_);
  switch (mode) {
    case ForceMode::Force: torque_ += t; break;
    // Unlike linear acceleration, this is applied immediately as one fixed step's worth: 10 rad/s²
    // with a step of 0.02 s adds 0.2 rad/s.
    case ForceMode::Acceleration: SetAngularVelocity(angularVelocity() + t * Time::fixedDeltaTime()); break;
    case ForceMode::VelocityChange: SetAngularVelocity(angularVelocity() + t); break;
    case ForceMode::Impulse:
      if (rb)
        SetAngularVelocity(angularVelocity() + FromBt(rb->getInvInertiaTensorWorld() * ToBt(t)));
      else
        SetAngularVelocity(angularVelocity() + t / std::max(mass, 1e-4f));
      break;
  }
  if (rb) rb->activate();
}

void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode) {
  if (isKinematic) return;
  // The lever arm starts at the centre of mass, or at the object's position while no body is
  // built. A force of (0, 0, 10) applied 1 m along X gives a torque of (0, -10, 0).
  Vec3 com = gameObject()->transform().position();
  if (btRigidBody* rb = Built(data_)) com = FromBt(rb->getCenterOfMassPosition());
  AddForce(f, mode);
  AddTorque(glm::cross(worldPoint - com, f), mode == ForceMode::Acceleration ? ForceMode::Force : mode);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& pos, float radius, float up, ForceMode mode) {
  Vec3 p = gameObject()->transform().position();
  // Lowering the source by `up` tilts the push upwards, and the falloff is measured from the
  // lowered point. At 4 m to the side with up = 3 the distance is 5, so a radius of 10 halves the
  // force, directed along (0.8, 0.6, 0).
  Vec3 d = p - (pos - Vec3(0, up, 0));
  float len = glm::length(d);
  // A radius of zero or less means no limit and no falloff.
  if (radius > 0 && len > radius) return;
  float k = radius > 0 ? 1.0f - len / radius : 1.0f;
  Vec3 dir = len > 1e-5f ? d / len : Vec3(0, 1, 0);
  AddForce(dir * force * k, mode);
}

Vec3 Rigidbody::GetPointVelocity(const Vec3& p) const {
  if (btRigidBody* rb = Watched(this, data_)) return FromBt(rb->getVelocityInLocalPoint(ToBt(p) - rb->getCenterOfMassPosition()));
  return velocity_ + glm::cross(angularVelocity_, p - gameObject()->transform().position());
}

void Rigidbody::Sleep() {
  // Remembered so that IsSleeping can answer before a body exists; AddForce and WakeUp clear it.
  wantSleep_ = true;
  if (btRigidBody* rb = Built(data_); rb && !isKinematic) {
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
  }
}
void Rigidbody::WakeUp() {
  wantSleep_ = false;
  // The forced form is needed because plain activate() skips static and kinematic bodies.
  if (btRigidBody* rb = Built(data_)) rb->activate(true);
}
bool Rigidbody::IsSleeping() const {
  // Once a body is built, a kinematic one always reports awake.
  if (btRigidBody* rb = Built(data_)) return !isKinematic && !rb->isActive();
  return wantSleep_;
}

}  // namespace bw
