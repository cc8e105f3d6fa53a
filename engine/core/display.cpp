/*
 * Holds the screen size, the requested resolution, the render scale, the quality level and the
 * shadow choice in one process-wide state shared by the static methods. A setter that checks its
 * input drops a bad value before storing anything. Requests are stored first and then announced
 * through Changed, so the listener can read the new value back from the getters.
 */
#include "engine/core/display.h"

#include <string>

#include "engine/core/log.h"

namespace bw {
namespace {
struct DisplayState {
  int screenW = 1280, screenH = 720;
  int reqW = 0, reqH = 0;
  bool fullScreen = false;
  float renderScale = 1.0f;
  int quality = 2;
  ShadowQuality shadows = ShadowQuality::HardOnly;
  std::function<void()> listener;
};
DisplayState& st() {
  static DisplayState s;
  return s;
}
void Changed() {
  if (st().listener) st().listener();
}
}  // namespace

int Display::screenWidth() { return st().screenW; }
int Display::screenHeight() { return st().screenH; }
// Records the window's size apart from the requested one, and does not call the listener.
void Display::SetScreenSize(int w, int h) {
  if (w > 0 && h > 0) {
    st().screenW = w;
    st().screenH = h;
  }
}
bool Display::SetResolution(int width, int height, bool fullScreen, int) {
  if (width <= 0 || height <= 0) {
    Log::Warning("refused a screen resolution of " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  st().reqW = width;
  st().reqH = height;
  st().fullScreen = fullScreen;
  Changed();
  return true;
}
int Display::requestedWidth() { return st().reqW; }
int Display::requestedHeight() { return st().reqH; }
bool Display::fullScreen() { return st().fullScreen; }
float Display::renderScale() { return st().renderScale; }
void Display::SetRenderScale(float s) {
  // NaN fails both comparisons and is dropped as well; 4 is accepted, 0.05 is not.
  if (s > 0.05f && s <= 4.0f) {
    st().renderScale = s;
    Changed();
  }
}
int Display::qualityLevel() { return st().quality; }
void Display::SetQualityLevel(int level) {
  if (level < 0 || level >= kQualityLevels) return;
  st().quality = level;
  Changed();
}
ShadowQuality Display::shadows() { return st().shadows; }
void Display::SetShadows(ShadowQuality q) {
  st().shadows = q;
  Changed();
}
void Display::SetChangeListener(std::function<void()> fn) { st().listener = std::move(fn); }

}  // namespace bw
