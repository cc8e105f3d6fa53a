// The avatar editor's scene ("AvatarMake"): for now the saved avatar on show, turning
// slowly, with the way back to the title and the way into the game.
#pragma once
#include "engine/core/component.h"

namespace bw {
class Runtime;
}

// Turns its object around the vertical axis.
class AvatarTurn : public bw::Component {
 public:
  BW_COMPONENT(AvatarTurn)
  float degreesPerSecond = 20.0f;
  void Update() override;
  void Reflect(bw::Reflector& r) override;
};

// The avatar of the saved model on show (the player's controls left out); null when no
// character template exists.
bw::GameObject* ShowAvatar(bw::Runtime& rt);

void RegisterAvatarMakeScene(bw::Runtime& rt);
