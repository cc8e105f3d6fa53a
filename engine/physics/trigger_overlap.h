// Module-private: whether two shapes overlap, for trigger pairs. A trigger only needs to know that
// its pair touches this step, not where: these tests give that from the two world poses alone, with
// no manifold and no contact point, for the shapes the game's triggers and characters are made of.
#pragma once
#include <btBulletCollisionCommon.h>

namespace bw::physics_detail {

enum class ShapeOverlap : signed char { Unknown = -1, Apart = 0, Touching = 1 };

// Spheres, capsules and boxes (boxes as Bullet sees them: the core rounded by the margin against a
// sphere or a capsule, the full box against another box); Unknown for any other shape. Touching
// surfaces count as overlapping.
ShapeOverlap ShapesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                      const btTransform& tb);
// A sphere's centre (as p0 and p1) or a capsule's core segment, and the radius around it: the kind
// (0 sphere, 1 capsule), or -1 for any other shape (nothing set).
int RoundedCore(const btCollisionShape& s, const btTransform& t, btVector3& p0, btVector3& p1, btScalar& r);
// Whether ShapesOverlap has a test for this shape (a sphere, a capsule or a box).
bool HasExactOverlap(const btCollisionShape& s);
// The test of two rounded cores, as ShapesOverlap does it for spheres and capsules: kind 0 is a
// sphere (centre p0 == p1), 1 a capsule (core segment p0-p1); r is the radius.
bool CoresTouch(int kindA, const btVector3& a0, const btVector3& a1, btScalar ra, int kindB, const btVector3& b0,
                const btVector3& b1, btScalar rb);

// Squared distance between the segments p0-p1 and q0-q1.
btScalar SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1);
// Squared distance from the segment p0-p1 (in the box's frame) to the box of half extents `half`
// centred at the origin.
btScalar SegmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& half);

}  // namespace bw::physics_detail
