/*
 * Installs two process-wide callbacks on PersonManager: one copies its progress to the widgets,
 * the other hides them and prints a closing count. Both capture their own copy of printProgress,
 * so changing LoadingScene::printProgress later does not affect them.
 */
#include "game/scenes/loading_screen.h"

#include <cstdio>
#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "game/population/avatar_select.h"
#include "game/population/person_manager.h"
#include "game/scenes/loading_scene.h"

void InstallLoadingScreen(bool printProgress) {
  LoadingScene::printProgress = printProgress;  // the overlay between scenes prints its progress too
  PersonManager::showProgress = [printProgress](PersonManager& pm) {
    if (pm.slider) {
      if (auto* s = pm.slider->GetComponent<bw::Slider>()) {
        s->maxValue = pm.sliderMaxValue;
        s->SetValueWithoutNotify(pm.sliderValue);
      }
    }
    if (pm.loadingValue) {
      if (auto* t = pm.loadingValue->GetComponentInChildren<bw::Text>(true)) t->text = pm.loadingText;
    }
    // Static, so it outlives a load: a later load that begins with the text printed last does not
    // print it again.
    static std::string last;
    if (printProgress && !pm.loadingText.empty() && pm.loadingText != last) {
      last = pm.loadingText;
      std::printf("[Loading] %s\n", last.c_str());
      std::fflush(stdout);
    }
  };
  PersonManager::hideLoadingScreen = [printProgress](PersonManager& pm) {
    for (auto* r : {&pm.slider, &pm.loadingValue, &pm.loadingBg})
      if (bw::GameObject* o = r->get()) o->SetActive(false);
    if (!printProgress) return;
    // Empty entries count in the total only: 10 entries with 2 empty and 1 switched off print "7
    // of 10".
    int active = 0;
    for (auto& c : pm.npc)
      if (c && c->activeInHierarchy()) ++active;
    std::printf("[Loading] done: %d of %zu in the population active, the player %s\n", active, pm.npc.size(),
                AvatarSelect::player ? "in play" : "missing");
    std::fflush(stdout);
  };
}
