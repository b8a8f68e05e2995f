// The static description of one kind of unit or building of a faction: hit points and energy
// with their regeneration, armour, sight, its footprint on the map (size, height, an optional
// cell map), the field it occupies, its levels, requirements and costs, what it can store, its
// images and sounds, and the skills and commands that make up its behaviour. A faction type reads
// it from units/<name>/<name>.xml of its folder and owns it; afterwards it is only read, by the
// main thread and the faction and AI workers alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "sound/sound_renderer.h"
#include "type_instances/resource.h"
#include "types/command_type.h"
#include "types/element_type.h"
#include "types/skill_type.h"
#include "types/type_loading.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Shared {
namespace Graphics {
class Texture2D;
}
namespace Util {
class Checksum;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ArmorType;
class Faction;
class FactionType;
class HarvestCommandType;
class RepairCommandType;
class ResourceType;
class TechTree;
class TotalUpgrade;
class UnitParticleSystemType;
class UnitType;

// The properties a unit file may list, matched in this order.
enum Property : int {
  pBurnable = 0,
  pRotatedClimb = 1,
};
constexpr int propertyCount = 2;
static_assert(pRotatedClimb + 1 == propertyCount,
              "the properties are numbered from 0 without gaps");

// The roles a unit type plays for the computer player and the interface.
enum UnitClass : int {
  ucWarrior = 0,
  ucWorker = 1,
  ucBuilding = 2,
};

// The largest side of a cell map, in cells: a larger one (a downloaded file's, say) would ask
// for size x size cells of memory before a single row is read.
constexpr int maxCellMapSize = 256;

// The largest sight a unit file may give, in cells: every fog tick walks the square of the sight
// around each unit, and the pack's sights lie below 20.
constexpr int maxUnitSight = 1000;

// A named rank that a unit reaches by kills.
class Level {
 public:
  void init(const std::string &name, int kills);
  // The name, or its translation under "LevelName_".
  std::string getName(bool translatedValue = false) const;
  int getKills() const { return kills; }

  // Adds a "Level" child with "name" (untranslated) and "kills".
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The unit type's level named by the "Level" child of rootNode; none without that child.
  static const Level *loadGame(const Shared::Xml::XmlNode *rootNode, const UnitType *unitType);

 private:
  std::string name;
  int kills = 0;
};

class UnitType : public ProducibleType {
 public:
  UnitType();
  // Deletes the skill and command types, the sounds, the cell map and the damage particle types;
  // the images belong to the renderer.
  ~UnitType() override;
  // A faction type holds its unit types by value and sizes that list once; a copy would share
  // what the destructor deletes.
  UnitType(const UnitType &) = delete;
  UnitType &operator=(const UnitType &) = delete;

  // The last component of the folder path; a trailing slash is ignored.
  void setNameFromFolder(const std::string &dir);
  // Reads <dir>/<name>.xml: the parameters, the attack boosts, the skills and the commands. The
  // file goes into both checksums and every file read or named is recorded in loadedFileList;
  // "$COMMONDATAPATH" stands for techTreePath + "/commondata/". Every error is thrown as
  // "Error loading UnitType: <xml path>\n" and its text.
  void loaddd(int id, const std::string &dir, const TechTree *techTree,
              const std::string &techTreePath, const FactionType *factionType,
              Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
              LoadedFileList &loadedFileList);

  // The name, or its translation under "UnitTypeName_".
  std::string getName(bool translatedValue = false) const override;
  // The producible type's description; with a unit limit, "\nLimits: \n", the translated
  // "MaxUnitCount", " " and the limit follow.
  std::string getReqDesc() const override;
  using ProducibleType::getReqDesc;

  // With the unit's upgrades (absolute amounts); the maxima, armour and sight never below 0,
  // the regenerations not floored.
  int getTotalMaxHp(const TotalUpgrade *totalUpgrade) const;
  int getTotalMaxHpRegeneration(const TotalUpgrade *totalUpgrade) const;
  int getTotalMaxEp(const TotalUpgrade *totalUpgrade) const;
  int getTotalMaxEpRegeneration(const TotalUpgrade *totalUpgrade) const;
  int getTotalArmor(const TotalUpgrade *totalUpgrade) const;
  int getTotalSight(const TotalUpgrade *totalUpgrade) const;

