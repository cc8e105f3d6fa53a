/*
 * Turns limb and head bones of an already posed skeleton so that they meet a world-space goal.
 * Both solvers read the bones' current world positions and directions, reduce a correction to a
 * from-to rotation and apply it through TurnBy, parents before children. They keep no state
 * between calls. They rely on the lower bones hanging under the upper ones, because later steps
 * read where the earlier turns have carried them.
 */
#include "engine/anim/ik.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/transform.h"

namespace bw {

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Expects a unit vector. Y is the helper unless v lies nearly along it, since the cross product of
// parallel vectors is zero and cannot be normalised.
Vec3 AnyPerpendicular(const Vec3& v) {
  Vec3 p = glm::cross(v, std::fabs(v.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
  return glm::normalize(p);
}

// Rotate a bone in world space by r (pre-multiplied).
void TurnBy(Transform& t, const Quat& r) { t.SetRotation(glm::normalize(r * t.rotation())); }

}  // namespace

Quat FromToRotation(const Vec3& fromIn, const Vec3& toIn) {
  float lf = glm::length(fromIn), lt = glm::length(toIn);
  if (!(lf > 1e-8f) || !(lt > 1e-8f)) return Quat(1, 0, 0, 0);
  Vec3 a = fromIn / lf, b = toIn / lt;
  float d = glm::dot(a, b);
  if (d > 0.9999999f) return Quat(1, 0, 0, 0);
  if (d < -0.9999f) return glm::angleAxis(3.14159265f, AnyPerpendicular(a));
  Vec3 axis = glm::cross(a, b);
  // (1 + cos, axis * sin) normalises to the half-angle quaternion: X to Y gives (1, 0, 0, 1),
  // which is 90 degrees about Z. Near opposite directions both parts vanish, hence the half-turn
  // branch above.
  return glm::normalize(Quat(1 + d, axis.x, axis.y, axis.z));
}

void SolveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const Vec3& targetIn, const Vec3& bendHint,
                    float weight) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  if (!(weight > 0) || !Finite(targetIn)) return;
  Vec3 a = upper.position(), b = lower.position(), c = end.position();
  Vec3 t = glm::mix(c, targetIn, weight);
  float lab = glm::length(b - a), lcb = glm::length(c - b);
  if (lab < 1e-5f || lcb < 1e-5f) return;

  Vec3 at = t - a;
  float lat = glm::length(at);
  Vec3 axis;
  if (lat > 1e-5f) {
    axis = at / lat;
  } else {
    Vec3 ac = c - a;
    axis = glm::length(ac) > 1e-5f ? glm::normalize(ac) : Vec3(0, -1, 0);
  }
  float minD = std::fabs(lab - lcb) + 1e-4f;
  float maxD = std::max(lab + lcb - 1e-4f, minD);
  // Keeps the goal just inside the distances the two bones can form, so the triangle below exists
  // and d is not zero.
  float d = std::clamp(lat, minD, maxD);

  // Bend direction: the current bend, unless it is tiny or against the hint.
  Vec3 hint = bendHint - glm::dot(bendHint, axis) * axis;
  float lh = glm::length(hint);
  hint = lh > 1e-5f ? hint / lh : AnyPerpendicular(axis);
  Vec3 bend = (b - a) - glm::dot(b - a, axis) * axis;
  float lb = glm::length(bend);
  // Keep the present bend plane if the joint stands out by more than 5% of the upper bone and lies
  // within about 101 degrees of the hint.
  if (lb > 0.05f * lab && glm::dot(bend / lb, hint) > -0.2f)
    bend /= lb;
  else
    bend = hint;

  // Law of cosines for the angle at the upper joint. Lengths 0.3 and 0.4 with d = 0.5 give cosA =
  // 0.6 and sinA = 0.8, so the middle joint lands 0.18 along the axis and 0.24 out along the bend.
  float cosA = std::clamp((lab * lab + d * d - lcb * lcb) / (2 * lab * d), -1.0f, 1.0f);
  float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
  Vec3 bWanted = a + lab * (cosA * axis + sinA * bend);
  Vec3 cWanted = a + d * axis;

  TurnBy(upper, FromToRotation(b - a, bWanted - a));
  // Read again, because turning the upper bone has moved both joints below it.
  Vec3 b2 = lower.position(), c2 = end.position();
  TurnBy(lower, FromToRotation(c2 - b2, cWanted - b2));
}

void SolveLookAt(Transform* spine, Transform* chest, Transform* neck, Transform* head, Transform* leftEye,
                 Transform* rightEye, const Vec3& bodyForwardIn, const Vec3& target, const LookAtSettings& s) {
  float w = std::clamp(s.weight, 0.0f, 1.0f);
  if (!(w > 0) || !head || !Finite(target)) return;
  Vec3 origin = head->position();
  if (leftEye && rightEye) origin = 0.5f * (leftEye->position() + rightEye->position());
  Vec3 dir = target - origin;
  float ld = glm::length(dir);
  float lf = glm::length(bodyForwardIn);
  if (ld < 1e-4f || lf < 1e-6f) return;
  dir /= ld;
  Vec3 bodyFwd = bodyForwardIn / lf;

  // Clamp the look direction to a cone around the body's forward.
  float maxAngle = (1 - std::clamp(s.clamp, 0.0f, 1.0f)) * 180.0f;
  float ang = Angle(bodyFwd, dir);
  if (ang > maxAngle) {
    Vec3 ax = glm::cross(bodyFwd, dir);
    if (glm::length(ax) < 1e-5f) ax = Vec3(0, 1, 0);  // straight behind: turn about up
    dir = AngleAxis(maxAngle, ax) * bodyFwd;
  }

  // The rotation is measured anew from the head's current forward, so a share applies to what the
  // earlier bones left over. With full weights and a 60 degree turn, the spine takes 15, the chest
  // about 14.9, the neck about 12.1 and the head the remaining 18.
  auto turn = [&](Transform* bone, float share) {
    if (!bone || !(share > 0)) return;
    Quat r = FromToRotation(head->forward(), dir);
    TurnBy(*bone, glm::slerp(Quat(1, 0, 0, 0), r, std::min(share, 1.0f)));
  };
  float body = w * std::clamp(s.body, 0.0f, 1.0f);
  float hd = w * std::clamp(s.head, 0.0f, 1.0f);
  // The body carries up to half the turn, spread over spine and chest.
  turn(spine, body * 0.25f);
  turn(chest, body * 0.33f);
  // Neck then head take the head's share of what is left.
  turn(neck, hd * 0.4f);
  turn(head, hd);

  float ew = w * std::clamp(s.eyes, 0.0f, 1.0f);
  if (ew > 0) {
    // Eyes come last because their 35 degree limit is measured from the head's final forward. They
    // aim at the target itself, not at the clamped direction.
    for (Transform* eye : {leftEye, rightEye}) {
      if (!eye) continue;
      Vec3 ed = target - eye->position();
      if (glm::length(ed) < 1e-4f) continue;
      ed = glm::normalize(ed);
      Vec3 hf = head->forward();
      float ea = Angle(hf, ed);
      const float kEyeLimit = 35.0f;
      if (ea > kEyeLimit) {
        Vec3 ax = glm::cross(hf, ed);
        if (glm::length(ax) < 1e-5f) continue;
        ed = AngleAxis(kEyeLimit, ax) * hf;
      }
      TurnBy(*eye, glm::slerp(Quat(1, 0, 0, 0), FromToRotation(eye->forward(), ed), ew));
    }
  }
}

}  // namespace bw
