// The planned jobs of a computer player: produce a unit, build a building, research an upgrade.
// A task points at types of the tech tree and owns none of them; the engine's task list owns the
// tasks. Saved with the engine, each as a "Task" node naming its class.
#pragma once

#include <memory>
#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Faction;
class ResourceType;
class UnitType;
class UpgradeType;
enum UnitClass : int;

// Stored as an integer in saved games.
enum TaskClass : int {
  tcProduce = 0,
  tcBuild = 1,
  tcUpgrade = 2,
};

class Task {
 public:
  virtual ~Task() = default;
  Task(const Task &) = delete;
  Task &operator=(const Task &) = delete;

  // The text that follows "Task added: " and its kin in the computer player's log.
  virtual std::string toString() const = 0;
  // Appends the task's "Task" node under the engine's node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const = 0;

  TaskClass getClass() const { return taskClass; }

 protected:
  explicit Task(TaskClass taskClass) : taskClass(taskClass) {}

 private:
  const TaskClass taskClass;
};

class ProduceTask : public Task {
 public:
  // For loading: a warrior.
  ProduceTask();
  explicit ProduceTask(UnitClass unitClass);
  explicit ProduceTask(const UnitType *unitType);
  // A unit whose production yields the resource (a negative cost in it).
  explicit ProduceTask(const ResourceType *resourceType);

  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  // From a "Task" node; unit types by name in the faction's type, resource types in its tree.
  static std::unique_ptr<ProduceTask> loadGame(const Shared::Xml::XmlNode *taskNode,
                                               const Faction *faction);

  UnitClass getUnitClass() const { return unitClass; }
  const UnitType *getUnitType() const { return unitType; }
  const ResourceType *getResourceType() const { return resourceType; }

 private:
  UnitClass unitClass;
  const UnitType *unitType = nullptr;          // not owned
  const ResourceType *resourceType = nullptr;  // not owned
};

class BuildTask : public Task {
 public:
  // For loading: nothing set, no forced position.
  BuildTask();
  explicit BuildTask(const UnitType *unitType);
  // A building whose construction yields the resource.
  explicit BuildTask(const ResourceType *resourceType);
  // The building must stand at pos (cells).
  BuildTask(const UnitType *unitType, const Shared::Graphics::Vec2i &pos);

  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  static std::unique_ptr<BuildTask> loadGame(const Shared::Xml::XmlNode *taskNode,
                                             const Faction *faction);

  const UnitType *getUnitType() const { return unitType; }
  const ResourceType *getResourceType() const { return resourceType; }
  bool getForcePos() const { return forcePos; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }

 private:
  const UnitType *unitType = nullptr;          // not owned
  const ResourceType *resourceType = nullptr;  // not owned
  bool forcePos = false;
  Shared::Graphics::Vec2i pos = Shared::Graphics::Vec2i(0, 0);  // cells
};

class UpgradeTask : public Task {
 public:
  // None: the performing rule chooses the upgrade.
  UpgradeTask();
  explicit UpgradeTask(const UpgradeType *upgradeType);

  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  static std::unique_ptr<UpgradeTask> loadGame(const Shared::Xml::XmlNode *taskNode,
                                               const Faction *faction);

  const UpgradeType *getUpgradeType() const { return upgradeType; }

 private:
  const UpgradeType *upgradeType = nullptr;  // not owned
};

}  // namespace Game
}  // namespace Vrell
