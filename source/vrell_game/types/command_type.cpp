/*
 * Loads the commands a unit type offers from XML, describes them for the interface and passes the
 * work of running them to the UnitUpdater. The loaders that read XML call CommandType::load first,
 * then look up skills in the unit type and products or targets in the faction, so both must
 * already know those names. The results are kept as plain pointers, which means the unit type,
 * faction and tech tree have to outlive the commands. Descriptions are put together from the small
 * text helpers at the top. The factory at the end ties command names to classes, and one shared
 * emergency return command is built at program start without any XML.
 */
#include "types/command_type.h"

#include <algorithm>
#include <memory>

#include "global/lang.h"
#include "platform/common/path_util.h"
#include "sound/sound.h"
#include "types/attack_skill_type.h"
#include "types/damage_multiplier.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "world/unit_updater.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// The skill that child names in its "value", which must be of that class in the unit type.
template <typename S>
const S *skillOf(const XmlNode *n, const char *child, const UnitType &ut, SkillClass skillClass) {
  // The cast is not checked at run time. It is valid because the look-up is given the skill class
  // too, so S and skillClass must agree at each call: StopSkillType with scStop, MoveSkillType
  // with scMove and so on.
  return static_cast<const S *>(ut.getSkillType(restrictedValue(n, child), skillClass));
}

// The "name" of each item of a list element (every child must be an itemName), in file order.
std::vector<std::string> listedNames(const XmlNode *listNode, const char *itemName) {
  std::vector<std::string> names;
  // The count covers all children, but the index counts only those called itemName. With two units
  // and one other child, i reaches 2 and asks for a third unit that is not there.
  for (unsigned int i = 0; i < listNode->getChildCount(); ++i) {
    names.push_back(listNode->getChild(itemName, i)->getAttribute("name")->getRestrictedValue());
  }
  return names;
}

// Turns the names of a "unit" list into the faction's own type objects. Order and duplicates are
// kept, and canRepair later relies on these being the same pointers that units carry.
std::vector<const UnitType *> listedUnitTypes(const XmlNode *listNode, const FactionType *ft) {
  std::vector<const UnitType *> unitTypes;
  for (const std::string &name : listedNames(listNode, "unit")) {
    unitTypes.push_back(ft->getUnitType(name));
  }
  return unitTypes;
}

// A build command's start or built sounds, when the element enables them.
void loadBuildSounds(const XmlNode *soundNode, const std::string &currentPath,
                     const std::string &parentLoader, LoadedFileList &loadedFileList,
                     SoundContainer &container) {
  // A disabled element leaves the container as it was, so its "sound-file" children are not read.
  if (!soundNode->getAttribute("enabled")->getBoolValue()) return;
  loadSounds(soundNode, "sound-file", currentPath, parentLoader, loadedFileList, container);
}

// The pieces every description is made of.

std::string title(const CommandType &commandType) {
  // Passing true asks for the translated name, here and in the other descriptions.
  return commandType.getName(true) + "\n";
}

std::string line(const char *key, int value) {
  return Lang::getInstance().get(key) + ": " + std::to_string(value) + "\n";
}

// Nothing for no bonus; a negative one still follows the "+".
std::string bonus(int value) {
  return value != 0 ? std::string("+").append(std::to_string(value)) : "";
}

// A cost of 0 gets no line, so a free skill adds nothing to the description. Negative costs differ
// from 0 and are shown.
std::string costs(const SkillType *skill) {
  std::string text;
  if (skill->getEpCost() != 0) text += line("EpCost", skill->getEpCost());
  if (skill->getHpCost() != 0) text += line("HpCost", skill->getHpCost());
  return text;
}

// Base speed and bonus are shown side by side, not summed: speed 100 with a bonus of 20 reads
// "100+20", and with no bonus just "100".
std::string speedLine(const char *key, const SkillType *skill, int speedBonus) {
  return Lang::getInstance().get(key) + ": " + std::to_string(skill->getSpeed()) +
         bonus(speedBonus) + "\n";
}

