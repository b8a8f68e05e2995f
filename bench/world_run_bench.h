// A world_run match over the repository's pack for the world-step benchmarks: its settings in the
// benchmark's scratch folder, its order set placed before the first frame and given after frame 1
// as the tool runs them, and each frame timed.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "game/script_manager.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world_run/world_run_match.h"

namespace KorvaneBench {

// True when the program was asked for a brief run (a --benchmark_min_time below half a second, as
// CI gives to prove that each benchmark runs): the long matches then play a short window of a
// small match, so that the proof costs seconds. Read from the command line itself, which the
// benchmark library's own main does not hand on.
inline bool briefRun() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string flag = "--benchmark_min_time=";
  std::string arg;
  while (std::getline(cmdline, arg, '\0')) {
    if (arg.rfind(flag, 0) == 0) return std::strtod(arg.c_str() + flag.size(), nullptr) < 0.5;
  }
  return false;
}

// The pack's match (tideforge on reedmere, factions alternating brinefolk and emberkin) of
// factionCount factions of unitsPerFaction units with the order set, on map (empty: the pack's
// eight_shoals), the faction hand-off as given.
inline KorvaneWorldRun::WorldRunOptions packRunOptions(int factionCount, int unitsPerFaction,
                                                       const std::string &map,
                                                       const std::string &orders,
                                                       Vrell::Game::FactionHandOff handOff) {
  const std::string dataFolder = std::string(KORVANE_SOURCE_DIR) + "/";
  KorvaneWorldRun::WorldRunOptions options =
      KorvaneWorldRun::packMatchOptions(dataFolder, factionCount, unitsPerFaction);
  if (!map.empty()) options.map = map;
  options.orders = orders;
  options.handOff = handOff;
  return options;
}

class BenchWorldRun {
 public:
  // The settings are the process's: one run may live at a time.
  BenchWorldRun(const std::string &name, const KorvaneWorldRun::WorldRunOptions &options)
      : scratch(name) {
    KorvaneWorldRun::useRunSettings(scratch.file(""), options.dataFolder);
    match = std::make_unique<KorvaneWorldRun::WorldRunMatch>(options);
    match->prepareOrders();
  }

  // One world frame, the first followed by the order set's orders; returns its milliseconds.
  double step() {
    const double startCpu = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    match->step();
    const double millis = secondsSince(start) * 1000.0;
    cpuMillis = (threadCpuSeconds() - startCpu) * 1000.0;
    if (++frame == 1) match->giveFirstFrameOrders();
    return millis;
  }
  // The processor time of the calling thread in the last step, in milliseconds: with the hand-off
  // inline, all of the frame's work.
  double lastStepCpuMillis() const { return cpuMillis; }
  void stepTo(int lastFrame) {
    while (frame < lastFrame) step();
  }

  KorvaneWorldRun::WorldRunMatch &run() { return *match; }
  Vrell::Game::World &world() { return match->world(); }
  int frameCount() const { return frame; }

 private:
  ScratchDir scratch;
  std::unique_ptr<KorvaneWorldRun::WorldRunMatch> match;
  int frame = 0;
  double cpuMillis = 0.0;
};

// Feeds the match for as long as it runs: the topped-up units outnumber what any faction's store
// holds in food (one grain a unit every 20 s against 150 to start and a store of 500), so every
// faction's hunger is switched off (the scripts' consume modifier): the food is still spent, but a
// shortfall takes no hit points. False when the match has no scripts to switch it off with.
inline bool feedMatch(Vrell::Game::World &world) {
  Vrell::Game::ScriptManager *scripts = world.getScriptManager();
  if (scripts == nullptr) return false;
  for (int f = 0; f < world.getFactionCount(); ++f) {
    scripts->getPlayerModifiers(f)->setConsumeEnabled(false);
  }
  return true;
}

