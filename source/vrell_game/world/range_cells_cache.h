// The range cells the target searches share: cell position, unit size and range -> the cells
// within that range of a unit of that size standing there. Geometry only: the units in the cells
// are looked up again on every use.
//
// Every faction's worker searches at once, several times a unit, and behind one lock they spent
// more time waiting for each other than searching. Here a lookup takes no lock: an entry, once
// stored, is never changed nor removed until the whole cache is emptied, and it goes in with one
// compare-and-swap on its bucket, so a lookup walks only entries that are complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "world/range_cells.h"

namespace Vrell {
namespace Game {

class Cell;

class RangeCellsCache {
 public:
  struct Entry {
    RangeCellsKey key;
    // How many range cells lie on the map; never 0.
    std::size_t cellCount = 0;
    // The disc the cells were cut from, or none (a centre off its cell, or coordinates too large
    // for single precision).
    const RangeDisc *disc = nullptr;
    // The cells in scan order, kept only where a search walks them: without a disc, or with one
    // whose columns are not single runs. Otherwise empty: the disc and the map give them.
    std::vector<Cell *> cells;
    Entry *next = nullptr;

    const std::vector<Cell *> *walkedCells() const {
      return disc == nullptr || disc->spans.empty() ? &cells : nullptr;
    }
  };

  RangeCellsCache();
  ~RangeCellsCache();
  RangeCellsCache(const RangeCellsCache &) = delete;
  RangeCellsCache &operator=(const RangeCellsCache &) = delete;

  // Safe beside other lookups and stores.
  const Entry *find(const RangeCellsKey &key) const;
  // Stores the cells under the key, unless another thread stored the key first: the entry kept
  // is returned either way (both hold the same geometry). Safe beside lookups and other stores.
  const Entry *store(const RangeCellsKey &key, std::size_t cellCount, std::vector<Cell *> cells,
                     const RangeDisc *disc);

  // Sizes the table for about this many keys, when it is empty; a larger cache still works, with
  // longer chains. Neither this nor clear may run beside a lookup or a store.
  void reserve(std::size_t keys);
  void clear();

  std::size_t size() const { return entryCount.load(std::memory_order_relaxed); }
  // Every entry, in no particular order. Not beside a store.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t b = 0; b < bucketCount; ++b) {
      for (const Entry *e = buckets[b].load(std::memory_order_acquire); e != nullptr; e = e->next) {
        visit(*e);
      }
    }
  }

  // The same keys with the same count of cells, cut from a disc alike, and the same kept lists.
  bool operator==(const RangeCellsCache &other) const;

 private:
  std::size_t bucketOf(const RangeCellsKey &key) const;
  void freeEntries();

  std::unique_ptr<std::atomic<Entry *>[]> buckets;
  std::size_t bucketCount = 0;
  std::atomic<std::size_t> entryCount{0};
};

}  // namespace Game
}  // namespace Vrell