std::string walkLine(const MoveSkillType *moveSkill, const TotalUpgrade *totalUpgrade) {
  return speedLine("WalkSpeed", moveSkill, totalUpgrade->getMoveSpeed(moveSkill));
}

// The strength, splash, distance and fields lines of an attack skill.
std::string attackLines(const AttackSkillType *attack, const TotalUpgrade *totalUpgrade) {
  // The range is base strength minus and plus the variation, with the upgrade bonus written after
  // it. Strength 50, variation 10 and a bonus of 5 read "40...60+5". These are the raw figures,
  // without the floor of 0 that getTotalAttackStrength applies.
  Lang &lang = Lang::getInstance();
  std::string text = lang.get("AttackStrenght") + ": " +
                     std::to_string(attack->getAttackStrength() - attack->getAttackVar()) + "..." +
                     std::to_string(attack->getAttackStrength() + attack->getAttackVar()) +
                     bonus(totalUpgrade->getAttackStrength(attack)) + " (" +
                     attack->getAttackType()->getName(true) + ")\n";
  // A radius of 0 means no splash was loaded, or one that covers no distance; either way there is
  // no line.
  if (attack->getSplashRadius() != 0) text += line("SplashRadius", attack->getSplashRadius());
  text += lang.get("AttackDistance") + ": " + std::to_string(attack->getAttackRange()) +
          bonus(totalUpgrade->getAttackRange(attack)) + "\n";
  text += lang.get("Fields") + ": ";
  // Fixes the order in which the fields are listed, whatever their order in the XML. Each name is
  // followed by a blank, the last one too.
  for (Field field : {fLand, fAir}) {
    if (attack->getAttackField(field)) text += SkillType::fieldToStr(field) + " ";
  }
  return text + "\n";
}

// The translated names of types, one per line.
template <typename T>
std::string nameLines(const std::vector<const T *> &types) {
  std::string text;
  for (const T *type : types) text += type->getName(true) + "\n";
  return text;
}

// A produce, upgrade or morph command's own requirements followed by those of its product.
std::string productReqDesc(const RequirableType &commandRequirements,
                           const ProducibleType *product) {
  // The qualified call picks the base version whatever the object's real class. A virtual call
  // would land in the command's own getReqDesc, which calls this function, and the two would call
  // each other without end.
  return commandRequirements.RequirableType::getReqDesc() + "\n" + product->getReqDesc();
}

}  // namespace

CommandType::CommandType(CommandClass commandClass, ClickCount clickCount)
    : clickCount(clickCount), commandClass(commandClass) {}

CommandType::~CommandType() {
  fogOfWarSkillAttachments.clear();
}

// Presence of the key is the whole test; the stored value is always true. The match is exact,
// blanks included: attachments written as "a, b" are kept as "a" and " b", so asking for "b" gives
// false.
bool CommandType::hasFogOfWarSkillType(const std::string &skillName) const {
  return fogOfWarSkillAttachments.find(skillName) != fogOfWarSkillAttachments.end();
}

