// The one random generator of the process. Everything random in the game draws
// from it, so a seed fixes a whole run.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

namespace bw {

class Random {
 public:
  static void Seed(uint64_t seed);
  static uint64_t seed();
  // Integer over [min, max): each of min..max-1 equally likely; max <= min gives min.
  static int Range(int min, int max);
  // Float over [min, max], both ends included.
  static float Range(float min, float max);
  // Float over [0, 1], both ends included.
  static float value();
  static Vec3 insideUnitSphere();
  static Vec2 insideUnitCircle();
  static Vec3 onUnitSphere();
  // Raw 32 bits.
  static uint32_t NextU32();
  // Number of draws since the last seed (for replays and tests).
  static uint64_t draws();
};

}  // namespace bw
