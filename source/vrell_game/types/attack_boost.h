// The area effect a unit emits while it runs a skill: every unit of the chosen kind within a
// radius receives a set of upgrade-like bonuses for as long as the emitter keeps running the
// skill. The units apply and remove the bonuses; this record says who is reached and with
// what. Every skill type carries one, disabled unless its element has an "attack-boost".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "types/upgrade_type.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class SkillType;
class Unit;
class UnitParticleSystemType;
class UnitType;

// Which units a boost reaches before its radius test; saved games carry the numbers.
enum AttackBoostTargetType : int {
  abtAlly = 0,
  abtFoe = 1,
  abtFaction = 2,
  abtUnitTypes = 3,
  abtAll = 4,
};

class AttackBoost {
 public:
  AttackBoost();
  // Deletes both particle types.
  virtual ~AttackBoost();
  AttackBoost(const AttackBoost &) = delete;
  AttackBoost &operator=(const AttackBoost &) = delete;

  // Whether the boost that source emits reaches dest: by kind and unit list (the emitter
  // itself only with includeSelf, and then whatever the kind), then within radius cells of the
  // emitter's centre, inclusive, measured in single precision with the deterministic square
  // root.
  bool isAffected(const Unit *source, const Unit *dest) const;
  // The multi-line description for the interface; empty for a disabled boost.
  virtual std::string getDesc() const;
  // Adds an "AttackBoost" child, for the record: nothing reads it back.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  bool isEnabled() const { return enabled; }
  bool getAllowMultipleBoosts() const { return allowMultipleBoosts; }
  // Cells.
  int getRadius() const { return radius; }
  AttackBoostTargetType getTargetType() const { return targetType; }
  const std::vector<const UnitType *> &getBoostUnitList() const { return boostUnitList; }
  const UpgradeTypeBase &getBoostUpgrade() const { return boostUpgrade; }
  const UnitParticleSystemType *getUnitParticleSystemTypeForSourceUnit() const {
    return unitParticleSystemTypeForSourceUnit.get();
  }
  const UnitParticleSystemType *getUnitParticleSystemTypeForAffectedUnit() const {
    return unitParticleSystemTypeForAffectedUnit.get();
  }
  bool getIncludeSelf() const { return includeSelf; }
  // The boost's identity: a unit refuses a second boost of the same name from emitters of the
  // same unit type unless multiple boosts are allowed.
  const std::string &getName() const { return name; }

 private:
  // The skill's loader fills the boost.
  friend class SkillType;

  bool enabled = false;
  bool allowMultipleBoosts = false;
  int radius = 0;
  AttackBoostTargetType targetType = abtFaction;
  // Unit types of the loading faction; not owned.
  std::vector<const UnitType *> boostUnitList;
  UpgradeTypeBase boostUpgrade;
  std::unique_ptr<UnitParticleSystemType> unitParticleSystemTypeForSourceUnit;
  std::unique_ptr<UnitParticleSystemType> unitParticleSystemTypeForAffectedUnit;
  bool includeSelf = false;
  std::string name;
};

}  // namespace Game
}  // namespace Vrell
