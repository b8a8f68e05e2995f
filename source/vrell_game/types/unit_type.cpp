/*
 * Builds a unit's static description from its XML file and answers the match's questions about it
 * afterwards. The name has to be set with setNameFromFolder before loaddd, which makes the file's
 * path from it. loaddd reads the parameters, then the skills, then the commands, which receive the
 * unit itself, and at the end fills the tables of the first skill and command of each class.
 * Armour types, resources, required units and upgrades are looked up by name in the tech tree and
 * the faction, so these must be able to find them by then. The later queries are const and mostly
 * walk the loaded lists in file order; totals combine the base values with a TotalUpgrade.
 */
#include "types/unit_type.h"

#include <algorithm>

#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "type_instances/faction.h"
#include "types/attack_skill_type.h"
#include "types/damage_multiplier.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/upgrade_type.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/saturating_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// "0" or "1", as the debugging dump prints flags.
std::string flagText(bool value) {
  return value ? "1" : "0";
}

// The resource list of a unit file into resources: sized to the items, cut to the distinct
// names, each name's last amount, in name order.
void loadResourceList(const NameList &list, const TechTree *techTree,
                      std::vector<Resource> &resources) {
  // For the items gold, wood, gold the vector grows to three and is cut to two, which is exactly
  // what the loop below fills.
  resources.resize(list.itemCount);
  resources.resize(list.amounts.size());
  std::size_t i = 0;
  for (const auto &entry : list.amounts) {
    // A resource that the tree lacks makes getResourceType throw, which ends the load of the whole
    // unit.
    resources[i++].init(techTree->getResourceType(entry.first), entry.second);
  }
}

}  // namespace

// Level

void Level::init(const std::string &name, int kills) {
  this->name = name;
  this->kills = kills;
}

std::string Level::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  // The raw name completes the key of the translation. Lookups and saved games use the raw name,
  // so they do not depend on the language.
  return translatedTypeName("LevelName_", name);
}

void Level::saveGame(XmlNode *rootNode) const {
  XmlNode *levelNode = rootNode->addChild("Level");
  levelNode->addAttribute("name", name);
  // The kills are written for the record; loadGame finds the level by its name alone and takes the
  // kills from the unit type.
  addInt(levelNode, "kills", kills);
}

// Returns null in two cases: the saved node has no "Level" child, or the unit type no longer has a
// level of the saved name. The result points into the unit type and is not to be deleted.
const Level *Level::loadGame(const XmlNode *rootNode, const UnitType *unitType) {
  if (!rootNode->hasChild("Level")) return nullptr;
  return unitType->getLevelByName(rootNode->getChild("Level")->getAttribute("name")->getValue());
}

// UnitType

UnitType::UnitType() = default;

// The sounds are held by raw pointers and need this explicit release. Skills, commands, damage
// particles and the cell map are held by smart pointers and free themselves.
UnitType::~UnitType() {
  deleteSounds(commandSounds);
  deleteSounds(selectionSounds);
}

void UnitType::setNameFromFolder(const std::string &dir) {
  // The folder's last component is both the unit's name and the stem of its file: "units/archer"
  // gives "archer", and loaddd then reads "archer.xml" in that folder. As this step is separate
  // from loaddd, a unit can have its name before its file is read.
  name = Shared::Util::getLastPathComponent(dir);
}

std::string UnitType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("UnitTypeName_", name);
}

