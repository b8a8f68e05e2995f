// The computer player of one faction as the match drives it: its view of the world, its only way
// to give orders, its log, and (with the setting "EnableAIWorkerThreads") the worker thread that
// runs its steps while the main thread waits.
//
// A step's output never reaches the match from the worker: the records it submits, the orders it
// gives its units directly, the command group ids it draws and the console echoes of its log are
// kept here, and the main thread hands them on after the wait of the frame, faction by faction
// (handOnStepOutput). Every run then gives the match the same requests, ids and console lines in
// the same order, whatever the threads' timing, and a run with workers equals one without.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "graphics/vec.h"
#include "network/network_command.h"

namespace Shared {
namespace Platform {
class Mutex;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Ai;
class AiInterfaceThread;
class Command;
class CommandType;
class Commander;
class Console;
class Faction;
class FactionType;
class Game;
class GameSettings;
class Map;
class ProducibleType;
class RequirableType;
class Resource;
class ResourceType;
class TechTree;
class Unit;
class UnitType;
class World;
struct CommandResultText;
struct SwitchTeamVote;
enum CommandClass : int;
enum ControlType : int;

// Cells around a warning position counted for enemies, each way (the box is twice this wide).
constexpr int aiWarningBoxHalfSize = 12;
// Enemy units in the box from which a position becomes a warning position.
constexpr int aiWarningEnemyCount = 6;

class AiInterface {
 public:
  // startLocation -1 lets the engine draw one. Reads the settings "AiLog", "AiRedir" and
  // "EnableAIWorkerThreads", opens the log when "AiLog" is above 0 (throws "Can't open file: ["
  // path "]") and starts the worker.
  AiInterface(Game &game, int factionIndex, int teamIndex, int startLocation = -1);
  // The same with an engine of the caller's (tests script their computer players this way).
  AiInterface(Game &game, int factionIndex, int teamIndex, int startLocation,
              std::unique_ptr<Ai> engine);
  // Joins the worker before anything it may use goes; one that does not stop in time ends the
  // program with a message naming the faction.
  ~AiInterface();
  AiInterface(const AiInterface &) = delete;
  AiInterface &operator=(const AiInterface &) = delete;

  // One step: timer + 1, then the engine's.
  void update();
  // With a worker the frame is handed to it; without one the step runs at once.
  void signalWorkerThread(int frameIndex);
  // Without a worker always true. A worker that failed raises its error here; one that ended
  // otherwise never counts as done.
  bool isWorkerThreadSignalCompleted(int frameIndex);
  // Blocks until the frame is done, the worker failed or ended, or waitMilliseconds of the tick
  // counter have passed; true when isWorkerThreadSignalCompleted would hold.
  bool waitTillWorkerThreadSignalCompleted(int frameIndex, int waitMilliseconds);
  // On the main thread once the frame's wait is over: the kept records go to the match's
  // network, the direct orders to their units, the echoes to the console, each provisional
  // group id becoming the world's next one in draw order.
  void handOnStepOutput();

  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The first "AiInterface" child of rootNode for the faction's index; none changes nothing.
  void loadGame(const Shared::Xml::XmlNode *rootNode, Faction *faction);

  // The log.
  std::string getLogFilename() const;
  void printLog(int logLevel, const std::string &text);
  bool isLogLevelEnabled(int level) const { return logLevel >= level; }
  const std::string &getAiLogFile() const { return aiLogFile; }

  // Plain queries about the AI's own faction unless said otherwise.
  int getTimer() const { return timer; }
  int getFactionIndex() const { return factionIndex; }
  int getTeamIndex() const { return teamIndex; }
  const Faction *getMyFaction() const;
  const FactionType *getMyFactionType() const;
  ControlType getControlType() const;
  int getMyUnitCount() const;
  int getMyUpgradeCount() const;
  // An index outside 0 to the unit count less one throws.
  Unit *getMyUnitPtr(int unitIndex) const;
  const Unit *getMyUnit(int unitIndex) const { return getMyUnitPtr(unitIndex); }
  const Resource *getResource(const ResourceType *resourceType) const;
  const TechTree *getTechTree() const;
  const Map *getMap() const;
  int getFactionCount() const;
  int getMapMaxPlayers() const;
  Shared::Graphics::Vec2i getHomeLocation() const;
  Shared::Graphics::Vec2i getStartLocation(int locationIndex) const;
  bool reqsOk(const RequirableType *requirableType) const;
  bool reqsOk(const CommandType *commandType) const;
  bool checkCosts(const ProducibleType *producibleType, const CommandType *commandType) const;
  bool isAlly(const Unit *unit) const;
  bool isFreeCells(const Shared::Graphics::Vec2i &pos, int size, int field) const;
  bool factionTypeUsesResource(const FactionType *factionType,
                               const ResourceType *resourceType) const;