// The part shared by the commands read from XML. The tech tree goes unused here and is passed only
// because overriding loaders may need it. Both requirement lists are read unconditionally, so
// their elements belong in the XML even when they are empty.
void CommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *,
                       const FactionType *ft, const UnitType &ut, LoadedFileList &loadedFileList,
                       const std::string &parentLoader) {
  this->id = id;
  name = restrictedValue(n, "name");

  std::string currentPath = dir;
  // File names are joined to this path, so it has to end in a slash; dir itself is left untouched.
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  image = loadTypeImage(n->getChild("image")->getAttribute("path"), currentPath, false,
                        parentLoader, loadedFileList);

  // Unit and upgrade requirements are resolved through the faction at once, which means a command
  // can only require what that faction can look up by name.
  for (const UnitType *unitType : listedUnitTypes(n->getChild("unit-requirements"), ft)) {
    unitReqs.push_back(unitType);
  }
  for (const std::string &upgradeName :
       listedNames(n->getChild("upgrade-requirements"), "upgrade")) {
    upgradeReqs.push_back(ft->getUpgradeType(upgradeName));
  }

  // Optional. Without it the attachment map stays empty and hasFogOfWarSkillType is false for each
  // name it is asked about.
  if (n->hasChild("fog-of-war-skill")) {
    const XmlNode *fogNode = n->getChild("fog-of-war-skill");
    // The cast holds because the look-up is restricted to scFogOfWar, as in skillOf.
    fogOfWarSkillType = static_cast<const FogOfWarSkillType *>(
        ut.getSkillType(fogNode->getAttribute("value")->getRestrictedValue(), scFogOfWar));
    // Every piece counts as written: empty pieces and blanks stay.
    std::vector<std::string> attachments;
    Shared::PlatformCommon::splitByDelimiter(fogNode->getAttribute("skill-attachments")->getValue(),
                                             attachments, ",");
    // The map serves as a set, so an attachment listed twice is stored once.
    for (const std::string &attachment : attachments) fogOfWarSkillAttachments[attachment] = true;
  }
}

// Stop

void StopCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  // A command type is shared data and stays unchanged while it runs: update is const, and what
  // differs between units travels in the unit argument. The other commands forward in the same
  // way, each to its own UnitUpdater method.
  unitUpdater->updateStop(unit, frameIndex);
}

void StopCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                           const FactionType *ft, const UnitType &ut,
                           LoadedFileList &loadedFileList, const std::string &parentLoader) {
  // The base call fills in id, name, image and requirements, which getDesc and getReqDesc draw on.
  // The loaders below start with it for the same reason.
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  stopSkillType = skillOf<StopSkillType>(n, "stop-skill", ut, scStop);
}

std::string StopCommandType::toString() const {
  return Lang::getInstance().get("Stop");
}

std::string StopCommandType::getDesc(const TotalUpgrade *) const {
  // The line labelled reaction speed is the stop skill's speed. No upgrades enter this text, so
  // the parameter has no name.
  return title(*this) + line("ReactionSpeed", stopSkillType->getSpeed()) + costs(stopSkillType) +
         stopSkillType->getBoostDesc();
}

// Move

void MoveCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateMove(unit, frameIndex);
}

void MoveCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                           const FactionType *ft, const UnitType &ut,
                           LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  moveSkillType = skillOf<MoveSkillType>(n, "move-skill", ut, scMove);
}

std::string MoveCommandType::toString() const {
  return Lang::getInstance().get("Move");
}

std::string MoveCommandType::getDesc(const TotalUpgrade *totalUpgrade) const {
  // The walking speed is the one figure here that carries an upgrade bonus; costs and boost text
  // come straight from the skill.
  return title(*this) + walkLine(moveSkillType, totalUpgrade) + costs(moveSkillType) +
         moveSkillType->getBoostDesc();
}

// Attack

void AttackCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateAttack(unit, frameIndex);
}

void AttackCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                             const FactionType *ft, const UnitType &ut,
                             LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  // Two skills are needed, one to approach the target and one to strike it. Both names must exist
  // in the unit type, under their own class.
  moveSkillType = skillOf<MoveSkillType>(n, "move-skill", ut, scMove);
  attackSkillType = skillOf<AttackSkillType>(n, "attack-skill", ut, scAttack);
}

std::string AttackCommandType::toString() const {
  return Lang::getInstance().get("Attack");
}

std::string AttackCommandType::getDesc(const TotalUpgrade *totalUpgrade) const {
  // Costs and boost text describe the attack skill alone, and the move skill adds just its walking
  // speed. Strength, range and walking speed show upgrade bonuses, while the attack speed is the
  // skill's base value.
  return title(*this) + costs(attackSkillType) + attackLines(attackSkillType, totalUpgrade) +
         walkLine(moveSkillType, totalUpgrade) + line("AttackSpeed", attackSkillType->getSpeed()) +
         attackSkillType->getBoostDesc();
}

