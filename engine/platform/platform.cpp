/*
 * Answers the engine's questions about its surroundings (data folder, language, local time) and
 * passes pause and quit notices to registered listeners. All its state sits in one static
 * PlatformState reached through S(). For language and time an override wins over the environment
 * and the system clock. The data folder is worked out and created on the first request, then kept
 * until SetDataDir clears it. An overridden time doesn't stand still: Now() adds the unscaled game
 * time that has passed since it was set.
 */
#include "engine/platform/platform.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

#ifndef BW_VERSION
#define BW_VERSION "0.0.0"
#endif

namespace bw {
namespace {

struct PlatformState {
  std::string dataDir;          // set by SetDataDir; empty = default
  std::string resolvedDir;      // the folder in use, once created
  std::optional<Language> language;
  std::optional<DateTime> nowOverride;
  // Only reported through nowOverriddenWithTime(); Now() runs the overridden clock on in the same
  // way whether it is set or not.
  bool nowOverrideWithTime = false;
  double nowOverrideSetAt = 0;  // unscaled game time when the override was set
  // Shared by the pause and quit lists, so an id handed out for one list doesn't turn up in the
  // other.
  int nextListenerId = 1;
  std::vector<std::pair<int, std::function<void(bool)>>> pauseListeners;
  std::vector<std::pair<int, std::function<void()>>> quitListeners;
};

PlatformState& S() {
  static PlatformState s;
  return s;
}

// Without a current runtime the time counts as 0, so an override set before one exists starts from
// 0.
double UnscaledNow() { return Runtime::Current() ? static_cast<double>(Time::unscaledTime()) : 0.0; }

// A lone "/" stays, as the root folder: "/a//" becomes "/a" and "//" becomes "/".
std::string StripTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// mkdir -p; true when the folder exists afterwards.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return false;
  std::string part;
  size_t pos = 0;
  // Creates one level a turn. Searching from pos + 1 skips a leading slash: "/a/b" gives "/a",
  // then find returns npos and substr takes the whole "/a/b", which ends the loop.
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    part = dir.substr(0, pos);
    if (part.empty()) continue;
    // A level that is already there is fine. EEXIST is also reported for a plain file, so the stat
    // below checks that the final path is a folder.
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DefaultDataDir() {
  std::string base;
  // A relative XDG_DATA_HOME is passed over and HOME is tried next.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return StripTrailingSlashes(base) + "/" + Platform::companyName() + "/" + Platform::productName();
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// `m` must be 1 to 12, as it indexes the table.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits.
bool Digits(std::string_view s, size_t at, size_t n, int& out) {
  // `out` is written only when all `n` characters are digits; signs and spaces are refused.
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

const std::string& Platform::companyName() {
  static const std::string s = "Brindlewood";
  return s;
}
const std::string& Platform::productName() {
  static const std::string s = "Brindlewood2";
  return s;
}
const std::string& Platform::version() {
  static const std::string s = BW_VERSION;
  return s;
}

std::string Platform::persistentDataPath() {
  auto& s = S();
  if (s.resolvedDir.empty()) {
    std::string dir = s.dataDir.empty() ? DefaultDataDir() : StripTrailingSlashes(s.dataDir);
    // A failure is logged, and the path is still kept and returned, so later calls neither try nor
    // log again until SetDataDir is called.
    if (!MakeDirs(dir)) Log::Error("Cannot create the data folder " + dir);
    s.resolvedDir = dir;
  }
  return s.resolvedDir;
}

void Platform::SetDataDir(std::string dir) {
  auto& s = S();
  s.dataDir = std::move(dir);
  // Makes the next persistentDataPath() resolve and create the folder anew; nothing is created
  // here.
  s.resolvedDir.clear();
}

// Only the first two letters count, in either case: "ja_JP.UTF-8" gives Japanese. The plain "C"
// and "POSIX" locales, and forms such as "C.UTF-8", count as English.
Language Platform::LanguageFromLocale(std::string_view loc) {
  if (loc.size() >= 2 && (loc[0] == 'j' || loc[0] == 'J') && (loc[1] == 'a' || loc[1] == 'A')) return Language::Japanese;
  if (loc.size() >= 2 && (loc[0] == 'e' || loc[0] == 'E') && (loc[1] == 'n' || loc[1] == 'N')) return Language::English;
  if (loc == "C" || loc == "POSIX" || loc.starts_with("C.")) return Language::English;
  return Language::Other;
}

Language Platform::systemLanguage() {
  if (S().language) return *S().language;
  // The first variable with a usable value decides, even when it maps to Language::Other; later
  // ones are then not looked at.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view loc(v);
    if (auto colon = loc.find(':'); colon != std::string_view::npos) loc = loc.substr(0, colon);  // LANGUAGE lists
    // A list that starts with a colon has an empty first entry, so the next variable is tried.
    if (loc.empty()) continue;
    return LanguageFromLocale(loc);
  }
  return Language::English;
}

void Platform::OverrideLanguage(std::optional<Language> lang) { S().language = lang; }

// The order of the tests matters: the month is checked before DaysInMonth uses it as an index.
bool Platform::IsValid(const DateTime& d) {
  return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= DaysInMonth(d.year, d.month) && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 &&
         d.second >= 0 && d.second <= 59;
}

bool Platform::ParseDateTime(std::string_view t, DateTime& out) {
  DateTime d;
  d.hour = d.minute = d.second = 0;
  // The three lengths are a date alone, a date with hours and minutes, and one with seconds too.
  // Checking them first keeps the fixed positions read below within the text. Parts of the time
  // that are left out stay 0.
  if (t.size() != 10 && t.size() != 16 && t.size() != 19) return false;
  if (!Digits(t, 0, 4, d.year) || t[4] != '-' || !Digits(t, 5, 2, d.month) || t[7] != '-' || !Digits(t, 8, 2, d.day))
    return false;
  if (t.size() >= 16) {
    if ((t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !Digits(t, 11, 2, d.hour) || t[13] != ':' ||
        !Digits(t, 14, 2, d.minute))
      return false;
    if (t.size() == 19 && (t[16] != ':' || !Digits(t, 17, 2, d.second))) return false;
  }
  // Catches well-formed text that names no real date, such as "2023-02-29". `out` is written only
  // after this test.
  if (!IsValid(d)) return false;
  out = d;
  return true;
}

DateTime Platform::AddSeconds(const DateTime& d, long long seconds) {
  using namespace std::chrono;
  // sys_days counts days from 1970-01-01, so everything is added up as seconds from that midnight,
  // with no time zone involved.
  sys_days day = year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, std::chrono::day{static_cast<unsigned>(d.day)}};
  long long total = static_cast<long long>(day.time_since_epoch().count()) * 86400 + d.hour * 3600LL + d.minute * 60LL +
                    d.second + seconds;
  // Division in C++ rounds towards zero, but times before 1970 need rounding down to keep `rest`
  // within 0 to 86399. A total of -1 gives days = -(86400 / 86400) = -1 and rest = 86399, which is
  // 23:59:59 on 1969-12-31.
  long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  long long rest = total - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  DateTime r;
  r.year = static_cast<int>(ymd.year());
  r.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  r.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  r.hour = static_cast<int>(rest / 3600);
  r.minute = static_cast<int>(rest / 60 % 60);
  r.second = static_cast<int>(rest % 60);
  return r;
}

DateTime Platform::Now() {
  auto& s = S();
  if (s.nowOverride) {
    double elapsed = UnscaledNow() - s.nowOverrideSetAt;
    if (elapsed < 0) elapsed = 0;  // a new runtime restarted the clock
    // The cast drops the fraction, so the overridden clock moves in whole seconds.
    return AddSeconds(*s.nowOverride, static_cast<long long>(elapsed));
  }
  std::time_t t = std::time(nullptr);
  std::tm tm {};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0. It may also report second 60 for a leap second,
  // which is held at 59 because IsValid refuses more.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
}

void Platform::OverrideNow(std::optional<DateTime> when, bool withTime) {
  auto& s = S();
  s.nowOverride = when;
  s.nowOverrideWithTime = when.has_value() && withTime;
  // The starting point for the elapsed time in Now(); it has to be taken together with the new
  // value, or time from before the override would be added.
  s.nowOverrideSetAt = UnscaledNow();
}

bool Platform::nowOverriddenWithTime() { return S().nowOverrideWithTime; }

int Platform::AddPauseListener(std::function<void(bool)> fn) {
  int id = S().nextListenerId++;
  S().pauseListeners.emplace_back(id, std::move(fn));
  return id;
}
void Platform::RemovePauseListener(int id) {
  auto& v = S().pauseListeners;
  std::erase_if(v, [id](auto& p) { return p.first == id; });
}
int Platform::AddQuitListener(std::function<void()> fn) {
  int id = S().nextListenerId++;
  S().quitListeners.emplace_back(id, std::move(fn));
  return id;
}
void Platform::RemoveQuitListener(int id) {
  auto& v = S().quitListeners;
  std::erase_if(v, [id](auto& p) { return p.first == id; });
}

void Platform::NotifyPause(bool paused) {
  // A snapshot: listeners may add or remove listeners while they run. One removed
  // during this round is not called any more.
  std::vector<int> ids;
  for (auto& p : S().pauseListeners) ids.push_back(p.first);
  for (int id : ids) {
    // Each id is looked up again, since an earlier listener may have changed the list. Listeners
    // added during the round are not in `ids` and wait for the next notice.
    auto& v = S().pauseListeners;
    for (auto& p : v) {
      if (p.first != id) continue;
      auto fn = p.second;  // the listener may remove itself
      fn(paused);
      // Needed beyond saving time: the call may have changed the vector, so its iterators must not
      // be used again.
      break;
    }
  }
}

// Runs its round like NotifyPause: ids first, then a fresh lookup for each.
void Platform::NotifyQuit() {
  std::vector<int> ids;
  for (auto& p : S().quitListeners) ids.push_back(p.first);
  for (int id : ids) {
    auto& v = S().quitListeners;
    for (auto& p : v) {
      if (p.first != id) continue;
      // Copied so that the function outlives its entry if the listener removes itself while
      // running.
      auto fn = p.second;
      fn();
      break;
    }
  }
}

}  // namespace bw
