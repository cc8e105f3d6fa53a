// The status button: opens and closes the player's status panel.
#pragma once
#include "engine/core/component.h"

class StatusHandler : public bw::Component {
 public:
  BW_COMPONENT(StatusHandler)
  // Toggles the avatar's status flag (PlayerManager in manual mode, the avatar character's
  // NpcManager in auto mode) and shows or hides the status panel to match.
  void OnStatus();
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;
};
