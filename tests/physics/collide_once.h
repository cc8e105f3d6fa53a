// Runs one pair of collision objects through a dispatcher's contact algorithm, as a step of the
// world does, and hands every contact point found to `visit(point, swapped)`, where `swapped` says
// that the manifold keeps `b` as its body 0.
#pragma once
#include <btBulletCollisionCommon.h>

namespace bw {

template <class Visit>
void CollideOnce(btCollisionDispatcher& d, btCollisionObject& a, btCollisionObject& b, Visit visit) {
  btCollisionObjectWrapper wa(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
  btCollisionObjectWrapper wb(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
  btCollisionAlgorithm* algo = d.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  btManifoldResult result(&wa, &wb);
  btDispatcherInfo info;
  algo->processCollision(&wa, &wb, info, &result);
  btManifoldArray manifolds;
  algo->getAllContactManifolds(manifolds);
  for (int m = 0; m < manifolds.size(); ++m) {
    const btPersistentManifold* pm = manifolds[m];
    const bool swapped = pm->getBody0() != &a;
    for (int i = 0; i < pm->getNumContacts(); ++i) visit(pm->getContactPoint(i), swapped);
  }
  algo->~btCollisionAlgorithm();
  d.freeCollisionAlgorithm(algo);
}

}  // namespace bw
