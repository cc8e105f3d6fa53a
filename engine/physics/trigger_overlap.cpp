/*
 * Decides whether two shapes touch from their world poses alone, keeping no state between calls.
 * ShapesOverlap puts each pair in the order sphere, capsule, box, so one test serves both orders.
 * Spheres and capsules shrink to a point or segment with a radius, and their squared distance is
 * compared with the squared reach. A capsule meets a box in the box's own frame, and two boxes go
 * through a search for a separating axis.
 */
#include "engine/physics/trigger_overlap.h"

#include <algorithm>

#include "engine/physics/sphere_contacts.h"

namespace bw::physics_detail {

namespace {

// Takes p in the box's frame and adds up the squares of how far it lies beyond the faces, an axis
// within them adding nothing. With half (1,1,1), p (3,0,-2) gives 2, 0 and -1, so 5.
btScalar PointBoxDistance2(const btVector3& p, const btVector3& half) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar x = p[i];
    const btScalar e = x > half[i] ? x - half[i] : x < -half[i] ? x + half[i] : btScalar(0);
    d2 += e * e;
  }
  return d2;
}

// Separating axes of two boxes (full extents): the three faces of each and the nine edge pairs.
bool BoxesOverlap(const btVector3& ha, const btTransform& ta, const btVector3& hb, const btTransform& tb) {
  const btMatrix3x3& A = ta.getBasis();
  const btMatrix3x3& B = tb.getBasis();
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  btScalar R[3][3], AR[3][3], t[3];
  for (int i = 0; i < 3; ++i) {
    const btVector3 ai = A.getColumn(i);
    t[i] = ai.dot(d);
    for (int j = 0; j < 3; ++j) {
      R[i][j] = ai.dot(B.getColumn(j));
      // Parallel edges have a cross product of zero, where rounding alone could otherwise pass for
      // a gap.
      AR[i][j] = btFabs(R[i][j]) + btScalar(1e-6);  // edges nearly parallel: the face axes decide
    }
  }
  for (int i = 0; i < 3; ++i) {
    const btScalar rb = hb[0] * AR[i][0] + hb[1] * AR[i][1] + hb[2] * AR[i][2];
    if (btFabs(t[i]) > ha[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar ra = ha[0] * AR[0][j] + ha[1] * AR[1][j] + ha[2] * AR[2][j];
    // The offset along b's axis j, rebuilt from its parts in a's frame.
    const btScalar tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (btFabs(tj) > ra + hb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = ha[i1] * AR[i2][j] + ha[i2] * AR[i1][j];
      const btScalar rb = hb[j1] * AR[i][j2] + hb[j2] * AR[i][j1];
      // The axis is not of unit length, but both sides of the comparison carry the same factor.
      const btScalar tl = t[i2] * R[i1][j] - t[i1] * R[i2][j];
      if (btFabs(tl) > ra + rb) return false;
    }
  }
  return true;
}

ShapeOverlap Of(bool b) { return b ? ShapeOverlap::Touching : ShapeOverlap::Apart; }

}  // namespace

// Solves for s on the endless lines, clamps it, derives t, and solves s again if t had to be
// clamped. For (0,0,0)-(2,0,0) and (3,1,0)-(3,5,0), s is 1.5, cut to 1; t is -0.25, cut to 0; the
// result is 2.
btScalar SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1) {
  const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  const btScalar eps = SIMD_EPSILON;
  btScalar s = 0, t = 0;
  if (a <= eps && e <= eps) return r.length2();
  if (a <= eps) {
    t = btClamped(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= eps) {
      s = btClamped(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2);
      const btScalar denom = a * e - b * b;
      // Measured against a * e, the limit depends on the angle and not on the lengths. Parallel
      // lines have no single best s, so 0 stands in and t follows from it.
      s = denom > eps * a * e ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = btClamped(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = btClamped((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((p0 + d1 * s) - (q0 + d2 * t)).length2();
}

btScalar SegmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& half) {
  // The squared distance along the segment is convex and, between the points where the segment
  // crosses a face plane, one quadratic: its least value in each such piece, the least of all.
  const btVector3 d = p1 - p0;
  // Room for both ends and two crossings on each of three axes.
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    // Would divide by almost nothing; such an axis adds no cut.
    if (btFabs(d[i]) <= SIMD_EPSILON) continue;
    for (btScalar side : {-half[i], half[i]}) {
      const btScalar u = (side - p0[i]) / d[i];
      if (u > 0 && u < 1) cuts[n++] = u;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)  // a few values: insertion
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btScalar best = PointBoxDistance2(p0, half);
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar u0 = cuts[k], u1 = cuts[k + 1];
    if (u1 <= u0) continue;
    // No face plane is crossed inside a piece, so its middle tells which faces the whole piece
    // lies beyond.
    const btVector3 mid = p0 + d * ((u0 + u1) * btScalar(0.5));
    btScalar A = 0, B = 0;
    for (int i = 0; i < 3; ++i) {
      btScalar bound;
      if (mid[i] > half[i]) bound = half[i];
      else if (mid[i] < -half[i]) bound = -half[i];
      else continue;
      A += d[i] * d[i];
      B += (p0[i] - bound) * d[i];
    }
    // The quadratic is least at -B / A. With half (1,1,1) and the segment (3,0,0)-(0,3,0), the
    // middle piece runs from 1/3 to 2/3, A is 18 and B is -9, so u is 0.5 and the squared distance
    // 0.5. With A zero the distance is constant here and any u does.
    const btScalar u = A > 0 ? btClamped(-B / A, u0, u1) : u0;
    best = std::min(best, PointBoxDistance2(p0 + d * u, half));
  }
  return std::min(best, PointBoxDistance2(p1, half));
}

int RoundedCore(const btCollisionShape& s, const btTransform& t, btVector3& p0, btVector3& p1, btScalar& r) {
  switch (s.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      p0 = p1 = t.getOrigin();
      r = static_cast<const btSphereShape&>(s).getRadius();
      return 0;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& k = static_cast<const btCapsuleShape&>(s);
      CapsuleSegment(k, t, p0, p1);
      r = k.getRadius();
      return 1;
    }
    default: return -1;
  }
}

// Must accept the same shapes as the ranks in ShapesOverlap: TriggerPair asks this of every child
// of a compound before it records a hit.
bool HasExactOverlap(const btCollisionShape& s) {
  const int k = s.getShapeType();
  return k == SPHERE_SHAPE_PROXYTYPE || k == CAPSULE_SHAPE_PROXYTYPE || k == BOX_SHAPE_PROXYTYPE;
}

bool CoresTouch(int kindA, const btVector3& a0, const btVector3& a1, btScalar ra, int kindB, const btVector3& b0,
                const btVector3& b1, btScalar rb) {
  // Strictly greater, so equal kinds go on and the swap happens once at most.
  if (kindA > kindB) return CoresTouch(kindB, b0, b1, rb, kindA, a0, a1, ra);  // a sphere first
  const btScalar reach = ra + rb;
  if (kindA == 0) {
    const btScalar d2 = kindB == 0 ? (a0 - b0).length2() : (a0 - ClosestOnSegment(a0, b0, b1)).length2();
    return d2 <= reach * reach;
  }
  return SegmentSegmentDistance2(a0, a1, b0, b1) <= reach * reach;
}

ShapeOverlap ShapesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
                      const btTransform& tb) {
  const int ka = a.getShapeType(), kb = b.getShapeType();
  // In the order sphere, capsule, box: `a` comes first.
  auto rank = [](int k) {
    return k == SPHERE_SHAPE_PROXYTYPE ? 0 : k == CAPSULE_SHAPE_PROXYTYPE ? 1 : k == BOX_SHAPE_PROXYTYPE ? 2 : -1;
  };
  const int ra = rank(ka), rb = rank(kb);
  if (ra < 0 || rb < 0) return ShapeOverlap::Unknown;
  if (ra > rb) return ShapesOverlap(b, tb, a, ta);
  // Ranks 0 and 1 are also RoundedCore's kinds, so they pass straight to CoresTouch and its return
  // value isn't needed.
  if (rb <= 1) {  // two rounded cores
    btVector3 p0, p1, q0, q1;
    btScalar r, s;
    RoundedCore(a, ta, p0, p1, r);
    RoundedCore(b, tb, q0, q1, s);
    return Of(CoresTouch(ra, p0, p1, r, rb, q0, q1, s));
  }
  if (ra == 0) {
    const auto& box = static_cast<const btBoxShape&>(b);
    const btScalar r = static_cast<const btSphereShape&>(a).getRadius();
    return Of(SphereAgainstBox(ta.getOrigin(), r, tb, box.getHalfExtentsWithoutMargin(), box.getMargin()).distance <=
              0);
  }
  if (ra == 1) {
    const auto& k = static_cast<const btCapsuleShape&>(a);
    btVector3 p0, p1;
    CapsuleSegment(k, ta, p0, p1);
    const auto& box = static_cast<const btBoxShape&>(b);
    // The box function measures to the sharp core, so the margin counts as reach: radius 0.4 and
    // margin 0.04 touch up to 0.44.
    const btScalar reach = k.getRadius() + box.getMargin();
    return Of(SegmentBoxDistance2(tb.invXform(p0), tb.invXform(p1), box.getHalfExtentsWithoutMargin()) <=
              reach * reach);
  }
  const auto& x = static_cast<const btBoxShape&>(a);
  const auto& y = static_cast<const btBoxShape&>(b);
  return Of(BoxesOverlap(x.getHalfExtentsWithMargin(), ta, y.getHalfExtentsWithMargin(), tb));
}

}  // namespace bw::physics_detail
