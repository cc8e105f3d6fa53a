#pragma once
#include <string>

class StringUtils {
 public:
  static constexpr const char* PASSWORD_CHARS = "0123456789abcdefghijklmnopqrstuvwxyz";
  // `length` characters drawn uniformly from PASSWORD_CHARS (from the engine's generator,
  // so a seed fixes the names of bought items too). length <= 0 gives "".
  static std::string GeneratePassword(int length);
};
