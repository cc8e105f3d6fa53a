#include "engine/physics/sphere_contacts.h"

#include <new>

namespace bw::physics_detail {

SphereBoxContact SphereAgainstBox(const btVector3& centre, btScalar radius, const btTransform& box,
                                  const btVector3& coreHalf, btScalar margin) {
  const btMatrix3x3& basis = box.getBasis();
  // The sphere's centre in the box's frame, and the nearest point of the core to it.
  const btVector3 p = box.invXform(centre);
  btVector3 q(btClamped(p.x(), -coreHalf.x(), coreHalf.x()), btClamped(p.y(), -coreHalf.y(), coreHalf.y()),
              btClamped(p.z(), -coreHalf.z(), coreHalf.z()));
  btVector3 d = p - q;
  const btScalar len2 = d.length2();
  SphereBoxContact out;
  btVector3 n;
  btScalar gap;  // from the core to the centre, negative inside the core
  if (len2 > SIMD_EPSILON * SIMD_EPSILON) {
    const btScalar len = btSqrt(len2);
    n = d / len;
    gap = len;
  } else {
    // The centre in the core: out through the nearest face.
    int axis = 0;
    btScalar best = coreHalf[0] - btFabs(p[0]);
    for (int i = 1; i < 3; ++i) {
      const btScalar f = coreHalf[i] - btFabs(p[i]);
      if (f < best) {
        best = f;
        axis = i;
      }
    }
    const btScalar side = p[axis] < 0 ? btScalar(-1) : btScalar(1);
    n.setValue(0, 0, 0);
    n[axis] = side;
    q = p;
    q[axis] = side * coreHalf[axis];
    gap = -best;
  }
  out.normal = basis * n;
  out.onBox = box * (q + n * margin);
  out.distance = gap - margin - radius;
  return out;
}

void CoreSegment(int axis, btScalar half, const btTransform& t, btVector3& p0, btVector3& p1) {
  btVector3 h(0, 0, 0);
  h[axis] = half;
  p0 = t * (-h);
  p1 = t * h;
}

void CapsuleSegment(const btCapsuleShape& capsule, const btTransform& t, btVector3& p0, btVector3& p1) {
  CoreSegment(capsule.getUpAxis(), capsule.getHalfHeight(), t, p0, p1);
}

btVector3 ClosestOnSegment(const btVector3& c, const btVector3& p0, const btVector3& p1) {
  const btVector3 seg = p1 - p0;
  const btScalar len2 = seg.length2();
  btScalar u = len2 > SIMD_EPSILON ? (c - p0).dot(seg) / len2 : btScalar(0);
  u = btClamped(u, btScalar(0), btScalar(1));
  return p0 + seg * u;
}

bool SphereMeetsBox::Meet(const btCollisionObjectWrapper& boxW, const btVector3& centre, btScalar radius,
                          btScalar breaking, btScalar closest, btVector3& normal, btVector3& onShape,
                          btScalar& distance) {
  const auto* box = static_cast<const btBoxShape*>(boxW.getCollisionShape());
  const SphereBoxContact k =
      SphereAgainstBox(centre, radius, boxW.getWorldTransform(), box->getHalfExtentsWithoutMargin(), box->getMargin());
  if (k.distance > breaking + closest) return false;
  normal = k.normal;
  onShape = k.onBox;
  distance = k.distance;
  return true;
}

bool SphereMeetsCapsule::Meet(const btCollisionObjectWrapper& capW, const btVector3& centre, btScalar radius,
                              btScalar, btScalar closest, btVector3& normal, btVector3& onShape, btScalar& distance) {
  const auto* cap = static_cast<const btCapsuleShape*>(capW.getCollisionShape());
  const btScalar rc = cap->getRadius();
  // The capsule's core segment and the point on it nearest the sphere's centre.
  const btTransform& t = capW.getWorldTransform();
  btVector3 p0, p1;
  CapsuleSegment(*cap, t, p0, p1);
  const btVector3 q = ClosestOnSegment(centre, p0, p1);
  const btVector3 d = centre - q;  // from the capsule's core towards the sphere's centre
  const btScalar dist = d.length();
  if (dist > radius + rc + closest) return false;
  // Centres on the core: push out sideways from the capsule's axis.
  normal = dist > SIMD_EPSILON ? d / dist : t.getBasis().getColumn((cap->getUpAxis() + 1) % 3);
  onShape = q + normal * rc;
  distance = dist - radius - rc;
  return true;
}

template <class Other>
SpherePairAlgorithm<Other>::SpherePairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                                const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                                bool otherFirst)
    : btActivatingCollisionAlgorithm(ci, a, b), manifold_(ci.m_manifold), otherFirst_(otherFirst) {
  // A compound's parts share its manifold; a pair of its own gets one.
  if (!manifold_ && m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject())) {
    manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
    ownManifold_ = true;
  }
}

template <class Other>
SpherePairAlgorithm<Other>::~SpherePairAlgorithm() {
  if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

template <class Other>
void SpherePairAlgorithm<Other>::processCollision(const btCollisionObjectWrapper* body0,
                                                  const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                                  btManifoldResult* result) {
  if (!manifold_) return;
  result->setPersistentManifold(manifold_);
  // A pair that takes no response (a trigger) needs no history: the one point of this step only.
  const bool fresh = ownManifold_ && !(body0->getCollisionObject()->hasContactResponse() &&
                                       body1->getCollisionObject()->hasContactResponse());
  if (fresh) manifold_->clearManifold();
  const btCollisionObjectWrapper* otherW = otherFirst_ ? body0 : body1;
  const btCollisionObjectWrapper* sphW = otherFirst_ ? body1 : body0;
  const btScalar rs = static_cast<const btSphereShape*>(sphW->getCollisionShape())->getRadius();
  const btVector3 c = sphW->getWorldTransform().getOrigin();
  btVector3 n, onShape;
  btScalar distance;
  if (!Other::Meet(*otherW, c, rs, manifold_->getContactBreakingThreshold(), result->m_closestPointDistanceThreshold,
                   n, onShape, distance)) {
    result->refreshContactPoints();
    return;
  }
  // Bullet wants the normal on body 1, pointing towards body 0, and the point on body 1.
  if (otherFirst_) {
    result->addContactPoint(-n, c - n * rs, distance);  // body 1 is the sphere
  } else {
    result->addContactPoint(n, onShape, distance);  // body 1 is the other shape
  }
  // Points kept from earlier steps follow the bodies (a ball rolling along a box or a capsule), or go.
  if (ownManifold_ && !fresh) result->refreshContactPoints();
}

template <class Other>
btCollisionAlgorithm* SpherePairAlgorithm<Other>::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SpherePairAlgorithm<Other>));
  return new (mem) SpherePairAlgorithm<Other>(ci, a, b, m_swapped);
}

template class SpherePairAlgorithm<SphereMeetsBox>;
template class SpherePairAlgorithm<SphereMeetsCapsule>;

}  // namespace bw::physics_detail
