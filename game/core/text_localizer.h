// The Japanese or the English text of a pair, by the device's language.
#pragma once
#include <string>
#include <string_view>

class TextLocalizer {
 public:
  // Read each time (nothing cached).
  static bool IsJapanese();
  static std::string textSet(std::string_view jpn, std::string_view eng) {
    return std::string(IsJapanese() ? jpn : eng);
  }
};
