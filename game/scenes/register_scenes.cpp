#include "game/scenes/register_scenes.h"

#include "engine/core/registry.h"
#include "game/scenes/camera_follow.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/hud_echo.h"

void RegisterScenesComponents() {
  bw::ComponentRegistry::Register<GameSceneSetup>();
  bw::ComponentRegistry::Register<HudLinks>();
  bw::ComponentRegistry::Register<CameraFollow>();
  bw::ComponentRegistry::Register<HudEcho>();
}
