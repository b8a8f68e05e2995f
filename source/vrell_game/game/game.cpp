/*
 * Runs a match from construction to teardown. Building it takes over process-wide state (the
 * active match, the units' match and the update rates), which the destructor gives back or leaves
 * to a match that has already replaced it. Each program update decides how many world steps to
 * run; a step lets the computer players plan, advances the world and then runs the frame's command
 * records, in that order. The periodic tick turns the update and render counters into rates and
 * checks for victory. An exception during an update is reported to the players and sets a flag
 * that holds the world until the match can quit.
 */
#include "game/game.h"

#include <algorithm>
#include <cstdio>

#include "ai/ai_interface_thread.h"
#include "facilities/logger.h"
#include "game/chat_manager.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game_hud_state.h"
#include "game/match_hud_state.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "global/text_format.h"
#include "graphics/color_pick.h"
#include "graphics/font.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "menu/main_menu.h"
#include "network/client_interface.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::Chrono;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

// The program's single-precision pi, as every peer rounds it.
constexpr float programPi = 3.1415925f;
// The rates a match runs at, whatever the menus ran at.
constexpr int matchUpdateFps = 40;
constexpr int matchCameraFps = 100;
// The window of the render-rate average, in ticks (seconds).
constexpr uint64_t renderFpsWindowTicks = 15;
// Slots that must show the client behind before it catches up: all but the one just cleared.
constexpr int behindSlotsForSpeedUp = Game::lagSlotCount - 1;
// Slots that must show waits before the client slows down.
constexpr int waitedSlotsForSlowDown = 3;
// The camera rides this far behind a followed unit and this high above its middle, in cells.
constexpr float followDistance = 4.0f;
constexpr float followHeightAboveUnit = 2.0f;
constexpr float followPitch = 18.0f;  // degrees
// A chat line's error report waits this long so that it leaves before the network is closed.
constexpr int errorChatDelayMilliseconds = 10;
// A quicker update prints none of its "ShowPerfStats" lines.
constexpr int64_t slowUpdateMillis = 50;

// Bounds the error reports and also the team vote's question, which contains a player's name.
std::string clipped(const std::string &text) {
  return text.size() > Game::maxErrorTextLength ? text.substr(0, Game::maxErrorTextLength) : text;
}

}  // namespace

// The constructor of a newer match overwrites this while the older match still exists, so the
// destructor compares it with itself to learn whether it has been replaced.
Game *Game::activeGame = nullptr;
// The current value is passed as the default when the setting is read, so without a setting it
// carries over from one match to the next.
int Game::fadeMusicMilliseconds = 3500;
int Game::gameStatsDumpIntervalSeconds = 600;

// The commander receives the world's pointer during initialisation, so world must stay declared
// ahead of commander in the class: members are built in declaration order, whatever order this
// list has.
Game::Game(Program *program, const GameSettings &gameSettings, bool masterserverMode)
    : ProgramState(program),
      world(std::make_unique<World>()),
      gui(std::make_unique<Gui>(this)),
      gameCamera(std::make_unique<GameCamera>()),
      commander(std::make_unique<Commander>(world.get())),
      console(std::make_unique<Console>()),
      chatManager(std::make_unique<ChatManager>()),
      scriptManager(std::make_unique<ScriptManager>()),
      masterserverMode(masterserverMode) {
  matchHudState = std::make_unique<MatchHudState>(*this);
  // A plain pointer to the object that matchHudState owns; getHudState copes with it being null.
  hudState = matchHudState.get();
  // A box is shown only once something asks for it: a match that starts with one shown would
  // never end after an error.
  confirmMessageBox.setEnabled(false);
  errorMessageBox.setEnabled(false);
  if (masterserverMode) std::printf("Starting a new game...\n");
  this->program = program;
  // These copies must be taken before resetToDefaults runs, because it overwrites all four
  // process-wide values.
  const int updateFpsBefore = GameConstants::updateFps;
  const int cameraFpsBefore = GameConstants::cameraFps;
  Game *activeGameBefore = activeGame;
  Game *unitGameBefore = Unit::getGame();
  try {
    resetToDefaults();
    this->gameSettings = gameSettings;
  } catch (...) {
    // The destructor does not run for a half-built match: nothing may point at it afterwards.
    GameConstants::updateFps = updateFpsBefore;
    GameConstants::cameraFps = cameraFpsBefore;
    activeGame = activeGameBefore;
    Unit::setGame(unitGameBefore);
    throw;
  }
}

