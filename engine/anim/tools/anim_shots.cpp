// Developer tool: runs the "AnimTest" scene in a hidden window and saves screenshots, to
// check by eye that the poses read clearly.  anim_shots <out-dir> [seconds between shots] [count]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/anim/anim_system.h"
#include "engine/anim/scene/anim_test_scene.h"
#include "engine/core/runtime.h"
#include "engine/render/render_module.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#ifdef BW_ANIM_HAS_PHYSICS
#include "engine/physics/physics.h"
#endif

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : ".";
  float every = argc > 2 ? std::strtof(argv[2], nullptr) : 1.0f;
  int count = argc > 3 ? std::atoi(argv[3]) : 8;
  bw::Window window;
  bw::WindowConfig cfg;
  cfg.hidden = true;
  cfg.width = 1280;
  cfg.height = 720;
  if (!window.Open(cfg)) return 1;
  bw::Renderer renderer;
  if (!renderer.Init(window)) return 1;
  bw::Runtime rt;
#ifdef BW_ANIM_HAS_PHYSICS
  bw::InstallPhysics(rt);
#endif
  bw::InstallRender(rt);
  bw::InstallAnim(rt);
  bw::RegisterAnimTestScene(rt);
  if (!rt.LoadSceneNow("AnimTest")) return 1;
  for (int i = 0; i < count; ++i) {
    rt.StepFrames(static_cast<uint64_t>(every * 60));
    renderer.Render(rt);
    std::string path = out + "/anim_" + std::to_string(i) + ".png";
    if (!renderer.Screenshot(path)) return 1;
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
