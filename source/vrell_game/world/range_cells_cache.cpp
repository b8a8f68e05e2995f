#include "world/range_cells_cache.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <utility>

namespace Vrell {
namespace Game {

namespace {

// A fresh cache's buckets, before it is sized for a map: enough for a unit test's few keys.
constexpr std::size_t initialBuckets = 256;
// The most buckets a cache is sized to (8 bytes each): the cells of a 2,048 x 2,048 map with a
// few keys a cell still find their entry in a short chain.
constexpr std::size_t largestBuckets = std::size_t{1} << 22;

std::unique_ptr<std::atomic<RangeCellsCache::Entry *>[]> emptyBuckets(std::size_t count) {
  auto buckets = std::make_unique<std::atomic<RangeCellsCache::Entry *>[]>(count);
  for (std::size_t i = 0; i < count; ++i) buckets[i].store(nullptr, std::memory_order_relaxed);
  return buckets;
}

bool sameKey(const RangeCellsKey &a, const RangeCellsKey &b) {
  return a.pos == b.pos && a.size == b.size && a.range == b.range;
}

}  // namespace

RangeCellsCache::RangeCellsCache()
    : buckets(emptyBuckets(initialBuckets)), bucketCount(initialBuckets) {}

RangeCellsCache::~RangeCellsCache() {
  freeEntries();
}

std::size_t RangeCellsCache::bucketOf(const RangeCellsKey &key) const {
  const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(key.pos.x)) << 32) |
                          static_cast<uint32_t>(key.pos.y);
  const uint64_t mixed = (packed ^ (static_cast<uint64_t>(static_cast<uint32_t>(key.size)) << 48) ^
                          (static_cast<uint64_t>(static_cast<uint32_t>(key.range)) << 56)) *
                         0x9e3779b97f4a7c15ull;
  // The high bits carry the mix of every input bit; the count is a power of two.
  return static_cast<std::size_t>(mixed >> 32) & (bucketCount - 1);
}

const RangeCellsCache::Entry *RangeCellsCache::find(const RangeCellsKey &key) const {
  for (const Entry *e = buckets[bucketOf(key)].load(std::memory_order_acquire); e != nullptr;
       e = e->next) {
    if (sameKey(e->key, key)) return e;
  }
  return nullptr;
}

const RangeCellsCache::Entry *RangeCellsCache::store(const RangeCellsKey &key,
                                                     std::size_t cellCount,
                                                     std::vector<Cell *> cells,
                                                     const RangeDisc *disc) {
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->cellCount = cellCount;
  entry->cells = std::move(cells);
  entry->disc = disc;
  std::atomic<Entry *> &bucket = buckets[bucketOf(key)];
  Entry *head = bucket.load(std::memory_order_acquire);
  const Entry *looked = nullptr;  // the chain below this was looked through already
  for (;;) {
    for (const Entry *e = head; e != looked; e = e->next) {
      if (sameKey(e->key, key)) return e;
    }
    looked = head;
    entry->next = head;
    if (bucket.compare_exchange_weak(head, entry.get(), std::memory_order_release,
                                     std::memory_order_acquire)) {
      entryCount.fetch_add(1, std::memory_order_relaxed);
      return entry.release();
    }
  }
}

void RangeCellsCache::reserve(std::size_t keys) {
  if (size() != 0) return;
  const std::size_t wanted =
      std::min(largestBuckets, std::bit_ceil(std::max(keys, initialBuckets)));
  if (wanted <= bucketCount) return;
  buckets = emptyBuckets(wanted);
  bucketCount = wanted;
}

void RangeCellsCache::clear() {
  freeEntries();
}

void RangeCellsCache::freeEntries() {
  for (std::size_t b = 0; b < bucketCount; ++b) {
    Entry *e = buckets[b].exchange(nullptr, std::memory_order_relaxed);
    while (e != nullptr) {
      Entry *next = e->next;
      delete e;
      e = next;
    }
  }
  entryCount.store(0, std::memory_order_relaxed);
}

bool RangeCellsCache::operator==(const RangeCellsCache &other) const {
  if (size() != other.size()) return false;
  std::map<RangeCellsKey, const Entry *> mine;
  forEach([&mine](const Entry &e) { mine.emplace(e.key, &e); });
  bool same = true;
  other.forEach([&](const Entry &e) {
    const auto found = mine.find(e.key);
    same = same && found != mine.end() && found->second->cellCount == e.cellCount &&
           (found->second->disc == nullptr) == (e.disc == nullptr) &&
           found->second->cells == e.cells;
  });
  return same;
}

}  // namespace Game
}  // namespace Vrell