// Attack stopped

void AttackStoppedCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateAttackStopped(unit, frameIndex);
}

void AttackStoppedCommandType::load(int id, const XmlNode *n, const std::string &dir,
                                    const TechTree *tt, const FactionType *ft, const UnitType &ut,
                                    LoadedFileList &loadedFileList,
                                    const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  // A stop skill takes the place of the attack command's move skill, which is why the description
  // below has no walking line.
  stopSkillType = skillOf<StopSkillType>(n, "stop-skill", ut, scStop);
  attackSkillType = skillOf<AttackSkillType>(n, "attack-skill", ut, scAttack);
}

std::string AttackStoppedCommandType::toString() const {
  return Lang::getInstance().get("AttackStopped");
}

std::string AttackStoppedCommandType::getDesc(const TotalUpgrade *totalUpgrade) const {
  return title(*this) + costs(attackSkillType) + attackLines(attackSkillType, totalUpgrade) +
         attackSkillType->getBoostDesc();
}

// Build

BuildCommandType::~BuildCommandType() {
  // The sound containers are released by hand because clearing a container of pointers would not
  // delete the sounds. The skills and building types are only referred to and must not be deleted
  // here.
  deleteSounds(builtSounds);
  deleteSounds(startSounds);
}

void BuildCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateBuild(unit, frameIndex);
}

void BuildCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                            const FactionType *ft, const UnitType &ut,
                            LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  moveSkillType = skillOf<MoveSkillType>(n, "move-skill", ut, scMove);
  buildSkillType = skillOf<BuildSkillType>(n, "build-skill", ut, scBuild);
  // The order in the file is the order of the stored list, so moving entries in the XML moves them
  // in the list too.
  for (const std::string &building : listedNames(n->getChild("buildings"), "building")) {
    buildings.push_back(ft->getUnitType(building));
  }
  // Worked out again because the path built in CommandType::load is local to that method.
  std::string currentPath = dir;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  // Both sound elements are looked up in any case; a silent command has them with "enabled" set to
  // false.
  loadBuildSounds(n->getChild("start-sound"), currentPath, parentLoader, loadedFileList,
                  startSounds);
  loadBuildSounds(n->getChild("built-sound"), currentPath, parentLoader, loadedFileList,
                  builtSounds);
}

std::string BuildCommandType::toString() const {
  return Lang::getInstance().get("Build");
}

std::string BuildCommandType::getDesc(const TotalUpgrade *) const {
  // Only the build skill is described. The move skill has no line, and the speed is shown without
  // upgrades.
  return title(*this) + line("BuildSpeed", buildSkillType->getSpeed()) + costs(buildSkillType) +
         buildSkillType->getBoostDesc();
}

// Harvest

void HarvestCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateHarvest(unit, frameIndex);
}

void HarvestCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                              const FactionType *ft, const UnitType &ut,
                              LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  // There are two pairs of skills: moving and harvesting with room left, stopping and moving once
  // loaded. The two move skills are looked up separately, so the XML may give a loaded unit a
  // slower one or name the same skill twice.
  moveSkillType = skillOf<MoveSkillType>(n, "move-skill", ut, scMove);
  harvestSkillType = skillOf<HarvestSkillType>(n, "harvest-skill", ut, scHarvest);
  stopLoadedSkillType = skillOf<StopSkillType>(n, "stop-loaded-skill", ut, scStop);
  moveLoadedSkillType = skillOf<MoveSkillType>(n, "move-loaded-skill", ut, scMove);
  for (const std::string &resource : listedNames(n->getChild("harvested-resources"), "resource")) {
    // Resources belong to the tech tree and not to a faction, so this is the one loader here that
    // uses tt itself.
    harvestedResources.push_back(tt->getResourceType(resource));
  }
  // The allowed range includes 0 and negative numbers for both values, so code that divides by
  // hitsPerUnit has to test it first, as getDesc does.
  maxLoad = intValue(n, "max-load", -maxTypeQuantity, maxTypeQuantity);
  hitsPerUnit = intValue(n, "hits-per-unit", -maxTypeQuantity, maxTypeQuantity);
}

