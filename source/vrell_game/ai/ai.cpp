/*
 * Drives one computer player: an update first answers a pending request to switch teams, then runs
 * the planning rules whose interval has come round. It also keeps the ordered task list, with
 * helpers to add, drop and postpone tasks and to count the player's units. init has to come first,
 * because it sets the interface that the other methods call through and builds the rule list;
 * loadGame then lays saved values over that state. One table ties the faction's settings to fields
 * and saved names, and init, saveGame and loadGame all walk it. computeDigest folds the planning
 * state into a single number.
 */
#include "ai/ai.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "ai/ai_interface.h"
#include "ai/ai_rule.h"
#include "ai/ai_task.h"
#include "game/game_settings.h"
#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/simulation_digest.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::XmlNode;

namespace {

// The shortest rule interval that lasts one world frame.
int minRuleIntervalMilliseconds() {
  // Rounds up, because runRules turns the interval back into frames with a division that rounds
  // down and then takes a remainder by the result. At 60 frames a second this gives 1059 / 60 = 17
  // ms, and 17 * 60 / 1000 is 1 frame; 16 ms would give 0 frames and a remainder by zero.
  return (1000 + GameConstants::updateFps - 1) / GameConstants::updateFps;
}

// Far beyond any map, army or rule interval, and small enough that the manoeuvres' doubled radii
// and ceilings, the growing minWarriors, the scout's next start location and an interval in world
// frames stay inside 32 bits; a saved game beyond it is damaged.
constexpr int savedValueLimit = 1 << 20;

// Callers raise the lower bound where negative numbers make no sense: -1 for the start location, 0
// for a request count, one frame's length for a rule interval.
int savedEngineValue(const XmlNode *node, const std::string &name, int min = -savedValueLimit) {
  return Shared::Xml::savedIntAttributeInRange(node, name, min, savedValueLimit);
}

// By the untranslated names: peers may show other languages.
std::string nameOf(const DisplayableType *type) {
  // A task may leave a type open; a null type becomes an empty name, so the digest is still fed
  // the same number of fields in the same order.
  return type != nullptr ? type->getName(false) : std::string();
}

// The class goes in first and decides which fields follow. The casts rely on getClass matching the
// real type of the task, so a new task class needs its own case here, or only its class number
// reaches the digest. Types go in by name because their addresses differ from one process to the
// next.
void addTaskDigest(SimulationDigest &d, const Task &task) {
  d.add(static_cast<int>(task.getClass()));
  switch (task.getClass()) {
    case tcProduce: {
      const auto &produce = static_cast<const ProduceTask &>(task);
      d.add(static_cast<int>(produce.getUnitClass()))
          .add(nameOf(produce.getUnitType()))
          .add(nameOf(produce.getResourceType()));
      break;
    }
    case tcBuild: {
      const auto &build = static_cast<const BuildTask &>(task);
      d.add(nameOf(build.getUnitType()))
          .add(nameOf(build.getResourceType()))
          .add(build.getForcePos())
          .add(build.getPos());
      break;
    }
    case tcUpgrade:
      d.add(nameOf(static_cast<const UpgradeTask &>(task).getUpgradeType()));
      break;
  }
}

}  // namespace

// Each row joins the faction's category, the attribute name in a saved game and the field as a
// member pointer, which is applied with this->*entry.field. A null name keeps a row out of saving
// and loading while init still fills its field. Renaming a saved name breaks the loading of games
// that were saved under the old one.
const std::vector<Ai::BehaviourValue> &Ai::behaviourValues() {
  // Category order; minBuildSpacing is not saved.
  static const std::vector<BehaviourValue> values = {
      {aibsvcMaxBuildRadius, "maxBuildRadius", &Ai::maxBuildRadius},
      {aibsvcMinMinWarriors, "minMinWarriors", &Ai::minMinWarriors},
      {aibsvcMinMinWarriorsExpandCpuEasy, "minMinWarriorsExpandCpuEasy",
       &Ai::minMinWarriorsExpandCpuEasy},
      {aibsvcMinMinWarriorsExpandCpuMega, "minMinWarriorsExpandCpuMega",
       &Ai::minMinWarriorsExpandCpuMega},
      {aibsvcMinMinWarriorsExpandCpuUltra, "minMinWarriorsExpandCpuUltra",
       &Ai::minMinWarriorsExpandCpuUltra},
      {aibsvcMinMinWarriorsExpandCpuNormal, "minMinWarriorsExpandCpuNormal",
       &Ai::minMinWarriorsExpandCpuNormal},
      {aibsvcMaxMinWarriors, "maxMinWarriors", &Ai::maxMinWarriors},
      {aibsvcMaxExpansions, "maxExpansions", &Ai::maxExpansions},
      {aibsvcVillageRadius, "villageRadius", &Ai::villageRadius},
      {aibsvcScoutResourceRange, "scoutResourceRange", &Ai::scoutResourceRange},
      {aibsvcMinWorkerAttackersHarvesting, "minWorkerAttackersHarvesting",
       &Ai::minWorkerAttackersHarvesting},
      {aibsvcMinBuildSpacing, nullptr, &Ai::minBuildSpacing},
  };
  return values;
}

