#include "world/world.h"

#include <exception>
#include <limits>
#include <string_view>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"
#include "sound/sound.h"
#include "type_instances/faction.h"
#include "type_instances/faction_thread.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/placement_search.h"
#include "world/unit_updater.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// Every faction numbers its units from its index times this; ids never collide between
// factions (a faction makes far fewer units in a match).
constexpr int unitIdsPerFaction = 100000;
// Cells searched around a start location for room for a starting unit, whatever is asked.
constexpr int startLocationSearchRadius = 100;
// The free margin in cells kept on every side of a unit placed spaced.
constexpr int spacedMargin = 2;
// The capacity of the crowded-start text, as its formatting buffer had.
constexpr std::size_t crowdedStartTextCapacity = 8096;
// The place that a failure of the starting units names: the world's source without extension.
constexpr const char *worldSourceName = "vrell_game/world/world";

void showLoading(const char *key) {
  Logger::getInstance().add(Lang::getInstance().get(key), true);
}

// A failure of the starting units as init raises it once the world is finished: an error that
// carries no stack trace keeps its text; any other gets the place it was caught at.
struct PreparedError {
  std::string text;
  bool keptUnchanged = false;
};

PreparedError prepareCaughtError(const std::exception &caught, Shared::Util::SourceSite site) {
  PreparedError prepared;
  const auto *own = dynamic_cast<const korvane_runtime_error *>(&caught);
  if (own != nullptr && !own->wantStackTrace()) {
    prepared.text = caught.what();
    prepared.keptUnchanged = true;
  } else {
    // The place names the world's source as the peers' logs have always named it.
    site.file = worldSourceName;
    prepared.text =
        Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_SITE_ARGS(site)) +
        "\nerror [" + caught.what() + "]\n";
  }
  if (SystemFlags::isEnabled(SystemFlags::debugError)) {
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", prepared.text.c_str());
  }
  return prepared;
}

// A kept text gets the trace of this place, unless it carries one already (a failure wrapped on
// its way up): the report shows the first trace only.
[[noreturn]] void raisePreparedError(const PreparedError &prepared) {
  const bool carriesTrace =
      prepared.text.find(Shared::Platform::stackTraceHeading) != std::string::npos;
  throw korvane_runtime_error(prepared.text, !prepared.keptUnchanged || carriesTrace);
}

std::string crowdedStartText(const char *format, const std::string &unitTypeName, int factionIndex,
                             const std::string &factionTypeName) {
  std::string text =
      Shared::Util::formatText(format, unitTypeName.c_str(), factionIndex, factionTypeName.c_str());
  if (text.size() >= crowdedStartTextCapacity) text.resize(crowdedStartTextCapacity - 1);
  return text;
}

}  // namespace

World::World()
    : mutexFactionNextUnitId(std::make_unique<Shared::Platform::Mutex>(KORVANE_MUTEX_OWNER_ID)) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  const Config &config = Config::getInstance();
  unitParticlesEnabled = config.getBool("UnitParticles", "true");
  fogOfWarSmoothing = config.getBool("FogOfWarSmoothing");
  fogOfWarSmoothingFrameSkip = config.getInt("FogOfWarSmoothingFrameSkip");
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

World::~World() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  cleanup();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

Faction *World::getFaction(int factionIndex) const {
  if (factionIndex < 0 || factionIndex >= getFactionCount()) {
    throw korvane_runtime_error("factionIndex >= getFactionCount()");
  }
  return factions[factionIndex];
}

const GameSettings *World::getGameSettings() const {
  return game != nullptr ? game->getGameSettings() : nullptr;
}

GameSettings *World::getGameSettings() {
  return game != nullptr ? game->getGameSettings() : nullptr;
}

Shared::Util::Checksum World::loadTileset(const std::vector<std::string> &pathList,
                                          const std::string &tilesetName,
                                          Shared::Util::Checksum *checksum,
                                          LoadedFileList &loadedFileList) {
  Shared::Util::Checksum tilesetChecksum =
      tileset->loadTileset(pathList, tilesetName, checksum, loadedFileList);
  timeFlow.init(tileset.get());
  return tilesetChecksum;
}

