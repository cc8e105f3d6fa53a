// Chance tests and weighted draws; every draw comes from the engine's one generator.
#pragma once
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/random.h"

class ProbabilityCalclator {
 public:
  // Decimals kept of a percentage: 100 * 10^7 still fits a 32-bit draw.
  static constexpr int MAX_DECIMALS = 7;

  // The integers behind a percentage test: success when a draw over [0, range) is below
  // `threshold`. 30 -> 30 of 100, 12.5 -> 125 of 1000, 0.7 -> 7 of 1000.
  struct Threshold {
    int32_t threshold;
    int32_t range;
  };
  static Threshold PercentThreshold(float percent);

  // True with a chance of `percent` in 100 (exact to its decimals, at most 7).
  static bool DetectFromPercent(float percent);
  static bool DetectFromPercent(int32_t percent) { return DetectFromPercent(static_cast<float>(percent)); }

  // One key drawn with a chance proportional to its weight. `targetDict` is any
  // sequence of (key, weight) pairs (a map, or a vector of pairs), walked in its order.
  // With no positive total the error is logged and the first key returned; an empty
  // map throws std::out_of_range.
  template <class Map>
  static auto DetermineFromDict(const Map& targetDict) -> std::remove_cvref_t<decltype(std::begin(targetDict)->first)> {
    float sum = 0;
    for (const auto& [key, weight] : targetDict) sum += static_cast<float>(weight);
    float x = bw::Random::Range(0.0f, sum);
    for (const auto& [key, weight] : targetDict) {
      x -= static_cast<float>(weight);
      if (x < 0) return key;
    }
    bw::Log::Error("抽選ができませんでした");
    if (std::begin(targetDict) == std::end(targetDict)) throw std::out_of_range("DetermineFromDict: empty map");
    return std::begin(targetDict)->first;
  }
};
