// The preferences store: a few small integers kept outside the save file, in
// "prefs.json" in the data folder. Every change is written to the disk at once.
#pragma once
#include <string>
#include <vector>

namespace bw {

class Prefs {
 public:
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Forget what is in memory and read the file again (after Platform::SetDataDir).
  static void Reload();
  // Full path of the file in use.
  static std::string filePath();
  static std::vector<std::string> Keys();
};

}  // namespace bw
