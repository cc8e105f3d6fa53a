// Chance tests, weighted draws, shuffles, list helpers, observable values, keyed tables
// and the language choice of texts.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "engine/core/random.h"
#include "engine/platform/platform.h"
#include "game/core/list_extension.h"
#include "game/core/notification_object.h"
#include "game/core/probability_calclator.h"
#include "game/core/string_utils.h"
#include "game/core/table_base.h"
#include "game/core/text_localizer.h"
#include "test_support.h"

namespace {

// Checks the small helpers of the game core one by one: percentage and weighted draws, shuffles,
// list access, passwords, observable values, keyed tables and the choice between Japanese and
// English text. The random tests seed the shared generator first, so their counts repeat from run
// to run, and they compare frequencies with the expected share within a tolerance. Tests of
// failing input attach a LogCapture, which gathers the warnings the helpers log while it is alive.
TEST(PercentThreshold, ExactToTheDecimalsOfThePercentage) {
  // The chance is threshold out of range, where range is 100 times ten for each decimal kept: 12.5
  // has one decimal and gives 125 of 1000. Values outside 0 to 100 are clamped, so 250 becomes 100
  // of 100 and -5 becomes 0 of 100.
  struct Case {
    float percent;
    int32_t threshold, range;
  } cases[] = {
      {30, 30, 100},           {12.5f, 125, 1000},       {0.5f, 5, 1000},          {0.7f, 7, 1000},
      {99.9f, 999, 1000},      {33.3f, 333, 1000},       {0.01f, 1, 10000},        {1.15f, 115, 10000},
      {70.7f, 707, 1000},      {0.3f, 3, 1000},          {4.35f, 435, 10000},      {100, 100, 100},
      {250, 100, 100},         {0, 0, 100},              {-5, 0, 100},             {33.33333f, 3333333, 10000000},
      {0.0001234567f, 1235, 1000000000},  // decimals capped at 7, the last kept digit rounded
      {1.5e-5f, 15, 100000000},  // 0.000015: six decimals
  };
  for (auto& c : cases) {
    auto t = ProbabilityCalclator::PercentThreshold(c.percent);
    EXPECT_EQ(t.threshold, c.threshold) << c.percent;
    EXPECT_EQ(t.range, c.range) << c.percent;
  }
  // NaN counts as no chance, the same threshold as 0 percent.
  auto nan = ProbabilityCalclator::PercentThreshold(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan.threshold, 0);
}

TEST(PercentDraw, AlwaysNeverAndAboutRight) {
  bw::Random::Seed(1234);
  int hits30 = 0, hits07 = 0, always = 0, never = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    // The bool adds 1 for a hit and 0 for a miss.
    hits30 += ProbabilityCalclator::DetectFromPercent(30.0f);
    hits07 += ProbabilityCalclator::DetectFromPercent(0.7f);
    always += ProbabilityCalclator::DetectFromPercent(100);
    never += ProbabilityCalclator::DetectFromPercent(-1.0f);
  }
  EXPECT_EQ(always, n);
  EXPECT_EQ(never, 0);
  // The standard error at 200000 draws is about 0.001 here and 0.0002 for the 0.7 percent case, so
  // both tolerances allow roughly five of them.
  EXPECT_NEAR(hits30 / double(n), 0.30, 0.005);
  EXPECT_NEAR(hits07 / double(n), 0.007, 0.001);
}

TEST(PercentDraw, SameSeedSameAnswers) {
  // Each run seeds anew, so equal strings mean that the 200 answers depend on the seed alone.
  auto run = [] {
    bw::Random::Seed(77);
    std::string s;
    for (int i = 0; i < 200; ++i) s += ProbabilityCalclator::DetectFromPercent(45.5f) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(run(), run());
}

TEST(WeightedDraw, FollowsTheWeightsAndFallsBackToTheFirstKey) {
  bw::Random::Seed(5);
  // "a" holds 1 of a total weight of 4, hence the expected share of 0.25.
  std::vector<std::pair<std::string, int>> weights{{"a", 1}, {"b", 3}};
  int a = 0;
  const int n = 40000;
  for (int i = 0; i < n; ++i) a += ProbabilityCalclator::DetermineFromDict(weights) == "a";
  EXPECT_NEAR(a / double(n), 0.25, 0.01);

  LogCapture log;
  // With a total weight of zero nothing can be drawn; the first key is returned and one warning is
  // logged.
  std::map<int, float> zeros{{7, 0.0f}, {3, 0.0f}};
  EXPECT_EQ(ProbabilityCalclator::DetermineFromDict(zeros), 3);  // first key of the map's order
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "抽選ができませんでした");
  std::map<int, float> empty;
  // An empty table has no first key to fall back to, so the draw throws.
  EXPECT_THROW(ProbabilityCalclator::DetermineFromDict(empty), std::out_of_range);
}