Ai::Ai() = default;

Ai::~Ai() {
  KORVANE_TRACE(SystemFlags::debugSystem, " deleting AI aiInterface [%p]\n",
                static_cast<void *>(aiInterface));
  // Tasks and rules are owned and end here; the interface is only forgotten, never deleted, so its
  // owner has to release it.
  tasks.clear();
  rules.clear();
  aiInterface = nullptr;
}

// Prepares the player for its first update and must also precede loadGame, which looks for a rule
// in the list built here. The rules receive this object's address, so the player must stay where
// it is in memory while they exist.
void Ai::init(AiInterface *newInterface, int startLocation) {
  aiInterface = newInterface;

  const Faction *faction = aiInterface->getMyFaction();
  for (const BehaviourValue &entry : behaviourValues()) {
    const int value = faction->getAIBehaviorStaticValue(entry.category);
    // A category that the faction leaves unset keeps the field's present value.
    if (value != aiBehaviorStaticValueUnset) this->*entry.field = value;
  }

  startLoc = startLocation;
  // The draw happens only when no location was given, and it advances the player's own random
  // sequence, the one that is saved and digested.
  if (startLoc == -1) startLoc = random.randRange(0, aiInterface->getMapMaxPlayers() - 1);

  // Has to follow the loop above, or a faction's own minMinWarriors would not reach the starting
  // value.
  minWarriors = minMinWarriors;
  randomMinWarriorsReached = false;

  // Clearing first keeps a second init from doubling the list. The order of the entries is the
  // order in which runRules tests and executes them within a frame, so moving one changes which
  // rule acts on the state that another leaves behind.
  rules.clear();
  rules.push_back(std::make_unique<AiRuleWorkerHarvest>(this));
  rules.push_back(std::make_unique<AiRuleRefreshHarvester>(this));
  rules.push_back(std::make_unique<AiRuleScoutPatrol>(this));
  rules.push_back(std::make_unique<AiRuleUnBlock>(this));
  rules.push_back(std::make_unique<AiRuleReturnBase>(this));
  rules.push_back(std::make_unique<AiRuleMassiveAttack>(this));
  rules.push_back(std::make_unique<AiRuleAddTasks>(this));
  rules.push_back(std::make_unique<AiRuleProduceResourceProducer>(this));
  rules.push_back(std::make_unique<AiRuleBuildOneFarm>(this));
  rules.push_back(std::make_unique<AiRuleProduce>(this));
  rules.push_back(std::make_unique<AiRuleBuild>(this));
  rules.push_back(std::make_unique<AiRuleUpgrade>(this));
  rules.push_back(std::make_unique<AiRuleExpand>(this));
  // Twice on purpose: a due repair is tested and carried out twice in a row.
  rules.push_back(std::make_unique<AiRuleRepair>(this));
  rules.push_back(std::make_unique<AiRuleRepair>(this));
}

// The vote is answered before any rule runs.
void Ai::update() {
  answerSwitchTeamVote();
  runRules();
}