void Game::resetToDefaults() {
  Unit::setGame(this);
  gameStarted = false;
  resumedAsClient = false;
  // Both rates are saved before the lines below replace them; the destructor restores them from
  // here or passes them to a successor.
  original_updateFps = GameConstants::updateFps;
  original_cameraFps = GameConstants::cameraFps;
  GameConstants::updateFps = matchUpdateFps;
  GameConstants::cameraFps = matchCameraFps;
  captureAvgTestStatus = false;
  lastRenderLog2d = 0;
  lastMasterServerGameStatsDump = 0;
  lastMaxUnitCalcTime = 0;
  framesRendered = 0;
  renderExtraTeamColor = 0;
  cameraDragged = false;
  quitRequested = false;
  quitAfterError = false;
  // previousDisplayMessageHook stays: a restarted scenario still hands back the hook that was
  // there before the match.
  activeGame = this;
  for (PopupMenu *menu : {&popupMenu, &popupMenuSwitchTeams, &popupMenuDisconnectPlayer}) {
    menu->setEnabled(false);
    menu->setVisible(false);
  }
  switchTeamConfirmMessageBox.setEnabled(false);
  disconnectPlayerConfirmMessageBox.setEnabled(false);
  disconnectPlayerIndexMap.clear();
  clearPopupMenuIndexes();
  markCellMode = false;
  markerNoteInputActive = false;
  unmarkCellMode = false;
  markCellTexture = nullptr;
  unmarkCellTexture = nullptr;
  inGameMenuState.reset();

  const Config &config = Config::getInstance();
  scrollSpeed = config.getFloat("UiScrollSpeed", "1.5");
  photoModeEnabled = config.getBool("PhotoMode", "false");
  visibleHUD = config.getBool("VisibleHud", "true");
  timeDisplay = config.getBool("TimeDisplay", "true");
  withRainEffect = config.getBool("RainEffect", "true");

  mouseX = 0;
  mouseY = 0;
  mouse2d = 0;
  weatherParticleSystem = nullptr;
  updateFps = 0;
  renderFps = 0;
  lastUpdateFps = 0;
  clientSpeedUpFrames = 0;
  clientSlowDownFrames = 0;
  lastRenderFps = -1;
  // -1 means that there is no sample yet. The tick then takes its first measurement as it is
  // instead of averaging it with a made-up value.
  avgUpdateFps = -1;
  avgRenderFps = -1;
  renderFpsTotal = 0;
  tickCount = 0;
  paused = false;
  joinPauseCommandSent = false;
  joinResumeCommandSent = false;
  pauseChangePending = false;
  pausedForJoinGame = false;
  wasPausedWhenJoinBegan = false;
  gameOver = false;
  renderNetworkStatus = false;
  showFullConsole = false;
  highlightKeyDown = false;
  cameraLeftKeyDown = false;
  cameraRightKeyDown = false;
  cameraUpKeyDown = false;
  cameraDownKeyDown = false;
  speed = 1;
  followedUnit = nullptr;
  activeAmbientSound = nullptr;
  loadGameNode = nullptr;
  resumedFromSave = false;
  lastWorldFrameCount = -1;
  lastNetworkPlayerConnectionCheck = Shared::Platform::wallClockSeconds();
  joinInProgressLoad = false;
  joinStatusCommandSent.fill(false);
  joinAwaitingResume.fill(false);
  joinLoadingSince.fill(0);
  // -1 marks a slot that has not been measured. For the waits, 0 is a real measurement meaning no
  // wait, so the two must stay distinct.
  for (int i = 0; i < lagSlotCount; ++i) {
    clientFramesBehind[i] = -1;
    clientFramesWaited[i] = -1;
  }

  fadeMusicMilliseconds = config.getInt("GameStartStopFadeSoundMilliseconds",
                                        std::to_string(fadeMusicMilliseconds).c_str());
  gameStatsDumpIntervalSeconds = config.getInt(
      "GameStatsDumpIntervalSeconds", std::to_string(gameStatsDumpIntervalSeconds).c_str());
  Logger::getInstance().showProgress();
}

