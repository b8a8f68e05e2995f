// The state of one running game: the map, the tileset, the tech tree, the scenario, the factions
// with their units, the unit updater, the statistics, the world's random generator, the frame
// count, the fog-of-war state and the local player's faction and team. The match constructs it,
// fills it through the loaders (tileset, tech tree, map, scenario), initialises it, steps it once
// per world frame and unloads it. Main thread only, but for the next-unit-id table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/scenario.h"
#include "game/stats.h"
#include "graphics/vec.h"
#include "platform/sdl/master_slave_thread_controller.h"
#include "platform/sdl/mutex.h"
#include "types/type_loading.h"
#include "util/checksum.h"
#include "util/random_gen.h"
#include "world/cell_position_hash.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/tileset.h"
#include "world/time_flow.h"
#include "world/water_effects.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
namespace Sound {
class StaticSound;
class StrSound;
}  // namespace Sound
}  // namespace Shared

namespace Vrell {
namespace Game {

class Faction;
class FactionType;
class ResourceType;
class FogOfWarSkillType;
class Game;
class GameSettings;
class PlacementSearch;
class ScriptManager;
class TechTree;
class Unit;
class UnitType;
class UnitUpdater;
struct PendingBuild;

// The surface cells that exploreCells marks for one position and sight range, whatever the team.
struct ExploredCellsLookupItem {
  int age = 0;  // the key of the entry's age in exploredCellsCacheAges
  std::vector<SurfaceCell *> exploredSurfaceCells;
  std::vector<SurfaceCell *> visibleSurfaceCells;
  // Bit t: team t has marked the explored cells already. Explored flags only grow while a match
  // runs, so a standing unit's hit then marks its visible cells alone.
  uint32_t exploredMarkedTeams = 0;
};

// Who stored a cache entry: the position, the sight range and the team of that call.
struct ExploredCellsCacheKey {
  Shared::Graphics::Vec2i pos;
  int sightRange = 0;
  int teamIndex = 0;
};

// How the world step hands a frame to the faction workers before its main pass.
enum class FactionHandOff {
  // The setting "EnableNewThreadManager" picks barrier (on) or threads (off), read every frame.
  fromSettings,
  // Each faction's worker signalled in turn and awaited.
  threads,
  // The master controller signals the registered workers and waits for them all.
  barrier,
  // No worker runs: the calling thread walks each faction's units in turn as its worker would
  // (tests, one-thread runs).
  inlineWalk,
};

class World {
 public:
  // Reads "UnitParticles" (default true), "FogOfWarSmoothing" and "FogOfWarSmoothingFrameSkip"
  // (no default: a settings file without them fails here with the store's lookup error).
  World();
  ~World();
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  Map *getMap() { return &map; }
  const Map *getMap() const { return &map; }
  // Empty until the match loads it.
  Tileset *getTileset() { return tileset.get(); }
  const Tileset *getTileset() const { return tileset.get(); }
  // None until the tech tree is loaded.
  const TechTree *getTechTree() const { return techTree.get(); }
  // The day clock, set going by the tileset's loading.
  TimeFlow *getTimeFlow() { return &timeFlow; }
  const TimeFlow *getTimeFlow() const { return &timeFlow; }
  Minimap *getMinimap() { return &minimap; }
  const Minimap *getMinimap() const { return &minimap; }
  Scenario *getScenario() { return &scenario; }
  const Scenario *getScenario() const { return &scenario; }