std::string HarvestCommandType::toString() const {
  return Lang::getInstance().get("Harvest");
}

std::string HarvestCommandType::getDesc(const TotalUpgrade *) const {
  // Loading accepts 0 hits per unit; the line then shows 0 rather than dividing by it.
  const int harvestSpeed = hitsPerUnit != 0 ? harvestSkillType->getSpeed() / hitsPerUnit : 0;
  // The speed comes from an integer division, so fractions are dropped: a skill speed of 100 with
  // 8 hits per unit shows 12. The costs are those of the harvest skill, not of the loaded skills.
  return title(*this) + line("HarvestSpeed", harvestSpeed) + line("MaxLoad", maxLoad) +
         line("LoadedSpeed", moveLoadedSkillType->getSpeed()) + costs(harvestSkillType) +
         Lang::getInstance().get("Resources") + ":\n" + nameLines(harvestedResources) +
         harvestSkillType->getBoostDesc();
}

// Compares addresses, not names, so the argument must be the tech tree's own object. The search is
// linear over the command's resource list, and an empty list gives false.
bool HarvestCommandType::canHarvest(const ResourceType *resourceType) const {
  return std::find(harvestedResources.begin(), harvestedResources.end(), resourceType) !=
         harvestedResources.end();
}

// Harvest emergency return

HarvestEmergencyReturnCommandType::HarvestEmergencyReturnCommandType()
    : CommandType(ccHarvestEmergencyReturn, cTwo) {
  // Set in the constructor because load does nothing for this class; the fixed id is what tells
  // this command apart from those numbered while loading.
  id = harvestEmergencyReturnCommandTypeId;
}

void HarvestEmergencyReturnCommandType::update(UnitUpdater *unitUpdater, Unit *unit,
                                               int frameIndex) const {
  unitUpdater->updateHarvestEmergencyReturn(unit, frameIndex);
}

// Deliberately empty: the command is not described by XML, and its id must stay the one set in the
// constructor. Calling this leaves the arguments unread and the command unchanged.
void HarvestEmergencyReturnCommandType::load(int, const XmlNode *, const std::string &,
                                             const TechTree *, const FactionType *,
                                             const UnitType &, LoadedFileList &,
                                             const std::string &) {}

std::string HarvestEmergencyReturnCommandType::toString() const {
  // Uses the same label as the harvest command, so the two cannot be told apart by this text; the
  // command class or id can do that.
  return Lang::getInstance().get("Harvest");
}

std::string HarvestEmergencyReturnCommandType::getDesc(const TotalUpgrade *) const {
  // No skill is attached to this command, so there are no speed, cost or boost lines to add.
  return title(*this);
}

// Repair

void RepairCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateRepair(unit, frameIndex);
}

void RepairCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                             const FactionType *ft, const UnitType &ut,
                             LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  // The move skill is optional for this command alone. When the element is absent moveSkillType
  // keeps its initial value, so code that makes a repairer walk must first check that there is
  // one.
  if (n->hasChild("move-skill"))
    moveSkillType = skillOf<MoveSkillType>(n, "move-skill", ut, scMove);
  repairSkillType = skillOf<RepairSkillType>(n, "repair-skill", ut, scRepair);
  // The list alone decides what can be repaired. A unit type that should be able to repair its own
  // kind has to name itself here.
  repairableUnits = listedUnitTypes(n->getChild("repaired-units"), ft);
}

std::string RepairCommandType::toString() const {
  return Lang::getInstance().get("Repair");
}

std::string RepairCommandType::getDesc(const TotalUpgrade *) const {
  // Shows the repair skill's base speed and costs, then the repairable units one per line in file
  // order. The move skill is not mentioned, so this works for a repairer without one.
  return title(*this) + line("RepairSpeed", repairSkillType->getSpeed()) + costs(repairSkillType) +
         "\n" + Lang::getInstance().get("CanRepair") + ":\n" + nameLines(repairableUnits) +
         repairSkillType->getBoostDesc();
}

