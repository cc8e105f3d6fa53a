// Coroutines: waits, nesting, and stopping with their owner.
#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/core/time.h"

using namespace bw;

namespace {
class Owner : public Component {
  BW_COMPONENT(Owner)
  std::vector<std::string> log;
  bool flag = false;

  Coroutine Seconds() {
    log.push_back("begin@" + std::to_string(Time::frameCount()));
    co_await WaitForSeconds(0.5f);
    log.push_back("half@" + std::to_string(Time::frameCount()));
    co_await NextFrame();
    log.push_back("next@" + std::to_string(Time::frameCount()));
  }
  Coroutine Child(int n) {
    for (int i = 0; i < n; ++i) co_await NextFrame();
    log.push_back("child done@" + std::to_string(Time::frameCount()));
  }
  Coroutine Parent() {
    co_await Child(3);
    log.push_back("parent resumed@" + std::to_string(Time::frameCount()));
  }
  Coroutine Until() {
    co_await WaitUntil([this] { return flag; });
    log.push_back("until@" + std::to_string(Time::frameCount()));
  }
  Coroutine Forever() {
    for (;;) {
      co_await NextFrame();
      log.push_back("tick");
    }
  }
  // Alternates between the fixed step and the end of the frame: each wait is set from the other pass.
  Coroutine FixedThenEndOfFrame(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      co_await WaitForFixedUpdate();
      log.push_back("fixed@" + std::to_string(Time::frameCount()));
      co_await WaitForEndOfFrame();
      log.push_back("eof@" + std::to_string(Time::frameCount()));
    }
  }
  Coroutine EndOfFrameThenStop() {
    co_await WaitForEndOfFrame();
    log.push_back("eof");
    StopAllCoroutines();  // stops itself while running
    log.push_back("after stop");
    co_await NextFrame();
    log.push_back("never");
  }
};

class Coroutines : public ::testing::Test {
 protected:
  Runtime rt;
  Owner* o = rt.CreateObject("o")->AddComponent<Owner>();
};
}  // namespace

TEST_F(Coroutines, WaitForSecondsUsesGameTimeAndRunsSynchronouslyFirst) {
  rt.Step();  // frame 1
  o->StartCoroutine(o->Seconds());
  EXPECT_EQ(o->log, (std::vector<std::string>{"begin@1"}));
  rt.StepFrames(40);
  // Started at t = 1/60; 0.5 s later is frame 31.
  EXPECT_EQ(o->log, (std::vector<std::string>{"begin@1", "half@31", "next@32"}));
}

TEST_F(Coroutines, TimeScaleSlowsWaits) {
  Time::SetTimeScale(0.5f);
  o->StartCoroutine(o->Seconds());
  rt.StepFrames(59);
  EXPECT_EQ(o->log.size(), 1u);
  rt.StepFrames(2);
  EXPECT_EQ(o->log[1], "half@60");
}

TEST_F(Coroutines, AwaitingACoroutineResumesTheParentWhenItEnds) {
  o->StartCoroutine(o->Parent());
  rt.StepFrames(5);
  EXPECT_EQ(o->log, (std::vector<std::string>{"child done@3", "parent resumed@3"}));
}

TEST_F(Coroutines, WaitUntilChecksOncePerFrame) {
  o->StartCoroutine(o->Until());
  rt.StepFrames(3);
  EXPECT_TRUE(o->log.empty());
  o->flag = true;
  rt.Step();
  EXPECT_EQ(o->log, (std::vector<std::string>{"until@4"}));
}

TEST_F(Coroutines, StopByHandleDisableAndDestroy) {
  auto h = o->StartCoroutine(o->Forever());
  rt.StepFrames(2);
  EXPECT_EQ(o->log.size(), 2u);
  EXPECT_TRUE(h.running());
  o->StopCoroutine(h);
  EXPECT_FALSE(h.running());
  rt.StepFrames(2);
  EXPECT_EQ(o->log.size(), 2u);

  o->StartCoroutine(o->Forever());
  rt.Step();
  o->SetEnabled(false);  // disabling the owner stops its coroutines
  o->SetEnabled(true);
  rt.StepFrames(3);
  EXPECT_EQ(o->log.size(), 3u);

  o->StartCoroutine(o->Forever());
  rt.Destroy(o->gameObject());
  rt.StepFrames(3);
  EXPECT_EQ(rt.coroutineCount(), 0u);
}