  // Loaders, in the order the match calls them; each returns the checksum of what it loaded and
  // enters every file it reads into the running checksum. Errors of the content pass unchanged.
  //
  // Loads the tileset named tilesetName from the first of the data folders pathList that holds
  // a folder of that name (Tileset::loadTileset), then sets the day clock going from it; returns
  // the tileset's own checksum.
  Shared::Util::Checksum loadTileset(const std::vector<std::string> &pathList,
                                     const std::string &tilesetName,
                                     Shared::Util::Checksum *checksum,
                                     LoadedFileList &loadedFileList);
  // The same from one tileset folder (Tileset::load).
  Shared::Util::Checksum loadTileset(const std::string &dir, Shared::Util::Checksum *checksum,
                                     LoadedFileList &loadedFileList);
  // Replaces the tech tree by a new one over the data folders pathList and loads techName with
  // the factions of the set into it (TechTree::loadTech); returns the tree's own checksum. A
  // load that fails leaves the new, partly loaded tree in place and throws.
  Shared::Util::Checksum loadTech(const std::vector<std::string> &pathList,
                                  const std::string &techName,
                                  const std::set<std::string> &factions,
                                  Shared::Util::Checksum *checksum, LoadedFileList &loadedFileList);
  // The map file at path, with the loaded tech tree and tileset (Map::load).
  Shared::Util::Checksum loadMap(const std::string &path, Shared::Util::Checksum *checksum);
  // The scenario file at path (Scenario::load). With resetCurrentScenario the scenario starts
  // afresh and the script manager, once there is one, starts its scripts (rootNode: the saved
  // game being restored, or none).
  Shared::Util::Checksum loadScenario(const std::string &path, Shared::Util::Checksum *checksum,
                                      bool resetCurrentScenario = false,
                                      const Shared::Xml::XmlNode *rootNode = nullptr);
  // The loaded tree's findings (TechTree::validateFactionTypes and validateResourceTypes); none
  // without a tree.
  std::vector<std::string> validateFactionTypes() const;
  std::vector<std::string> validateResourceTypes() const;

  // Makes the loaded content a playable world for the match: the factions (createFactions), the
  // cells, the terrain, the minimap, the starting units (createUnits) and the first fog of war.
  // A failure to place the starting units still lets the terrain and the fog be finished before
  // it is raised (wrapped with its place unless it carries no stack trace).
  void init(Game *game, bool createUnits, bool createFactions = true);
  // The game is over: the factions go, the tech tree, the tileset and the sounds stay.
  void end();
  // A scenario restarts with its factions: only the map's effects end.
  void endScenario();
  // Frees the factions and the tech tree; may run any number of times.
  void cleanup();
  // An empty tileset in place of the loaded one.
  void clearTileset();
  // A scenario restart that kept its factions: every kept unit is placed anew near its start.
  void initUnitsForScenario();

  // The saved game's "World" node while it is being restored (not owned); none for a new game.
  void setLoadWorldNode(const Shared::Xml::XmlNode *worldNode) { loadWorldNode = worldNode; }
  // The scenario a script asked to load next, and whether its factions are kept.
  void setQueuedScenario(const std::string &scenarioName, bool keepFactions) {
    queuedScenarioName = scenarioName;
    queuedScenarioKeepFactions = keepFactions;
  }
  const std::string &getQueuedScenario() const { return queuedScenarioName; }
  bool getQueuedScenarioKeepFactions() const { return queuedScenarioKeepFactions; }

  // Starting and produced units: the next free cells near pos (searching up to radius - 1
  // cells away) where the unit's footprint fits, with a margin of two free cells when spaced.
  // The unit moves there and meets at the cell up-left of it; false when no cell was found.
  // A batch of placements hands every one the same search, which goes on where the last one
  // stopped (see PlacementSearch).
  bool placeUnit(const Shared::Graphics::Vec2i &pos, int radius, Unit *unit, bool spaced = false,
                 PlacementSearch *batch = nullptr);
  // Places a unit not yet on the map (always searching 100 cells) and brings it into its
  // faction. A unit that cannot be placed is deleted and the crowded start raised.
  void placeUnitAtLocation(const Shared::Graphics::Vec2i &location, int radius, Unit *unit,
                           bool spaced, PlacementSearch *batch = nullptr);
  // The faction's next unit id; the first is the faction's index x 100000. Any thread.
  int getNextUnitId(const Faction *faction);
  // The next-unit-id table, for the saved game.
  std::map<int, int> getFactionNextUnitIds();

  // The first unit type of the faction type, in its order, with the id; none when none has it.
  // Throws "factionType == NULL" without a faction type.
  const UnitType *findUnitTypeById(const FactionType *factionType, int id) const;

  // None before the world is initialised.
  UnitUpdater *getUnitUpdater() const { return unitUpdater.get(); }
  Stats *getStats() { return &stats; }
  const Stats *getStats() const { return &stats; }
  Shared::Util::RandomGen *getRandom() { return &random; }
  ScriptManager *getScriptManager() const { return scriptManager; }

