// The debug log. Lines go to stderr (by level) and to a ring buffer for the debug window.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

class Log {
 public:
  static void Debug(std::string_view msg) { Write(LogLevel::Debug, msg); }
  static void Info(std::string_view msg) { Write(LogLevel::Info, msg); }
  static void Warning(std::string_view msg) { Write(LogLevel::Warning, msg); }
  static void Error(std::string_view msg) { Write(LogLevel::Error, msg); }
  static void Write(LogLevel level, std::string_view msg);

  // Lines below this level are not printed (still kept in the buffer).
  static void SetPrintLevel(LogLevel level);
  // The most recent lines, oldest first.
  static std::vector<std::string> Recent();
  static void ClearRecent();
  // An extra listener for every line (tests capture errors with it). Returns an id for RemoveListener.
  static int AddListener(std::function<void(LogLevel, std::string_view)> fn);
  static void RemoveListener(int id);
};

}  // namespace bw
