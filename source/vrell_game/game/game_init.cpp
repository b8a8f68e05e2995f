// The start of a loaded match: the world's factions and units, the interface, the camera over
// the local start, the computer players, the weather, the renderer's match scope, the peers'
// readiness and the sound. gameStarted is set last.
#include <SDL/SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_interface_thread.h"
#include "facilities/logger.h"
#include "game/chat_manager.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/phase_timing.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "network/client_interface.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "types/type_loading.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// Virtual pixels between the error box's top and the confirm box's bottom.
constexpr int errorBoxGapPixels = 10;
// Cells above the map's highest point that the camera's default height keeps at least.
constexpr float cameraClearanceAboveMap = 13.0f;
// Decimals of the map's highest point that count, so that every peer starts at one height.
constexpr int maxMapHeightDecimals = 6;
// The two counts must stay different: a resumed match tells snow from rain by its saved particle
// count alone, and a count other than the snow count is read as rain.
constexpr int rainParticleCount = 4000;
constexpr int snowParticleCount = 1200;
// Cells per second; the systems move once per world update.
constexpr float rainSpeedPerSecond = 12.0f;
constexpr float snowSpeedPerSecond = 1.5f;
// One past the eight player teams 0 to 7.
constexpr int observerTeam = 8;
// Faction::getPersonalityType of an observer.
constexpr int observerPersonality = 1;

// Called between the long phases of init, so that window events are handled while a match loads
// instead of piling up until the end.
void yieldToWindow() {
  Shared::Platform::sleep(0);
  processLoaderEvents();
}

}  // namespace

// The map's own camera height wins only when it is positive and above the calculated default.
// Otherwise the result is the larger of the default and the map's highest point plus the
// clearance. With a default of 20, a map height of 30 gives 30. A map height of 15 is ignored: a
// highest point of 10.5 then gives 23.5, and one of 5 gives 18, so the default of 20 stays.
float Game::defaultCameraHeight(float calculatedDefault, int cameraHeight, float maxMapHeight) {
  if (cameraHeight > 0 && static_cast<float>(cameraHeight) > calculatedDefault) {
    return static_cast<float>(cameraHeight);
  }
  const float aboveMap = Shared::Util::truncateToDecimals(maxMapHeight, maxMapHeightDecimals) +
                         cameraClearanceAboveMap;
  return aboveMap > calculatedDefault ? aboveMap : calculatedDefault;
}

