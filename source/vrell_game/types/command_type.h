// Command types: the kinds of order a unit type's units carry out (stop, move, attack, attack
// without moving, build, harvest, repair, produce, upgrade, morph, switch team, and the
// emergency return of a harvester's load that every unit type has without declaring it). A unit
// type reads its commands from the "command" children of its file and owns them; each names the
// skills its units run, the types it works on or makes, what must exist before it can be given,
// and how the interface offers it. Network commands and saved games name a command type by its
// id within its unit type. Once loaded a command type is only read, by every thread alike.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sound/sound_renderer.h"
#include "types/element_type.h"
#include "types/type_loading.h"
#include "util/multi_factory.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class AttackSkillType;
class BuildSkillType;
class FactionType;
class FogOfWarSkillType;
class HarvestSkillType;
class MorphSkillType;
class MoveSkillType;
class ProduceSkillType;
class RepairSkillType;
class ResourceType;
class StopSkillType;
class TechTree;
class TotalUpgrade;
class Unit;
class UnitType;
class UnitUpdater;
class UpgradeSkillType;
class UpgradeType;

// Stored in every command type and used as an index (unit types keep the first command of each
// class); saved games and the interface compare the numbers, so they stay.
enum CommandClass : int {
  ccStop = 0,
  ccMove = 1,
  ccAttack = 2,
  ccAttackStopped = 3,
  ccBuild = 4,
  ccHarvest = 5,
  ccRepair = 6,
  ccProduce = 7,
  ccUpgrade = 8,
  ccMorph = 9,
  ccSwitchTeam = 10,
  ccHarvestEmergencyReturn = 11,
  // The number of classes: tables indexed by class have this many entries.
  ccCount = 12,
  // No class: a bare command type, or where none applies.
  ccNone = 13,
};
constexpr int commandClassCount = ccCount;
static_assert(ccHarvestEmergencyReturn + 1 == commandClassCount,
              "the classes are numbered from 0 without gaps");

// One: the interface gives the order when its button is pressed. Two: it waits for a click on
// the map that picks the target.
enum ClickCount : int {
  cOne = 0,
  cTwo = 1,
};

// How a unit's queue takes a new order of the type.
enum QueuePolicy : int {
  // Never queued: the pending orders are cleared and the new one replaces them.
  qNever = 0,
  // Queued behind the pending ones when the giver asks, else they are cleared first.
  qOnRequest = 1,
  // As qOnRequest, but nothing stays behind it: an order appended after it cancels it.
  qLastOnly = 2,
  // Always queued.
  qAlways = 3,
};

// The priority of most command types; higher is more important.
constexpr int defaultCommandTypePriority = 10;
// Produce and upgrade orders stay ahead of the ordinary ones.
constexpr int productionCommandTypePriority = 15;
// A stop order outranks every other.
constexpr int stopCommandTypePriority = 100000;
// The id of the shared harvest emergency return, which no unit type's list holds.
constexpr int harvestEmergencyReturnCommandTypeId = -10;

class CommandType : public RequirableType {
 public:
  ~CommandType() override;
  // A unit type owns its command types; a copy would share the sounds a build command deletes.
  CommandType(const CommandType &) = delete;
  CommandType &operator=(const CommandType &) = delete;

  // One step of a unit's order of this type, by the unit updater's routine for the class.
  virtual void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const = 0;
  // Fills the type from its "command" element: id is its index in the unit type's list, dir the
  // unit's folder, ut the owning unit type (its skills loaded), parentLoader the unit's file,
  // under which every file named is recorded in loadedFileList. Skills are looked up in ut,
  // units and upgrades in ft, resources in tt. Every error leaves the type partly filled.
  virtual void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir,
                    const TechTree *tt, const FactionType *ft, const UnitType &ut,
                    LoadedFileList &loadedFileList, const std::string &parentLoader);
  // The class's text in the current language.
  virtual std::string toString() const = 0;
  // What the command panel shows for a unit with these upgrades (never null): the translated
  // name on its own line, then the figures of the skills the order uses, with the upgrades'
  // bonuses after a "+", and the skill's attack-boost text. Every text is the current
  // language's.
  virtual std::string getDesc(const TotalUpgrade *totalUpgrade) const = 0;
  // What the order makes: the unit of a produce or morph order, the upgrade of an upgrade order;
  // null for the other classes.
  virtual const ProducibleType *getProduced() const { return nullptr; }
  virtual QueuePolicy getQueuePolicy() const { return qOnRequest; }
  virtual int getTypePriority() const { return defaultCommandTypePriority; }
  // Whether the order moves the unit with the path finder: the faction workers precompute paths
  // only for these.
  virtual bool usesPathFinder() const = 0;

  CommandClass getClass() const { return commandClass; }
  ClickCount getClickCount() const { return clickCount; }
  int getId() const { return id; }
  // Applied while the unit runs one of the attachment skills under this order; may be null.
  const FogOfWarSkillType *getFogOfWarSkillType() const { return fogOfWarSkillType; }
  // Exact, case-sensitive comparison with the attachment names.
  bool hasFogOfWarSkillType(const std::string &skillName) const;

 protected:
  friend class KorvaneTest::TechTypeBuilder;

  CommandType(CommandClass commandClass, ClickCount clickCount);

  ClickCount clickCount;
  // The index in the unit type's list; -1 before loading.
  int id = -1;
  std::map<std::string, bool> fogOfWarSkillAttachments;
  // The unit type's; not owned.
  const FogOfWarSkillType *fogOfWarSkillType = nullptr;
  CommandClass commandClass;
};

