// The range-cells cache that every faction's worker finds in and stores into at once.

#include "world/range_cells_cache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

namespace {

using Shared::Graphics::Vec2i;
using Vrell::Game::Cell;
using Vrell::Game::RangeCellsCache;
using Vrell::Game::RangeCellsKey;

// Stand-ins for cell pointers: the cache stores them and never reads through them.
Cell *fakeCell(uintptr_t value) {
  return reinterpret_cast<Cell *>(value * alignof(std::max_align_t));
}

// Eight threads store the same keys at once, each in its own order and with a list of its own
// (the thread sanitizer watches this case): each key is kept once, every thread is handed the one
// kept entry, and finding it, before or after the others stored theirs, gives that entry.
TEST(RangeCellsCacheTest, KeysStoredAtOnceByEightThreadsAreKeptOnceEach) {
  constexpr int threads = 8;
  constexpr int keys = 3000;
  RangeCellsCache cache;
  // Few buckets: long chains, where a store must look again at what others put in front.
  cache.reserve(1);
  auto keyOf = [](int k) { return RangeCellsKey{Vec2i(k % 37, k / 37), 1 + k % 3, k % 11}; };
  std::vector<std::vector<const RangeCellsCache::Entry *>> handed(
      threads, std::vector<const RangeCellsCache::Entry *>(keys));
  std::vector<std::thread> workers;
  std::latch start(threads);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < keys; ++i) {
        const int k = (i + t * keys / threads) % keys;
        const RangeCellsCache::Entry *kept =
            cache.store(keyOf(k), 2, {fakeCell(k + 1), fakeCell(t + 1)}, nullptr);
        handed[t][k] = kept;
        EXPECT_EQ(cache.find(keyOf(k)), kept);
      }
    });
  }
  for (std::thread &worker : workers) worker.join();

  EXPECT_EQ(cache.size(), static_cast<std::size_t>(keys));
  for (int k = 0; k < keys; ++k) {
    const RangeCellsCache::Entry *entry = cache.find(keyOf(k));
    ASSERT_NE(entry, nullptr) << "key " << k;
    ASSERT_EQ(entry->cells.size(), 2u);
    EXPECT_EQ(entry->cells[0], fakeCell(k + 1)) << "key " << k;
    for (int t = 0; t < threads; ++t) EXPECT_EQ(handed[t][k], entry) << "key " << k;
  }
  std::size_t visited = 0;
  cache.forEach([&visited](const RangeCellsCache::Entry &) { ++visited; });
  EXPECT_EQ(visited, static_cast<std::size_t>(keys));

  // Sized again once it holds entries: nothing changes, nothing is lost.
  cache.reserve(1 << 16);
  EXPECT_EQ(cache.find(keyOf(keys - 1)), handed[0][keys - 1]);

  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find(keyOf(0)), nullptr);
}

}  // namespace
