// What one uncontended lock and unlock costs through the project's Mutex and ScopedMutexLock,
// against a bare std::mutex in the same run. The goal is at most twice the bare cost: the world
// step and the path finder take these locks per unit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/sdl/mutex.h"

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

namespace {

// Locks per timed batch: long enough that reading the clock is lost in it.
constexpr int locksPerBatch = 4096;

int guardedCounter = 0;

int64_t timeOwnBatch(Mutex &mutex) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < locksPerBatch; ++i) {
    ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
    benchmark::DoNotOptimize(++guardedCounter);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

int64_t timeBareBatch(std::mutex &mutex) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < locksPerBatch; ++i) {
    std::lock_guard<std::mutex> lock(mutex);
    benchmark::DoNotOptimize(++guardedCounter);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

}  // namespace

static void BM_ScopedMutexLock(benchmark::State &state) {
  Mutex mutex;
  for (auto _ : state) {
    ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
    benchmark::DoNotOptimize(++guardedCounter);
  }
}
BENCHMARK(BM_ScopedMutexLock);

static void BM_StdMutex(benchmark::State &state) {
  std::mutex mutex;
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(mutex);
    benchmark::DoNotOptimize(++guardedCounter);
  }
}
BENCHMARK(BM_StdMutex);

// Both kinds in alternating batches of one run, so that clock and cache drift hit both alike;
// "own_vs_std" is the ratio of their costs (goal: 2 or less).
static void BM_LockCostRatio(benchmark::State &state) {
  Mutex own;
  std::mutex bare;
  int64_t ownNanoseconds = 0;
  int64_t bareNanoseconds = 0;
  for (auto _ : state) {
    ownNanoseconds += timeOwnBatch(own);
    bareNanoseconds += timeBareBatch(bare);
  }
  const double batches = static_cast<double>(state.iterations()) * locksPerBatch;
  state.counters["own_ns"] = static_cast<double>(ownNanoseconds) / batches;
  state.counters["std_ns"] = static_cast<double>(bareNanoseconds) / batches;
  state.counters["own_vs_std"] =
      bareNanoseconds > 0 ? static_cast<double>(ownNanoseconds) / bareNanoseconds : 0.0;
}
BENCHMARK(BM_LockCostRatio);
