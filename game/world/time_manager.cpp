/*
 * Runs a game clock and relights the scene from it. OnUpdate, called through OrderedUpdate, counts
 * frame time up to interval and then adds one game minute; ActiveTime folds the running counts
 * into hour, minute, weekday and date, writes the HUD texts and applies a row of kLighting. The
 * Reset methods, reached by name through OnMessage, change one part of the clock and end in
 * ActiveTime too. While initTime is false the counters hold hour and minute separately; a tick
 * then merges them into total minutes.
 */
#include "game/world/time_manager.h"

#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"
#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"
#include "game/world/weather_flags.h"

namespace {

constexpr bw::Color Rgb(int r, int g, int b) { return bw::Color{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// The bands must cover the hours without gaps, and the night row must stay last: it wraps past
// midnight, so LightingFor returns it as the fallback instead of testing its range.
const std::array<TimeLighting, 5> kLighting{{
    {5, 9, 1.0f, {49.497f, -145.055f, 36.197f}, false, Rgb(243, 242, 249), 0, Rgb(130, 130, 130), 127},
    {10, 14, 1.0f, {45.459f, -220.623f, -56.663f}, false, Rgb(243, 244, 199), 1, Rgb(130, 130, 130), 127},
    {15, 16, 1.0f, {19.764f, -235.548f, -83.325f}, false, Rgb(210, 197, 122), 2, Rgb(130, 130, 130), 127},
    {17, 18, 0.6f, {19.764f, -235.548f, -83.325f}, false, Rgb(210, 197, 122), 3, Rgb(130, 130, 130), 50},
    // Night: 19 to 23 and 0 to 4.
    {19, 4, 0.2f, {-22.329f, -234.862f, -111.356f}, true, Rgb(0, 0, 0), 4, Rgb(0, 0, 0), 50},
}};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && IsLeap(y)) return 29;
  return kDays[(m - 1) % 12];
}

}  // namespace

const std::array<TimeLighting, 5>& TimeManager::LightingTable() { return kLighting; }

const TimeLighting& TimeManager::LightingFor(int hour) {
  // A remainder in C++ takes the sign of the dividend, so 24 is added before the second one: -1
  // stays -1, then becomes 23, which falls to the night row.
  int h = ((hour % 24) + 24) % 24;
  for (size_t i = 0; i + 1 < kLighting.size(); ++i)
    if (h >= kLighting[i].fromHour && h <= kLighting[i].toHour) return kLighting[i];
  return kLighting.back();
}

std::string TimeManager::FormatClock(const bw::DateTime& day, const std::string& weekName, int hour,
                                     int minuteOfHour) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d(%s) %s%02d:%02d", day.month, day.day, weekName.c_str(),
                hour < 12 ? "AM " : "PM ", hour, minuteOfHour);
  return buf;
}

bw::DateTime TimeManager::AddDays(const bw::DateTime& d, int days) {
  return bw::Platform::AddSeconds(d, static_cast<long long>(days) * 86400);
}

bw::DateTime TimeManager::AddMonths(const bw::DateTime& d, int months) {
  bw::DateTime out = d;
  // Months are counted from zero so that the division carries the year: December 2023 plus one is
  // 2023 * 12 + 11 + 1 = 24288, which gives year 2024 and month 0 + 1.
  int total = d.year * 12 + (d.month - 1) + months;
  out.year = total / 12;
  out.month = total % 12 + 1;
  int last = DaysInMonth(out.year, out.month);
  if (out.day > last) out.day = last;
  return out;
}

void TimeManager::Awake() {
  // Materials named in the scene data; explicit ones set by code win.
  if (skybox.empty())
    for (auto& n : skyboxNames) skybox.push_back(bw::MaterialLibrary::Find(n));
  if (!buildingWindow && !buildingWindowName.empty()) buildingWindow = bw::MaterialLibrary::Find(buildingWindowName);
}

void TimeManager::Start() {
  weatherManager = GetComponent<WeatherFlags>();
  light = sun ? sun->GetComponent<bw::Light>() : nullptr;
  theDay = bw::Platform::Now();
  if (bw::Platform::nowOverriddenWithTime()) {
    // --date with a time of day: the clock starts there instead of at the scene's start time.
    setMinute = theDay.hour;
    setSeconds = theDay.minute;
  }
  setWeek = 0;
  // Hour and minute go into the counters separately; with initTime false, the first tick merges
  // them.
  seconds = setSeconds;
  minute = setMinute;
  ActiveTime();
}

void TimeManager::OnEnable() { OrderedUpdate::OnUpdate += UpdateCallback(this, &TimeManager::OnUpdate); }
void TimeManager::OnDisable() { OrderedUpdate::OnUpdate -= UpdateCallback(this, &TimeManager::OnUpdate); }

void TimeManager::OnUpdate() {
  if (!setNow) return;
  currentTime += bw::Time::deltaTime();
  if (currentTime < interval) return;
  // The excess over interval is dropped, so a long frame still adds a single game minute.
  currentTime = 0;
  if (initTime) {
    seconds += 1;
  } else {
    // At 13:05 the counters hold 13 and 5; this makes 13 * 60 + 5 + 1 = 786, from which the
    // division below gets hour 13 and ActiveTime minute 6.
    seconds = minute * 60 + seconds + 1;
    initTime = true;
  }
  minute = seconds / 60;
  ActiveTime();
}

