// Command-line options: every flag, and clear errors naming the bad one.
#include <gtest/gtest.h>

#include "app/options.h"

using namespace bw;

// Runs argument lists through ParseOptions and checks either the Options it fills or the error
// text it returns. A value can follow its flag as the next argument or after an equals sign, as
// --seed=7 shows. Success is asserted before the numeric options are dereferenced, so a failed
// parse ends the test before an unset value is read.
TEST(Options, AllFlags) {
  Options o;
  auto r = ParseOptions({"--headless", "--frames", "60", "--data-dir", "/tmp/x", "--seed=7", "--lang", "ja", "--date",
                         "2026-04-08T07:30", "--scene", "GameScene", "--dump-state", "s.json", "--input", "in.txt",
                         "--screenshot", "a.png", "--screenshot-every", "600", "--check-invariants"},
                        o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(*o.frames, 60u);
  EXPECT_EQ(o.dataDir, "/tmp/x");
  EXPECT_EQ(*o.seed, 7u);
  EXPECT_EQ(o.lang, "ja");
  EXPECT_EQ(o.date, "2026-04-08T07:30");
  EXPECT_EQ(o.scene, "GameScene");
  EXPECT_EQ(o.dumpState, "s.json");
  EXPECT_EQ(o.input, "in.txt");
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(*o.screenshotEvery, 600u);
  EXPECT_TRUE(o.checkInvariants);
}

// Zero is a real value for --follow, although --screenshot-every refuses it in the error cases
// below.
TEST(Options, TimeLapseFlags) {
  Options o;
  auto r = ParseOptions({"--scene", "GameScene", "--screenshot", "shots/day.png", "--screenshot-every", "300",
                         "--draw-shots-only", "--follow", "0"},
                        o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(*o.screenshotEvery, 300u);
  EXPECT_TRUE(o.drawShotsOnly);
  EXPECT_EQ(*o.follow, 0u);
}

TEST(Options, ErrorsNameTheFlag) {
  // One faulty command line and the text its error must contain. The faults include a missing
  // value, a negative count, trailing letters after digits, another flag where a value belongs, a
  // value given to a plain switch, and a flag used without the one it depends on.
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--frames"}, "--frames"},
      {{"--frames", "-5"}, "--frames"},
      {{"--frames", "12abc"}, "--frames"},
      {{"--seed", "x"}, "--seed"},
      {{"--lang", "fr"}, "--lang"},
      {{"--data-dir", "--headless"}, "--data-dir"},
      {{"--headless=1"}, "--headless"},
      {{"frames"}, "frames"},
      {{"--screenshot-every", "0", "--screenshot", "a.png"}, "--screenshot-every"},
      {{"--screenshot-every", "60"}, "--screenshot"},
      {{"--check-invariants=yes"}, "--check-invariants"},
      {{"--draw-shots-only"}, "--draw-shots-only"},
      {{"--follow", "Aoi"}, "--follow"},
  };
  for (auto& c : cases) {
    Options o;
    auto r = ParseOptions(c.args, o);
    EXPECT_FALSE(r.ok) << c.args[0];
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
  }
}