Shared::Util::Checksum World::loadTileset(const std::string &dir, Shared::Util::Checksum *checksum,
                                          LoadedFileList &loadedFileList) {
  Shared::Util::Checksum tilesetChecksum;
  tileset->load(dir, checksum, &tilesetChecksum, loadedFileList);
  timeFlow.init(tileset.get());
  return tilesetChecksum;
}

Shared::Util::Checksum World::loadTech(const std::vector<std::string> &pathList,
                                       const std::string &techName,
                                       const std::set<std::string> &factions,
                                       Shared::Util::Checksum *checksum,
                                       LoadedFileList &loadedFileList) {
  // The old tree goes first: a new one resets the process-wide naming of attack boosts.
  techTree.reset();
  techTree = std::make_unique<TechTree>(pathList);
  return techTree->loadTech(techName, factions, checksum, loadedFileList);
}

Shared::Util::Checksum World::loadMap(const std::string &path, Shared::Util::Checksum *checksum) {
  checksum->addFile(path);
  return map.load(path, techTree.get(), tileset.get());
}

Shared::Util::Checksum World::loadScenario(const std::string &path,
                                           Shared::Util::Checksum *checksum,
                                           bool resetCurrentScenario,
                                           const Shared::Xml::XmlNode *rootNode) {
  checksum->addFile(path);
  if (!resetCurrentScenario) return scenario.load(path);
  scenario = Scenario();
  const Shared::Util::Checksum loaded = scenario.load(path);
  // The scripts start with the new scenario's blocks, so it is loaded first. The match has no
  // camera of its own yet; the scripts get none.
  if (scriptManager != nullptr) scriptManager->init(this, nullptr, rootNode);
  return loaded;
}

std::vector<std::string> World::validateFactionTypes() const {
  return techTree != nullptr ? techTree->validateFactionTypes() : std::vector<std::string>();
}

std::vector<std::string> World::validateResourceTypes() const {
  return techTree != nullptr ? techTree->validateResourceTypes() : std::vector<std::string>();
}

