/*
 * Places a camera behind a target each frame. RotateCamera changes only the yaw and pitch; Follow,
 * run from LateUpdate, turns them into a position: it eases the framing values, moves the lagging
 * pivot, casts from the head for obstacles and then sets the transform. Init and SetTarget run the
 * same step as a snap. snapped_ records that a first placement was made, since easing needs an
 * earlier state to start from.
 */
#include "engine/locomotion/third_person_camera.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace bw {
namespace {

// Exponential easing, so two half steps end where one full step does. At rate 12 and dt 1/60,
// exp(-0.2) leaves about 82% of the gap. A rate of 0 or less jumps to want.
float Approach(float cur, float want, float rate, float dt) {
  if (rate <= 0) return want;
  return want + (cur - want) * std::exp(-rate * dt);
}

// A collider that belongs to `root`'s hierarchy.
bool PartOf(const Collider* c, const GameObject* root) {
  if (!c || !root) return false;
  for (const Transform* t = &c->gameObject()->transform(); t; t = t->parent())
    if (t->gameObject() == root) return true;
  return false;
}

}  // namespace

void ThirdPersonCamera::Awake() {
  if (!targetCamera) targetCamera = GetComponent<Camera>();
  // Saved only once, so a second Awake cannot store limits the game has changed since as the
  // defaults.
  if (!limitsSaved_) {
    defaultYMin_ = yMinLimit;
    defaultYMax_ = yMaxLimit;
    limitsSaved_ = true;
  }
  mouseY = startPitch;
  curHeight_ = height;
  curDistance_ = distance = defaultDistance;
  curOffset_ = rightOffset;
  if (target) Init();
}

void ThirdPersonCamera::SetTarget(GameObject* t) {
  target = t;
  if (t) Init();
}

void ThirdPersonCamera::Init() {
  GameObject* t = target.get();
  if (!t) return;
  Vec3 f = t->transform().forward();
  f.y = 0;
  // Yaw is measured from +Z, so a target facing +X gives 90. One that faces straight up or down
  // has no heading, and the old yaw stays.
  if (glm::length(f) > 1e-4f) mouseX = std::atan2(f.x, f.z) * kRad2Deg;
  mouseY = std::clamp(startPitch, yMinLimit, yMaxLimit);
  Follow(0, true);
}

void ThirdPersonCamera::RotateCamera(float x, float y) {
  mouseX += x * xMouseSensitivity;
  mouseY -= y * yMouseSensitivity;
  mouseX = std::fmod(mouseX, 360.0f);
  // The limits are put in order first, because std::clamp is undefined when the low bound is above
  // the high one.
  mouseY = std::clamp(mouseY, std::min(yMinLimit, yMaxLimit), std::max(yMinLimit, yMaxLimit));
}

void ThirdPersonCamera::RestorePitchLimits() {
  yMinLimit = defaultYMin_;
  yMaxLimit = defaultYMax_;
  mouseY = std::clamp(mouseY, yMinLimit, yMaxLimit);
}

Vec3 ThirdPersonCamera::PivotPosition() const {
  // This is the head point without the follow lag; WantedPosition uses the lagging pivot_ of the
  // last Follow.
  if (!target) return transform()->position();
  return target->transform().position() + Vec3(0, curHeight_, 0);
}

Vec3 ThirdPersonCamera::WantedPosition() const {
  const Quat q = ViewRotation();
  return pivot_ + q * Vec3(curOffset_, 0, -curDistance_);
}

float ThirdPersonCamera::CollisionDistance(const Vec3& from, const Vec3& to) const {
  Vec3 d = to - from;
  const float len = glm::length(d);
  if (len < 1e-4f) return len;
  d /= len;
  float best = len;
  // Static geometry only: characters and loose objects walking between do not push the camera.
  for (const RaycastHit& h : Physics::SphereCastAll(from, clipRadius, d, len, cullingLayer,
                                                    QueryTriggerInteraction::Ignore)) {
    // Whatever has a rigidbody or is a Mover shape counts as moving. The target's own colliders
    // are skipped too, as the cast starts at its head.
    if (!h.collider || h.collider->attachedRigidbody() || h.collider->shape() == Collider::Shape::Mover) continue;
    if (PartOf(h.collider, target.get())) continue;
    best = std::min(best, h.distance);
  }
  return best;
}

