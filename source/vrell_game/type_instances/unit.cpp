#include "type_instances/unit.h"

#include "platform/common/korvane_runtime_error.h"
#include "types/unit_type.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

bool Unit::isAlly(const Unit *unit) const {
  if (unit == nullptr) KORVANE_THROW(" ERROR: unit == NULL, Unit = [%d]\n", id);
  return unit->team == team || unit->team == observerTeam;
}

Shared::Graphics::Vec2i Unit::getCenteredPos() const {
  if (type == nullptr) KORVANE_THROW(" ERROR: type == NULL, Unit = [%d]\n", id);
  const int half = type->getSize() / 2;
  return pos + Shared::Graphics::Vec2i(half, half);
}

}  // namespace Game
}  // namespace Vrell
