// The game's entry points, called by the executable.
#pragma once
#include <string>

namespace bw {
class Runtime;
}

namespace game {

// Register the game's tags, layers, component types, resources and scenes.
void Register(bw::Runtime& rt, bool headless = true);
// Runs once, right after the first scene is loaded and before any of its components starts.
void AfterFirstSceneLoaded();
// The app is going away (window closed, end of a headless run): save like a pause does.
void Quit();
// JSON text of the process-wide records and the live world, for --dump-state.
std::string DumpState(bw::Runtime& rt);

}  // namespace game
