/*
 * Turns a percentage into a whole-number test, so that its written decimals count exactly:
 * PercentThreshold derives the threshold and range, and DetectFromPercent draws against them.
 */
#include "game/core/probability_calclator.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

ProbabilityCalclator::Threshold ProbabilityCalclator::PercentThreshold(float percent) {
  // A threshold of 0 can't be undercut by a draw, so NaN, zero and negative input fail.
  if (std::isnan(percent) || percent <= 0) return {0, 100};
  if (percent >= 100) return {100, 100};
  // Decimals of the percentage as written with 7 significant digits ("12.5", "0.7").
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, percent, std::chars_format::general, 7);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  int exponent = 0;
  if (auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // Cut off so the exponent's characters aren't counted as decimals.
    text = text.substr(0, e);
  }
  int decimals = 0;
  if (auto dot = text.find('.'); dot != std::string_view::npos) decimals = static_cast<int>(text.size() - dot - 1);
  decimals -= exponent;  // 1.5e-05 has 6 decimals
  if (decimals < 0) decimals = 0;
  // Below this precision a chance can vanish: 1e-08 is scaled by 10^7 to 0.1 and rounds to a
  // threshold of 0.
  if (decimals > MAX_DECIMALS) decimals = MAX_DECIMALS;
  int32_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Rounded, not truncated: 0.7f is 0.69999999 and must give 7 of 1000.
  auto threshold = static_cast<int32_t>(std::llround(static_cast<double>(percent) * scale));
  return {threshold, scale * 100};
}

bool ProbabilityCalclator::DetectFromPercent(float percent) {
  Threshold t = PercentThreshold(percent);
  return bw::Random::Range(0, t.range) < t.threshold;
}