void UnitType::loaddd(int id, const std::string &dir, const TechTree *techTree,
                      const std::string &techTreePath, const FactionType *factionType,
                      Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
                      LoadedFileList &loadedFileList) {
  this->id = id;
  std::string currentPath = dir;
  // Image, sound and particle paths are made by putting this folder in front of the written path,
  // so it needs the slash. Skills and commands get dir as the caller passed it.
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  const std::string path = currentPath + name + ".xml";
  try {
    announceLoading("LogScreenGameLoadingUnitType", name);
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    loadDataFile(xmlTree, path, currentPath, techTreePath, checksum, techtreeChecksum,
                 loadedFileList);
    const XmlNode *unitNode = xmlTree.getRootNode();

    // The parameters come first and set the unit's own values, the cell map and the requirements,
    // so the commands loaded later find them in the unit they are given.
    loadParameters(unitNode->getChild("parameters"), currentPath, path, techTree, factionType,
                   loadedFileList);
    loadSkillsAndCommands(unitNode, dir, path, techTree, factionType, loadedFileList);
    // Needs both lists complete. While the commands load, the tables do not yet show this unit's
    // skills, so a command that wants one at that time has to go through getSkillType, which
    // searches the list itself.
    fillFirstOfClassTables();

    if (!hasSkillClass(scStop)) {
      throw korvane_runtime_error("Every unit must have at least one stop skill: " + path);
    }
    if (!hasSkillClass(scDie)) {
      throw korvane_runtime_error("Every unit must have at least one die skill: " + path);
    }
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    // The new text puts the unit's file in front of the cause, so the reader learns which unit
    // failed. Whether the cause already carries a stack trace is passed on with it.
    throw korvane_runtime_error("Error loading UnitType: " + path + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

void UnitType::loadParameters(const XmlNode *parametersNode, const std::string &currentPath,
                              const std::string &path, const TechTree *techTree,
                              const FactionType *factionType, LoadedFileList &loadedFileList) {
  const XmlNode *p = parametersNode;
  if (p->hasChild("count-in-victory-conditions")) {
    // Stores 1 for true and 2 for false. When the element is left out, the field keeps its initial
    // value.
    countInVictoryConditions = boolValue(p, "count-in-victory-conditions") ? 1 : 2;
  }
  size = intValue(p, "size");
  height = intValue(p, "height", 0, maxTypeQuantity);

  const XmlNode *maxHpNode = p->getChild("max-hp");
  maxHp = intValue(p, "max-hp", 0, maxTypeQuantity);
  hpRegeneration = maxHpNode->getAttribute("regeneration")
                       ->getIntValueInRange(-maxTypeQuantity, maxTypeQuantity);
  const XmlNode *maxEpNode = p->getChild("max-ep");
  maxEp = intValue(p, "max-ep", 0, maxTypeQuantity);
  // A unit without energy needs no "regeneration" attribute on "max-ep"; its epRegeneration then
  // keeps its initial value.
  if (maxEp != 0) {
    epRegeneration = maxEpNode->getAttribute("regeneration")
                         ->getIntValueInRange(-maxTypeQuantity, maxTypeQuantity);
  }
  // An element left out gives 0, which getReqDesc takes as no limit to show.
  maxUnitCount = intValueOr(p, "max-unit-count", 0, 0, maxTypeQuantity);

  // Armour may be negative in the file; getTotalArmor raises a negative sum to 0.
  armor = intValue(p, "armor", -maxTypeQuantity, maxTypeQuantity);
  armorType = techTree->getArmorType(restrictedValue(p, "armor-type"));
  sight = intValue(p, "sight", 0, maxUnitSight);
  productionTime = intValue(p, "time", 0, maxTypeQuantity);
  multiSelect = boolValue(p, "multi-selection");
  // Must follow the reading of size, which sets how many rows and columns the map has.
  loadCellMap(p->getChild("cellmap"));

  const XmlNode *levelsNode = p->getChild("levels");
  // Sized once and then filled in place. getLevelByName hands out pointers into this vector, so
  // resizing it after the load would leave them dangling.
  levels.resize(levelsNode->getChildCount());
  for (unsigned int i = 0; i < levelsNode->getChildCount(); ++i) {
    const XmlNode *levelNode = levelsNode->getChild("level", i);
    levels[i].init(levelNode->getAttribute("name")->getRestrictedValue(),
                   levelNode->getAttribute("kills")->getIntValueInRange(0, maxTypeQuantity));
  }

  const XmlNode *fieldsNode = p->getChild("fields");
  for (unsigned int i = 0; i < fieldsNode->getChildCount(); ++i) {
    const std::string word =
        fieldsNode->getChild("field", i)->getAttribute("value")->getRestrictedValue();
    // A unit may name both fields, and each sets its own flag. A word other than these two ends
    // the load.
    if (word == "land") {
      fields[fLand] = true;
    } else if (word == "air") {
      fields[fAir] = true;
    } else {
      throw korvane_runtime_error("Not a valid field: " + word + ": " + path);
    }
  }
  // Chooses the main field from the flags, land before air: a unit with both has field fLand,
  // whatever their order in the file. With an empty list neither flag is set and the load fails.
  if (fields[fLand]) {
    field = fLand;
  } else if (fields[fAir]) {
    field = fAir;
  } else {
    throw korvane_runtime_error("Unit has no field: " + path);
  }

  const XmlNode *propertiesNode = p->getChild("properties");
  // Unlike the fields, the properties may be an empty list, but an unknown word still throws.
  for (unsigned int i = 0; i < propertiesNode->getChildCount(); ++i) {
    const std::string word =
        propertiesNode->getChild("property", i)->getAttribute("value")->getRestrictedValue();
    if (word == "burnable") {
      properties[pBurnable] = true;
    } else if (word == "rotated_climb") {
      properties[pRotatedClimb] = true;
    } else {
      throw korvane_runtime_error("Unknown property: " + word);
    }
  }

  Shared::Graphics::RendererInterface &renderer = Renderer::getInstance();
  // The element is both a switch and a list: with a value of false its "particle-file" children
  // are not read or recorded.
  if (p->hasChild("damage-particles") && boolValue(p, "damage-particles")) {
    const XmlNode *particlesNode = p->getChild("damage-particles");
    for (unsigned int i = 0; i < particlesNode->getChildCount(); ++i) {
      XmlNode *particleFileNode = particlesNode->getChild("particle-file", i);
      const XmlAttribute *pathAttribute = particleFileNode->getAttribute("path");
      const std::string particlePath = pathAttribute->getRestrictedValue(currentPath, true);
      // Owned here until push_back, so an exception while the particle file loads or its
      // attributes are read frees it.
      auto particleType = std::make_unique<UnitParticleSystemType>();
      particleType->load(particleFileNode, currentPath, particlePath, &renderer, loadedFileList,
                         path, techTree->getPath());
      // The hit point range takes effect when both ends are given; one attribute alone is ignored,
      // and "ispercentbased" is then not looked at.
      if (particleFileNode->hasAttribute("minHp") && particleFileNode->hasAttribute("maxHp")) {
        particleType->setMinmaxEnabled(true);
        particleType->setMinHp(particleFileNode->getAttribute("minHp")->getIntValue());
        particleType->setMaxHp(particleFileNode->getAttribute("maxHp")->getIntValue());
        if (particleFileNode->hasAttribute("ispercentbased")) {
          particleType->setMinmaxIsPercent(
              particleFileNode->getAttribute("ispercentbased")->getBoolValue());
        }
      }
      recordLoadedFile(loadedFileList, particlePath, path, pathAttribute->getRestrictedValue());
      damageParticleSystemTypes.push_back(std::move(particleType));
    }
  }

  const XmlNode *lightNode = p->getChild("light");
  light = lightNode->getAttribute("enabled")->getBoolValue();
  // A disabled light needs no colour attributes. For an enabled one each part must lie between 0
  // and 1.
  if (light) {
    lightColor.x = lightNode->getAttribute("red")->getFloatValue(0.0f, 1.0f);
    lightColor.y = lightNode->getAttribute("green")->getFloatValue(0.0f, 1.0f);
    lightColor.z = lightNode->getAttribute("blue")->getFloatValue(0.0f, 1.0f);
  }
  rotationAllowed = boolValue(p, "rotationAllowed", true);

  // The lists are taken in name order, so that a name given twice counts once.
  const NameList units = gatherNames(p->getChild("unit-requirements"), "unit", false);
  warnOfDuplicates(units, "unit", "unit requirements", name);
  // Keeps a pointer to the faction's own unit type, found by its name. The order of the
  // requirements is that of the map, not of the file.
  for (const auto &unit : units.amounts) unitReqs.push_back(factionType->getUnitType(unit.first));
  const NameList upgrades = gatherNames(p->getChild("upgrade-requirements"), "upgrade", false);
  warnOfDuplicates(upgrades, "unit", "upgrade requirements", name);
  for (const auto &upgrade : upgrades.amounts) {
    upgradeReqs.push_back(factionType->getUpgradeType(upgrade.first));
  }
  const NameList costList = gatherNames(p->getChild("resource-requirements"), "resource", true);
  warnOfDuplicates(costList, "unit", "resource requirements", name);
  // A resource listed twice costs its last amount, not the sum: gold 100 followed by gold 50 makes
  // a cost of 50. The stored resources below follow the same rule.
  loadResourceList(costList, techTree, costs);
  const NameList storedList = gatherNames(p->getChild("resources-stored"), "resource", true);
  warnOfDuplicates(storedList, "unit", "stored resources", name);
  loadResourceList(storedList, techTree, storedResources);

  const auto loadImage = [&](const XmlNode *imageNode, const char *attributeName) {
    return loadTypeImage(imageNode->getAttribute(attributeName), currentPath, true, path,
                         loadedFileList);
  };
  image = loadImage(p->getChild("image"), "path");
  cancelImage = loadImage(p->getChild("image-cancel"), "path");
  const XmlNode *meetingPointNode = p->getChild("meeting-point");
  meetingPoint = meetingPointNode->getAttribute("value")->getBoolValue();
  // The extra image is read just for units with a meeting point; the others need no "image-path"
  // attribute.
  if (meetingPoint) meetingPointImage = loadImage(meetingPointNode, "image-path");

  countUnitDeathInStats = boolValue(p, "count-unit-death-in-stats", true);
  countUnitProductionInStats = boolValue(p, "count-unit-production-in-stats", true);
  countUnitKillInStats = boolValue(p, "count-unit-kill-in-stats", true);
  countKillForUnitUpgrade = boolValue(p, "count-kill-for-unit-upgrade", true);
  // A kill that earns no promotion is not counted as a kill either.
  if (!countKillForUnitUpgrade) countUnitKillInStats = false;

  const auto loadUnitSounds = [&](const char *elementName, SoundContainer &container) {
    const XmlNode *soundsNode = p->getChild(elementName);
    // The container of a disabled element stays empty, and its children are not read.
    if (soundsNode->getAttribute("enabled")->getBoolValue()) {
      loadSounds(soundsNode, "sound", currentPath, path, loadedFileList, container);
    }
  };
  loadUnitSounds("selection-sounds", selectionSounds);
  loadUnitSounds("command-sounds", commandSounds);
}

void UnitType::loadCellMap(const XmlNode *cellMapNode) {
  // Without a map cellMap stays null, which the queries tell apart from a map with no occupied
  // cells: getCellMapCell throws on null, while hasEmptyCellMap returns false.
  if (!cellMapNode->getAttribute("value")->getBoolValue()) return;
  allowEmptyCellMap = cellMapNode->hasAttribute("allowEmpty")
                          ? cellMapNode->getAttribute("allowEmpty")->getBoolValue()
                          : false;
  // Checked before the size is converted to an unsigned type and squared for the allocation; a
  // negative size would otherwise turn into a huge one. Size 0 passes and gives an empty array
  // that is not null.
  if (size < 0 || size > maxCellMapSize) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "A unit with a cell map needs a size from 0 to %d, found: %d", maxCellMapSize, size));
  }
  const std::size_t side = static_cast<std::size_t>(size);
  cellMap = std::make_unique<bool[]>(side * side);
  for (std::size_t i = 0; i < side; ++i) {
    const std::string row = cellMapNode->getChild("row", static_cast<unsigned int>(i))
                                ->getAttribute("value")
                                ->getRestrictedValue();
    // Each row must fill exactly its part of the array. A shorter one would make the loop below
    // read past the text, and a longer one would lose its end unnoticed.
    if (row.size() != side) {
      throw korvane_runtime_error("Cellmap row has not the same length as unit size");
    }
    // Rows lie one after another: with a side of 3, the third character of the second row goes to
    // index 1 * 3 + 2 = 5. Any character other than "0" marks an occupied cell.
    for (std::size_t j = 0; j < side; ++j) cellMap[i * side + j] = row[j] != '0';
  }
}

