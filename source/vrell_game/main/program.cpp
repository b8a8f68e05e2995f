/*
 * Runs the program one screen at a time: input and loopWorker() go to the current ProgramState,
 * and setState() replaces it. init() must come before the first state, because it sets up the
 * window, the graphics context, the core data and the renderer. A frame draws first, then runs the
 * camera steps, the logic steps and the one-second ticks that the three timers say are due. A
 * screen that throws while it loads ends in an error box, and the first screen is started afresh
 * when the box is closed, or on the next frame of a headless server. A match that fails is deleted
 * at once and another screen takes its place.
 */
#include "main/program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "facilities/game_util.h"
#include "facilities/graphic_component.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/gl/particle_resources_gl.h"
#include "graphics/renderer.h"
#include "main/crash_report.h"
#include "main/host_lobby_start.h"
#include "main/intro.h"
#include "main/main_window.h"
#include "main/program_state.h"
#include "menu/main_menu.h"
#include "menu/menu_state_join_game.h"
#include "menu/menu_state_scenario.h"
#include "network/network_interface.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/platform_exception_handler.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window_gl.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::Chrono;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::PlatformCommon::SimpleTaskThread;
using Shared::Util::SystemFlags;

namespace {

// A frame at least this long prints its performance lines when "ShowPerfStats" is on.
constexpr int64_t slowFrameMillis = 100;

// Escape is tested before the modifiers, so a held Alt matters for Return alone.
bool isEscapeOrPlainReturn(const SDL_KeyboardEvent &key) {
  if (Shared::Platform::isKeyPressed(SDLK_ESCAPE, key, false)) return true;
  // Alt+Return toggles full screen in the window and must leave the box alone.
  const bool altHeld = (key.keysym.mod & (KMOD_LALT | KMOD_RALT)) != 0;
  return !altHeld && Shared::Platform::isKeyPressed(SDLK_RETURN, key, false);
}

}  // namespace

// The box is ready before the first state exists, since init() may already have to show a message.
Program::Program() {
  msgBox.init(Lang::getInstance().get("Ok"));
  msgBox.setVisible(false);
}

// Users go before what they use: the state and the retired menus are deleted while the renderer
// still stands, and the core data is released after the renderer has ended.
Program::~Program() {
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  delete programState;
  programState = nullptr;
  // A menu left for a match that failed to start lives on until now; its scene needs the renderer.
  MainMenu::releaseRetired();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  // cleanupProcessObjects() makes this call and the two core-data calls as well, but only when
  // Renderer::isEnded() is false.
  Renderer::getInstance().end();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  CoreData::getInstance().cleanup();
  CoreData::getInstance().forgetFonts();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  stopSoundThread();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
}