  // Factions in index order, which is the slot order of the match settings.
  int getFactionCount() const { return static_cast<int>(factions.size()); }
  // Throws "factionIndex >= getFactionCount()" for an index outside 0 to the count less one.
  Faction *getFaction(int factionIndex) const;

  // The match this world belongs to and its settings; none outside a match.
  Game *getGame() const { return game; }
  const GameSettings *getGameSettings() const;
  GameSettings *getGameSettings();

  // World frames since the game began.
  int getFrameCount() const { return frameCount; }
  bool getFogOfWar() const { return fogOfWar; }
  bool getFogOfWarSmoothing() const { return fogOfWarSmoothing; }
  int getFogOfWarSmoothingFrameSkip() const { return fogOfWarSmoothingFrameSkip; }
  bool getUnitParticlesEnabled() const { return unitParticlesEnabled; }
  // The frame barrier of the faction workers; they are registered with it when the setting
  // "EnableNewThreadManager" is on.
  Shared::Platform::MasterSlaveThreadController *getMasterController() { return &masterController; }
  int getThisFactionIndex() const { return thisFactionIndex; }
  int getThisTeamIndex() const { return thisTeamIndex; }
  void setThisTeamIndex(int value) { thisTeamIndex = value; }

  // The unit with that id in any faction, or none.
  Unit *findUnitById(int id) const;
  // An exhausted resource cell leaves every faction's resource-target cache, in faction order.
  void removeResourceTargetFromCache(const Shared::Graphics::Vec2i &pos);

  // The world step. One world frame: the frame count, the day clock, the effects, the map
  // objects, the faction hand-off and the main pass over every unit, the undertaking of the
  // dead, the consumables, the minimap fog blend and, when due, the tick.
  void update();
  // Whether the frame's tick is due: once a second, or every updateFps / 8 frames (at least 1)
  // when staggered.
  bool needToTick() const;
  // With staggered updates, whether the frame is the turn of faction i; frames of the first
  // slice belong to no faction.
  bool canTickFaction(int factionIndex) const;
  // The first faction whose turn it is, or -1.
  int tickFactionIndex() const;
  // The t (0 to 1) towards which this frame blends the minimap fog with smoothing on, or -1 when
  // the frame blends none.
  float minimapFogBlendFactor() const;
  // The unit has chosen its next cell (targetPos): it moves there on the map, its faction caches
  // the resources around it and a land unit leaving a wet cell splashes. Throws "unit == NULL".
  void moveUnitCells(Unit *unit);
  // The operative unit of the faction nearest to pos (first on ties) that stores the resource;
  // none beyond 1000000 cells or when none does. Throws "factionIndex >= getFactionCount()".
  Unit *nearestStore(const Shared::Graphics::Vec2i &pos, int factionIndex,
                     const ResourceType *resourceType);
  void setFactionHandOff(FactionHandOff value) { factionHandOff = value; }
  FactionHandOff getFactionHandOff() const { return factionHandOff; }
  // The hand-off the next frame uses, the setting resolved.
  FactionHandOff currentFactionHandOff() const;

  // Wall-clock time of the last frame's faction hand-off and main pass, in milliseconds, for the
  // benchmarks and the performance report; never read by the simulation.
  struct FrameTimes {
    double handOffMillis = 0.0;
    double mainPassMillis = 0.0;
  };
  const FrameTimes &getLastFrameTimes() const { return lastFrameTimes; }

  // Water splashes of wading units and attack-warning markers, read by the renderer.
  const WaterEffects *getWaterEffects() const { return &waterEffects; }
  const WaterEffects *getAttackEffects() const { return &attackEffects; }
  bool getStaggeredFactionUpdates() const { return staggeredFactionUpdates; }

  // A digest of the simulation state that every peer shares (nothing of the local player's
  // view): the frame count, every random generator, the factions' resources and units, every
  // team's explored and visible flags and the map's resources and cell occupants. Equal on every
  // peer, thread count and process for the same match and orders.
  uint64_t computeDigest() const;
  // Whether the combat searches play the attention sound and mark the place of a new fight.
  void setAttackWarningsEnabled(bool enabled) { disableAttackEffects = !enabled; }
  bool getAttackWarningsEnabled() const { return !disableAttackEffects; }
  // An attack marker of size 1 at the unit's cell.
  void addAttackEffects(const Unit *unit);

