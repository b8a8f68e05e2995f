#include "game/script_manager.h"

namespace Vrell {
namespace Game {

void ScriptManager::onUnitTriggerEvent(const Unit *, int) {}

void ScriptManager::onUnitDied(const Unit *) {}

}  // namespace Game
}  // namespace Vrell
