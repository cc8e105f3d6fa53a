/*
 * Forwards two start-up steps to the modules: component types go to a shared registry without a
 * runtime, systems into the Runtime passed in.
 */
#include "engine/modules.h"

#include <filesystem>

#include "engine/anim/anim_system.h"
#include "engine/audio/audio.h"
#include "engine/core/registry.h"
#include "engine/locomotion/locomotion.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_module.h"
#include "engine/ui/ui.h"

namespace bw {

void RegisterEngineModuleComponents() {
  RegisterEngineComponents();
  RegisterPhysicsComponents();
  RegisterNavigationComponents();
  RegisterAnimComponents();
  RegisterRenderComponents();
  RegisterUIComponents();
  RegisterLocomotionComponents();
  // Registered directly by type; InstallEngineModules has no matching install call for audio.
  ComponentRegistry::Register<AudioSource>();
}

void InstallEngineModules(Runtime& rt, bool headless, const std::string& navCacheDir) {
  InstallPhysics(rt);
  InstallNavigation(rt);
  if (!navCacheDir.empty()) {
    // Taking an error_code, create_directories reports a file system failure there instead of
    // throwing, so installation continues.
    std::error_code ec;
    std::filesystem::create_directories(navCacheDir, ec);
    NavMesh::SetCacheDir(navCacheDir);
  }
  InstallAnim(rt);
  // The flag is inverted: headless true passes false.
  SetAnimEvaluatePoses(rt, !headless);
  InstallRender(rt);
  InstallUI(rt);
}

}  // namespace bw
