#include "game/population/avatar_select.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"
#include "game/avatar/parts_config.h"
#include "game/avatar/shader_change.h"
#include "game/core/npc_data.h"
#include "game/core/player_data.h"
#include "game/core/save_data.h"
#include "game/core/setup_data.h"
#include "game/population/person_manager.h"
#include "game/population/player_hud.h"
#include "game/population/player_manager.h"

namespace {

void EnableByName(bw::GameObject& go, const char* type, bool on) {
  if (bw::Component* c = go.GetComponentByTypeName(type)) c->SetEnabled(on);
}

}  // namespace

bw::GameObject* SpawnAvatar(bw::Runtime& rt) {
  std::string path = "Character/" + PlayerData::playerData.model;
  if (!rt.HasResource(path)) {
    std::string fallback = "Character/" + PlayerData{}.model;
    bw::Log::Warning("No avatar resource \"" + path + "\"; using \"" + fallback + "\"");
    path = fallback;
  }
  bw::GameObject* avatar = rt.Instantiate(path);
  if (!avatar) return nullptr;
  avatar->SetActive(true);
  if (auto* parts = avatar->GetComponent<PartsConfig>()) parts->PartsSetting();
  return avatar;
}

void ScaleAvatar(bw::GameObject& avatar, float height) {
  if (bw::Transform* rig = avatar.transform().Find("RagdollRig")) rig->SetLocalScale(bw::Vec3(height));
}

void AvatarSelect::PlayerStart() {
  bw::Runtime* rt = gameObject()->runtime();
  // 1-2. The avatar, dressed from the saved avatar.
  bw::GameObject* avatar = SpawnAvatar(*rt);
  if (!avatar) {
    bw::Log::Error("The avatar cannot be spawned: no character resource");
    return;
  }
  player = avatar;
  // 3. The player's controls on, the camera's touch axis off.
  for (const char* type :
       {"ThirdPersonController", "vThirdPersonInput", "PlayerManager", "ActionHandler", "PickUpHandler",
        "VehicleHandler"})
    EnableByName(*avatar, type, true);
  EnableByName(*avatar, "CameraAxis", false);
  // 4. Wiring to the manager object: the HUD for the status line; the rest of the avatar's
  // components (danger notifier, firearm) take what they need from the manager object.
  bw::GameObject* manager = gameObject();
  if (auto* pm = avatar->GetComponent<PlayerManager>()) pm->mainUI = HudComponent(FindPlayerHud(manager));
  avatar->BroadcastMessage("SetGameManager", manager);
  // 5. The camera follows the avatar.
  if (bw::GameObject* cam = FindObjectByName(*rt, "MainCamera")) {
    cam->SetActive(true);
    cam->SendMessage("SetTarget", avatar);
  }
  // 6. Spawn point.
  if (bw::GameObject* sp = spawnPoint.get()) avatar->transform().SetPosition(sp->transform().position());
  avatar->transform().SetLocalEulerAngles(bw::Vec3(0, -90, 0));
  // 7. Height.
  ScaleAvatar(*avatar, SetupData::setupData.playerHeight);
  // 8. The look switch.
  if (ShaderChange::shader.Value() == 1) manager->SendMessageUpwards("SetShader", avatar);
}

bool AvatarSelect::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "PlayerStart") {
    PlayerStart();
    return true;
  }
  return false;
}

void AvatarSelect::Reflect(bw::Reflector& r) { r.Field("spawnPoint", spawnPoint); }

void StartPlayer::Start() {
  bw::Runtime* rt = gameObject()->runtime();
  bw::GameObject* avatar = SpawnAvatar(*rt);
  if (avatar) {
    if (bw::GameObject* sp = spawnPoint.get()) {
      avatar->transform().SetPosition(sp->transform().position());
      avatar->transform().SetForward(sp->transform().forward());
    }
    ScaleAvatar(*avatar, SetupData::setupData.playerHeight);
  }
  // The population table as it is (the avatar's own record is made by its PlayerManager).
  SaveData::SetList(NpcData::SAVE_DATA_NAME, NpcData::persons);
  try {
    SaveData::Save();
  } catch (const std::exception& e) {
    bw::Log::Error(std::string("Cannot save the population: ") + e.what());
  }
}

void StartPlayer::Reflect(bw::Reflector& r) { r.Field("spawnPoint", spawnPoint); }
