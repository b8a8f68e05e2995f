// Hashes a cell position for the lookup caches keyed by cell. Those caches are only ever found
// in, never walked in an order the simulation reads, so a hash table serves where a sorted tree
// chased a pointer per level through a cache that holds most cells of a large map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

struct CellPositionHash {
  std::size_t operator()(const Shared::Graphics::Vec2i &pos) const noexcept {
    const uint64_t packed =
        (static_cast<uint64_t>(static_cast<uint32_t>(pos.x)) << 32) | static_cast<uint32_t>(pos.y);
    // Fibonacci hashing spreads the neighbouring cells of a map over the buckets.
    return static_cast<std::size_t>((packed * 0x9e3779b97f4a7c15ull) >> 16);
  }
};

}  // namespace Game
}  // namespace Vrell