// With toggleFullScreen set, the display settings are left as they are and the sound is not
// started; the window, the graphics context, the core data and the renderer are set up either way.
void Program::init(Shared::Platform::WindowGl *newWindow, bool initSound, bool toggleFullScreen) {
  window = newWindow;
  if (!toggleFullScreen) applyDisplaySettings();
  // Saved games name the textures and models of their particle systems, headless too.
  Shared::Graphics::Gl::installParticleResourceQueries();

  const Config &config = Config::getInstance();
  window->setText(GameConstants::applicationName);
  // Read after applyDisplaySettings(), which may have put another size into the configuration.
  window->setSize(config.getInt("ScreenWidth"), config.getInt("ScreenHeight"));
  window->create();

  armTimers();

  // The configured log folder wins, then the user-data root. With both empty the name stays
  // relative, and "vrell.log" belongs to the working directory.
  std::string logFolder = getReadWriteDataPath(GameConstants::logsPathKey);
  if (logFolder.empty()) {
    logFolder = config.getString("UserData_Root", "");
    if (!logFolder.empty()) Shared::PlatformCommon::ensureTrailingSlash(logFolder);
  }
  Logger &logger = Logger::getInstance();
  logger.setFile(logFolder + "vrell.log");
  logger.clear();

  Lang::getInstance();
  Renderer &renderer = Renderer::getInstance();

  // OpenGL calls need a current context, so the context is made and selected before the core data
  // loads and the renderer starts.
  window->initGl(config.getInt("ColorBits"), config.getInt("DepthBits"),
                 config.getInt("StencilBits"), config.getBool("HardwareAcceleration", "false"),
                 config.getBool("FullScreenAntiAliasing", "false"),
                 config.getFloat("GammaValue", "0.0"));
  window->makeCurrentGl();

  CoreData::getInstance().load();
  renderer.init();

  if (initSound && !toggleFullScreen) {
    SoundRenderer &soundRenderer = SoundRenderer::getInstance();
    const bool initOk = soundRenderer.init(window);
    KORVANE_TRACE(SystemFlags::debugSystem, " initOk = %d\n", initOk ? 1 : 0);
    // Missing sound does not stop the start. The box raised here outlasts the first setState(),
    // which carries its visibility over to the new screen.
    if (!initOk) showMessage("Sound System could not be initialized!");
    if (soundRenderer.runningThreaded()) {
      static const std::string initThreadId = KORVANE_SITE_TAG;
      // An earlier thread is stopped in the regular way first; otherwise startSoundThread() would
      // destroy it by overwriting the pointer, and two threads must not serve one sound renderer.
      stopSoundThread();
      startSoundThread(initThreadId);
    }
  }

  NetworkInterface::setAllowGameDataSynchCheck(config.getBool("AllowGameDataSynchCheck", "false"));
  NetworkInterface::setAllowDownloadDataSynch(config.getBool("AllowDownloadDataSynch", "false"));
}

void Program::initNormal(Shared::Platform::WindowGl *newWindow) {
  init(newWindow);
  setState(new Intro(this));
}

void Program::startHostLobby(Shared::Platform::WindowGl *newWindow, bool autostart,
                             bool openNetworkSlots, bool headless) {
  init(newWindow);
  setState(new HostLobbyMainMenu(this, autostart, openNetworkSlots, headless, nullptr));
}

void Program::startHostLobbyWithSettings(Shared::Platform::WindowGl *newWindow,
                                         const GameSettings &settings) {
  init(newWindow);
  // The lobby reads the settings at its first update, long after this call.
  startSettings = std::make_unique<GameSettings>(settings);
  // The lobby gets a bare pointer, so startSettings must not be reset or replaced while that lobby
  // may still read it.
  setState(new HostLobbyMainMenu(this, true, false, false, startSettings.get()));
}

void Program::startJoinGame(Shared::Platform::WindowGl *newWindow,
                            const Shared::Platform::IpAddress &serverIp, int port) {
  init(newWindow);
  auto *mainMenu = new MainMenu(this);
  setState(mainMenu);
  // The menu gets its sub-screen only while it is still the current state. If loading it led to
  // another switch, the pointer may name a deleted object.
  if (getState() != mainMenu) return;
  mainMenu->setState(new MenuStateJoinGame(this, mainMenu, true, serverIp, port));
}

void Program::startJoinFirstLanHost(Shared::Platform::WindowGl *newWindow) {
  init(newWindow);
  auto *mainMenu = new MainMenu(this);
  setState(mainMenu);
  if (getState() != mainMenu) return;
  bool autoFindHost = true;
  mainMenu->setState(new MenuStateJoinGame(this, mainMenu, &autoFindHost));
}

void Program::startScenario(Shared::Platform::WindowGl *newWindow,
                            const std::string &scenarioName) {
  init(newWindow);
  auto *mainMenu = new MainMenu(this);
  setState(mainMenu);
  if (getState() != mainMenu) return;
  mainMenu->setState(new MenuStateScenario(
      this, mainMenu, false, Config::getInstance().getPathListForType(dfScenarios), scenarioName));
}

