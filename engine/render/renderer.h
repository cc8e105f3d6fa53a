// The OpenGL renderer: draws the active cameras' view of a runtime's scene into an
// offscreen target at the render size (window size times bw::Display::renderScale),
// then scales it onto the window. GL stays inside renderer.cpp.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace bw {

class Runtime;
class Window;

struct RenderStats {
  int drawCalls = 0;
  int objectsDrawn = 0;   // dynamic renderers drawn this frame
  int objectsCulled = 0;  // dynamic renderers outside the view
  int simplerLevels = 0;  // dynamic renderers drawn with one of their simpler meshes (lods)
  int staticBatches = 0;  // static batches drawn
  int staticBatchesCulled = 0;
  int shadowCasters = 0;
  int particles = 0;
  int64_t triangles = 0;
  bool shadowsDrawn = false;
  int renderWidth = 0, renderHeight = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the shaders for the window's GL context; false (see lastError) on failure.
  bool Init(Window& window);
  void Shutdown();
  bool ready() const;
  const std::string& lastError() const;

  // Draw a frame of the runtime's scene. Game logic steps at a fixed 60 Hz; the
  // frame shows the latest state (alpha, the fraction of the next step, is accepted
  // for a later interpolation and is not used yet). Does not swap: the UI may draw
  // on top first, then Window::Swap.
  void Render(Runtime& rt, float alpha = 1.0f);
  // When false, Render only clears the window (benchmarks: the cost of the game alone).
  bool enabled = true;

  // Write the last rendered frame (3D scene, render size) as a PNG; false on failure.
  bool Screenshot(const std::string& pngPath);
  // Write what the window shows now (the scene and whatever was drawn over it, e.g. the UI),
  // read from the window's back buffer before Swap; false on failure.
  bool ScreenshotWindow(const std::string& pngPath, int windowWidth, int windowHeight);
  // The last frame's pixels, RGBA, rows from the top; false before the first frame.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // One pixel of the last frame, x and y from the bottom-left corner of the render target.
  Color ReadPixel(int x, int y);

  const RenderStats& stats() const;
  // Shadow map size in texels for the current quality level.
  int shadowMapSize() const;

  // The renderer drawing now (the last one initialised); null headless.
  static Renderer* Current();

  // Compile every shader program against the current context; false with the log of
  // the first failure. (Used by the GL ES test and at Init.)
  static bool CompileAllShaders(bool gles, std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bw
