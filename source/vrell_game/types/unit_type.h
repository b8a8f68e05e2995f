// The static description of one kind of unit or building of a faction. So far it holds what
// the skills, the upgrades and the attack boosts read of it: its name and id, its hit points and
// energy with their regeneration, sight, armour, footprint size and its skills in file order.
// Its loader fills the rest in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "types/element_type.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class SkillType;

class UnitType : public ProducibleType {
 public:
  UnitType();
  // Deletes the skill types.
  ~UnitType() override;
  // A faction type holds its unit types by value and sizes that list once; a copy would share
  // the skills that the destructor deletes.
  UnitType(const UnitType &) = delete;
  UnitType &operator=(const UnitType &) = delete;

  // The last component of the folder path; a trailing slash is ignored.
  void setNameFromFolder(const std::string &dir);
  // The name, or its translation under "UnitTypeName_".
  std::string getName(bool translatedValue = false) const override;

  // The index in the faction type's list.
  int getId() const { return id; }
  int getMaxHp() const { return maxHp; }
  int getHpRegeneration() const { return hpRegeneration; }
  int getMaxEp() const { return maxEp; }
  int getEpRegeneration() const { return epRegeneration; }
  int getArmor() const { return armor; }
  int getSight() const { return sight; }
  // Side of the square footprint, in cells.
  int getSize() const { return size; }

  int getSkillTypeCount() const { return static_cast<int>(skillTypes.size()); }
  const SkillType *getSkillType(int i) const {
    return skillTypes[static_cast<std::size_t>(i)].get();
  }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  int id = 0;
  int maxHp = 0;
  int hpRegeneration = 0;
  int maxEp = 0;
  int epRegeneration = 0;
  int armor = 0;
  int sight = 0;
  int size = 0;
  // In file order.
  std::vector<std::unique_ptr<SkillType>> skillTypes;
};

}  // namespace Game
}  // namespace Vrell
