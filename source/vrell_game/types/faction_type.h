// One playable side of a tech tree. So far it holds its name and its unit and upgrade types,
// which the unit, upgrade and skill loaders look up by name; its loader fills the rest in place.
#pragma once

#include <string>
#include <vector>

#include "types/unit_type.h"
#include "types/upgrade_type.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class FactionType {
 public:
  FactionType();
  virtual ~FactionType();
  FactionType(const FactionType &) = delete;
  FactionType &operator=(const FactionType &) = delete;

  // The name, or its translation under "FactionName_".
  virtual std::string getName(bool translatedValue = false) const;

  // The first type of that untranslated name, never null. When there is none, the search is
  // listed on standard output (and in the system debug log when that is on) and
  // korvane_runtime_error "Unit type not found: [<name>] in faction type [<faction>]" (or
  // "Upgrade type not found: [") is thrown.
  const UnitType *getUnitType(const std::string &name) const;
  const UpgradeType *getUpgradeType(const std::string &name) const;

  int getUnitTypeCount() const { return static_cast<int>(unitTypes.size()); }
  int getUpgradeTypeCount() const { return static_cast<int>(upgradeTypes.size()); }
  const UnitType *getUnitType(int i) const { return &unitTypes[static_cast<std::size_t>(i)]; }
  const UpgradeType *getUpgradeType(int i) const {
    return &upgradeTypes[static_cast<std::size_t>(i)];
  }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  std::string name;
  // Each list is sized once, before its elements load, and never resized: everything that
  // points into them stays valid and no loaded type is copied. The index is the unit type's id.
  std::vector<UnitType> unitTypes;
  std::vector<UpgradeType> upgradeTypes;
};

}  // namespace Game
}  // namespace Vrell