void UnitType::loadSkillsAndCommands(const XmlNode *unitNode, const std::string &dir,
                                     const std::string &path, const TechTree *techTree,
                                     const FactionType *factionType,
                                     LoadedFileList &loadedFileList) {
  // The boosts belong to the unit as a whole and are offered to each skill; a null pointer tells
  // the skill that the file has none.
  const XmlNode *attackBoostsNode =
      unitNode->hasChild("attack-boosts") ? unitNode->getChild("attack-boosts") : nullptr;

  const XmlNode *skillsNode = unitNode->getChild("skills");
  announceLoading("LogScreenGameLoadingUnitTypeSkills", name,
                  static_cast<int>(skillsNode->getChildCount()));
  for (unsigned int i = 0; i < skillsNode->getChildCount(); ++i) {
    const XmlNode *skillNode = skillsNode->getChild("skill", i);
    std::unique_ptr<SkillType> skill =
        SkillTypeFactory::getInstance().create(restrictedValue(skillNode, "type"));
    // Loaded before it joins the list, so a skill that throws is freed and never appears in
    // skillTypes half filled.
    skill->load(skillNode, attackBoostsNode, dir, techTree, factionType, loadedFileList, path);
    skillTypes.push_back(std::move(skill));
  }

  const XmlNode *commandsNode = unitNode->getChild("commands");
  for (unsigned int i = 0; i < commandsNode->getChildCount(); ++i) {
    const XmlNode *commandNode = commandsNode->getChild("command", i);
    std::unique_ptr<CommandType> commandType =
        CommandTypeFactory::getInstance().create(restrictedValue(commandNode, "type"));
    // The position in the file is passed as the command's number, counted from 0. The unit goes
    // along as well, and since the skills are complete by now, a command can find the ones it
    // uses.
    commandType->load(static_cast<int>(i), commandNode, dir, techTree, factionType, *this,
                      loadedFileList, path);
    commandTypes.push_back(std::move(commandType));
  }
}