  // The first skill or command of a class, or null (also for a value outside the classes).
  const SkillType *getFirstSkillTypeOfClass(SkillClass skillClass) const;
  const CommandType *getFirstCommandTypeOfClass(CommandClass commandClass) const;
  bool hasSkillClass(SkillClass skillClass) const {
    return getFirstSkillTypeOfClass(skillClass) != nullptr;
  }
  bool hasSkillType(const SkillType *skillType) const;
  // Also true for the shared harvest emergency return.
  bool hasCommandType(const CommandType *commandType) const;
  // The first skill of that name. Throws korvane_runtime_error 'No skill named "<name>"', or
  // 'Skill "<name>" is not of class "<class>' when it has another class.
  const SkillType *getSkillType(const std::string &skillName, SkillClass skillClass) const;
  // Throws korvane_runtime_error for i not below the count.
  const CommandType *getCommandType(int i) const;
  // The shared harvest emergency return when the id is its own, else the first command type
  // with that id, else null.
  const CommandType *getCommandTypeById(int id) const;
  // The first harvest command whose requirements the faction meets and that harvests the
  // resource type; null when none does.
  const HarvestCommandType *getFirstHarvestCommand(const ResourceType *resourceType,
                                                   const Faction *faction) const;
  const CommandType *getFirstHarvestEmergencyReturnCommand() const {
    return sharedHarvestEmergencyReturnCommandType;
  }
  // The first repair command that repairs that unit type, or null.
  const RepairCommandType *getFirstRepairCommand(const UnitType *repairedUnitType) const;
  // The first attack (or attack-stopped) command whose attack skill reaches the field, or null.
  const CommandType *getFirstAttackCommand(Field field) const;
  const CommandType *getFirstAttackStoppedCommand(Field field) const;
  // Warrior: an attack skill and no harvest skill; worker: a build, repair or harvest skill;
  // building: a be-built skill.
  bool isOfClass(UnitClass uc) const;
  // The amount one unit stores of the resource type (by identity), 0 when none.
  int getStoredAmount(const ResourceType *resourceType) const;

  bool hasCellMap() const { return cellMap != nullptr; }
  // The cell at column x, row y of the footprint when the unit faces facing (0 to 3; any other
  // value counts as 0). Throws korvane_runtime_error "cellMap == NULL" without a cell map.
  bool getCellMapCell(int x, int y, int facing) const;
  // A footprint of at least one cell of which none is occupied.
  bool hasEmptyCellMap() const;
  // pos plus (row, column) of the first occupied cell; pos without a cell map or occupied cell.
  Shared::Graphics::Vec2i getFirstOccupiedCellInCellMap(Shared::Graphics::Vec2i pos) const;
  bool getAllowEmptyCellMap() const { return allowEmptyCellMap; }

  int getLevelCount() const { return static_cast<int>(levels.size()); }
  const Level *getLevel(int i) const { return &levels[static_cast<std::size_t>(i)]; }
  // The first level of that untranslated name, or null.
  const Level *getLevelByName(const std::string &levelName) const;

  // "Commands: " and " id = <id> toString: <text>" per command type.
  std::string getCommandTypeListDesc() const;
  // A one-line dump for debugging.
  std::string toString() const;

