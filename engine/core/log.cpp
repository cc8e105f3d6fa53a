/*
 * Formats each line with its level, prints it if the level is high enough, stores it in a bounded
 * buffer and then calls the listeners. All of this shares one process-wide state. The print level
 * affects stderr only: the buffer and the listeners get every line.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <deque>
#include <utility>

namespace bw {
namespace {
struct LogState {
  LogLevel printLevel = LogLevel::Info;
  std::deque<std::string> recent;
  std::vector<std::pair<int, std::function<void(LogLevel, std::string_view)>>> listeners;
  int nextId = 1;
};
LogState& state() {
  static LogState s;
  return s;
}
const char* Prefix(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "";
}
constexpr size_t kRecent = 200;
}  // namespace

void Log::Write(LogLevel level, std::string_view msg) {
  auto& s = state();
  std::string line = std::string(Prefix(level)) + ": " + std::string(msg);
  if (level >= s.printLevel) std::fprintf(stderr, "%s\n", line.c_str());
  s.recent.push_back(std::move(line));
  if (s.recent.size() > kRecent) s.recent.pop_front();
  // The loop runs over a copy, so a listener may add or remove listeners. One removed meanwhile
  // still gets this line.
  auto listeners = s.listeners;
  for (auto& [id, fn] : listeners) fn(level, msg);
}

void Log::SetPrintLevel(LogLevel level) { state().printLevel = level; }
std::vector<std::string> Log::Recent() { return {state().recent.begin(), state().recent.end()}; }
void Log::ClearRecent() { state().recent.clear(); }
int Log::AddListener(std::function<void(LogLevel, std::string_view)> fn) {
  // Ids count up from 1 and are not reused after a removal.
  int id = state().nextId++;
  state().listeners.emplace_back(id, std::move(fn));
  return id;
}
void Log::RemoveListener(int id) {
  auto& l = state().listeners;
  for (auto it = l.begin(); it != l.end(); ++it)
    if (it->first == id) {
      l.erase(it);
      return;
    }
}

}  // namespace bw
