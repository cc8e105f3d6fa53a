#include "app/session.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/platform.h"
#include "game/game.h"

namespace bw {
namespace {
std::atomic<bool> g_quitRequested{false};
void OnSignal(int) { g_quitRequested = true; }

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << text;
  return static_cast<bool>(f.flush());
}
}  // namespace

int RunSession(const Options& opt) {
  if (opt.version) {
    std::printf("%s %s\n", Platform::productName().c_str(), Platform::version().c_str());
    return 0;
  }
  if (!opt.dataDir.empty()) Platform::SetDataDir(opt.dataDir);
  if (opt.lang == "ja") Platform::OverrideLanguage(Language::Japanese);
  if (opt.lang == "en") Platform::OverrideLanguage(Language::English);
  if (!opt.date.empty()) {
    DateTime when{};
    if (!Platform::ParseDateTime(opt.date, when)) {
      std::fprintf(stderr, "brindlewood2: option --date needs a local date and time like 2026-04-08T07:30, not \"%s\"\n",
                   opt.date.c_str());
      return 2;
    }
    Platform::OverrideNow(when);
  }
  uint64_t seed = opt.seed ? *opt.seed
                           : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  Random::Seed(seed);

  if (!opt.input.empty()) {
    auto script = std::make_shared<ScriptedInput>();
    std::string error;
    if (!script->Load(opt.input, error)) {
      std::fprintf(stderr, "brindlewood2: option --input: %s\n", error.c_str());
      return 2;
    }
    Input::SetScript(script);
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  Runtime rt;
  RegisterEngineComponents();
  game::Register(rt);

  std::string first = opt.scene.empty() ? "Title" : opt.scene;
  if (!rt.HasScene(first)) {
    std::string names;
    for (auto& n : rt.SceneNames()) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "brindlewood2: option --scene: no scene named \"%s\" (scenes: %s)\n", first.c_str(),
                 names.c_str());
    return 2;
  }
  rt.LoadSceneNow(first);
  game::AfterFirstSceneLoaded();

  // Headless: as fast as the machine allows, one fixed 60 Hz frame after another.
  uint64_t frame = 0;
  while (!g_quitRequested && !Input::quitRequested() && (!opt.frames || frame < *opt.frames)) {
    Input::BeginFrame();
    rt.Step();
    ++frame;
  }

  game::Quit();
  Platform::NotifyQuit();
  int status = 0;
  if (!opt.dumpState.empty()) {
    if (!WriteFile(opt.dumpState, game::DumpState(rt))) {
      std::fprintf(stderr, "brindlewood2: could not write the state dump to %s\n", opt.dumpState.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace bw
