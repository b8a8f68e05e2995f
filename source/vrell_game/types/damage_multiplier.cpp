#include "types/damage_multiplier.h"

#include "types/element_type.h"

namespace Vrell {
namespace Game {

namespace {
// A pair that the tech file never names deals plain damage.
constexpr float defaultDamageMultiplier = 1.0f;
}  // namespace

std::string CombatElementType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName(translationPrefix, name);
}

void DamageMultiplierTable::init(int attackTypeCount, int armorTypeCount) {
  this->attackTypeCount = attackTypeCount;
  this->armorTypeCount = armorTypeCount;
  values.assign(
      static_cast<std::size_t>(attackTypeCount) * static_cast<std::size_t>(armorTypeCount),
      defaultDamageMultiplier);
}

}  // namespace Game
}  // namespace Vrell
