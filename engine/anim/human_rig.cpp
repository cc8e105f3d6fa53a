/*
 * Builds a humanoid skeleton out of game objects, sized from a set of body proportions, and keeps
 * the rest pose that its bones can be put back to. BuildHumanRig creates bones and attachment
 * points from the hips outwards, hands them to the HumanRig component on the root and captures the
 * rest pose last. A rig that wakes without a full rest pose captures one from its bones as they
 * then stand. The name and parent tables are indexed by the enum values, so they have to follow
 * the enum order.
 */
#include "engine/anim/human_rig.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"

namespace bw {

namespace {

constexpr const char* kBoneNames[kHumanBoneCount] = {
    "Hips",          "Spine",         "Chest",         "Neck",          "Head",         "LeftEye",
    "RightEye",      "LeftShoulder",  "LeftUpperArm",  "LeftLowerArm",  "LeftHand",     "RightShoulder",
    "RightUpperArm", "RightLowerArm", "RightHand",     "LeftUpperLeg",  "LeftLowerLeg", "LeftFoot",
    "RightUpperLeg", "RightLowerLeg", "RightFoot"};

// Each parent has a lower index than its child, so a walk in index order meets parents first.
// BuildHumanRig doesn't read this table but passes the parents itself, so a change to the
// hierarchy has to be made in both places.
constexpr HumanBone kParents[kHumanBoneCount] = {
    HumanBone::Count,          // Hips
    HumanBone::Hips,           // Spine
    HumanBone::Spine,          // Chest
    HumanBone::Chest,          // Neck
    HumanBone::Neck,           // Head
    HumanBone::Head,           // LeftEye
    HumanBone::Head,           // RightEye
    HumanBone::Chest,          // LeftShoulder
    HumanBone::LeftShoulder,   // LeftUpperArm
    HumanBone::LeftUpperArm,   // LeftLowerArm
    HumanBone::LeftLowerArm,   // LeftHand
    HumanBone::Chest,          // RightShoulder
    HumanBone::RightShoulder,  // RightUpperArm
    HumanBone::RightUpperArm,  // RightLowerArm
    HumanBone::RightLowerArm,  // RightHand
    HumanBone::Hips,           // LeftUpperLeg
    HumanBone::LeftUpperLeg,   // LeftLowerLeg
    HumanBone::LeftLowerLeg,   // LeftFoot
    HumanBone::Hips,           // RightUpperLeg
    HumanBone::RightUpperLeg,  // RightLowerLeg
    HumanBone::RightLowerLeg,  // RightFoot
};

constexpr const char* kAttachNames[kAttachPointCount] = {"HeadPoint",  "HandLPoint", "HandRPoint",
                                                         "SpinePoint", "FootLPoint", "FootRPoint"};

}  // namespace

const char* HumanBoneName(HumanBone b) {
  int i = static_cast<int>(b);
  return (i >= 0 && i < kHumanBoneCount) ? kBoneNames[i] : "";
}

// Compares whole names, case included, and leaves out untouched when none matches.
bool HumanBoneFromName(std::string_view name, HumanBone& out) {
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (name == kBoneNames[i]) {
      out = static_cast<HumanBone>(i);
      return true;
    }
  return false;
}

// Count comes back both for the hips and for a value out of range, so a walk up the hierarchy can
// stop on it.
HumanBone HumanBoneParent(HumanBone b) {
  int i = static_cast<int>(b);
  return (i >= 0 && i < kHumanBoneCount) ? kParents[i] : HumanBone::Count;
}

const char* AttachPointName(AttachPoint p) {
  int i = static_cast<int>(p);
  return (i >= 0 && i < kAttachPointCount) ? kAttachNames[i] : "";
}

// Starts from the struct's defaults and overrides only what differs, so an unknown type gets the
// default body. Type 4 keeps the default legs and feet, which puts its hips at (0.245 + 0.235 +
// 0.04) * 1.80 = 0.936 m.
BodyProportions BodyProportions::ForBodyType(int charaType) {
  BodyProportions b;
  switch (charaType) {
    case 0:  // a small girl with a larger head
      b.height = 1.52f;
      b.head = 0.14f;
      b.shoulderWidth = 0.21f;
      b.hipWidth = 0.115f;
      b.upperLeg = 0.24f;
      b.lowerLeg = 0.23f;
      b.limbThickness = 0.045f;
      break;
    case 1:  // a taller, slender girl
      b.height = 1.60f;
      b.head = 0.13f;
      b.shoulderWidth = 0.215f;
      b.hipWidth = 0.115f;
      b.upperLeg = 0.25f;
      b.lowerLeg = 0.24f;
      b.limbThickness = 0.045f;
      break;
    case 2:  // a sturdy boy
      b.height = 1.66f;
      b.head = 0.13f;
      b.shoulderWidth = 0.25f;
      b.hipWidth = 0.105f;
      b.limbThickness = 0.055f;
      break;
    case 3:  // a lanky boy
      b.height = 1.74f;
      b.head = 0.125f;
      b.shoulderWidth = 0.24f;
      b.hipWidth = 0.10f;
      b.upperLeg = 0.25f;
      b.lowerLeg = 0.245f;
      b.limbThickness = 0.05f;
      break;
    case 4:  // the adult
      b.height = 1.80f;
      b.head = 0.12f;
      b.neck = 0.045f;
      b.torso = 0.31f;
      b.shoulderWidth = 0.26f;
      b.hipWidth = 0.11f;
      b.limbThickness = 0.06f;
      break;
    default:
      break;
  }
  return b;
}

Transform* HumanRig::GetBone(HumanBone b) const {
  GameObject* go = GetBoneObject(b);
  return go ? &go->transform() : nullptr;
}

GameObject* HumanRig::GetBoneObject(HumanBone b) const {
  // A negative value becomes a huge unsigned one, so the single size check rejects it too, and
  // also covers a rig whose list is still empty.
  size_t i = static_cast<size_t>(b);
  return i < bones.size() ? bones[i].get() : nullptr;
}

Transform* HumanRig::GetAttachPoint(AttachPoint p) const {
  size_t i = static_cast<size_t>(p);
  GameObject* go = i < attachPoints.size() ? attachPoints[i].get() : nullptr;
  return go ? &go->transform() : nullptr;
}

void HumanRig::CaptureRestPose() {
  // Bones the rig lacks keep these identity values, so both lists always have one entry per bone.
  restRotations.assign(kHumanBoneCount, Quat(1, 0, 0, 0));
  restPositions.assign(kHumanBoneCount, Vec3(0));
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (Transform* t = GetBone(static_cast<HumanBone>(i))) {
      restRotations[i] = t->localRotation();
      restPositions[i] = t->localPosition();
    }
}

void HumanRig::ResetToRestPose() {
  // Without a captured pose there is nothing to index, so the bones stay as they are.
  if (restRotations.size() != static_cast<size_t>(kHumanBoneCount)) return;
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (Transform* t = GetBone(static_cast<HumanBone>(i))) {
      t->SetLocalRotation(restRotations[i]);
      t->SetLocalPosition(restPositions[i]);
    }
}

void HumanRig::Awake() {
  // A rest pose that is already complete is kept; capturing again could take a posed body for the
  // rest pose.
  if (restRotations.size() != static_cast<size_t>(kHumanBoneCount) ||
      restPositions.size() != static_cast<size_t>(kHumanBoneCount))
    CaptureRestPose();
}

void HumanRig::Reflect(Reflector& r) {
  // The rest pose isn't listed here, which is why Awake has to be able to rebuild it from the
  // bones.
  r.Field("bones", bones);
  r.Field("attachPoints", attachPoints);
  r.Field("height", proportions.height);
}

HumanRig* BuildHumanRig(GameObject& root, const BodyProportions& body) {
  Runtime* rt = root.runtime();
  const float h = body.height;
  // Children of a template root are made as templates too, and bones and attachment points both
  // follow this choice.
  const bool asTemplate = root.isTemplate();
  std::vector<Ref<GameObject>> bones(kHumanBoneCount);
  auto make = [&](HumanBone b, Transform* parent, Vec3 local) -> GameObject* {
    std::string name = HumanBoneName(b);
    GameObject* go = asTemplate ? rt->CreateTemplate(name, parent) : rt->CreateObject(name, parent);
    go->SetLayer(root.layer());
    go->transform().SetLocalPosition(local);
    bones[static_cast<size_t>(b)] = go;
    return go;
  };
  // Dereferences the parent's entry, so a bone must be made before anything is hung from it.
  auto tf = [&](HumanBone b) { return &bones[static_cast<size_t>(b)]->transform(); };

  const float spineLen = body.torso * 0.32f * h;
  const float chestLen = body.torso * 0.32f * h;
  // With height 1.6 and torso 0.30, the spine and chest lengths are 0.1536 m each and 0.1728 m
  // remains of the 0.48 m torso.
  const float neckBase = body.torso * h - spineLen - chestLen;  // chest joint to the neck joint
  // The hips stand at the summed leg and foot heights, so the foot joints end up footHeight * h
  // above the root's origin and the soles level with it.
  make(HumanBone::Hips, &root.transform(), {0, body.HipHeight(), 0});
  make(HumanBone::Spine, tf(HumanBone::Hips), {0, 0.04f * h * 0.5f, 0});
  make(HumanBone::Chest, tf(HumanBone::Spine), {0, spineLen, 0});
  // Taking off 0.02 * h cancels the amount the spine joint was raised above the hips, so the neck
  // sits exactly torso * h above them: 0.032 + 0.1536 + 0.2944 = 0.48 m at the default size.
  make(HumanBone::Neck, tf(HumanBone::Chest), {0, chestLen + neckBase - 0.02f * h, 0});
  make(HumanBone::Head, tf(HumanBone::Neck), {0, body.neck * h, 0});
  const float eyeY = body.head * 0.45f * h, eyeZ = body.head * 0.40f * h, eyeX = body.head * 0.22f * h;
  make(HumanBone::LeftEye, tf(HumanBone::Head), {-eyeX, eyeY, eyeZ});
  make(HumanBone::RightEye, tf(HumanBone::Head), {eyeX, eyeY, eyeZ});

  // This is 0.02 * h below the neck joint, about 3 cm on a 1.6 m body.
  const float shoulderY = chestLen + neckBase - 0.04f * h;
  const float clavicle = 0.025f * h;
  // The side factor mirrors the x offsets: -1 builds the left limbs on -X, +1 the right ones on
  // +X.
  for (int side = -1; side <= 1; side += 2) {
    bool left = side < 0;
    HumanBone sh = left ? HumanBone::LeftShoulder : HumanBone::RightShoulder;
    HumanBone ua = left ? HumanBone::LeftUpperArm : HumanBone::RightUpperArm;
    HumanBone la = left ? HumanBone::LeftLowerArm : HumanBone::RightLowerArm;
    HumanBone hd = left ? HumanBone::LeftHand : HumanBone::RightHand;
    make(sh, tf(HumanBone::Chest), {side * clavicle, shoulderY, 0});
    // The shoulder bone already lies clavicle out from the centre, so that is subtracted: at the
    // default size 0.184 - 0.04 = 0.144 m, which leaves the two joints shoulderWidth * h apart.
    make(ua, tf(sh), {side * (body.shoulderWidth * 0.5f * h - clavicle), 0, 0});
    make(la, tf(ua), {0, -body.upperArm * h, 0});
    make(hd, tf(la), {0, -body.forearm * h, 0});

    HumanBone ul = left ? HumanBone::LeftUpperLeg : HumanBone::RightUpperLeg;
    HumanBone ll = left ? HumanBone::LeftLowerLeg : HumanBone::RightLowerLeg;
    HumanBone ft = left ? HumanBone::LeftFoot : HumanBone::RightFoot;
    make(ul, tf(HumanBone::Hips), {side * body.hipWidth * 0.5f * h, 0, 0});
    make(ll, tf(ul), {0, -body.upperLeg * h, 0});
    make(ft, tf(ll), {0, -body.lowerLeg * h, 0});
  }

  std::vector<Ref<GameObject>> points(kAttachPointCount);
  auto point = [&](AttachPoint p, HumanBone b, Vec3 local) {
    GameObject* go = asTemplate ? rt->CreateTemplate(AttachPointName(p), tf(b)) : rt->CreateObject(AttachPointName(p), tf(b));
    go->SetLayer(root.layer());
    go->transform().SetLocalPosition(local);
    points[static_cast<size_t>(p)] = go;
  };
  point(AttachPoint::Head, HumanBone::Head, {0, body.head * 0.5f * h, 0});
  point(AttachPoint::HandL, HumanBone::LeftHand, {0, -body.hand * 0.5f * h, 0});
  point(AttachPoint::HandR, HumanBone::RightHand, {0, -body.hand * 0.5f * h, 0});
  // Negative z is behind the body, since it faces +Z; at 1.6 m the point lies 0.0864 m behind the
  // chest joint.
  point(AttachPoint::Spine, HumanBone::Chest, {0, chestLen * 0.5f, -0.09f * h * 0.6f});
  // Lowered by the foot height to sole level and moved forward by 0.35 of the foot's length, 0.084
  // m at the default size.
  point(AttachPoint::FootL, HumanBone::LeftFoot, {0, -body.footHeight * h, body.footLength * 0.35f * h});
  point(AttachPoint::FootR, HumanBone::RightFoot, {0, -body.footHeight * h, body.footLength * 0.35f * h});

  // An existing component is refilled, so building again on the same root doesn't add a second
  // rig.
  HumanRig* rig = root.GetComponent<HumanRig>();
  if (!rig) rig = root.AddComponent<HumanRig>();
  rig->bones = std::move(bones);
  rig->attachPoints = std::move(points);
  rig->proportions = body;
  // Must come after the bones are handed over, because it reads them through the rig; it also
  // replaces any rest pose from an earlier build.
  rig->CaptureRestPose();
  return rig;
}

}  // namespace bw
