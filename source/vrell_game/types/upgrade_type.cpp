/*
 * Reads a faction's upgrades from XML, describes them for the interface and adds their changes up
 * for single units. loadEffect fills pairs of a value and a percentage flag in the base class;
 * TotalUpgrade::change reads those pairs through the getters and converts percentages into amounts
 * for one unit. Amounts that depend on a skill go into maps keyed by skill name, which the getters
 * that take a skill look up again. The name has to be set before UpgradeType::load, which builds
 * its file path from it. The totals' saveGame and loadGame share attribute and child names, so the
 * two must change together.
 */
#include "types/upgrade_type.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "type_instances/unit.h"
#include "types/attack_skill_type.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// One effect element: "value", the optional "value-percent-multiplier" and, where the effect
// has one, the optional "regeneration".
void loadEffect(const XmlNode *upgradeNode, const char *elementName, int &value, bool &isMultiplier,
                int *regeneration = nullptr) {
  // A missing element leaves value and flag as they were, which on a fresh object means 0 and
  // false, so an upgrade file lists just the effects it has.
  if (!upgradeNode->hasChild(elementName)) return;
  const XmlNode *effectNode = upgradeNode->getChild(elementName);
  // The range reaches as far below 0 as above it, so an effect may also lower a value.
  value = effectNode->getAttribute("value")->getIntValueInRange(-maxTypeQuantity, maxTypeQuantity);
  // Without this attribute the flag keeps its default, and the value counts as an absolute amount.
  if (effectNode->hasAttribute("value-percent-multiplier")) {
    isMultiplier = effectNode->getAttribute("value-percent-multiplier")->getBoolValue();
  }
  // Just the two pools, hit points and energy, pass a pointer; a regeneration on another effect is
  // not read.
  if (regeneration != nullptr && effectNode->hasAttribute("regeneration")) {
    *regeneration = effectNode->getAttribute("regeneration")
                        ->getIntValueInRange(-maxTypeQuantity, maxTypeQuantity);
  }
}

// The arithmetic of the totals, fixed for every peer: percent / 100.0 x base in double
// precision, and every result truncated toward zero.
double percentOf(int percent, int base) {
  // The division comes first, and its rounding shows in the result: 29 % of 100 is 0.29 * 100 =
  // 28.999999999999996, which truncates to 28. Multiplying first would give 29, so the order of
  // the operations is part of what peers have to agree on.
  return static_cast<double>(percent) / 100.0 * static_cast<double>(base);
}

// Held to the ints first: a saved game's or a tech tree's percentage of a large base would not
// fit, and its conversion would be undefined.
int truncated(double value) {
  // The cast drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  return static_cast<int>(
      std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Used on removal, where a change worked out from the unit's present values can exceed what was
// once added.
void floorAtZero(int &value) {
  value = std::max(0, value);
}

}  // namespace

// UpgradeTypeBase

void UpgradeTypeBase::load(const XmlNode *upgradeNode, const std::string &upgradename) {
  // The parameter hides the member of the same name, so this-> is needed.
  this->upgradename = upgradename;
  loadEffect(upgradeNode, "max-hp", maxHp, maxHpIsMultiplier, &maxHpRegeneration);
  loadEffect(upgradeNode, "max-ep", maxEp, maxEpIsMultiplier, &maxEpRegeneration);
  loadEffect(upgradeNode, "sight", sight, sightIsMultiplier);
  // Element names are matched letter for letter, and loadEffect skips a name it does not find
  // without an error, so this spelling has to stay the one the data files use.
  loadEffect(upgradeNode, "attack-strenght", attackStrength, attackStrengthIsMultiplier);
  loadEffect(upgradeNode, "attack-range", attackRange, attackRangeIsMultiplier);
  loadEffect(upgradeNode, "armor", armor, armorIsMultiplier);
  loadEffect(upgradeNode, "move-speed", moveSpeed, moveSpeedIsMultiplier);
  loadEffect(upgradeNode, "production-speed", prodSpeed, prodSpeedIsMultiplier);
}