void UnitType::fillFirstOfClassTables() {
  // Emptied first, so a class for which the unit has no skill reads as null.
  std::fill(std::begin(firstSkillTypeOfClass), std::end(firstSkillTypeOfClass), nullptr);
  for (const std::unique_ptr<SkillType> &skillType : skillTypes) {
    // A reference to the table's slot, so that the assignment below changes the table. The slots
    // do not own anything: they point at the objects held by skillTypes and live as long as those.
    const SkillType *&first = firstSkillTypeOfClass[skillType->getClass()];
    // The first skill in file order wins. With two attack skills, the one listed earlier is the
    // one getFirstSkillTypeOfClass returns, so reordering a unit file can change behaviour.
    if (first == nullptr) first = skillType.get();
  }
  std::fill(std::begin(firstCommandTypeOfClass), std::end(firstCommandTypeOfClass), nullptr);
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    const int commandClass = commandType->getClass();
    // A class without a slot is skipped here; such a command can still be reached by position or
    // id.
    if (commandClass < 0 || commandClass >= commandClassCount) continue;
    const CommandType *&first = firstCommandTypeOfClass[commandClass];
    if (first == nullptr) first = commandType.get();
  }
}

std::string UnitType::getReqDesc() const {
  std::string text = ProducibleType::getReqDesc();
  if (maxUnitCount > 0) {
    text += "\nLimits: \n" + Lang::getInstance().get("MaxUnitCount") + " " +
            std::to_string(maxUnitCount);
  }
  return text;
}