  // Searches.
  int onSightUnitCount() const;
  const Unit *getOnSightUnit(int unitIndex) const;
  bool findResourceNearPos(const Shared::Graphics::Vec2i &pos, const ResourceType *resourceType,
                           Shared::Graphics::Vec2i &resourcePos, int range) const;
  bool isResourceNear(const Shared::Graphics::Vec2i &pos, const ResourceType *resourceType,
                      Shared::Graphics::Vec2i &resourcePos, Faction *faction,
                      bool useFactionCache) const;
  bool getNearestSightedResource(const ResourceType *resourceType,
                                 const Shared::Graphics::Vec2i &pos,
                                 Shared::Graphics::Vec2i &resultPos, bool usableResourceTypeOnly);
  const Unit *beingAttacked(Shared::Graphics::Vec2i &pos, int &field, int radius);
  std::vector<Shared::Graphics::Vec2i> getEnemyWarningPositionList() const {
    return enemyWarningPositionList;
  }
  void removeEnemyWarningPositionFromList(const Shared::Graphics::Vec2i &pos);

  // Orders. The facing is always 0 and nothing is queued.
  CommandResultText giveCommand(int unitIndex, CommandClass commandClass,
                                const Shared::Graphics::Vec2i &pos = Shared::Graphics::Vec2i(0, 0));
  CommandResultText giveCommand(const Unit *unit, const CommandType *commandType,
                                const Shared::Graphics::Vec2i &pos, int unitGroupCommandId);
  CommandResultText giveCommand(int unitIndex, const CommandType *commandType,
                                const Shared::Graphics::Vec2i &pos, int unitGroupCommandId);
  CommandResultText giveCommand(int unitIndex, const CommandType *commandType,
                                const Shared::Graphics::Vec2i &pos, const UnitType *unitType);
  CommandResultText giveCommand(int unitIndex, const CommandType *commandType, Unit *targetUnit);
  CommandResultText giveCommandSwitchTeamVote(Faction *faction, const SwitchTeamVote *vote);
  // Whether orders go through the commander (the faction is computer-controlled here).
  bool executeCommandOverNetwork() const;
  // A command group id for the engine's orders: during a step a provisional one (below -1) that
  // handOnStepOutput replaces, else the world's next.
  int getNextCommandGroupId();

  Ai *getAi() const { return ai.get(); }
  AiInterfaceThread *getWorkerThread() const { return workerThread.get(); }
  Shared::Platform::Mutex *getMutex() const { return aiMutex.get(); }

 private:
  // What one step submitted, in submission order.
  struct KeptRecord {
    NetworkCommand record;
  };
  struct KeptDirectOrder {
    Unit *unit;  // not owned
    std::unique_ptr<Command> command;
  };
  struct KeptConsoleLine {
    std::string text;
  };
  using KeptOutput = std::variant<KeptRecord, KeptDirectOrder, KeptConsoleLine>;
  class StepCapture;

  void construct(Game &game, int startLocation, std::unique_ptr<Ai> engine);
  Faction *myFaction() const;
  // Hands the order to the unit now, or keeps it for the main thread during a step.
  CommandResultText giveDirectly(Unit *unit, std::unique_ptr<Command> command);
  CommandResultText giveThroughCommander(Unit *unit, const CommandType *commandType,
                                         const Shared::Graphics::Vec2i &pos,
                                         const UnitType *unitType, Unit *targetUnit,
                                         int commandGroupId);
  // The checks of the orders that name a command type; the unit description is "unit id" or
  // "unit index" for the texts' variants.
  void checkOrder(const Unit *unit, const CommandType *commandType, int unitIndex,
                  bool byIndex) const;
  [[noreturn]] void throwCommandTypeNotFound(const Unit *unit) const;
  bool isStepping() const;
  void joinWorkerThread();

  World *world;                // not owned
  Commander *commander;        // not owned
  Console *console;            // not owned
  GameSettings *gameSettings;  // not owned
  std::unique_ptr<Ai> ai;
  int timer = 0;
  int factionIndex;
  int teamIndex;
  bool redir = false;
  int logLevel = 0;
  std::string aiLogFile;
  std::FILE *logFile = nullptr;
  // Resource type -> the id of an own unit that can harvest it.
  std::map<const ResourceType *, int> cacheUnitHarvestResourceLookup;
  std::unique_ptr<Shared::Platform::Mutex> aiMutex;
  std::unique_ptr<AiInterfaceThread> workerThread;
  std::vector<Shared::Graphics::Vec2i> enemyWarningPositionList;

  // Written only by the thread that runs the step, read by the main thread after the wait.
  bool stepping = false;
  std::vector<KeptOutput> keptOutput;
  // Provisional group ids drawn in the step: -2, -3, ...
  int provisionalGroupIdsDrawn = 0;
};

}  // namespace Game
}  // namespace Vrell
