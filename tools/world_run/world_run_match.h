// A headless match for the world-step tool, its determinism tests and benchmark: content loaded
// from a data folder as the game loads it (tileset, tech tree, map), one faction per named faction
// type on the map's start locations, each topped up with its first walking unit type to a given
// number of units, stepped with World::update and hand-off mode of choice. Every unit can be sent
// to the cell mirrored through the map's centre; later steps of the game add other orders.
//
// The process's settings must exist before a match is made (the tool writes its own); one match
// may live at a time (it installs the process-wide renderer that hands out its game).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/world.h"

namespace Vrell {
namespace Game {
class Game;
}
}  // namespace Vrell

namespace KorvaneTest {
class MatchRenderer;
}

namespace Shared {
namespace Xml {
class XmlTree;
}
}  // namespace Shared

namespace KorvaneWorldRun {

struct WorldRunOptions {
  std::string dataFolder;  // holds techs/, tilesets/ and maps/
  std::string techTree;
  std::string tileset;
  std::string map;  // a map name without extension, in maps/
  std::vector<std::string> factions;
  int frames = 0;
  Vrell::Game::FactionHandOff handOff = Vrell::Game::FactionHandOff::threads;
  int unitsPerFaction = 25;
  // The orders of the run: "mirrored" (every unit to its mirrored cell), "economy" (the
  // economy order set of economy_orders.h) or "skirmish" (world_run_skirmish.h); empty: none, for
  // a caller that gives its own.
  std::string orders = "mirrored";
  // After this frame the run saves itself ("--save-at=F"; 0: never).
  int saveAtFrame = 0;
  // A saved game of a run with the same content and factions ("--resume=<file>"): the match
  // continues it instead of starting afresh (no units are added, no orders given).
  std::string resumeFile;
};

// The pack's own match: tideforge on reedmere and eight_shoals, factionCount factions alternating
// brinefolk and emberkin, each of unitsPerFaction units.
WorldRunOptions packMatchOptions(const std::string &dataFolder, int factionCount,
                                 int unitsPerFaction);

// "threads", "barrier" or "inline"; anything else throws naming the value.
Vrell::Game::FactionHandOff parseHandOff(const std::string &text);
// data folder, tech tree, tileset, map, factions (comma separated), frames, hand-off mode, then
// optionally "--units=N" and "--orders=...". A missing or malformed argument throws with the usage.
WorldRunOptions parseWorldRunArguments(const std::vector<std::string> &args);
std::string worldRunUsage();

// A fresh folder of a run's own below the system's temporary folder (its path ends in "/"),
// removed with everything in it when the run ends. prefix names it ("korvane-world-run").
class RunFolder {
 public:
  explicit RunFolder(const std::string &prefix);
  ~RunFolder();
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;
  std::string path;
};

// The process's settings for a headless run, made in folder (ending in "/"), which then also holds
// the user's settings folder and the loading log: the data folder's shipped settings file, when
// it has one, followed by the run's own lines. No user's settings are read or written.
void useRunSettings(const std::string &folder, const std::string &dataFolder);

// Tops every faction up to unitsPerFaction units of its first walking type, each placed spaced
// within 100 cells of its start; a faction's top-up ends at the first unit that finds no room.
void topUpUnits(Vrell::Game::World &world, int unitsPerFaction);

class WorldRunMatch {
 public:
  explicit WorldRunMatch(const WorldRunOptions &options);
  ~WorldRunMatch();
  WorldRunMatch(const WorldRunMatch &) = delete;
  WorldRunMatch &operator=(const WorldRunMatch &) = delete;

  // Every unit that can move gets an order to its cell mirrored through the map's centre.
  void giveMirroredMoves();
  // The run's order set: what it places before the first frame (the economy's buildings, the
  // skirmish's fighters) and the orders it gives after frame 1. A resumed match does neither:
  // its saved game holds both.
  void prepareOrders();
  void giveFirstFrameOrders();
  // One world frame, then one update of the game's particles (projectiles fly and land), as match
  // play runs them.
  void step();
  uint64_t digest() const;
  Vrell::Game::World &world();
  int unitCount() const;
  // The match as a saved-game file: root "korvane-saved-game", its "Game" node and the world's
  // node beneath. Between frames.
  void save(const std::string &path);
  bool resumed() const { return savedTree != nullptr; }

 private:
  // The saved game being continued; the world reads it while it is initialised.
  std::unique_ptr<Shared::Xml::XmlTree> savedTree;
  std::string orders;
  std::unique_ptr<KorvaneTest::MatchRenderer> renderer;
  // The setting as it was before the match; put back when the match goes.
  bool threadManagerBefore = false;
  std::unique_ptr<Vrell::Game::Game> game;
};

}  // namespace KorvaneWorldRun
