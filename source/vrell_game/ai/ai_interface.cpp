/*
 * Carries one computer player's engine between the game and its orders: a step raises the timer
 * and runs the engine, either on a worker thread or on the caller's own. While a step runs, the
 * world is only read through the queries and searches here; commander records, direct orders and
 * redirected log lines collect in one kept list. Once the step is over, handOnStepOutput empties
 * that list in the order it was filled and swaps provisional command group ids for real ones.
 * Outside a step the same calls act at once. Sight is judged by teamIndex and own units by
 * factionIndex, so the engine's answers depend on both.
 */
#include "ai/ai_interface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "ai/ai.h"
#include "ai/ai_interface_thread.h"
#include "facilities/game_util.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/mutex.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "type_instances/upgrade.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;

namespace {

// Milliseconds the destructor gives a worker to leave its step and end: a step that takes longer
// is hung, and freeing what it uses would crash somewhere else.
constexpr int workerJoinMilliseconds = 20000;
// Cells: the nearest sighted resource starts from this distance.
constexpr float farAwayDistance = 1000000.0f;

// A unit whose footprint occupies no cell.
bool hasNoFootprint(const Unit *unit) {
  // A unit without a type counts as having a footprint here, so the null test also keeps the call
  // after it from failing.
  return unit->getType() != nullptr && unit->getType()->hasEmptyCellMap();
}

// The cell is looked up without a bounds test, so callers check isInside first.
bool holdsResource(const Map *map, const Vec2i &cell, const ResourceType *resourceType) {
  const Resource *resource = map->getSurfaceCell(Map::toSurfaceCoords(cell))->getResource();
  return resource != nullptr && resource->getType() == resourceType;
}

}  // namespace

// Set on the thread that runs a step, for the length of the step: the commander's records go
// into the interface's kept output.
class AiInterface::StepCapture : public Commander::RequestSink {
 public:
  // The previous sink is remembered and put back by the destructor, so the thread's earlier
  // setting returns even when the step ends in an exception. The stepping flag belongs to the
  // interface and the sink to the thread; both must be set before the engine runs, or its orders
  // would take effect at once.
  explicit StepCapture(AiInterface *owner)
      : owner(owner), before(Commander::setThreadRequestSink(this)) {
    owner->stepping = true;
  }
  ~StepCapture() {
    owner->stepping = false;
    Commander::setThreadRequestSink(before);
  }
  StepCapture(const StepCapture &) = delete;
  StepCapture &operator=(const StepCapture &) = delete;

  // The record is copied because its group id is rewritten later. It joins the same list as direct
  // orders and console lines, which keeps the order among the three kinds.
  void keepRequest(const NetworkCommand &networkCommand) override {
    owner->keptOutput.emplace_back(KeptRecord{networkCommand});
  }

 private:
  AiInterface *owner;
  Commander::RequestSink *before;
};

AiInterface::AiInterface(Game &game, int factionIndex, int teamIndex, int startLocation)
    : AiInterface(game, factionIndex, teamIndex, startLocation, std::make_unique<Ai>()) {}

AiInterface::AiInterface(Game &game, int factionIndex, int teamIndex, int startLocation,
                         std::unique_ptr<Ai> engine)
    : world(game.getWorld()),
      commander(game.getCommander()),
      console(game.getConsole()),
      gameSettings(game.getGameSettings()),
      ai(std::move(engine)),
      factionIndex(factionIndex),
      teamIndex(teamIndex),
      aiMutex(std::make_unique<Shared::Platform::Mutex>()) {
  // The engine is checked and initialised before the log and worker settings are read; it already
  // receives this interface, so init may use only what the initialiser list has set up.
  if (ai == nullptr) throw korvane_runtime_error("ai == NULL");
  ai->init(this, startLocation);

  Config &config = Config::getInstance();
  logLevel = config.getInt("AiLog");
  redir = config.getBool("AiRedir");

  // The bare name, such as ai2.log for faction 2, gets its folder in front: the logs folder if
  // there is one, otherwise the user data root.
  aiLogFile = getLogFilename();
  const std::string logsFolder = getReadWriteDataPath("logs");
  if (!logsFolder.empty()) {
    aiLogFile = logsFolder + aiLogFile;
  } else {
    // A slash is added only to a non-empty root that lacks one. With an empty root the name stays
    // relative to the working directory; adding a slash there would point at the root of the file
    // system.
    std::string userData = config.getString("UserData_Root", "");
    if (!userData.empty() && userData.back() != '/') userData += '/';
    aiLogFile = userData + aiLogFile;
  }
  // With level 0 no file is created and logFile stays null, which printLog and the destructor both
  // test for.
  if (logLevel > 0) {
    logFile = std::fopen(aiLogFile.c_str(), "wt");
    if (logFile == nullptr) throw korvane_runtime_error("Can't open file: [" + aiLogFile + "]");
    const FactionType *type = getMyFactionType();
    std::fprintf(logFile, "Korvane AI log file for Tech [%s] Faction [%s] #%d\n\n",
                 gameSettings->getTech().c_str(),
                 type != nullptr ? type->getName(false).c_str() : "", factionIndex);
  }

  // The worker starts last, when the engine, the mutex and the log are ready, because a step may
  // use all three. Without a worker, signalWorkerThread runs the steps itself.
  if (config.getBool("EnableAIWorkerThreads", "true")) {
    workerThread = std::make_unique<AiInterfaceThread>(this);
    static const std::string creationSite = KORVANE_MUTEX_OWNER_ID;
    workerThread->setUniqueID(creationSite);
    workerThread->start();
  }
}

