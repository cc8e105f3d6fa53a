/*
 * Crosses between the HUD interface and its component by dynamic_cast, passing over components
 * that are waiting to be destroyed.
 */
#include "game/population/player_hud.h"

#include "engine/core/game_object.h"

PlayerHud* FindPlayerHud(const bw::GameObject* manager) {
  if (!manager) return nullptr;
  for (auto& c : manager->components())
    if (auto* h = dynamic_cast<PlayerHud*>(c.get()); h && !c->destroyPending()) return h;
  return nullptr;
}

bw::Component* HudComponent(PlayerHud* hud) { return dynamic_cast<bw::Component*>(hud); }
