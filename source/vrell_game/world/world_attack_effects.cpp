#include "type_instances/unit.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

void World::addAttackEffects(const Unit *unit) {
  // The marker is the size of a one-cell unit whatever the unit's size.
  const Shared::Graphics::Vec2i pos = unit->getPos();
  attackEffects.addWaterSplash(
      Shared::Graphics::Vec2f(static_cast<float>(pos.x), static_cast<float>(pos.y)), 1);
}

}  // namespace Game
}  // namespace Vrell
