// Module-private: an exact sphere-against-capsule contact for Bullet's dispatcher. Bullet would
// run its general convex test (GJK, and EPA while they overlap) for this pair, which is most of a
// crowded step: every character carries a capsule and a trigger sphere, and neighbours overlap.
#pragma once
#include <btBulletCollisionCommon.h>

namespace bw::physics_detail {

class SphereCapsuleAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  // `capsuleFirst`: body 0 is the capsule, body 1 the sphere.
  SphereCapsuleAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                         const btCollisionObjectWrapper* b, bool capsuleFirst);
  ~SphereCapsuleAlgorithm() override;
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
    explicit CreateFunc(bool capsuleFirst) { m_swapped = capsuleFirst; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool ownManifold_ = false;
  bool capsuleFirst_;
};

// Registers the algorithm for both orders of the pair.
void RegisterSphereCapsule(btCollisionDispatcher& d, SphereCapsuleAlgorithm::CreateFunc& sphereFirst,
                           SphereCapsuleAlgorithm::CreateFunc& capsuleFirst);

}  // namespace bw::physics_detail
