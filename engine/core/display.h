// Screen and quality settings the game asks for. The window and renderer read
// them (headless keeps them as plain values), so the game never talks to GL.
#pragma once
#include <functional>

namespace bw {

enum class ShadowQuality { Disable = 0, HardOnly = 1 };

class Display {
 public:
  // Current screen (window) size in pixels; headless reports the default 1280x720.
  static int screenWidth();
  static int screenHeight();
  static void SetScreenSize(int w, int h);  // called by the window on resize
  // Ask for a render size and full-screen mode. 0x0 or negative sizes are refused (logged) and change nothing.
  static bool SetResolution(int width, int height, bool fullScreen, int preferredRefreshRate = 0);
  static int requestedWidth();
  static int requestedHeight();
  static bool fullScreen();
  // Render scale relative to the window: 1 = native, 0.5 = half size, etc.
  static float renderScale();
  static void SetRenderScale(float s);
  // Quality levels 0 (lowest) .. 2 (highest).
  static constexpr int kQualityLevels = 3;
  static int qualityLevel();
  static void SetQualityLevel(int level);  // out of range: ignored
  static ShadowQuality shadows();
  static void SetShadows(ShadowQuality q);
  // Called when any of the above changes (the renderer listens).
  static void SetChangeListener(std::function<void()> fn);
};

}  // namespace bw
