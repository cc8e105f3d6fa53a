/*
 * Serves all draws from one generator, made on first use with a fixed seed, so a run that sets no
 * seed repeats too. The integer, float and vector helpers all end in Next(), which counts its
 * calls. Some of them reject and draw again, so adding, removing or reordering calls shifts every
 * later result.
 */
#include "engine/core/random.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace bw {
namespace {
// xoshiro128** seeded through splitmix64: small, fast and the same everywhere.
struct Gen {
  uint32_t s[4];
  uint64_t seed = 0;
  uint64_t draws = 0;
  Gen() { Seed(0x9E3779B97F4A7C15ull); }
  void Seed(uint64_t v) {
    seed = v;
    draws = 0;
    uint64_t x = v;
    // One 64-bit output fills two words, so two rounds fill the state.
    for (int i = 0; i < 4; i += 2) {
      uint64_t z = (x += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      s[i] = static_cast<uint32_t>(z);
      s[i + 1] = static_cast<uint32_t>(z >> 32);
    }
    // An all-zero state would stay zero for ever under xor, shift and rotate.
    if (!(s[0] | s[1] | s[2] | s[3])) s[0] = 1;
  }
  static uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
  uint32_t Next() {
    ++draws;
    uint32_t result = rotl(s[1] * 5, 7) * 9;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 11);
    return result;
  }
};
Gen& gen() {
  static Gen g;
  return g;
}
}  // namespace

void Random::Seed(uint64_t seed) { gen().Seed(seed); }
uint64_t Random::seed() { return gen().seed; }
uint64_t Random::draws() { return gen().draws; }
uint32_t Random::NextU32() { return gen().Next(); }

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first, because max - min can overflow an int.
  uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
  // Lemire's unbiased bounded draw.
  uint64_t m = static_cast<uint64_t>(gen().Next()) * span;
  // The high half of m is the result, the low half shows bias. For span 6 the threshold is 2^32
  // mod 6 = 4, so a low half of 0..3 is drawn again.
  uint32_t low = static_cast<uint32_t>(m);
  if (low < span) {
    uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      m = static_cast<uint64_t>(gen().Next()) * span;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<int>(min + static_cast<int64_t>(m >> 32));
}

float Random::value() {
  // 24 random bits over [0, 1] with both ends reachable.
  return static_cast<float>(gen().Next() >> 8) * (1.0f / 16777215.0f);
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

Vec3 Random::onUnitSphere() {
  for (;;) {
    Vec3 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    float l2 = glm::dot(v, v);
    // Dropping points outside the ball keeps directions from crowding towards the cube's corners;
    // tiny vectors would normalise badly.
    if (l2 > 1e-6f && l2 <= 1.0f) return v / std::sqrt(l2);
  }
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    Vec3 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

Vec2 Random::insideUnitCircle() {
  for (;;) {
    Vec2 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (glm::dot(v, v) <= 1.0f) return v;
  }
}

}  // namespace bw
