// Game time. The game advances in fixed frames of 1/60 s of game time (times the
// time scale); physics runs on its own fixed step. Same frames, same results.
#pragma once
#include <cstdint>

namespace bw {

class Time {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // Seconds of game time this frame (inside FixedUpdate: the fixed step).
  static float deltaTime();
  static float unscaledDeltaTime();
  // Game time since start (scaled), and unscaled.
  static float time();
  static double timeAsDouble();
  static float unscaledTime();
  static float realtimeSinceStartup();
  static uint64_t frameCount();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float s);
  static float timeScale();
  static void SetTimeScale(float s);
  static bool inFixedTimeStep();
};

}  // namespace bw
