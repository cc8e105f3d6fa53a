// A simple follow camera for the game scene: it stays behind and above its target and looks
// at the target's head height. The avatar spawners hand it its target with "SetTarget".
#pragma once
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

class CameraFollow : public bw::Component {
 public:
  BW_COMPONENT(CameraFollow)

  bw::Ref<bw::GameObject> target;
  float distance = 4.5f;     // behind the target, metres
  float height = 2.2f;       // above the target's feet
  float lookHeight = 1.4f;   // the point looked at, above the feet
  float smoothTime = 0.25f;  // seconds to close most of the gap; 0 = no lag

  // Puts the camera at its resting place behind the target at once.
  void Snap();
  // Where the camera rests for the target's current pose.
  bw::Vec3 RestPosition() const;

  void LateUpdate() override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};