  // Fog of war. Every surface cell holds, per team, an explored flag that stays set and a
  // visible flag that the once-a-second tick rebuilds from the units' positions.
  //
  // Marks the surface cells around the cell newPos for the team: those closer than
  // sightRange / 2 + 1 surface cells visible, and a ring of 6 more explored. Remembers the cells
  // per position and sight range (for any team), up to maxExploredCellsCachePositions positions.
  void exploreCells(const Shared::Graphics::Vec2i &newPos, int sightRange, int teamIndex);
  // The tick of one faction (-1: all at once). Every peer rebuilds every team's visibility on the
  // ticks of -1 and 0, whichever faction is local, so that all hold the same flags; with fog of
  // war off no visible flag is ever cleared.
  void computeFow(int factionIdxToTick = -1);
  // Whether the whole map is shown to the player of that faction: while a fog-of-war override
  // switches the fog off (unless ignoreFogOverride), to the local observer, and at the end of a
  // match to a local player who won or has nothing left that moves (a network game lets it
  // only when the host allows observers at the end).
  bool isWorldRevealedToPlayer(int factionIndex, bool ignoreFogOverride = false) const;
  // Throws "unit == NULL". An attacker is seen while it attacks a cell the player sees.
  bool isUnitVisibleToPlayer(const Unit *unit) const;
  // Throws "unit == NULL" for a site without a builder. Only the local team's sites are shown.
  bool isBuildSiteVisibleToPlayer(const PendingBuild &buildSite) const;
  // Every unit of every faction, in order, explores around itself again.
  void refreshAllUnitExplorations();
  // Forgets the explored cells remembered and the unit updater's caches.
  void clearCaches();
  std::string getExploredCellsCacheReport() const;
  std::string getFowAlphaCacheReport() const;

  // The fog-of-war override of fog-of-war skills and scripts. A skill applies to the local
  // player when it is on the local team ("apply-team") or the local faction's.
  void addFogOfWarSkill(Unit *unit, const FogOfWarSkillType *skill);
  void removeFogOfWarSkill(const Unit *unit);
  void setFogOfWar(bool value);
  // -1 none, 0 the whole map shown, 1 fog of war on.
  int getFogOfWarOverrideValue() const { return fogOfWarOverride ? fogOfWarOverrideValue : -1; }

  // The minimap alpha of the surface cell (x, y) on a grid of w x h: the outermost ring dark, the
  // next half-dark.
  static float borderAlpha(int x, int y, int w, int h);
  // Positions the explored-cells cache holds at most; a new position beyond them replaces the
  // position stored last.
  static constexpr int maxExploredCellsCachePositions = 9500;

  // Saved games and the debug dump.
  //
  // Adds the "World" node under parent: the map, the tech tree's name, the day clock, the unit
  // updater, the minimap, the statistics, every faction with its units, then the world's own
  // values and its next-unit-id table. Main thread, between frames.
  void saveGame(Shared::Xml::XmlNode *parent);
  // The factions' lines ("DebugWorldLogFile" in the "logs" folder, else under "UserData_Root"),
  // or with consoleOnly a short form on the standard output; then, with a match, the match is
  // saved as "korvane-saved.xml" in "saved/". Returns the log file's path; a file that cannot
  // be written is named in the error log.
  std::string dumpWorldToLog(bool consoleOnly = false) const;

