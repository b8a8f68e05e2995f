/*
 * Builds the computer player's produce, build and upgrade tasks, words them for the log and
 * carries them through saved games. A save goes through addTaskNode, which puts the class number
 * on a "Task" node and returns a child named after the class that takes the task's own attributes.
 * Loading runs the other way: a static loadGame finds that child and turns the saved names back
 * into type pointers through the faction. A null pointer is left out of the save, and its missing
 * attribute reads back as null.
 */
#include "ai/ai_task.h"

#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Xml::XmlNode;

namespace {

XmlNode *addTaskNode(XmlNode *rootNode, TaskClass taskClass, const char *className) {
  XmlNode *taskNode = rootNode->addChild("Task");
  // The number sits on the outer node, so a reader can pick the right class before looking at the
  // child.
  taskNode->addAttribute("taskClass", std::to_string(taskClass));
  return taskNode->addChild(className);
}

// The optional type names of a produce or build task, read back through the faction.
const UnitType *savedUnitType(const XmlNode *node, const Faction *faction) {
  if (!node->hasAttribute("unitType")) return nullptr;
  return faction->getType()->getUnitType(node->getAttribute("unitType")->getValue());
}

// Resource types are looked up in the faction's tech tree, whereas unit types come from the
// faction's own type.
const ResourceType *savedResourceType(const XmlNode *node, const Faction *faction) {
  if (!node->hasAttribute("resourceType")) return nullptr;
  return faction->getTechTree()->getResourceType(node->getAttribute("resourceType")->getValue());
}

}  // namespace

// ---- Produce

ProduceTask::ProduceTask() : Task(tcProduce), unitClass(ucWarrior) {}

ProduceTask::ProduceTask(UnitClass unitClass) : Task(tcProduce), unitClass(unitClass) {}

// The class gets ucWarrior as a filler beside the unit type, because saveGame writes unitClass in
// every case and it must hold a value.
ProduceTask::ProduceTask(const UnitType *unitType)
    : Task(tcProduce), unitClass(ucWarrior), unitType(unitType) {}

ProduceTask::ProduceTask(const ResourceType *resourceType)
    : Task(tcProduce), unitClass(ucWarrior), resourceType(resourceType) {}

std::string ProduceTask::toString() const {
  // A task made from a class or a resource has no unit type, so its text is "Produce " with
  // nothing after it.
  return "Produce " + (unitType != nullptr ? unitType->getName(true) : std::string());
}

void ProduceTask::saveGame(XmlNode *rootNode) const {
  XmlNode *node = addTaskNode(rootNode, getClass(), "ProduceTask");
  node->addAttribute("unitClass", std::to_string(unitClass));
  // loadGame hands this getName(false) form back to getUnitType; the getName(true) form belongs to
  // the log text.
  if (unitType != nullptr) node->addAttribute("unitType", unitType->getName(false));
  if (resourceType != nullptr) node->addAttribute("resourceType", resourceType->getName(false));
}

std::unique_ptr<ProduceTask> ProduceTask::loadGame(const XmlNode *taskNode,
                                                   const Faction *faction) {
  const XmlNode *node = taskNode->getChild("ProduceTask");
  auto task = std::make_unique<ProduceTask>();
  task->unitClass = static_cast<UnitClass>(Shared::Xml::savedIntAttribute(node, "unitClass"));
  task->unitType = savedUnitType(node, faction);
  task->resourceType = savedResourceType(node, faction);
  return task;
}

// ---- Build

BuildTask::BuildTask() : Task(tcBuild) {}

BuildTask::BuildTask(const UnitType *unitType) : Task(tcBuild), unitType(unitType) {}

BuildTask::BuildTask(const ResourceType *resourceType)
    : Task(tcBuild), resourceType(resourceType) {}

BuildTask::BuildTask(const UnitType *unitType, const Vec2i &pos)
    : Task(tcBuild), unitType(unitType), forcePos(true), pos(pos) {}

std::string BuildTask::toString() const {
  return "Build " + (unitType != nullptr ? unitType->getName(true) : std::string());
}

void BuildTask::saveGame(XmlNode *rootNode) const {
  XmlNode *node = addTaskNode(rootNode, getClass(), "BuildTask");
  if (unitType != nullptr) node->addAttribute("unitType", unitType->getName(false));
  if (resourceType != nullptr) node->addAttribute("resourceType", resourceType->getName(false));
  // Both position attributes are written even when no position is forced, because loadGame reads
  // pos without testing that it is there. An unforced task saves a forcePos of 0 and its default
  // pos.
  node->addAttribute("forcePos", forcePos ? "1" : "0");
  node->addAttribute("pos", pos.toString());
}

std::unique_ptr<BuildTask> BuildTask::loadGame(const XmlNode *taskNode, const Faction *faction) {
  const XmlNode *node = taskNode->getChild("BuildTask");
  auto task = std::make_unique<BuildTask>();
  task->unitType = savedUnitType(node, faction);
  task->resourceType = savedResourceType(node, faction);
  task->forcePos = Shared::Xml::savedFlagAttribute(node, "forcePos");
  task->pos = Vec2i::fromString(node->getAttribute("pos")->getValue());
  return task;
}

// ---- Upgrade

UpgradeTask::UpgradeTask() : Task(tcUpgrade) {}

UpgradeTask::UpgradeTask(const UpgradeType *upgradeType)
    : Task(tcUpgrade), upgradeType(upgradeType) {}

std::string UpgradeTask::toString() const {
  return "Upgrade " + (upgradeType != nullptr ? upgradeType->getName(false) : std::string());
}

void UpgradeTask::saveGame(XmlNode *rootNode) const {
  XmlNode *node = addTaskNode(rootNode, getClass(), "UpgradeTask");
  if (upgradeType != nullptr) node->addAttribute("upgradeType", upgradeType->getName(false));
}

std::unique_ptr<UpgradeTask> UpgradeTask::loadGame(const XmlNode *taskNode,
                                                   const Faction *faction) {
  const XmlNode *node = taskNode->getChild("UpgradeTask");
  auto task = std::make_unique<UpgradeTask>();
  // Without the attribute the pointer stays null, so a task with no chosen upgrade comes back as
  // one.
  if (node->hasAttribute("upgradeType")) {
    task->upgradeType =
        faction->getType()->getUpgradeType(node->getAttribute("upgradeType")->getValue());
  }
  return task;
}

}  // namespace Game
}  // namespace Vrell
