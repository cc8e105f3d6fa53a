// The carried pose: when the player picks a character up ("Dakko", with the player's
// body type), the character clears its animations, takes the "IsDakko" pose, animates
// in step with physics and sits at the carrying offset of the player's body slot.
#pragma once
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class Animator;
}

class Pose : public bw::Component {
 public:
  BW_COMPONENT(Pose)
  static constexpr int kSlotCount = 4;

  bw::Ref<bw::Animator> animator;
  std::array<bw::Vec3, kSlotCount> dakkoPos{};  // local positions, by body slot
  std::array<bw::Vec3, kSlotCount> dakkoRot{};  // local Euler angles, by body slot

  // Puts the character into the carried pose for a carrier of body type `charaType`
  // (0..4; another value takes the pose without moving the character).
  void Dakko(int charaType);

  void Awake() override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};
