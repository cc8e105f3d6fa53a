/*
 * Runs one session from parsed options to exit status. RunSession applies the platform overrides,
 * seed and input script, tries to open a window and falls back to headless, then builds the
 * runtime, registers the scenes and loads the first one. One of two loops then steps the game: a
 * headless one, or one that steps by elapsed real time and draws in between. Both share the
 * lambdas more, which decides whether to go on, and checkFrame, which runs after a step. After the
 * loop the game is told to quit, and the requested screenshot and state dump are written.
 */
#include "app/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/modules.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/scene/anim_test_scene.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/render_module.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"
#include "engine/ui/ui_test_bench.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/platform.h"
#include "game/game.h"
#include "game/npc/npc_invariants.h"
#include "game/population/person_manager.h"
#include "game/world/time_manager.h"

namespace bw {
namespace {
// Set by the signal handler and polled by more() between frames, so that Ctrl+C leaves through the
// normal end of RunSession, with its screenshot and state dump. The handler does nothing but this
// store, as little else is allowed inside a signal handler.
std::atomic<bool> g_quitRequested{false};
void OnSignal(int) { g_quitRequested = true; }

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f << text;
  // Flushing before the test brings out errors that buffering would hide until the file closes,
  // such as a full disk.
  return static_cast<bool>(f.flush());
}

// "shots/day.png" at 07:30 of the game clock: "shots/day_0730.png".
std::string ClockShotName(Runtime& rt, const std::string& file) {
  // Prefers the clock on the game manager object and searches the scene for one otherwise. With no
  // clock at all the frame count goes into the name, as in "day_1800.png".
  TimeManager* tm = nullptr;
  if (GameObject* gm = PersonManager::gameManager.get()) tm = gm->GetComponent<TimeManager>();
  if (!tm) tm = rt.FindObjectOfType<TimeManager>();
  char stamp[16];
  if (tm)
    std::snprintf(stamp, sizeof stamp, "_%02d%02d", tm->setMinute, tm->setSeconds);
  else
    std::snprintf(stamp, sizeof stamp, "_%llu", static_cast<unsigned long long>(Time::frameCount()));
  std::filesystem::path p(file);
  return (p.parent_path() / (p.stem().string() + stamp + p.extension().string())).string();
}
}  // namespace