void Ai::answerSwitchTeamVote() {
  Faction *faction = aiInterface->getMyFactionPtr();
  const SwitchTeamVote *vote = faction->getFirstSwitchTeamVote();
  if (vote == nullptr) return;
  const int requester = vote->factionIndex;

  faction->setCurrentSwitchTeamVoteFactionIndex(requester);
  // Counted per requesting faction and before the decision, so the count compared with the limit
  // below includes the present request.
  const int count = ++factionSwitchTeamRequestCount[requester];

  // The seed comes from the local clock, so this draw uses a state of its own and leaves the
  // player's saved random sequence untouched. Adding the faction index gives two computer players
  // that answer in the same tick different seeds.
  voteRandomState = Shared::Platform::getTicks() + static_cast<unsigned int>(faction->getIndex());
  const int r = rand_r(&voteRandomState) % 100;

  // The stored vote changes only when the answer's record runs on every peer; the answer is a
  // copy that the commander sends.
  SwitchTeamVote answer = *faction->getSwitchTeamVote(requester);
  answer.voted = true;
  answer.allowSwitchTeam = false;
  const int chance = aiInterface->getGameSettings()->getAiAcceptSwitchTeamPercentChance();
  // Past the limit the answer stays No whatever the chance is. Within it, a chance of 30 accepts r
  // from 70 to 99, which is 30 of the 100 possible values.
  if (count <= aiMaxAcceptedSwitchTeamRequests) {
    if (chance >= 100) {
      answer.allowSwitchTeam = true;
    } else if (chance <= 0) {
      answer.allowSwitchTeam = false;
    } else {
      answer.allowSwitchTeam = r >= 100 - chance;
    }
  }

  const std::string line = Shared::Util::formatText(
      "AI for faction# %d voted %s [%d] CountCurrent [%d] PercentChance [%d]", faction->getIndex(),
      answer.allowSwitchTeam ? "Yes" : "No", r, count, chance);
  KORVANE_TRACE(SystemFlags::debugSystem, " %s\n", line.c_str());
  aiInterface->printLog(3, line);

  aiInterface->giveCommandSwitchTeamVote(faction, &answer);
}

void Ai::runRules() {
  const bool timed = SystemFlags::isEnabled(SystemFlags::debugPerformance);
  const uint32_t start = timed ? Shared::Platform::getTicks() : 0;
  // Times are cumulative from the start of the whole pass, not per step, and a line is written
  // only once at least one millisecond has gone by.
  const auto traceElapsed = [&](const char *moment, const std::string &ruleName) {
    if (!timed) return;
    const uint32_t elapsed = Shared::Platform::getTicks() - start;
    if (elapsed > 0) {
      KORVANE_TRACE(SystemFlags::debugPerformance, " %s [%s] took msecs: %u\n", moment,
                    ruleName.c_str(), elapsed);
    }
  };
  traceElapsed("start", "");

  const int timer = aiInterface->getTimer();
  for (const std::unique_ptr<AiRule> &rule : rules) {
    if (rule == nullptr) throw korvane_runtime_error("rule == NULL");
    // Converts the interval from milliseconds to world frames, rounding down: 2000 ms at 40 frames
    // a second is 80 frames, so the rule comes up at timer 0, 80, 160 and so on. The interval must
    // last at least one frame. It is read again on every pass, so a changed interval counts from
    // the next one.
    const int frames = rule->getTestInterval() * GameConstants::updateFps / 1000;
    traceElapsed("before test", rule->getName());
    if (timer % frames != 0) continue;
    using Clock = std::chrono::steady_clock;
    // The clock is read only when a listener is set; the time it receives covers test and execute
    // together, and a rule that was not due reports nothing.
    const Clock::time_point ruleStart = ruleClock ? Clock::now() : Clock::time_point();
    if (rule->test()) {
      aiInterface->printLog(3, std::to_string(timer * 1000 / GameConstants::updateFps) +
                                   ": Executing rule: " + rule->getName() + "\n");
      traceElapsed("before execute", rule->getName());
      rule->execute();
      traceElapsed("after execute", rule->getName());
    }
    if (ruleClock) {
      ruleClock(*rule, std::chrono::duration<double, std::milli>(Clock::now() - ruleStart).count());
    }
  }
  traceElapsed("end", "");
}

// ---- Tasks

void Ai::addTask(std::unique_ptr<Task> task) {
  // The text has to be taken before the move, which leaves the parameter empty; the task must not
  // be null.
  aiInterface->printLog(2, "Task added: " + task->toString());
  tasks.push_back(std::move(task));
}

// Drops every waiting task, not just those of lower importance, so the new one is alone in the
// list.
void Ai::addPriorityTask(std::unique_ptr<Task> task) {
  tasks.clear();
  aiInterface->printLog(2, "Priority Task added: " + task->toString());
  tasks.push_back(std::move(task));
}

// Matches by address, not by content. The task is read for the log first, so the pointer must
// still be valid, and if it was in the list it dangles once this returns.
void Ai::removeTask(const Task *task) {
  aiInterface->printLog(2, "Task removed: " + task->toString());
  std::erase_if(tasks, [task](const std::unique_ptr<Task> &entry) { return entry.get() == task; });
}