void ThirdPersonCamera::Follow(float dt, bool snap) {
  GameObject* t = target.get();
  if (!t) return;
  if (snap) {
    curHeight_ = height;
    curDistance_ = defaultDistance;
    curOffset_ = rightOffset;
  } else {
    curHeight_ = Approach(curHeight_, height, smoothFraming, dt);
    curOffset_ = Approach(curOffset_, rightOffset, smoothFraming, dt);
    // Into first person and out of it at once; other distance changes ease in.
    if (defaultDistance <= 1e-3f || curDistance_ <= 1e-3f) {
      // Easing here would drag the camera through the head. On the way out of first person
      // distance still starts from 0 and eases out at smoothPullOut.
      curDistance_ = defaultDistance;
    } else {
      curDistance_ = Approach(curDistance_, defaultDistance, smoothFraming, dt);
    }
  }
  const Vec3 head = t->transform().position() + Vec3(0, curHeight_, 0);
  if (snap || smoothFollow <= 0) {
    pivot_ = head;
  } else {
    pivot_ = head + (pivot_ - head) * std::exp(-smoothFollow * dt);
    // The pivot never trails more than a metre: fast moves (vehicles, flight) stay framed.
    const Vec3 lag = pivot_ - head;
    if (glm::length(lag) > 1.0f) pivot_ = head + glm::normalize(lag) * 1.0f;
  }
  const Quat q = ViewRotation();
  if (curDistance_ <= 1e-3f) {
    distance = 0;
    transform()->SetPositionAndRotation(head, q);
    snapped_ = true;
    return;
  }
  // Collision is tested from the target's own head (not the lagging pivot) so that the
  // camera cannot end up behind a wall the target has just passed.
  const Vec3 wanted = head + q * Vec3(curOffset_, 0, -curDistance_);
  const float full = glm::length(wanted - head);
  const float hit = CollisionDistance(head, wanted);
  float want = std::clamp(hit, std::min(minDistance, full), full);
  if (hit < full) want = std::max(0.0f, hit);
  // In at once, out smoothly.
  if (snap || !snapped_ || want < distance) {
    distance = want;
  } else {
    distance = Approach(distance, want, smoothPullOut, dt);
  }
  const Vec3 dir = full > 1e-4f ? (wanted - head) / full : Vec3(0, 0, -1);
  // The smoothed pivot is used when nothing is in the way; against a wall the head point is.
  Vec3 base = pivot_;
  // distance was measured by a cast from the head, so a shortened one holds only along that line;
  // added to the lagging pivot it could end in the wall.
  if (distance < full - 1e-3f) base = head;
  transform()->SetPositionAndRotation(base + dir * distance, q);
  snapped_ = true;
}

void ThirdPersonCamera::LateUpdate() {
  if (!target) return;
  Follow(Time::deltaTime(), !snapped_);
}

bool ThirdPersonCamera::OnMessage(std::string_view op, const MessageArg& arg) {
  if (op == "SetTarget" || op == "SetMainTarget") {
    SetTarget(arg.AsObject());
    return true;
  }
  if (op == "RestorePitchLimits") {
    RestorePitchLimits();
    return true;
  }
  return false;
}

void ThirdPersonCamera::Reflect(Reflector& r) {
  r.Field("target", target);
  r.Field("height", height);
  r.Field("defaultDistance", defaultDistance);
  r.Field("rightOffset", rightOffset);
  r.Field("xMouseSensitivity", xMouseSensitivity);
  r.Field("yMouseSensitivity", yMouseSensitivity);
  r.Field("yMinLimit", yMinLimit);
  r.Field("yMaxLimit", yMaxLimit);
  r.Field("smoothFollow", smoothFollow);
  r.Field("smoothFraming", smoothFraming);
  r.Field("smoothPullOut", smoothPullOut);
  r.Field("clipRadius", clipRadius);
  r.Field("minDistance", minDistance);
  // The mask passes through an int and is copied back, so a value set by Field takes effect. The
  // bits survive: 0xFFFFFFFB travels as -5.
  int mask = static_cast<int>(cullingLayer);
  r.Field("cullingLayer", mask);
  cullingLayer = static_cast<uint32_t>(mask);
  r.Field("startPitch", startPitch);
  r.Field("mouseX", mouseX);
  r.Field("mouseY", mouseY);
  r.Field("distance", distance);
}

}  // namespace bw
