/*
 * Turns an "OnStatus" message into a toggle of the avatar's status flag and then sets the panel
 * from the new value. The game mode decides which component holds the flag; without an avatar or
 * that component nothing changes.
 */
#include "game/population/status_handler.h"

#include "engine/core/game_object.h"
#include "game/core/setup_data.h"
#include "game/population/avatar_select.h"
#include "game/population/npc_manager.h"
#include "game/population/person_manager.h"
#include "game/population/player_hud.h"
#include "game/population/player_manager.h"

void StatusHandler::OnStatus() {
  bw::GameObject* avatar = AvatarSelect::player.get();
  if (!avatar) return;
  bool shown = false;
  if (SetupData::setupData.gameMode == 0) {
    auto* pm = avatar->GetComponent<PlayerManager>();
    if (!pm) return;
    pm->isStatus = !pm->isStatus;
    shown = pm->isStatus;
  } else {
    auto* nm = avatar->GetComponent<NpcManager>();
    if (!nm) return;
    nm->isStatus = !nm->isStatus;
    shown = nm->isStatus;
  }
  // The flag has already flipped here, so without a HUD only the panel call is skipped.
  if (PlayerHud* h = FindPlayerHud(PersonManager::gameManager.get())) h->ShowPlayerStatus(shown);
}

bool StatusHandler::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "OnStatus") {
    OnStatus();
    return true;
  }
  return false;
}
