/*
 * Writes chosen values straight into faction types, unit types, factions and units, so that a case
 * can run without full data files. A usual path starts with nameFaction, which sizes the lists,
 * goes on through unitType or upgradeType to one element, and then changes it with the setters.
 * Skills come from loadSkills and are handed over with addSkills, while commands arrive through
 * insertCommands or addCommand. Methods that change a type's skill or command list refill its
 * first-of-class tables afterwards. Units get their values from place, which uses a program-wide
 * store of factions, or from enlist, which joins a faction the caller supplies.
 */
#include "match_kit/tech_type_builder.h"

#include <iterator>
#include <map>
#include <stdexcept>
#include <utility>

#include "graphics/particle_type.h"
#include "sound/sound.h"
#include "sound/sound_renderer.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "util/path_names.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;

namespace KorvaneTest {

void TechTypeBuilder::nameFaction(FactionType &faction, const std::string &name,
                                  const std::vector<std::string> &unitNames,
                                  const std::vector<std::string> &upgradeNames) {
  faction.name = name;
  // Builds the whole list at its final size before an element is touched, so the addresses
  // unitType hands out stay good. A second call would replace both lists and leave earlier
  // references and pointers into them dangling. With the names "a" and "b", element 0 is named
  // from "units/a" with id 0, and element 1 from "units/b" with id 1.
  faction.unitTypes = std::vector<UnitType>(unitNames.size());
  for (std::size_t i = 0; i < unitNames.size(); ++i) {
    faction.unitTypes[i].setNameFromFolder("units/" + unitNames[i]);
    faction.unitTypes[i].id = static_cast<int>(i);
  }
  faction.upgradeTypes = std::vector<UpgradeType>(upgradeNames.size());
  for (std::size_t i = 0; i < upgradeNames.size(); ++i) {
    faction.upgradeTypes[i].setNameFromFolder("upgrades/" + upgradeNames[i]);
  }
}

// Throws std::out_of_range when i is past the list. A negative i throws too, since the cast turns
// -1 into the largest std::size_t.
UnitType &TechTypeBuilder::unitType(FactionType &faction, int i) {
  return faction.unitTypes.at(static_cast<std::size_t>(i));
}

UpgradeType &TechTypeBuilder::upgradeType(FactionType &faction, int i) {
  return faction.upgradeTypes.at(static_cast<std::size_t>(i));
}

// Writes all seven fields, also those the caller left at their defaults: values with only maxHp =
// 100 set armor to 0 and size to 1. To change one field of a loaded type, use its own setter.
void TechTypeBuilder::setValues(UnitType &type, const UnitValues &values) {
  type.maxHp = values.maxHp;
  type.hpRegeneration = values.hpRegeneration;
  type.maxEp = values.maxEp;
  type.epRegeneration = values.epRegeneration;
  type.armor = values.armor;
  type.sight = values.sight;
  type.size = values.size;
}

void TechTypeBuilder::setProductionTime(UnitType &type, int productionTime) {
  type.productionTime = productionTime;
}

void TechTypeBuilder::setSize(UnitType &type, int size) {
  type.size = size;
}

// Reads type.size, so the size must be set first; a later setSize or setValues does not resize the
// map. For a size of 3 it allocates 9 cells, and make_unique fills them with false, which is what
// leaves them unoccupied.
void TechTypeBuilder::setEmptyCellMap(UnitType &type) {
  const std::size_t side = static_cast<std::size_t>(type.size);
  type.cellMap = std::make_unique<bool[]>(side * side);
  type.allowEmptyCellMap = true;
}

void TechTypeBuilder::setMaxHp(UnitType &type, int maxHp) {
  type.maxHp = maxHp;
}

void TechTypeBuilder::setMeetingPoint(UnitType &type, bool meetingPoint) {
  type.meetingPoint = meetingPoint;
}

void TechTypeBuilder::setPreMorphType(Unit &unit, const UnitType *type) {
  unit.preMorph_type = type;
}

void TechTypeBuilder::setCountInVictoryConditions(UnitType &type, int value) {
  type.countInVictoryConditions = value;
}

void TechTypeBuilder::setDefaultAmount(ResourceType &resourceType, int amount) {
  resourceType.defResPerPatch = amount;
}

namespace {

// The container's sounds replaced by one new sound, which it owns.
void giveOneSound(SoundContainer &sounds) {
  // The old sounds go first, because the assignment to slot 0 only overwrites a raw pointer and
  // frees nothing.
  deleteSounds(sounds);
  sounds.resize(1);
  sounds[0] = new Shared::Sound::StaticSound();
}

}  // namespace

// The command is taken by const reference, as callers reach it through a loaded type, and the
// const is cast away to edit it in place. That is defined only while the object itself was not
// created const. The change is seen through every pointer to this command type.
void TechTypeBuilder::giveBuildSounds(const BuildCommandType &bct) {
  auto &type = const_cast<BuildCommandType &>(bct);
  for (SoundContainer *sounds : {&type.startSounds, &type.builtSounds}) giveOneSound(*sounds);
}

void TechTypeBuilder::giveUnitSounds(UnitType &type) {
  for (SoundContainer *sounds : {&type.commandSounds, &type.selectionSounds}) {
    giveOneSound(*sounds);
  }
}

void TechTypeBuilder::removeMoveSkill(const RepairCommandType &rct) {
  const_cast<RepairCommandType &>(rct).moveSkillType = nullptr;
}

// Moves the skills over in their given order, leaving those already present at their indexes. The
// tables are refilled only once the list is complete, since they are derived from it.
void TechTypeBuilder::addSkills(UnitType &type, std::vector<std::unique_ptr<SkillType>> skills) {
  for (std::unique_ptr<SkillType> &skill : skills) type.skillTypes.push_back(std::move(skill));
  type.fillFirstOfClassTables();
}

// Loads all commands into a separate list before touching the type. The command count therefore
// stays fixed during the loop, and a load that throws leaves the type's commands as they were. The
// type must already have the skills these commands use, so addSkills comes before this call.
void TechTypeBuilder::insertCommands(UnitType &type, const std::string &path, std::size_t at,
                                     const TechTree *techTree, const FactionType *factionType,
                                     LoadedFileList &loadedFileList) {
  Shared::Xml::XmlTree tree(dataFileXmlEngine);
  tree.load(path, Shared::Xml::TagReplacementMap());
  const Shared::Xml::XmlNode *commandsNode = tree.getRootNode()->getChild("commands");
  const std::string dir = Shared::Util::removeLastPathComponent(path);
  std::vector<std::unique_ptr<CommandType>> loaded;
  // The child count serves as the number of "command" elements, so "commands" should hold nothing
  // else.
  for (unsigned int i = 0; i < commandsNode->getChildCount(); ++i) {
    const Shared::Xml::XmlNode *commandNode = commandsNode->getChild("command", i);
    std::unique_ptr<CommandType> commandType = CommandTypeFactory::getInstance().create(
        commandNode->getChild("type")->getAttribute("value")->getRestrictedValue());
    // Ids after the type's own, so that each still names one command.
    commandType->load(type.getCommandTypeCount() + static_cast<int>(i), commandNode, dir, techTree,
                      factionType, type, loadedFileList, path);
    loaded.push_back(std::move(commandType));
  }
  // The index must not exceed the number of commands; one equal to it appends. Ids and positions
  // part here: with 4 commands, 2 loaded ones and at = 1, the new ids 4 and 5 sit at positions 1
  // and 2, and the command formerly at 1 moves to 3.
  type.commandTypes.insert(type.commandTypes.begin() + static_cast<std::ptrdiff_t>(at),
                           std::make_move_iterator(loaded.begin()),
                           std::make_move_iterator(loaded.end()));
  type.fillFirstOfClassTables();
}

Faction *TechTypeBuilder::faction(int factionIndex, int team) {
  // One faction per index and team for the whole program, so that units placed apart still
  // compare their factions.
  static std::map<std::pair<int, int>, std::unique_ptr<Faction>> factions;
  // The first request for a pair creates an empty entry, which is filled below; later requests
  // find it and return the same pointer. What a caller changes on such a faction, its control type
  // for instance, is still there for the next caller with that pair.
  std::unique_ptr<Faction> &entry = factions[{factionIndex, team}];
  if (entry == nullptr) {
    entry = std::make_unique<Faction>();
    entry->index = factionIndex;
    entry->teamIndex = team;
  }
  return entry.get();
}

// Makes a new faction on each call, so two calls with the same index and team give factions with
// different addresses, unlike faction().
std::unique_ptr<Faction> TechTypeBuilder::ownedFaction(int factionIndex, int team,
                                                       Shared::Graphics::Texture2D *teamTexture) {
  auto faction = std::make_unique<Faction>();
  faction->index = factionIndex;
  faction->teamIndex = team;
  faction->texture = teamTexture;
  return faction;
}

void TechTypeBuilder::setStartLocationIndex(Faction &faction, int startLocationIndex) {
  faction.startLocationIndex = startLocationIndex;
}

void TechTypeBuilder::setField(UnitType &type, Field field) {
  type.field = field;
}

// The flag goes on whatever the colour is, so black also counts as a light.
void TechTypeBuilder::setLight(UnitType &type, const Shared::Graphics::Vec3f &color) {
  type.light = true;
  type.lightColor = color;
}

// Appends without looking for an existing entry, unlike setCost: two calls for one resource leave
// two entries.
void TechTypeBuilder::addStartingResource(FactionType &faction, const ResourceType *resourceType,
                                          int amount) {
  faction.startingResources.emplace_back();
  faction.startingResources.back().init(resourceType, amount);
}

void TechTypeBuilder::setFactionType(Faction &faction, const FactionType *factionType) {
  faction.factionType = factionType;
}

// Overwrites all six fields, so a default InterfaceValues clears the pictures. It also writes
// meetingPoint, so between this and setMeetingPoint the later call wins.
void TechTypeBuilder::setInterfaceValues(UnitType &type, const InterfaceValues &values) {
  type.image = values.image;
  type.cancelImage = values.cancelImage;
  type.meetingPointImage = values.meetingPointImage;
  type.multiSelect = values.multiSelect;
  type.meetingPoint = values.meetingPoint;
  type.rotationAllowed = values.rotationAllowed;
}

CommandType &TechTypeBuilder::addCommand(UnitType &type, std::unique_ptr<CommandType> command,
                                         const std::string &name,
                                         Shared::Graphics::Texture2D *image) {
  // The count is read before the command is appended, so a type with 3 commands gives the new one
  // id 3.
  command->id = type.getCommandTypeCount();
  command->name = name;
  command->image = image;
  type.commandTypes.push_back(std::move(command));
  type.fillFirstOfClassTables();
  // The command lives on the heap behind its unique_ptr, so this reference survives later growth
  // of the list and ends only when the command is removed.
  return *type.commandTypes.back();
}

// Keeps only the address, so the building type must outlive the command's use and its faction type
// must not go through nameFaction again.
void TechTypeBuilder::addBuilding(BuildCommandType &command, const UnitType *building) {
  command.buildings.push_back(building);
}

void TechTypeBuilder::setProducedUnit(ProduceCommandType &command, const UnitType *unit) {
  command.producedUnit = unit;
}

void TechTypeBuilder::setProducedUpgrade(UpgradeCommandType &command, const UpgradeType *upgrade) {
  command.producedUpgrade = upgrade;
}

void TechTypeBuilder::enlist(Unit &unit, Faction &faction, int id, const UnitType *type,
                             const Shared::Graphics::Vec2i &pos, Map *map) {
  unit.id = id;
  unit.type = type;
  unit.faction = &faction;
  unit.pos = pos;
  // Starting with both positions equal means the unit does not appear to have just moved.
  unit.lastPos = pos;
  unit.map = map;
  // Comes last, so that the faction receives a unit whose id, type and position are already set.
  faction.addUnit(&unit);
}

void TechTypeBuilder::setCurrSkill(Unit &unit, const SkillType *skill) {
  unit.currSkill = skill;
}

void TechTypeBuilder::setAttackVar(UnitType &type, const std::string &skillName, int attackVar) {
  for (std::unique_ptr<SkillType> &skill : type.skillTypes) {
    // The class test must come before the cast: static_cast checks nothing, and only scAttack
    // skills are AttackSkillType objects.
    if (skill->getClass() == scAttack && skill->getName() == skillName) {
      static_cast<AttackSkillType *>(skill.get())->attackVar = attackVar;
      return;
    }
  }
  throw std::invalid_argument("no attack skill " + skillName);
}

void TechTypeBuilder::editAttack(UnitType &type, const std::string &skillName,
                                 const AttackEdits &edits) {
  for (std::unique_ptr<SkillType> &skill : type.skillTypes) {
    if (skill->getClass() != scAttack || skill->getName() != skillName) continue;
    auto *ast = static_cast<AttackSkillType *>(skill.get());
    // These tests ask whether a value was given, not whether it is true or nonzero: land = false
    // does write false, and strength = 0 does write 0.
    if (edits.strength) ast->attackStrength = *edits.strength;
    if (edits.var) ast->attackVar = *edits.var;
    if (edits.range) ast->attackRange = *edits.range;
    if (edits.epCost) ast->mpCost = *edits.epCost;
    if (edits.land) ast->attackFields[fLand] = *edits.land;
    if (edits.air) ast->attackFields[fAir] = *edits.air;
    if (edits.splash) ast->splash = *edits.splash;
    if (edits.splashRadius) ast->splashRadius = *edits.splashRadius;
    if (edits.splashDamageAll) ast->splashDamageAll = *edits.splashDamageAll;
    if (edits.spawnUnit) ast->spawnUnit = *edits.spawnUnit;
    if (edits.spawnCount) ast->spawnUnitcount = *edits.spawnCount;
    // A plain flag, so false means "leave as loaded". The projectile switch and its particle
    // effect change together to keep the skill consistent.
    if (edits.noProjectile) {
      ast->projectile = false;
      ast->projectileParticleSystemType.reset();
    }
    return;
  }
  throw std::invalid_argument("no attack skill " + skillName);
}

void TechTypeBuilder::removeAttacks(UnitType &type) {
  // Commands go before skills because commands point at skills the type owns; the other order
  // would briefly leave attack commands pointing at destroyed ones. No unit may still be running
  // one of these skills, as its currSkill is a bare pointer.
  std::erase_if(type.commandTypes, [](const std::unique_ptr<CommandType> &ct) {
    return ct->getClass() == ccAttack || ct->getClass() == ccAttackStopped;
  });
  std::erase_if(type.skillTypes, [](const std::unique_ptr<SkillType> &skill) {
    return skill->getClass() == scAttack;
  });
  type.fillFirstOfClassTables();
}

void TechTypeBuilder::setControlType(Faction &faction, ControlType control) {
  faction.control = control;
}

// Resources are matched by address. An entry of 50 set to 75 stays one entry, and an amount of 0
// keeps the entry with 0 instead of removing it.
void TechTypeBuilder::setCost(UnitType &type, const ResourceType *resourceType, int amount) {
  for (Resource &cost : type.costs) {
    if (cost.getType() == resourceType) {
      cost.setAmount(amount);
      return;
    }
  }
  type.costs.emplace_back();
  type.costs.back().init(resourceType, amount);
}

// The remaining commands keep their ids: removing id 1 from 0, 1, 2, 3 leaves 0, 2, 3, so an id is
// then no longer an index.
void TechTypeBuilder::removeCommands(UnitType &type, CommandClass commandClass) {
  std::erase_if(type.commandTypes, [commandClass](const std::unique_ptr<CommandType> &ct) {
    return ct->getClass() == commandClass;
  });
  type.fillFirstOfClassTables();
}

void TechTypeBuilder::queueCommand(Unit &unit, Command *command) {
  unit.commands.push_back(command);
}

void TechTypeBuilder::setAIBehaviorStaticValue(FactionType &faction, int category, int value) {
  faction.aiStaticValues[category] = value;
}

void TechTypeBuilder::setAIBehaviorUnits(FactionType &faction, int category,
                                         std::vector<std::pair<const UnitType *, int>> units) {
  faction.mapAIBehaviorUnitCategories[category] = std::move(units);
}

void TechTypeBuilder::setAttackRangeBonus(Unit &unit, int bonus) {
  // Through the saved form, the one way in that keeps the other sums as they are.
  Shared::Xml::XmlNode root("unit");
  unit.totalUpgrade.saveGame(&root);
  // Overwrites the saved sum and does not add to it: a saved 2 with a bonus of 3 becomes 3, not 5.
  root.getChild("TotalUpgrade")->getAttribute("attackRange")->setValue(std::to_string(bonus));
  unit.totalUpgrade.loadGame(&root);
}

void TechTypeBuilder::setArmor(UnitType &type, int armor) {
  type.armor = armor;
}

void TechTypeBuilder::setMaxUnitCount(UnitType &type, int count) {
  type.maxUnitCount = count;
}

// Does not add the unit to the faction's own list and leaves its map and lastPos alone; enlist
// does those things. Units placed with the same index and team share one faction pointer.
void TechTypeBuilder::place(Unit &unit, const UnitState &state) {
  unit.id = state.id;
  unit.hp = state.hp;
  unit.ep = state.ep;
  unit.type = state.type;
  unit.faction = faction(state.factionIndex, state.team);
  unit.pos = state.pos;
  unit.pathFindRefreshCellCount = state.pathFindRefreshCellCount;
  unit.currField = state.field;
}

void TechTypeBuilder::lendPath(Unit &unit, UnitPathInterface *path) {
  unit.path = path;
}

std::vector<std::unique_ptr<SkillType>> loadSkills(const std::string &path,
                                                   const TechTree *techTree,
                                                   const FactionType *factionType,
                                                   LoadedFileList &loadedFileList) {
  Shared::Xml::XmlTree tree(dataFileXmlEngine);
  tree.load(path, Shared::Xml::TagReplacementMap());
  const Shared::Xml::XmlNode *root = tree.getRootNode();
  // The boosts are optional and passed on as null when absent, while "skills" is fetched without
  // such a test and has to be there.
  const Shared::Xml::XmlNode *attackBoostsNode =
      root->hasChild("attack-boosts") ? root->getChild("attack-boosts") : nullptr;
  const Shared::Xml::XmlNode *skillsNode = root->getChild("skills");
  const std::string dir = Shared::Util::removeLastPathComponent(path);
  std::vector<std::unique_ptr<SkillType>> skills;
  for (unsigned int i = 0; i < skillsNode->getChildCount(); ++i) {
    const Shared::Xml::XmlNode *skillNode = skillsNode->getChild("skill", i);
    const std::string className =
        skillNode->getChild("type")->getAttribute("value")->getRestrictedValue();
    std::unique_ptr<SkillType> skill = SkillTypeFactory::getInstance().create(className);
    skill->load(skillNode, attackBoostsNode, dir, techTree, factionType, loadedFileList, path);
    // Keeps the file's order, which addSkills then preserves in the type.
    skills.push_back(std::move(skill));
  }
  return skills;
}

}  // namespace KorvaneTest

namespace KorvaneTest {

// Edits the shared resource type itself, so the new interval holds for all its users until it is
// set again.
void TechTypeBuilder::setInterval(const Vrell::Game::ResourceType &resourceType, int seconds) {
  const_cast<Vrell::Game::ResourceType &>(resourceType).interval = seconds;
}

}  // namespace KorvaneTest