int UnitType::getTotalMaxHp(const TotalUpgrade *totalUpgrade) const {
  // The sum stops at the ends of int instead of wrapping round, and a negative one becomes 0: a
  // base of 100 with an upgrade of -150 gives 0, not -50.
  return std::max(0, Shared::Util::saturatingAdd(maxHp, totalUpgrade->getMaxHp()));
}

int UnitType::getTotalMaxHpRegeneration(const TotalUpgrade *totalUpgrade) const {
  // Not raised to 0 like the maximum, because a negative regeneration has a meaning of its own, a
  // steady loss: -5 with an upgrade of 2 stays at -3.
  return Shared::Util::saturatingAdd(hpRegeneration, totalUpgrade->getMaxHpRegeneration());
}

int UnitType::getTotalMaxEp(const TotalUpgrade *totalUpgrade) const {
  return std::max(0, Shared::Util::saturatingAdd(maxEp, totalUpgrade->getMaxEp()));
}

int UnitType::getTotalMaxEpRegeneration(const TotalUpgrade *totalUpgrade) const {
  return Shared::Util::saturatingAdd(epRegeneration, totalUpgrade->getMaxEpRegeneration());
}

int UnitType::getTotalArmor(const TotalUpgrade *totalUpgrade) const {
  // The limit applies to the sum, not to the parts: a base of -5 with an upgrade of 8 gives 3, and
  // with an upgrade of 3 it gives 0.
  return std::max(0, Shared::Util::saturatingAdd(armor, totalUpgrade->getArmor()));
}

