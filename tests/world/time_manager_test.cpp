// The game clock: its text, its day, month and weekday rollover, its adjustments, and
// the lighting it sets for each hour in clear and wet weather.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/core/ordered_update.h"
#include "game/world/time_manager.h"
#include "game/world/weather_flags.h"

namespace {

// A weather component as the clock sees it.
class FakeWeather : public bw::Component, public WeatherFlags {
 public:
  // The clock reads the weather through the WeatherFlags interface on its own object, so it needs
  // no particular weather class. Tests flip the two flags and call ActiveTime to see the effect.
  BW_COMPONENT(FakeWeather)
  bool rain = false, snow = false;
  bool IsRaining() const override { return rain; }
  bool IsSnowing() const override { return snow; }
};

// Noon unless told otherwise, with seconds at zero, so whole values can be compared for equality.
bw::DateTime Date(int y, int m, int d, int h = 12, int min = 0) { return bw::DateTime{y, m, d, h, min, 0}; }

// Fixes everything the clock reads from outside itself: language, today's date, the global render
// settings and the update list. These are shared by the process, so they are set up before each
// test and restored after it.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderedUpdate::ResetForTests();
    bw::RenderSettings::Reset();
    bw::Platform::OverrideLanguage(bw::Language::English);
    // The expected texts say Mon for this date although 12 April 2024 was a Friday: the clock
    // starts at the first entry of its own week list and does not ask the calendar.
    bw::Platform::OverrideNow(Date(2024, 4, 12));
    rt = std::make_unique<bw::Runtime>();
    // One material per lighting band, so skies[i] can be compared directly with the band's sky
    // index.
    for (int i = 0; i < TimeManager::kSkyCount; ++i)
      skies.push_back(std::make_shared<bw::Material>(bw::Shader::Find("Brindlewood/Sky"), "Sky" + std::to_string(i)));
    window = std::make_shared<bw::Material>(bw::Shader::Lit(), "Window");
    rainSky = std::make_shared<bw::Material>(bw::Shader::Find("Brindlewood/Sky"), "RainSky");
  }
  void TearDown() override {
    // The runtime goes first, while the settings its components may use are still in place.
    rt.reset();
    OrderedUpdate::ResetForTests();
    bw::RenderSettings::Reset();
    bw::Platform::OverrideLanguage(std::nullopt);
    bw::Platform::OverrideNow(std::nullopt);
  }

  // The manager object with the clock, two HUD texts and the sun, not yet started.
  TimeManager* MakeClock(int hour, int minuteOfHour, float interval = 1.0f) {
    bw::GameObject* gm = rt->CreateObject("GameManager");
    weather = gm->AddComponent<FakeWeather>();
    clock = gm->AddComponent<TimeManager>();
    // Despite the names, setMinute holds the hour and setSeconds the minute of the hour. The
    // fields minute and seconds follow the same pattern for the running count.
    clock->setMinute = hour;
    clock->setSeconds = minuteOfHour;
    clock->interval = interval;
    clock->skybox = skies;
    // The material is shared with the fixture, so a test can read the emission colour the clock
    // writes to it.
    clock->buildingWindow = window;
    bw::GameObject* sun = rt->CreateObject("Sun");
    sunLight = sun->AddComponent<bw::Light>();
    // The clock is given the sun object, not the light. It rotates that object and colours the
    // Light component on it.
    clock->sun = sun;
    textA = rt->CreateObject("Timer")->AddComponent<bw::Text>();
    textB = rt->CreateObject("TimerB")->AddComponent<bw::Text>();
    clock->timerText = textA;
    clock->timerTextB = textB;
    return clock;
  }
  void StartClock() { rt->Step(); }  // Start, then the first frame's update

  std::unique_ptr<bw::Runtime> rt;
  std::vector<std::shared_ptr<bw::Material>> skies;
  std::shared_ptr<bw::Material> window, rainSky;
  TimeManager* clock = nullptr;
  FakeWeather* weather = nullptr;
  bw::Light* sunLight = nullptr;
  bw::Text* textA = nullptr;
  bw::Text* textB = nullptr;
};

// Turns 0 to 255 channels into the engine's 0 to 1 range with full alpha, so 127 becomes about
// 0.498.
bw::Color Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

// Compares each channel within 0.0001. One step of an 8-bit channel is about 0.0039, so a colour
// off by a single step still fails.
void ExpectColor(const bw::Color& got, const bw::Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-4f);
  EXPECT_NEAR(got.g, want.g, 1e-4f);
  EXPECT_NEAR(got.b, want.b, 1e-4f);
  EXPECT_NEAR(got.a, want.a, 1e-4f);
}

