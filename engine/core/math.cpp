/*
 * Supplies the color, angle, vector and rotation helpers on top of glm. Angles are in degrees at
 * the interface and in radians inside. The inverse trigonometric calls get clamped input, since
 * rounding just past 1 would give NaN.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bw {

Color Color::Lerp(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The axis may have any length except zero, which cannot be normalized.
Quat AngleAxis(float degrees, const Vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis)); }

Quat QuatFromEuler(const Vec3& e) {
  // Z first, then X, then Y (all about the parent's axes).
  return AngleAxis(e.y, {0, 1, 0}) * AngleAxis(e.x, {1, 0, 0}) * AngleAxis(e.z, {0, 0, 1});
}

static float Wrap360(float a) {
  // fmod keeps the sign: -90 stays -90 and becomes 270 below.
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // A tiny negative value plus 360 can round to exactly 360, which must become 0.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

Vec3 EulerFromQuat(const Quat& qIn) {
  Quat q = glm::normalize(qIn);
  // Rotation matrix of q = Ry * Rx * Rz; m[col][row] in glm.
  glm::mat3 m = glm::mat3_cast(q);
  // Row 1, column 2 element is -sin(x).
  float sx = -m[2][1];
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  // Below this limit, about 89.2 degrees, cos(x) is positive and cancels out of both atan2 calls.
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put all the remaining rotation in y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat LookRotation(const Vec3& forwardIn, const Vec3& upIn) {
  float len = glm::length(forwardIn);
  if (len < 1e-6f) return Quat(1, 0, 0, 0);
  Vec3 f = forwardIn / len;
  // With up +Y and forward +Z this gives right = +X. A zero up hint also ends in the fallback
  // below.
  Vec3 r = glm::cross(upIn, f);
  if (glm::length(r) < 1e-6f) {
    // Looking straight along the up hint: pick any perpendicular right.
    r = glm::cross(std::fabs(f.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

float Angle(const Vec3& a, const Vec3& b) {
  float d = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  if (d < 1e-15f) return 0;
  return std::acos(std::clamp(glm::dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}

float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
  float a = Angle(from, to);
  // From +X to +Y about +Z gives +90; swapping the two gives -90.
  float s = glm::dot(axis, glm::cross(from, to));
  return s < 0 ? -a : a;
}

float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

Vec3 MoveTowards(const Vec3& c, const Vec3& t, float maxDelta) {
  Vec3 d = t - c;
  float len = glm::length(d);
  // Returning the target prevents overshoot, and the zero test avoids dividing by zero when
  // maxDelta is negative.
  if (len <= maxDelta || len == 0) return t;
  return c + d / len * maxDelta;
}

float MoveTowards(float c, float t, float maxDelta) {
  if (std::fabs(t - c) <= maxDelta) return t;
  return c + (t > c ? maxDelta : -maxDelta);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The shortest signed turn, above -180 and up to 180: from 350 to 10, -340 becomes 20; from 10 to
// 350, 340 becomes -20.
float DeltaAngle(float current, float target) {
  float d = std::fmod(target - current, 360.0f);
  if (d < 0) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// The result is not wrapped: halfway from 350 to 10 is 360.
float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  // q and -q are the same rotation, so the sign of the dot product is dropped to measure the
  // shorter way.
  float dot = std::fabs(glm::dot(glm::normalize(from), glm::normalize(to)));
  float angle = 2.0f * std::acos(std::min(dot, 1.0f)) * kRad2Deg;
  if (angle <= maxDegrees || angle < 1e-4f) return to;
  // For rotations 90 degrees apart and a limit of 30, the fraction is 1/3.
  return glm::slerp(from, to, maxDegrees / angle);
}

}  // namespace bw