int UnitType::getTotalSight(const TotalUpgrade *totalUpgrade) const {
  return std::max(0, Shared::Util::saturatingAdd(sight, totalUpgrade->getSight()));
}

const SkillType *UnitType::getFirstSkillTypeOfClass(SkillClass skillClass) const {
  // A value outside the table gives null, the same answer as for a class that the unit has no
  // skill of, so callers need a single test.
  if (skillClass < 0 || skillClass >= skillClassCount) return nullptr;
  return firstSkillTypeOfClass[skillClass];
}

const CommandType *UnitType::getFirstCommandTypeOfClass(CommandClass commandClass) const {
  if (commandClass < 0 || commandClass >= commandClassCount) return nullptr;
  return firstCommandTypeOfClass[commandClass];
}

bool UnitType::hasSkillType(const SkillType *skillType) const {
  // Compares addresses: an equal skill of another unit type does not count as this unit's own.
  return std::any_of(skillTypes.begin(), skillTypes.end(),
                     [skillType](const auto &own) { return own.get() == skillType; });
}

bool UnitType::hasCommandType(const CommandType *commandType) const {
  // This command is shared by all unit types and stands in no unit's list, so it has to be
  // accepted before the search. getCommandTypeById makes the same exception.
  if (commandType == sharedHarvestEmergencyReturnCommandType) return true;
  return std::any_of(commandTypes.begin(), commandTypes.end(),
                     [commandType](const auto &own) { return own.get() == commandType; });
}

const SkillType *UnitType::getSkillType(const std::string &skillName, SkillClass skillClass) const {
  for (const std::unique_ptr<SkillType> &skillType : skillTypes) {
    if (skillType->getName() != skillName) continue;
    // The first skill of that name decides. If its class differs the search ends with an error,
    // even if a later skill had the same name and the right class. The method therefore returns a
    // skill or throws, but never gives null.
    if (skillType->getClass() != skillClass) {
      throw korvane_runtime_error("Skill \"" + skillName + "\" is not of class \"" +
                                  SkillType::skillClassToStr(skillClass));
    }
    return skillType.get();
  }
  throw korvane_runtime_error("No skill named \"" + skillName + "\"");
}

const CommandType *UnitType::getCommandType(int i) const {
  // i is a position in the list, not an id. The negative case is tested first, before the
  // conversion to an unsigned type.
  if (i < 0 || static_cast<std::size_t>(i) >= commandTypes.size()) {
    KORVANE_THROW(" i >= commandTypes.size(), i = %d, commandTypes.size() = %zu", i,
                  commandTypes.size());
  }
  return commandTypes[static_cast<std::size_t>(i)].get();
}

const CommandType *UnitType::getCommandTypeById(int id) const {
  // The shared command is tested first, so its id takes precedence over an equal one in the unit's
  // own list. An id that nobody has gives null, where getCommandType throws.
  if (sharedHarvestEmergencyReturnCommandType->getId() == id) {
    return sharedHarvestEmergencyReturnCommandType;
  }
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    if (commandType->getId() == id) return commandType.get();
  }
  return nullptr;
}

const HarvestCommandType *UnitType::getFirstHarvestCommand(const ResourceType *resourceType,
                                                           const Faction *faction) const {
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    // The class test has to come before the cast below, which is unchecked. Commands whose
    // requirements the faction does not meet are passed over, so the answer can change during a
    // match.
    if (commandType->getClass() != ccHarvest || !faction->reqsOk(commandType.get())) continue;
    const auto *harvest = static_cast<const HarvestCommandType *>(commandType.get());
    // Takes the first command in file order that can harvest the resource; the rest are not
    // compared with it.
    if (harvest->canHarvest(resourceType)) return harvest;
  }
  return nullptr;
}