  // The index in the faction type's list.
  int getId() const { return id; }
  int getMaxHp() const { return maxHp; }
  int getHpRegeneration() const { return hpRegeneration; }
  int getMaxEp() const { return maxEp; }
  int getEpRegeneration() const { return epRegeneration; }
  // 0: no limit.
  int getMaxUnitCount() const { return maxUnitCount; }
  bool getField(Field f) const { return fields[f]; }
  Field getField() const { return field; }
  bool getProperty(Property p) const { return properties[p]; }
  int getArmor() const { return armor; }
  const ArmorType *getArmorType() const { return armorType; }
  bool getLight() const { return light; }
  const Shared::Graphics::Vec3f &getLightColor() const { return lightColor; }
  bool getMultiSelect() const { return multiSelect; }
  int getSight() const { return sight; }
  // Side of the square footprint, in cells.
  int getSize() const { return size; }
  int getHeight() const { return height; }
  float getRotatedBuildPos() const { return rotatedBuildPos; }
  void setRotatedBuildPos(float value) { rotatedBuildPos = value; }
  bool getRotationAllowed() const { return rotationAllowed; }
  const SoundContainer &getSelectionSounds() const { return selectionSounds; }
  const SoundContainer &getCommandSounds() const { return commandSounds; }
  // The containers draw at random; what is heard is no part of the unit's rules.
  Shared::Sound::StaticSound *getSelectionSound() const { return selectionSounds.getRandSound(); }
  Shared::Sound::StaticSound *getCommandSound() const { return commandSounds.getRandSound(); }
  int getSkillTypeCount() const { return static_cast<int>(skillTypes.size()); }
  const SkillType *getSkillType(int i) const {
    return skillTypes[static_cast<std::size_t>(i)].get();
  }
  int getCommandTypeCount() const { return static_cast<int>(commandTypes.size()); }
  int getStoredResourceCount() const { return static_cast<int>(storedResources.size()); }
  const Resource *getStoredResource(int i) const {
    return &storedResources[static_cast<std::size_t>(i)];
  }
  const std::vector<std::unique_ptr<UnitParticleSystemType>> &getDamageParticleSystemTypes() const {
    return damageParticleSystemTypes;
  }
  bool getMeetingPoint() const { return meetingPoint; }
  Shared::Graphics::Texture2D *getMeetingPointImage() const { return meetingPointImage; }
  bool getCountUnitDeathInStats() const { return countUnitDeathInStats; }
  bool getCountUnitProductionInStats() const { return countUnitProductionInStats; }
  bool getCountUnitKillInStats() const { return countUnitKillInStats; }
  bool getCountKillForUnitUpgrade() const { return countKillForUnitUpgrade; }
  // 0: the file does not say; 1: counted; 2: not counted.
  int getCountInVictoryConditions() const { return countInVictoryConditions; }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  void loadParameters(const Shared::Xml::XmlNode *parametersNode, const std::string &currentPath,
                      const std::string &path, const TechTree *techTree,
                      const FactionType *factionType, LoadedFileList &loadedFileList);
  void loadCellMap(const Shared::Xml::XmlNode *cellMapNode);
  void loadSkillsAndCommands(const Shared::Xml::XmlNode *unitNode, const std::string &currentPath,
                             const std::string &path, const TechTree *techTree,
                             const FactionType *factionType, LoadedFileList &loadedFileList);
  // The first skill and command of each class, in list order.
  void fillFirstOfClassTables();
  const CommandType *firstAttackCommandOfClass(CommandClass commandClass, Field field) const;

  std::vector<std::unique_ptr<UnitParticleSystemType>> damageParticleSystemTypes;
  int id = 0;
  int maxHp = 0;
  int hpRegeneration = 0;
  int maxEp = 0;
  int epRegeneration = 0;
  int maxUnitCount = 0;
  bool fields[fieldCount] = {false, false};
  Field field = fLand;
  bool properties[propertyCount] = {false, false};
  int armor = 0;
  // Of the tech tree; not owned.
  const ArmorType *armorType = nullptr;
  bool light = false;
  // Red, green and blue, each 0 to 1.
  Shared::Graphics::Vec3f lightColor;
  bool multiSelect = false;
  int sight = 0;
  int size = 0;
  int height = 0;
  float rotatedBuildPos = 0.0f;
  bool rotationAllowed = false;
  // size x size cells, row by row; true where occupied. Null without a cell map.
  std::unique_ptr<bool[]> cellMap;
  bool allowEmptyCellMap = false;
  // Owned. The containers remember their last draw, which is no part of the type's rules.
  mutable SoundContainer selectionSounds;
  mutable SoundContainer commandSounds;
  // In file order.
  std::vector<std::unique_ptr<SkillType>> skillTypes;
  // In file order; the index is the command's id.
  std::vector<std::unique_ptr<CommandType>> commandTypes;
  std::vector<Resource> storedResources;
  std::vector<Level> levels;
  bool meetingPoint = false;
  // Owned by the renderer's game scope.
  Shared::Graphics::Texture2D *meetingPointImage = nullptr;
  bool countUnitDeathInStats = false;
  bool countUnitProductionInStats = false;
  bool countUnitKillInStats = false;
  bool countKillForUnitUpgrade = false;
  const CommandType *firstCommandTypeOfClass[commandClassCount] = {};
  const SkillType *firstSkillTypeOfClass[skillClassCount] = {};
  int countInVictoryConditions = 0;
};

}  // namespace Game
}  // namespace Vrell
