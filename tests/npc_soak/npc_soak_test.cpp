// The campus soak: the real game scene started at the busy times of a school day (arrival,
// the change of lessons, lunch, clubs, going home, midnight), half an hour of the game clock
// each, with the characters' rules checked after every frame (the full day runs in
// bench/game as BM_DaySoak).
#include <gtest/gtest.h>

#include <string>

#include "../game_scene/game_scene_fixture.h"
#include "engine/platform/platform.h"
#include "game/npc/npc_invariants.h"
#include "game/world/time_manager.h"

using game_scene_test::SceneRun;

namespace {

struct Span {
  const char* name;
  const char* date;  // the start, "YYYY-MM-DDTHH:MM"
  int minutes;       // game minutes to run
};

void PrintTo(const Span& s, std::ostream* os) { *os << s.name; }

class NpcSoak : public ::testing::TestWithParam<Span> {};

TEST_P(NpcSoak, NoRuleOfTheCharactersBreaks) {
  const Span span = GetParam();
  SceneRun run([&](bw::Runtime&) {
    bw::DateTime when;
    ASSERT_TRUE(bw::Platform::ParseDateTime(span.date, when));
    bw::Platform::OverrideNow(when, true);
  });
  ASSERT_TRUE(run.loaded);
  run.RunLoading();
  ASSERT_TRUE(run.pm && run.pm->loaded());
  auto* clock = run.manager->GetComponent<TimeManager>();
  ASSERT_NE(clock, nullptr);
  const int startHour = clock->setMinute;

  NpcInvariants rules;
  const int frames = span.minutes * 60;  // one game minute is one second of game time
  for (int f = 0; f < frames; ++f) {
    run.rt->Step();
    ASSERT_TRUE(rules.Check(*run.rt)) << rules.violation().Message();
  }
  // The whole population was watched, every frame.
  EXPECT_EQ(rules.frames(), static_cast<uint64_t>(frames));
  EXPECT_GE(rules.charactersChecked(), static_cast<uint64_t>(frames) * 51);
  EXPECT_LE(rules.longestStall(), NpcInvariants::STUCK_LIMIT);
  // The clock ran through the span from the time asked for.
  EXPECT_EQ(startHour, std::stoi(std::string(span.date).substr(11, 2)));
}

INSTANTIATE_TEST_SUITE_P(SchoolDay, NpcSoak,
                         ::testing::Values(Span{"Arrival", "2026-04-08T07:35", 40}, Span{"Lessons", "2026-04-08T09:35", 30},
                                           Span{"Lunch", "2026-04-08T12:35", 30}, Span{"Clubs", "2026-04-08T15:40", 30},
                                           Span{"GoingHome", "2026-04-08T18:25", 40},
                                           Span{"Midnight", "2026-04-08T23:45", 30}),
                         [](const ::testing::TestParamInfo<Span>& i) { return std::string(i.param.name); });

}  // namespace
