/*
 * Reads and adjusts the current runtime's clock, or one static clock when no runtime is current,
 * so these calls need no runtime check first.
 */
#include "engine/core/time.h"

#include "engine/core/runtime.h"

namespace bw {
namespace {
Runtime::Clock* clk() {
  static Runtime::Clock fallback;
  Runtime* r = Runtime::Current();
  return r ? &r->clock() : &fallback;
}
}  // namespace

float Time::deltaTime() { return clk()->inFixedStep ? clk()->fixedDeltaTime : clk()->deltaTime; }
float Time::unscaledDeltaTime() { return clk()->unscaledDeltaTime; }
float Time::time() { return static_cast<float>(clk()->time); }
double Time::timeAsDouble() { return clk()->time; }
float Time::unscaledTime() { return static_cast<float>(clk()->unscaledTime); }
float Time::realtimeSinceStartup() {
  Runtime* r = Runtime::Current();
  return r ? static_cast<float>(r->realTime()) : 0.0f;
}
uint64_t Time::frameCount() { return clk()->frameCount; }
float Time::fixedDeltaTime() { return clk()->fixedDeltaTime; }
// Zero or less is ignored and the old step stays.
void Time::SetFixedDeltaTime(float s) {
  if (s > 0) clk()->fixedDeltaTime = s;
}
float Time::timeScale() { return clk()->timeScale; }
// Clamped rather than ignored: -2 stores 0, which stands for stopped game time.
void Time::SetTimeScale(float s) { clk()->timeScale = s < 0 ? 0 : s; }
bool Time::inFixedTimeStep() { return clk()->inFixedStep; }

}  // namespace bw