// The file is the one named by the caller, else the last saved one from the configuration, else
// the default file in the log folder or the user-data root. No state is set here: Game::loadGame()
// receives the program and carries on from there.
void Program::startSavedGame(Shared::Platform::WindowGl *newWindow, bool masterserverMode,
                             const std::string &fileName) {
  init(newWindow);
  std::string file = fileName;
  if (file.empty()) file = Config::getInstance().getString("LastSavedGame", "");
  if (file.empty()) {
    std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
    if (folder.empty()) folder = Config::getInstance().getString("UserData_Root", "");
    if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
    file = folder + GameConstants::savedGameDefaultFile;
  }
  std::printf("Loading saved game from [%s]\n", file.c_str());
  Game::loadGame(file, this, masterserverMode, nullptr);
}

// Only a full-screen start with a display and "AutoMaxFullScreen" on looks for another mode. The
// configured values go in by reference, and what comes back is put into the configuration, from
// which init() then sizes the window.
void Program::applyDisplaySettings() {
  Config &config = Config::getInstance();
  const bool windowed = config.getBool("Windowed");
  if (!windowed && !RuntimeFlags::headless && config.getBool("AutoMaxFullScreen", "false")) {
    int colorBits = config.getInt("ColorBits");
    int screenWidth = config.getInt("ScreenWidth");
    int screenHeight = config.getInt("ScreenHeight");
    Shared::PlatformCommon::getFullscreenVideoInfo(colorBits, screenWidth, screenHeight, true);
    config.setInt("ColorBits", colorBits);
    config.setInt("ScreenWidth", screenWidth);
    config.setInt("ScreenHeight", screenHeight);
  }
  Shared::PlatformCommon::setFullScreenFlag(!windowed);
}

// The first timer's rate of 1 gives one tick a second; the other two follow the game's rates,
// where 40 steps a second would mean one every 25 ms. The shared limit keeps a long stall from
// being repaid with an unbounded run of steps in one frame.
void Program::armTimers() {
  fpsTimer.init(1.0f, maxTimerStepsPerFrame);
  updateTimer.init(static_cast<float>(GameConstants::updateFps), maxTimerStepsPerFrame);
  updateCameraTimer.init(static_cast<float>(GameConstants::cameraFps), maxTimerStepsPerFrame);
}

// Expects that no thread is held, which its callers ensure with stopSoundThread(). The name is set
// before the start, so the running thread can be told apart in the shutdown list from its first
// moment.
void Program::startSoundThread(const std::string &uniqueId) {
  soundThreadManager = std::make_unique<SimpleTaskThread>(&SoundRenderer::getInstance(), 0,
                                                          soundTaskIntervalMs, false);
  soundThreadManager->setUniqueID(uniqueId);
  soundThreadManager->start();
}

// release() empties the member before the thread is stopped, so no stale pointer remains. While it
// is null, loopWorker() updates the sound itself.
void Program::stopSoundThread() {
  Shared::PlatformCommon::stopAndDeleteTaskThread(soundThreadManager.release());
}

// When the sound renderer does not run threaded, this only stops the old thread, and loopWorker()
// serves the sound from then on.
void Program::restartSoundThread() {
  stopSoundThread();
  if (SoundRenderer::getInstance().runningThreaded()) {
    static const std::string restartThreadId = KORVANE_SITE_TAG;
    startSoundThread(restartThreadId);
  }
}

// With takeOwnership the caller must stop and delete the thread, and this object forgets it;
// restartSoundThread() can set up a new one later. Without it the pointer is only lent and goes
// bad when the thread is stopped.
SimpleTaskThread *Program::getSoundThread(bool takeOwnership) {
  if (takeOwnership) return soundThreadManager.release();
  return soundThreadManager.get();
}

void Program::loop() {
  loopWorker();
}

