/*
 * Keeps a character's text plate facing the camera and can hide it after a set time. Awake finds
 * the plate and what draws it from nameText; while enabled, OnLateUpdate runs through the ordered
 * update. The text arrives by SetName or the message of the same name.
 */
#include "game/ui/operation_name.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"

void OperationName::SetName(const std::string& name) {
  if (nameText) nameText->text = name;
}

void OperationName::Awake() {
  if (nameText) {
    bw::Transform* parent = nameText->transform()->parent();
    // A label without a parent serves as its own plate.
    namePlate = parent ? parent->gameObject() : nameText->gameObject();
    if (!canvas) canvas = bw::Ref<bw::Component>(nameText.get());
  }
}

void OperationName::OnEnable() {
  OrderedUpdate::OnLateUpdate += UpdateCallback(this, &OperationName::OnLateUpdate);
  currentTime = 0;
  if (canvas) canvas->SetEnabled(true);
}

void OperationName::OnDisable() {
  OrderedUpdate::OnLateUpdate -= UpdateCallback(this, &OperationName::OnLateUpdate);
  if (canvas) canvas->SetEnabled(false);
}

void OperationName::OnLateUpdate() {
  if (namePlate && namePlate->activeInHierarchy())
    if (auto* cam = bw::Camera::main()) {
      // Turned only when it shows and would turn: a still plate under a still camera (a
      // seated character's speech) keeps the rotation it was given, and a hidden one is turned
      // when it shows again, before it is drawn.
      bw::Transform& plate = namePlate->transform();
      const bw::Quat want = cam->transform()->rotation();
      if (&plate != facedPlate_ || plate.version() != facedVersion_ || want != facing_) {
        plate.SetRotation(want);
        facedPlate_ = &plate;
        // Read after SetRotation, because the turn itself changes the version; an earlier value
        // would make the plate look moved on the next frame.
        facedVersion_ = plate.version();
        facing_ = want;
      }
    }
  if (exitTime != 0) {
    // With exitTime 2 and frames of 0.5 seconds, the plate is hidden on the fourth frame. SetName
    // does not restart the count; OnEnable does.
    currentTime += bw::Time::deltaTime();
    if (currentTime >= exitTime) {
      if (namePlate) namePlate->SetActive(false);
      currentTime = 0;
    }
  }
}

bool OperationName::OnMessage(std::string_view op, const bw::MessageArg& arg) {
  if (op != "SetName") return false;
  SetName(arg.AsString());
  return true;
}

void OperationName::Reflect(bw::Reflector& r) {
  r.Field("nameText", nameText);
  r.ComponentRef("canvas", canvas, "Label3D");
  r.Field("currentTime", currentTime);
  r.Field("namePlate", namePlate);
  r.Field("exitTime", exitTime);
}