// Gives every operative unit the order set left without a command one: a unit that moves attacks
// its way to its cell mirrored through the map's centre (moves there when it cannot attack), a
// tower guards where it stands. Returns the units that took no order (buildings without either).
inline int orderIdleUnits(Vrell::Game::World &world) {
  using namespace Vrell::Game;
  const Map *map = world.getMap();
  int idle = 0;
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      if (!unit->isOperative() || unit->getCommandSize() > 0) continue;
      const UnitType *type = unit->getType();
      const Shared::Graphics::Vec2i pos = unit->getPos();
      const Shared::Graphics::Vec2i mirrored(map->getW() - 1 - pos.x, map->getH() - 1 - pos.y);
      if (type->getFirstCommandTypeOfClass(ccMove) != nullptr) {
        const CommandType *attack = type->getFirstCommandTypeOfClass(ccAttack);
        unit->giveCommand(new Command(
            attack != nullptr ? attack : type->getFirstCommandTypeOfClass(ccMove), mirrored));
      } else if (const CommandType *guard = type->getFirstCommandTypeOfClass(ccAttackStopped)) {
        unit->giveCommand(new Command(guard, Shared::Graphics::Vec2i(0, 0)));
      } else {
        ++idle;
      }
    }
  }
  return idle;
}

// Watches a match between its frames: the units that starved, the factions that ran out of food
// while their hunger was on (the next consumption takes hit points), and the route searches,
// counted from the routes the units hold (a search sets a unit's route anew or, finding none,
// raises its block count), so a search that gives back the route the unit already walked goes
// uncounted: the count is a floor. Looking costs the frames nothing: it runs between them.
class MatchWatch {
 public:
  // After each frame; searches are counted only while counting is true (the timed window).
  void observe(const Vrell::Game::World &world, bool counting) {
    using namespace Vrell::Game;
    alive = 0;
    ScriptManager *scripts = world.getScriptManager();
    const TechTree *tech = world.getTechTree();
    for (int f = 0; f < world.getFactionCount(); ++f) {
      const Faction *faction = world.getFaction(f);
      const bool hungerOn =
          scripts == nullptr || scripts->getPlayerModifiers(f)->getConsumeEnabled();
      for (int r = 0; hungerOn && r < tech->getResourceTypeCount(); ++r) {
        const ResourceType *type = tech->getResourceType(r);
        if (type->getClass() != rcConsumable) continue;
        const Resource *stock = faction->getResource(type);
        if (stock != nullptr && stock->getAmount() <= 0) hungryFactions.insert(f);
      }
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        if (unit->getCauseOfDeath() == ucodStarvedResource) starvedUnits.insert(unit->getId());
        if (!unit->isAlive()) continue;
        ++alive;
        const UnitPathInterface *path = unit->getPath();
        if (path == nullptr) continue;
        Route now{path->getQueue(), path->getBlockCount()};
        const auto former = routes.find(unit->getId());
        if (former != routes.end() && counting &&
            (now.blockCount > former->second.blockCount ||
             !isTail(now.cells, former->second.cells))) {
          ++searchCount;
        }
        routes[unit->getId()] = std::move(now);
      }
    }
  }
  int aliveUnits() const { return alive; }
  int starved() const { return static_cast<int>(starvedUnits.size()); }
  int hungry() const { return static_cast<int>(hungryFactions.size()); }
  long long searches() const { return searchCount; }

 private:
  struct Route {
    std::vector<Shared::Graphics::Vec2i> cells;
    int blockCount = 0;
  };
  // True when cells is what is left of former after steps taken along it.
  static bool isTail(const std::vector<Shared::Graphics::Vec2i> &cells,
                     const std::vector<Shared::Graphics::Vec2i> &former) {
    return cells.size() <= former.size() &&
           std::equal(cells.begin(), cells.end(),
                      former.end() - static_cast<std::ptrdiff_t>(cells.size()));
  }
  std::unordered_map<int, Route> routes;
  std::set<int> starvedUnits;
  std::set<int> hungryFactions;
  long long searchCount = 0;
  int alive = 0;
};

// A match kept for the whole process: its workers and units outlive the benchmark's own objects.
template <typename Match>
Match &keptMatch() {
  static Match *instance = new Match();
  return *instance;
}

}  // namespace KorvaneBench
