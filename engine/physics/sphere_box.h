// Module-private: an exact sphere-against-box contact for Bullet's dispatcher. Bullet would run its
// general convex test (GJK) for this pair, which is most of what a character's reach sphere costs
// against the campus's ground pieces, pavements, posts, fences and walls.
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

class SphereBoxAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  // `boxFirst`: body 0 is the box, body 1 the sphere.
  SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                     const btCollisionObjectWrapper* b, bool boxFirst);
  ~SphereBoxAlgorithm() override;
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
    explicit CreateFunc(bool boxFirst) { m_swapped = boxFirst; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool ownManifold_ = false;
  bool boxFirst_;
};

// Registers the algorithm for both orders of the pair.
void RegisterSphereBox(btCollisionDispatcher& d, SphereBoxAlgorithm::CreateFunc& sphereFirst,
                       SphereBoxAlgorithm::CreateFunc& boxFirst);

}  // namespace bw::physics_detail