int RunSession(const Options& opt) {
  if (opt.version) {
    std::printf("%s %s\n", Platform::productName().c_str(), Platform::version().c_str());
    return 0;
  }
  // These overrides, the seed and the script are set before the runtime exists, so that they
  // already hold while the first scene loads.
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
    // The second argument tells whether the text had a time of day: true for "2026-04-08T07:30",
    // which contains a 'T'.
    Platform::OverrideNow(when, opt.date.find_first_of("T ") != std::string::npos);
  }
  // The optional is tested for presence, not for its value, so --seed 0 is a real seed. Without
  // the option the clock's tick count makes runs differ.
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

  // Installed before the loading: a signal that arrives during it stays recorded, and the loop
  // ends at its first test of more().
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  // A window unless headless; without a display the game says so and runs headless.
  bool headless = opt.headless;
  // Locals are destroyed in reverse order, so the runtime goes first, then the renderer, then the
  // window. Keep this order of declaration, or the renderer would outlive the window it was
  // started on.
  Window window;
  Renderer renderer;
  if (!headless) {
    WindowConfig cfg;
    cfg.title = "Brindlewood 2";
    if (!window.Open(cfg)) {
      std::fprintf(stderr, "brindlewood2: no window (%s); running headless\n", window.lastError().c_str());
      headless = true;
    } else if (!renderer.Init(window)) {
      std::fprintf(stderr, "brindlewood2: the renderer could not start (%s); running headless\n",
                   renderer.lastError().c_str());
      window.Close();
      headless = true;
    }
  }
  // Uses the local flag, not opt.headless, because a failed window or renderer may have changed it
  // just above.
  Audio::Init(headless);

  Runtime rt;
  RegisterEngineModuleComponents();
  // Built navigation meshes are kept beside the content, rebuilt when their input changes.
  InstallEngineModules(rt, headless, std::string(BW_CONTENT_DIR) + "/navmesh");
  RegisterRenderTestScene(rt);
  RegisterAnimTestScene(rt);
  AddUiToRenderTestScene(rt);
  game::Register(rt, headless);

  std::string first = opt.scene.empty() ? "Title" : opt.scene;
  // Has to come after the registrations above, since a scene registered later would be reported as
  // unknown.
  if (!rt.HasScene(first)) {
    std::string names;
    for (auto& n : rt.SceneNames()) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "brindlewood2: option --scene: no scene named \"%s\" (scenes: %s)\n", first.c_str(),
                 names.c_str());
    return 2;
  }
  rt.LoadSceneNow(first);
  game::AfterFirstSceneLoaded();

  uint64_t frame = 0;
  // Tells the code after the loop whether the window loop has already saved the final picture.
  bool shotTaken = false;
  std::unique_ptr<NpcInvariants> invariants;
  if (opt.checkInvariants) invariants = std::make_unique<NpcInvariants>();
  bool broken = false;
  // After each frame: the characters' rules, when asked for.
  // --follow: once the population is in, the camera takes the character.
  bool followed = false;
  int framesSinceLoaded = 0;
  // Called after each step until followed is set. The counter advances once the population is
  // loaded, so the camera is handed over on the fifth such call.
  auto followCharacter = [&] {
    if (!opt.follow || followed) return;
    GameObject* gm = PersonManager::gameManager.get();
    auto* pm = gm ? gm->GetComponent<PersonManager>() : nullptr;
    if (!pm || !pm->loaded()) return;
    // A few frames after the loading, once the avatar has taken the camera for itself.
    if (++framesSinceLoaded < 5) return;
    // Set before the search, so an unknown pid is reported once and not looked up again.
    followed = true;
    GameObject* who = pm->SearchPerson(static_cast<int32_t>(*opt.follow));
    GameObject* cam = FindObjectByName(rt, "MainCamera");
    if (!who || !cam) {
      std::fprintf(stderr, "brindlewood2: --follow: no character with pid %llu (or no camera)\n",
                   static_cast<unsigned long long>(*opt.follow));
      return;
    }
    cam->SendMessage("SetTarget", who);
  };
  auto checkFrame = [&] {
    followCharacter();
    // Check returns true while the rules hold. Once broken is set no more checks run, so the
    // message is printed once and more() ends the loop.
    if (!invariants || broken || invariants->Check(rt)) return;
    broken = true;
    std::fprintf(stderr, "brindlewood2: %s\n", invariants->violation().Message().c_str());
  };
  // frame counts finished steps: with --frames 600 the last step starts at frame 599, and the test
  // fails at 600.
  auto more = [&] {
    return !broken && !g_quitRequested && !Input::quitRequested() && (!opt.frames || frame < *opt.frames);
  };
  if (headless) {
    // As fast as the machine allows, one fixed 60 Hz frame after another
    // (or paced at 60 frames per real second with --realtime).
    auto next = std::chrono::steady_clock::now();
    while (more()) {
      Input::BeginFrame();
      rt.Step();
      ++frame;
      checkFrame();
      if (opt.realtime) {
        // The deadline advances by a fixed amount rather than from the current time, so after a
        // slow frame the next sleeps return at once until the run has caught up.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
    }
  } else {
    // Logic steps at 60 Hz of real time; the screen is drawn at its own rate and
    // never makes the game run faster. After a stall at most a few steps catch up.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // start is captured by value because rt outlives this block and may still call the function
    // after the local is gone.
    rt.SetRealTimeSource([start] { return std::chrono::duration<double>(Clock::now() - start).count(); });
    double accumulator = 0;
    shotTaken = false;
    auto last = Clock::now();
    Input::OpenControllers();
    if (!UiImGuiInit(static_cast<SDL_Window*>(window.sdlWindow()), window.glContext()))
      Log::Warning("the UI could not start; the HUD is not drawn");
    // Opens the input frame that the first PollEvents call fills. Later ones are opened after a
    // step, so events arriving over several drawn frames without a step are kept for the next
    // step.
    Input::BeginFrame();
    while (more()) {
      if (!window.PollEvents([](const SDL_Event& e) {
            UiImGuiHandleEvent(&e);
            Input::HandleEvent(&e);
          }))
        break;
      auto now = Clock::now();
      accumulator += std::chrono::duration<double>(now - last).count();
      last = now;
      // A quarter of a second is about 15 steps at 60 Hz, the most that one pass can catch up; the
      // rest of a longer stall is dropped.
      if (accumulator > 0.25) accumulator = 0.25;
      // A scripted or bounded run steps every drawn frame so that its frames are exact.
      if (opt.frames) accumulator = std::max(accumulator, Time::kFrameSeconds);
      // more() is tested here as well, so that catching up cannot run past --frames or a broken
      // rule.
      while (accumulator >= Time::kFrameSeconds && more()) {
        rt.Step();
        ++frame;
        checkFrame();
        Input::BeginFrame();
        accumulator -= Time::kFrameSeconds;
      }
      const bool shotDue = opt.screenshotEvery && frame > 0 && frame % *opt.screenshotEvery == 0 && more();
      // Skips the drawing and the swap. The last more() lets the final frame through, because the
      // --screenshot picture is taken from it.
      if (opt.drawShotsOnly && !shotDue && more()) continue;
      // Passes the part of a step left over: with 0.008 s in the accumulator, about 0.48.
      renderer.Render(rt, static_cast<float>(accumulator / Time::kFrameSeconds));
      if (UiImGuiReady()) DrawUI(rt, window.width(), window.height());
      // The screenshot of --screenshot shows the last frame as the player saw it, UI included.
      if (!opt.screenshot.empty() && !more()) shotTaken = renderer.ScreenshotWindow(opt.screenshot, window.width(), window.height());
      // A time-lapse: one more shot every N frames, named after the game clock.
      if (shotDue) {
        const std::string name = ClockShotName(rt, opt.screenshot);
        if (!renderer.ScreenshotWindow(name, window.width(), window.height()))
          std::fprintf(stderr, "brindlewood2: could not write the screenshot %s\n", name.c_str());
      }
      // The shots above come before the swap, since OpenGL does not promise the back buffer's
      // contents after one.
      window.Swap();
    }
    UiImGuiShutdown();
  }

  // The state dump is made after this call, so it shows the game as quitting left it.
  game::Quit();
  Platform::NotifyQuit();
  int status = 0;
  if (invariants) {
    if (broken) {
      status = 3;
    } else {
      std::printf("[Invariants] %llu frames checked, %llu character checks, longest walk without progress %.1f s\n",
                  static_cast<unsigned long long>(invariants->frames()),
                  static_cast<unsigned long long>(invariants->charactersChecked()),
                  static_cast<double>(invariants->longestStall()));
    }
  }
  if (!opt.screenshot.empty()) {
    if (headless) {
      std::fprintf(stderr, "brindlewood2: --screenshot needs a window; none was taken\n");
      // Reached without a shot when the loop ended before drawing a last frame, for example with
      // --frames 0 or when PollEvents returned false.
      status = 1;
    } else if (!shotTaken && !renderer.Screenshot(opt.screenshot)) {
      std::fprintf(stderr, "brindlewood2: could not write the screenshot %s\n", opt.screenshot.c_str());
      status = 1;
    }
  }
  if (!opt.dumpState.empty()) {
    if (!WriteFile(opt.dumpState, game::DumpState(rt))) {
      std::fprintf(stderr, "brindlewood2: could not write the state dump to %s\n", opt.dumpState.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace bw
