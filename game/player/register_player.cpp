#include "game/player/register_player.h"

#include "engine/core/registry.h"
#include "game/player/item.h"

void RegisterPlayerComponents() { bw::ComponentRegistry::Register<Item>(); }
