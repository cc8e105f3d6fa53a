/*
 * Registers the scene components with the engine's ComponentRegistry. GameTitle, Version and
 * TitleCamera are not in this list: RegisterTitleComponents adds them, so having both groups
 * available takes both calls.
 */
#include "game/scenes/register_scenes.h"

#include "engine/core/registry.h"
#include "game/scenes/avatar_make_scene.h"
#include "game/scenes/camera_follow.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/hud_echo.h"
#include "game/scenes/loading_scene.h"
#include "game/scenes/move_map.h"
#include "game/scenes/scene_change.h"

void RegisterScenesComponents() {
  bw::ComponentRegistry::Register<GameSceneSetup>();
  bw::ComponentRegistry::Register<HudLinks>();
  bw::ComponentRegistry::Register<CameraFollow>();
  bw::ComponentRegistry::Register<HudEcho>();
  bw::ComponentRegistry::Register<SceneChange>();
  bw::ComponentRegistry::Register<LoadingScene>();
  bw::ComponentRegistry::Register<DeplenishLoad>();
  bw::ComponentRegistry::Register<MoveMap>();
  bw::ComponentRegistry::Register<AvatarTurn>();
}
