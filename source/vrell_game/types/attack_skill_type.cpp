/*
 * Fills an attack skill from its XML element, works out its strength and range with a unit's
 * upgrades, and writes its settings to a save node. Loading reads the common skill part first and
 * then the attack elements; a bad value throws, which leaves the object partly filled. The
 * particle types are held by smart pointers and may be null, while the projectile sounds sit in a
 * container that the destructor has to release. Strength and range stay as loaded, and upgrades
 * are applied afresh on each call for a total.
 */
#include "types/attack_skill_type.h"

#include <algorithm>
#include <cstdint>

#include "global/lang.h"
#include "graphics/particle_type.h"
#include "graphics/renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "types/damage_multiplier.h"
#include "types/tech_tree.h"
#include "types/upgrade_type.h"
#include "util/format.h"
#include "util/saturating_math.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Xml::XmlNode;

namespace {

// The particle type of a projectile's or splash's "particle" element, when its value is true;
// the element is laid over the particle file it names.
template <typename ParticleType>
std::unique_ptr<ParticleType> loadAttackParticles(XmlNode *particleNode, const std::string &dir,
                                                  const std::string &currentPath,
                                                  LoadedFileList &loadedFileList,
                                                  const std::string &parentLoader,
                                                  const TechTree *tt) {
  // With "value" false the path is not looked at, and the null result becomes the skill's particle
  // type, so users of the getters must allow for null.
  if (!particleNode->getAttribute("value")->getBoolValue()) return nullptr;
  const std::string path = particleNode->getAttribute("path")->getRestrictedValue(currentPath);
  auto particleType = std::make_unique<ParticleType>();
  particleType->load(particleNode, dir, path, &Renderer::getInstance(), loadedFileList,
                     parentLoader, tt->getPath());
  return particleType;
}

}  // namespace

AttackSkillType::AttackSkillType() : SkillType(scAttack) {}

// Defined here because the header only forward-declares the two particle types, and a unique_ptr
// needs the complete type to delete its object.
AttackSkillType::~AttackSkillType() {
  deleteSounds(projSounds);
}

void AttackSkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode,
                           const std::string &dir, const TechTree *tt, const FactionType *ft,
                           LoadedFileList &loadedFileList, std::string parentLoader) {
  // The base reads the same element first, and its saveGame mirrors this order by running before
  // the attack part.
  SkillType::load(sn, attackBoostsNode, dir, tt, ft, loadedFileList, parentLoader);

  std::string currentPath = dir;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);

  // The key must match the data files letter for letter, this spelling included. Negative
  // strengths are within the range; getTotalAttackStrength raises a negative total to 0.
  attackStrength = intValue(sn, "attack-strenght", -maxTypeQuantity, maxTypeQuantity);
  // The lower bound is the smallest int so that a negative value gets as far as the test below and
  // fails with the message that names the directory.
  attackVar = intValue(sn, "attack-var", INT32_MIN, maxTypeQuantity);
  if (attackVar < 0) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "The attack skill has an INVALID attack var value which is < 0 [%d] in file [%s]!",
        attackVar, dir.c_str()));
  }
  attackRange = intValue(sn, "attack-range", 0, maxTypeQuantity);
  attackType =
      tt->getAttackType(sn->getChild("attack-type")->getAttribute("value")->getRestrictedValue());
  attackStartTime = sn->getChild("attack-start-time")->getAttribute("value")->getFloatValue();

  // The spawned unit is optional and is kept by name, not as a pointer into the faction. Without
  // the element the count is 0.
  if (sn->hasChild("unit")) {
    const XmlNode *unitNode = sn->getChild("unit");
    spawnUnit = unitNode->getAttribute("value")->getValue();
    spawnUnitcount = unitNode->getAttribute("amount")->getIntValue();
  } else {
    spawnUnit = "";
    spawnUnitcount = 0;
  }

  // Fields only ever get switched on here, so one that is not listed stays false, and order or
  // repetition makes no difference. A list holding just "air" leaves fLand false.
  const XmlNode *attackFieldsNode = sn->getChild("attack-fields");
  for (unsigned int i = 0; i < attackFieldsNode->getChildCount(); ++i) {
    const std::string fieldName =
        attackFieldsNode->getChild("field", i)->getAttribute("value")->getRestrictedValue();
    if (fieldName == "land") {
      attackFields[fLand] = true;
    } else if (fieldName == "air") {
      attackFields[fAir] = true;
    } else {
      throw korvane_runtime_error("Not a valid field: " + fieldName + ": " + dir);
    }
  }

  // The element's own value decides whether its children are read. When it is false, the particle
  // type stays null and the sound container stays empty.
  projectile = boolValue(sn, "projectile");
  if (projectile) {
    const XmlNode *projectileNode = sn->getChild("projectile");
    projectileParticleSystemType = loadAttackParticles<ParticleSystemTypeProjectile>(
        projectileNode->getChild("particle"), dir, currentPath, loadedFileList, parentLoader, tt);

    const XmlNode *soundNode = projectileNode->getChild("sound");
    if (soundNode->getAttribute("enabled")->getBoolValue()) {
      // The projectile's sounds have no start time.
      loadSounds(soundNode, "sound-file", currentPath, parentLoader, loadedFileList, projSounds);
    }
  }

  // Without splash the radius keeps its 0, which the command descriptions use as the sign to leave
  // the splash line out.
  splash = boolValue(sn, "splash");
  if (splash) {
    const XmlNode *splashNode = sn->getChild("splash");
    splashRadius = intValue(splashNode, "radius", 0, maxTypeQuantity);
    splashDamageAll = boolValue(splashNode, "damage-all");
    splashParticleSystemType = loadAttackParticles<ParticleSystemTypeSplash>(
        splashNode->getChild("particle"), dir, currentPath, loadedFileList, parentLoader, tt);
  }
}

