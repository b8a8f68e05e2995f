/*
 * Polls the world after each update and turns what it finds into report lines. update prints a
 * defeat the first time it is seen and, when the summary is wanted, hands over to count, which
 * compares living units with the ids already met. printSummary joins those tallies with the
 * world's own statistics, so it depends on update having run before it.
 */
#include "match_run/match_run_defeat.h"

#include <cstdio>

#include "ai/ai_rule.h"
#include "game/game.h"
#include "game/stats.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/upgrade.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "world/world.h"

namespace KorvaneMatchRun {

using namespace Vrell::Game;

namespace {

// A negative cost is a yield: an amount of -5 of a consumable resource returns true, an amount of
// 5 does not.
bool yieldsConsumable(const UnitType *type) {
  for (int i = 0; i < type->getCostCount(); ++i) {
    const Resource *cost = type->getCost(i);
    if (cost->getAmount() < 0 && cost->getType() != nullptr &&
        cost->getType()->getClass() == rcConsumable) {
      return true;
    }
  }
  return false;
}

int finishedUpgrades(const Faction *faction) {
  const FactionType *type = faction->getType();
  int count = 0;
  for (int i = 0; i < type->getUpgradeTypeCount(); ++i) {
    if (faction->getUpgradeManager()->isUpgraded(type->getUpgradeType(i))) ++count;
  }
  return count;
}

}  // namespace

void DefeatReport::update(const Game &game) {
  const World *world = game.getWorld();
  const int factionCount = world->getFactionCount();
  // Keeps the flags already set; only added entries start as false.
  defeated.resize(static_cast<std::size_t>(factionCount), false);
  for (int f = 0; f < factionCount; ++f) {
    // The flag holds for the rest of the run, so a faction that stays defeated is printed once.
    if (defeated[static_cast<std::size_t>(f)] || !game.isFactionDefeated(f)) continue;
    defeated[static_cast<std::size_t>(f)] = true;
    std::printf("defeated %d at frame %d\n", f, world->getFrameCount());
    std::fflush(stdout);
  }
  if (summary) count(game);
}

void DefeatReport::count(const Game &game) {
  const World *world = game.getWorld();
  tallies.resize(static_cast<std::size_t>(world->getFactionCount()));
  for (int f = 0; f < world->getFactionCount(); ++f) {
    const Faction *faction = world->getFaction(f);
    Tally &tally = tallies[static_cast<std::size_t>(f)];
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      // The insert stands last in the test below so that an unfinished unit's id is not recorded;
      // it can then still count on a later pass.
      const Unit *unit = faction->getUnit(i);
      // A unit counts once it stands finished; the starting units count for nothing.
      if (!unit->isAlive() || !unit->isBuilt() || !tally.seen.insert(unit->getId()).second) {
        continue;
      }
      // The first pass records ids without counting. With five finished units at the start and a
      // sixth finished later, only the sixth is tallied.
      if (!started) continue;
      const UnitType *type = unit->getType();
      // One building can raise both counts, while a warrior that is also a worker raises none.
      if (type->isOfClass(ucBuilding)) {
        if (yieldsConsumable(type)) ++tally.farms;
        if (AiRuleBuild::isWarriorProducer(type)) ++tally.producers;
      } else if (type->isOfClass(ucWarrior) && !type->isOfClass(ucWorker)) {
        ++tally.warriors;
      }
    }
  }
  // Set after the loop over the factions, so that the first pass skips the starting units of every
  // faction.
  started = true;
}

void DefeatReport::printSummary(const Game &game) const {
  if (!summary) return;
  const World *world = game.getWorld();
  const Stats *stats = world->getStats();
  // Without an earlier update the tallies are empty and no line is printed.
  for (int f = 0; f < world->getFactionCount() && f < static_cast<int>(tallies.size()); ++f) {
    const Tally &tally = tallies[static_cast<std::size_t>(f)];
    std::printf(
        "summary faction %d harvested %d farms %d producers %d warriors %d upgrades %d kills %d "
        "deaths %d\n",
        f, stats->getResourcesHarvested(f), tally.farms, tally.producers, tally.warriors,
        finishedUpgrades(world->getFaction(f)), stats->getKills(f), stats->getDeaths(f));
  }
  std::fflush(stdout);
}

}  // namespace KorvaneMatchRun
