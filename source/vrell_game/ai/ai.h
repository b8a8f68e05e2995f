// The rule engine of one computer player. The interface it is given is its only view of the
// world and its only way to give orders; everything it decides is drawn from what that interface
// answers and from its own generator, so that every peer's engine decides alike.
//
// It tests its rules at their intervals, keeps the planned tasks in one ordered list, remembers
// its expansion sites and answers the team-switch votes of other players. The manoeuvres and
// searches that the rules share (ai_manoeuvres.cpp) pick units and places and give the larger
// orders: attacks, scouting, calling units home and freeing boxed-in units.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/vec.h"
#include "util/random_gen.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class AiInterface;
class AiRule;
class Faction;
class ResourceType;
class Task;
class Unit;
class UnitType;
enum CommandClass : int;
enum Field : int;
enum UnitClass : int;

// Defaults of the behaviour values that a faction type may override.
constexpr int aiDefaultMaxBuildRadius = 40;  // cells
constexpr int aiDefaultMinMinWarriors = 7;
constexpr int aiDefaultMinMinWarriorsExpandCpuEasy = 1;
constexpr int aiDefaultMinMinWarriorsExpandCpuMega = 3;
constexpr int aiDefaultMinMinWarriorsExpandCpuUltra = 3;
constexpr int aiDefaultMinMinWarriorsExpandCpuNormal = 3;
constexpr int aiDefaultMaxMinWarriors = 20;
constexpr int aiDefaultMaxExpansions = 2;
constexpr int aiDefaultVillageRadius = 15;       // cells
constexpr int aiDefaultScoutResourceRange = 20;  // cells
constexpr int aiDefaultMinWorkerAttackersHarvesting = 3;
constexpr int aiDefaultMinBuildSpacing = 1;  // cells
// Team-switch requests of one faction that may be answered yes; later ones are answered no.
constexpr int aiMaxAcceptedSwitchTeamRequests = 2;

class Ai {
 public:
  // Units standing next to blocked units, by distance (cells) and then by ascending id.
  using SignalledUnits = std::map<float, std::map<int, Unit *>>;

  Ai();
  virtual ~Ai();
  Ai(const Ai &) = delete;
  Ai &operator=(const Ai &) = delete;

  // The faction type's overrides, the start location (-1 draws one from the map's), the rules.
  virtual void init(AiInterface *aiInterface, int startLocation);
  // One step: the pending team-switch vote, then the rules due at the interface's timer. Runs on
  // the interface's worker thread when it has one, under the interface's mutex.
  virtual void update();
  // Appends the "Ai" node under the interface's node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the "Ai" child of the interface's node, after init.
  virtual void loadGame(const Shared::Xml::XmlNode *rootNode, Faction *faction);

  // The task list, front first; it owns its tasks.
  void addTask(std::unique_ptr<Task> task);
  // The queue is emptied (its tasks deleted) and holds this one alone.
  void addPriorityTask(std::unique_ptr<Task> task);
  // Deletes the task.
  void removeTask(const Task *task);
  // Moves the task to the back.
  void retryTask(const Task *task);
  bool hasTasks() const { return !tasks.empty(); }
  const Task *getFrontTask() const { return tasks.empty() ? nullptr : tasks.front().get(); }
  int getTaskCount() const { return static_cast<int>(tasks.size()); }
  const Task *getTask(int i) const { return tasks[static_cast<std::size_t>(i)].get(); }

  // Own units of the class; with an exclusion, only those not also of that class.
  int countUnitsOfClass(UnitClass unitClass) const;
  int countUnitsOfClass(UnitClass unitClass, UnitClass excluded) const;
  int countUnitsOfType(const UnitType *unitType) const;
  // The first listed type of which there are fewer units than wanted and which the faction can
  // make in one of the allowed ways; null when none is.
  const UnitType *firstWantedUnit(const std::vector<std::pair<const UnitType *, int>> &listed,
                                  bool byBuild, bool byProduce, bool byMorph) const;
  // The share of own units of the class; 0 without units.
  float ratioOfClass(UnitClass unitClass) const;
  float ratioOfClass(UnitClass unitClass, UnitClass excluded) const;
  // An enemy within the radius (cells) of the base attacks; its place and field are filled in.
  bool isUnderAttack(Shared::Graphics::Vec2i &pos, Field &field, int radius);

  // Manoeuvres and searches. Unit indices are into the interface's own-unit list, valid within
  // one step.
  bool findUnitWithAbility(int &unitIndex, CommandClass ability, bool idleOnly);
  bool findUnitWithAbilityDoing(int &unitIndex, CommandClass ability, CommandClass current);
  std::vector<int> findUnitsHarvestingResource(const ResourceType *resourceType) const;
  std::vector<int> findUnitsDoingCommand(CommandClass commandClass) const;
  bool isStableBase();
  const ResourceType *getNeededResource(int unitIndex);
  void harvest(int unitIndex);
  void addExpansion(const Shared::Graphics::Vec2i &pos);
  Shared::Graphics::Vec2i getRandomHomePosition();
  // The first site, ring by ring out to maxBuildRadius (cells) from the centre, where the
  // building fits with minBuildSpacing free around it.
  bool findBuildPosition(const UnitType *building, const Shared::Graphics::Vec2i &centre,
                         Shared::Graphics::Vec2i &outPos) const;
  void returnBase(int unitIndex);
  void sendScoutPatrol();
  void massiveAttack(const Shared::Graphics::Vec2i &pos, Field field, bool ultraAttack);
  bool haveBlockedUnits();
  bool getAdjacentUnits(SignalledUnits &signalled, const Unit *unit);
  void unblockUnits();

