/*
 * Enters the interaction point components in the component registry. BuyManager and BuyHandler are
 * registered separately although one derives from the other, because each call covers only the
 * type it names.
 */
#include "game/player/register_interaction.h"

#include "engine/core/registry.h"
#include "game/npc/npc_item_buy.h"
#include "game/player/buy_manager.h"
#include "game/player/desk.h"
#include "game/player/locker.h"
#include "game/player/stay_point.h"

void RegisterInteractionComponents() {
  using bw::ComponentRegistry;
  ComponentRegistry::Register<StayPoint>();
  ComponentRegistry::Register<Locker>();
  ComponentRegistry::Register<DeskOption>();
  ComponentRegistry::Register<NpcItemBuy>();
  ComponentRegistry::Register<BuyManager>();
  ComponentRegistry::Register<BuyHandler>();
}
