#include "types/unit_type.h"

#include "types/skill_type.h"
#include "util/path_names.h"

namespace Vrell {
namespace Game {

UnitType::UnitType() = default;

UnitType::~UnitType() = default;

void UnitType::setNameFromFolder(const std::string &dir) {
  name = Shared::Util::getLastPathComponent(dir);
}

std::string UnitType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("UnitTypeName_", name);
}

}  // namespace Game
}  // namespace Vrell