// Runs on the loading screen's time, phase by phase. Until it reaches its end, inputBlocked holds,
// so mouse presses go to the Logger and the match's key handlers do nothing. An exception leaves
// gameStarted unset.
void Game::init(bool initForPreviewOnly) {
  Shared::Util::ScopeTimer perf = phaseTimer();
  KORVANE_PHASE_LINE(perf);
  KORVANE_TRACE(SystemFlags::debugSystem, " initForPreviewOnly = %d\n", initForPreviewOnly);

  Lang &lang = Lang::getInstance();
  Logger &logger = Logger::getInstance();
  Renderer &renderer = Renderer::getInstance();
  SoundRenderer &soundRenderer = SoundRenderer::getInstance();

  GameSettings::aiPlayerNamePrefix = std::string("*").append(lang.get("AI")) + "* ";
  logger.setState(lang.get("Initializing"));

  confirmMessageBox.init(lang.get("Yes"), lang.get("No"));
  // Both boxes start disabled because mouseDownLeft offers a click to a box only while it is
  // enabled.
  confirmMessageBox.setEnabled(false);
  errorMessageBox.init(lang.get("Ok"));
  errorMessageBox.setEnabled(false);
  // Reads the confirm box's position and height, so that box must be set up first. With y 400 and
  // height 200, the error box is put at 400 - 200 - 10 = 190.
  errorMessageBox.setY(confirmMessageBox.getY() - confirmMessageBox.getH() - errorBoxGapPixels);

  commander->init(world.get());
  yieldToWindow();

  try {
    world->init(this, gameSettings.getDefaultUnits(), true);
  } catch (const std::exception &e) {
    // An error that asks for no stack trace is meant to be read as it stands, so its message is
    // reported alone. Other exceptions get the code location in front.
    const auto *runtimeError = dynamic_cast<const korvane_runtime_error *>(&e);
    const std::string report =
        runtimeError != nullptr && !runtimeError->wantStackTrace()
            ? std::string(e.what())
            : formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_BARE_LOCATION_ARGS) + "\nerror [" +
                  e.what() + "]\n";
    // The report goes in as an argument and not as the format, since an exception's text may
    // contain percent signs.
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", report.c_str());
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", report.c_str());
    }
    // An error box that is already open keeps its message; the newer one is then found only in the
    // log.
    if (!errorMessageBox.getEnabled()) {
      ErrorDisplayMessage(Shared::Platform::errorTextWithoutTrace(e).c_str(), true);
    }
    // A world that could not set itself up would start a match with factions missing, and the
    // peers would be told this one is ready for it.
    throw;
  }
  KORVANE_PHASE_LINE(perf);

  yieldToWindow();
  gui->init(this);
  Shared::Platform::sleep(0);
  // Needs an initialised world, because the chat is tied to the local team's index.
  chatManager->init(console.get(), world->getThisTeamIndex(), false, "");
  console->clearStoredLines();

  if (loadGameNode != nullptr) gui->loadGame(loadGameNode, world.get());
  // A resumed save skips this block, so its camera is not moved to the start location. A player
  // who joins a running match also has a load node but still gets the camera over the local start.
  if (loadGameNode == nullptr || joinInProgressLoad) {
    const Map *map = world->getMap();
    gameCamera->setLimits(Shared::Graphics::Vec2i(map->getW(), map->getH()));
    const float height = defaultCameraHeight(gameCamera->getCalculatedDefault(),
                                             map->getCameraHeight(), map->getMaxMapHeight());
    if (height != gameCamera->getCalculatedDefault()) gameCamera->setCalculatedDefault(height);
    // Without a local faction there is no start to look at; the limits and the height set above
    // still apply.
    if (const Faction *faction = localFaction()) {
      const Shared::Graphics::Vec2i start = map->getStartLocation(faction->getStartLocationIndex());
      // The start in the middle of the view, so that the hall and its workers are seen at once.
      gameCamera->centerOnXZ(static_cast<float>(start.x), static_cast<float>(start.y));
    }
  }
  KORVANE_PHASE_LINE(perf);

  yieldToWindow();
  // Comes after the camera has been placed, so that a position set through the camera passed here
  // is not overwritten by the centring above.
  scriptManager->init(world.get(), gameCamera.get(), loadGameNode);
  KORVANE_PHASE_LINE(perf);

  KORVANE_TRACE(SystemFlags::debugSystem, " creating AI's\n");
  const bool serverControlledAI = gameSettings.getEnableServerControlledAI();
  const bool isNetworkGame = gameSettings.isNetworkGame();
  const NetworkRole role = NetworkManager::getInstance().getNetworkRole();
  // The controller holds plain pointers to the workers of the AI interfaces, so it must let go of
  // them before clearing the list destroys their owners.
  masterController.clearSlaves(true);
  aiInterfaces.clear();
  // One slot for each faction, so that a faction's index finds its AI. Slots of factions that this
  // peer does not run stay null, and code that walks the list has to allow for that.
  aiInterfaces.resize(static_cast<std::size_t>(world->getFactionCount()));
  std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    Faction *faction = world->getFaction(i);
    if (!faction->getCpuControl(serverControlledAI, isNetworkGame, role)) continue;
    std::unique_ptr<AiInterface> ai = newAiInterface(i, faction->getTeam(), -1);
    if (loadGameNode != nullptr) ai->loadGame(loadGameNode, faction);
    // A translation is text, never a printf format: a language file can come with a download.
    logger.add(formatTranslation(lang.get("LogScreenGameLoadingCreatingAIFaction"), {}, {i}), true);
    // The plain pointer stays good after the move on the next line, since moving a unique_ptr
    // changes the owner and not the object's address.
    workers.push_back(ai->getWorkerThread());
    aiInterfaces[static_cast<std::size_t>(i)] = std::move(ai);
  }
  if (Config::getInstance().getBool("EnableNewThreadManager", "false")) {
    masterController.setSlaves(workers);
  }
  KORVANE_PHASE_LINE(perf);

  yieldToWindow();
  Tileset *tileset = world->getTileset();
  // The tileset draws its weather at every load: a resumed match takes the weather it was saved
  // with from the size of its weather system (none: sunny).
  if (loadGameNode != nullptr && withRainEffect) {
    // No saved particle system means sunny. A saved count of 1200 means snow, and 4000 means rain.
    // This has to run before the weather is read below to choose the particles and the ambient
    // sound.
    Weather saved = wSunny;
    if (loadGameNode->hasOwnChild("ParticleSystem")) {
      const int count =
          Shared::Xml::savedIntAttribute(loadGameNode->getChild("ParticleSystem"), "particleCount");
      saved = count == snowParticleCount ? wSnowy : wRainy;
    }
    tileset->setWeather(saved);
  }
  // A lone observer faction gets no weather particles. Clearing the member also sends rainy
  // weather to the branch below that turns it sunny.
  if (world->getFactionCount() == 1 &&
      world->getFaction(0)->getPersonalityType() == observerPersonality) {
    withRainEffect = false;
  }
  if (withRainEffect) {
    if (tileset->getWeather() == wRainy) {
      logger.add(lang.get("LogScreenGameLoadingCreatingRainParticles"), true);
      // The unique_ptr owns the system while it is being set up, so an exception in a setter does
      // not leak it. Once released, it is registered in the renderer's match scope and kept here
      // as a plain pointer.
      auto rain = std::make_unique<Shared::Graphics::RainParticleSystem>(rainParticleCount);
      // The speed is a distance per update: at 40 updates a second, 12 cells per second would be
      // 0.3 cells each time.
      rain->setSpeed(rainSpeedPerSecond / static_cast<float>(GameConstants::updateFps));
      rain->setPos(gameCamera->getPos());
      weatherParticleSystem = rain.release();
      renderer.manageParticleSystem(weatherParticleSystem, Shared::Graphics::rsGame);
    } else if (tileset->getWeather() == wSnowy) {
      logger.add(lang.get("LogScreenGameLoadingCreatingSnowParticles"), true);
      auto snow = std::make_unique<Shared::Graphics::SnowParticleSystem>(snowParticleCount);
      snow->setSpeed(snowSpeedPerSecond / static_cast<float>(GameConstants::updateFps));
      snow->setPos(gameCamera->getPos());
      snow->setTexture(CoreData::getInstance().getSnowTexture());
      weatherParticleSystem = snow.release();
      renderer.manageParticleSystem(weatherParticleSystem, Shared::Graphics::rsGame);
    }
  } else if (tileset->getWeather() == wRainy) {
    // Without rain on screen the weather must not stay rainy, or the ambient rain sound would
    // still start further down.
    tileset->setWeather(wSunny);
  }

  renderer.manageDeferredParticleSystems();
  KORVANE_TRACE_FILE_FUNCTION(SystemFlags::debugSystem, KORVANE_FILE_FUNCTION_FORMAT,
                              " Initializing renderer\n");
  logger.add(lang.get("LogScreenGameLoadingInitRenderer"), true);
  renderer.initGame(this, gameCamera.get());
  // Must follow renderer.initGame, so that the factions' pixel data is still there while the
  // renderer sets itself up.
  for (int i = 0; i < world->getFactionCount(); ++i) world->getFaction(i)->deletePixels();
  KORVANE_PHASE_LINE(perf);

  yieldToWindow();
  KORVANE_TRACE_FILE_FUNCTION(SystemFlags::debugSystem, KORVANE_FILE_FUNCTION_FORMAT,
                              " Waiting for network\n");
  logger.add(lang.get("LogScreenGameLoadingWaitForNetworkPlayers"), true);
  // Comes after the world, the computer players and the renderer are set up, so this peer enters
  // the wait for the others with its own heavy loading done.
  NetworkManager::getInstance().getGameNetworkInterface(true)->waitUntilReady(&checksum);
  KORVANE_PHASE_LINE(perf);

  KORVANE_TRACE(SystemFlags::debugSystem, " Starting music stream\n");
  logger.add(lang.get("LogScreenGameLoadingStartingMusic"), true);
  const Faction *thisFaction = localFaction();
  if (!masterserverMode) {
    // These checks protect the music call below, which dereferences the faction and its type under
    // the same condition. A masterserver may run without a local faction.
    if (thisFaction == nullptr) throw korvane_runtime_error("world.getThisFaction() == NULL");
    if (thisFaction->getType() == nullptr) {
      throw korvane_runtime_error("world.getThisFaction()->getType() == NULL");
    }
  }
  // Has to precede the ambient sound and the music started below, which it would otherwise stop as
  // well.
  soundRenderer.stopAllSounds(fadeMusicMilliseconds);

  AmbientSounds *ambientSounds = tileset->getAmbientSounds();
  if (tileset->getWeather() == wRainy && ambientSounds->isEnabledRain()) {
    logger.add(lang.get("LogScreenGameLoadingStartingAmbient"), true);
    activeAmbientSound = ambientSounds->getRain();
    soundRenderer.playAmbient(activeAmbientSound);
  }
  if (tileset->getWeather() == wSnowy && ambientSounds->isEnabledSnow()) {
    logger.add(lang.get("LogScreenGameLoadingStartingAmbient"), true);
    activeAmbientSound = ambientSounds->getSnow();
    soundRenderer.playAmbient(activeAmbientSound);
  }
  if (!masterserverMode) soundRenderer.playMusic(thisFaction->getType()->getMusic());

  logger.add(lang.get("LogScreenGameLoadingLaunchGame"), false);
  logger.showCancelButton(false);
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           "================ STARTING GAME ================\n");
  SystemFlags::handleDebug(SystemFlags::debugPathFinder,
                           "================ STARTING GAME ================\n");
  setupPopupMenus(false);

  for (int i = 0; i < world->getFactionCount(); ++i) {
    Faction *faction = world->getFaction(i);
    if (faction->getTeam() != observerTeam) continue;
    // The override must be set before the personality is read back on the next line; that is how
    // the statistics come to record the faction as an observer.
    faction->setOverridePersonalityType(observerPersonality);
    world->getStats()->setPersonalityType(i, faction->getPersonalityType());
  }

  if (role == nrClient) {
    ClientInterface *client = NetworkManager::getInstance().getClientInterface(true);
    // A client that joined a running match reports ready only here, after its world, interface and
    // AI list exist.
    if (client->getInGameJoinLoaded()) client->sendInGameJoinReadyMessage();
  }

  // The saved game served this start alone: a scenario restarted later must not restore from it.
  resumedFromSave = loadGameNode != nullptr;
  // The steps above that restore from the node have run by now. From here on only resumedFromSave
  // tells that the match came from a save.
  loadGameNode = nullptr;
  world->setLoadWorldNode(nullptr);
  // Opens half of the input gate: inputBlocked also waits for the first rendered frame.
  gameStarted = true;
  if (masterserverMode) {
    std::printf("New game has started...\n");
    // Standard output may be buffered when it is redirected, so the flush makes the line appear at
    // once for whoever watches the server's output.
    std::fflush(stdout);
  }

  if (SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch,
                             "=============================================\n");
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "==== START GAME ====\n");
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch,
                             "=============================================\n");
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "Starting framecount: %d\n",
                             world->getFrameCount());
  }
  KORVANE_TRACE(
      SystemFlags::debugSystem, " ==== START GAME ==== getCurrentPixelByteCount() = %llu\n",
      static_cast<unsigned long long>(renderer.getCurrentPixelByteCount(Shared::Graphics::rsGame)));
  KORVANE_PHASE_LINE(perf);
  perf.printKeptIfSlow(phaseReportMilliseconds);
}

}  // namespace Game
}  // namespace Vrell
