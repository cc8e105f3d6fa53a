// Module-private: exact contacts of a sphere against a box and against a capsule, for Bullet's
// dispatcher. Bullet would run its general convex test (GJK, and EPA while they overlap) for these
// pairs, which was most of a crowded step: every character carries a capsule and a reach sphere,
// neighbours overlap, and the spheres touch the campus's ground pieces, pavements, posts and walls.
#pragma once
#include <btBulletCollisionCommon.h>

namespace bw::physics_detail {

// The box is Bullet's: its core (the half extents less the margin) rounded by the margin, so the
// sphere meets it where the general test would.
struct SphereBoxContact {
  btVector3 normal;    // from the box towards the sphere's centre
  btVector3 onBox;     // the point of the box's surface nearest the sphere
  btScalar distance;   // between the surfaces; negative while they overlap
};
SphereBoxContact SphereAgainstBox(const btVector3& centre, btScalar radius, const btTransform& box,
                                  const btVector3& coreHalf, btScalar margin);

// A capsule's core segment in world space (from its shape, or from its axis and half its core's
// length), and the point of a segment nearest `c`.
void CapsuleSegment(const btCapsuleShape& capsule, const btTransform& t, btVector3& p0, btVector3& p1);
void CoreSegment(int axis, btScalar half, const btTransform& t, btVector3& p0, btVector3& p1);
btVector3 ClosestOnSegment(const btVector3& c, const btVector3& p0, const btVector3& p1);

// One algorithm for a sphere against another shape; `Other` says how they meet (see the two below).
template <class Other>
class SpherePairAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  // `otherFirst`: body 0 is the other shape, body 1 the sphere.
  SpherePairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                      const btCollisionObjectWrapper* b, bool otherFirst);
  ~SpherePairAlgorithm() override;
  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return btScalar(1);
  }
  void getAllContactManifolds(btManifoldArray& out) override {
    if (manifold_ && ownManifold_) out.push_back(manifold_);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool otherFirst) { m_swapped = otherFirst; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool ownManifold_ = false;
  bool otherFirst_;
};

// How a sphere meets each shape: false when they are too far apart for a point; else the normal
// from the shape towards the sphere's centre, the point of the shape's surface and the distance
// between the surfaces (negative while they overlap).
struct SphereMeetsBox {
  static constexpr int kProxyType = BOX_SHAPE_PROXYTYPE;
  static bool Meet(const btCollisionObjectWrapper& box, const btVector3& centre, btScalar radius,
                   btScalar breaking, btScalar closest, btVector3& normal, btVector3& onShape, btScalar& distance);
};
struct SphereMeetsCapsule {
  static constexpr int kProxyType = CAPSULE_SHAPE_PROXYTYPE;
  static bool Meet(const btCollisionObjectWrapper& capsule, const btVector3& centre, btScalar radius,
                   btScalar breaking, btScalar closest, btVector3& normal, btVector3& onShape, btScalar& distance);
};

using SphereBoxAlgorithm = SpherePairAlgorithm<SphereMeetsBox>;
using SphereCapsuleAlgorithm = SpherePairAlgorithm<SphereMeetsCapsule>;

// Registers the algorithm for both orders of the pair.
template <class Other>
void RegisterSpherePair(btCollisionDispatcher& d, typename SpherePairAlgorithm<Other>::CreateFunc& sphereFirst,
                        typename SpherePairAlgorithm<Other>::CreateFunc& otherFirst) {
  d.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, Other::kProxyType, &sphereFirst);
  d.registerCollisionCreateFunc(Other::kProxyType, SPHERE_SHAPE_PROXYTYPE, &otherFirst);
}
inline void RegisterSphereBox(btCollisionDispatcher& d, SphereBoxAlgorithm::CreateFunc& sphereFirst,
                              SphereBoxAlgorithm::CreateFunc& boxFirst) {
  RegisterSpherePair<SphereMeetsBox>(d, sphereFirst, boxFirst);
}
inline void RegisterSphereCapsule(btCollisionDispatcher& d, SphereCapsuleAlgorithm::CreateFunc& sphereFirst,
                                  SphereCapsuleAlgorithm::CreateFunc& capsuleFirst) {
  RegisterSpherePair<SphereMeetsCapsule>(d, sphereFirst, capsuleFirst);
}

}  // namespace bw::physics_detail
