// The two element types of combat and the table of damage multipliers between them, which the
// tech tree fills from its XML file and the world's damage step reads.
#pragma once

#include <string>
#include <vector>

namespace Vrell {
namespace Game {

// An entry of the tech file's attack or armour list: its name, translated under its kind's
// prefix, and its position in the list, which indexes the multiplier table.
class CombatElementType {
 public:
  // The name, or its translation under the kind's prefix.
  std::string getName(bool translatedValue = false) const;
  int getId() const { return id; }

  void setName(const std::string &value) { name = value; }
  void setId(int value) { id = value; }

 protected:
  explicit CombatElementType(const char *translationPrefix)
      : translationPrefix(translationPrefix) {}

 private:
  const char *translationPrefix;
  std::string name;
  int id = -1;
};

class AttackType : public CombatElementType {
 public:
  AttackType() : CombatElementType("AttackTypeName_") {}
};

class ArmorType : public CombatElementType {
 public:
  ArmorType() : CombatElementType("ArmorTypeName_") {}
};

class DamageMultiplierTable {
 public:
  DamageMultiplierTable() = default;
  DamageMultiplierTable(const DamageMultiplierTable &) = delete;
  DamageMultiplierTable &operator=(const DamageMultiplierTable &) = delete;

  // Every cell becomes 1, the multiplier of a pair that the tech file does not name.
  void init(int attackTypeCount, int armorTypeCount);
  // The ids must be those that the tech-tree load gave, below the counts of init: the world's
  // damage step asks once per hit and is not slowed by checks.
  float getDamageMultiplier(const AttackType *att, const ArmorType *art) const {
    return values[cellOf(att, art)];
  }
  void setDamageMultiplier(const AttackType *att, const ArmorType *art, float value) {
    values[cellOf(att, art)] = value;
  }

  int getAttackTypeCount() const { return attackTypeCount; }
  int getArmorTypeCount() const { return armorTypeCount; }

 private:
  std::size_t cellOf(const AttackType *att, const ArmorType *art) const {
    return static_cast<std::size_t>(attackTypeCount) * static_cast<std::size_t>(art->getId()) +
           static_cast<std::size_t>(att->getId());
  }

  std::vector<float> values;
  int attackTypeCount = 0;
  int armorTypeCount = 0;
};

}  // namespace Game
}  // namespace Vrell
