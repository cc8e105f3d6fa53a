#include "engine/physics/sphere_box.h"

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

SphereBoxAlgorithm::SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                       const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                                       bool boxFirst)
    : btActivatingCollisionAlgorithm(ci, a, b), manifold_(ci.m_manifold), boxFirst_(boxFirst) {
  // A compound's parts share its manifold; a pair of its own gets one.
  if (!manifold_ && m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject())) {
    manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
    ownManifold_ = true;
  }
}

SphereBoxAlgorithm::~SphereBoxAlgorithm() {
  if (ownManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

void SphereBoxAlgorithm::processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                                          const btDispatcherInfo&, btManifoldResult* result) {
  if (!manifold_) return;
  result->setPersistentManifold(manifold_);
  // A pair that takes no response (a trigger) needs no history: the one point of this step only.
  const bool fresh = ownManifold_ && !(body0->getCollisionObject()->hasContactResponse() &&
                                       body1->getCollisionObject()->hasContactResponse());
  if (fresh) manifold_->clearManifold();
  const btCollisionObjectWrapper* boxW = boxFirst_ ? body0 : body1;
  const btCollisionObjectWrapper* sphW = boxFirst_ ? body1 : body0;
  const auto* box = static_cast<const btBoxShape*>(boxW->getCollisionShape());
  const auto* sph = static_cast<const btSphereShape*>(sphW->getCollisionShape());
  const btScalar rs = sph->getRadius();
  const btVector3 c = sphW->getWorldTransform().getOrigin();
  const SphereBoxContact k =
      SphereAgainstBox(c, rs, boxW->getWorldTransform(), box->getHalfExtentsWithoutMargin(), box->getMargin());
  if (k.distance > manifold_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold) {
    result->refreshContactPoints();
    return;
  }
  // Bullet wants the normal on body 1, pointing towards body 0, and the point on body 1.
  if (boxFirst_) {
    result->addContactPoint(-k.normal, c - k.normal * rs, k.distance);  // body 1 is the sphere
  } else {
    result->addContactPoint(k.normal, k.onBox, k.distance);  // body 1 is the box
  }
  // Points kept from earlier steps follow the bodies (a ball rolling along a box), or go.
  if (ownManifold_ && !fresh) result->refreshContactPoints();
}

btCollisionAlgorithm* SphereBoxAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereBoxAlgorithm));
  return new (mem) SphereBoxAlgorithm(ci, a, b, m_swapped);
}

void RegisterSphereBox(btCollisionDispatcher& d, SphereBoxAlgorithm::CreateFunc& sphereFirst,
                       SphereBoxAlgorithm::CreateFunc& boxFirst) {
  d.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereFirst);
  d.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxFirst);
}

}  // namespace bw::physics_detail
