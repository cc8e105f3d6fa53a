// The in-game clock: hours and minutes of a 24-hour day, a weekday and a calendar date,
// shown in two HUD texts, and the scene's lighting for the hour (sun angle and colour,
// ambient intensity, sky, lit windows), dimmed while it rains or snows.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/platform/platform.h"

namespace bw {
class Material;
class Light;
class Text;
}  // namespace bw
class WeatherFlags;

// One row of the lighting table: the hours it covers and what it sets.
struct TimeLighting {
  int fromHour, toHour;          // inclusive
  float ambientIntensity;
  bw::Vec3 sunAngles;            // local Euler angles of the sun object, degrees
  bool windowsLit;               // window emission white (lit) or black
  bw::Color clearSunColor;       // sun light colour in clear weather
  int skyIndex;                  // element of TimeManager::skybox in clear weather
  bw::Color wetSunColor;         // sun light colour in rain or snow
  int wetTint;                   // 0..255 tint of the sky in use in rain or snow
};

class TimeManager : public bw::Component {
 public:
  BW_COMPONENT(TimeManager)

  static constexpr int kSkyCount = 5;

  bw::Ref<bw::Text> timerText;
  bw::Ref<bw::Text> timerTextB;
  int32_t setMinute = 0;   // hour of the day, 0..23
  int32_t setSeconds = 0;  // minute of the hour, 0..59
  int32_t setWeek = 0;     // index into week
  bw::DateTime theDay;     // only month and day are shown
  std::vector<std::shared_ptr<bw::Material>> skybox;  // one per time band (five)
  std::shared_ptr<bw::Material> buildingWindow;       // may be absent
  int32_t minute = 0;      // running count of whole hours
  int32_t seconds = 0;     // running count of whole minutes
  float currentTime = 0;   // seconds towards the next game minute
  bool setNow = true;
  bool initTime = false;
  bool setTime = false;
  std::vector<std::string> week{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  WeatherFlags* weatherManager = nullptr;  // found on the same object at start
  float interval = 1.0f;   // seconds of game time per game minute
  bw::Ref<bw::GameObject> sun;
  bw::Ref<bw::Light> light;

  // Scene authoring: material paths (MaterialLibrary) for the skies and the windows,
  // resolved when the component wakes.
  std::vector<std::string> skyboxNames;
  std::string buildingWindowName;

  // The lighting table, rows by hour.
  static const std::array<TimeLighting, 5>& LightingTable();
  // The row for an hour of the day (any integer; taken modulo 24).
  static const TimeLighting& LightingFor(int hour);
  // The clock text for a date, weekday name, hour and minute: "4/12(Mon) PM 13:05".
  static std::string FormatClock(const bw::DateTime& day, const std::string& weekName, int hour, int minuteOfHour);
  // A date moved by whole calendar months (the day is kept, clamped to the month's length).
  static bw::DateTime AddMonths(const bw::DateTime& d, int months);
  static bw::DateTime AddDays(const bw::DateTime& d, int days);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(bw::Reflector& r) override;

  void OnUpdate();
  void TimeStop() { setNow = false; }
  void TimePlay() { setNow = true; }
  void ResetMinute();
  void ResetSeconds();
  void ResetDay();
  void ResetMonth();
  void ResetWeek();
  void ActiveTime();
  bool OnMessage(std::string_view op, const bw::MessageArg& arg) override;

  // The text the two HUD texts show now.
  std::string ClockText() const;
  bool IsWet() const;

 private:
  void ApplyLighting(int hour);
  const std::string& WeekName() const;
};
