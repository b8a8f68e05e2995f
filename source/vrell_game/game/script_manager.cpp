#include "game/script_manager.h"

namespace Vrell {
namespace Game {

void ScriptManager::init(World *, GameCamera *, const Shared::Xml::XmlNode *) {}

void ScriptManager::onUnitTriggerEvent(const Unit *, int) {}

void ScriptManager::onUnitDied(const Unit *) {}
void ScriptManager::onUnitAttacked(const Unit *) {}
void ScriptManager::onUnitAttacking(const Unit *) {}

void ScriptManager::onUnitCreated(const Unit *) {}

void ScriptManager::onResourceHarvested() {}

}  // namespace Game
}  // namespace Vrell