void Program::loopWorker() {
  KORVANE_TRACE(SystemFlags::debugPerformance,
                " ================================= MAIN LOOP START "
                "================================= \n");
  // Done at the top of the frame and not where the failure was reported, because the switch
  // deletes the failed screen, whose own code might still be running there. It may also ask for
  // the program's end, so the quit test comes after it.
  if (firstScreenRestartPending) restartFirstScreen();
  if (quitRequested || programState == nullptr) return;
  if (!RuntimeFlags::headless) {
    if (auto *mainWindow = dynamic_cast<MainWindow *>(window)) {
      // A pending language choice is applied between two frames, not in the middle of one.
      if (mainWindow->getLanguageChosen()) {
        mainWindow->applyLanguageChoice(mainWindow->getChosenLanguage());
      }
    }
  }
  // The phases of one frame: traced on debugPerformance, and kept for "ShowPerfStats".
  const bool showPerfStats = Config::getInstance().getBool("ShowPerfStats", "false");
  // Each phase below closes with endPhase(), so its figure covers the time since the phase before
  // and not the whole frame.
  Shared::Util::ScopeTimer perf(
      showPerfStats || SystemFlags::isEnabled(SystemFlags::debugPerformance), showPerfStats);

  if (programState->isQuitRequested()) {
    // The statistics are taken while the state still exists. Leaving the game may replace that
    // state, so the frame ends here without touching it again.
    Stats endStats = programState->quitAndCollectStats();
    Game::exitGameState(this, endStats);
    return;
  }

  // Kept to notice a switch during the frame. It is only compared and not dereferenced, since the
  // switch may have deleted the object.
  ProgramState *prevState = programState;
  programState->render();
  if (perf.on()) {
    const int64_t millis = perf.endPhase();
    if (millis > 0) {
      KORVANE_TRACE_LINE_AFTER(SystemFlags::debugPerformance,
                               " programState->render took msecs: %lld ==============> MAIN LOOP "
                               "RENDERING\n",
                               static_cast<long long>(millis));
    }
    KORVANE_TIMER_KEEP_MILLIS(perf, millis, "\n");
  }

  while (programState != nullptr && updateCameraTimer.isDue()) programState->updateCamera();
  if (perf.on()) {
    const int64_t millis = perf.endPhase();
    if (millis > 0) {
      KORVANE_TRACE_LINE_AFTER(SystemFlags::debugPerformance,
                               " programState->render took msecs: %lld ==============> MAIN LOOP "
                               "CAMERA UPDATING\n",
                               static_cast<long long>(millis));
    }
    KORVANE_TIMER_KEEP_MILLIS(perf, millis, "\n");
  }

  int updateCount = 0;
  // The state is compared before the timer is asked, so steps due to the old screen are not run on
  // a new one. At 40 steps a second, a frame that took 100 ms is followed by four passes, if the
  // step limit allows them.
  while (programState == prevState && updateTimer.isDue()) {
    GraphicComponent::update();
    programState->update();
    if (perf.on()) {
      const int64_t millis = perf.endPhase();
      if (millis > 0) {
        KORVANE_TRACE(SystemFlags::debugPerformance,
                      " programState->update took msecs: %lld, updateCount = %d\n",
                      static_cast<long long>(millis), updateCount);
      }
      KORVANE_TIMER_KEEP_MILLIS(perf, millis, " updateCount: %d\n", updateCount);
    }
    // The update may have switched screens; sound and network then wait for the next frame, and
    // the loop condition ends the passes.
    if (programState == prevState) {
      // The main thread steps in when there is no sound thread or when that thread falls behind,
      // so that playback keeps being fed.
      if (soundThreadManager == nullptr || soundThreadManager->isThreadExecutionLagging()) {
        if (soundThreadManager != nullptr) {
          for (const auto type : {SystemFlags::debugSystem, SystemFlags::debugError}) {
            KORVANE_TRACE_SHORT(type,
                                " ERROR / WARNING "
                                "soundThreadManager->isThreadExecutionLagging is TRUE\n");
          }
        }
        SoundRenderer::getInstance().update();
        if (perf.on()) {
          const int64_t millis = perf.endPhase();
          if (millis > 0) {
            KORVANE_TRACE(SystemFlags::debugPerformance,
                          " SoundRenderer::getInstance().update() took msecs: %lld, "
                          "updateCount = %d\n",
                          static_cast<long long>(millis), updateCount);
          }
          KORVANE_TIMER_KEEP_MILLIS(perf, millis, " updateCount: %d\n", updateCount);
        }
      }
      // Called once per logic step and not once per frame, which ties the network to the game's
      // rate and not to the drawing speed.
      NetworkManager::getInstance().update();
      if (perf.on()) {
        const int64_t millis = perf.endPhase();
        if (millis > 0) {
          KORVANE_TRACE(SystemFlags::debugPerformance,
                        " NetworkManager::getInstance().update() took msecs: %lld, "
                        "updateCount = %d\n",
                        static_cast<long long>(millis), updateCount);
        }
        KORVANE_TIMER_KEEP_MILLIS(perf, millis, " updateCount: %d\n", updateCount);
      }
    }
    ++updateCount;
  }
  if (perf.on()) {
    const int64_t millis = perf.endPhase();
    if (millis > 0) {
      KORVANE_TRACE_LINE_AFTER(SystemFlags::debugPerformance,
                               " AFTER programState->update took msecs: %lld ==============> MAIN "
                               "LOOP BODY LOGIC, updateCount = %d\n",
                               static_cast<long long>(millis), updateCount);
    }
    KORVANE_TIMER_KEEP_MILLIS(perf, millis, "\n");
  }

  // A screen that took over during this frame gets no tick yet: setState() restarted the timers,
  // and its first second is still running.
  if (programState == prevState) {
    while (fpsTimer.isDue()) programState->tick();
    if (perf.on()) {
      const int64_t millis = perf.endPhase();
      if (millis > 0) {
        KORVANE_TRACE_LINE_AFTER(SystemFlags::debugPerformance,
                                 " programState->render took msecs: %lld ==============> MAIN "
                                 "LOOP TICKING\n",
                                 static_cast<long long>(millis));
      }
      KORVANE_TIMER_KEEP_MILLIS(perf, millis, "\n");
    }
  }

  if (perf.on()) {
    perf.printKeptIfSlow(slowFrameMillis);
    KORVANE_TRACE(SystemFlags::debugPerformance,
                  " ------------------------------- MAIN LOOP END, stats: loop took msecs: %lld "
                  "-------------------------------\n",
                  static_cast<long long>(perf.millis()));
  }
}