// Every skill, unit, upgrade and resource type below belongs to the owning unit type, its
// faction type or the tech tree; none is owned, and each is null until loaded.

class StopCommandType : public CommandType {
 public:
  StopCommandType() : CommandType(ccStop, cOne) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  QueuePolicy getQueuePolicy() const override { return qNever; }
  int getTypePriority() const override { return stopCommandTypePriority; }
  bool usesPathFinder() const override { return false; }

  const StopSkillType *getStopSkillType() const { return stopSkillType; }

 private:
  const StopSkillType *stopSkillType = nullptr;
};

class MoveCommandType : public CommandType {
 public:
  MoveCommandType() : CommandType(ccMove, cTwo) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }

  const MoveSkillType *getMoveSkillType() const { return moveSkillType; }

 private:
  const MoveSkillType *moveSkillType = nullptr;
};

class AttackCommandType : public CommandType {
 public:
  AttackCommandType() : CommandType(ccAttack, cTwo) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }

  const MoveSkillType *getMoveSkillType() const { return moveSkillType; }
  const AttackSkillType *getAttackSkillType() const { return attackSkillType; }

 private:
  const MoveSkillType *moveSkillType = nullptr;
  const AttackSkillType *attackSkillType = nullptr;
};

class AttackStoppedCommandType : public CommandType {
 public:
  AttackStoppedCommandType() : CommandType(ccAttackStopped, cOne) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return false; }

  const StopSkillType *getStopSkillType() const { return stopSkillType; }
  const AttackSkillType *getAttackSkillType() const { return attackSkillType; }

 private:
  const StopSkillType *stopSkillType = nullptr;
  const AttackSkillType *attackSkillType = nullptr;
};

class BuildCommandType : public CommandType {
 public:
  BuildCommandType() : CommandType(ccBuild, cTwo) {}
  // Deletes the built sounds, then the start sounds.
  ~BuildCommandType() override;
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }

  const MoveSkillType *getMoveSkillType() const { return moveSkillType; }
  const BuildSkillType *getBuildSkillType() const { return buildSkillType; }
  int getBuildingCount() const { return static_cast<int>(buildings.size()); }
  const UnitType *getBuilding(int i) const { return buildings[static_cast<std::size_t>(i)]; }
  // A sound drawn from the container (the draw only picks what is heard); null when empty.
  Shared::Sound::StaticSound *getStartSound() const { return startSounds.getRandSound(); }
  Shared::Sound::StaticSound *getBuiltSound() const { return builtSounds.getRandSound(); }

 private:
  const MoveSkillType *moveSkillType = nullptr;
  const BuildSkillType *buildSkillType = nullptr;
  // In file order, a name given twice twice.
  std::vector<const UnitType *> buildings;
  // Owned. The containers remember their last draw, which is no part of the command's rules.
  friend class KorvaneTest::TechTypeBuilder;

  mutable SoundContainer startSounds;
  mutable SoundContainer builtSounds;
};

class HarvestCommandType : public CommandType {
 public:
  HarvestCommandType() : CommandType(ccHarvest, cTwo) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }

  const MoveSkillType *getMoveSkillType() const { return moveSkillType; }
  const MoveSkillType *getMoveLoadedSkillType() const { return moveLoadedSkillType; }
  const HarvestSkillType *getHarvestSkillType() const { return harvestSkillType; }
  const StopSkillType *getStopLoadedSkillType() const { return stopLoadedSkillType; }
  int getHarvestedResourceCount() const { return static_cast<int>(harvestedResources.size()); }
  const ResourceType *getHarvestedResource(int i) const {
    return harvestedResources[static_cast<std::size_t>(i)];
  }
  // By identity.
  bool canHarvest(const ResourceType *resourceType) const;
  int getMaxLoad() const { return maxLoad; }
  int getHitsPerUnit() const { return hitsPerUnit; }

 private:
  const MoveSkillType *moveSkillType = nullptr;
  // The skills of a harvester that carries a load.
  const MoveSkillType *moveLoadedSkillType = nullptr;
  const HarvestSkillType *harvestSkillType = nullptr;
  const StopSkillType *stopLoadedSkillType = nullptr;
  // In file order.
  std::vector<const ResourceType *> harvestedResources;
  // Resource units a harvester carries before it returns them; no range check.
  int maxLoad = 0;
  // Completed harvest-skill cycles that gather one resource unit; no range check.
  int hitsPerUnit = 0;
};

