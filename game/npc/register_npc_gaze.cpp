/*
 * Registers the component types for gaze, icons and poses as a separate group, which
 * RegisterNpcComponents calls as its last step.
 */
#include "game/npc/register_npc_gaze.h"

#include "engine/core/registry.h"
#include "game/npc/face_icon.h"
#include "game/npc/look_at_controller.h"
#include "game/npc/npc_pose.h"
#include "game/npc/pose.h"

void RegisterNpcGazeComponents() {
  using bw::ComponentRegistry;
  ComponentRegistry::Register<EffectTimer>();
  ComponentRegistry::Register<Pose>();
  ComponentRegistry::Register<LookAtController>();
  ComponentRegistry::Register<FaceIcon>();
  ComponentRegistry::Register<NpcPose>();
}
