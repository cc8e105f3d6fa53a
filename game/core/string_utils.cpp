/*
 * Builds random names one character at a time, with one generator draw for each.
 */
#include "game/core/string_utils.h"

#include "engine/core/random.h"

std::string StringUtils::GeneratePassword(int length) {
  std::string out;
  if (length <= 0) return out;
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) out += PASSWORD_CHARS[bw::Random::Range(0, 36)];
  return out;
}