void World::init(Game *game, bool createUnits, bool createFactions) {
  try {
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
    emptyExploredCellsCaches();

    this->game = game;
    scriptManager = game != nullptr ? game->getScriptManager() : nullptr;
    const GameSettings *gs = game != nullptr ? game->getGameSettings() : nullptr;
    // A saved game that the world cannot take is refused before anything is restored from it.
    checkLoadWorldNode(gs);
    if (!fogOfWarOverride && gs != nullptr) fogOfWar = gs->getFogOfWar();
    if (loadWorldNode != nullptr) timeFlow.loadGame(loadWorldNode);

    if (createFactions) initFactionTypes(gs);
    initCells(fogOfWar);
    initMap();
    initSplattedTextures();

    if (unitUpdater == nullptr) unitUpdater = std::make_unique<UnitUpdater>();
    unitUpdater->init(game);
    if (loadWorldNode != nullptr) unitUpdater->loadGame(loadWorldNode);

    initMinimap();

    bool caught = false;
    PreparedError prepared;
    try {
      if (createUnits) initUnits();
    } catch (const std::exception &e) {
      caught = true;
      prepared = prepareCaughtError(e, KORVANE_HERE);
    }

    if (loadWorldNode != nullptr) {
      map.loadGame(loadWorldNode, this);
      if (fogOfWar) {
        restoreMinimapFog();
      } else {
        for (int x = 0; x < map.getSurfaceW(); ++x) {
          for (int y = 0; y < map.getSurfaceH(); ++y) {
            SurfaceCell *sc = map.getSurfaceCell(x, y);
            for (int team = 0; team < observerTeamIndex; ++team) sc->setVisible(team, true);
            sc->setExplored(observerTeamIndex, true);
            sc->setVisible(observerTeamIndex, true);
          }
        }
      }
      // The saved flags replaced what the units explored in initUnits.
      forgetExploredMarks();
    }
    // The first frames are drawn before the first world step, and a match resumed while paused
    // takes none: the fog's texture starts where its first computation leads. The units' cached
    // sight is made by their first step, so this computation takes their sight afresh.
    useCachedFogLists = false;
    computeFow(-1);
    useCachedFogLists = true;
    minimap.updateFowTexture(1.0f);
    for (Faction *faction : factions) faction->prepareCloseLookupGrid();

    if (caught) raisePreparedError(prepared);
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  } catch (...) {
    if (loadWorldNode != nullptr) {
      // The restored units' effects wait in the renderer for the game to start; a restore that
      // fails hands them to the game's scope, so that they go with it.
      try {
        Renderer::getInstance().manageDeferredParticleSystems();
      } catch (const std::exception &) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

void World::initFactionTypes(const GameSettings *gs) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameLoadingFactionTypes");
  if (gs == nullptr) throw korvane_runtime_error("gs == NULL");
  if (gs->getFactionCount() > map.getMaxPlayers()) {
    throw korvane_runtime_error("This map only supports " + std::to_string(map.getMaxPlayers()) +
                                " players, factionCount is " +
                                std::to_string(gs->getFactionCount()));
  }
  stats.init(gs->getFactionCount(), gs->getThisFactionIndex(), gs->getDescription(), gs->getTech());

  thisFactionIndex = gs->getThisFactionIndex();
  for (int i = 0; i < gs->getFactionCount(); ++i) factions.push_back(new Faction());
  for (int i = 0; i < getFactionCount(); ++i) {
    const uint32_t slot = static_cast<uint32_t>(i);
    // Throws for a slot outside 0 to 7; a slot inside holds a name.
    const std::string factionTypeName = gs->getFactionTypeName(slot);
    const FactionType *ft =
        techTree != nullptr ? techTree->getTypeByName(factionTypeName) : nullptr;
    if (ft == nullptr) throw korvane_runtime_error("ft == NULL");

    Faction *faction = factions[static_cast<std::size_t>(i)];
    faction->init(ft, gs->getFactionControl(slot), techTree.get(), game, i, gs->getTeam(slot),
                  gs->getStartLocationIndex(slot), i == thisFactionIndex, gs->getDefaultResources(),
                  loadWorldNode);

    PlayerStats *player = stats.getPlayer(i);
    player->teamIndex = gs->getTeam(slot);
    player->factionTypeName = formatNameForDisplay(factionTypeName);
    player->personalityType = ft->getPersonalityType();
    player->control = gs->getFactionControl(slot);
    // The slot's index counts tenths from 0.5.
    player->resourceMultiplier =
        static_cast<float>(gs->getResourceMultiplierIndex(slot) + 5) * 0.1f;
    player->playerName = gs->getNetworkPlayerName(slot);
    if (const Shared::Graphics::Texture2D *texture = faction->getTexture()) {
      player->playerColor = texture->getPixmap()->getPixel3f(0, 0);
    }
  }

  if (Config::getInstance().getBool("EnableNewThreadManager", "false")) {
    // A faction without a worker has nothing to wait for; the controller would dereference its
    // entry and count a report that never comes.
    std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
    for (const Faction *faction : factions) {
      if (FactionThread *worker = faction->getWorkerThread()) workers.push_back(worker);
    }
    masterController.setSlaves(workers);
  }

  if (loadWorldNode != nullptr) restoreSavedWorldValues();
  if (!factions.empty()) thisTeamIndex = getFaction(thisFactionIndex)->getTeam();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::initCells(bool fogOfWar) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameLoadingStateCells");
  const GameSettings *gs = getGameSettings();
  // A match may start with the map explored.
  const bool startExplored = gs != nullptr && (gs->getFlagTypes1() & 0x01u) != 0;
  const int surfaceW = map.getSurfaceW();
  const int surfaceH = map.getSurfaceH();
  // The fog texture spans the next powers of two.
  int w2 = 1;
  while (w2 < surfaceW) w2 *= 2;
  int h2 = 1;
  while (h2 < surfaceH) h2 *= 2;
  for (int x = 0; x < surfaceW; ++x) {
    for (int y = 0; y < surfaceH; ++y) {
      SurfaceCell *sc = map.getSurfaceCell(x, y);
      if (sc->getObject() != nullptr) sc->getObject()->initParticles();
      sc->setFogTexCoord(Vec2f(static_cast<float>(x) / static_cast<float>(w2 - 1),
                               static_cast<float>(y) / static_cast<float>(h2 - 1)));
      for (int team = 0; team < observerTeamIndex; ++team) {
        sc->setExplored(team, startExplored);
        sc->setVisible(team, !fogOfWar);
      }
      sc->setExplored(observerTeamIndex, true);
      sc->setVisible(observerTeamIndex, true);
    }
  }
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::initSplattedTextures() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  for (int x = 0; x < map.getSurfaceW() - 1; ++x) {
    for (int y = 0; y < map.getSurfaceH() - 1; ++y) {
      SurfaceCell *sc00 = map.getSurfaceCell(x, y);
      const SurfaceCell *sc10 = map.getSurfaceCell(x + 1, y);
      const SurfaceCell *sc01 = map.getSurfaceCell(x, y + 1);
      const SurfaceCell *sc11 = map.getSurfaceCell(x + 1, y + 1);
      Vec2f coord;
      Shared::Graphics::Texture2D *texture = nullptr;
      tileset->assignSurfaceTexture(sc00->getSurfaceType(), sc10->getSurfaceType(),
                                    sc01->getSurfaceType(), sc11->getSurfaceType(), coord, texture,
                                    x, y);
      sc00->setSurfaceTexCoord(coord);
      sc00->setSurfaceTexture(texture);
    }
  }
}

void World::initMap() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  map.init(tileset.get());
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::initMinimap() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  const GameSettings *gs = getGameSettings();
  minimap.init(map.getW(), map.getH(), this, gs != nullptr && gs->getFogOfWar());
  showLoading("LogScreenGameLoadingMinimapSurface");
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::initUnits() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameLoadingGenerateGameElements");
  bool caught = false;
  PreparedError prepared;
  try {
    if (loadWorldNode == nullptr) {
      const GameSettings *gs = getGameSettings();
      for (Faction *faction : factions) {
        const FactionType *ft = faction->getType();
        // Placing units only fills the map: the faction's placements go on one from another.
        PlacementSearch startSearch;
        for (int i = 0; i < ft->getStartingUnitCount(); ++i) {
          const UnitType *unitType = ft->getStartingUnit(i);
          for (int n = 0; n < ft->getStartingUnitAmount(i); ++n) {
            if (gs != nullptr && gs->getPathFinderType() != 0) {
              // A setting the match cannot play, not a fault of the code: no stack trace.
              throw korvane_runtime_error("detected unsupported pathfinder type!", true);
            }
            Unit *unit = new Unit(getNextUnitId(faction), new UnitPathBasic(), Vec2i(0, 0),
                                  unitType, faction, &map, 0);
            placeUnitAtLocation(map.getStartLocation(faction->getStartLocationIndex()),
                                startLocationSearchRadius, unit, true, &startSearch);
          }
        }
        faction->limitResourcesToStore();
      }
    } else {
      // Every unit of the saved game exists now: the boosts find their sources.
      for (Faction *faction : factions) {
        for (int i = 0; i < faction->getUnitCount(); ++i) {
          faction->getUnit(i)->linkLoadedAttackBoosts(this);
        }
      }
      refreshAllUnitExplorations();
    }
  } catch (const std::exception &e) {
    caught = true;
    prepared = prepareCaughtError(e, KORVANE_HERE);
  }
  map.computeNormals();
  map.computeInterpolatedHeights();
  if (caught) raisePreparedError(prepared);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::placeUnitAtLocation(const Vec2i &location, int, Unit *unit, bool spaced,
                                PlacementSearch *batch) {
  if (placeUnit(location, startLocationSearchRadius, unit, spaced, batch)) {
    unit->create(true);
    unit->born(nullptr);
    if (unit->getType()->hasSkillClass(scBeBuilt)) map.flattenTerrain(unit);
    KORVANE_TRACE(SystemFlags::debugUnitCommands, " unit created for unit [%s]\n",
                  unit->toString().c_str());
    return;
  }
  const std::string unitTypeName = unit->getType()->getName(false);
  const std::string factionTypeName = unit->getFaction()->getType()->getName(false);
  const int factionIndex = unit->getFaction()->getIndex();
  delete unit;
  throw korvane_runtime_error(crowdedStartText(
      "Unit: [%s] can't be placed, this error is caused because there\nis not enough room to put "
      "all units near their start location.\nmake a better/larger map. Faction: #%d name: [%s]",
      unitTypeName, factionIndex, factionTypeName));
}

bool World::placeUnit(const Vec2i &pos, int radius, Unit *unit, bool spaced,
                      PlacementSearch *batch) {
  if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
  const int size = unit->getType()->getSize();
  const int field = unit->getCurrField();
  // Each ring tries only the sites that the smaller squares before it did not: those were all
  // taken, and nothing changes the map during the search.
  PlacementSearch single;
  PlacementSearch &search = batch != nullptr ? *batch : single;
  search.aimAt(pos, size, field, spaced);
  for (; search.getRing() < radius; search.advance()) {
    const Vec2i candidate = pos + search.getOffset();
    const bool free =
        spaced ? map.isFreeCells(Vec2i(candidate.x - spacedMargin, candidate.y - spacedMargin),
                                 size + 2 * spacedMargin, field)
               : map.isFreeCells(candidate, size, field);
    if (free) {
      unit->setPos(candidate);
      unit->setMeetingPos(Vec2i(candidate.x - 1, candidate.y - 1));
      return true;
    }
  }
  return false;
}

int World::getNextUnitId(const Faction *faction) {
  ScopedMutexLock lock(mutexFactionNextUnitId.get(), KORVANE_MUTEX_OWNER_ID);
  const int index = faction->getIndex();
  auto entry = FactionNextUnitId.find(index);
  if (entry == FactionNextUnitId.end()) {
    entry = FactionNextUnitId.emplace(index, index * unitIdsPerFaction).first;
  }
  // A saved game may hold any count: the ids end below the largest int rather than wrap round.
  if (entry->second == std::numeric_limits<int>::max()) {
    throw korvane_runtime_error("No unit id is left for faction " + std::to_string(index));
  }
  return entry->second++;
}

std::map<int, int> World::getFactionNextUnitIds() {
  ScopedMutexLock lock(mutexFactionNextUnitId.get(), KORVANE_MUTEX_OWNER_ID);
  return FactionNextUnitId;
}

void World::initUnitsForScenario() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameLoadingGenerateGameElements");
  for (Faction *faction : factions) {
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      if (!placeUnit(map.getStartLocation(faction->getStartLocationIndex()),
                     startLocationSearchRadius, unit, true)) {
        throw korvane_runtime_error(
            "Unit: " + unit->getType()->getName(false) +
            " can't be placed, this error is caused because there\nis not enough room to put all "
            "units near their start location.\nmake a better/larger map. Faction: #" +
            std::to_string(faction->getIndex()) + " name: " + faction->getType()->getName(false));
      }
      map.putUnitCells(unit, unit->getPos());
      unit->setCurrSkill(scStop);
      if (unit->getType()->hasSkillClass(scBeBuilt)) map.flattenTerrain(unit);
      KORVANE_TRACE(SystemFlags::debugUnitCommands, " unit created for unit [%s]\n",
                    unit->toString().c_str());
    }
  }
  map.computeNormals();
  map.computeInterpolatedHeights();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::emptyExploredCellsCaches() {
  ExploredCellsLookupItemCache.clear();
  exploredCellsCacheAges.clear();
}

void World::deleteFactions() {
  waitForFactionWorkersToLeaveFrames();
  for (Faction *faction : factions) faction->end();
  masterController.clearSlaves(true);
  for (Faction *faction : factions) delete faction;
  factions.clear();
}

void World::end() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameUnLoadingWorld");
  emptyExploredCellsCaches();
  deleteFactions();
  fogOfWarOverride = false;
  fogOfWarOverrideValue = -1;
  map.end();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::endScenario() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  showLoading("LogScreenGameUnLoadingWorld");
  emptyExploredCellsCaches();
  fogOfWarOverride = false;
  fogOfWarOverrideValue = -1;
  map.end();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::cleanup() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  emptyExploredCellsCaches();
  deleteFactions();
  techTree.reset();
  staticSounds.clear();
  streamingSounds.clear();
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void World::clearTileset() {
  // The map's objects point into the old tileset's object types; the restart loads both anew.
  tileset = std::make_unique<Tileset>();
}

const UnitType *World::findUnitTypeById(const FactionType *factionType, int id) const {
  if (factionType == nullptr) throw korvane_runtime_error("factionType == NULL");
  for (int i = 0; i < factionType->getUnitTypeCount(); ++i) {
    const UnitType *unitType = factionType->getUnitType(i);
    if (unitType->getId() == id) return unitType;
  }
  return nullptr;
}

Unit *World::findUnitById(int id) const {
  for (const Faction *faction : factions) {
    if (Unit *unit = faction->findUnit(id)) return unit;
  }
  return nullptr;
}

}  // namespace Game
}  // namespace Vrell
