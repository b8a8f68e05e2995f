/*
 * Gives the unit task handlers their common checks and their feedback to the local player. A
 * handler first resolves its world through the unit's faction, then passes that world to the other
 * helpers. A missing world or an unsupported path finder throws, while a missing console or script
 * manager is skipped quietly.
 */
#include "world/unit_updater_tasks.h"

#include "ai/path_finder.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "world/unit_updater.h"
#include "world/world.h"

using Shared::Platform::korvane_runtime_error;

namespace Vrell {
namespace Game {
namespace UnitTasks {

World *worldOf(const Unit *unit) {
  World *world = unit->getFaction() != nullptr ? unit->getFaction()->getWorld() : nullptr;
  if (world == nullptr) throw korvane_runtime_error("world == NULL");
  return world;
}

void requireBasicPathFinder(const World *world) {
  const GameSettings *settings = world->getGameSettings();
  // A match without settings passes the check.
  if (settings != nullptr && settings->getPathFinderType() != 0) {
    throw korvane_runtime_error("detected unsupported pathfinder type!");
  }
}

bool isLocalPlayerUnit(const World *world, const Unit *unit) {
  return unit->getFactionIndex() == world->getThisFactionIndex();
}

void addLocalPlayerMessage(const World *world, const Unit *unit, const std::string &key) {
  // Units of other factions are dropped silently, so handlers can call this for any unit.
  if (!isLocalPlayerUnit(world, unit)) return;
  const Game *game = world->getGame();
  if (game != nullptr && game->getConsole() != nullptr) game->getConsole()->addStdMessage(key);
}

void playSoundForLocalPlayer(const World *world, const Unit *unit,
                             Shared::Sound::StaticSound *sound,
                             const Shared::Graphics::Vec3f &listener) {
  // Another faction's unit is heard only when the world is revealed to the local player.
  if (!isLocalPlayerUnit(world, unit) &&
      !world->isWorldRevealedToPlayer(world->getThisFactionIndex())) {
    return;
  }
  SoundRenderer::getInstance().playFx(sound, unit->getCurrVector(), listener);
}

void reportUnitCreated(const World *world, const Unit *unit) {
  if (ScriptManager *scriptManager = world->getScriptManager(); scriptManager != nullptr) {
    scriptManager->onUnitCreated(unit);
  }
}

}  // namespace UnitTasks

void UnitUpdater::dropPrecachedPath(Unit *unit) {
  // Worker frames of the work-in-place handlers end here, since those tasks need no prepared path.
  if (pathFinder != nullptr) pathFinder->clearUnitPrecache(unit);
}

}  // namespace Game
}  // namespace Vrell
