// Without a display the HUD is not drawn: this prints what it would show, so that a headless
// run tells what happens. Each game hour the clock ("[Clock] 4/12(Mon) AM 07:30") and each
// change of the player's status line ("[Status] HP100.0 / G250 / Repute 0.0").
// (The loading progress and the event messages print themselves.)
#pragma once
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

class HudEcho : public bw::Component {
 public:
  BW_COMPONENT(HudEcho)
  void Update() override;

  // The lines printed since the start (tests read them).
  int printed = 0;

 private:
  void Print(const char* what, const std::string& text);
  int lastHour_ = -1;
  std::string lastStatus_;
};