// Sends the task to the back of the list so that the others get their turn. Ownership is taken out
// before the erase, which would otherwise destroy the task; the caller's pointer stays valid. A
// task that is not in the list is ignored.
void Ai::retryTask(const Task *task) {
  const auto found =
      std::find_if(tasks.begin(), tasks.end(),
                   [task](const std::unique_ptr<Task> &e) { return e.get() == task; });
  if (found == tasks.end()) return;
  std::unique_ptr<Task> moved = std::move(*found);
  tasks.erase(found);
  tasks.push_back(std::move(moved));
}

// ---- Unit counts

int Ai::countUnitsOfClass(UnitClass unitClass) const {
  int count = 0;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    if (aiInterface->getMyUnit(i)->getType()->isOfClass(unitClass)) ++count;
  }
  return count;
}

int Ai::countUnitsOfClass(UnitClass unitClass, UnitClass excluded) const {
  int count = 0;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    const UnitType *type = aiInterface->getMyUnit(i)->getType();
    // A unit that belongs to both classes is left out.
    if (type->isOfClass(unitClass) && !type->isOfClass(excluded)) ++count;
  }
  return count;
}

int Ai::countUnitsOfType(const UnitType *unitType) const {
  int count = 0;
  for (int i = 0; i < aiInterface->getMyUnitCount(); ++i) {
    if (aiInterface->getMyUnit(i)->getType() == unitType) ++count;
  }
  return count;
}

const UnitType *Ai::firstWantedUnit(const std::vector<std::pair<const UnitType *, int>> &listed,
                                    bool byBuild, bool byProduce, bool byMorph) const {
  // The order of the list is the priority: the first type that is both below its wanted count and
  // creatable in one of the permitted ways wins. With wanted counts of 5 and 2 and units of 5 and
  // 1, the second type is returned if it can be created. Null means that nothing qualifies.
  for (const auto &[unitType, wanted] : listed) {
    if (countUnitsOfType(unitType) < wanted &&
        aiInterface->getMyFaction()->canCreateUnit(unitType, byBuild, byProduce, byMorph)) {
      return unitType;
    }
  }
  return nullptr;
}

float Ai::ratioOfClass(UnitClass unitClass) const {
  const int units = aiInterface->getMyUnitCount();
  // A player without units gets 0 instead of a division by zero; otherwise 3 matching units out of
  // 12 give 0.25.
  if (units == 0) return 0.0f;
  return static_cast<float>(countUnitsOfClass(unitClass)) / static_cast<float>(units);
}

float Ai::ratioOfClass(UnitClass unitClass, UnitClass excluded) const {
  const int units = aiInterface->getMyUnitCount();
  if (units == 0) return 0.0f;
  return static_cast<float>(countUnitsOfClass(unitClass, excluded)) / static_cast<float>(units);
}

bool Ai::isUnderAttack(Vec2i &pos, Field &field, int radius) {
  // The field passes through an int for the call and is written back whether or not an attacker
  // was found.
  int foundField = field;
  const bool attacked = aiInterface->beingAttacked(pos, foundField, radius) != nullptr;
  field = static_cast<Field>(foundField);
  return attacked;
}

// ---- Saved games

AiRule *Ai::findResourceProducerRule() const {
  // Finds the rule by its real type, so its place in the list does not matter. The result is null
  // until init has filled the list.
  for (const std::unique_ptr<AiRule> &rule : rules) {
    if (dynamic_cast<AiRuleProduceResourceProducer *>(rule.get()) != nullptr) return rule.get();
  }
  return nullptr;
}

// loadGame reads these names back, so the two methods have to change together.
void Ai::saveGame(XmlNode *rootNode) const {
  XmlNode *node = rootNode->addChild("Ai");
  node->addAttribute("startLoc", std::to_string(startLoc));
  node->addAttribute("randomMinWarriorsReached", randomMinWarriorsReached ? "1" : "0");
  for (const std::unique_ptr<Task> &task : tasks) task->saveGame(node);
  for (const Vec2i &pos : expansionPositions) {
    node->addChild("expansionPositions")->addAttribute("pos", pos.toString());
  }
  node->addAttribute("random", std::to_string(random.getLastNumber()));
  for (const BehaviourValue &entry : behaviourValues()) {
    if (entry.savedName != nullptr) {
      node->addAttribute(entry.savedName, std::to_string(this->*entry.field));
    }
  }
  // What a resumed player needs to go on planning as the saved one would.
  node->addAttribute("minWarriors", std::to_string(minWarriors));
  for (const auto &[factionIndex, count] : factionSwitchTeamRequestCount) {
    XmlNode *entry = node->addChild("factionSwitchTeamRequestCount");
    entry->addAttribute("key", std::to_string(factionIndex));
    entry->addAttribute("value", std::to_string(count));
  }
  // The interval is state rather than a constant, since the rule lets it be set, so it is saved
  // along with the plans.
  if (const AiRule *rule = findResourceProducerRule()) {
    node->addAttribute("resourceProducerTestInterval", std::to_string(rule->getTestInterval()));
  }
}

