// Frames per second of the "RenderTest" scene with a crowd of 56 characters and 3000
// static props at 1280x720, offscreen: the game alone (renderer disabled), shadows
// off, shadows on. Each frame is one game step plus one render, waited for.
//
//   render_bench                     run the benchmarks, then print the fps ratios
//   render_bench --shot FILE.png     render the bench scene once and save it
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "bench/fps_reporter.h"
#include "engine/core/display.h"
#include "engine/core/runtime.h"
#include "engine/render/render_module.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace {

struct Bench {
  bw::Window window;
  bw::Renderer renderer;
  std::unique_ptr<bw::Runtime> rt;
  bool pipelined = std::getenv("BW_BENCH_PIPELINED") != nullptr;
  bool Open(int characters, int statics) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    bw::WindowConfig cfg;
    cfg.width = 1280;
    cfg.height = 720;
    cfg.vsync = false;
    cfg.hidden = true;
    if (!window.Open(cfg) || !renderer.Init(window)) return false;
    rt = std::make_unique<bw::Runtime>();
    bw::RegisterRenderComponents();
    bw::InstallRender(*rt);
    bw::RegisterRenderTestScene(*rt);
    rt->LoadSceneNow("RenderTest");
    bw::PopulateRenderBench(*rt, characters, statics);
    return true;
  }
  void Frame() {
    rt->Step();
    renderer.Render(*rt);
    // Wait for the frame to finish (BW_BENCH_PIPELINED=1: only swap, as the game loop does).
    if (!pipelined) renderer.ReadPixel(0, 0);
    window.Swap();
  }
};

void Run(benchmark::State& state, bool render, bw::ShadowQuality shadows) {
  bw::Display::SetQualityLevel(static_cast<int>(state.range(0)));
  bw::Display::SetRenderScale(static_cast<float>(state.range(1)) / 100.0f);
  bw::Display::SetShadows(shadows);
  Bench b;
  if (!b.Open(56, 3000)) {
    state.SkipWithError("cannot open an OpenGL window");
    return;
  }
  b.renderer.enabled = render;
  for (int i = 0; i < 5; ++i) b.Frame();  // batches, uploads
  int64_t frames = 0;
  for (auto _ : state) {
    b.Frame();
    ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["draws"] = b.renderer.stats().drawCalls;
  state.counters["tris"] = static_cast<double>(b.renderer.stats().triangles);
}

void BM_GameOnly(benchmark::State& s) { Run(s, false, bw::ShadowQuality::Disable); }
void BM_ShadowsOff(benchmark::State& s) { Run(s, true, bw::ShadowQuality::Disable); }
void BM_ShadowsOn(benchmark::State& s) { Run(s, true, bw::ShadowQuality::HardOnly); }
// Arguments: quality level, render scale in percent of the window (75: the reduced size).
BENCHMARK(BM_GameOnly)->Args({2, 100})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ShadowsOff)->Args({2, 100})->Args({0, 100})->Args({0, 75})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ShadowsOn)->Args({2, 100})->Args({0, 100})->Args({0, 75})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shot") == 0) {
      bw::Display::SetQualityLevel(2);
      bw::Display::SetShadows(bw::ShadowQuality::HardOnly);
      Bench b;
      int characters = (i + 2 < argc) ? std::atoi(argv[i + 2]) : 0;
      if (!b.Open(characters, characters ? 3000 : 0)) return 1;
      for (int f = 0; f < 3; ++f) b.Frame();
      return b.renderer.Screenshot(argv[i + 1]) ? 0 : 1;
    }
  // Quick probe: BW_PROBE="characters statics quality shadows" prints the fps of 120 frames.
  if (const char* probe = std::getenv("BW_PROBE")) {
    int c = 56, st = 3000, q = 2, sh = 1;
    int scale = 100;
    std::sscanf(probe, "%d %d %d %d %d", &c, &st, &q, &sh, &scale);
    bw::Display::SetRenderScale(static_cast<float>(scale) / 100.0f);
    bw::Display::SetQualityLevel(q);
    bw::Display::SetShadows(sh ? bw::ShadowQuality::HardOnly : bw::ShadowQuality::Disable);
    Bench b;
    if (!b.Open(c, st)) return 1;
    for (int f = 0; f < 5; ++f) b.Frame();
    // Where a frame's time goes: the game step, the renderer's submission, the wait
    // for the rasteriser to finish, and the swap.
    using Clock = std::chrono::steady_clock;
    double step = 0, submit = 0, wait = 0, swap = 0;
    auto cpu = [](clockid_t id) {
      timespec t{};
      clock_gettime(id, &t);
      return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    double main0 = cpu(CLOCK_THREAD_CPUTIME_ID), all0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
    auto ms = [](Clock::time_point a, Clock::time_point z) { return std::chrono::duration<double, std::milli>(z - a).count(); };
    auto t0 = Clock::now();
    for (int f = 0; f < 120; ++f) {
      auto a = Clock::now();
      b.rt->Step();
      auto s1 = Clock::now();
      b.renderer.Render(*b.rt);
      auto s2 = Clock::now();
      if (!b.pipelined) b.renderer.ReadPixel(0, 0);
      auto s3 = Clock::now();
      b.window.Swap();
      auto s4 = Clock::now();
      step += ms(a, s1);
      submit += ms(s1, s2);
      wait += ms(s2, s3);
      swap += ms(s3, s4);
    }
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    double mainCpu = cpu(CLOCK_THREAD_CPUTIME_ID) - main0, allCpu = cpu(CLOCK_PROCESS_CPUTIME_ID) - all0;
    // CPU time is steadier than wall time on a shared machine: the main thread's
    // (GL calls, vertex work) and all threads' (with the rasteriser's).
    std::printf("%d chars, %d statics, q%d, shadows %d: %.1f fps, %d draws, %lld tris\n"
                "  ms per frame: step %.2f, render %.2f, wait %.2f, swap %.2f; cpu main %.2f, all threads %.2f\n",
                c, st, q, sh, 120 / s, b.renderer.stats().drawCalls,
                static_cast<long long>(b.renderer.stats().triangles), step / 120, submit / 120, wait / 120, swap / 120,
                mainCpu / 120, allCpu / 120);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  bench::FpsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double game = 0;
  for (auto& [name, fps] : reporter.fps)
    if (name.rfind("BM_GameOnly", 0) == 0) game = fps;
  for (auto& [name, fps] : reporter.fps)
    if (game > 0 && name.rfind("BM_GameOnly", 0) != 0)
      std::printf("%-45s %8.1f fps  = %.3f of the game-only rate (%.1f fps)\n", name.c_str(), fps, fps / game, game);
  benchmark::Shutdown();
  return 0;
}
