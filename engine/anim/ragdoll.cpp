/*
 * Moves a character's bones between animation and simulated bodies. SetState is the hub: it has
 * the bodies built once, switches them through SetBodies and tells the Animator whether to write
 * its pose. A hit puppet is steered back by FixedUpdate, while a character leaving Ragdoll is
 * blended back by LateUpdate from the pose StartBlendBack captured. The two recoveries do not
 * overlap: limp_ marks the first and a non-negative blendT_ the second. Without physics the body
 * functions are stubs, but the state switching and the blend still run.
 */
#include "engine/anim/ragdoll.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

#ifdef BW_ANIM_HAS_PHYSICS
#include "engine/physics/physics.h"
#endif

namespace bw {

namespace {

// One row per simulated bone. A parent's row must precede its children's, because EnsureBuilt
// looks up the parent's Rigidbody while it makes the child's joint.
struct BodySpec {
  HumanBone bone;
  HumanBone parent;  // the bone whose body it joins (Count: none)
  float massShare;
  enum Joint { None, Cone, Hinge } joint;
};

// Parents before children: the physics world writes bodies in the order they were enabled.
constexpr BodySpec kBodies[] = {
    {HumanBone::Hips, HumanBone::Count, 0.16f, BodySpec::None},
    {HumanBone::Chest, HumanBone::Hips, 0.30f, BodySpec::Cone},
    {HumanBone::Head, HumanBone::Chest, 0.08f, BodySpec::Cone},
    {HumanBone::LeftUpperArm, HumanBone::Chest, 0.03f, BodySpec::Cone},
    {HumanBone::LeftLowerArm, HumanBone::LeftUpperArm, 0.025f, BodySpec::Hinge},
    {HumanBone::RightUpperArm, HumanBone::Chest, 0.03f, BodySpec::Cone},
    {HumanBone::RightLowerArm, HumanBone::RightUpperArm, 0.025f, BodySpec::Hinge},
    {HumanBone::LeftUpperLeg, HumanBone::Hips, 0.10f, BodySpec::Cone},
    {HumanBone::LeftLowerLeg, HumanBone::LeftUpperLeg, 0.065f, BodySpec::Hinge},
    {HumanBone::RightUpperLeg, HumanBone::Hips, 0.10f, BodySpec::Cone},
    {HumanBone::RightLowerLeg, HumanBone::RightUpperLeg, 0.065f, BodySpec::Hinge},
};

// Eases in and out with zero slope at both ends: 0.25 gives about 0.16, 0.5 gives 0.5. Input
// outside 0..1 is clamped, so callers may pass times beyond the end.
float Smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

// Copies the settings alone. Body list, timers and state keep their defaults, so a copy starts
// Animated and unbuilt instead of referring to the source's bones.
Ragdoll::Ragdoll(const Ragdoll& o)
    : Component(o),
      totalMass(o.totalMass),
      ragdollLayer(o.ragdollLayer),
      limpTime(o.limpTime),
      recoverTime(o.recoverTime),
      limpStrength(o.limpStrength),
      blendBackTime(o.blendBackTime) {}

void Ragdoll::Reflect(Reflector& r) {
  r.Field("totalMass", totalMass);
  r.Field("ragdollLayer", ragdollLayer);
  r.Field("limpTime", limpTime);
  r.Field("recoverTime", recoverTime);
  r.Field("limpStrength", limpStrength);
  r.Field("blendBackTime", blendBackTime);
}

Animator* Ragdoll::animator() const { return GetComponent<Animator>(); }

#ifdef BW_ANIM_HAS_PHYSICS

// Adds body, collider and joint to the rig's bones on the first call and leaves them disabled and
// kinematic; later calls return at once. Returns false without a HumanRig, and SetState then
// leaves the state as it was. Bones the rig lacks are skipped.
bool Ragdoll::EnsureBuilt() {
  if (built_) return true;
  HumanRig* rig = GetComponent<HumanRig>();
  if (!rig) return false;
  const BodyProportions& b = rig->proportions;
  const float h = b.height;
  const float thick = std::max(0.02f, b.limbThickness * h);
  bodyBones_.clear();
  bodyBoneIds_.clear();
  for (const BodySpec& s : kBodies) {
    GameObject* go = rig->GetBoneObject(s.bone);
    if (!go) continue;
    if (ragdollLayer >= 0) go->SetLayer(ragdollLayer);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    // Share of the total with a floor of 0.1: at the default 50 kg the chest gets 15 kg and a
    // lower arm 1.25 kg.
    rb->mass = std::max(0.1f, totalMass * s.massShare);
    rb->angularDrag = 0.5f;
    rb->drag = 0.05f;
    rb->maxAngularVelocity = 20;
    // Limb bones have their origin at the upper joint and run down -Y, so the centre sits half a
    // length below. The height is kept above two radii: length 0.05 with radius 0.04 gives 0.09.
    auto capsule = [&](float len, float radius) {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->direction = 1;
      c->radius = radius;
      c->height = std::max(len, 2 * radius + 0.01f);
      c->center = Vec3(0, -len * 0.5f, 0);
    };
    switch (s.bone) {
      case HumanBone::Hips: {
        auto* c = go->AddComponent<BoxCollider>();
        c->size = Vec3(b.hipWidth * h * 2.2f, 0.10f * h, 0.12f * h);
        c->center = Vec3(0, 0.02f * h, 0);
        break;
      }
      case HumanBone::Chest: {
        auto* c = go->AddComponent<BoxCollider>();
        float len = b.torso * h * 0.62f;
        c->size = Vec3(b.shoulderWidth * h * 0.9f, len, 0.13f * h);
        // The box reaches from 0.15 len below the bone's origin to 0.85 len above it.
        c->center = Vec3(0, len * 0.35f, 0);
        break;
      }
      case HumanBone::Head: {
        auto* c = go->AddComponent<SphereCollider>();
        c->radius = b.head * h * 0.5f;
        c->center = Vec3(0, b.head * h * 0.45f, 0.01f * h);
        break;
      }
      case HumanBone::LeftUpperArm:
      case HumanBone::RightUpperArm:
        capsule(b.upperArm * h, thick * 0.8f);
        break;
      case HumanBone::LeftLowerArm:
      case HumanBone::RightLowerArm:
        // Hands have no body of their own, so the forearm capsule also covers 80% of the hand. The
        // lower leg does the same for the foot's height.
        capsule((b.forearm + b.hand * 0.8f) * h, thick * 0.7f);
        break;
      case HumanBone::LeftUpperLeg:
      case HumanBone::RightUpperLeg:
        capsule(b.upperLeg * h, thick * 1.2f);
        break;
      case HumanBone::LeftLowerLeg:
      case HumanBone::RightLowerLeg:
        capsule((b.lowerLeg + b.footHeight) * h, thick);
        break;
      default:
        break;
    }
    if (s.parent != HumanBone::Count) {
      Rigidbody* parentBody = nullptr;
      if (GameObject* p = rig->GetBoneObject(s.parent)) parentBody = p->GetComponent<Rigidbody>();
      if (s.joint == BodySpec::Hinge) {
        auto* j = go->AddComponent<HingeJoint>();
        j->connectedBody = parentBody;
        j->axis = Vec3(1, 0, 0);
        j->useLimits = true;
        bool knee = s.bone == HumanBone::LeftLowerLeg || s.bone == HumanBone::RightLowerLeg;
        // Knees bend with +X (the shin swings back), elbows with -X (the forearm swings forward).
        if (knee) {
          j->minAngle = -2;
          j->maxAngle = 140;
        } else {
          j->minAngle = -140;
          j->maxAngle = 2;
        }
      } else {
        auto* j = go->AddComponent<CharacterJoint>();
        j->connectedBody = parentBody;
        j->axis = Vec3(0, 1, 0);  // twist along the bone
        j->swingAxis = Vec3(1, 0, 0);
        bool shoulder = s.bone == HumanBone::LeftUpperArm || s.bone == HumanBone::RightUpperArm;
        bool hip = s.bone == HumanBone::LeftUpperLeg || s.bone == HumanBone::RightUpperLeg;
        // Largest swing in degrees: shoulders 80, hips 60, and 30 for the remaining cone joints,
        // chest and head.
        float swing = shoulder ? 80.0f : hip ? 60.0f : 30.0f;
        j->swing1Limit = swing;
        j->swing2Limit = swing;
        j->lowTwistLimit = -20;
        j->highTwistLimit = 20;
      }
    }
    // The two lists run in parallel: entry k of one belongs to entry k of the other, and
    // DriveTowardsAnimation depends on that.
    bodyBones_.emplace_back(go);
    bodyBoneIds_.push_back(s.bone);
  }
  built_ = true;
  IgnoreOwnColliders();
  SetBodies(false, true);
  return true;
}

// Excludes pairs among the bone colliders, and pairs of a bone collider with another collider
// under the character. Eleven bones with one collider each make 55 pairs of the first kind.
// SetState runs it again on entering Puppet or Ragdoll, so colliders added since the build are
// covered too.
void Ragdoll::IgnoreOwnColliders() {
  std::vector<Collider*> mine, others;
  for (auto& r : bodyBones_)
    if (GameObject* go = r.get())
      for (Collider* c : go->GetComponents<Collider>()) mine.push_back(c);
  for (Collider* c : gameObject()->GetComponentsInChildren<Collider>(true))
    if (std::find(mine.begin(), mine.end(), c) == mine.end()) others.push_back(c);
  for (size_t i = 0; i < mine.size(); ++i) {
    for (size_t k = i + 1; k < mine.size(); ++k) Physics::IgnoreCollision(mine[i], mine[k]);
    for (Collider* o : others) Physics::IgnoreCollision(mine[i], o);
  }
}

void Ragdoll::SetBodies(bool enabled, bool kinematic) {
  for (auto& r : bodyBones_) {
    GameObject* go = r.get();
    if (!go) continue;
    if (auto* rb = go->GetComponent<Rigidbody>()) {
      rb->isKinematic = kinematic;
      // A body that turns dynamic starts from rest, so velocity left from earlier use cannot throw
      // it.
      if (!kinematic) {
        rb->SetVelocity(Vec3(0));
        rb->SetAngularVelocity(Vec3(0));
      }
      // Parents first, so that the world writes them before their children.
      rb->SetEnabled(enabled);
    }
    for (Collider* c : go->GetComponents<Collider>()) c->SetEnabled(enabled);
    for (Joint* j : go->GetComponents<Joint>()) j->SetEnabled(enabled);
  }
}

// Steers the dynamic bodies towards the animated pose by blending their velocities, so contacts
// and joints still act on them. The pose is rebuilt from the Animator's local rotations, because
// the bone transforms follow the bodies while the character is limp. Strength 0 leaves the
// velocities alone, 1 replaces them.
void Ragdoll::DriveTowardsAnimation(float strength) {
  Animator* a = animator();
  HumanRig* rig = GetComponent<HumanRig>();
  if (!rig) return;
  const float dt = Time::fixedDeltaTime();
  if (!(dt > 0)) return;
  // World poses of the animated bones, from the animator's last pose (rest pose without one).
  std::array<Mat4, kHumanBoneCount> world;
  std::array<bool, kHumanBoneCount> have{};
  const Mat4& rootM = transform()->localToWorldMatrix();
  for (int i = 0; i < kHumanBoneCount; ++i) {
    HumanBone b = static_cast<HumanBone>(i);
    Quat lr = rig->restRotations.size() == static_cast<size_t>(kHumanBoneCount) ? rig->restRotations[i] : Quat(1, 0, 0, 0);
    Vec3 lp = rig->restPositions.size() == static_cast<size_t>(kHumanBoneCount) ? rig->restPositions[i] : Vec3(0);
    if (a && a->poseValid()) {
      lr = a->pose().rot[i];
      // Only the hips take an animated position; other bones keep their rest offset from the
      // parent.
      if (b == HumanBone::Hips) lp = a->pose().hips;
    }
    Mat4 local = glm::translate(Mat4(1.0f), lp) * glm::mat4_cast(lr);
    HumanBone p = HumanBoneParent(b);
    // Reads the parent's finished matrix, so a parent must have a lower HumanBone index than its
    // children.
    world[i] = (p == HumanBone::Count ? rootM : world[static_cast<int>(p)]) * local;
    have[i] = true;
  }
  for (size_t k = 0; k < bodyBones_.size(); ++k) {
    GameObject* go = bodyBones_[k].get();
    if (!go) continue;
    auto* rb = go->GetComponent<Rigidbody>();
    if (!rb || rb->isKinematic) continue;
    int i = static_cast<int>(bodyBoneIds_[k]);
    if (!have[i]) continue;
    Vec3 targetPos = Vec3(world[i][3]);
    Quat targetRot = glm::normalize(glm::quat_cast(glm::mat3(world[i])));
    // The velocity that would close the gap in one step: 0.1 m at a step of 0.02 s is 5 m/s. At
    // strength 0.02 a resting body picks up 0.1 m/s of it.
    Vec3 wantV = (targetPos - rb->position()) / dt;
    Quat dq = glm::normalize(targetRot * glm::inverse(rb->rotation()));
    // q and -q are the same rotation; the one with positive w takes the short way. With w = -0.5
    // the angle would come out as 240 degrees, negated it is 120.
    if (dq.w < 0) dq = -dq;
    float angle = 2 * std::acos(std::clamp(dq.w, -1.0f, 1.0f));
    Vec3 axis(dq.x, dq.y, dq.z);
    float ls = glm::length(axis);
    Vec3 wantW = ls > 1e-6f ? axis / ls * (angle / dt) : Vec3(0);
    rb->SetVelocity(glm::mix(rb->velocity(), wantV, strength));
    rb->SetAngularVelocity(glm::mix(rb->angularVelocity(), wantW, strength));
  }
}

void Ragdoll::Hit(const Vec3& worldPoint, const Vec3& impulse) {
  if (state_ == RagdollState::Animated || !built_) return;
  // A puppet still blending back from a fall has its bodies disabled and kinematic, so the blow
  // has no effect on it.
  if (state_ == RagdollState::Puppet && blendT_ < 0) {
    if (!limp_) {
      SetBodies(true, false);
      if (Animator* a = animator()) a->SetPoseOutput(false);
    }
    limp_ = true;
    // Another hit while limp only restarts the clock. SetBodies is not called again, as it would
    // wipe the velocities the body has gathered.
    limpClock_ = 0;
  }
  // The body nearest to the point takes the blow.
  Rigidbody* best = nullptr;
  float bestD = 1e30f;
  for (auto& r : bodyBones_)
    if (GameObject* go = r.get())
      if (auto* rb = go->GetComponent<Rigidbody>()) {
        float d = Distance(rb->position(), worldPoint);
        if (d < bestD) {
          bestD = d;
          best = rb;
        }
      }
  if (best && !best->isKinematic) best->AddForceAtPosition(impulse, worldPoint, ForceMode::Impulse);
}

void Ragdoll::FixedUpdate() {
  if (!limp_) return;
  limpClock_ += Time::fixedDeltaTime();
  float strength = limpStrength;
  // Eases from limpStrength up to 1. With the defaults, 0.75 s after a hit is halfway through the
  // recovery, which gives 0.02 + 0.98 * 0.5 = 0.51; control returns to the animation at 1.2 s.
  if (limpClock_ > limpTime)
    strength = limpStrength + (1 - limpStrength) * Smooth((limpClock_ - limpTime) / std::max(recoverTime, 1e-3f));
  DriveTowardsAnimation(strength);
  if (limpClock_ >= limpTime + recoverTime) {
    // Back in the animation's hands.
    limp_ = false;
    SetBodies(true, true);
    if (Animator* a = animator()) a->SetPoseOutput(true);
  }
}

#else  // without physics: the states switch, the bones only stop following the animation

// Having a rig is enough here, so SetState still accepts Puppet and Ragdoll. The body list stays
// empty.
bool Ragdoll::EnsureBuilt() {
  built_ = GetComponent<HumanRig>() != nullptr;
  return built_;
}
void Ragdoll::IgnoreOwnColliders() {}
void Ragdoll::SetBodies(bool, bool) {}
void Ragdoll::DriveTowardsAnimation(float) {}
void Ragdoll::Hit(const Vec3&, const Vec3&) {}
void Ragdoll::FixedUpdate() {}

#endif

void Ragdoll::SetState(RagdollState s) {
  // A repeated state is ignored only while no blend runs. During one, state_ already holds the
  // state being blended to, so the same request passes on and ends the blend at once.
  if (s == state_ && blendT_ < 0) return;
  if (s != RagdollState::Animated && !EnsureBuilt()) return;
  Animator* a = animator();
  RagdollState was = state_;
  limp_ = false;
  if (s == RagdollState::Ragdoll) {
    blendT_ = -1;
    IgnoreOwnColliders();
    SetBodies(true, false);
    if (a) a->SetPoseOutput(false);
    state_ = s;
    return;
  }
  // Leaving Ragdoll goes through the blend, whichever state follows. Puppet's bodies stay off
  // until LateUpdate finishes it.
  if (was == RagdollState::Ragdoll) {
    StartBlendBack(s);
    state_ = s;
    return;
  }
  blendT_ = -1;
  state_ = s;
  if (s == RagdollState::Puppet) {
    IgnoreOwnColliders();
    SetBodies(true, true);
  } else {
    SetBodies(false, true);
  }
  if (a) a->SetPoseOutput(true);
}

// The order matters: the bodies are switched off before the bones are moved, and the local pose is
// captured after the root has moved, because that move changes the hips' local transform.
void Ragdoll::StartBlendBack(RagdollState after) {
  HumanRig* rig = GetComponent<HumanRig>();
  SetBodies(false, true);
  afterBlend_ = after;
  if (!rig) {
    blendT_ = -1;
    return;
  }
  Transform* hips = rig->GetBone(HumanBone::Hips);
  // Stand the character up where its hips lie: the root moves under them, facing where the head points.
  if (hips) {
    Vec3 hp = hips->position();
    Transform& root = *transform();
    Vec3 dir = hips->forward();
    // With the hips' forward more than about 44 degrees out of level, as when lying on the back,
    // the up axis gives the heading instead. If nothing level remains, the root keeps its
    // rotation.
    if (std::fabs(dir.y) > 0.7f) dir = hips->up();
    dir.y = 0;
    Quat rot = glm::length(dir) > 1e-4f ? LookRotation(glm::normalize(dir)) : root.rotation();
    // Only x and z follow the hips: a root at (0, 0, 3) with hips at (2, 0.1, 5) moves to (2, 0,
    // 5).
    Vec3 pos(hp.x, root.position().y, hp.z);
    Quat hipsRot = hips->rotation();
    root.SetPositionAndRotation(pos, rot);
    // Puts the hips back at their old world pose, which the root's move has just shifted, so the
    // body does not visibly jump.
    hips->SetPositionAndRotation(hp, hipsRot);
  }
  fromRot_.assign(kHumanBoneCount, Quat(1, 0, 0, 0));
  for (int i = 0; i < kHumanBoneCount; ++i)
    if (Transform* t = rig->GetBone(static_cast<HumanBone>(i))) fromRot_[i] = t->localRotation();
  fromHips_ = hips ? hips->localPosition() : Vec3(0);
  blendT_ = 0;
  if (Animator* a = animator()) a->SetPoseOutput(true);
}

// Writes the mix of captured and animated local pose over the bones each frame while a blend runs.
// Without a valid animator pose it blends to the rest pose. Halfway through blendBackTime u is
// 0.5; the floor of 1 ms keeps a zero setting from dividing by zero.
void Ragdoll::LateUpdate() {
  if (blendT_ < 0) return;
  HumanRig* rig = GetComponent<HumanRig>();
  Animator* a = animator();
  blendT_ += Time::deltaTime();
  float u = Smooth(blendT_ / std::max(blendBackTime, 1e-3f));
  if (!rig) {
    blendT_ = -1;
    return;
  }
  bool animated = a && a->poseValid();
  for (int i = 0; i < kHumanBoneCount && i < static_cast<int>(fromRot_.size()); ++i) {
    Transform* t = rig->GetBone(static_cast<HumanBone>(i));
    if (!t) continue;
    Quat target = animated ? a->pose().rot[i]
                           : (rig->restRotations.size() > static_cast<size_t>(i) ? rig->restRotations[i] : Quat(1, 0, 0, 0));
    t->SetLocalRotation(glm::normalize(glm::slerp(fromRot_[i], target, u)));
  }
  if (Transform* hips = rig->GetBone(HumanBone::Hips)) {
    Vec3 target = animated ? a->pose().hips : (rig->restPositions.empty() ? Vec3(0) : rig->restPositions[0]);
    hips->SetLocalPosition(glm::mix(fromHips_, target, u));
  }
  if (u >= 1) {
    blendT_ = -1;
    if (afterBlend_ == RagdollState::Puppet) SetBodies(true, true);
  }
}

void Ragdoll::OnDisable() {
  limp_ = false;
  blendT_ = -1;
}

}  // namespace bw
