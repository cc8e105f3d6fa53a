// The humanoid rig: a bone hierarchy of GameObjects under a character's root, with
// named attachment points (head, hands, spine, feet) where items and effects hang.
//
// Bones at rest stand upright facing +Z with the arms hanging down; every bone's rest
// local rotation is kept so that clips can be authored as rotations relative to it.
// Rotation directions for a limb hanging down (-Y): +X swings it backwards, -X forwards;
// +Z swings it towards +X (the character's right).
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

enum class HumanBone : int {
  Hips,
  Spine,
  Chest,
  Neck,
  Head,
  LeftEye,
  RightEye,
  LeftShoulder,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightShoulder,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,   // thigh
  LeftLowerLeg,   // shin
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  Count
};
inline constexpr int kHumanBoneCount = static_cast<int>(HumanBone::Count);

// "Hips", "LeftUpperArm", ... (the names of the bone objects and of clip tracks).
const char* HumanBoneName(HumanBone b);
// False for an unknown name.
bool HumanBoneFromName(std::string_view name, HumanBone& out);
// The parent bone (Hips has none: returns Count).
HumanBone HumanBoneParent(HumanBone b);

// Where things attach to a body.
enum class AttachPoint : int { Head, HandL, HandR, Spine, FootL, FootR, Count };
inline constexpr int kAttachPointCount = static_cast<int>(AttachPoint::Count);
// "HeadPoint", "HandLPoint", "HandRPoint", "SpinePoint", "FootLPoint", "FootRPoint".
const char* AttachPointName(AttachPoint p);

// Proportions of a body. Lengths are fractions of `height` (metres, sole to crown).
struct BodyProportions {
  float height = 1.6f;
  float head = 0.13f;           // chin to crown
  float neck = 0.04f;
  float torso = 0.30f;          // hips to the base of the neck
  float shoulderWidth = 0.23f;  // between the shoulder joints
  float hipWidth = 0.11f;       // between the hip joints
  float upperArm = 0.17f;
  float forearm = 0.15f;
  float hand = 0.10f;
  float upperLeg = 0.245f;
  float lowerLeg = 0.235f;
  float footHeight = 0.04f;
  float footLength = 0.15f;
  float limbThickness = 0.05f;  // used by ragdoll colliders and the simple limb meshes

  // Body types of the game: 0 and 1 girls, 2 and 3 boys, 4 the adult.
  static BodyProportions ForBodyType(int charaType);
  // Hip joint height above the soles, metres.
  float HipHeight() const { return (upperLeg + lowerLeg + footHeight) * height; }
};

// The bones of one character. Sits on the character's root object (with its Animator).
class HumanRig : public Component {
  BW_COMPONENT(HumanRig)

  // Bone objects, indexed by HumanBone (empty where the rig has no such bone).
  std::vector<Ref<GameObject>> bones;
  // Attachment point objects, indexed by AttachPoint.
  std::vector<Ref<GameObject>> attachPoints;
  // Rest local pose of every bone (filled by BuildHumanRig or CaptureRestPose).
  std::vector<Quat> restRotations;
  std::vector<Vec3> restPositions;
  BodyProportions proportions;

  Transform* GetBone(HumanBone b) const;
  GameObject* GetBoneObject(HumanBone b) const;
  Transform* GetAttachPoint(AttachPoint p) const;
  // Scale of clip translations (authored for a 1.6 m body).
  float motionScale() const { return proportions.height / 1.6f; }

  // Remember the current local pose of every bone as the rest pose.
  void CaptureRestPose();
  // Put every bone back to its rest pose.
  void ResetToRestPose();
  // A rig loaded from scene data has bones but no rest pose yet: take the bones' pose then.
  void Awake() override;

  void Reflect(Reflector& r) override;
};

// Builds the bone hierarchy under `root` (bones named after HumanBoneName, attachment
// points named after AttachPointName) and adds (or refills) the HumanRig on `root`.
// The soles rest at the root's origin; the character faces the root's +Z.
HumanRig* BuildHumanRig(GameObject& root, const BodyProportions& body);

}  // namespace bw
