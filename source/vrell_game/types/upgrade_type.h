// Changes to the values of units: maximum hit points and energy with their regeneration, sight,
// armour, attack strength and range, move and production speed, each an absolute amount or a
// percentage. A researched upgrade of a faction (UpgradeType) and the attack boost of a skill
// each hold one set of changes; a unit's TotalUpgrade adds up everything applied to it and
// turns every percentage into an amount for that unit, so that the unit type's totals only add
// numbers.
//
// The totals feed the simulation that peers compare: their arithmetic is fixed to the bit
// (double precision, truncated toward zero).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "types/element_type.h"
#include "types/type_loading.h"

namespace Shared {
namespace Util {
class Checksum;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class AttackSkillType;
class FactionType;
class MoveSkillType;
class SkillType;
class TechTree;
class Unit;
class UnitType;

class UpgradeTypeBase {
 public:
  UpgradeTypeBase() = default;
  virtual ~UpgradeTypeBase() = default;

  // Reads the effect elements of node ("max-hp", "max-ep", "sight", "attack-strenght",
  // "attack-range", "armor", "move-speed", "production-speed"), each optional; the name is kept
  // as the upgrade's name. The per-skill lists stay as they are.
  void load(const Shared::Xml::XmlNode *upgradeNode, const std::string &upgradename);

  // For each value other than 0: "->", its translated label, " *" for a percentage or " +",
  // and the value; the regenerations follow their maximum in brackets.
  virtual std::string getDesc() const;
  // Every value and flag, untranslated, for the unit's debug text.
  std::string toString() const;
  // Adds an "UpgradeTypeBase" child with the name.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  // The absolute change, or with a percentage the amount recorded for the skill's name (0 when
  // none is). Without a skill, the absolute change.
  int getAttackStrength(const AttackSkillType *skill) const;
  int getAttackRange(const AttackSkillType *skill) const;
  int getMoveSpeed(const MoveSkillType *skill) const;
  // The same over the list of the skill's class (produce, upgrade or morph); a percentage asked
  // for a skill of another class throws korvane_runtime_error "Unsupported skilltype in
  // getProdSpeed!".
  int getProdSpeed(const SkillType *skill) const;

  const std::string &getUpgradeName() const { return upgradename; }
  int getMaxHp() const { return maxHp; }
  bool getMaxHpIsMultiplier() const { return maxHpIsMultiplier; }
  int getMaxHpRegeneration() const { return maxHpRegeneration; }
  int getSight() const { return sight; }
  bool getSightIsMultiplier() const { return sightIsMultiplier; }
  int getMaxEp() const { return maxEp; }
  bool getMaxEpIsMultiplier() const { return maxEpIsMultiplier; }
  int getMaxEpRegeneration() const { return maxEpRegeneration; }
  int getArmor() const { return armor; }
  bool getArmorIsMultiplier() const { return armorIsMultiplier; }
  int getAttackStrength() const { return attackStrength; }
  bool getAttackStrengthIsMultiplier() const { return attackStrengthIsMultiplier; }
  int getAttackRange() const { return attackRange; }
  bool getAttackRangeIsMultiplier() const { return attackRangeIsMultiplier; }
  int getMoveSpeed() const { return moveSpeed; }
  bool getMoveSpeedIsMultiplier() const { return moveSpeedIsMultiplier; }
  int getProdSpeed() const { return prodSpeed; }
  bool getProdSpeedIsMultiplier() const { return prodSpeedIsMultiplier; }

 protected:
  // Skill name to amount, ordered by name.
  using SkillValueList = std::map<std::string, int>;

  std::string upgradename;
  // Percentages are whole numbers: 50 is 50 %.
  int maxHp = 0;
  bool maxHpIsMultiplier = false;
  int maxHpRegeneration = 0;
  int sight = 0;
  bool sightIsMultiplier = false;
  int maxEp = 0;
  bool maxEpIsMultiplier = false;
  int maxEpRegeneration = 0;
  int armor = 0;
  bool armorIsMultiplier = false;
  int attackStrength = 0;
  bool attackStrengthIsMultiplier = false;
  SkillValueList attackStrengthMultiplierValueList;
  int attackRange = 0;
  bool attackRangeIsMultiplier = false;
  SkillValueList attackRangeMultiplierValueList;
  int moveSpeed = 0;
  bool moveSpeedIsMultiplier = false;
  SkillValueList moveSpeedIsMultiplierValueList;
  int prodSpeed = 0;
  bool prodSpeedIsMultiplier = false;
  SkillValueList prodSpeedProduceIsMultiplierValueList;
  SkillValueList prodSpeedUpgradeIsMultiplierValueList;
  SkillValueList prodSpeedMorphIsMultiplierValueList;
};

// An upgrade a faction researches, read from upgrades/<name>/<name>.xml of the faction folder.
class UpgradeType : public UpgradeTypeBase, public ProducibleType {
 public:
  UpgradeType() = default;

  // The last component of the folder path.
  void setNameFromFolder(const std::string &dir);
  // Reads <dir>/<name>.xml: images, production time, the unit, upgrade and resource
  // requirements, the affected unit types and the effects. The file goes into both checksums
  // and every file read or named is recorded in loadedFileList. Every error is thrown as
  // "Error loading UpgradeType: <xml path>\n" and its text.
  void load(const std::string &dir, const TechTree *techTree, const FactionType *factionType,
            Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
            LoadedFileList &loadedFileList);

  // The name, or its translation under "UpgradeTypeName_".
  std::string getName(bool translatedValue = false) const override;
  // The producible type's description, then the effects and the affected unit types.
  std::string getReqDesc() const override;
  using ProducibleType::getReqDesc;

  bool isAffected(const UnitType *unitType) const;
  int getEffectCount() const { return static_cast<int>(effects.size()); }
  const UnitType *getEffect(int i) const { return effects[static_cast<std::size_t>(i)]; }

 private:
  // Unit types of the same faction type, in name order; not owned.
  std::vector<const UnitType *> effects;
};

// Everything applied to one unit, as amounts for that unit. A unit owns one and saves it.
class TotalUpgrade : public UpgradeTypeBase {
 public:
  TotalUpgrade() = default;

  // The values, the flags and the regenerations back to 0; the per-skill lists stay.
  void reset();
  // Adds the changes for the unit: percentages are taken of the unit's current hit points and
  // energy, of its type's sight and armour, and of each matching skill's value.
  void sum(const UpgradeTypeBase *upgrade, const Unit *unit);
  // The same as sum; used for attack boosts.
  void apply(const UpgradeTypeBase *upgrade, const Unit *unit);
  // Takes the changes off again with the unit's values of now (so not always exactly what sum
  // added), never leaving a value below 0.
  void deapply(const UpgradeTypeBase *upgrade, const Unit *unit);
  // The bonus of one level: half of the type's maximum hit points, energy and armour and a
  // fifth of its sight.
  void incLevel(const UnitType *unitType);

  // Adds a "TotalUpgrade" child with every value, flag and list entry.
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  // Reads the "TotalUpgrade" child of rootNode; a missing child or attribute throws.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

 private:
  // sum, or with removing deapply.
  void change(const UpgradeTypeBase *upgrade, const Unit *unit, bool removing);
};

}  // namespace Game
}  // namespace Vrell
