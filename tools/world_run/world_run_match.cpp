/*
 * Builds a match without a display and steps it frame by frame, from options parsed off a command
 * line or filled in by packMatchOptions. useRunSettings has to run first, since the match's
 * constructor reads and changes the process settings. That constructor loads the content,
 * initialises the world, and either continues a saved game or tops the factions up with walking
 * units. The caller drives the rest in order: prepareOrders before the first frame,
 * giveFirstFrameOrders after it, step for each frame, and save between frames.
 */
#include "world_run/world_run_match.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "facilities/logger.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "match_kit/match_renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/checksum.h"
#include "util/properties.h"
#include "world/placement_search.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_skirmish.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace KorvaneWorldRun {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using namespace Vrell::Game;

namespace {

// Cells searched around a start location for room for a unit of the top-up.
constexpr int placementRadius = 100;
// Arguments before the optional ones.
constexpr std::size_t requiredArguments = 7;

// Zero passes despite the name; a caller that can't take it checks for itself. Empty text needs
// its own test because strtol then leaves end on the terminator, just as after a full parse. In
// "12x" it stops at the x and the value is refused. The upper limit keeps the result within int,
// and a number too long for strtol is clamped to a value that is refused too.
int parsePositive(const std::string &text, const char *what) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 100000000) {
    throw korvane_runtime_error(std::string("Invalid ") + what + " [" + text + "]\n" +
                                worldRunUsage());
  }
  return static_cast<int>(value);
}

// "a,b" gives two names and "a,,b" throws, but a trailing comma as in "a," is accepted, since
// getline finds nothing left to read after it. Empty text gives an empty list, which the argument
// parser turns into its own error.
std::vector<std::string> splitNames(const std::string &text) {
  std::vector<std::string> names;
  std::stringstream stream(text);
  std::string name;
  while (std::getline(stream, name, ',')) {
    if (name.empty()) throw korvane_runtime_error("Empty faction name in [" + text + "]\n");
    names.push_back(name);
  }
  return names;
}

// The faction type's first unit type that walks, in its order; none when none does.
const UnitType *walkerOf(const FactionType *type) {
  for (int i = 0; i < type->getUnitTypeCount(); ++i) {
    const UnitType *unitType = type->getUnitType(i);
    if (unitType->getFirstCommandTypeOfClass(ccMove) != nullptr) return unitType;
  }
  return nullptr;
}

}  // namespace

std::string worldRunUsage() {
  return "usage: korvane_world_run <data folder> <tech tree> <tileset> <map> <faction,faction,...> "
         "<frames> <threads|barrier|inline> [--units=N] [--orders=mirrored|economy|skirmish] "
         "[--save-at=F] [--resume=<file>]\n";
}

RunFolder::RunFolder(const std::string &prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer, and the X's must be the last characters; the slash is added afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw korvane_runtime_error("Cannot make a temporary folder");
  }
  path = pattern + "/";
}

RunFolder::~RunFolder() {
  std::error_code ignored;
  // The overload taking an error code reports a failure instead of throwing, which a destructor
  // must not do.
  std::filesystem::remove_all(path, ignored);
}

void useRunSettings(const std::string &folder, const std::string &dataFolder) {
  {
    // The block closes the stream, so the settings are written out before Config is asked for
    // below.
    std::ofstream ini(folder + "vrell.ini");
    ini << std::ifstream(dataFolder + "vrell.ini").rdbuf();
    // A data folder without a settings file leaves the stream failed; the run's lines follow.
    ini.clear();
    // The leading newline keeps the first setting on a line of its own when the copied file does
    // not end in one.
    ini << "\nUserData_Root=" << folder << "user/\n"
        << "FactoryGraphics=OpenGL\nConsoleMaxLines=10\nConsoleMaxLinesStored=200\n"
        << "ConsoleTimeout=20\n"
        << "FogOfWarSmoothing=true\nFogOfWarSmoothingFrameSkip=3\nDayTime=1000\n";
  }
  Shared::Util::Properties::setApplicationPath(folder + "korvane");
  Config::getInstance();
  Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
  Logger::getInstance().setFile(folder + "loading.log");
  Shared::Platform::RuntimeFlags::headless = true;
}

WorldRunOptions packMatchOptions(const std::string &dataFolder, int factionCount,
                                 int unitsPerFaction) {
  WorldRunOptions options;
  options.dataFolder = dataFolder;
  options.techTree = "tideforge";
  options.tileset = "reedmere";
  options.map = "eight_shoals";
  for (int i = 0; i < factionCount; ++i) {
    options.factions.push_back(i % 2 == 0 ? "brinefolk" : "emberkin");
  }
  options.unitsPerFaction = unitsPerFaction;
  return options;
}