// Compares pointers, so it is true just for the exact types in the list; a similar unit of another
// faction is a different object and gives false.
bool RepairCommandType::canRepair(const UnitType *unitType) const {
  return std::find(repairableUnits.begin(), repairableUnits.end(), unitType) !=
         repairableUnits.end();
}

// Produce

void ProduceCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateProduce(unit, frameIndex);
}

void ProduceCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                              const FactionType *ft, const UnitType &ut,
                              LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  produceSkillType = skillOf<ProduceSkillType>(n, "produce-skill", ut, scProduce);
  // The product is given by a "name" attribute, whereas skills are given by "value". It is looked
  // up in the faction and not in the unit type.
  producedUnit =
      ft->getUnitType(n->getChild("produced-unit")->getAttribute("name")->getRestrictedValue());
}

std::string ProduceCommandType::toString() const {
  return Lang::getInstance().get("Produce");
}

std::string ProduceCommandType::getDesc(const TotalUpgrade *totalUpgrade) const {
  // The production speed carries its upgrade bonus: speed 80 with a bonus of 10 reads "80+10".
  std::string text = title(*this) + speedLine("ProductionSpeed", produceSkillType,
                                              totalUpgrade->getProdSpeed(produceSkillType));
  // The cost lines are written out because the shared costs helper would look up "HpCost" for the
  // second one. Using it here would ask for another language key.
  if (produceSkillType->getEpCost() != 0) text += line("EpCost", produceSkillType->getEpCost());
  // The produce class alone spells this key with a small h.
  if (produceSkillType->getHpCost() != 0) text += line("hpCost", produceSkillType->getHpCost());
  // Adds the product's requirements but not the command's own; getReqDesc gives both.
  return text + "\n" + producedUnit->getReqDesc() + produceSkillType->getBoostDesc();
}

std::string ProduceCommandType::getReqDesc() const {
  return productReqDesc(*this, producedUnit);
}

// Gives the product through its common base, so a caller can handle units and upgrades alike.
const ProducibleType *ProduceCommandType::getProduced() const {
  return producedUnit;
}

// Upgrade

void UpgradeCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateUpgrade(unit, frameIndex);
}

void UpgradeCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                              const FactionType *ft, const UnitType &ut,
                              LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  upgradeSkillType = skillOf<UpgradeSkillType>(n, "upgrade-skill", ut, scUpgrade);
  // Looked up among the faction's upgrades, so the product here is an UpgradeType and not a unit,
  // although both are returned as ProducibleType.
  producedUpgrade = ft->getUpgradeType(
      n->getChild("produced-upgrade")->getAttribute("name")->getRestrictedValue());
}

std::string UpgradeCommandType::toString() const {
  return Lang::getInstance().get("Upgrade");
}

std::string UpgradeCommandType::getDesc(const TotalUpgrade *) const {
  // The upgrade skill's speed is shown without a bonus, unlike the production speed of the produce
  // command. The blank line sets the skill's figures apart from the upgrade's requirements.
  return title(*this) + line("UpgradeSpeed", upgradeSkillType->getSpeed()) +
         costs(upgradeSkillType) + "\n" + producedUpgrade->getReqDesc() +
         upgradeSkillType->getBoostDesc();
}

std::string UpgradeCommandType::getReqDesc() const {
  return productReqDesc(*this, producedUpgrade);
}

const ProducibleType *UpgradeCommandType::getProduced() const {
  return producedUpgrade;
}

// Morph

void MorphCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateMorph(unit, frameIndex);
}

