// Every engine module at once: the one list of the engine's component types and systems.
#pragma once
#include <string>

namespace bw {

class Runtime;

// Registers the component types of the core and of every module with the component registry.
void RegisterEngineModuleComponents();
// Installs the systems of every module into `rt`. Headless runs leave bone poses unevaluated (states and
// events still run). A non-empty navCacheDir keeps built navigation meshes there.
void InstallEngineModules(Runtime& rt, bool headless, const std::string& navCacheDir = {});

}  // namespace bw