AiInterface::~AiInterface() {
  KORVANE_TRACE(SystemFlags::debugSystem, " deleting AI factionIndex = %d, teamIndex = %d\n",
                factionIndex, teamIndex);
  cacheUnitHarvestResourceLookup.clear();
  // The worker must have ended before the log is closed, since a step that is still running may
  // write to it.
  joinWorkerThread();
  if (logFile != nullptr) std::fclose(logFile);
  logFile = nullptr;
}

void AiInterface::joinWorkerThread() {
  if (workerThread == nullptr) return;
  // The quit flag wakes the worker without its mutex, so that a worker held in a step is waited
  // for within the limit; the link is cut once the step is over.
  workerThread->setQuitStatus(true);
  // The worker object is released only after this wait succeeds; on a timeout the program ends
  // here, so the lines below can rely on no step running.
  if (!workerThread->waitTillEnded(workerJoinMilliseconds)) {
    std::fprintf(stderr,
                 "Fatal: the computer player of faction %d has not stopped its worker thread "
                 "within %d ms; the program cannot free what the worker still uses\n",
                 factionIndex, workerJoinMilliseconds);
    std::fflush(stderr);
    std::abort();
  }
  workerThread->signalQuit();
  workerThread.reset();
}

// ---- Driving

void AiInterface::update() {
  // The capture has to be in place before the engine runs. The timer is raised first, so rules
  // that are due by the timer see the number of the step they run in, not of the one before.
  StepCapture capture(this);
  ++timer;
  ai->update();
}

// Without a worker the step is finished when this returns. Its output is kept all the same, so
// handOnStepOutput is needed in both modes.
void AiInterface::signalWorkerThread(int frameIndex) {
  if (workerThread != nullptr) {
    workerThread->signal(frameIndex);
  } else {
    update();
  }
}

bool AiInterface::isWorkerThreadSignalCompleted(int frameIndex) {
  // Without a worker the step already ran inside signalWorkerThread, so it counts as completed for
  // any frame.
  if (workerThread == nullptr) return true;
  workerThread->raiseExecutionError();
  return workerThread->isSignalCompleted(frameIndex);
}

bool AiInterface::waitTillWorkerThreadSignalCompleted(int frameIndex, int waitMilliseconds) {
  if (workerThread == nullptr) return true;
  workerThread->waitTillSignalCompleted(frameIndex, waitMilliseconds);
  // The state is asked for afresh after the wait, so the caller gets the worker's actual progress
  // and not merely word that the waiting is over.
  return isWorkerThreadSignalCompleted(frameIndex);
}

bool AiInterface::isStepping() const {
  return stepping;
}

int AiInterface::getNextCommandGroupId() {
  // The world's counter is shared by the whole game, so a step must not draw from it. A step gets
  // a negative provisional id instead: the first draw gives -2, the second -3. The value -1 is
  // left out because orders without a group carry it.
  if (!isStepping()) return static_cast<int>(world->getNextCommandGroupId());
  ++provisionalGroupIdsDrawn;
  return -1 - provisionalGroupIdsDrawn;
}

