// What the population needs of the HUD: the player's status sheet and status line.
// The HUD manager on the game-manager object implements it (besides bw::Component).
#pragma once
#include <string>

namespace bw {
class Component;
class GameObject;
}  // namespace bw

class PlayerHud {
 public:
  virtual ~PlayerHud() = default;
  // The one-line status at the bottom of the HUD (playerBottomStatusText).
  virtual void SetPlayerBottomStatus(const std::string& text) = 0;
  // The player's status sheet (playerStatusText).
  virtual void SetPlayerStatus(const std::string& text) = 0;
  // Show or hide the panel of the status sheet (the parent of playerStatusText).
  virtual void ShowPlayerStatus(bool shown) = 0;
};

// The HUD on an object (the first component implementing PlayerHud), or null.
PlayerHud* FindPlayerHud(const bw::GameObject* manager);
// The component of a HUD, for handles; null when `hud` is not a component.
bw::Component* HudComponent(PlayerHud* hud);
