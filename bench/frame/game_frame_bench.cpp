// Frames per second of the game scene ("GameScene": the campus, its 51 characters, the HUD) in
// a 1280x720 window, as the player sees it: one game step, the 3D frame and the UI per frame,
// waited for. The game is loaded once and played for 20 s of game time (the population has
// switched on by then); each benchmark then draws frames with shadows off or on.
//
//   game_frame_bench                  run the benchmarks, then print the fps of each
//   game_frame_bench --shot FILE.png  save the frame the benchmarks start from
//
// It uses SDL's offscreen video driver unless SDL_VIDEODRIVER says otherwise, so it runs on
// Mesa's software renderer without a display.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bench/fps_reporter.h"
#include "engine/audio/audio.h"
#include "engine/core/display.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/modules.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "game/game.h"

namespace {

struct Game {
  bw::Window window;
  bw::Renderer renderer;
  std::unique_ptr<bw::Runtime> rt;
  std::string dataDir;
  bool ok = false;

  Game() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char tmpl[] = "/tmp/bw-frame-bench-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) dataDir = d;
    bw::Platform::SetDataDir(dataDir);
    bw::Platform::OverrideLanguage(bw::Language::English);
    bw::Random::Seed(7);
    bw::WindowConfig cfg;
    cfg.width = 1280;
    cfg.height = 720;
    cfg.vsync = false;
    cfg.hidden = true;
    if (!window.Open(cfg) || !renderer.Init(window)) return;
    bw::Audio::Init(true);
    rt = std::make_unique<bw::Runtime>();
    bw::RegisterEngineModuleComponents();
    bw::InstallEngineModules(*rt, false, std::string(BW_CONTENT_DIR) + "/navmesh");
    game::Register(*rt, false);
    rt->LoadSceneNow("GameScene");
    game::AfterFirstSceneLoaded();
    if (!bw::UiImGuiInit(static_cast<SDL_Window*>(window.sdlWindow()), window.glContext())) return;
    for (int i = 0; i < 20 * 60; ++i) {  // the population loads and walks out
      bw::Input::BeginFrame();
      rt->Step();
    }
    ok = true;
  }
  ~Game() {
    if (rt) game::Quit();
    bw::UiImGuiShutdown();
    rt.reset();
    if (!dataDir.empty()) std::system(("rm -rf '" + dataDir + "'").c_str());
  }
  void Frame() {
    bw::Input::BeginFrame();
    rt->Step();
    renderer.Render(*rt);
    bw::DrawUI(*rt, window.width(), window.height());
    renderer.ReadPixel(0, 0);  // wait for the frame
    window.Swap();
  }
};

Game& TheGame() {
  static Game g;
  return g;
}

void Run(benchmark::State& state, bw::ShadowQuality shadows) {
  Game& g = TheGame();
  if (!g.ok) {
    state.SkipWithError("cannot open an OpenGL window or load the game scene");
    return;
  }
  bw::Display::SetShadows(shadows);
  for (int i = 0; i < 5; ++i) g.Frame();
  int64_t frames = 0;
  for (auto _ : state) {
    g.Frame();
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["draws"] = g.renderer.stats().drawCalls;
  state.counters["tris"] = static_cast<double>(g.renderer.stats().triangles);
}

void BM_GameScene_ShadowsOff(benchmark::State& s) { Run(s, bw::ShadowQuality::Disable); }
void BM_GameScene_ShadowsOn(benchmark::State& s) { Run(s, bw::ShadowQuality::HardOnly); }
BENCHMARK(BM_GameScene_ShadowsOff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_GameScene_ShadowsOn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shot") == 0) {
      Game& g = TheGame();
      if (!g.ok) return 1;
      bw::Display::SetShadows(bw::ShadowQuality::HardOnly);
      g.Frame();
      return g.renderer.ScreenshotWindow(argv[i + 1], g.window.width(), g.window.height()) ? 0 : 1;
    }
  benchmark::Initialize(&argc, argv);
  bench::FpsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double off = reporter.fps["BM_GameScene_ShadowsOff"], on = reporter.fps["BM_GameScene_ShadowsOn"];
  if (off > 0 && on > 0)
    std::printf("\nGameScene at 1280x720: %.1f fps with shadows off, %.1f with shadows on (on/off %.2f)\n", off, on,
                on / off);
  return 0;
}
