// A scenario that a script queued replaces the running one inside the same match: in full, as if
// the match had just been created, or keeping the tech tree and the factions and reloading only
// map, tileset and scenario.
#include <exception>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/scenario.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/color_pick.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::formatText;
using Shared::Util::SystemFlags;

void Game::restartQueuedScenario() {
  // Cleared before anything loads: a scenario that fails to load is not tried again next update.
  const std::string name = world->getQueuedScenario();
  const bool keepFactions = world->getQueuedScenarioKeepFactions();
  world->setQueuedScenario("", false);

  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfScenarios);
  const std::string file = Scenario::getScenarioPath(folders, name);

  try {
    gameStarted = false;
    ScenarioInfo info;
    Scenario::loadScenarioInfo(file, &info, Scenario::isTutorialPath(file));
    GameSettings setup;
    Scenario::fillGameSettings(folders, &info, &setup, file);
    if (keepFactions) {
      restartScenarioKeepingFactions(setup);
    } else {
      restartScenarioInFull(setup);
    }
  } catch (...) {
    // The error guard of the update ends the match; until then it is a started one that has
    // drawn a frame, so that nothing waits for a start that will not come.
    gameStarted = true;
    ++framesRendered;
    throw;
  }
}

void Game::restartScenarioInFull(const GameSettings &setup) {
  world->end();
  world->cleanup();
  world->clearTileset();
  SoundRenderer::getInstance().stopAllSounds(0);
  masterController.clearSlaves(true);
  aiInterfaces.clear();
  gui->end();
  Shared::Graphics::BaseColorPickEntity::resetUniqueColors();
  Renderer::getInstance().endGame(true);
  // The reset takes the rates it finds as the ones to restore after the match.
  GameConstants::updateFps = original_updateFps;
  GameConstants::cameraFps = original_cameraFps;
  gameSettings = setup;
  resetToDefaults();
  load();
  init();
}

void Game::restartScenarioKeepingFactions(const GameSettings &setup) {
  SoundRenderer &soundRenderer = SoundRenderer::getInstance();
  if (activeAmbientSound != nullptr) {
    soundRenderer.stopAmbient(activeAmbientSound);
    activeAmbientSound = nullptr;
  }
  soundRenderer.stopAllSounds(fadeMusicMilliseconds);

  world->endScenario();
  Shared::Graphics::BaseColorPickEntity::resetUniqueColors();
  Renderer &renderer = Renderer::getInstance();
  renderer.endScenario();
  world->clearTileset();

  gameSettings = setup;
  // A saved game serves the start it resumed alone: neither the scenario nor its script restores
  // from it.
  loadGameNode = nullptr;
  load(loadAll & ~loadTechTree);

  try {
    world->init(this, gameSettings.getDefaultUnits(), false);
  } catch (const std::exception &e) {
    // The kept factions can still play the new map: the restart goes on.
    const std::string text =
        formatText(KORVANE_LOCATION_FORMAT "\nError [%s]\n", KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    }
    if (!errorMessageBox.getEnabled()) ErrorDisplayMessage(e.what(), true);
  }
  world->initUnitsForScenario();

  const Map *map = world->getMap();
  gameCamera->setLimits(Shared::Graphics::Vec2i(map->getW(), map->getH()));
  const float height = defaultCameraHeight(gameCamera->getCalculatedDefault(),
                                           map->getCameraHeight(), map->getMaxMapHeight());
  if (height != gameCamera->getCalculatedDefault()) gameCamera->setCalculatedDefault(height);

  scriptManager->init(world.get(), gameCamera.get(), nullptr);
  renderer.initGame(this, gameCamera.get());

  Tileset *tileset = world->getTileset();
  AmbientSounds *ambientSounds = tileset->getAmbientSounds();
  if (tileset->getWeather() == wRainy && ambientSounds->isEnabledRain()) {
    activeAmbientSound = ambientSounds->getRain();
    soundRenderer.playAmbient(activeAmbientSound);
  } else if (tileset->getWeather() == wSnowy && ambientSounds->isEnabledSnow()) {
    activeAmbientSound = ambientSounds->getSnow();
    soundRenderer.playAmbient(activeAmbientSound);
  }
  if (!masterserverMode) {
    const Faction *faction = localFaction();
    if (faction != nullptr && faction->getType() != nullptr) {
      soundRenderer.playMusic(faction->getType()->getMusic());
    }
  }
  gameStarted = true;
}

}  // namespace Game
}  // namespace Vrell
