// The orders a peer's player gives in a match between processes: now and then one of its own
// units is sent to a cell or to attack there, drawn from a generator seeded by its faction, so
// that every run of the same match requests the same orders at the same frames. They are
// requested through the commander and run at a keyframe like any player's.
#pragma once

#include "util/random_gen.h"

namespace Vrell {
namespace Game {
class Commander;
class World;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneNetPeer {

class PeerOrders {
 public:
  // Frames between two requests: a few orders in each keyframe's list at the default period.
  static constexpr int periodFrames = 7;

  explicit PeerOrders(int factionIndex);

  // At frames that are a multiple of the period, one order for a living unit of the faction
  // that can move; nothing else.
  void request(const Vrell::Game::World &world, const Vrell::Game::Commander &commander, int frame);

 private:
  int factionIndex;
  Shared::Util::RandomGen random;
};

}  // namespace KorvaneNetPeer
