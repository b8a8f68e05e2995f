// A world_run match over the repository's pack for the world-step benchmarks: its settings in the
// benchmark's scratch folder and the faction hand-off on worker threads, as a match runs.
#pragma once

#include <memory>
#include <string>

#include "bench_support.h"
#include "world_run/world_run_match.h"

namespace KorvaneBench {

// An empty map name keeps the pack match's own map.
inline std::unique_ptr<KorvaneWorldRun::WorldRunMatch> openWorldRunMatch(const ScratchDir &scratch,
                                                                         int factionCount,
                                                                         int unitsPerFaction,
                                                                         const std::string &map) {
  const std::string dataFolder = std::string(KORVANE_SOURCE_DIR) + "/";
  KorvaneWorldRun::useRunSettings(scratch.file(""), dataFolder);
  KorvaneWorldRun::WorldRunOptions options =
      KorvaneWorldRun::packMatchOptions(dataFolder, factionCount, unitsPerFaction);
  if (!map.empty()) options.map = map;
  options.handOff = Vrell::Game::FactionHandOff::threads;
  return std::make_unique<KorvaneWorldRun::WorldRunMatch>(options);
}

}  // namespace KorvaneBench