const std::string& TimeManager::WeekName() const {
  static const std::string kNone;
  // An authored week list may be shorter than seven names: never read past it.
  if (setWeek < 0 || static_cast<size_t>(setWeek) >= week.size()) return kNone;
  return week[static_cast<size_t>(setWeek)];
}

std::string TimeManager::ClockText() const { return FormatClock(theDay, WeekName(), setMinute, setSeconds); }

bool TimeManager::IsWet() const {
  return weatherManager && (weatherManager->IsRaining() || weatherManager->IsSnowing());
}

void TimeManager::ActiveTime() {
  int h = ((minute % 24) + 24) % 24;
  setMinute = h;
  setSeconds = ((seconds % 60) + 60) % 60;
  // The date moves on at 00:00. setTime, left by a manual hour or minute step, lets a step into
  // hour 0 count as well when the minutes are not zero: 23:40 stepped to 00:40 is a new day.
  // Clearing the flag keeps the tick to 00:41 from adding another.
  if (h == 0 && (setTime || setSeconds == 0)) {
    theDay = AddDays(theDay, 1);
    setTime = false;
    setWeek = setWeek + 1 > 6 ? 0 : setWeek + 1;
  }
  if (timerText && timerTextB) {
    std::string text = ClockText();
    timerText->text = text;
    timerTextB->text = text;
  }
  ApplyLighting(h);
}

void TimeManager::ApplyLighting(int hour) {
  const TimeLighting& row = LightingFor(hour);
  bw::RenderSettings::ambientIntensity = row.ambientIntensity;
  if (sun) sun->transform().SetLocalEulerAngles(row.sunAngles);
  if (buildingWindow)
    buildingWindow->SetColor("_EmissionColor", row.windowsLit ? bw::Color{1, 1, 1, 1} : bw::Color{0, 0, 0, 1});
  if (IsWet()) {
    if (light) light->color = row.wetSunColor;
    // The sky in use (the weather's rain or snow sky) is darkened rather than replaced.
    if (auto& sky = bw::RenderSettings::skybox) {
      float t = row.wetTint / 255.0f;
      sky->SetColor("_Tint", bw::Color{t, t, t, 1});
    }
  } else {
    if (light) light->color = row.clearSunColor;
    // A scene with fewer skies than bands keeps its current sky for the missing ones.
    size_t n = static_cast<size_t>(row.skyIndex);
    if (n < skybox.size() && skybox[n]) bw::RenderSettings::skybox = skybox[n];
  }
}

void TimeManager::ResetMinute() {
  // From 23 this gives 24, which ActiveTime folds to hour 0 and, through setTime, counts as a new
  // day.
  setMinute = setMinute < 24 ? setMinute + 1 : 0;
  minute = setMinute;
  // Takes the minute back out of the total, since clearing initTime makes the next tick merge
  // again: 785 at 13:05 becomes 5, and with hour 14 that tick gives 14 * 60 + 5 + 1 = 846, or
  // 14:06.
  seconds = seconds % 60;
  initTime = false;
  setTime = true;
  ActiveTime();
}

void TimeManager::ResetSeconds() {
  setSeconds = setSeconds < 60 ? setSeconds + 1 : 1;
  seconds = setSeconds;
  initTime = false;
  setTime = true;
  ActiveTime();
}

void TimeManager::ResetDay() {
  theDay = AddDays(theDay, 1);
  ActiveTime();
}

void TimeManager::ResetMonth() {
  theDay = AddMonths(theDay, 1);
  ActiveTime();
}

void TimeManager::ResetWeek() {
  setWeek = setWeek + 1 > 6 ? 0 : setWeek + 1;
  ActiveTime();
}

bool TimeManager::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "ResetMinute") ResetMinute();
  else if (op == "ResetSeconds") ResetSeconds();
  else if (op == "ResetDay") ResetDay();
  else if (op == "ResetMonth") ResetMonth();
  else if (op == "ResetWeek") ResetWeek();
  else if (op == "TimeStop") TimeStop();
  else if (op == "TimePlay") TimePlay();
  else return false;
  return true;
}

void TimeManager::Reflect(bw::Reflector& r) {
  r.Field("timerText", timerText);
  r.Field("timerTextB", timerTextB);
  r.Field("setMinute", setMinute);
  r.Field("setSeconds", setSeconds);
  r.Field("setWeek", setWeek);
  // The date as "YYYY-MM-DD" for scene data and the state dump.
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", theDay.year, theDay.month, theDay.day);
  std::string dayText = day;
  r.Field("theDay", dayText);
  bw::DateTime parsed;
  // Only a text the reflector has changed is parsed, so a plain dump keeps theDay with its time of
  // day, and a text that fails to parse leaves the date as it was.
  if (dayText != day && bw::Platform::ParseDateTime(dayText, parsed)) theDay = parsed;
  r.Field("skybox", skyboxNames);
  r.Field("buildingWindow", buildingWindowName);
  r.Field("minute", minute);
  r.Field("seconds", seconds);
  r.Field("currentTime", currentTime);
  r.Field("setNow", setNow);
  r.Field("initTime", initTime);
  r.Field("setTime", setTime);
  r.Field("week", week);
  r.Field("interval", interval);
  r.Field("sun", sun);
}
