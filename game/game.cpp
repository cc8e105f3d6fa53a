#include "game/game.h"

#include "engine/core/runtime.h"

namespace game {

void Register(bw::Runtime& rt) {
  rt.RegisterScene("Title", [](bw::Runtime& r) { r.CreateObject("Title"); });
  rt.RegisterScene("GameScene", [](bw::Runtime& r) { r.CreateObject("GameManager"); });
}

void AfterFirstSceneLoaded() {}

void Quit() {}

std::string DumpState(bw::Runtime&) { return "{}"; }

}  // namespace game