// Month and day are not padded, while hour and minute always have two digits. The hour runs from 0
// to 23 even with the AM or PM mark, which changes at 12. The weekday is printed as passed in and
// is not checked against the date.
TEST(ClockText, FormatsDateWeekdayHalfAndTwoDigitTime) {
  struct Case {
    bw::DateTime day;
    const char* week;
    int hour, minute;
    const char* want;
  } cases[] = {
      {Date(2024, 4, 12), "Mon", 13, 5, "4/12(Mon) PM 13:05"},
      {Date(2024, 4, 2), "Tue", 9, 0, "4/2(Tue) AM 09:00"},
      {Date(2024, 12, 31), "Sun", 0, 0, "12/31(Sun) AM 00:00"},
      {Date(2024, 1, 1), "Sat", 11, 59, "1/1(Sat) AM 11:59"},
      {Date(2024, 10, 10), "Wed", 12, 0, "10/10(Wed) PM 12:00"},
      {Date(2024, 6, 30), "Fri", 23, 59, "6/30(Fri) PM 23:59"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeManager::FormatClock(c.day, c.week, c.hour, c.minute), c.want);
}

// A day the target month lacks becomes that month's last day: 31 January plus one month is 29
// February in 2024 and 28 February in 2023. December carries into the next year.
TEST(ClockDates, MonthsKeepTheDayWithinTheMonth) {
  EXPECT_EQ(TimeManager::AddMonths(Date(2024, 1, 31), 1), Date(2024, 2, 29));
  EXPECT_EQ(TimeManager::AddMonths(Date(2023, 1, 31), 1), Date(2023, 2, 28));
  EXPECT_EQ(TimeManager::AddMonths(Date(2024, 12, 15), 1), Date(2025, 1, 15));
  EXPECT_EQ(TimeManager::AddDays(Date(2024, 2, 28), 1), Date(2024, 2, 29));
  EXPECT_EQ(TimeManager::AddDays(Date(2024, 12, 31), 1), Date(2025, 1, 1));
}

// The first frame must show the scene's time unchanged; no minute is counted for starting.
TEST_F(ClockTest, StartsAtTheSceneTimeOnTodayWithMondayInBothTexts) {
  MakeClock(13, 5);
  StartClock();
  EXPECT_EQ(textA->text, "4/12(Mon) PM 13:05");
  EXPECT_EQ(textB->text, textA->text);
  EXPECT_EQ(clock->setMinute, 13);
  EXPECT_EQ(clock->setSeconds, 5);
}

TEST_F(ClockTest, AStartTimeGivenOnTheCommandLineWinsOverTheScenes) {
  // The second argument says whether a time of day was given. Only then do 19 and 45 replace the
  // scene's 13 and 5.
  bw::Platform::OverrideNow(Date(2024, 4, 12, 19, 45), true);  // --date 2024-04-12T19:45
  MakeClock(13, 5);
  StartClock();
  EXPECT_EQ(textA->text, "4/12(Mon) PM 19:45");
  bw::Platform::OverrideNow(Date(2024, 4, 12, 19, 45), false);  // a date alone keeps the scene's time
  // Makes a second clock in the same runtime. The fixture's pointers now refer to the new clock
  // and its texts, and those are what the last check reads.
  MakeClock(13, 5);
  StartClock();
  EXPECT_EQ(textA->text, "4/12(Mon) PM 13:05");
}

TEST_F(ClockTest, SameTextInJapaneseAndEnglish) {
  bw::Platform::OverrideLanguage(bw::Language::Japanese);
  MakeClock(9, 30);
  StartClock();
  EXPECT_EQ(textA->text, "4/12(Mon) AM 09:30");
  bw::Platform::OverrideLanguage(bw::Language::English);
  // Redraws at once without a frame, so a change of language would show here if the text depended
  // on it.
  clock->ActiveTime();
  EXPECT_EQ(textA->text, "4/12(Mon) AM 09:30");
}

TEST_F(ClockTest, MidnightBringsTheNextDayAndWeekday) {
  bw::Platform::OverrideNow(Date(2024, 4, 30));
  MakeClock(23, 59, 0.5f);
  StartClock();
  EXPECT_EQ(textA->text, "4/30(Mon) PM 23:59");
  // At 0.5 seconds per minute, 30 frames make a minute. The last minute of the day ends, and day,
  // month and weekday all move together.
  rt->StepFrames(31);  // a little over half a second
  EXPECT_EQ(textA->text, "5/1(Tue) AM 00:00");
  EXPECT_EQ(textB->text, textA->text);
  // The next minutes of hour 0 do not change the date again.
  rt->StepFrames(31 * 3);
  // The 93 frames cover three more minutes. Hour 0 lasts for 60 of them, so the date must change
  // on entering the hour and not on each update within it.
  EXPECT_EQ(textA->text, "5/1(Tue) AM 00:03");
}

TEST_F(ClockTest, YearEndAndSundayWrapToNewYearAndMonday) {
  bw::Platform::OverrideNow(Date(2024, 12, 31));
  MakeClock(23, 59, 0.5f);
  StartClock();
  // Index 6 is the last weekday. The next midnight must wrap it to 0 while the date passes into a
  // new year.
  clock->setWeek = 6;
  clock->ActiveTime();
  EXPECT_EQ(textA->text, "12/31(Sun) PM 23:59");
  rt->StepFrames(31);
  EXPECT_EQ(textA->text, "1/1(Mon) AM 00:00");
}

// Hour 0 on the first update is handled like a midnight that was just reached, so 12 April and Mon
// become 13 April and Tue. A scene that starts at 0:00 therefore shows tomorrow's date.
TEST_F(ClockTest, StartingAtMidnightAlreadyCountsAsTheNextDay) {
  MakeClock(0, 0);
  StartClock();
  EXPECT_EQ(textA->text, "4/13(Tue) AM 00:00");
}

TEST_F(ClockTest, OneMinutePerIntervalWhateverHappensToTheFrames) {
  MakeClock(10, 0, 1.0f);
  StartClock();
  int changedAt = -1;
  // Stops at the first change. The limit of 70 leaves room beyond the expected 60 frames, and if
  // nothing changes, changedAt stays -1 and the checks fail.
  for (int f = 1; f <= 70 && changedAt < 0; ++f) {
    rt->Step();
    if (clock->setSeconds == 1) changedAt = f;
  }
  // One second of game time at 60 frames per second (give or take the float sum).
  EXPECT_GE(changedAt, 59);
  EXPECT_LE(changedAt, 61);
  // Never more than one minute per frame, even with a tiny interval.
  clock->interval = 0.001f;
  // The count is near 1 here and ends near 11, well short of 60, so a plain difference works
  // without a wrap. One frame lasts more than sixteen such intervals, yet adds one minute.
  int before = clock->seconds;
  rt->StepFrames(10);
  EXPECT_EQ(clock->seconds - before, 10);
}

TEST_F(ClockTest, TimeStopFreezesTheTextAndTheLighting) {
  MakeClock(16, 58, 0.2f);
  StartClock();
  clock->TimeStop();
  std::string text = textA->text;
  // Ten seconds at 0.2 seconds per minute would be 50 minutes, well past 17:00, where the ambient
  // light drops to 0.6. Both the text and the light would show a clock that kept running.
  rt->StepFrames(600);
  EXPECT_EQ(textA->text, text);
  EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, 1.0f);
  clock->TimePlay();
  rt->StepFrames(30);  // 0.5 s: two minutes, 17:00
  EXPECT_EQ(clock->setMinute, 17);
  EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, 0.6f);
}