void AiInterface::handOnStepOutput() {
  // Must run when no step is running, as it takes over the kept list and the draw count without a
  // lock. One real id is drawn for each provisional one, in the order of the draws and even if no
  // order used it, so the world's counter advances by the number of draws.
  std::vector<int> realIds;
  realIds.reserve(static_cast<std::size_t>(provisionalGroupIdsDrawn));
  for (int i = 0; i < provisionalGroupIdsDrawn; ++i) {
    realIds.push_back(static_cast<int>(world->getNextCommandGroupId()));
  }
  provisionalGroupIdsDrawn = 0;
  const auto realId = [&realIds](int id) {
    // Reverses the numbering of getNextCommandGroupId: -2 gives drawn 1 and so the first real id,
    // -3 the second. For -1 drawn is 0, and for an id that is already real it is negative; both
    // come back unchanged.
    const int drawn = -1 - id;
    if (drawn >= 1 && drawn <= static_cast<int>(realIds.size())) {
      return realIds[static_cast<std::size_t>(drawn - 1)];
    }
    return id;
  };

  // The list is moved out before anything is handed on, so the member is free for new entries
  // while the loop runs. The clear puts the moved-from vector into a known empty state.
  std::vector<KeptOutput> output = std::move(keptOutput);
  keptOutput.clear();
  GameNetworkInterface *network = NetworkManager::getInstance().getGameNetworkInterface(false);
  for (KeptOutput &kept : output) {
    if (auto *record = std::get_if<KeptRecord>(&kept)) {
      record->record.setUnitCommandGroupId(realId(record->record.getUnitCommandGroupId()));
      // Without a network interface the record is dropped.
      if (network != nullptr) network->requestCommand(&record->record);
    } else if (auto *order = std::get_if<KeptDirectOrder>(&kept)) {
      order->command->setUnitCommandGroupId(realId(order->command->getUnitCommandGroupId()));
      // The release hands the raw command over to the unit. The result is not looked at here,
      // because the engine already had its answer from checkCommand when it gave the order.
      order->unit->giveCommand(order->command.release(), false);
    } else if (auto *line = std::get_if<KeptConsoleLine>(&kept)) {
      console->addLine(line->text, false, -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false,
                       false);
    }
  }
}

// ---- Saved games

void AiInterface::saveGame(XmlNode *rootNode) const {
  // Output that is still kept is not written, so a save belongs after handOnStepOutput; otherwise
  // the orders of the last step would be absent from the resumed game.
  XmlNode *node = rootNode->addChild("AiInterface");
  ai->saveGame(node);
  node->addAttribute("timer", std::to_string(timer));
  node->addAttribute("factionIndex", std::to_string(factionIndex));
  node->addAttribute("teamIndex", std::to_string(teamIndex));
  node->addAttribute("redir", redir ? "1" : "0");
  node->addAttribute("logLevel", std::to_string(logLevel));
  // A resource type is saved by name because its pointer means nothing in another run; loadGame
  // looks the name up in the tech tree again.
  for (const auto &[resourceType, unitId] : cacheUnitHarvestResourceLookup) {
    XmlNode *entry = node->addChild("cacheUnitHarvestResourceLookup");
    entry->addAttribute("key", resourceType->getName(false));
    entry->addAttribute("value", std::to_string(unitId));
  }
  for (const Vec2i &pos : enemyWarningPositionList) {
    node->addChild("enemyWarningPosition")->addAttribute("pos", pos.toString());
  }
}

void AiInterface::loadGame(const XmlNode *rootNode, Faction *faction) {
  for (const XmlNode *node : rootNode->getChildList("AiInterface")) {
    // Several players may have saved a node under the same parent. The first one with this
    // faction's index is read and ends the search; if none matches, the interface keeps its
    // present state.
    if (Shared::Xml::savedIntAttribute(node, "factionIndex") != faction->getIndex()) continue;
    factionIndex = Shared::Xml::savedIntAttribute(node, "factionIndex");
    // It indexes every cell's sight flags.
    teamIndex = Shared::Xml::savedIntAttributeInRange(node, "teamIndex", 0, teamFlagCount - 1);
    ai->loadGame(node, faction);
    timer = Shared::Xml::savedIntAttribute(node, "timer");
    redir = Shared::Xml::savedFlagAttribute(node, "redir");
    logLevel = Shared::Xml::savedIntAttribute(node, "logLevel");
    // A resumed player goes on from what it knew; an older save lacks these and starts empty.
    const TechTree *techTree = getTechTree();
    for (const XmlNode *entry : node->getChildList("cacheUnitHarvestResourceLookup")) {
      const std::string name = entry->getAttribute("key")->getValue();
      for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
        // A name the tech tree does not have is skipped without an error. The unit id needs no
        // check here, since getNearestSightedResource tests that the unit still exists before
        // relying on it.
        if (techTree->getResourceType(i)->getName(false) == name) {
          cacheUnitHarvestResourceLookup[techTree->getResourceType(i)] =
              Shared::Xml::savedIntAttribute(entry, "value");
        }
      }
    }
    for (const XmlNode *entry : node->getChildList("enemyWarningPosition")) {
      // Positions are appended to what the list already holds, so loading expects a freshly built
      // interface.
      enemyWarningPositionList.push_back(Vec2i::fromString(entry->getAttribute("pos")->getValue()));
    }
    return;
  }
}