const RepairCommandType *UnitType::getFirstRepairCommand(const UnitType *repairedUnitType) const {
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    // Here too the class test makes the cast below valid. No faction is involved, so a command is
    // returned whether or not its requirements are met.
    if (commandType->getClass() != ccRepair) continue;
    const auto *repair = static_cast<const RepairCommandType *>(commandType.get());
    if (repair->canRepair(repairedUnitType)) return repair;
  }
  return nullptr;
}

const CommandType *UnitType::firstAttackCommandOfClass(CommandClass commandClass,
                                                       Field field) const {
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    if (commandType == nullptr) throw korvane_runtime_error("commandTypes[i] == NULL");
    if (commandType->getClass() != commandClass) continue;
    // The two classes keep their attack skill in unrelated command types, so the cast follows
    // commandClass. Any class but ccAttack is taken as ccAttackStopped; the two callers below pass
    // just these.
    const AttackSkillType *attackSkill =
        commandClass == ccAttack
            ? static_cast<const AttackCommandType *>(commandType.get())->getAttackSkillType()
            : static_cast<const AttackStoppedCommandType *>(commandType.get())
                  ->getAttackSkillType();
    // A command without an attack skill, or with one that cannot hit the field, is passed over and
    // the search goes on. Null means that no command of the class reaches the field.
    if (attackSkill != nullptr && attackSkill->getAttackField(field)) return commandType.get();
  }
  return nullptr;
}

const CommandType *UnitType::getFirstAttackCommand(Field field) const {
  return firstAttackCommandOfClass(ccAttack, field);
}

const CommandType *UnitType::getFirstAttackStoppedCommand(Field field) const {
  return firstAttackCommandOfClass(ccAttackStopped, field);
}

bool UnitType::isOfClass(UnitClass uc) const {
  switch (uc) {
    case ucWarrior:
      // A unit that can both attack and harvest is no warrior. Building and repairing do not
      // exclude it: one with attack and repair skills is a warrior and a worker at once.
      return hasSkillClass(scAttack) && !hasSkillClass(scHarvest);
    case ucWorker:
      return hasSkillClass(scBuild) || hasSkillClass(scRepair) || hasSkillClass(scHarvest);
    case ucBuilding:
      return hasSkillClass(scBeBuilt);
  }
  return false;
}

int UnitType::getStoredAmount(const ResourceType *resourceType) const {
  for (const Resource &stored : storedResources) {
    // Resource types are compared by address, so the argument must come from the same tech tree. A
    // result of 0 means either not stored or stored with an amount of 0.
    if (stored.getType() == resourceType) return stored.getAmount();
  }
  return 0;
}

bool UnitType::getCellMapCell(int x, int y, int facing) const {
  if (cellMap == nullptr) throw korvane_runtime_error("cellMap == NULL");
  const int s = size;
  int row = y;
  int column = x;
  // Turns the asked cell back into the map as written. With s = 3, the cell x = 0, y = 0 reads row
  // 0, column 2 for facing 1, row 2, column 2 for facing 2 and row 2, column 0 for facing 3. Any
  // other facing reads the map unturned, row y and column x.
  switch (facing) {
    case 1:
      row = x;
      column = s - 1 - y;
      break;
    case 2:
      row = s - 1 - y;
      column = s - 1 - x;
      break;
    case 3:
      row = s - 1 - x;
      column = y;
      break;
    default:
      break;
  }
  // A cell outside the footprint is no cell of it.
  if (row < 0 || row >= s || column < 0 || column >= s) return false;
  return cellMap[static_cast<std::size_t>(row) * static_cast<std::size_t>(s) +
                 static_cast<std::size_t>(column)];
}

bool UnitType::hasEmptyCellMap() const {
  // A unit without a map, or with no cells at all, does not count as having an empty one.
  if (size <= 0 || cellMap == nullptr) return false;
  const std::size_t cells = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  return std::none_of(cellMap.get(), cellMap.get() + cells, [](bool cell) { return cell; });
}

Shared::Graphics::Vec2i UnitType::getFirstOccupiedCellInCellMap(Shared::Graphics::Vec2i pos) const {
  // Without a map pos is returned unchanged. A map with no occupied cell ends in the same answer,
  // so the result alone does not tell whether a cell was found.
  if (cellMap == nullptr) return pos;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (cellMap[static_cast<std::size_t>(i) * static_cast<std::size_t>(size) +
                  static_cast<std::size_t>(j)]) {
        return Shared::Graphics::Vec2i(pos.x + i, pos.y + j);
      }
    }
  }
  return pos;
}