std::string AttackSkillType::toString() const {
  return Lang::getInstance().get("Attack");
}

// Strength 10 with an upgrade of -15 adds up to -5 and is returned as 0. The saturating sum keeps
// extreme values from wrapping round to the other sign.
int AttackSkillType::getTotalAttackStrength(const TotalUpgrade *totalUpgrade) const {
  return std::max(
      0, Shared::Util::saturatingAdd(attackStrength, totalUpgrade->getAttackStrength(this)));
}

// Range 5 with an upgrade of -8 gives 0, not -3.
int AttackSkillType::getTotalAttackRange(const TotalUpgrade *totalUpgrade) const {
  return std::max(0, Shared::Util::saturatingAdd(attackRange, totalUpgrade->getAttackRange(this)));
}

void AttackSkillType::saveGame(XmlNode *rootNode) const {
  SkillType::saveGame(rootNode);
  XmlNode *attackNode = rootNode->addChild("AttackSkillType");
  addInt(attackNode, "attackStrength", attackStrength);
  addInt(attackNode, "attackVar", attackVar);
  addInt(attackNode, "attackRange", attackRange);
  // The pointer is null until load has run, and the attribute is then left out. The untranslated
  // name keeps the saved text independent of the interface language.
  if (attackType != nullptr) attackNode->addAttribute("attackType", attackType->getName(false));
  // One "attackFields" child is written per field, with the enum's number as key, so renumbering
  // Field would change what a saved key means.
  for (int field = 0; field < fieldCount; ++field) {
    XmlNode *fieldNode = attackNode->addChild("attackFields");
    addInt(fieldNode, "key", field);
    addBool(fieldNode, "value", attackFields[field]);
  }
  addFloat(attackNode, "attackStartTime", attackStartTime);
  attackNode->addAttribute("spawnUnit", spawnUnit);
  addInt(attackNode, "spawnUnitcount", spawnUnitcount);
  addBool(attackNode, "projectile", projectile);
  // Null when there is no projectile or its particles are switched off; the splash particles below
  // follow the same rule.
  if (projectileParticleSystemType) projectileParticleSystemType->saveGame(attackNode);
  addBool(attackNode, "splash", splash);
  addInt(attackNode, "splashRadius", splashRadius);
  addBool(attackNode, "splashDamageAll", splashDamageAll);
  if (splashParticleSystemType) splashParticleSystemType->saveGame(attackNode);
}

}  // namespace Game
}  // namespace Vrell
