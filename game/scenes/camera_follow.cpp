/*
 * Keeps the camera behind and above its target. "SetTarget" stores the target and snaps the camera
 * into place, after which LateUpdate closes in on the rest position each frame. RestPosition
 * dereferences the target, so its callers check it first.
 */
#include "game/scenes/camera_follow.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

bw::Vec3 CameraFollow::RestPosition() const {
  const bw::Transform& t = target->transform();
  bw::Vec3 back = t.forward();
  back.y = 0;
  float len = std::sqrt(back.x * back.x + back.z * back.z);
  // A target facing straight up or down has no horizontal direction, so +Z stands in and a
  // division by almost zero is avoided.
  back = len > 1e-4f ? back / len : bw::Vec3(0, 0, 1);
  return t.position() - back * distance + bw::Vec3(0, height, 0);
}

void CameraFollow::Snap() {
  if (!target) return;
  transform()->SetPosition(RestPosition());
  transform()->LookAt(target->transform().position() + bw::Vec3(0, lookHeight, 0));
}

void CameraFollow::LateUpdate() {
  if (!target) return;
  const bw::Vec3 goal = RestPosition();
  const bw::Vec3 now = transform()->position();
  const float dt = bw::Time::deltaTime();
  // Exponential approach: the same path whatever the frame length.
  const float k = smoothTime > 0 ? 1.0f - std::exp(-dt * 3.0f / smoothTime) : 1.0f;
  transform()->SetPosition(now + (goal - now) * k);
  transform()->LookAt(target->transform().position() + bw::Vec3(0, lookHeight, 0));
}

bool CameraFollow::OnMessage(std::string_view op, const bw::MessageArg& arg) {
  if (op != "SetTarget") return false;
  target = arg.AsObject();
  Snap();
  return true;
}

void CameraFollow::Reflect(bw::Reflector& r) {
  r.Field("target", target);
  r.Field("distance", distance);
  r.Field("height", height);
  r.Field("lookHeight", lookHeight);
  r.Field("smoothTime", smoothTime);
}