// The per-skill lists are left out, and a flag prints as a number, 0 or 1.
std::string UpgradeTypeBase::toString() const {
  using Shared::Util::formatInt64;
  return "upgradename =" + upgradename + "maxHp = " + formatInt64(maxHp) +
         "maxHpIsMultiplier = " + formatInt64(maxHpIsMultiplier) +
         "maxHpRegeneration = " + formatInt64(maxHpRegeneration) +
         " sight = " + formatInt64(sight) +
         "sightIsMultiplier = " + formatInt64(sightIsMultiplier) +
         " maxEp = " + formatInt64(maxEp) +
         "maxEpIsMultiplier = " + formatInt64(maxEpIsMultiplier) +
         " maxEpRegeneration = " + formatInt64(maxEpRegeneration) +
         " armor = " + formatInt64(armor) +
         "armorIsMultiplier = " + formatInt64(armorIsMultiplier) +
         " attackStrength = " + formatInt64(attackStrength) +
         "attackStrengthIsMultiplier = " + formatInt64(attackStrengthIsMultiplier) +
         " attackRange = " + formatInt64(attackRange) +
         "attackRangeIsMultiplier = " + formatInt64(attackRangeIsMultiplier) +
         " moveSpeed = " + formatInt64(moveSpeed) +
         "moveSpeedIsMultiplier = " + formatInt64(moveSpeedIsMultiplier) +
         " prodSpeed = " + formatInt64(prodSpeed) +
         "prodSpeedIsMultiplier = " + formatInt64(prodSpeedIsMultiplier);
}

// Effects with the value 0 are skipped, so the text names what the upgrade changes. An armour
// change of 10 % gives "->", the label, " *10" and a line break.
std::string UpgradeTypeBase::getDesc() const {
  Lang &lang = Lang::getInstance();
  std::string text;
  const auto add = [&](int value, bool isMultiplier, const char *key) {
    text += "->" + lang.get(key) + (isMultiplier ? " *" : " +") + std::to_string(value);
  };
  const auto addRegeneration = [&text](int regeneration) {
    if (regeneration != 0) text += " [" + std::to_string(regeneration) + "]";
  };
  // The hit points and the sight end without a line break; the interface shows them so.
  if (maxHp != 0) {
    add(maxHp, maxHpIsMultiplier, "Hp");
    // The regeneration hangs on the maximum: with maxHp at 0 it is not shown, even when it is set.
    addRegeneration(maxHpRegeneration);
  }
  if (sight != 0) add(sight, sightIsMultiplier, "Sight");
  if (maxEp != 0) {
    add(maxEp, maxEpIsMultiplier, "Ep");
    text += "\n";
    addRegeneration(maxEpRegeneration);
  }
  // The table fixes the order of the lines; each of these five effects ends with its own line
  // break.
  const struct {
    int value;
    bool isMultiplier;
    const char *key;
  } lines[] = {
      {attackStrength, attackStrengthIsMultiplier, "AttackStrenght"},
      {attackRange, attackRangeIsMultiplier, "AttackDistance"},
      {armor, armorIsMultiplier, "Armor"},
      {moveSpeed, moveSpeedIsMultiplier, "WalkSpeed"},
      {prodSpeed, prodSpeedIsMultiplier, "ProductionSpeed"},
  };
  for (const auto &line : lines) {
    if (line.value == 0) continue;
    add(line.value, line.isMultiplier, line.key);
    text += "\n";
  }
  return text;
}

// Writes the name but none of the values. TotalUpgrade overrides this and writes its amounts
// instead.
void UpgradeTypeBase::saveGame(XmlNode *rootNode) const {
  rootNode->addChild("UpgradeTypeBase")->addAttribute("upgradename", upgradename);
}

namespace {

// In percentage mode the answer is the amount stored for this skill, not the percentage: with 20 %
// on a skill of strength 50, change has stored 10 under the skill's name, and 10 comes back. A
// name without an entry has had no change recorded, hence 0.
int valueForSkill(int value, bool isMultiplier, const std::map<std::string, int> &list,
                  const SkillType *skill) {
  if (!isMultiplier || skill == nullptr) return value;
  const auto found = list.find(skill->getName());
  return found != list.end() ? found->second : 0;
}

}  // namespace

