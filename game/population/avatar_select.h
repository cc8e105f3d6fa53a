// Spawning the player's avatar: AvatarSelect on the game-manager object (manual mode,
// also on "PlayerStart") and StartPlayer for scenes that only place the avatar.
#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace bw {
class Runtime;
}

class AvatarSelect : public bw::Component {
 public:
  BW_COMPONENT(AvatarSelect)
  bw::Ref<bw::GameObject> spawnPoint;
  // The avatar object in play (in auto mode the avatar character).
  inline static bw::Ref<bw::GameObject> player;

  // Spawn the avatar of PlayerData::playerData, dressed, wired to the manager object.
  void PlayerStart();
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
  void Reflect(bw::Reflector& r) override;
};

class StartPlayer : public bw::Component {
 public:
  BW_COMPONENT(StartPlayer)
  bw::Ref<bw::GameObject> spawnPoint;
  void Start() override;
  void Reflect(bw::Reflector& r) override;
};

// The avatar of the saved model ("Character/" + model), dressed and switched on; the
// default model when the saved one has no resource. Null when neither exists.
bw::GameObject* SpawnAvatar(bw::Runtime& rt);
// The rig of the avatar (child "RagdollRig") takes the player's height.
void ScaleAvatar(bw::GameObject& avatar, float height);