// Takes over the new state. The old one is deleted when cleanupOldState is set and otherwise left
// to the caller. Errors derived from std::exception do not reach the caller: they end in the
// message box, and a failed match is already gone by then, so a caller that wants to use its state
// afterwards has to check that it is still current.
void Program::setState(ProgramState *state, bool cleanupOldState) {
  // Tells the handler whether the failure came before or after programState was changed, and so
  // whether the old state still has to be dealt with.
  bool stateTaken = false;
  try {
    if (state == nullptr) throw korvane_runtime_error("There is no program state to switch to");
    // The box is set up again below to fetch its label in the current language, so its visibility
    // is saved here and put back there.
    const bool msgBoxWasVisible = msgBox.getVisible();
    // A headless run counts as showing the cursor, which skips the block that would hide it again.
    const bool cursorWasShowing =
        RuntimeFlags::headless || Shared::PlatformCommon::isCursorShowing();

    // Loading a match can take long: it gets the mouse position, the progress display starts from
    // zero, and the cursor is shown. The events are pumped around that change so that it takes
    // effect before the loading blocks the loop.
    if (Game *game = dynamic_cast<Game *>(state)) {
      int mouseX = 0;
      int mouseY = 0;
      SDL_GetMouseState(&mouseX, &mouseY);
      game->setStartXY(mouseX, mouseY);
      Logger &logger = Logger::getInstance();
      logger.setProgress(0);
      logger.setState("");
      SDL_PumpEvents();
      Shared::PlatformCommon::showCursor(true);
      SDL_PumpEvents();
      Shared::Platform::sleep(0);
    }

    // Setting the current state again reloads it, so it must not be deleted. The pointer is
    // cleared after the delete because the input methods test it for null.
    if (cleanupOldState && state != programState) {
      delete programState;
      programState = nullptr;
    }

    msgBox.init(Lang::getInstance().get("Ok"));
    msgBox.setVisible(msgBoxWasVisible);

    // The running game may have changed the rates.
    armTimers();

    // Installed before it loads, so code that asks for the current state while loading finds the
    // new one. From here on a failure leaves it in place.
    programState = state;
    stateTaken = true;
    programState->load();
    programState->init();

    // The time spent loading must not count as game time: after ten seconds at 40 steps a second,
    // 400 steps would otherwise be due before the limit applies.
    updateTimer.restart();
    updateCameraTimer.restart();
    fpsTimer.restart();

    if (!cursorWasShowing) {
      if (!Config::getInstance().getBool("No2DMouseRendering", "false")) {
        Shared::PlatformCommon::showCursor(false);
      }
      Shared::Platform::sleep(0);
      // A message carried over into the intro needs a visible cursor, so that its button can be
      // clicked.
      if (dynamic_cast<Intro *>(state) != nullptr && msgBoxWasVisible) {
        Shared::PlatformCommon::showCursor(true);
      }
    }
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, "\nError [%s]\n", e.what());
    KORVANE_TRACE(SystemFlags::debugSystem, "\nError [%s]\n", e.what());
    // Other screens stay current beneath the error box, but a match that is only partly set up
    // cannot be drawn or updated and is thrown away.
    if (Game *failedMatch = dynamic_cast<Game *>(state)) {
      discardFailedMatch(failedMatch, stateTaken, cleanupOldState, e);
      return;
    }
    // If the old state is already gone, programState is null and the delete does nothing. A null
    // new state also comes through here: programState becomes null, and loopWorker() returns early
    // until another screen is set.
    if (!stateTaken && state != programState) {
      // Whatever failed before the switch, the new state is the one to show the error over.
      if (cleanupOldState) delete programState;
      programState = state;
    }
    // Set before the message is shown, because a headless showMessage() reads it to schedule the
    // restart.
    messageBoxIsSystemError = true;
    showMessage(Shared::Platform::errorTextWithoutTrace(e).c_str());
  }
}