// ---- The log

std::string AiInterface::getLogFilename() const {
  return "ai" + std::to_string(factionIndex) + ".log";
}

void AiInterface::printLog(int level, const std::string &text) {
  // Level 0 turns the log off, lines of level 0 included.
  if (logLevel <= 0 || logLevel < level) return;
  const std::string index = std::to_string(factionIndex);
  const std::string line = "(" + index + ") " + text;
  ScopedMutexLock lock(aiMutex.get(), KORVANE_MUTEX_OWNER_ID);
  // loadGame can raise the level after a constructor that opened no file, so logFile may be null
  // here although the level test passed. The console line below does not depend on the file.
  if (logFile != nullptr) {
    std::fprintf(logFile, "%s\n", line.c_str());
    // Flushed line by line so that the log is complete up to the last line if the program stops
    // abruptly.
    std::fflush(logFile);
  }
  if (redir) {
    if (isStepping()) {
      // During a step the line waits in the kept list, as the step may be on the worker thread;
      // handOnStepOutput puts it on the console in its place among the orders.
      keptOutput.emplace_back(KeptConsoleLine{line});
    } else {
      console->addLine(line, false, -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false, false);
    }
  }
}

// ---- Plain queries

Faction *AiInterface::myFaction() const {
  // Looked up by index at each call and not held as a pointer, so the queries that go through here
  // follow the factionIndex that loadGame sets.
  return world->getFaction(factionIndex);
}

const Faction *AiInterface::getMyFaction() const {
  return myFaction();
}

const FactionType *AiInterface::getMyFactionType() const {
  return myFaction()->getType();
}

ControlType AiInterface::getControlType() const {
  return myFaction()->getControlType();
}

int AiInterface::getMyUnitCount() const {
  return myFaction()->getUnitCount();
}

int AiInterface::getMyUpgradeCount() const {
  return myFaction()->getUpgradeManager()->getUpgradeCount();
}

Unit *AiInterface::getMyUnitPtr(int unitIndex) const {
  // An index outside the list throws, but an outdated index that is still in range quietly yields
  // another unit. Indices are therefore good only as long as the faction's unit list does not
  // change.
  const int count = myFaction()->getUnitCount();
  if (unitIndex < 0 || unitIndex >= count) {
    throw korvane_runtime_error(
        formatText(KORVANE_LOCATION_FORMAT
                   " unitIndex >= world->getFaction(factionIndex)->getUnitCount(), unitIndex = %d, "
                   "world->getFaction(factionIndex)->getUnitCount() = %d",
                   KORVANE_LOCATION_ARGS, unitIndex, count));
  }
  return myFaction()->getUnit(unitIndex);
}

const Resource *AiInterface::getResource(const ResourceType *resourceType) const {
  return myFaction()->getResource(resourceType);
}

const TechTree *AiInterface::getTechTree() const {
  return world->getTechTree();
}

const Map *AiInterface::getMap() const {
  return world->getMap();
}

int AiInterface::getFactionCount() const {
  return world->getFactionCount();
}

int AiInterface::getMapMaxPlayers() const {
  return world->getMap()->getMaxPlayers();
}

Vec2i AiInterface::getHomeLocation() const {
  return world->getMap()->getStartLocation(myFaction()->getStartLocationIndex());
}

Vec2i AiInterface::getStartLocation(int locationIndex) const {
  return world->getMap()->getStartLocation(locationIndex);
}

bool AiInterface::reqsOk(const RequirableType *requirableType) const {
  return myFaction()->reqsOk(requirableType);
}

bool AiInterface::reqsOk(const CommandType *commandType) const {
  return myFaction()->reqsOk(commandType);
}

bool AiInterface::checkCosts(const ProducibleType *producibleType,
                             const CommandType *commandType) const {
  return myFaction()->checkCosts(producibleType, commandType);
}

bool AiInterface::isAlly(const Unit *unit) const {
  return myFaction()->isAlly(unit->getFaction());
}

bool AiInterface::isFreeCells(const Vec2i &pos, int size, int field) const {
  return world->getMap()->isFreeCells(pos, size, field);
}

bool AiInterface::factionTypeUsesResource(const FactionType *factionType,
                                          const ResourceType *resourceType) const {
  return factionType->usesResourceType(resourceType);
}

