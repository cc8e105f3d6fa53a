#include "engine/physics/sphere_capsule.h"

#include <new>

namespace bw::physics_detail {

SphereCapsuleAlgorithm::SphereCapsuleAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                               const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                               bool capsuleFirst)
    : btActivatingCollisionAlgorithm(ci, a, b), manifold_(ci.m_manifold), capsuleFirst_(capsuleFirst) {
  // A compound's parts share its manifold; a pair of its own gets one.
  if (!manifold_ && m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject())) {
    manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
    ownManifold_ = true;
  }
}

SphereCapsuleAlgorithm::~SphereCapsuleAlgorithm() {
  if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

void SphereCapsuleAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                              const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                              btManifoldResult* result) {
  if (!manifold_) return;
  result->setPersistentManifold(manifold_);
  // A pair that takes no response (a trigger) needs no history: the one point of this step only.
  const bool fresh = ownManifold_ && !(body0->getCollisionObject()->hasContactResponse() &&
                                       body1->getCollisionObject()->hasContactResponse());
  if (fresh) manifold_->clearManifold();
  const btCollisionObjectWrapper* capW = capsuleFirst_ ? body0 : body1;
  const btCollisionObjectWrapper* sphW = capsuleFirst_ ? body1 : body0;
  const auto* cap = static_cast<const btCapsuleShape*>(capW->getCollisionShape());
  const auto* sph = static_cast<const btSphereShape*>(sphW->getCollisionShape());
  const btScalar rs = sph->getRadius(), rc = cap->getRadius();
  const btVector3 c = sphW->getWorldTransform().getOrigin();
  // The capsule's core segment and the point on it nearest the sphere's centre.
  btVector3 half(0, 0, 0);
  half[cap->getUpAxis()] = cap->getHalfHeight();
  const btTransform& t = capW->getWorldTransform();
  const btVector3 p0 = t * (-half), p1 = t * half;
  const btVector3 seg = p1 - p0;
  const btScalar len2 = seg.length2();
  btScalar u = len2 > SIMD_EPSILON ? (c - p0).dot(seg) / len2 : btScalar(0);
  u = btClamped(u, btScalar(0), btScalar(1));
  const btVector3 q = p0 + seg * u;
  btVector3 d = c - q;  // from the capsule's core towards the sphere's centre
  const btScalar dist = d.length();
  if (dist > rs + rc + result->m_closestPointDistanceThreshold) {
    result->refreshContactPoints();
    return;
  }
  // Centres on the core: push out sideways from the capsule's axis.
  btVector3 n = dist > SIMD_EPSILON ? d / dist : t.getBasis().getColumn((cap->getUpAxis() + 1) % 3);
  const btScalar depth = dist - rs - rc;  // negative while they overlap
  // Bullet wants the normal on body 1, pointing towards body 0, and the point on body 1.
  if (capsuleFirst_) {
    result->addContactPoint(-n, c - n * rs, depth);  // body 1 is the sphere
  } else {
    result->addContactPoint(n, q + n * rc, depth);  // body 1 is the capsule
  }
  // Points kept from earlier steps follow the bodies (a ball rolling along a capsule), or go.
  if (ownManifold_ && !fresh) result->refreshContactPoints();
}

btCollisionAlgorithm* SphereCapsuleAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereCapsuleAlgorithm));
  return new (mem) SphereCapsuleAlgorithm(ci, a, b, m_swapped);
}

void RegisterSphereCapsule(btCollisionDispatcher& d, SphereCapsuleAlgorithm::CreateFunc& sphereFirst,
                           SphereCapsuleAlgorithm::CreateFunc& capsuleFirst) {
  d.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &sphereFirst);
  d.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &capsuleFirst);
}

}  // namespace bw::physics_detail
