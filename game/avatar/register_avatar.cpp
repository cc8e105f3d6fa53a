/*
 * Registers the avatar's component types with the registry one by one, so a new component needs
 * both its include and a line in the function.
 */
#include "game/avatar/register_avatar.h"

#include "engine/core/registry.h"
#include "game/avatar/network_player.h"
#include "game/avatar/parts_change.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/shader_change.h"
#include "game/avatar/spring_bone.h"
#include "game/avatar/uniform_c.h"

void RegisterAvatarComponents() {
  bw::ComponentRegistry::Register<PartsConfig>();
  // PartsColor and PartsTransform are declared in parts_config.h, next to PartsConfig.
  bw::ComponentRegistry::Register<PartsColor>();
  bw::ComponentRegistry::Register<PartsTransform>();
  bw::ComponentRegistry::Register<PartsChange>();
  bw::ComponentRegistry::Register<UniformC>();
  bw::ComponentRegistry::Register<NetworkPlayer>();
  bw::ComponentRegistry::Register<SpringBone>();
  bw::ComponentRegistry::Register<ShaderChange>();
}
