// Loops over many independent items (a crowd's agents) spread over a few worker threads.
//
// A loop given to ParallelFor must write only what belongs to the items it is handed and read
// nothing that another item of the same loop writes: then the result is the same whichever
// thread runs which item, and the same as with one thread (the game's runs stay repeatable).
// Small loops, and loops started while another runs, run on the calling thread alone. Game code
// never runs on a worker: only the engine's own passes over plain data use this.
#pragma once
#include <cstdint>

namespace bw::jobs {

// Threads that share a loop, the calling one included: 1 runs everything on the caller. The
// default is the cores the process may run on, at most four; the environment variable BW_THREADS
// (1 to kMaxThreads) or SetThreads overrides it.
constexpr int kMaxThreads = 8;
int Threads();
// 0 goes back to the default. Takes effect for the next loop; workers beyond the new count sleep.
// Called from the thread that starts the loops, between them (the engine's passes size their
// per-thread scratch by Threads() just before a loop).
void SetThreads(int n);

// One piece of a loop: items [begin, end), run by thread number `lane` (0 the caller, below
// Threads()): per-thread scratch can be indexed by it. A loop run inside another loop's piece runs
// whole on that piece's thread as lane 0 of its own, so it must not use the outer loop's scratch.
using RangeFn = void (*)(void* ctx, int begin, int end, int lane);

// Runs fn over the items [0, n) in pieces of at least `grain` items and returns when all are done.
// With fewer than two pieces' worth, or one thread, it is one call on this thread.
void ParallelFor(int n, int grain, void* ctx, RangeFn fn);

// The same with a callable taking (begin, end, lane).
template <class F>
void ParallelFor(int n, int grain, const F& f) {
  ParallelFor(n, grain, const_cast<void*>(static_cast<const void*>(&f)),
              [](void* ctx, int b, int e, int lane) { (*static_cast<const F*>(ctx))(b, e, lane); });
}

// Tells sleeping workers that a loop of n items in pieces of `grain` is coming, when it would be
// spread, so that they are awake when it starts: a sleeping worker takes longer to wake than some
// of the engine's work before a loop. Nothing is run. Called from the thread that starts the loops.
void Wake(int n, int grain);

// Loops that were spread over more than one thread since the process started, for tests.
uint64_t SpreadLoops();
// Workers asleep now, waiting for a loop, for tests. An idle worker looks for work for 200 us
// before it sleeps.
int SleepingWorkers();

}  // namespace bw::jobs