  // The scripting facade: what scenario scripts (and a few parts of the match) do with the
  // running world. Orders are given to the units directly, on every peer alike; only a morph
  // goes through the match's commander. Failures throw korvane_runtime_error with their texts.
  //
  // Unit queries. A missing unit throws, but for the field (-1) and the alive flag (false).
  Shared::Graphics::Vec2i getUnitPosition(int unitId) const;
  void setUnitPosition(int unitId, const Shared::Graphics::Vec2i &pos);
  int getUnitFactionIndex(int unitId) const;
  std::string getUnitName(int unitId) const;
  int getUnitCurrentField(int unitId) const;
  bool getIsUnitAlive(int unitId) const;
  // Live units of the faction, of any type or of the type's untranslated name.
  int getUnitCount(int factionIndex) const;
  int getUnitCountOfType(int factionIndex, const std::string &typeName) const;
  // The ids of the faction's units with a command of the class named (empty: any) that can
  // act in the field (negative: any).
  std::vector<int> getUnitsForFaction(int factionIndex, const std::string &commandTypeName,
                                      int field) const;
  // Creation, morph and orders.
  void createUnit(const std::string &unitName, int factionIndex, const Shared::Graphics::Vec2i &pos,
                  bool spaciated = true);
  void morphToUnit(int unitId, const std::string &morphName, bool forceUpgradesIfRequired);
  // "move" or "attack" towards pos.
  void givePositionCommand(int unitId, const std::string &commandName,
                           const Shared::Graphics::Vec2i &pos);
  void giveStopCommand(int unitId);
  void giveAttackCommand(int unitId, int unitToAttackId);
  void giveProductionCommand(int unitId, const std::string &producedName);
  void giveUpgradeCommand(int unitId, const std::string &upgradeName);
  void giveAttackStoppedCommand(int unitId, const std::string &itemName, bool ignoreRequirements);
  void moveToUnit(int unitId, int destUnitId);
  // One more than the last group id handed out.
  unsigned int getNextCommandGroupId() { return ++nextCommandGroupId; }
  // Resources, factions and macros.
  void giveResource(const std::string &resourceName, int factionIndex, int amount);
  int getResourceAmount(const std::string &resourceName, int factionIndex) const;
  Shared::Graphics::Vec2i getStartLocation(int factionIndex) const;
  std::string getPlayerName(int factionIndex) const;
  // A key holding path tags expanded; "$SCENARIO_PATH" the scenario's folder; else empty.
  std::string getSystemMacroValue(const std::string &key) const;
  // Selection, markers and highlights, forwarded to the match. Cell positions are map cells;
  // markers sit on their surface cell. A negative faction index places a marker of nobody.
  bool selectUnit(int unitId);
  void unselectUnit(int unitId);
  void addUnitToGroupSelection(int unitId, int groupIndex);
  void removeUnitFromGroupSelection(int unitId, int groupIndex);
  void recallGroupSelection(int groupIndex);
  void highlightUnit(int unitId, float radius, float thickness,
                     const Shared::Graphics::Vec4f &color);
  void unhighlightUnit(int unitId);
  void addCellMarker(const Shared::Graphics::Vec2i &pos, int factionIndex, const std::string &note,
                     const std::string &textureFile);
  void showMarker(const Shared::Graphics::Vec2i &pos, int factionIndex, const std::string &note,
                  int flashCount);
  void removeCellMarker(const Shared::Graphics::Vec2i &pos, int factionIndex);
  // Console, pause, sound and video. File names from scripts have their path tags expanded; a
  // name whose own part climbs out of its folder (".."), is absolute or names a URL is refused.
  void addConsoleText(const std::string &key);
  void addConsoleRawText(const std::string &text);
  void togglePauseGame(bool pause, bool forceAllowPauseStateChange);
  // Loaded once per file and kept for the rest of the game.
  void playStaticSound(const std::string &file);
  void playStreamingSound(const std::string &file);
  void stopStreamingSound(const std::string &file);
  void stopAllSound();
  void playStaticVideo(const std::string &file);
  void playStreamingVideo(const std::string &file);
  void stopStreamingVideo(const std::string &file);
  void stopAllVideo();
  std::size_t getStaticSoundCount() const { return staticSounds.size(); }
  std::size_t getStreamingSoundCount() const { return streamingSounds.size(); }

 protected:
  // A saved "World" node's own values are checked whole before the factions restore anything;
  // restoreSavedWorldValues then lays them over the world (initFactionTypes).
  void checkLoadWorldNode(const GameSettings *gs) const;
  void restoreSavedWorldValues();
  // The minimap fog of a restored game with fog of war on, from the local team's explored cells.
  void restoreMinimapFog();
  // The faction of a marker: none for a negative index; an index past the factions throws.
  const Faction *markerFaction(int factionIndex, const char *operation) const;
  // The script's sound or video name with its tags expanded (and, in verbose mode, printed after
  // the action); a ".." of its own, an absolute path or a URL throws.
  std::string expandScriptFileName(const std::string &file, const char *action) const;
  // The faction at a checked index (as unsigned: negative is invalid), else the text + index.
  Faction *checkedFaction(int factionIndex, const std::string &errorText) const;
  std::map<std::string, std::unique_ptr<Shared::Sound::StaticSound>> staticSounds;
  std::map<std::string, std::unique_ptr<Shared::Sound::StrSound>> streamingSounds;

