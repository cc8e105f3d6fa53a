// Loops spread over worker threads: every item once, pieces of at least the grain, small and
// nested loops on the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/core/jobs.h"

namespace bw {
namespace {

class JobsTest : public ::testing::Test {
 protected:
  void TearDown() override { jobs::SetThreads(0); }
};

TEST_F(JobsTest, EveryItemOnceInPiecesOfAtLeastTheGrain) {
  struct Case {
    int n, grain, threads;
    bool spread;  // more than one thread may take part
  };
  const Case cases[] = {
      {0, 16, 4, false},   {1, 16, 4, false},    {31, 16, 4, false},  {32, 16, 4, true},
      {1000, 16, 4, true}, {1001, 64, 3, true},  {5000, 1, 8, true},  {1000, 16, 1, false},
      {640, 0, 2, true},   {100000, 64, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " grain " << c.grain << " threads " << c.threads);
    jobs::SetThreads(c.threads);
    ASSERT_EQ(jobs::Threads(), c.threads);
    std::vector<std::atomic<int>> seen(static_cast<size_t>(c.n));
    std::mutex m;
    std::vector<std::pair<int, int>> pieces;
    std::vector<int> lanes;
    const uint64_t before = jobs::SpreadLoops();
    jobs::ParallelFor(c.n, c.grain, [&](int b, int e, int lane) {
      for (int i = b; i < e; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
      std::lock_guard<std::mutex> lock(m);
      pieces.emplace_back(b, e);
      lanes.push_back(lane);
    });
    for (int i = 0; i < c.n; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << i;
    for (int lane : lanes) {
      EXPECT_GE(lane, 0);
      EXPECT_LT(lane, c.threads);
    }
    for (auto [b, e] : pieces) EXPECT_TRUE(e - b >= std::max(c.grain, 1) || e == c.n) << b << ".." << e;
    if (!c.spread) {
      // One call on this thread, or none for no items.
      EXPECT_EQ(jobs::SpreadLoops(), before);
      EXPECT_EQ(pieces.size(), c.n > 0 ? 1u : 0u);
      for (int lane : lanes) EXPECT_EQ(lane, 0);
    } else {
      EXPECT_EQ(jobs::SpreadLoops(), before + 1);
    }
  }
}

TEST_F(JobsTest, ALoopInsideALoopRunsOnTheThreadThatStartsIt) {
  jobs::SetThreads(4);
  std::atomic<int> inner{0}, wrong{0};
  jobs::ParallelFor(400, 10, [&](int b, int e, int) {
    const std::thread::id here = std::this_thread::get_id();
    jobs::ParallelFor(1000, 10, [&](int ib, int ie, int lane) {
      if (std::this_thread::get_id() != here || lane != 0 || ib != 0 || ie != 1000) wrong.fetch_add(1);
      inner.fetch_add(ie - ib);
    });
    (void)b, (void)e;
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(inner.load() % 1000, 0);
  EXPECT_GT(inner.load(), 0);
}

// Many short loops one after another, as a frame runs them: none is lost or run twice while
// workers go to sleep and wake up between them.
TEST_F(JobsTest, ManyLoopsInARow) {
  jobs::SetThreads(3);
  std::vector<int> items(300, 0);
  for (int round = 0; round < 2000; ++round) {
    jobs::ParallelFor(static_cast<int>(items.size()), 32, [&](int b, int e, int) {
      for (int i = b; i < e; ++i) ++items[static_cast<size_t>(i)];
    });
    if (round % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // workers fall asleep
  }
  for (int v : items) ASSERT_EQ(v, 2000);
}

// Waking the workers ahead of loops runs nothing by itself, and loops that start while they wake,
// or long after, still take every item once.
TEST_F(JobsTest, WakingTheWorkersRunsNothingAndLosesNothing) {
  jobs::Wake(500, 32);  // before any loop: no workers yet
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    jobs::SetThreads(threads);
    std::vector<int> items(500, 0);
    std::atomic<int> calls{0};
    for (int round = 0; round < 600; ++round) {
      if (round % 3 != 2) jobs::Wake(500, 32);
      if (round % 100 == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the workers fall asleep
        jobs::Wake(500, 32);
        jobs::Wake(500, 32);
      }
      jobs::ParallelFor(static_cast<int>(items.size()), 32, [&](int b, int e, int) {
        calls.fetch_add(1);
        for (int i = b; i < e; ++i) ++items[static_cast<size_t>(i)];
      });
    }
    const int afterLoops = calls.load();
    jobs::Wake(500, 32);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(calls.load(), afterLoops);
    for (int v : items) ASSERT_EQ(v, 600);
  }
}

// Workers look for work a while after a loop, but never for long, however the loops came: once
// they stop (a paused game, a window waiting for its next frame) the workers all sleep, and a
// loop after that still wakes them and loses nothing.
TEST_F(JobsTest, IdleWorkersSleepSoonAfterTheLoopsStop) {
  jobs::SetThreads(3);
  std::vector<int> items(600, 0);
  auto loop = [&] {
    jobs::ParallelFor(static_cast<int>(items.size()), 16, [&](int b, int e, int) {
      for (int i = b; i < e; ++i) ++items[static_cast<size_t>(i)];
    });
  };
  auto allAsleepWithin = [](std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (jobs::SleepingWorkers() >= 2) return true;  // (and any left from a larger count earlier)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  };
  int loops = 0;
  for (auto gap : {std::chrono::microseconds(0), std::chrono::microseconds(300), std::chrono::microseconds(1500)}) {
    SCOPED_TRACE(gap.count());
    for (int round = 0; round < 40; ++round, ++loops) {
      loop();
      std::this_thread::sleep_for(gap);
    }
    // A worker looks for 200 us; a loaded machine may take a while to run them.
    EXPECT_TRUE(allAsleepWithin(std::chrono::milliseconds(500)));
    loop();
    ++loops;
    EXPECT_TRUE(allAsleepWithin(std::chrono::milliseconds(500)));
  }
  for (int v : items) ASSERT_EQ(v, loops);
}

#if defined(__linux__)
// A process allowed on one core only (taskset, a container's cpuset) gets one thread by default,
// not one for every core of the machine.
TEST_F(JobsTest, TheDefaultCountsTheCoresTheProcessMayUse) {
  if (std::getenv("BW_THREADS")) GTEST_SKIP() << "BW_THREADS sets the count";
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  jobs::SetThreads(0);
  const int pinned = jobs::Threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  jobs::SetThreads(0);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(jobs::Threads(), std::clamp(CPU_COUNT(&all), 1, 4));
}
#endif

// The process ends at once after its first spread loop, while workers may still be starting:
// they see the pool closed and the exit does not wait for them forever.
TEST(JobsDeathTest, ExitRightAfterTheFirstLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        jobs::SetThreads(4);
        std::atomic<int> sum{0};
        jobs::ParallelFor(64, 8, [&](int b, int e, int) { sum.fetch_add(e - b); });
        std::exit(sum.load() == 64 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bw