TEST_F(Coroutines, FixedStepAndEndOfFrameWaitsFollowEachOther) {
  // Each round: a fixed step, then the end of that same frame; the next round's fixed step comes
  // in a later frame. Every wait is set from the other pass.
  auto checkRounds = [&](size_t rounds) {
    ASSERT_EQ(o->log.size(), 2 * rounds);
    int lastFrame = -1;
    for (size_t i = 0; i < rounds; ++i) {
      const std::string& fixed = o->log[2 * i];
      const std::string& eof = o->log[2 * i + 1];
      ASSERT_EQ(fixed.rfind("fixed@", 0), 0u) << fixed;
      ASSERT_EQ(eof.rfind("eof@", 0), 0u) << eof;
      const int f = std::stoi(fixed.substr(6));
      EXPECT_EQ(std::stoi(eof.substr(4)), f);
      EXPECT_GT(f, lastFrame);
      lastFrame = f;
    }
  };
  o->StartCoroutine(o->FixedThenEndOfFrame(3));
  rt.StepFrames(12);
  checkRounds(3);
  EXPECT_EQ(rt.coroutineCount(), 0u);
  // A wait begun after frames in which nobody waited for these passes still gets them.
  o->log.clear();
  o->StartCoroutine(o->FixedThenEndOfFrame(1));
  rt.StepFrames(4);
  checkRounds(1);
}

TEST_F(Coroutines, DisablingStopsWhatIsLeftAfterOthersEndedOrWereStopped) {
  o->StartCoroutine(o->Forever());
  o->StartCoroutine(o->Child(1));  // ends by itself after a frame
  auto stopped = o->StartCoroutine(o->Forever());
  o->StopCoroutine(stopped);
  o->StopCoroutine(stopped);  // twice: counts once
  o->StartCoroutine(o->EndOfFrameThenStop());  // stops all of the owner's while it runs
  rt.StepFrames(3);
  EXPECT_EQ(rt.coroutineCount(), 0u);
  o->StartCoroutine(o->Forever());
  o->StartCoroutine(o->Child(1));
  rt.StepFrames(3);
  EXPECT_EQ(rt.coroutineCount(), 1u);
  o->SetEnabled(false);
  EXPECT_EQ(rt.coroutineCount(), 0u) << "the one left is stopped with its owner";
}

TEST_F(Coroutines, ACoroutineMayStopItselfWhileRunning) {
  o->StartCoroutine(o->EndOfFrameThenStop());
  rt.StepFrames(3);
  EXPECT_EQ(o->log, (std::vector<std::string>{"eof", "after stop"}));
  EXPECT_EQ(rt.coroutineCount(), 0u);
}

TEST_F(Coroutines, InactiveOwnerCannotStartCoroutines) {
  o->gameObject()->SetActive(false);
  auto h = o->StartCoroutine(o->Forever());
  EXPECT_TRUE(h.empty());
}

// Many owners with coroutines started in turn, short ones ending among long ones: switching one
// owner off stops its own and nobody else's, and an owner made where a destroyed one was (its
// memory used again) starts with none of the old one's.
TEST_F(Coroutines, SwitchingOneOwnerOffStopsItsOwnAmongMany) {
  std::vector<Owner*> owners{o};
  for (int i = 1; i < 6; ++i) owners.push_back(rt.CreateObject("o" + std::to_string(i))->AddComponent<Owner>());
  for (int round = 0; round < 30; ++round)
    for (Owner* w : owners) {
      w->StartCoroutine(w->Child(1));  // over by the next frame
      if (round % 10 == 0) w->StartCoroutine(w->Forever());
      rt.Step();
    }
  // Three forever-running coroutines each.
  EXPECT_EQ(rt.coroutineCount(), 18u);
  owners[2]->SetEnabled(false);
  EXPECT_EQ(rt.coroutineCount(), 15u);
  owners[2]->SetEnabled(true);
  owners[2]->StartCoroutine(owners[2]->Forever());
  EXPECT_EQ(rt.coroutineCount(), 16u);
  rt.DestroyImmediate(owners[4]->gameObject());
  EXPECT_EQ(rt.coroutineCount(), 13u);
  Owner* again = rt.CreateObject("again")->AddComponent<Owner>();
  again->StartCoroutine(again->Forever());
  EXPECT_EQ(rt.coroutineCount(), 14u);
  again->SetEnabled(false);
  EXPECT_EQ(rt.coroutineCount(), 13u);
  for (Owner* w : {owners[0], owners[1], owners[3], owners[5]}) {
    const size_t ticks = w->log.size();
    rt.Step();
    EXPECT_GT(w->log.size(), ticks) << "an owner left alone keeps its coroutines";
  }
  owners[2]->SetEnabled(false);
  EXPECT_EQ(rt.coroutineCount(), 12u);
}