// The steps build on each other: each expected text starts from the result of the step before, so
// their order matters.
TEST_F(ClockTest, AdjustmentsMoveHourMinuteDayMonthAndWeekday) {
  MakeClock(23, 40);
  StartClock();
  // Moves the clock on by one hour, not one minute. From 23:40 it passes midnight, so the date and
  // the weekday advance too.
  clock->ResetMinute();
  EXPECT_EQ(textA->text, "4/13(Tue) AM 00:40");

  // The shown time and the running count are separate fields. Both are set, so that they agree
  // before the next adjustment.
  clock->setMinute = 10;
  clock->setSeconds = 59;
  clock->minute = 10;
  clock->seconds = 59;
  clock->ActiveTime();
  // Moves on by one minute. From 59 it wraps to 0 and leaves the hour at 10.
  clock->ResetSeconds();
  EXPECT_EQ(textA->text, "4/13(Tue) AM 10:00");

  // Changes the date alone: the weekday stays Tue until ResetWeek moves it, and ResetMonth in turn
  // leaves both the day and the weekday as they are.
  clock->ResetDay();
  EXPECT_EQ(textA->text, "4/14(Tue) AM 10:00");
  clock->ResetWeek();
  EXPECT_EQ(textA->text, "4/14(Wed) AM 10:00");
  clock->ResetMonth();
  EXPECT_EQ(textA->text, "5/14(Wed) AM 10:00");
}