void Program::discardFailedMatch(Game *failedMatch, bool stateTaken, bool cleanupOldState,
                                 const std::exception &error) {
  // A switch without clean-up leaves the old state to its caller, which may be running in it.
  if (!stateTaken && cleanupOldState && programState != failedMatch) delete programState;
  // Cleared before the match is deleted, so that nothing called meanwhile reaches it and the
  // setState() below finds no old state to delete.
  programState = nullptr;
  // Its factions and units may be missing or half read: it is never updated, ticked or drawn.
  delete failedMatch;
  // The box shows the text alone (and writes it to standard error when drawn); the report with
  // the stack goes to the error log.
  writeErrorLog(error.what(), false);
  // The text is copied out before the next switch. The replacement is a menu or the first screen
  // and not a match, so if it fails too, the failure takes the message-box path and does not come
  // back here.
  const std::string message = Shared::Platform::errorTextWithoutTrace(error);
  setState(RuntimeFlags::headless ? newFirstScreen() : new MainMenu(this));
  // The box stands over the menu's root, where its Ok leaves the player.
  messageBoxIsSystemError = false;
  // With the flag off, closing the box leaves the new screen in place, and a headless server just
  // prints the text without another restart.
  showMessage(message.c_str());
}

// The caller owns the result and passes it to setState(). The headless lobby does not start a
// match by itself, opens its network slots and gets no prepared settings.
ProgramState *Program::newFirstScreen() {
  if (RuntimeFlags::headless) return new HostLobbyMainMenu(this, false, true, true, nullptr);
  return new Intro(this);
}

