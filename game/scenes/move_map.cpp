/*
 * Moves what the player currently controls to spawnPoint when the message "OnWarp" arrives. The
 * target is worked out anew for each warp from the player's input mode and the process-wide
 * vehicle references.
 */
#include "game/scenes/move_map.h"

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/transform.h"
#include "game/population/avatar_select.h"
#include "game/ui/photo_mode_player.h"
#include "game/vehicles/vehicle_managers.h"

namespace {
// A component on the player itself wins over one on a child. Without a player or a component the
// mode is NORMAL, which makes WarpTarget pass over the horse.
int InputModeOf(bw::GameObject* player) {
  if (!player) return PhotoModePlayer::NORMAL;
  PhotoModePlayer* input = player->GetComponent<PhotoModePlayer>();
  if (!input) input = player->GetComponentInChildren<PhotoModePlayer>(true);
  return input ? input->GetInputMode() : PhotoModePlayer::NORMAL;
}
}  // namespace

bw::GameObject* MoveMap::WarpTarget() {
  bw::GameObject* player = AvatarSelect::player.get();
  // Standing in a horse's mount trigger keeps the horse as the current one: only riding moves it.
  if (InputModeOf(player) == PhotoModePlayer::HORSE_RIDE && HorseManager::vehicle) return HorseManager::vehicle.get();
  if (CarRigManager::vehicle) return CarRigManager::vehicle.get();
  if (RiderManager::vehicle) return RiderManager::vehicle.get();
  if (player && player->activeInHierarchy()) return player;
  return nullptr;
}

void MoveMap::OnWarp() {
  bw::GameObject* target = WarpTarget();
  // Without a target or a destination nothing moves, yet OnMessage still reports the message as
  // handled.
  if (!target || !spawnPoint) return;
  target->transform().SetPosition(spawnPoint->transform().position());
}

bool MoveMap::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op != "OnWarp") return false;
  OnWarp();
  return true;
}

void MoveMap::Reflect(bw::Reflector& r) {
  r.Field("spawnPoint", spawnPoint);
  r.Field("vehicle", vehicle);
}
