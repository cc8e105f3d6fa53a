// The locomotion module: third-person controller and follow camera.
//
//   bw::RegisterLocomotionComponents();   // once, with the other modules' component types
//
// The module has no system of its own: both components run in the objects' lifecycle
// (the controller when something drives it, or by itself with autoUpdate; the camera late
// each frame).
#pragma once
#include "engine/locomotion/third_person_camera.h"
#include "engine/locomotion/third_person_controller.h"

namespace bw {
void RegisterLocomotionComponents();
}  // namespace bw
