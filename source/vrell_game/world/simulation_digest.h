// The digest of the simulation state that every peer shares, for the comparison of two runs of
// the same match: FNV-1a over 64 bits, floats as their bits (so -0 differs from 0), texts with
// their length. The World's computeDigest (world_digest.cpp) adds the map, the teams' flags and
// every generator to the records of the factions and units here. Nothing of the local player's
// view enters (selection highlights, the camera, the local faction).
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Faction;
class Unit;

class SimulationDigest {
 public:
  SimulationDigest &add(int64_t value) {
    uint64_t v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
      hash = (hash ^ (v & 0xffu)) * prime;
      v >>= 8;
    }
    return *this;
  }
  SimulationDigest &add(int value) { return add(static_cast<int64_t>(value)); }
  SimulationDigest &add(bool value) { return add(static_cast<int64_t>(value ? 1 : 0)); }
  SimulationDigest &add(uint64_t value) { return add(static_cast<int64_t>(value)); }
  SimulationDigest &add(float value) {
    return add(static_cast<int64_t>(std::bit_cast<uint32_t>(value)));
  }
  SimulationDigest &add(const Shared::Graphics::Vec2i &value) { return add(value.x).add(value.y); }
  SimulationDigest &add(const Shared::Graphics::Vec3f &value) {
    return add(value.x).add(value.y).add(value.z);
  }
  SimulationDigest &add(const std::string &text) {
    add(static_cast<int64_t>(text.size()));
    for (unsigned char c : text) hash = (hash ^ c) * prime;
    return *this;
  }
  uint64_t value() const { return hash; }

 private:
  static constexpr uint64_t prime = 0x100000001b3ull;
  uint64_t hash = 0xcbf29ce484222325ull;
};

// A unit's shared state: id, type, hit and energy points, skill and progress, positions and
// rotations, field, death, load, orders with their targets, its path with the block count, its
// generator, upgrades and boosts.
uint64_t unitDigest(const Unit &unit);
// A faction's index and team, resources with balances and stores, unit ids, upgrades and the
// generator of its resource searches.
uint64_t factionDigest(Faction &faction);

}  // namespace Game
}  // namespace Vrell
