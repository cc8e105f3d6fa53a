/*
 * Each type is registered through a template argument, so the header that declares it is included
 * above; StartPlayer comes in with one of them rather than a header of its own name.
 */
#include "game/population/register_population.h"

#include "engine/core/registry.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_manager.h"
#include "game/population/status_handler.h"

void RegisterPopulationComponents() {
  bw::ComponentRegistry::Register<PersonManager>();
  bw::ComponentRegistry::Register<NpcManager>();
  bw::ComponentRegistry::Register<AvatarSelect>();
  bw::ComponentRegistry::Register<StartPlayer>();
  bw::ComponentRegistry::Register<PlayerManager>();
  bw::ComponentRegistry::Register<StatusHandler>();
}
