// The camera-facing speech plate over a character. The plate can go away by itself
// after exitTime seconds (0 = it stays until someone hides it).
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {
class Label3D;
class Transform;
}  // namespace bw

class OperationName : public bw::Component {
 public:
  BW_COMPONENT(OperationName)

  bw::Ref<bw::Label3D> nameText;
  // What draws the plate; switched on and off with this component. The plate's label
  // when the scene names nothing else.
  bw::Ref<bw::Component> canvas;
  float currentTime = 0;
  bw::Ref<bw::GameObject> namePlate;  // parent object of nameText, found when created
  float exitTime = 0;

  void SetName(const std::string& name);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(bw::Reflector& r) override;
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void OnLateUpdate();

 private:
  // The plate already faces the camera when neither the camera's rotation nor the plate's
  // world pose (its own, or that of a parent) changed since it was last turned.
  bw::Quat facing_{1, 0, 0, 0};
  uint32_t facedVersion_ = 0;
  const bw::Transform* facedPlate_ = nullptr;
};