void Program::restartFirstScreen() {
  // Cleared before the switch, because a failed switch sets it again through showMessage(); that
  // is how the failure is recognised below.
  firstScreenRestartPending = false;
  setState(newFirstScreen());
  if (!firstScreenRestartPending) {
    failedFirstScreenRestarts = 0;
    return;
  }
  // A failure below the limit leaves the flag set, so the next frame tries again. With a limit of
  // 3, the first and second failures return here and the third ends the server; one success sets
  // the count back to zero.
  if (++failedFirstScreenRestarts < maxFailedFirstScreenRestarts) return;
  firstScreenRestartPending = false;
  std::fprintf(stderr,
               "The headless server could not start its first screen %d times in a row; it "
               "stops.\n",
               failedFirstScreenRestarts);
  // loopWorker() sees the quit request as soon as this returns and skips the rest of the frame.
  exitStatus = 1;
  quitRequested = true;
}

// A null message becomes an empty text. The box gets the text as messageBoxText() prepares it,
// while the log and the console get it unchanged.
void Program::showMessage(const char *msg) {
  const char *text = msg != nullptr ? msg : "";
  KORVANE_TRACE_SHORT(SystemFlags::debugSystem, " msg [%s]\n", text);
  msgBox.setText(messageBoxText(text));
  msgBox.setHeader(Lang::getInstance().get("Notice"));
  msgBox.setVisible(true);
  if (!RuntimeFlags::headless) return;
  std::printf("Message:\n%s\n", text);
  std::fflush(stdout);
  if (messageBoxIsSystemError) {
    // Nobody can close the box: the first screen starts again on the next frame.
    messageBoxIsSystemError = false;
    msgBox.setVisible(false);
    firstScreenRestartPending = true;
  }
}

void Program::keyDown(SDL_KeyboardEvent key) {
  if (msgBox.getVisible() && isEscapeOrPlainReturn(key)) {
    KORVANE_TRACE(SystemFlags::debugSystem, " message box closed by key %d\n",
                  static_cast<int>(key.keysym.sym));
    // Hidden before the return to the first screen, since setState() would carry a visible box
    // over to it.
    msgBox.setVisible(false);
    if (messageBoxIsSystemError) returnAfterSystemError();
  }
  // The key is passed on even when it has just closed the box; after a system error its receiver
  // is already the new first screen.
  if (programState != nullptr) programState->keyDown(key);
}

void Program::keyUp(SDL_KeyboardEvent key) {
  if (programState != nullptr) programState->keyUp(key);
}

void Program::keyPress(SDL_KeyboardEvent key) {
  if (programState != nullptr) programState->keyPress(key);
}

void Program::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  if (msgBox.getVisible()) msgBox.mouseMove(x, y);
}

// True tells the caller that the box used the click. Which button was hit does not matter, as each
// one closes it.
bool Program::messageBoxClick(int x, int y) {
  int button = -1;
  if (!msgBox.getVisible() || !msgBox.mouseClick(x, y, button)) return false;
  msgBox.setVisible(false);
  if (messageBoxIsSystemError) returnAfterSystemError();
  return true;
}

void Program::returnAfterSystemError() {
  // Cleared before the switch: if the first screen fails as well, setState() sets it again, and
  // clearing it afterwards would lose that.
  messageBoxIsSystemError = false;
  // Never back to the screen that was current before the failed switch: a switch with clean-up
  // deleted it, one without handed it to the failed state, which this switch deletes, and a
  // switch to the current state failed in that very state.
  setState(newFirstScreen());
}

// The window's own layer is drawn after the box and so lies above it. The cast leaves out a window
// of another type.
void Program::renderMessageBoxAndPopup() {
  if (msgBox.getVisible()) Renderer::getInstance().renderMessageBox(&msgBox);
  if (RuntimeFlags::headless) return;
  if (auto *mainWindow = dynamic_cast<MainWindow *>(window)) mainWindow->render();
}

// Only the window goes here; the state, the renderer and the core data stay until the destructor.
void Program::exit() {
  if (window != nullptr) window->destroy();
}

// A line that arrives while no state is set is dropped.
void Program::consoleAddLine(std::string line) {
  if (programState != nullptr) programState->consoleAddLine(line);
}

void Program::reloadUI() {
  if (programState != nullptr) programState->reloadUI();
}

}  // namespace Game
}  // namespace Vrell