TEST(Shuffle, ArrayShuffleIsUniformAndOneElementDrawsNothing) {
  bw::Random::Seed(9);
  std::map<std::array<int, 3>, int> seen;
  for (int i = 0; i < 60000; ++i) {
    std::array<int, 3> a{1, 2, 3};
    ArrayExtension::Shuffle(a);
    ++seen[a];
  }
  // Three elements have 3! = 6 orders. An order that never came up would be absent from the map
  // and escape the loop below, so the size is checked first; 60000 / 6 gives 10000 for each.
  ASSERT_EQ(seen.size(), 6u);
  for (auto& [order, count] : seen) EXPECT_NEAR(count, 10000, 500);

  int one[1] = {42};
  // The draw counter shows that a single element uses up no random number, so the seeded sequence
  // that follows is not shifted.
  uint64_t before = bw::Random::draws();
  ArrayExtension::Shuffle(one);
  EXPECT_EQ(bw::Random::draws(), before);
  EXPECT_EQ(one[0], 42);
}

TEST(Shuffle, ListShuffleKeepsTheElementsAndReturnsTheSameList) {
  bw::Random::Seed(3);
  std::vector<int> v{1, 2, 3, 4, 5, 6};
  auto& r = ListExtension::Shuffle(v);
  // The shuffle works in place and hands back a reference to its argument, not a copy.
  EXPECT_EQ(&r, &v);
  std::multiset<int> m(v.begin(), v.end());
  EXPECT_EQ(m, (std::multiset<int>{1, 2, 3, 4, 5, 6}));
  // The swap-with-any shuffle draws once per element.
  uint64_t before = bw::Random::draws();
  ListExtension::Shuffle(v);
  EXPECT_EQ(bw::Random::draws() - before, 6u);
}

TEST(ListHelpers, TakeRemoveAndReportOutOfRange) {
  std::vector<std::string> v{"a", "b", "c", "d"};
  // "b" is already in the list and is skipped; "e" is new and goes to the end.
  ListExtension::AddToNotDuplicate(v, std::string("b"));
  ListExtension::AddToNotDuplicate(v, std::string("e"));
  EXPECT_EQ(v, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // Index 2 is "c" and leaves a, b, d, e; Dequeue then takes the front, Pop the back, and b, d
  // remain.
  EXPECT_EQ(ListExtension::GetAndRemove(v, 2), "c");
  EXPECT_EQ(ListExtension::Dequeue(v), "a");
  EXPECT_EQ(ListExtension::Pop(v), "e");
  EXPECT_EQ(v, (std::vector<std::string>{"b", "d"}));

  LogCapture log;
  // With two elements, 2 is the first index past the end. A rejected index logs one warning,
  // throws and leaves the list as it was.
  EXPECT_THROW(ListExtension::GetAndRemove(v, 2), std::out_of_range);
  EXPECT_THROW(ListExtension::GetAndRemove(v, -1), std::out_of_range);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "リストの範囲を超えています！(ListCount : 2, No : 2)");
  EXPECT_EQ(log.lines[1], "リストの範囲を超えています！(ListCount : 2, No : -1)");
  EXPECT_EQ(v.size(), 2u);

  std::vector<int> empty;
  EXPECT_THROW(ListExtension::GetAtRandom(empty), std::out_of_range);
  EXPECT_THROW(ListExtension::Pop(empty), std::out_of_range);
  // The third warning comes from GetAtRandom, the first call on the empty list; the two before it
  // are the index errors.
  EXPECT_EQ(log.lines[2], "リストが空です！");
}

TEST(ListHelpers, RandomPicksAreUniformAndRemoveTheirElement) {
  bw::Random::Seed(11);
  std::vector<int> v{0, 1, 2, 3};
  int counts[4] = {};
  for (int i = 0; i < 40000; ++i) ++counts[ListExtension::GetAtRandom(v)];
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
  std::set<int> taken;
  while (!v.empty()) taken.insert(ListExtension::GetAndRemoveAtRandom(v));
  // Four different values from four elements: the pick and the removal concern the same element,
  // and none is returned twice.
  EXPECT_EQ(taken, (std::set<int>{0, 1, 2, 3}));
}

