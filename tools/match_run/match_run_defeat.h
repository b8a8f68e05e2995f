// What the match tool reports besides its digests: "defeated F at frame N" once faction F has
// nothing left that counts for victory, and, when asked for, one summary line per faction at
// the end of the run with what it harvested, built, trained, researched and killed.
#pragma once

#include <set>
#include <vector>

namespace Vrell::Game {
class Game;
}

namespace KorvaneMatchRun {

class DefeatReport {
 public:
  explicit DefeatReport(bool summary) : summary(summary) {}
  // After each program update of the match: the newly defeated factions' lines and, for the
  // summary, the units that have come into being since the start.
  void update(const Vrell::Game::Game &game);
  // "summary faction F harvested H farms A producers B warriors W upgrades U kills K deaths D",
  // one line per faction in faction order; nothing unless the summary was asked for.
  void printSummary(const Vrell::Game::Game &game) const;

 private:
  struct Tally {
    int farms = 0;      // buildings whose construction yields a consumable resource
    int producers = 0;  // buildings that train warriors
    int warriors = 0;   // warriors that are not workers
    std::set<int> seen;
  };
  void count(const Vrell::Game::Game &game);

  bool summary;
  bool started = false;
  std::vector<bool> defeated;
  std::vector<Tally> tallies;
};

}  // namespace KorvaneMatchRun
