/*
 * Compares the game manager's clock and status line with the values printed last, and prints a
 * line to standard output only when one differs.
 */
#include "game/scenes/hud_echo.h"

#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "game/population/person_manager.h"
#include "game/ui/ui_manager.h"
#include "game/world/time_manager.h"

void HudEcho::Print(const char* what, const std::string& text) {
  std::printf("[%s] %s\n", what, text.c_str());
  std::fflush(stdout);
  ++printed;
}

void HudEcho::Update() {
  bw::GameObject* manager = PersonManager::gameManager.get();
  if (!manager) return;
  // The trigger is setMinute, not the text: a new text under the same setMinute prints nothing.
  if (auto* tm = manager->GetComponent<TimeManager>(); tm && tm->timerText && tm->setMinute != lastHour_) {
    lastHour_ = tm->setMinute;
    Print("Clock", tm->timerText->text);
  }
  if (auto* ui = manager->GetComponent<UIManager>(); ui && ui->playerBottomStatusText) {
    const std::string& s = ui->playerBottomStatusText->text;
    if (!s.empty() && s != lastStatus_) {
      lastStatus_ = s;
      Print("Status", s);
    }
  }
}