// A match that ended earlier has already done its leaving, so quitting, ending the gui and the
// closing log lines are skipped for it, while the resources are released either way.
Game::~Game() {
  // A match loaded from a saved game is built before the state switch deletes the one it
  // replaces: the process-wide match, the units' match, the network role and the rates are the
  // new match's then, and the rates to go back to after it are the ones this match found.
  Game *successor = activeGame != this ? activeGame : nullptr;
  if (activeGame == this) activeGame = nullptr;
  // A match that was ended has left already; the rest is what the end leaves for its object.
  const bool ended = gameEnded;
  if (!ended && successor == nullptr) quitGame();
  if (displayMessageHookInstalled) {
    NetworkInterface::setDisplayMessageFunction(previousDisplayMessageHook);
  }

  Logger &logger = Logger::getInstance();
  Lang &lang = Lang::getInstance();
  logger.loadLoadingScreen("");
  logger.setSubtitle("");
  logger.setState(lang.get("Deleting"));
  logger.add(lang.get("LogScreenGameLoading"), false);
  logger.hideProgress();

  SoundRenderer::getInstance().stopAllSounds(0);
  // The order matters: the controller lets go of the workers before the interfaces that own them
  // are destroyed, and both are gone before the world that the workers read is ended.
  masterController.clearSlaves(true);
  aiInterfaces.clear();
  if (!ended) gui->end();
  world->end();
  MainMenu::releaseRetired();
  Shared::Graphics::BaseColorPickEntity::resetUniqueColors();
  videoPlayer.reset();
  playingStaticVideo = false;
  Renderer &renderer = Renderer::getInstance();
  renderer.endGame(true);
  // The successor was built while this match's rates were in force and saved those. If the menus
  // ran at 60, this match saved 60 and set 40, and the successor saved 40; handing it 60 lets the
  // menus get their rate back after it.
  if (successor != nullptr) {
    successor->original_updateFps = original_updateFps;
    successor->original_cameraFps = original_cameraFps;
  } else {
    GameConstants::updateFps = original_updateFps;
    GameConstants::cameraFps = original_cameraFps;
  }
  // With a successor the units already point at the new match, and clearing that would cut it off
  // from them.
  if (Unit::getGame() == this) Unit::setGame(nullptr);

  if (!ended && SystemFlags::isEnabled(SystemFlags::debugWorldSynch)) {
    SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "==== END GAME ====\n");
  }
  if (!ended && SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    uint64_t pixelBytes = 0;
    for (int rs = 0; rs < Shared::Graphics::resourceScopeCount; ++rs) {
      pixelBytes += renderer.getCurrentPixelByteCount(rs);
    }
    KORVANE_TRACE(SystemFlags::debugSystem,
                  " ==== END GAME ==== getCurrentPixelByteCount() = %llu\n",
                  static_cast<unsigned long long>(pixelBytes));
  }
}

Stats *Game::getStats() const {
  return world->getStats();
}

int Game::getThisFactionIndex() const {
  return world->getThisFactionIndex();
}

// Callers always get a valid pointer: without a state they see a shared, default-constructed one.
const GameHudState *Game::getHudState() const {
  static const GameHudState none;
  return hudState != nullptr ? hudState : &none;
}

// Small operations.

void Game::updateCamera() {
  // While the in-game menu is open it drives the camera, and the match's own camera is not
  // updated.
  if (inGameMenuState != nullptr) {
    inGameMenuState->updateCamera();
    return;
  }
  gameCamera->update();
}

bool Game::isTextInputActive() {
  // The key setup over the match takes every key for binding.
  if (inGameMenuState != nullptr && inGameMenuState->isTextInputActive()) return true;
  return chatManager->getEditEnabled();
}

Stats Game::quitAndCollectStats() {
  return quitGame();
}

void Game::consoleAddLine(std::string line) {
  console->addLine(line, false, -1, Vec4f(1.0f, 1.0f, 1.0f, 1.0f), false, false);
}

// Reapplies the movement of a key that is still held. Left wins when both are down, and with
// neither held the current movement is left alone.
void Game::restoreCameraMoveX() {
  if (cameraLeftKeyDown) {
    gameCamera->setMoveX(-1.0f);
  } else if (cameraRightKeyDown) {
    gameCamera->setMoveX(1.0f);
  }
}

void Game::restoreCameraMoveZ() {
  if (cameraUpKeyDown) {
    gameCamera->setMoveZ(1.0f);
  } else if (cameraDownKeyDown) {
    gameCamera->setMoveZ(-1.0f);
  }
}

// Resets the test averages to "no sample"; the tick fills them as long as captureAvgTestStatus is
// set.
void Game::startPerformanceTimer() {
  captureAvgTestStatus = true;
  updateFpsAvgTest = -1;
  renderFpsAvgTest = -1;
}

// The record is copied together with its frame, so the caller's object need not outlive the call.
void Game::addNetworkCommandToReplayList(const NetworkCommand *networkCommand, int worldFrame) {
  if (Config::getInstance().getBool("SaveCommandsForReplay", "false")) {
    recordedNetworkCommands.emplace_back(worldFrame, *networkCommand);
  }
}

// Passing of match time.

GameNetworkInterface *Game::gameNetworkInterface() const {
  return NetworkManager::getInstance().getGameNetworkInterface(false);
}

// An open popup or menu stops a local match only. In a network match just the paused flag counts,
// since a peer that stopped on its own would fall behind the others.
bool Game::isPausedForUpdate() {
  if (NetworkManager::getInstance().isNetworkGame()) return paused;
  if (popupMenu.getVisible() || popupMenuSwitchTeams.getVisible() || inGameMenuState != nullptr) {
    return true;
  }
  return paused;
}

