#include "type_instances/unit.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

void World::addAttackEffects(const Unit *) {}

}  // namespace Game
}  // namespace Vrell
