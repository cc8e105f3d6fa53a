// A small offscreen window with a GL context for the render tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/display.h"
#include "engine/core/runtime.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace bw::test {

// Opens the window, then starts the renderer on it; tests fill rt and call Frame(). Display and
// RenderSettings are static, so SetUp() sets the values that the pictures depend on.
class GlTest : public ::testing::Test {
 protected:
  static constexpr int kW = 160, kH = 120;
  void SetUp() override {
    // No display needed: Mesa's EGL offscreen driver (unless the caller chose another).
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Display::SetRenderScale(1.0f);
    Display::SetQualityLevel(0);
    Display::SetShadows(ShadowQuality::HardOnly);
    RenderSettings::Reset();
    RenderSettings::fog = false;
    WindowConfig cfg;
    cfg.width = kW;
    cfg.height = kH;
    cfg.vsync = false;
    cfg.hidden = true;
    cfg.resizable = false;
    // A fatal failure here skips the test body, but gtest still runs TearDown(), so Shutdown() and
    // Close() are also reached after a failed start.
    ASSERT_TRUE(window.Open(cfg)) << "cannot create an OpenGL 3.3 context (SDL_VIDEODRIVER=offscreen needs Mesa "
                                     "EGL): "
                                  << window.lastError();
    ASSERT_TRUE(renderer.Init(window)) << renderer.lastError();
  }
  void TearDown() override {
    // Taken down in reverse: the scene, then the renderer, and last the window, whose GL context
    // the renderer's resources need.
    rt.reset();
    renderer.Shutdown();
    window.Close();
    RenderSettings::Reset();
    Display::SetScreenSize(1280, 720);
    Display::SetQualityLevel(2);
  }
  // Draws the scene as it stands, without stepping the runtime.
  void Frame() { renderer.Render(*rt); }
  static float Luma(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

  Window window;
  Renderer renderer;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
};

}  // namespace bw::test