// ---- Searches

int AiInterface::onSightUnitCount() const {
  // Counts by asking for index 0, 1, 2 and so on until none is left, so it agrees exactly with the
  // indices getOnSightUnit accepts. Each of those calls scans from the first faction again, so the
  // count is better fetched once than in a loop condition.
  int count = 0;
  while (getOnSightUnit(count) != nullptr) ++count;
  return count;
}

const Unit *AiInterface::getOnSightUnit(int unitIndex) const {
  const Map *map = world->getMap();
  // The index counts only units that pass the filter, faction by faction. If faction 0 has three
  // units and one is out of sight, index 2 is the first visible unit of faction 1. Own, allied and
  // dead units are not filtered out; callers that want living enemies must test for that.
  int counted = 0;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    for (int j = 0; j < faction->getUnitCount(); ++j) {
      const Unit *unit = faction->getUnit(j);
      const SurfaceCell *cell = map->getSurfaceCell(Map::toSurfaceCoords(unit->getPos()));
      if (!cell->isVisible(teamIndex) || hasNoFootprint(unit)) continue;
      if (counted == unitIndex) return unit;
      ++counted;
    }
  }
  return nullptr;
}

bool AiInterface::findResourceNearPos(const Vec2i &pos, const ResourceType *resourceType,
                                      Vec2i &resourcePos, int range) const {
  const Map *map = world->getMap();
  // Returns the first hit of the scan, which need not be the nearest. Around (10,10) with range 2
  // it starts at (8,12), goes down to (8,8), then takes the next column and ends at (12,8). If
  // nothing is found, resourcePos is left as it was.
  for (int i = -range; i <= range; ++i) {
    for (int j = -range; j <= range; ++j) {
      const Vec2i cell(pos.x + i, pos.y - j);
      if (map->isInside(cell) && holdsResource(map, cell, resourceType)) {
        resourcePos = cell;
        return true;
      }
    }
  }
  return false;
}

bool AiInterface::isResourceNear(const Vec2i &pos, const ResourceType *resourceType,
                                 Vec2i &resourcePos, Faction *faction, bool useFactionCache) const {
  const Map *map = world->getMap();
  // The cell itself and its eight neighbours are tried first, which needs no faction data and
  // settles the case of a unit standing at the resource.
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      const Vec2i cell(pos.x + i, pos.y + j);
      if (map->isInside(cell) && holdsResource(map, cell, resourceType)) {
        resourcePos = cell;
        return true;
      }
    }
  }
  if (!useFactionCache || faction == nullptr) return false;
  // The faction's generator is shared by every peer and only the host runs this player, so the
  // scan order comes from the frame and the place instead of a draw: no generator moves, and a
  // resumed match picks as the uninterrupted one.
  const int scanOrder = static_cast<int>(
      (static_cast<unsigned>(world->getFrameCount()) + static_cast<unsigned>(pos.x + pos.y)) & 1u);
  // The order is the parity of frame plus coordinates: at frame 101 and cell (4,6) the sum is 111,
  // which gives 1, and the next frame gives 0.
  const Vec2i target = faction->findResourceTargetNearPos(pos, resourceType, scanOrder);
  if (target.x < 0) return false;
  // The target is passed out even when it is too far away and the answer is false.
  // getNearestSightedResource relies on this, so do not move the assignment behind the distance
  // test.
  resourcePos = target;
  return cellDistance(pos, target) <= 1.0f;
}

