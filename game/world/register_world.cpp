/*
 * Registers TimeManager with the component registry through one free function.
 */
#include "game/world/register_world.h"

#include "engine/core/registry.h"
#include "game/world/time_manager.h"

void RegisterWorldComponents() { bw::ComponentRegistry::Register<TimeManager>(); }
