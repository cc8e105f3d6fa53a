// Platform services: identity of the app, its data folder, the system language,
// the local date and time, and app pause/quit events.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bw {

enum class Language { Japanese, English, Other };

// A local calendar date and time of day.
struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class Platform {
 public:
  // Identity strings of the app (they name the save file and the data folder).
  static const std::string& companyName();
  static const std::string& productName();
  static const std::string& version();

  // The app's private data folder, without a trailing slash. Created on first use.
  // Default: $XDG_DATA_HOME (or ~/.local/share) + "/Brindlewood/Brindlewood2".
  static std::string persistentDataPath();
  // Use another data folder (the --data-dir flag, tests). An empty string restores the default.
  static void SetDataDir(std::string dir);

  // The device language, read from the locale environment each time (LC_ALL, LC_MESSAGES,
  // LANG, LANGUAGE; the first that is set decides). An override (--lang) wins.
  static Language systemLanguage();
  static void OverrideLanguage(std::optional<Language> lang);
  // The language of a locale name: "ja_JP.UTF-8" is Japanese, "en_US" / "C" English.
  static Language LanguageFromLocale(std::string_view locale);

  // Local date and time. With an override (--date), the override advanced by the
  // unscaled game time elapsed since it was set.
  static DateTime Now();
  // withTime: the override names a time of day too (not only a date); the game clock then starts at it.
  static void OverrideNow(std::optional<DateTime> when, bool withTime = false);
  // Whether an override with a time of day is in force (--date YYYY-MM-DDTHH:MM).
  static bool nowOverriddenWithTime();
  // "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a blank may stand for the T).
  // False for malformed text or out-of-range fields; `out` is unchanged then.
  static bool ParseDateTime(std::string_view text, DateTime& out);
  static bool IsValid(const DateTime& d);
  // `d` moved by a number of seconds (may be negative), across days, months and years.
  static DateTime AddSeconds(const DateTime& d, long long seconds);

  // App events. Listeners are called in the order they were added; a listener may
  // add or remove listeners while being called.
  static int AddPauseListener(std::function<void(bool paused)> fn);
  static void RemovePauseListener(int id);
  static int AddQuitListener(std::function<void()> fn);
  static void RemoveQuitListener(int id);
  static void NotifyPause(bool paused);
  static void NotifyQuit();
};

}  // namespace bw