bool AiInterface::getNearestSightedResource(const ResourceType *resourceType, const Vec2i &pos,
                                            Vec2i &resultPos, bool usableResourceTypeOnly) {
  // A negative x marks that nothing has been found yet; the test after isResourceNear reads it, so
  // the caller's old value must not remain.
  resultPos = Vec2i(-1, -1);
  Faction *faction = myFaction();
  if (usableResourceTypeOnly) {
    const auto cached = cacheUnitHarvestResourceLookup.find(resourceType);
    // The cache remembers by id one own unit that can harvest the resource. An id can be looked up
    // again after the unit has gone, where a pointer would dangle; if the lookup fails, the entry
    // is dropped and the own units are searched for a new harvester.
    if (cached == cacheUnitHarvestResourceLookup.end() ||
        faction->findUnit(cached->second) == nullptr) {
      cacheUnitHarvestResourceLookup.erase(resourceType);
      for (int i = 0; i < faction->getUnitCount(); ++i) {
        const Unit *unit = faction->getUnit(i);
        if (unit->getType()->getFirstHarvestCommand(resourceType, faction) != nullptr) {
          cacheUnitHarvestResourceLookup[resourceType] = unit->getId();
          break;
        }
      }
      // With no unit able to harvest it, the resource counts as not found, even if one is in
      // sight.
      if (cacheUnitHarvestResourceLookup.count(resourceType) == 0) return false;
    }
  }

  // True if the resource is adjacent, or if the faction's search gave a target farther off, which
  // shows only in resultPos. Either one spares the scan of the whole map below.
  if (isResourceNear(pos, resourceType, resultPos, faction, true) || resultPos.x >= 0) {
    return true;
  }

  const Map *map = world->getMap();
  float nearest = farAwayDistance;
  bool found = false;
  for (int x = 0; x < map->getW(); ++x) {
    for (int y = 0; y < map->getH(); ++y) {
      const Vec2i cell(x, y);
      const SurfaceCell *surface = map->getSurfaceCell(Map::toSurfaceCoords(cell));
      // Explored is enough here, current sight is not required, so a resource seen earlier can
      // still be chosen.
      if (!surface->isExplored(teamIndex)) continue;
      const Resource *resource = surface->getResource();
      if (resource == nullptr || resource->getType() != resourceType) continue;
      const float distance = cellDistance(pos, cell);
      // The strict comparison keeps the first of equally distant cells, in order of x and then y.
      // From (3,3), the cells (3,7) and (7,3) are both 4 away; column 3 is scanned first, so (3,7)
      // stays. A fixed choice lets runs with the same map agree.
      if (distance < nearest) {
        nearest = distance;
        resultPos = cell;
        found = true;
      }
    }
  }
  return found;
}

const Unit *AiInterface::beingAttacked(Vec2i &pos, int &field, int radius) {
  const Map *map = world->getMap();
  const Faction *mine = myFaction();
  const Vec2i home = getHomeLocation();
  const Unit *answer = nullptr;
  for (int i = 0; i < world->getFactionCount() && answer == nullptr; ++i) {
    const Faction *faction = world->getFaction(i);
    for (int j = 0; j < faction->getUnitCount(); ++j) {
      const Unit *unit = faction->getUnit(j);
      const SurfaceCell *cell = map->getSurfaceCell(Map::toSurfaceCoords(unit->getPos()));
      if (!cell->isVisible(teamIndex) || hasNoFootprint(unit) || mine->isAlly(faction) ||
          !unit->isAlive()) {
        continue;
      }
      // Place and field are written for each visible enemy before its distance is known, so after
      // a null answer they may describe an enemy outside the radius. Callers must go by the
      // returned unit.
      pos = unit->getPos();
      field = unit->getCurrField();
      // The distance is strict: with radius 10, an enemy exactly 10 cells from home does not
      // count. The first match in faction and unit order is taken, not the nearest.
      if (cellDistance(home, pos) < static_cast<float>(radius)) {
        answer = unit;
        break;
      }
    }
  }
  if (answer == nullptr) return nullptr;

  printLog(2,
           "Being attacked at pos " + std::to_string(pos.x) + "," + std::to_string(pos.y) + "\n");

  // The field selects the unit slot of each cell in the loop below, so a value other than these
  // two is stopped before it is used there.
  if (field != fLand && field != fAir) {
    throw korvane_runtime_error("Invalid field value" + Shared::Util::formatInt64(field));
  }
  // Only what this team sees is counted, as in the search above: an enemy the team cannot see
  // must not change what the computer player decides.
  std::set<int> enemies;
  // The upper bounds are exclusive: a half size of 5, for instance, would cover ten cells a side,
  // from pos.x - 5 to pos.x + 4. Cells off the map are skipped, so a place near the edge is fine.
  for (int x = pos.x - aiWarningBoxHalfSize; x < pos.x + aiWarningBoxHalfSize; ++x) {
    for (int y = pos.y - aiWarningBoxHalfSize; y < pos.y + aiWarningBoxHalfSize; ++y) {
      const Vec2i cellPos(x, y);
      if (!map->isInside(cellPos) || !map->isInsideSurface(Map::toSurfaceCoords(cellPos))) continue;
      if (!map->getSurfaceCell(Map::toSurfaceCoords(cellPos))->isVisible(teamIndex)) continue;
      const Unit *unit = map->getCell(cellPos)->getUnit(field);
      if (unit == nullptr || hasNoFootprint(unit) || mine->isAlly(unit->getFaction()) ||
          !unit->isAlive()) {
        continue;
      }
      // Collected by id because a unit that covers several cells is met once per cell and must
      // count once. Only units in the attacker's field are looked at.
      enemies.insert(unit->getId());
    }
  }
  // The place is noted once the count reaches the limit, and only if that exact cell is not listed
  // yet, so an enemy standing still does not fill the list.
  if (static_cast<int>(enemies.size()) >= aiWarningEnemyCount &&
      std::find(enemyWarningPositionList.begin(), enemyWarningPositionList.end(), pos) ==
          enemyWarningPositionList.end()) {
    enemyWarningPositionList.push_back(pos);
  }
  return answer;
}