// Expects a player that init has prepared and that holds no tasks or expansion positions yet,
// because the saved ones are appended to the lists.
void Ai::loadGame(const XmlNode *rootNode, Faction *faction) {
  const XmlNode *node = rootNode->getChild("Ai");
  startLoc = savedEngineValue(node, "startLoc", -1);
  randomMinWarriorsReached = Shared::Xml::savedFlagAttribute(node, "randomMinWarriorsReached");
  for (const XmlNode *taskNode : node->getChildList("Task")) {
    switch (savedIntAttribute(taskNode, "taskClass")) {
      case tcProduce:
        tasks.push_back(ProduceTask::loadGame(taskNode, faction));
        break;
      case tcBuild:
        tasks.push_back(BuildTask::loadGame(taskNode, faction));
        break;
      case tcUpgrade:
        tasks.push_back(UpgradeTask::loadGame(taskNode, faction));
        break;
      // A task of an unknown class is skipped and the rest of the save still loads.
      default:
        break;
    }
  }
  for (const XmlNode *posNode : node->getChildList("expansionPositions")) {
    const std::string text = posNode->getAttribute("pos")->getValue();
    const Vec2i pos = Vec2i::fromString(text);
    const auto outside = [](int v) { return v < -savedValueLimit || v > savedValueLimit; };
    if (outside(pos.x) || outside(pos.y)) {
      Shared::Xml::throwSavedAttributeOutOfRange("pos", text);
    }
    expansionPositions.push_back(pos);
  }
  // Read without the engine limit, because a generator state may be far larger than 1 << 20.
  random.setLastNumber(savedIntAttribute(node, "random"));
  for (const BehaviourValue &entry : behaviourValues()) {
    if (entry.savedName != nullptr) this->*entry.field = savedEngineValue(node, entry.savedName);
  }
  // An older save lacks these; the player then keeps what init gave it.
  if (node->hasAttribute("minWarriors")) minWarriors = savedEngineValue(node, "minWarriors");
  const std::vector<XmlNode *> counts = node->getChildList("factionSwitchTeamRequestCount");
  // Saved counts replace the present ones as a whole; with no entries in the save, the present
  // ones stay.
  if (!counts.empty()) factionSwitchTeamRequestCount.clear();
  for (const XmlNode *entry : counts) {
    factionSwitchTeamRequestCount[savedIntAttribute(entry, "key")] =
        savedEngineValue(entry, "value", 0);
  }
  if (node->hasAttribute("resourceProducerTestInterval")) {
    if (auto *rule = dynamic_cast<AiRuleProduceResourceProducer *>(findResourceProducerRule())) {
      // The lower bound keeps runRules from getting an interval of zero frames.
      rule->setTestInterval(
          savedEngineValue(node, "resourceProducerTestInterval", minRuleIntervalMilliseconds()));
    }
  }
}

// ---- Digest

uint64_t Ai::computeDigest() const {
  SimulationDigest d;
  d.add(static_cast<int64_t>(random.getLastNumber()));
  // Allows a digest before init, when there is no interface to ask for the timer.
  d.add(aiInterface != nullptr ? aiInterface->getTimer() : 0);
  d.add(startLoc).add(minWarriors).add(randomMinWarriorsReached);
  // Sizes go in ahead of the entries, so the digest also reflects where one list ends and the next
  // begins. Order counts too: a task sent to the back by retryTask changes the sequence of values
  // fed in.
  d.add(static_cast<int>(tasks.size()));
  for (const std::unique_ptr<Task> &task : tasks) addTaskDigest(d, *task);
  d.add(static_cast<int>(expansionPositions.size()));
  for (const Vec2i &pos : expansionPositions) d.add(pos);
  return d.value();
}

}  // namespace Game
}  // namespace Vrell