// The result of SendMessage shows that the name has a receiver, and the field shows that the right
// method ran. Each call moves its value by one: hour 8 to 9, minute 0 to 1, weekday 0 to 1.
TEST_F(ClockTest, AdjustmentsAreReachableByName) {
  MakeClock(8, 0);
  StartClock();
  bw::GameObject* gm = rt->Find("GameManager");
  EXPECT_TRUE(gm->SendMessage("ResetMinute"));
  EXPECT_EQ(clock->setMinute, 9);
  EXPECT_TRUE(gm->SendMessage("ResetSeconds"));
  EXPECT_EQ(clock->setSeconds, 1);
  EXPECT_TRUE(gm->SendMessage("ResetWeek"));
  EXPECT_EQ(clock->setWeek, 1);
}

TEST_F(ClockTest, ContinuesFromTheAdjustedTimeOnTheNextTick) {
  MakeClock(7, 15, 0.5f);
  StartClock();
  rt->StepFrames(31);
  EXPECT_EQ(textA->text, "4/12(Mon) AM 07:16");
  // The running count has to move along with the shown hour. Otherwise the next tick would bring
  // the text back to 07:17 instead of 08:17.
  clock->ResetMinute();
  EXPECT_EQ(textA->text, "4/12(Mon) AM 08:16");
  rt->StepFrames(31);
  EXPECT_EQ(textA->text, "4/12(Mon) AM 08:17");
}

// Probes the first and last hour of each band: 5 to 9, 10 to 14, 15 to 16, 17 to 18, and 19 to 4.
// The last band runs across midnight, so it cannot be tested as one simple range.
TEST(ClockLighting, TableRowsByHour) {
  struct Case {
    int hour;
    float ambient;
    int sky;
    bool lit;
    int wetTint;
  } cases[] = {
      {5, 1.0f, 0, false, 127},  {9, 1.0f, 0, false, 127},  {10, 1.0f, 1, false, 127}, {14, 1.0f, 1, false, 127},
      {15, 1.0f, 2, false, 127}, {16, 1.0f, 2, false, 127}, {17, 0.6f, 3, false, 50},  {18, 0.6f, 3, false, 50},
      {19, 0.2f, 4, true, 50},   {23, 0.2f, 4, true, 50},   {0, 0.2f, 4, true, 50},    {4, 0.2f, 4, true, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    const TimeLighting& row = TimeManager::LightingFor(c.hour);
    EXPECT_FLOAT_EQ(row.ambientIntensity, c.ambient);
    EXPECT_EQ(row.skyIndex, c.sky);
    EXPECT_EQ(row.windowsLit, c.lit);
    EXPECT_EQ(row.wetTint, c.wetTint);
  }
}

// Hours 15 and 17 share the sun's angle and colour but differ in sky and ambient light, and hours
// 19 and 3 are the same night band on either side of midnight. A case that left a value from the
// one before would show up here.
TEST_F(ClockTest, ClearWeatherSetsSunSkyAmbientAndWindows) {
  struct Case {
    int hour;
    bw::Vec3 angles;
    bw::Color sun;
    int sky;
    float ambient;
    bool lit;
  } cases[] = {
      {6, {49.497f, -145.055f, 36.197f}, Rgb(243, 242, 249), 0, 1.0f, false},
      {12, {45.459f, -220.623f, -56.663f}, Rgb(243, 244, 199), 1, 1.0f, false},
      {15, {19.764f, -235.548f, -83.325f}, Rgb(210, 197, 122), 2, 1.0f, false},
      {17, {19.764f, -235.548f, -83.325f}, Rgb(210, 197, 122), 3, 0.6f, false},
      {19, {-22.329f, -234.862f, -111.356f}, Rgb(0, 0, 0), 4, 0.2f, true},
      {3, {-22.329f, -234.862f, -111.356f}, Rgb(0, 0, 0), 4, 0.2f, true},
  };
  MakeClock(12, 0);
  StartClock();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    // Sets the running hour directly and redraws, so no frames are needed. Hour 0 is left out of
    // the table, as it would also move the date.
    clock->minute = c.hour;
    clock->seconds = 30;
    clock->ActiveTime();
    EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, c.ambient);
    EXPECT_EQ(bw::RenderSettings::skybox, skies[c.sky]);
    ExpectColor(sunLight->color, c.sun);
    // Lit windows glow white. Unlit ones are black with full alpha, so just the colour channels
    // differ.
    ExpectColor(window->GetColor("_EmissionColor"), c.lit ? bw::Color{1, 1, 1, 1} : bw::Color{0, 0, 0, 1});
    bw::Quat want = bw::QuatFromEuler(c.angles);
    bw::Quat got = clock->sun->transform().localRotation();
    // The sign of a quaternion does not change its rotation, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(want, got)), 1.0f, 1e-5f);
  }
}