 protected:
  void initFactionTypes(const GameSettings *gs);
  void initCells(bool fogOfWar);
  void initSplattedTextures();
  void initMap();
  void initMinimap();
  void initUnits();
  void emptyExploredCellsCaches();
  // After flags were laid over the map (a saved game's), every team marks its explored cells
  // again on its next hit.
  void forgetExploredMarks();
  bool fogSkillAppliesToLocalPlayer(const Unit *unit, const FogOfWarSkillType *skill) const;
  void setFogOfWarOverride(int value);
  void deleteFactions();
  // Steps of update.
  void updateAllFactionUnits();
  void underTakeDeadFactionUnits();
  void applyConsumableCosts();
  void updateTilesetObjects();
  void tick();
  void handOffToFactionWorkers();
  // Before any unit goes: no worker may still be inside a frame. One that never leaves ends the
  // program (it would read freed units).
  void waitForFactionWorkersToLeaveFrames();
  // The tick's interval with staggered updates, in world frames.
  static int staggeredTickInterval();

  // The explored-cells lookup caches of exploreCells.
  std::unordered_map<Shared::Graphics::Vec2i, std::map<int, ExploredCellsLookupItem>,
                     CellPositionHash>
      ExploredCellsLookupItemCache;
  std::map<int, ExploredCellsCacheKey> exploredCellsCacheAges;
  void rememberExploredCellsAge(int age, const ExploredCellsCacheKey &key);
  int exploredCellsCacheAgeCounter = 0;
  bool useCachedFogLists = true;
  // The surface grid whose cells the cache holds; a map whose grid was replaced empties it.
  const SurfaceCell *exploredCellsCacheGrid = nullptr;
  int exploredCellsCacheGridSize = 0;
  // Before the map, whose objects are instances of its object classes.
  std::unique_ptr<Tileset> tileset = std::make_unique<Tileset>();
  Map map;
  std::unique_ptr<TechTree> techTree;
  TimeFlow timeFlow;
  Scenario scenario;
  std::unique_ptr<UnitUpdater> unitUpdater;
  Minimap minimap;
  Stats stats;
  // Owned once factions exist.
  std::vector<Faction *> factions;
  Shared::Util::RandomGen random;
  ScriptManager *scriptManager = nullptr;  // not owned
  Game *game = nullptr;                    // not owned
  int thisFactionIndex = 0;
  int thisTeamIndex = 0;
  int frameCount = 0;
  // Guards FactionNextUnitId.
  std::unique_ptr<Shared::Platform::Mutex> mutexFactionNextUnitId;
  std::map<int, int> FactionNextUnitId;
  bool fogOfWarOverride = false;
  bool fogOfWar = false;
  // World frames between two blends of the minimap fog.
  int fogOfWarSmoothingFrameSkip = 0;
  bool fogOfWarSmoothing = false;
  // -1 none, 0 fog of war off, 1 on.
  int fogOfWarOverrideValue = -1;
  bool unitParticlesEnabled = true;
  bool staggeredFactionUpdates = false;
  unsigned int nextCommandGroupId = 0;
  std::string queuedScenarioName;
  bool queuedScenarioKeepFactions = false;
  bool disableAttackEffects = false;
  const Shared::Xml::XmlNode *loadWorldNode = nullptr;  // not owned
  Shared::Platform::MasterSlaveThreadController masterController;
  WaterEffects waterEffects;
  WaterEffects attackEffects;
  FactionHandOff factionHandOff = FactionHandOff::fromSettings;
  FrameTimes lastFrameTimes;
  // Consumable resource types with an interval of 0 or less, never consumed, named once.
  std::set<const ResourceType *> reportedBadConsumables;
  // Units whose current skill is a fog-of-war skill, by unit id; neither pointer owned.
  std::map<int, std::pair<Unit *, const FogOfWarSkillType *>> fogOfWarSkills;
};

}  // namespace Game
}  // namespace Vrell