FactionHandOff parseHandOff(const std::string &text) {
  if (text == "threads") return FactionHandOff::threads;
  if (text == "barrier") return FactionHandOff::barrier;
  if (text == "inline") return FactionHandOff::inlineWalk;
  throw korvane_runtime_error("Unknown hand-off mode [" + text + "]\n" + worldRunUsage());
}

WorldRunOptions parseWorldRunArguments(const std::vector<std::string> &args) {
  if (args.size() < requiredArguments) {
    throw korvane_runtime_error("Missing arguments\n" + worldRunUsage());
  }
  WorldRunOptions options;
  options.dataFolder = args[0];
  // Later paths are built by plain joining, so the slash is needed. An empty folder stays empty,
  // because a slash alone would point at the root.
  if (!options.dataFolder.empty() && options.dataFolder.back() != '/') options.dataFolder += '/';
  options.techTree = args[1];
  options.tileset = args[2];
  options.map = args[3];
  options.factions = splitNames(args[4]);
  if (options.factions.empty()) throw korvane_runtime_error("No factions\n" + worldRunUsage());
  options.frames = parsePositive(args[5], "frame count");
  options.handOff = parseHandOff(args[6]);
  for (std::size_t i = requiredArguments; i < args.size(); ++i) {
    const std::string units = "--units=";
    const std::string orders = "--orders=";
    const std::string saveAt = "--save-at=";
    const std::string resume = "--resume=";
    // rfind with position 0 is a prefix test. When an option is repeated the last one wins, and a
    // "--resume=" with no file falls through to the unknown-argument error.
    if (args[i].rfind(saveAt, 0) == 0) {
      options.saveAtFrame = parsePositive(args[i].substr(saveAt.size()), "save frame");
      // Zero is how the options say that no save is wanted, so it can't be asked for as a frame.
      if (options.saveAtFrame == 0) {
        throw korvane_runtime_error("Invalid save frame [0]\n" + worldRunUsage());
      }
    } else if (args[i].rfind(resume, 0) == 0 && args[i].size() > resume.size()) {
      options.resumeFile = args[i].substr(resume.size());
    } else if (args[i].rfind(units, 0) == 0) {
      options.unitsPerFaction = parsePositive(args[i].substr(units.size()), "unit count");
    } else if (args[i].rfind(orders, 0) == 0 && (args[i].substr(orders.size()) == "mirrored" ||
                                                 args[i].substr(orders.size()) == "economy" ||
                                                 args[i].substr(orders.size()) == "skirmish")) {
      options.orders = args[i].substr(orders.size());
    } else {
      throw korvane_runtime_error("Unknown argument [" + args[i] + "]\n" + worldRunUsage());
    }
  }
  return options;
}

// The renderer is installed before the game is made and gets its game pointer before content
// loads; the hand-off mode and any saved node are set before init, which runs with both in place.
// A faction's position in the options serves as its slot, team and start location alike, so no two
// share a team.
WorldRunMatch::WorldRunMatch(const WorldRunOptions &options)
    : orders(options.orders), renderer(std::make_unique<KorvaneTest::MatchRenderer>()) {
  GameSettings gs;
  gs.setMap(options.map);
  gs.setTileset(options.tileset);
  gs.setTech(options.techTree);
  gs.setDescription("world run");
  const int factionCount = static_cast<int>(options.factions.size());
  gs.setFactionCount(factionCount);
  gs.setThisFactionIndex(0);
  gs.setDefaultUnits(true);
  gs.setDefaultResources(true);
  gs.setFogOfWar(true);
  for (int i = 0; i < factionCount; ++i) {
    const uint32_t slot = static_cast<uint32_t>(i);
    gs.setFactionTypeName(slot, options.factions[slot]);
    gs.setFactionControl(slot, ctCpu);
    gs.setTeam(slot, i);
    gs.setStartLocationIndex(slot, i);
    gs.setResourceMultiplierIndex(slot, 5);
    gs.setNetworkPlayerName(slot, "player " + std::to_string(i));
  }

  Renderer::replaceInstance(renderer.get());
  game = std::make_unique<Game>(nullptr, gs);
  renderer->game = game.get();
  World &w = *game->getWorld();
  // The barrier needs the workers registered as the factions are made.
  threadManagerBefore = Config::getInstance().getBool("EnableNewThreadManager", "false");
  Config::getInstance().setBool("EnableNewThreadManager",
                                options.handOff == FactionHandOff::barrier, true);
  w.setFactionHandOff(options.handOff);

  Shared::Util::Checksum checksum;
  LoadedFileList files;
  std::set<std::string> factionNames(options.factions.begin(), options.factions.end());
  w.loadTileset({options.dataFolder + "tilesets"}, options.tileset, &checksum, files);
  w.loadTech({options.dataFolder + "techs"}, options.techTree, factionNames, &checksum, files);
  w.loadMap(options.dataFolder + "maps/" + options.map + ".kvq", &checksum);
  if (!options.resumeFile.empty()) {
    // Filling this member is also what makes resumed() true, which skips the top-up here and the
    // order functions later. The file must hold a Game node with a World node beneath it.
    savedTree = std::make_unique<Shared::Xml::XmlTree>(Shared::Xml::xmlEngineRapidXml);
    savedTree->load(options.resumeFile, Shared::Xml::TagReplacementMap(), false, true);
    w.setLoadWorldNode(savedTree->getRootNode()->getChild("Game")->getChild("World"));
  }
  w.init(game.get(), true, true);
  w.setLoadWorldNode(nullptr);
  if (resumed()) {
    // The restored units' effects join the game's particles, as the match does when it starts.
    renderer->manageDeferredParticleSystems();
    return;
  }

  topUpUnits(w, options.unitsPerFaction);
}