// Every unit type answers the one shared instance (sharedHarvestEmergencyReturnCommandType); it
// reads nothing from a file and keeps the id -10.
class HarvestEmergencyReturnCommandType : public CommandType {
 public:
  HarvestEmergencyReturnCommandType();
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  // Reads nothing, not even the common children.
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  // The harvest class's text.
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }
};

class RepairCommandType : public CommandType {
 public:
  RepairCommandType() : CommandType(ccRepair, cTwo) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return true; }

  // Null when the command gives no "move-skill".
  const MoveSkillType *getMoveSkillType() const { return moveSkillType; }
  const RepairSkillType *getRepairSkillType() const { return repairSkillType; }
  int getRepairableUnitCount() const { return static_cast<int>(repairableUnits.size()); }
  const UnitType *getRepairableUnit(int i) const {
    return repairableUnits[static_cast<std::size_t>(i)];
  }
  // By identity.
  bool canRepair(const UnitType *unitType) const;

 private:
  friend class KorvaneTest::TechTypeBuilder;

  const MoveSkillType *moveSkillType = nullptr;
  const RepairSkillType *repairSkillType = nullptr;
  // In file order.
  std::vector<const UnitType *> repairableUnits;
};

class ProduceCommandType : public CommandType {
 public:
  ProduceCommandType() : CommandType(ccProduce, cOne) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  // The command's own requirements, "\n" and the requirements of what it makes.
  std::string getReqDesc() const override;
  const ProducibleType *getProduced() const override;
  QueuePolicy getQueuePolicy() const override { return qAlways; }
  int getTypePriority() const override { return productionCommandTypePriority; }
  bool usesPathFinder() const override { return false; }

  const ProduceSkillType *getProduceSkillType() const { return produceSkillType; }
  const UnitType *getProducedUnit() const { return producedUnit; }

 private:
  friend class KorvaneTest::TechTypeBuilder;
  const ProduceSkillType *produceSkillType = nullptr;
  const UnitType *producedUnit = nullptr;
};

class UpgradeCommandType : public CommandType {
 public:
  UpgradeCommandType() : CommandType(ccUpgrade, cOne) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  // The command's own requirements, "\n" and the requirements of what it makes.
  std::string getReqDesc() const override;
  const ProducibleType *getProduced() const override;
  QueuePolicy getQueuePolicy() const override { return qAlways; }
  int getTypePriority() const override { return productionCommandTypePriority; }
  bool usesPathFinder() const override { return false; }

  const UpgradeSkillType *getUpgradeSkillType() const { return upgradeSkillType; }
  const UpgradeType *getProducedUpgrade() const { return producedUpgrade; }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  const UpgradeSkillType *upgradeSkillType = nullptr;
  const UpgradeType *producedUpgrade = nullptr;
};

class MorphCommandType : public CommandType {
 public:
  MorphCommandType() : CommandType(ccMorph, cOne) {}
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  void load(int id, const Shared::Xml::XmlNode *n, const std::string &dir, const TechTree *tt,
            const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
            const std::string &parentLoader) override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  // The command's own requirements, "\n" and the requirements of what it makes.
  std::string getReqDesc() const override;
  const ProducibleType *getProduced() const override;
  QueuePolicy getQueuePolicy() const override { return qLastOnly; }
  bool usesPathFinder() const override { return false; }

  const MorphSkillType *getMorphSkillType() const { return morphSkillType; }
  const UnitType *getMorphUnit() const { return morphUnit; }
  int getDiscount() const { return discount; }
  bool getIgnoreResourceRequirements() const { return ignoreResourceRequirements; }

 private:
  const MorphSkillType *morphSkillType = nullptr;
  const UnitType *morphUnit = nullptr;
  // The percentage of each cost of the new type that the faction gets back; no range check.
  int discount = 0;
  // The faction neither checks nor pays the new type's costs.
  bool ignoreResourceRequirements = false;
};

class SwitchTeamCommandType : public CommandType {
 public:
  SwitchTeamCommandType() : CommandType(ccSwitchTeam, cOne) {}
  // The switch happens when the order is given: its step does nothing.
  void update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const override;
  std::string toString() const override;
  std::string getDesc(const TotalUpgrade *totalUpgrade) const override;
  bool usesPathFinder() const override { return false; }
};

// Creates a command type from the "type" text of a "command" element; any other text throws
// korvane_runtime_error "Unknown class identifier: " and the text.
class CommandTypeFactory : public Shared::Util::MultiFactory<CommandType> {
 public:
  // Built on first use, destroyed at exit.
  static CommandTypeFactory &getInstance();

  // The names in the order the factory registered them, which is the order of the classes.
  const std::vector<std::string> &getRegisteredNames() const { return registeredNames; }

 private:
  CommandTypeFactory();
  template <typename P>
  void add(const std::string &name);

  std::vector<std::string> registeredNames;
};

// The one harvest emergency return of the process: made before the main routine runs, never
// loaded, deleted at exit.
extern CommandType *const sharedHarvestEmergencyReturnCommandType;

}  // namespace Game
}  // namespace Vrell