void MorphCommandType::load(int id, const XmlNode *n, const std::string &dir, const TechTree *tt,
                            const FactionType *ft, const UnitType &ut,
                            LoadedFileList &loadedFileList, const std::string &parentLoader) {
  CommandType::load(id, n, dir, tt, ft, ut, loadedFileList, parentLoader);
  morphSkillType = skillOf<MorphSkillType>(n, "morph-skill", ut, scMorph);
  morphUnit =
      ft->getUnitType(n->getChild("morph-unit")->getAttribute("name")->getRestrictedValue());
  // A percentage, as the "%" in getDesc shows. Its range allows negative values as well.
  discount = intValue(n, "discount", -maxTypeQuantity, maxTypeQuantity);
  // The third argument is the default for an XML that lacks the element, so resource requirements
  // count unless the command says otherwise.
  ignoreResourceRequirements = boolValue(n, "ignore-resource-requirements", false);
}

std::string MorphCommandType::toString() const {
  return Lang::getInstance().get("Morph");
}

std::string MorphCommandType::getDesc(const TotalUpgrade *) const {
  std::string text =
      title(*this) + line("MorphSpeed", morphSkillType->getSpeed()) + costs(morphSkillType);
  // A discount of 0 has no line. A value of 25 ends the line with "25%", and a negative one is
  // printed with its minus sign.
  if (discount != 0) {
    text += Lang::getInstance().get("Discount") + ": " + std::to_string(discount) + "%\n";
  }
  // The flag is handed on so that the description of the new unit's requirements can take it into
  // account.
  return text + "\n" + morphUnit->getReqDesc(ignoreResourceRequirements) +
         morphSkillType->getBoostDesc();
}

std::string MorphCommandType::getReqDesc() const {
  return productReqDesc(*this, morphUnit);
}

const ProducibleType *MorphCommandType::getProduced() const {
  return morphUnit;
}

// Switch team

void SwitchTeamCommandType::update(UnitUpdater *unitUpdater, Unit *unit, int frameIndex) const {
  unitUpdater->updateSwitchTeam(unit, frameIndex);
}

std::string SwitchTeamCommandType::toString() const {
  return Lang::getInstance().get("SwitchTeam");
}

std::string SwitchTeamCommandType::getDesc(const TotalUpgrade *) const {
  // This command has no skill to describe, so the title is the whole text.
  return title(*this);
}

// The factory

template <typename P>
void CommandTypeFactory::add(const std::string &name) {
  // Registers the class with the factory and notes the name, so registeredNames follows the order
  // of the calls. The template's body sits in this source file, which makes the constructor below
  // the place to add a command class.
  registerType<P>(name);
  registeredNames.push_back(name);
}

// These strings are the keys by which command classes are found, so renaming one breaks data that
// uses the old name. A class without a line here cannot be created by name.
CommandTypeFactory::CommandTypeFactory() {
  add<StopCommandType>("stop");
  add<MoveCommandType>("move");
  add<AttackCommandType>("attack");
  add<AttackStoppedCommandType>("attack_stopped");
  add<BuildCommandType>("build");
  add<HarvestCommandType>("harvest");
  add<RepairCommandType>("repair");
  add<ProduceCommandType>("produce");
  add<UpgradeCommandType>("upgrade");
  add<MorphCommandType>("morph");
  add<SwitchTeamCommandType>("switch_team");
  add<HarvestEmergencyReturnCommandType>("harvest_return");
}

CommandTypeFactory &CommandTypeFactory::getInstance() {
  // Built on the first call, so it is ready even for code that runs during the start-up of other
  // source files. The language guarantees a single construction even if several threads arrive
  // together.
  static CommandTypeFactory factory;
  return factory;
}

namespace {

// Made while the program loads, before the main routine; released at exit.
const std::unique_ptr<CommandType> sharedHarvestEmergencyReturn =
    std::make_unique<HarvestEmergencyReturnCommandType>();

}  // namespace

// Defined after its owner on purpose: objects in one source file are initialised in order, so the
// owner is already filled when get runs. Start-up code in other source files has no such guarantee
// and may still see null. The owner above deletes the command, so users must not.
CommandType *const sharedHarvestEmergencyReturnCommandType = sharedHarvestEmergencyReturn.get();

}  // namespace Game
}  // namespace Vrell