TEST(Password, LengthAlphabetAndSeed) {
  bw::Random::Seed(8);
  std::string a = StringUtils::GeneratePassword(8);
  ASSERT_EQ(a.size(), 8u);
  for (char c : a) EXPECT_NE(std::string(StringUtils::PASSWORD_CHARS).find(c), std::string::npos);
  bw::Random::Seed(8);
  EXPECT_EQ(StringUtils::GeneratePassword(8), a);
  EXPECT_EQ(StringUtils::GeneratePassword(0), "");
  std::set<char> chars;
  for (int i = 0; i < 200; ++i)
    for (char c : StringUtils::GeneratePassword(10)) chars.insert(c);
  // 2000 characters are enough for each of the 36 in the alphabet to turn up; a smaller set would
  // mean that some can't be drawn.
  EXPECT_EQ(chars.size(), 36u);
}

TEST(Observable, EverySetNotifiesInSubscriptionOrder) {
  NotificationObject<float> hp(5.0f);
  EXPECT_EQ(hp.Value(), 5.0f);
  hp.Value(3);  // no subscribers: nothing to call
  std::vector<std::string> log;
  int a = hp.Subscribe([&](const float& v) { log.push_back("A" + std::to_string(int(v))); });
  hp.Subscribe([&](const float& v) { log.push_back("B" + std::to_string(int(v))); });
  hp.Value(7);
  hp.Value(7);  // the same value notifies again
  // Only the handler with this id goes; the other keeps receiving, which gives the single "B1" at
  // the end.
  hp.Unsubscribe(a);
  hp.Value(1);
  EXPECT_EQ(log, (std::vector<std::string>{"A7", "B7", "A7", "B7", "B1"}));
  // Dispose drops the remaining subscriber, so the next set leaves the log at five entries.
  hp.Dispose();
  hp.Value(2);
  EXPECT_EQ(log.size(), 5u);
  NotificationObject<int> money;
  EXPECT_EQ(money.Value(), 0);
}

TEST(Observable, HandlerMayUnsubscribeItselfWhileCalled) {
  NotificationObject<int> v;
  int calls = 0, id = 0;
  // The id is captured by reference because Subscribe returns it only after the lambda has been
  // built.
  id = v.Subscribe([&](const int&) {
    ++calls;
    v.Unsubscribe(id);
  });
  v.Subscribe([&](const int&) { ++calls; });
  v.Value(1);
  v.Value(2);
  // The first set calls both handlers, the second only the one that stayed: 2 + 1. If the removal
  // made the loop skip the next handler, the count would be 2.
  EXPECT_EQ(calls, 3);
}

TEST(KeyedTable, BuiltOnceFromTheListAndRejectsRepeatedKeys) {
  UniformValue t;
  t.list = {SamplePair("TSUMUGI", 3), SamplePair("KEN", 1)};
  auto& m = t.GetTable();
  // The same address twice shows that the map is built on the first call and then kept.
  EXPECT_EQ(&m, &t.GetTable());
  EXPECT_EQ(m.at("TSUMUGI"), 3);
  t.list.push_back(SamplePair("SATOMI", 2));  // later changes do not reach the map
  EXPECT_EQ(t.GetTable().count("SATOMI"), 0u);
  EXPECT_EQ(t.GetList().size(), 3u);

  UniformValue dup;
  dup.list = {SamplePair("KEN", 1), SamplePair("KEN", 2)};
  EXPECT_THROW(dup.GetTable(), std::invalid_argument);
  // A build that fails on a repeated key leaves no partly filled map behind.
  EXPECT_FALSE(dup.table.has_value());
  KeyAndValue<std::string, int> kv(std::pair<std::string, int>("x", 4));
  EXPECT_EQ(kv.Key, "x");
  EXPECT_EQ(kv.Value, 4);
}

TEST(Localisation, JapaneseOnlyOnJapaneseDevices) {
  bw::Platform::OverrideLanguage(bw::Language::Japanese);
  EXPECT_EQ(TextLocalizer::textSet("こんにちは", "Hello"), "こんにちは");
  bw::Platform::OverrideLanguage(bw::Language::English);
  EXPECT_EQ(TextLocalizer::textSet("こんにちは", "Hello"), "Hello");
  bw::Platform::OverrideLanguage(bw::Language::Other);
  EXPECT_EQ(TextLocalizer::textSet("こんにちは", "Hello"), "Hello");
  bw::Platform::OverrideLanguage(std::nullopt);
}

}  // namespace