const Level *UnitType::getLevelByName(const std::string &levelName) const {
  for (const Level &level : levels) {
    // Compares raw names, as Level::saveGame writes them. If two levels share a name, the first is
    // found; an unknown name gives null.
    if (level.getName(false) == levelName) return &level;
  }
  return nullptr;
}

std::string UnitType::getCommandTypeListDesc() const {
  std::string text = "Commands: ";
  for (const std::unique_ptr<CommandType> &commandType : commandTypes) {
    text +=
        " id = " + std::to_string(commandType->getId()) + " toString: " + commandType->toString();
  }
  return text;
}

// The dump covers the values, skills, commands, stored resources and levels, but not the costs and
// requirements. It walks the lists in their loaded order, so two equal loads give equal text.
std::string UnitType::toString() const {
  std::string text = "Unit Name: [" + name + "] id = " + std::to_string(id);
  text += " maxHp = " + std::to_string(maxHp);
  text += " hpRegeneration = " + std::to_string(hpRegeneration);
  text += " maxEp = " + std::to_string(maxEp);
  text += " epRegeneration = " + std::to_string(epRegeneration);
  text += " maxUnitCount = " + std::to_string(maxUnitCount);
  // The flags are printed by their index in the enumeration, so inserting a field or property
  // changes what a printed index refers to.
  for (int i = 0; i < fieldCount; ++i) {
    text += " fields index = " + std::to_string(i) + " value = " + flagText(fields[i]);
  }
  for (int i = 0; i < propertyCount; ++i) {
    text += " properties index = " + std::to_string(i) + " value = " + flagText(properties[i]);
  }
  text += " armor = " + std::to_string(armor);
  // The armour type is set during the load; the test lets a unit that has none yet be printed too.
  if (armorType != nullptr) {
    text += " armorType Name: [" + armorType->getName(false) + "]" +
            " id = " + std::to_string(armorType->getId());
  }
  text += " light = " + flagText(light);
  text += " lightColor = " + lightColor.toString();
  text += " multiSelect = " + flagText(multiSelect);
  text += " sight = " + std::to_string(sight);
  text += " size = " + std::to_string(size);
  text += " height = " + std::to_string(height);
  text += " rotatedBuildPos = " + Shared::Util::formatFloat(rotatedBuildPos, 16);
  text += " rotationAllowed = " + flagText(rotationAllowed);
  // Printed just when there is a map, with i as the row and j as the column, in the layout that
  // loadCellMap filled.
  if (cellMap != nullptr) {
    text += " cellMap: [" + std::to_string(size) + "]";
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        text += " i = " + std::to_string(i) + " j = " + std::to_string(j) + " value = " +
                flagText(cellMap[static_cast<std::size_t>(i) * static_cast<std::size_t>(size) +
                                 static_cast<std::size_t>(j)]);
      }
    }
  }
  text += " skillTypes: [" + std::to_string(skillTypes.size()) + "]";
  for (std::size_t i = 0; i < skillTypes.size(); ++i) {
    text += " i = " + std::to_string(i) + " " + skillTypes[i]->toString();
  }
  text += " commandTypes: [" + std::to_string(commandTypes.size()) + "]";
  for (std::size_t i = 0; i < commandTypes.size(); ++i) {
    text += " i = " + std::to_string(i) + " " + commandTypes[i]->toString();
  }
  text += " storedResources: [" + std::to_string(storedResources.size()) + "]";
  for (std::size_t i = 0; i < storedResources.size(); ++i) {
    text += " i = " + std::to_string(i) + " " + storedResources[i].getDescription();
  }
  text += " levels: [" + std::to_string(levels.size()) + "]";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    text += " i = " + std::to_string(i) + " " + levels[i].getName(false);
  }
  text += " meetingPoint = " + flagText(meetingPoint);
  // Printed as a number and not through flagText, since it holds 1 for yes and 2 for no.
  text += " countInVictoryConditions = " + std::to_string(countInVictoryConditions);
  return text;
}

}  // namespace Game
}  // namespace Vrell