void AiInterface::removeEnemyWarningPositionFromList(const Vec2i &pos) {
  const auto last =
      std::find(enemyWarningPositionList.rbegin(), enemyWarningPositionList.rend(), pos);
  if (last != enemyWarningPositionList.rend()) {
    // Erase needs a forward iterator, and base() of a reverse iterator points one past its
    // element, hence the step by one. For the list A, B, A, removing A finds the last entry and
    // erases index 2; the earlier A stays.
    enemyWarningPositionList.erase(std::next(last).base());
  }
}

// ---- Orders

bool AiInterface::executeCommandOverNetwork() const {
  // Chooses the route for the giveCommand methods: true sends the order through the commander,
  // false gives it to the unit directly.
  return myFaction()->getCpuControl(gameSettings->getEnableServerControlledAI(),
                                    gameSettings->isNetworkGame(),
                                    NetworkManager::getInstance().getNetworkRole());
}

CommandResultText AiInterface::giveThroughCommander(Unit *unit, const CommandType *commandType,
                                                    const Vec2i &pos, const UnitType *unitType,
                                                    Unit *targetUnit, int commandGroupId) {
  // During a step the records the commander makes end up in the kept list through StepCapture, so
  // this route needs no case of its own for stepping.
  return {commander->tryGiveCommand(unit, commandType, pos, unitType, 0, false, targetUnit,
                                    commandGroupId),
          ""};
}

CommandResultText AiInterface::giveDirectly(Unit *unit, std::unique_ptr<Command> command) {
  // Takes ownership of the command in both cases: outside a step it passes to the unit at once,
  // during a step to the kept list. Orders of one step are all checked before any of them is
  // given, so an answer does not reflect the step's earlier orders.
  if (!isStepping()) return unit->giveCommand(command.release(), false);
  // The unit's own check answers now; the order itself waits for the main thread, so that every
  // run hands the same orders on in the same order.
  CommandResultText result = unit->checkCommand(command.get());
  keptOutput.emplace_back(KeptDirectOrder{unit, std::move(command)});
  return result;
}

void AiInterface::throwCommandTypeNotFound(const Unit *unit) const {
  const std::string text = formatText(
      KORVANE_LOCATION_FORMAT
      "\nCan not find AI command type for:\nunit = %d\n[%s]\n[%s]\nactual local factionIndex = "
      "%d.\nGame out of synch.",
      KORVANE_LOCATION_ARGS, unit->getId(), unit->getFullName(false).c_str(),
      unit->getDesc().c_str(), unit->getFactionIndex());
  // The text is logged before the world is dumped, so the reason is on record even if the dump
  // fails.
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text.c_str());
  const std::string dumpFile = world->dumpWorldToLog();
  throw korvane_runtime_error("worldLog = " + dumpFile + " " + text);
}

void AiInterface::checkOrder(const Unit *unit, const CommandType *commandType, int unitIndex,
                             bool byIndex) const {
  // Returns only if the unit exists, has a type, and that type has the command. byIndex selects
  // the wording, and unitIndex is read only then; callers without an index pass -1.
  if (unit == nullptr) {
    if (byIndex) {
      throw korvane_runtime_error(formatText(
          KORVANE_LOCATION_FORMAT
          " Can not find AI unit with index: %d, AI factionIndex = %d. Game out of synch.",
          KORVANE_LOCATION_ARGS, unitIndex, factionIndex));
    }
    throw korvane_runtime_error(formatText(
        KORVANE_LOCATION_FORMAT " Can not find AI unit in AI factionIndex = %d. Game out of synch.",
        KORVANE_LOCATION_ARGS, factionIndex));
  }
  if (unit->getType() == nullptr) {
    if (byIndex) {
      throw korvane_runtime_error(formatText(
          KORVANE_LOCATION_FORMAT
          " Can not find AI unittype with unit index: %d, AI factionIndex = %d. Game out of synch.",
          KORVANE_LOCATION_ARGS, unitIndex, factionIndex));
    }
    throw korvane_runtime_error(formatText(
        KORVANE_LOCATION_FORMAT
        " Can not find AI unittype with unit id: %d, AI factionIndex = %d. Game out of synch.",
        KORVANE_LOCATION_ARGS, unit->getId(), factionIndex));
  }
  // By index, a missing command type falls through to the test below, which also dumps the world;
  // by unit, it gets this shorter message.
  if (commandType == nullptr && !byIndex) {
    throw korvane_runtime_error(
        formatText(KORVANE_LOCATION_FORMAT
                   " commandType == NULL, unit id: %d, AI factionIndex = %d. Game out of synch.",
                   KORVANE_LOCATION_ARGS, unit->getId(), factionIndex));
  }
  if (commandType == nullptr ||
      unit->getType()->getCommandTypeById(commandType->getId()) == nullptr) {
    throwCommandTypeNotFound(unit);
  }
}