// In rain or snow the sky belongs to the weather: the clock only tints the material that is in
// use. Ambient light and windows still follow the hour, and the sun is grey by day.
TEST_F(ClockTest, RainGreysTheSunAndDarkensTheSkyInUseInsteadOfSwitchingIt) {
  MakeClock(12, 0);
  StartClock();
  weather->rain = true;
  bw::RenderSettings::skybox = rainSky;  // the weather's sky
  clock->ActiveTime();
  ExpectColor(sunLight->color, Rgb(130, 130, 130));
  EXPECT_EQ(bw::RenderSettings::skybox, rainSky);
  // At hour 12 the wet tint is 127; at 18, below, it is 50. The tint lands on the weather's own
  // material, not on one of the clock's skies.
  ExpectColor(rainSky->GetColor("_Tint"), Rgb(127, 127, 127));
  // Evening in the snow: a darker tint; at night the sun stays black.
  weather->rain = false;
  weather->snow = true;
  clock->minute = 18;
  clock->ActiveTime();
  ExpectColor(rainSky->GetColor("_Tint"), Rgb(50, 50, 50));
  EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, 0.6f);
  clock->minute = 21;
  clock->ActiveTime();
  ExpectColor(sunLight->color, Rgb(0, 0, 0));
  ExpectColor(window->GetColor("_EmissionColor"), bw::Color{1, 1, 1, 1});
  // Clear again: the band's own sky comes back.
  weather->snow = false;
  clock->ActiveTime();
  // The hour is still 21, so the night band's sky, index 4, replaces the weather's sky on the next
  // redraw.
  EXPECT_EQ(bw::RenderSettings::skybox, skies[4]);
}

// Hour 20 asks for sky 4 from a list of two, and weekday 5 from a list of one. Both lookups have
// to check the size of the list: the sky then stays as it was and the weekday prints as nothing.
TEST_F(ClockTest, ShortSkyAndWeekListsAndMissingPartsAreSafe) {
  MakeClock(20, 0);
  clock->skybox.resize(2);  // a scene with fewer skies than bands
  clock->week = {"Mon"};
  clock->buildingWindow = nullptr;
  clock->timerTextB = nullptr;  // the display needs both texts
  bw::RenderSettings::skybox = rainSky;
  StartClock();
  EXPECT_EQ(bw::RenderSettings::skybox, rainSky);  // band 4 has no sky: unchanged
  // With one of the two texts missing, neither is written, so the first keeps its empty string.
  EXPECT_EQ(textA->text, "");
  clock->setWeek = 5;
  clock->timerTextB = textB;
  clock->ActiveTime();
  EXPECT_EQ(textA->text, "4/12() PM 20:00");
  // Hour 10 needs sky 1, which the shortened list still has, so switching resumes as soon as an
  // index is valid.
  clock->minute = 10;
  clock->ActiveTime();
  EXPECT_EQ(bw::RenderSettings::skybox, skies[1]);
}

// Only the hour and the interval are set: there is no sun, sky list, window material, text or
// weather component. Counting and ambient light must not depend on them. Ten frames last about
// 0.17 seconds, enough for at least one minute of 0.1.
TEST_F(ClockTest, NoSunObjectAndNoWeatherStillRunTheClock) {
  bw::GameObject* gm = rt->CreateObject("GameManager");
  clock = gm->AddComponent<TimeManager>();
  clock->setMinute = 12;
  clock->interval = 0.1f;
  StartClock();
  rt->StepFrames(10);
  EXPECT_EQ(clock->setMinute, 12);
  EXPECT_GE(clock->setSeconds, 1);
  EXPECT_FLOAT_EQ(bw::RenderSettings::ambientIntensity, 1.0f);
}

TEST_F(ClockTest, RegisteredOnceWhileEnabled) {
  MakeClock(8, 0);
  StartClock();
  // Taken while the clock is enabled, so it includes the clock's own registration and the checks
  // below compare against it.
  int base = OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0);
  clock->SetEnabled(false);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), base - 1);
  clock->SetEnabled(true);
  // Enabling twice must not register twice, or the clock would be updated twice a frame.
  clock->SetEnabled(true);
  EXPECT_EQ(OrderedUpdate::ReceiverCount(UpdatePhase::Update, 0), base);
  int s = clock->seconds;
  clock->SetEnabled(false);
  // Two seconds at an interval of one second would add about two minutes if the disabled clock
  // were still being called.
  rt->StepFrames(120);
  EXPECT_EQ(clock->seconds, s);
}

}  // namespace