// Units the faction already has count whatever their type: with 9 starting units and a target of
// 25, up to 16 walkers are added. A target at or below the present count adds none.
void topUpUnits(World &world, int unitsPerFaction) {
  for (int f = 0; f < world.getFactionCount(); ++f) {
    Faction *faction = world.getFaction(f);
    const UnitType *walker = walkerOf(faction->getType());
    if (walker == nullptr) continue;
    const Vec2i start = world.getMap()->getStartLocation(faction->getStartLocationIndex());
    // Only placements fill the map meanwhile: each search goes on where the last one stopped.
    PlacementSearch search;
    while (faction->getUnitCount() < unitsPerFaction) {
      auto unit = std::make_unique<Unit>(world.getNextUnitId(faction), new UnitPathBasic(),
                                         Vec2i(0, 0), walker, faction, world.getMap(), 0);
      // A failed search ends this faction's loop, and unique_ptr destroys the unit that found no
      // room. A placed unit is released so that it outlives the loop turn.
      if (!world.placeUnit(start, placementRadius, unit.get(), true, &search)) break;
      Unit *placed = unit.release();
      placed->create(true);
      placed->born(nullptr);
    }
  }
}

WorldRunMatch::~WorldRunMatch() {
  // The game goes first, while its renderer is still installed and the thread setting still
  // stands. Left to member destruction it would go after this body had already changed both.
  game.reset();
  Config::getInstance().setBool("EnableNewThreadManager", threadManagerBefore, true);
  Renderer::replaceInstance(nullptr);
}

void WorldRunMatch::save(const std::string &path) {
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("korvane-saved-game");
  world().saveGame(tree.getRootNode()->addChild("Game"));
  tree.save(path);
}

void WorldRunMatch::step() {
  world().update();
  renderer->updateParticleManager(Shared::Graphics::rsGame);
}

uint64_t WorldRunMatch::digest() const {
  return game->getWorld()->computeDigest();
}

World &WorldRunMatch::world() {
  return *game->getWorld();
}

int WorldRunMatch::unitCount() const {
  const World &w = *game->getWorld();
  int count = 0;
  for (int f = 0; f < w.getFactionCount(); ++f) count += w.getFaction(f)->getUnitCount();
  return count;
}

void WorldRunMatch::prepareOrders() {
  if (resumed()) return;
  if (orders == "economy") placeEconomyBuildings(world());
  if (orders == "skirmish") placeSkirmishFighters(world());
}

// A name outside these three gives no orders and raises no error; the argument parser has already
// refused unknown names from the command line.
void WorldRunMatch::giveFirstFrameOrders() {
  if (resumed()) return;
  if (orders == "economy") {
    giveEconomyOrders(world());
  } else if (orders == "skirmish") {
    giveSkirmishOrders(world());
  } else if (orders == "mirrored") {
    giveMirroredMoves();
  }
}

void WorldRunMatch::giveMirroredMoves() {
  World &w = world();
  const Map *map = w.getMap();
  for (int f = 0; f < w.getFactionCount(); ++f) {
    Faction *faction = w.getFaction(f);
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      const CommandType *move = unit->getType()->getFirstCommandTypeOfClass(ccMove);
      if (move == nullptr || !unit->isOperative()) continue;
      const Vec2i pos = unit->getPos();
      // The last cell is one less than the size, hence the 1: on a map 64 wide and 32 high, (10,
      // 5) becomes (53, 26), and mirroring that leads back.
      const Vec2i mirrored(map->getW() - 1 - pos.x, map->getH() - 1 - pos.y);
      unit->giveCommand(new Command(move, mirrored));
    }
  }
}

}  // namespace KorvaneWorldRun
