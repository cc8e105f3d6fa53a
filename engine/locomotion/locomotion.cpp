/*
 * Registers the controller and camera component types with the ComponentRegistry when called.
 */
#include "engine/locomotion/locomotion.h"

#include "engine/core/registry.h"

namespace bw {

void RegisterLocomotionComponents() {
  ComponentRegistry::Register<ThirdPersonController>();
  ComponentRegistry::Register<ThirdPersonCamera>();
}

}  // namespace bw
