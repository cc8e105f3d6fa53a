/*
 * Enters the player's components in the component registry, one call per type: the item record,
 * input, commands, item handling, aiming and vehicles. ActionManager is registered next to the
 * ActionHandler derived from it, so both exist as types of their own.
 */
#include "game/player/register_player.h"

#include "engine/core/registry.h"
#include "game/player/action_handler.h"
#include "game/player/aim_handler.h"
#include "game/player/item.h"
#include "game/player/pick_up_handler.h"
#include "game/player/v_third_person_input.h"
#include "game/player/vehicle_handler.h"

void RegisterPlayerComponents() {
  bw::ComponentRegistry::Register<Item>();
  bw::ComponentRegistry::Register<vThirdPersonInput>();
  bw::ComponentRegistry::Register<ActionManager>();
  bw::ComponentRegistry::Register<ActionHandler>();
  bw::ComponentRegistry::Register<PickUpHandler>();
  bw::ComponentRegistry::Register<AimHandler>();
  bw::ComponentRegistry::Register<VehicleHandler>();
  bw::ComponentRegistry::Register<RoadBike>();
  bw::ComponentRegistry::Register<WheelPlay>();
}