// Replay entries come before the pause check, so a replay advances even in a paused match. A speed
// of 3 gives three world steps per update. Speed 0 steps on even values of updateFps, which counts
// the updates since the last tick: 40 updates make 20 steps.
int Game::getUpdateLoops() {
  if (commander->hasReplayCommandList()) return 1;
  if (isPausedForUpdate()) return 0;
  if (speed != 0) return speed;
  return updateFps % 2 == 0 ? 1 : 0;
}

// Speed ranges from 0 to the FastSpeedLoops setting; at either end the key changes nothing and
// prints nothing.
void Game::incSpeed() {
  if (speed < Config::getInstance().getInt("FastSpeedLoops")) {
    ++speed;
    reportSpeed();
  }
}

void Game::decSpeed() {
  if (speed > 0) {
    --speed;
    reportSpeed();
  }
}

void Game::reportSpeed() {
  Lang &lang = Lang::getInstance();
  const std::string name = speed == 0   ? lang.get("Slow")
                           : speed == 1 ? lang.get("Normal")
                                        : std::string("x").append(std::to_string(speed));
  console->addLine(lang.get("GameSpeedSet") + " " + name, false, -1, Vec4f(1.0f, 1.0f, 1.0f, 1.0f),
                   false, false);
}

// Only exceptions derived from std::exception are turned into an error report here; others pass
// through to the caller.
void Game::update() {
  try {
    runUpdateSteps();
  } catch (const std::exception &e) {
    handleUpdateError(e);
  }
}

// The flag is set first, so the match still winds down if reporting fails. Players and log get the
// clipped text with its location, the message box just the plain error, and a box that is already
// showing is not replaced.
void Game::handleUpdateError(const std::exception &e) {
  quitAfterError = true;
  const std::string text =
      clipped(formatText(KORVANE_LOCATION_FORMAT " Error [%s]\n", KORVANE_LOCATION_ARGS, e.what()));
  reportErrorToPlayers(text);
  if (!errorMessageBox.getEnabled()) ErrorDisplayMessage(e.what(), true);
}

void Game::reportErrorToPlayers(const std::string &text) {
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  // The text already names where it failed: a traced line would name it twice.
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
  }
  // The message goes out before the network quits, with the pause between them; quitting first
  // would leave the other players without the reason.
  if (GameNetworkInterface *network = gameNetworkInterface()) {
    network->sendTextMessage(text, -1, true, "");
    Shared::Platform::sleep(errorChatDelayMilliseconds);
    network->quitGame(true);
  }
}