  // A digest of what the engine has decided so far: generator, timer, tasks, expansions and
  // minWarriors. Equal on every peer whose engine decided alike.
  uint64_t computeDigest() const;

  AiInterface *getAiInterface() const { return aiInterface; }
  Shared::Util::RandomGen &getRandom() { return random; }
  int getStartLoc() const { return startLoc; }
  int getMinWarriors() const { return minWarriors; }
  void setMinWarriors(int value) { minWarriors = value; }
  bool getRandomMinWarriorsReached() const { return randomMinWarriorsReached; }
  const std::deque<Shared::Graphics::Vec2i> &getExpansionPositions() const {
    return expansionPositions;
  }
  const std::map<int, int> &getFactionSwitchTeamRequestCount() const {
    return factionSwitchTeamRequestCount;
  }
  // Told, when set, of each rule tested in a step and the wall-clock time its test and action
  // took, for the benchmarks that find the costly rules; unset (the default) the step reads no
  // clock.
  using RuleClock = std::function<void(const AiRule &rule, double milliseconds)>;
  void setRuleClock(RuleClock clock) { ruleClock = std::move(clock); }
  int getRuleCount() const { return static_cast<int>(rules.size()); }
  const AiRule *getRule(int i) const { return rules[static_cast<std::size_t>(i)].get(); }

  int getMaxBuildRadius() const { return maxBuildRadius; }
  int getMinMinWarriors() const { return minMinWarriors; }
  int getMinMinWarriorsExpandCpuEasy() const { return minMinWarriorsExpandCpuEasy; }
  int getMinMinWarriorsExpandCpuMega() const { return minMinWarriorsExpandCpuMega; }
  int getMinMinWarriorsExpandCpuUltra() const { return minMinWarriorsExpandCpuUltra; }
  int getMinMinWarriorsExpandCpuNormal() const { return minMinWarriorsExpandCpuNormal; }
  int getMaxMinWarriors() const { return maxMinWarriors; }
  int getMaxExpansions() const { return maxExpansions; }
  int getVillageRadius() const { return villageRadius; }
  int getScoutResourceRange() const { return scoutResourceRange; }
  int getMinWorkerAttackersHarvesting() const { return minWorkerAttackersHarvesting; }
  int getMinBuildSpacing() const { return minBuildSpacing; }

 protected:
  // Subclasses (tests) may replace the rules after init.
  std::vector<std::unique_ptr<AiRule>> rules;

 private:
  // A behaviour value: the faction type's category that overrides it, its saved name (none: not
  // saved) and the field.
  struct BehaviourValue {
    int category;
    const char *savedName;
    int Ai::*field;
  };
  static const std::vector<BehaviourValue> &behaviourValues();

  void answerSwitchTeamVote();
  void runRules();
  // The resource-producer rule, whose interval the saved game carries; null before init.
  AiRule *findResourceProducerRule() const;
  std::vector<Shared::Graphics::Vec2i> boxedInNeighbours(const Unit *unit) const;
  // The command group id of one call's orders, drawn from the interface at its first order.
  int groupIdFor(int &unitGroupId);

  // Behaviour values; init replaces each by the faction type's override when it sets one.
  int maxBuildRadius = aiDefaultMaxBuildRadius;
  int minMinWarriors = aiDefaultMinMinWarriors;
  int minMinWarriorsExpandCpuEasy = aiDefaultMinMinWarriorsExpandCpuEasy;
  int minMinWarriorsExpandCpuMega = aiDefaultMinMinWarriorsExpandCpuMega;
  int minMinWarriorsExpandCpuUltra = aiDefaultMinMinWarriorsExpandCpuUltra;
  int minMinWarriorsExpandCpuNormal = aiDefaultMinMinWarriorsExpandCpuNormal;
  int maxMinWarriors = aiDefaultMaxMinWarriors;
  int maxExpansions = aiDefaultMaxExpansions;
  int villageRadius = aiDefaultVillageRadius;
  int scoutResourceRange = aiDefaultScoutResourceRange;
  int minWorkerAttackersHarvesting = aiDefaultMinWorkerAttackersHarvesting;
  int minBuildSpacing = aiDefaultMinBuildSpacing;

  AiInterface *aiInterface = nullptr;  // not owned
  int startLoc = -1;
  bool randomMinWarriorsReached = false;
  std::vector<std::unique_ptr<Task>> tasks;
  // Newest at the front.
  std::deque<Shared::Graphics::Vec2i> expansionPositions;
  // Never seeded: every computer player draws the same sequence from the start of a match.
  Shared::Util::RandomGen random;
  // Requesting faction index -> team-switch votes answered for it.
  std::map<int, int> factionSwitchTeamRequestCount;
  int minWarriors = 0;
  // The C-library-style state of the vote answers, seeded at each answer; the engine's own, so
  // that workers answering at once never reseed a shared generator.
  unsigned int voteRandomState = 0;
  RuleClock ruleClock;
};

}  // namespace Game
}  // namespace Vrell
