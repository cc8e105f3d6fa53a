#include "engine/core/jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BW_PAUSE() _mm_pause()
#elif defined(__aarch64__)
#define BW_PAUSE() asm volatile("yield")
#else
#define BW_PAUSE() ((void)0)
#endif

namespace bw::jobs {
namespace {

// How long an idle worker keeps looking for work before it sleeps: the loops of one frame come
// a few tens of microseconds apart, and a sleeping worker takes longer than that to wake.
constexpr auto kSpinFor = std::chrono::microseconds(200);
// Default thread count, at most: more rarely pays for crowds of a few hundred.
constexpr int kDefaultMost = 4;

// The cores this process may run on: a process pinned to some cores (taskset, a container's
// cpuset) would only make its threads take turns on them.
int Cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::thread::hardware_concurrency());
}

int DefaultThreads() {
  if (const char* env = std::getenv("BW_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && v >= 1 && v <= kMaxThreads) return static_cast<int>(v);
  }
  return std::clamp(Cores(), 1, kDefaultMost);
}

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    gen_.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(sleepM_);
      wake_.notify_all();
    }
    for (std::thread& t : workers_) t.join();
  }

  int threads() {
    int t = threads_.load(std::memory_order_relaxed);
    if (t == 0) {
      t = DefaultThreads();
      threads_.store(t, std::memory_order_relaxed);
    }
    return t;
  }
  void SetThreads(int n) { threads_.store(n <= 0 ? 0 : std::min(n, kMaxThreads), std::memory_order_relaxed); }

  // Whether a loop of n items in pieces of `grain` is spread over the workers (when none runs).
  static bool Spreads(int lanes, int n, int grain) { return lanes > 1 && n >= 2 * std::max(grain, 1); }

  void Run(int n, int grain, void* ctx, RangeFn fn) {
    const int lanes = threads();
    grain = std::max(grain, 1);
    bool idle = false;
    if (!Spreads(lanes, n, grain) || !busy_.compare_exchange_strong(idle, true)) {
      if (n > 0) fn(ctx, 0, n, 0);
      return;
    }
    StartWorkers(lanes - 1);
    // About four pieces a thread (none below the grain), so that a thread that comes late or runs
    // slow leaves its share to the others.
    const int piece = std::max(grain, (n + lanes * 4 - 1) / (lanes * 4));
    {
      std::lock_guard<std::mutex> lock(m_);
      ctx_ = ctx;
      fn_ = fn;
      n_ = n;
      piece_ = piece;
      lanes_ = lanes;
      next_.store(0, std::memory_order_relaxed);
      done_.store(0, std::memory_order_relaxed);
      open_ = true;
    }
    // The loop's start and the sleepers' count are each seen by the other side (both sequentially
    // consistent): a worker going to sleep either sees the new loop or is woken.
    gen_.fetch_add(1);
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(sleepM_);
      wake_.notify_all();
    }
    Work(0);
    while (done_.load(std::memory_order_acquire) < n) BW_PAUSE();
    {
      std::lock_guard<std::mutex> lock(m_);
      open_ = false;
    }
    // A worker that joined as the last pieces went still reads the loop: wait for it to leave.
    while (inside_.load(std::memory_order_acquire) > 0) BW_PAUSE();
    spread_.fetch_add(1, std::memory_order_relaxed);
    busy_.store(false, std::memory_order_release);
  }

  void Wake(int n, int grain) {
    // Workers woken for nothing would look for work a while, beside the thread that runs the game.
    if (!Spreads(threads(), n, grain) || workers_.empty() || sleepers_.load() == 0) return;
    // A new generation with no loop open: a worker looks, finds none, and keeps looking a while.
    gen_.fetch_add(1);
    std::lock_guard<std::mutex> lock(sleepM_);
    wake_.notify_all();
  }

  uint64_t spread() const { return spread_.load(std::memory_order_relaxed); }
  int sleepers() const { return sleepers_.load(); }

 private:
  void StartWorkers(int want) {
    while (static_cast<int>(workers_.size()) < want) {
      const int lane = static_cast<int>(workers_.size()) + 1;
      // What it has seen is what was before the loop about to start, however late the thread
      // begins: it then looks at that loop, and a pool closed before it began is seen as closed.
      const uint32_t seen = gen_.load();
      workers_.emplace_back([this, lane, seen] { WorkerMain(lane, seen); });
    }
  }

  void Work(int lane) {
    for (;;) {
      const int b = next_.fetch_add(piece_, std::memory_order_relaxed);
      if (b >= n_) return;
      const int e = std::min(n_, b + piece_);
      fn_(ctx_, b, e, lane);
      done_.fetch_add(e - b, std::memory_order_acq_rel);
    }
  }

  void WorkerMain(int lane, uint32_t seen) {
    for (;;) {
      uint32_t g = gen_.load(std::memory_order_acquire);
      auto since = std::chrono::steady_clock::now();
      int polls = 0;
      while (g == seen) {
        BW_PAUSE();
        if ((++polls & 63) == 0 && std::chrono::steady_clock::now() - since > kSpinFor) {
          std::unique_lock<std::mutex> lock(sleepM_);
          sleepers_.fetch_add(1);
          wake_.wait(lock, [&] { return gen_.load() != seen; });
          sleepers_.fetch_sub(1);
          since = std::chrono::steady_clock::now();
        }
        g = gen_.load(std::memory_order_acquire);
      }
      seen = g;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (quit_) return;
        if (!open_ || lane >= lanes_) continue;
        inside_.fetch_add(1, std::memory_order_acq_rel);
      }
      Work(lane);
      inside_.fetch_sub(1, std::memory_order_acq_rel);
    }
  }

  std::mutex m_;  // joining, starting and ending a loop
  std::atomic<uint32_t> gen_{0};  // one more for every loop started
  std::mutex sleepM_;             // a worker with nothing to do sleeps on wake_
  std::condition_variable wake_;
  std::atomic<int> threads_{0};   // 0 until first asked for
  std::atomic<bool> busy_{false};
  std::atomic<int> next_{0}, done_{0}, inside_{0}, sleepers_{0};
  std::atomic<uint64_t> spread_{0};
  // The loop under way (written under m_ while no worker is in one).
  void* ctx_ = nullptr;
  RangeFn fn_ = nullptr;
  int n_ = 0, piece_ = 1, lanes_ = 1;
  bool open_ = false, quit_ = false;
  std::vector<std::thread> workers_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

int Threads() { return ThePool().threads(); }
void SetThreads(int n) { ThePool().SetThreads(n); }
void ParallelFor(int n, int grain, void* ctx, RangeFn fn) { ThePool().Run(n, grain, ctx, fn); }
void Wake(int n, int grain) { ThePool().Wake(n, grain); }
uint64_t SpreadLoops() { return ThePool().spread(); }
int SleepingWorkers() { return ThePool().sleepers(); }

}  // namespace bw::jobs
