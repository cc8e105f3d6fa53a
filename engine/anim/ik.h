// IK solvers on bone transforms (used by the Animator's IK pass; usable on their own).
#pragma once
#include "engine/core/math.h"

namespace bw {

class Transform;

// Shortest rotation turning direction `from` into direction `to` (identity for degenerate input).
Quat FromToRotation(const Vec3& from, const Vec3& to);

// Two-bone IK: turns `upper` and `lower` so that `end` reaches `target` (world space),
// blended by `weight` 0..1. The joint bends in the limb's current bend plane, or towards
// `bendHint` (a world direction) when the limb is nearly straight or bent the wrong way.
// Out of reach: the limb stretches straight towards the target. Never writes NaN.
void SolveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const Vec3& target, const Vec3& bendHint,
                    float weight);

struct LookAtSettings {
  float weight = 0;  // overall
  float body = 0, head = 1, eyes = 0;
  float clamp = 0.5f;  // 0 free, 1 no turn; the largest turn from the body's forward is (1 - clamp) x 180 degrees
};

// Turns spine, chest, neck and head (any may be null) and the eyes towards `target`.
void SolveLookAt(Transform* spine, Transform* chest, Transform* neck, Transform* head, Transform* leftEye,
                 Transform* rightEye, const Vec3& bodyForward, const Vec3& target, const LookAtSettings& s);

}  // namespace bw