// change enters skills of class scAttack in this list, under the same name that is looked up here.
int UpgradeTypeBase::getAttackStrength(const AttackSkillType *skill) const {
  return valueForSkill(attackStrength, attackStrengthIsMultiplier,
                       attackStrengthMultiplierValueList, skill);
}

int UpgradeTypeBase::getAttackRange(const AttackSkillType *skill) const {
  return valueForSkill(attackRange, attackRangeIsMultiplier, attackRangeMultiplierValueList, skill);
}

int UpgradeTypeBase::getMoveSpeed(const MoveSkillType *skill) const {
  return valueForSkill(moveSpeed, moveSpeedIsMultiplier, moveSpeedIsMultiplierValueList, skill);
}

// There is one list per class, so a produce skill and a morph skill of the same name keep separate
// amounts.
int UpgradeTypeBase::getProdSpeed(const SkillType *skill) const {
  // An absolute change holds for a skill of any class, so the class is looked at, and can throw,
  // just for percentages.
  if (!prodSpeedIsMultiplier || skill == nullptr) return prodSpeed;
  switch (skill->getClass()) {
    case scProduce:
      return valueForSkill(prodSpeed, true, prodSpeedProduceIsMultiplierValueList, skill);
    case scUpgrade:
      return valueForSkill(prodSpeed, true, prodSpeedUpgradeIsMultiplierValueList, skill);
    case scMorph:
      return valueForSkill(prodSpeed, true, prodSpeedMorphIsMultiplierValueList, skill);
    default:
      throw korvane_runtime_error("Unsupported skilltype in getProdSpeed!");
  }
}

// UpgradeType

void UpgradeType::setNameFromFolder(const std::string &dir) {
  name = Shared::Util::getLastPathComponent(dir);
}

std::string UpgradeType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("UpgradeTypeName_", name);
}