void Game::runUpdateSteps() {
  if (inGameMenuState != nullptr) inGameMenuState->update();

  Shared::Util::ScopeTimer perf(Config::getInstance().getBool("ShowPerfStats", "false"), true);
  if (perf.keepsLines()) {
    perf.keep(formatText("=============== FRAME: %d " KORVANE_TOOK_FORMAT "\n",
                         world->getFrameCount(), KORVANE_LOCATION_ARGS,
                         static_cast<long long>(perf.millis())));
  }

  GameNetworkInterface *network = gameNetworkInterface();
  bool worldHeld = false;
  // After an error or a network quit the world stands still, but updates go on while a message box
  // is open so that the player can answer it. A masterserver match does not wait for a box and
  // quits at once.
  if (quitAfterError || (network != nullptr && network->getQuit())) {
    worldHeld = true;
    if (masterserverMode || (!confirmMessageBox.getEnabled() && !errorMessageBox.getEnabled())) {
      quitRequested = true;
      return;
    }
  }

  showTeamSwitchVote();

  // Counted before the loops are worked out, because slow speed decides by whether this number is
  // even.
  ++updateFps;
  mouse2d = (mouse2d + 1) % 100;
  console->update();

  int loops = getUpdateLoops();
  if (resumedAsClient) {
    std::printf("Resume In Progress Game: %d\n", 1765);
    resumedAsClient = false;
  }

  NetworkManager &networkManager = NetworkManager::getInstance();
  const NetworkRole role = networkManager.getNetworkRole();
  const bool isNetworkGame = gameSettings.isNetworkGame();
  // Lag is corrected only when exactly one step is due, so a paused, slowed or sped-up match is
  // left out.
  if (role == nrClient && loops == 1) {
    correctClientLag(networkManager.getClientInterface(false));
    KORVANE_TIMER_KEEP(perf, "\n");
  }
  // Each corrected update uses up one frame of the correction: a speed-up of 3 makes three updates
  // run two steps each. An update without steps, as during a pause, uses up nothing. The lag check
  // zeroes one counter when it sets the other, so they do not compete.
  if (loops > 0) {
    if (clientSpeedUpFrames > 0) {
      loops = 2;
      --clientSpeedUpFrames;
    }
    if (clientSlowDownFrames > 0) {
      loops = 0;
      --clientSlowDownFrames;
    }
  }

  KORVANE_TIMER_KEEP(perf, "\n");
  ReplaceDisconnectedNetworkPlayersWithAI(isNetworkGame, role);
  setupPopupMenus(true);
  KORVANE_TIMER_KEEP(perf, "\n");

  if (loops > 0) {
    world->getStats()->addFramesToCalculatePlaytime();
    // The size before any step runs is the total; entries leave the list as they execute, so the
    // total less the remaining size is the number played.
    const int replayTotal = commander->getReplayCommandListSize();
    Chrono replayTimer;
    int64_t replaySecondsShown = -1;
    if (replayTotal > 0) replayTimer.start();
    // Progress is redrawn at most once per whole second. Starting from -1 makes the first step
    // draw it at second 0.
    const auto runLoops = [&]() {
      for (int i = 0; i < loops; ++i) {
        if (replayTotal > 0 && commander->hasReplayCommandList()) {
          const int64_t seconds = replayTimer.getSeconds();
          if (seconds > replaySecondsShown) {
            replaySecondsShown = seconds;
            renderReplayProgress(replayTotal - commander->getReplayCommandListSize(), replayTotal);
          }
        }
        runWorldUpdate(worldHeld, isNetworkGame, role);
        KORVANE_TIMER_KEEP(perf, "\n");
      }
    };
    // Does the normal work of an update. With a replay loaded, the loop below repeats it until the
    // list is empty, so the whole replay runs inside this one update.
    runLoops();
    // A held world steps no frame, so its replay entries would never drain.
    while (!worldHeld && commander->hasReplayCommandList()) runLoops();
  } else {
    // Commands must be handled even when no step is due: a paused match is resumed by a command
    // record, which would otherwise never run.
    if (!worldHeld) commander->updateNetwork(this);
    // The flag is cleared before the pause is lifted, so the end of the video asks for this only
    // once.
    if (playingStaticVideo && (videoPlayer == nullptr || !videoPlayer->isPlaying())) {
      playingStaticVideo = false;
      requestPause(false);
    }
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  chatManager->updateNetwork();
  KORVANE_TIMER_KEEP(perf, "\n");
  updateNetworkMarkedCells();
  updateNetworkUnMarkedCells();
  updateNetworkHighligtedCells();
  KORVANE_TIMER_KEEP(perf, "\n");

  // Looked up again because the steps above may have brought on a quit since the first check.
  network = gameNetworkInterface();
  if (network != nullptr && network->getQuit() && !confirmMessageBox.getEnabled() &&
      !errorMessageBox.getEnabled()) {
    quitRequested = true;
    return;
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  // A true answer ends the update here, ahead of the automatic test and any queued scenario.
  if (role == nrServer && updateHostJoinsAndSwitches()) return;
  // The driver has the rest of the update: a scenario that a script queued is not started.
  if (Config::getInstance().getBool("AutoTest")) {
    runAutoTest();
    return;
  }
  KORVANE_TIMER_KEEP(perf, "\n");

  // Left until the steps of this update are done, so that none of them has the world replaced
  // under it.
  if (!world->getQueuedScenario().empty()) restartQueuedScenario();
  KORVANE_TIMER_KEEP(perf, "\n");

  perf.printKeptIfSlow(slowUpdateMillis);
}

// Runs on each update and sets the box up anew while a vote is waiting. Only the first vote is
// shown, and its faction index is noted on the faction so that the answer can be matched to it.
void Game::showTeamSwitchVote() {
  if (masterserverMode || world->getFactionCount() <= 0) return;
  const int thisFactionIndex = gameSettings.getThisFactionIndex();
  Faction *faction = world->getFaction(thisFactionIndex);
  SwitchTeamVote *vote = faction->getFirstSwitchTeamVote();
  if (vote == nullptr) return;
  Lang &lang = Lang::getInstance();
  // A translation must keep the placeholders in this order: the player's name, then the old team,
  // then the new one.
  const std::string format =
      lang.hasString("AllowPlayerJoinTeam")
          ? lang.get("AllowPlayerJoinTeam")
          : "Allow player [%s] to join your team\n(changing from team# %d to team# %d)?";
  const std::string text =
      clipped(formatTranslation(format, {gameSettings.getNetworkPlayerName(vote->factionIndex)},
                                {vote->oldTeam, vote->newTeam}));
  switchTeamConfirmMessageBox.setText(text);
  switchTeamConfirmMessageBox.init(lang.get("Yes"), lang.get("No"));
  switchTeamConfirmMessageBox.setEnabled(true);
  faction->setCurrentSwitchTeamVoteFactionIndex(vote->factionIndex);
}

// Measures the client's lag once per keyframe in a ring of slots and changes its pace only when
// many slots agree, so that a single hiccup has no effect. The first two periods are skipped.
void Game::correctClientLag(ClientInterface *client) {
  const int frame = world->getFrameCount();
  const int period = gameSettings.getNetworkFramePeriod();
  if (client == nullptr || period <= 0 || frame < 2 * period) return;
  const uint64_t received = client->getLastReceivedFrameCount();
  // The number of whole periods so far: with a period of 20, frame 47 gives (47 - 7) / 20 = 2.
  const int keyframe = (frame - frame % period) / period;
  const int slot = keyframe % lagSlotCount;
  const int next = (slot + 1) % lagSlotCount;
  // The slot ahead is emptied before its turn comes, so it gets a new measurement and one slot of
  // the ring is always blank.
  clientFramesBehind[next] = -1;
  clientFramesWaited[next] = -1;

  // Stays -1 while the server's frames are not ahead, so later updates of the same keyframe try
  // again. The comparison is unsigned, and the subtraction is done only once received is known to
  // be the larger.
  if (clientFramesBehind[slot] == -1 && received > 0 && received > static_cast<uint64_t>(frame)) {
    clientFramesBehind[slot] = static_cast<int>(received - static_cast<uint64_t>(frame));
  }
  if (clientFramesWaited[slot] == -1) {
    const int64_t waited = client->getMillisecondsWaitedForServer();
    if (waited > 0) {
      std::printf("world.getFrameCount():%d index %d Client waited:%lld ms\n", frame, slot,
                  static_cast<long long>(waited));
      // Converts the wait to frames, rounding down: at 40 updates per second 250 ms become 10
      // frames, while 20 ms become 0 and count as no wait.
      clientFramesWaited[slot] =
          static_cast<int>(waited * static_cast<int64_t>(GameConstants::updateFps) / 1000);
      std::printf("ClienttimeClientWaitedForLastMessage:%lld ms  which is %d frames \n",
                  static_cast<long long>(waited), clientFramesWaited[slot]);
    } else {
      clientFramesWaited[slot] = 0;
    }
  }

  int behindCount = 0;
  int minBehind = 0;
  int waitedCount = 0;
  int waitedSum = 0;
  for (int i = 0; i < lagSlotCount; ++i) {
    if (clientFramesBehind[i] > lagFramesTolerated) {
      // The smallest lag is kept so that the speed-up makes up no more than each counted slot has
      // shown.
      minBehind =
          behindCount == 0 ? clientFramesBehind[i] : std::min(minBehind, clientFramesBehind[i]);
      ++behindCount;
    }
    if (clientFramesWaited[i] > 0) {
      ++waitedCount;
      waitedSum += clientFramesWaited[i];
    }
  }
  // Measurements taken before a correction say nothing about the pace after it; left in place,
  // they could set off the same correction again.
  const auto resetSlots = [this]() {
    for (int i = 0; i < lagSlotCount; ++i) {
      clientFramesBehind[i] = -1;
      clientFramesWaited[i] = -1;
    }
  };
  if (behindCount == behindSlotsForSpeedUp) {
    clientSpeedUpFrames = minBehind - lagFramesTolerated;
    clientSlowDownFrames = 0;
    std::printf("Worldframe %d : Client will speed up: %d frames\n", frame, clientSpeedUpFrames);
    // More than three slots must show a wait, so it takes at least four. Waits of 10, 6, 8 and 4
    // frames give 28 / 4 = 7 updates without a step.
    resetSlots();
  } else if (waitedCount > waitedSlotsForSlowDown) {
    clientSlowDownFrames = waitedSum / waitedCount;
    clientSpeedUpFrames = 0;
    std::printf("Worldframe %d : Client will slow down: %d frames\n", frame, clientSlowDownFrames);
    resetSlots();
  }
}

// The indexes come out in ascending order. Factions whose computer player a script has switched
// off are left out, and so are those without an interface here.
std::vector<int> Game::computerPlayerFactions(bool isNetworkGame, NetworkRole role) const {
  std::vector<int> result;
  const bool serverControlledAI = gameSettings.getEnableServerControlledAI();
  for (int j = 0; j < world->getFactionCount(); ++j) {
    const Faction *faction = world->getFaction(j);
    if (!faction->getCpuControl(serverControlledAI, isNetworkGame, role)) continue;
    if (!scriptManager->getPlayerModifiers(j)->getAiEnabled()) continue;
    // Only the host makes the computer player of a faction that a status change handed over.
    if (j >= static_cast<int>(aiInterfaces.size()) || aiInterfaces[j] == nullptr) continue;
    result.push_back(j);
  }
  return result;
}

// Returns only when the listed players have finished the frame, or throws. The caller may step the
// world only after that, because the workers read it while they plan.
void Game::handOffFrameToComputerPlayers(bool isNetworkGame, NetworkRole role) {
  const int frame = world->getFrameCount();
  const std::vector<int> factions = computerPlayerFactions(isNetworkGame, role);
  // One deadline is shared by all the waits below, so several slow players together cannot hold
  // the frame for longer than one could.
  const uint32_t deadline = Shared::Platform::ticksDeadlineAfter(aiWaitMilliseconds);
  const auto millisecondsLeft = [deadline]() {
    return Shared::Platform::millisecondsUntilTicks(deadline);
  };

  const bool managed = Config::getInstance().getBool("EnableNewThreadManager", "false");
  if (managed) {
    int frameIndex = frame;
    masterController.signalSlaves(&frameIndex);
    // Players without a worker have no place in the controller: they step here, in order.
    for (int j : factions) {
      if (aiInterfaces[j]->getWorkerThread() == nullptr) aiInterfaces[j]->signalWorkerThread(frame);
    }
    // A worker whose body ended never reports: once every other worker is done, the frame
    // settles without it, and the wait below raises what ended it.
    const auto settled = [this, frame] {
      return std::all_of(aiInterfaces.begin(), aiInterfaces.end(), [frame](const auto &ai) {
        AiInterfaceThread *worker = ai != nullptr ? ai->getWorkerThread() : nullptr;
        return worker == nullptr || worker->isSignalCompleted(frame) || worker->hasEnded();
      });
    };
    // In slices, so that the limit is read on the tick counter like every other wait.
    while (!masterController.waitTillSlavesComplete(
               std::min<int>(aiWaitSliceMilliseconds, millisecondsLeft())) &&
           millisecondsLeft() > 0 && !settled()) {
    }
  } else {
    // All players are signalled before any is waited for, so their workers can plan side by side.
    for (int j : factions) aiInterfaces[j]->signalWorkerThread(frame);
  }
  // Also after the controller's wait: a worker that fails reports while it unwinds, before its
  // error is kept.
  for (int j : factions) {
    if (world->getFaction(j) == nullptr) throw korvane_runtime_error("faction == NULL");
    // The wait gets whatever is left of the shared time. Running out raises an error, which ends
    // the match through the update's error handling.
    if (!aiInterfaces[j]->waitTillWorkerThreadSignalCompleted(frame, millisecondsLeft())) {
      // Stepping the world now would race the late worker that still reads it.
      const Faction *faction = world->getFaction(j);
      const std::string name =
          faction->getType() != nullptr ? faction->getType()->getName(false) : std::string();
      throw korvane_runtime_error(
          formatText("The computer player of faction %d [%s] has not finished world frame %d "
                     "within %d ms; the match cannot go on",
                     j, name.c_str(), frame, aiWaitMilliseconds));
    }
  }
  // In faction order, whatever order the workers finished in. The thread manager also steps the
  // players a scenario switched off; what they finished goes on with the rest, never frames later
  // to units that may be gone by then.
  for (int j = 0; j < static_cast<int>(aiInterfaces.size()); ++j) {
    AiInterface *ai = aiInterfaces[j].get();
    if (ai == nullptr) continue;
    const bool listed = std::find(factions.begin(), factions.end(), j) != factions.end();
    if (listed || (managed && ai->getWorkerThread() != nullptr &&
                   ai->getWorkerThread()->isSignalCompleted(frame))) {
      // Runs after all the waits and on the calling thread, so the orders reach the network in the
      // same sequence however the threads were scheduled.
      ai->handOnStepOutput();
    }
  }
}

void Game::runWorldUpdate(bool worldHeld, bool isNetworkGame, NetworkRole role) {
  // A held world steps no frame, so its computer players have nothing to plan for: handing the
  // frame again would wait once more on a player that already ran late.
  if (!worldHeld && !commander->hasReplayCommandList()) {
    handOffFrameToComputerPlayers(isNetworkGame, role);
  }
  // The world steps before the commander runs the frame's records, so an order takes effect on the
  // world as it stands after this step.
  if (!worldHeld) world->update();
  // The camera and the gui are updated even while the world is held, so the screen keeps
  // responding behind an error box.
  if (followedUnit != nullptr) followUnitWithCamera();
  if (!worldHeld) commander->updateNetwork(this);
  gui->update();
  if (weatherParticleSystem != nullptr) weatherParticleSystem->setPos(gameCamera->getPos());
  Renderer::getInstance().updateParticleManager(Shared::Graphics::rsGame, avgRenderFps);
  if (!worldHeld && worldUpdateObserver) worldUpdateObserver(*this);
}

void Game::followUnitWithCamera() {
  namespace DetMath = Shared::Util::DetMath;
  Vec3f pos = followedUnit->getCurrVector();
  const int rotation = static_cast<int>(followedUnit->getRotation());
  // Adding 180 degrees puts the camera behind the unit. At rotation 0 the cosine is -1, so z drops
  // by 4 cells while x stays practically the same.
  const float angle = static_cast<float>(rotation + 180) * 2.0f * programPi / 360.0f;
  pos.z += DetMath::cos(angle) * followDistance;
  pos.x += DetMath::sin(angle) * followDistance;
  const float typeHeight = followedUnit->getType() != nullptr
                               ? static_cast<float>(followedUnit->getType()->getHeight())
                               : 0.0f;
  // Half the type's height plus 2: a unit 3 high puts the camera 3.5 above its position, one
  // without a type 2 above.
  pos.y += typeHeight * 0.5f + followHeightAboveUnit;
  gameCamera->setPos(pos);
  // Turns the unit's rotation into the camera's heading and keeps it within a circle: rotation 0
  // gives 180, and 90 gives 450 % 360 = 90.
  gameCamera->setDestAngles(followPitch, static_cast<float>((540 - rotation) % 360));
  // The pointer is let go as soon as the unit is found dead, before the world can remove the unit,
  // and the camera returns to its normal game state.
  if (!followedUnit->isAlive()) {
    followedUnit = nullptr;
    gameCamera->setState(GameCamera::csGame);
  }
}

// Clears, draws and swaps a whole frame itself, because the replay runs inside a single update and
// the normal rendering gets no turn until it is over.
void Game::renderReplayProgress(int played, int total) {
  if (RuntimeFlags::headless) return;
  Renderer &renderer = Renderer::getInstance();
  const CoreData &coreData = CoreData::getInstance();
  const Metrics &metrics = Metrics::getInstance();
  const std::string text =
      formatText("Please wait, loading game with replay [%d / %d]...", played, total);
  const Vec3f yellow(1.0f, 1.0f, 0.0f);
  renderer.clearBuffers();
  renderer.reset2d();
  if (Renderer::renderText3DEnabled && coreData.getMenuFontBig3D() != nullptr) {
    Shared::Graphics::Font3D *font = coreData.getMenuFontBig3D();
    const int width = static_cast<int>(font->getMetrics()->getTextWidth(text));
    const int height = static_cast<int>(font->getMetrics()->getHeight(text));
    // This call is given a corner, so half the text's size is taken off by hand: in a width of
    // 1000 a text 300 wide starts at 350. The 2D call below centres the text itself.
    renderer.renderText3D(text, font, yellow, metrics.getVirtualWidth() / 2 - width / 2,
                          metrics.getVirtualHeight() / 2 + height / 2, false);
  } else {
    renderer.renderText(text, coreData.getMenuFontBig(), yellow, metrics.getVirtualWidth() / 2,
                        metrics.getVirtualHeight() / 2, true);
  }
  renderer.swapBuffers();
}

// Closes one measuring interval: the counters filled since the last tick become rates and start
// again from 0.
void Game::tick() {
  ProgramState::tick();
  ++tickCount;
  // The newest interval weighs half: an average of 40 followed by 20 updates becomes 30, and
  // another 20 makes it 25.
  avgUpdateFps = avgUpdateFps == -1 ? updateFps : (avgUpdateFps + updateFps) / 2;
  renderFpsTotal += renderFps;
  if (avgRenderFps == -1) avgRenderFps = renderFps;
  // Until the first window is full, the first tick's value stands in. After that the average is
  // the mean of 15 ticks: a total of 900 gives 60.
  if (tickCount % renderFpsWindowTicks == 0) {
    avgRenderFps = renderFpsTotal / static_cast<int>(renderFpsWindowTicks);
    renderFpsTotal = 0;
  }
  if (captureAvgTestStatus) {
    updateFpsAvgTest = updateFpsAvgTest == -1 ? updateFps : (updateFpsAvgTest + updateFps) / 2;
    renderFpsAvgTest = renderFpsAvgTest == -1 ? renderFps : (renderFpsAvgTest + renderFps) / 2;
  }
  // The finished counts are kept for readers before being zeroed. Zeroing updateFps also restarts
  // the even and odd count that slow speed relies on.
  lastUpdateFps = updateFps;
  updateFps = 0;
  lastRenderFps = renderFps;
  renderFps = 0;
  // Once the match is decided, no further check can change the outcome. The settings choose
  // between the standard conditions and the script's.
  if (!gameOver) {
    if (gameSettings.getDefaultVictoryConditions()) {
      checkStandardVictory();
    } else {
      checkScriptedVictory();
    }
  }
  gui->computeDisplay();
}

}  // namespace Game
}  // namespace Vrell