CommandResultText AiInterface::giveCommand(int unitIndex, CommandClass commandClass,
                                           const Vec2i &pos) {
  Unit *unit = getMyUnitPtr(unitIndex);
  const CommandType *commandType = unit->getType()->getFirstCommandTypeOfClass(commandClass);
  if (executeCommandOverNetwork()) {
    return giveThroughCommander(unit, commandType, pos, unit->getType(), nullptr, -1);
  }
  // The unit would throw on a command without a type; a class it lacks is only refused.
  if (commandType == nullptr) return {crInvalid, ""};
  return giveDirectly(unit, std::make_unique<Command>(commandType, pos));
}

CommandResultText AiInterface::giveCommand(const Unit *unit, const CommandType *commandType,
                                           const Vec2i &pos, int unitGroupCommandId) {
  checkOrder(unit, commandType, -1, false);
  // The caller holds a const unit, so the one that can take orders is fetched by id from its
  // faction.
  Unit *own = unit->getFaction()->findUnit(unit->getId());
  // With a null unit checkOrder always throws, so own is valid from here on.
  if (own == nullptr) checkOrder(nullptr, commandType, -1, false);
  if (executeCommandOverNetwork()) {
    return giveThroughCommander(own, commandType, pos, unit->getType(), nullptr,
                                unitGroupCommandId);
  }
  auto command = std::make_unique<Command>(commandType, pos);
  // Only the direct route sets the group id on the command; the commander gets it as an argument.
  // During a step it may be a provisional id, which handOnStepOutput replaces.
  command->setUnitCommandGroupId(unitGroupCommandId);
  return giveDirectly(own, std::move(command));
}

CommandResultText AiInterface::giveCommand(int unitIndex, const CommandType *commandType,
                                           const Vec2i &pos, int unitGroupCommandId) {
  Unit *unit = getMyUnitPtr(unitIndex);
  checkOrder(unit, commandType, unitIndex, true);
  if (executeCommandOverNetwork()) {
    return giveThroughCommander(unit, commandType, pos, unit->getType(), nullptr,
                                unitGroupCommandId);
  }
  auto command = std::make_unique<Command>(commandType, pos);
  command->setUnitCommandGroupId(unitGroupCommandId);
  return giveDirectly(unit, std::move(command));
}

CommandResultText AiInterface::giveCommand(int unitIndex, const CommandType *commandType,
                                           const Vec2i &pos, const UnitType *unitType) {
  Unit *unit = getMyUnitPtr(unitIndex);
  checkOrder(unit, commandType, unitIndex, true);
  if (executeCommandOverNetwork()) {
    // The type passed on is the one the order is about, where the other overloads pass the unit's
    // own type.
    return giveThroughCommander(unit, commandType, pos, unitType, nullptr, -1);
  }
  return giveDirectly(unit, std::make_unique<Command>(commandType, pos, unitType, 0));
}

CommandResultText AiInterface::giveCommand(int unitIndex, const CommandType *commandType,
                                           Unit *targetUnit) {
  Unit *unit = getMyUnitPtr(unitIndex);
  checkOrder(unit, commandType, unitIndex, true);
  if (executeCommandOverNetwork()) {
    // The order is aimed at a unit, so the position is only a filler.
    return giveThroughCommander(unit, commandType, Vec2i(0, 0), unit->getType(), targetUnit, -1);
  }
  return giveDirectly(unit, std::make_unique<Command>(commandType, targetUnit));
}

CommandResultText AiInterface::giveCommandSwitchTeamVote(Faction *faction,
                                                         const SwitchTeamVote *vote) {
  // A vote goes to the commander whichever route orders take. The success returned says only that
  // it was handed over.
  commander->trySwitchTeamVote(faction, vote);
  return {crSuccess, ""};
}

}  // namespace Game
}  // namespace Vrell