// Fields are filled while the file is read, so an error leaves the object partly loaded. The
// requirement and effect lists are appended to, so a second call on the same object would enter
// them twice.
void UpgradeType::load(const std::string &dir, const TechTree *techTree,
                       const FactionType *factionType, Shared::Util::Checksum *checksum,
                       Shared::Util::Checksum *techtreeChecksum, LoadedFileList &loadedFileList) {
  std::string currentPath = dir;
  // The path below is joined by plain concatenation, which needs the slash.
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  const std::string path = currentPath + name + ".xml";
  try {
    announceLoading("LogScreenGameLoadingUpgradeType", name);
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    loadDataFile(xmlTree, path, currentPath, techTree->getPath(), checksum, techtreeChecksum,
                 loadedFileList);
    const XmlNode *upgradeNode = xmlTree.getRootNode();

    const auto loadImage = [&](const char *elementName) {
      return loadTypeImage(upgradeNode->getChild(elementName)->getAttribute("path"), currentPath,
                           true, path, loadedFileList);
    };
    image = loadImage("image");
    cancelImage = loadImage("image-cancel");

    // Unlike the effect values, a time below 0 is out of range.
    productionTime = intValue(upgradeNode, "time", 0, maxTypeQuantity);

    // The lists are taken in name order, so that a name given twice counts once.
    const NameList units = gatherNames(upgradeNode->getChild("unit-requirements"), "unit", false);
    // A name given twice is reported and loading goes on.
    warnOfDuplicates(units, "upgrade", "unit requirements", name);
    // The file holds names, and the lookup goes through factionType, so the faction must already
    // know its unit types when its upgrades load.
    for (const auto &unit : units.amounts) unitReqs.push_back(factionType->getUnitType(unit.first));

    const NameList upgrades =
        gatherNames(upgradeNode->getChild("upgrade-requirements"), "upgrade", false);
    warnOfDuplicates(upgrades, "upgrade", "upgrade requirements", name);
    for (const auto &upgrade : upgrades.amounts) {
      upgradeReqs.push_back(factionType->getUpgradeType(upgrade.first));
    }

    const NameList resources =
        gatherNames(upgradeNode->getChild("resource-requirements"), "resource", true);
    warnOfDuplicates(resources, "upgrade", "resource requirements", name);
    costs.resize(resources.itemCount);
    // The loop below fills one slot per distinct name by index, so the final size has to be that
    // of amounts: three elements of which two share a name leave two costs.
    costs.resize(resources.amounts.size());
    std::size_t costIndex = 0;
    for (const auto &resource : resources.amounts) {
      costs[costIndex++].init(techTree->getResourceType(resource.first), resource.second);
    }

    // This element names who is affected. How much changes stands beside it, in elements directly
    // under upgradeNode, which UpgradeTypeBase::load reads at the end.
    const NameList affected = gatherNames(upgradeNode->getChild("effects"), "unit", false);
    warnOfDuplicates(affected, "upgrade", "effects", name);
    for (const auto &unit : affected.amounts)
      effects.push_back(factionType->getUnitType(unit.first));

    // The name passed on becomes upgradename, the one value that UpgradeTypeBase::saveGame writes.
    UpgradeTypeBase::load(upgradeNode, name);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    // The path goes in front of the cause, so that an error from a nested loader still names the
    // upgrade file.
    throw korvane_runtime_error("Error loading UpgradeType: " + path + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

std::string UpgradeType::getReqDesc() const {
  Lang &lang = Lang::getInstance();
  std::string text = ProducibleType::getReqDesc();
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a short literal plus a text.
  if (!effects.empty()) text.append("\n").append(lang.get("Upgrades")).append("\n");
  // The changes are described even when no unit type is listed; just the headings around them
  // depend on effects.
  text += getDesc();
  if (!effects.empty()) {
    text += lang.get("AffectedUnits") + "\n";
    for (const UnitType *unitType : effects) {
      text.append("  ").append(unitType->getName(true)).append("\n");
    }
  }
  return text;
}

// Compares addresses, so it answers for the very type objects that load looked up, not for one
// with an equal name from elsewhere.
bool UpgradeType::isAffected(const UnitType *unitType) const {
  return std::find(effects.begin(), effects.end(), unitType) != effects.end();
}

// TotalUpgrade

void TotalUpgrade::reset() {
  maxHp = 0;
  maxHpIsMultiplier = false;
  maxHpRegeneration = 0;
  sight = 0;
  sightIsMultiplier = false;
  maxEp = 0;
  maxEpIsMultiplier = false;
  maxEpRegeneration = 0;
  armor = 0;
  armorIsMultiplier = false;
  attackStrength = 0;
  // With the flag false the getters that take a skill return the absolute 0 and do not consult the
  // lists.
  attackStrengthIsMultiplier = false;
  attackRange = 0;
  attackRangeIsMultiplier = false;
  moveSpeed = 0;
  moveSpeedIsMultiplier = false;
  prodSpeed = 0;
  prodSpeedIsMultiplier = false;
}

void TotalUpgrade::sum(const UpgradeTypeBase *ut, const Unit *unit) {
  change(ut, unit, false);
}

void TotalUpgrade::apply(const UpgradeTypeBase *ut, const Unit *unit) {
  sum(ut, unit);
}

void TotalUpgrade::deapply(const UpgradeTypeBase *ut, const Unit *unit) {
  change(ut, unit, true);
}

// Adding and removing share every step. x + p and x - p are exactly x + (+p) and x + (-p) in
// IEEE arithmetic, so one expression gives the bits of both directions: a sum computes
// trunc(p + x), a removal trunc(x - p).
void TotalUpgrade::change(const UpgradeTypeBase *ut, const Unit *unit, bool removing) {
  const UnitType *type = unit->getType();
  const double sign = removing ? -1.0 : 1.0;
  const auto changeBy = [sign](int &value, double amount) {
    // Each step truncates, so removing does not always undo adding: 10 + 2.5 gives 12, and 12 -
    // 2.5 gives 9.
    value = truncated(static_cast<double>(value) + sign * amount);
  };
  const auto changeAbsolute = [removing](int &value, int amount) {
    // Plain int arithmetic without the clamp in truncated; loadEffect keeps each amount it reads
    // within maxTypeQuantity.
    value = removing ? value - amount : value + amount;
  };
  const auto floorIfRemoving = [removing](int &value) {
    // Adding a negative change may leave a total below 0; the floor applies to removals.
    if (removing) floorAtZero(value);
  };

  // The flags take the kind of the change handled last, also when it is a removal. The steps below
  // go by ut's own flags; these members tell the skill getters whether to look into the lists.
  maxHpIsMultiplier = ut->getMaxHpIsMultiplier();
  sightIsMultiplier = ut->getSightIsMultiplier();
  maxEpIsMultiplier = ut->getMaxEpIsMultiplier();
  armorIsMultiplier = ut->getArmorIsMultiplier();
  attackStrengthIsMultiplier = ut->getAttackStrengthIsMultiplier();
  attackRangeIsMultiplier = ut->getAttackRangeIsMultiplier();
  moveSpeedIsMultiplier = ut->getMoveSpeedIsMultiplier();
  prodSpeedIsMultiplier = ut->getProdSpeedIsMultiplier();

  // Hit points and energy: percentages of the unit's current values; a percentage
  // regeneration is taken of the greater of the new maximum and the current value, plus the
  // type's regeneration.
  const auto changePool = [&](bool isMultiplier, int change, int regenerationChange, int current,
                              int typeRegeneration, int &maximum, int &regeneration) {
    if (isMultiplier) {
      // Has to come before the regeneration, whose base reads the new maximum.
      changeBy(maximum, percentOf(change, current));
      // Without this test a percentage on the maximum alone would also add the type's
      // regeneration.
      if (regenerationChange != 0) {
        // Example from a total of 0: a unit with 400 hit points gets 50 %, so maximum is 200 and
        // the base max(200, 400) = 400. A regeneration of 10 % then adds 40, and a type
        // regeneration of 2 makes it 42.
        const int base = std::max(maximum, current);
        changeBy(regeneration, percentOf(regenerationChange, base) + typeRegeneration);
      }
    } else {
      changeAbsolute(maximum, change);
      if (regenerationChange != 0) changeAbsolute(regeneration, regenerationChange);
    }
    floorIfRemoving(maximum);
    floorIfRemoving(regeneration);
  };
  changePool(ut->getMaxHpIsMultiplier(), ut->getMaxHp(), ut->getMaxHpRegeneration(), unit->getHp(),
             type->getHpRegeneration(), maxHp, maxHpRegeneration);
  changePool(ut->getMaxEpIsMultiplier(), ut->getMaxEp(), ut->getMaxEpRegeneration(), unit->getEp(),
             type->getEpRegeneration(), maxEp, maxEpRegeneration);

  // Sight and armour: percentages of the type's values.
  const auto changeTypeValue = [&](bool isMultiplier, int change, int typeValue, int &value) {
    if (isMultiplier) {
      // 25 % on a type with armour 40 adds 10. The base is the type's value and not the unit's
      // total, so percentages do not compound.
      changeBy(value, percentOf(change, typeValue));
    } else {
      changeAbsolute(value, change);
    }
    floorIfRemoving(value);
  };
  changeTypeValue(ut->getSightIsMultiplier(), ut->getSight(), type->getSight(), sight);
  changeTypeValue(ut->getArmorIsMultiplier(), ut->getArmor(), type->getArmor(), armor);

  // The rest: percentages of each matching skill's value, kept per skill name.
  const auto changeSkillValues = [&](bool isMultiplier, int change, int &value, const auto &listOf,
                                     const auto &skillValue) {
    if (!isMultiplier) {
      // An absolute change is one number for all skills, so the lists stay untouched.
      changeAbsolute(value, change);
      floorIfRemoving(value);
      return;
    }
    for (int i = 0; i < type->getSkillTypeCount(); ++i) {
      const SkillType *skill = type->getSkillType(i);
      std::map<std::string, int> *list = listOf(skill);
      if (list == nullptr) continue;
      // The first change for a name creates its entry with 0, from which the amount is added or
      // taken.
      int &entry = (*list)[skill->getName()];
      // A 25 % change on a skill of strength 80 adds 20 to its entry. Two skills of the same name
      // in one list share the entry, and both add to it.
      changeBy(entry, percentOf(change, skillValue(skill)));
      floorIfRemoving(entry);
    }
  };
  const auto ofClass = [](SkillClass skillClass, std::map<std::string, int> &list) {
    // skillClass is copied because the parameter ends with the call; list refers to a member of
    // this object, so the returned lambda can still use it.
    return [skillClass, &list](const SkillType *skill) {
      return skill->getClass() == skillClass ? &list : nullptr;
    };
  };
  const auto attackStrengthOf = [](const SkillType *skill) {
    // The cast relies on changeSkillValues asking for a value after listOf has accepted the skill,
    // which ofClass does for class scAttack alone.
    return static_cast<const AttackSkillType *>(skill)->getAttackStrength();
  };
  const auto attackRangeOf = [](const SkillType *skill) {
    return static_cast<const AttackSkillType *>(skill)->getAttackRange();
  };
  const auto speedOf = [](const SkillType *skill) { return skill->getSpeed(); };
  changeSkillValues(ut->getAttackStrengthIsMultiplier(), ut->getAttackStrength(), attackStrength,
                    ofClass(scAttack, attackStrengthMultiplierValueList), attackStrengthOf);
  changeSkillValues(ut->getAttackRangeIsMultiplier(), ut->getAttackRange(), attackRange,
                    ofClass(scAttack, attackRangeMultiplierValueList), attackRangeOf);
  changeSkillValues(ut->getMoveSpeedIsMultiplier(), ut->getMoveSpeed(), moveSpeed,
                    ofClass(scMove, moveSpeedIsMultiplierValueList), speedOf);
  // Skills of other classes get no list and are passed over, where getProdSpeed throws for them.
  // The return type is spelled out because the pointers and nullptr would not deduce to one type.
  const auto prodSpeedListOf = [this](const SkillType *skill) -> std::map<std::string, int> * {
    switch (skill->getClass()) {
      case scProduce:
        return &prodSpeedProduceIsMultiplierValueList;
      case scUpgrade:
        return &prodSpeedUpgradeIsMultiplierValueList;
      case scMorph:
        return &prodSpeedMorphIsMultiplierValueList;
      default:
        return nullptr;
    }
  };
  changeSkillValues(ut->getProdSpeedIsMultiplier(), ut->getProdSpeed(), prodSpeed, prodSpeedListOf,
                    speedOf);
}

void TotalUpgrade::incLevel(const UnitType *ut) {
  // Multiplying before dividing keeps the share in int arithmetic: 75 * 50 / 100 is 37, while 50 /
  // 100 alone would be 0. Flags, lists and regenerations stay as they are.
  maxHp += ut->getMaxHp() * 50 / 100;
  maxEp += ut->getMaxEp() * 50 / 100;
  sight += ut->getSight() * 20 / 100;
  armor += ut->getArmor() * 50 / 100;
}

namespace {

// An empty list writes no child at all, and loadList then finds nothing to add.
void saveList(XmlNode *node, const char *childName, const std::map<std::string, int> &list) {
  for (const auto &entry : list) {
    XmlNode *entryNode = node->addChild(childName);
    entryNode->addAttribute("key", entry.first);
    addInt(entryNode, "value", entry.second);
  }
}

// A saved total: the sum of at most 64 upgrades of a tech tree's largest quantity, so that the
// totals and what the units add to them stay far from the ends of int.
constexpr int maxSavedUpgradeTotal = 64 * maxTypeQuantity;

int savedTotal(const XmlNode *node, const char *attributeName) {
  return Shared::Xml::savedIntAttributeInRange(node, attributeName, -maxSavedUpgradeTotal,
                                               maxSavedUpgradeTotal);
}

void loadList(const XmlNode *node, const char *childName, std::map<std::string, int> &list) {
  for (const XmlNode *entryNode : node->getChildList(childName)) {
    // emplace does not overwrite: of a key given twice the first value stays, and so does an entry
    // the object already held.
    list.emplace(entryNode->getAttribute("key")->getValue(), savedTotal(entryNode, "value"));
  }
}

}  // namespace

void TotalUpgrade::saveGame(XmlNode *rootNode) const {
  XmlNode *node = rootNode->addChild("TotalUpgrade");
  addInt(node, "maxHp", maxHp);
  addBool(node, "maxHpIsMultiplier", maxHpIsMultiplier);
  addInt(node, "maxHpRegeneration", maxHpRegeneration);
  addInt(node, "sight", sight);
  addBool(node, "sightIsMultiplier", sightIsMultiplier);
  addInt(node, "maxEp", maxEp);
  addBool(node, "maxEpIsMultiplier", maxEpIsMultiplier);
  addInt(node, "maxEpRegeneration", maxEpRegeneration);
  addInt(node, "armor", armor);
  addBool(node, "armorIsMultiplier", armorIsMultiplier);
  addInt(node, "attackStrength", attackStrength);
  addBool(node, "attackStrengthIsMultiplier", attackStrengthIsMultiplier);
  saveList(node, "attackStrengthMultiplierValueList", attackStrengthMultiplierValueList);
  addInt(node, "attackRange", attackRange);
  addBool(node, "attackRangeIsMultiplier", attackRangeIsMultiplier);
  saveList(node, "attackRangeMultiplierValueList", attackRangeMultiplierValueList);
  addInt(node, "moveSpeed", moveSpeed);
  addBool(node, "moveSpeedIsMultiplier", moveSpeedIsMultiplier);
  saveList(node, "moveSpeedIsMultiplierValueList", moveSpeedIsMultiplierValueList);
  addInt(node, "prodSpeed", prodSpeed);
  addBool(node, "prodSpeedIsMultiplier", prodSpeedIsMultiplier);
  saveList(node, "prodSpeedProduceIsMultiplierValueList", prodSpeedProduceIsMultiplierValueList);
  saveList(node, "prodSpeedUpgradeIsMultiplierValueList", prodSpeedUpgradeIsMultiplierValueList);
  saveList(node, "prodSpeedMorphIsMultiplierValueList", prodSpeedMorphIsMultiplierValueList);
}

void TotalUpgrade::loadGame(const XmlNode *rootNode) {
  const XmlNode *node = rootNode->getChild("TotalUpgrade");
  const auto intAttribute = [node](const char *attributeName) {
    return savedTotal(node, attributeName);
  };
  const auto flagAttribute = [&intAttribute](const char *attributeName) {
    // Flags pass through the same ranged read as the totals, and each number other than 0 counts
    // as set.
    return intAttribute(attributeName) != 0;
  };
  maxHp = intAttribute("maxHp");
  maxHpIsMultiplier = flagAttribute("maxHpIsMultiplier");
  maxHpRegeneration = intAttribute("maxHpRegeneration");
  sight = intAttribute("sight");
  sightIsMultiplier = flagAttribute("sightIsMultiplier");
  maxEp = intAttribute("maxEp");
  maxEpIsMultiplier = flagAttribute("maxEpIsMultiplier");
  maxEpRegeneration = intAttribute("maxEpRegeneration");
  armor = intAttribute("armor");
  armorIsMultiplier = flagAttribute("armorIsMultiplier");
  attackStrength = intAttribute("attackStrength");
  attackStrengthIsMultiplier = flagAttribute("attackStrengthIsMultiplier");
  // The entries sit directly in the "TotalUpgrade" node, told apart by their child name; having
  // none is no error.
  loadList(node, "attackStrengthMultiplierValueList", attackStrengthMultiplierValueList);
  attackRange = intAttribute("attackRange");
  attackRangeIsMultiplier = flagAttribute("attackRangeIsMultiplier");
  loadList(node, "attackRangeMultiplierValueList", attackRangeMultiplierValueList);
  moveSpeed = intAttribute("moveSpeed");
  moveSpeedIsMultiplier = flagAttribute("moveSpeedIsMultiplier");
  loadList(node, "moveSpeedIsMultiplierValueList", moveSpeedIsMultiplierValueList);
  prodSpeed = intAttribute("prodSpeed");
  prodSpeedIsMultiplier = flagAttribute("prodSpeedIsMultiplier");
  loadList(node, "prodSpeedProduceIsMultiplierValueList", prodSpeedProduceIsMultiplierValueList);
  loadList(node, "prodSpeedUpgradeIsMultiplierValueList", prodSpeedUpgradeIsMultiplierValueList);
  loadList(node, "prodSpeedMorphIsMultiplierValueList", prodSpeedMorphIsMultiplierValueList);
}

}  // namespace Game
}  // namespace Vrell
