// Ragdolls: switches a rigged character (HumanRig + Animator on the same object) between
//   Animated  the animation poses the bones; no physics bodies (cheap: the default),
//   Puppet    animated, with kinematic bodies on the bones that follow the animation; a hit
//             (Hit) makes the body go limp under physics for a moment, then its muscles pull
//             it back into the animation and the bodies turn kinematic again,
//   Ragdoll   physics bodies per bone (boxes, capsules, a sphere for the head) joined by
//             cone-twist joints (hips, spine, neck, shoulders) and hinges (elbows, knees).
// Leaving Ragdoll keeps the pose: the character's root moves under the fallen hips and the
// bones blend from the fallen pose back into the animation.
//
// Bodies are made on the first switch away from Animated and only disabled afterwards.
// The character's own colliders (its capsule, triggers) never collide with its bones.
#pragma once
#include <vector>

#include "engine/anim/human_rig.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class Animator;

enum class RagdollState { Animated = 0, Puppet = 1, Ragdoll = 2 };

class Ragdoll : public Component {
  BW_COMPONENT(Ragdoll)

  // --- settings ---------------------------------------------------------------------
  float totalMass = 50;          // kilograms, shared out over the bones
  int ragdollLayer = -1;         // layer of the bone objects while they have bodies (-1: the character's)
  float limpTime = 0.3f;         // seconds limp after a hit in Puppet
  float recoverTime = 0.9f;      // seconds for the muscles to pull the body back into the animation
  float limpStrength = 0.02f;    // muscle strength while limp (0: none, 1: rigid)
  float blendBackTime = 0.7f;    // seconds to blend from the ragdoll pose into the animation

  Ragdoll() = default;
  Ragdoll(const Ragdoll& o);

  RagdollState state() const { return state_; }
  void SetState(RagdollState s);
  // A blow in Puppet (or Ragdoll): an impulse (N s) at a world point. Ignored while Animated.
  void Hit(const Vec3& worldPoint, const Vec3& impulse);
  // True while a puppet hangs limp or recovers from a hit.
  bool limp() const { return limp_; }
  // True while the bones blend from a ragdoll pose back into the animation.
  bool blendingBack() const { return blendT_ >= 0; }
  // Bone objects that carry bodies (after the first switch): hips, chest, head, arms, legs.
  const std::vector<Ref<GameObject>>& bodyBones() const { return bodyBones_; }

  void Reflect(Reflector& r) override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  bool EnsureBuilt();
  void SetBodies(bool enabled, bool kinematic);
  void IgnoreOwnColliders();
  void StartBlendBack(RagdollState after);
  void DriveTowardsAnimation(float strength);
  Animator* animator() const;

  RagdollState state_ = RagdollState::Animated;
  bool built_ = false;
  bool limp_ = false;
  float limpClock_ = 0;
  float blendT_ = -1;  // < 0: not blending
  RagdollState afterBlend_ = RagdollState::Animated;
  std::vector<Quat> fromRot_;
  Vec3 fromHips_{0.0f};
  std::vector<Ref<GameObject>> bodyBones_;
  std::vector<HumanBone> bodyBoneIds_;
};

}  // namespace bw
