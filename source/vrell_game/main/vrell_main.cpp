/*
 * Takes the process from its command line to its exit status. vrellMain works in stages, many of
 * which can end the program: early switches and library information, paths and settings, tool
 * modes without a window, then the shell with its window, the start mode, the main loop and the
 * shutdown. The stages share process-wide state such as RuntimeFlags, mainProgram and
 * crcPreCacheThread, and later ones read what earlier ones set, so their order matters. Exceptions
 * thrown from the path setup onwards are sorted by type in handleMainRoutineError.
 */
#include "main/vrell_main.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "facilities/graphic_component.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "main/command_line.h"
#include "main/custom_paths.h"
#include "main/debug_log_setup.h"
#include "main/exception_handler.h"
#include "main/headless_console.h"
#include "main/host_lobby_start.h"
#include "main/main_window.h"
#include "main/map_list_check.h"
#include "main/model_conversion.h"
#include "main/navtive_language_name_list_cache_generator.h"
#include "main/process_cleanup.h"
#include "main/program.h"
#include "main/saved_game_option.h"
#include "main/settings_report.h"
#include "main/startup.h"
#include "main/tech_validation.h"
#include "main/tool_modes.h"
#include "main/version_info.h"
#include "platform/common/file_crc_pre_cache_thread.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/simple_threads.h"
#include "platform/common/video_mode.h"
#include "platform/posix/socket.h"
#include "platform/posix/socket_manager.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::PlatformCommon::SimpleTaskThread;
using Shared::Util::SystemFlags;

namespace {

// How long the sound fades out at shutdown until the setting "ShutdownFadeSoundMilliseconds" is
// read.
constexpr int64_t defaultShutdownFadeSoundMillis = 1000;

// The positions of a hosted game; the UPnP side maps one file-transfer port for each.
constexpr int hostedGamePlayerSlots = 8;

// Deleter that lets a unique_ptr own a worker thread: a reset, an early return or an exception
// then goes through stopAndDeleteTaskThread instead of a plain delete. A unique_ptr does not call
// it for a null pointer.
struct TaskThreadStopper {
  void operator()(SimpleTaskThread *thread) const {
    Shared::PlatformCommon::stopAndDeleteTaskThread(thread);
  }
};

// Between two looks at the fade stopwatch at shutdown.
constexpr int shutdownFadePollMillis = 10;

bool hasOption(int argc, char **argv, const char *option) {
  return findCommandArgument(argc, argv, option);
}

// "--headless-server-mode" and its optional list: "exit", "vps" and "lan", each compared exactly.
void applyHeadlessOption(int argc, char **argv) {
  if (!hasOption(argc, argv, "--headless-server-mode")) return;
  RuntimeFlags::headless = true;
  const std::vector<std::string> pieces =
      getCommandArgumentPieces(argc, argv, "--headless-server-mode");
  // Without a list the server still runs headless, with console input, network mode and quitting
  // after a game left as they were.
  if (!hasCommandArgumentValue(pieces)) return;
  // The items may come in any order and combination; one that matches none of the three names is
  // passed over without a message.
  for (const std::string &item : getCommandArgumentList(pieces)) {
    if (item == "exit") {
      std::printf("Forcing quit after game has completed [%s]\n", item.c_str());
      setQuitAfterGame(true);
    } else if (item == "vps") {
      std::printf("Disabled reading from console [%s]\n", item.c_str());
      disableHeadlessConsole = true;
    } else if (item == "lan") {
      std::printf("Forcing local LAN mode [%s]\n", item.c_str());
      setGameFlag(gameFlagLanOnly);
    }
  }
}

// Every argument must begin with a known option; each one that does not is reported.
bool reportInvalidArguments(int argc, char **argv) {
  bool foundInvalid = false;
  // Starts at 1 because argv[0] is the program itself, and goes on after a bad argument so that
  // one run reports them all.
  for (int index = 1; index < argc; ++index) {
    if (!isKnownCommandArgument(argv[index])) {
      std::printf("\nInvalid argument: %s", argv[index]);
      foundInvalid = true;
    }
  }
  return foundInvalid;
}

void notifyStartupStep(const char *step) {
  // Without an observer the startup steps go unreported and nothing else changes.
  if (startupStepObserver != nullptr) startupStepObserver(step);
}

// Written by the signal handler and polled by runMainLoop, hence the volatile sig_atomic_t. 0
// means that no signal has come, since real signal numbers are positive.
volatile std::sig_atomic_t stopSignalNumber = 0;

// Stores the number and does nothing more, because few operations are allowed inside a signal
// handler. The actual shutdown happens in normal code once the loop sees the value.
void noteStopSignal(int number) {
  stopSignalNumber = number;
}

// While the headless server's loop runs, Ctrl+C and SIGTERM end the loop as "quit" does: ended by
// the signal itself, the server would vanish without closing its lobby or match, and its clients
// would only see the connection drop. Outside the loop a signal does what it did before.
class StopSignals {
 public:
  StopSignals() {
    // Cleared before the handlers go in: a number left from an earlier loop would end the new one
    // on its first pass.
    stopSignalNumber = 0;
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    // The former action of numbers[i] is kept in previous[i], so both arrays must have the same
    // length and order for the destructor to put the right one back.
    for (std::size_t i = 0; i < numbers.size(); ++i) sigaction(numbers[i], &action, &previous[i]);
  }
  ~StopSignals() {
    for (std::size_t i = 0; i < numbers.size(); ++i) sigaction(numbers[i], &previous[i], nullptr);
  }
  // A copy would restore the former actions a second time, possibly while the other object should
  // still be catching signals.
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

 private:
  static constexpr std::array<int, 2> numbers = {SIGINT, SIGTERM};
  std::array<struct sigaction, 2> previous{};
};

}  // namespace

StartupStepObserver startupStepObserver = nullptr;

void runMainLoop(Program &program) {
  // Console commands belong to the headless server; its "vps" item turns them off, for instance
  // where no terminal is attached to standard input.
  const bool readConsole = RuntimeFlags::headless && !disableHeadlessConsole;
  HeadlessConsole console(STDIN_FILENO);
  if (!disableHeadlessConsole) console.flush();
  if (RuntimeFlags::headless) std::printf("Headless server is now running...\n");
  // Optional, so that a game with a window keeps its signal actions untouched. When filled, it
  // lives until the function returns, so the handlers are still in place while the closing
  // messages are printed.
  std::optional<StopSignals> stopSignals;
  if (RuntimeFlags::headless) stopSignals.emplace();

  // A quit request is tested first, so handleEvent is not called again once the program has asked
  // to end.
  while (!program.isQuitRequested() && Shared::Platform::Window::handleEvent()) {
    // The signal is looked at once per pass: one that arrives inside program.loop() takes effect
    // after that call has returned and the events have been handled.
    if (stopSignalNumber != 0) break;
    if (readConsole && console.isOpen()) {
      std::string command;
      if (console.readLine(command)) {
        std::printf("server command [%s]\n", command.c_str());
        // Leaves before another program.loop(). Other commands are echoed and have no further
        // effect here.
        if (command == "quit") break;
      }
    }
    program.loop();
  }

  if (RuntimeFlags::headless) std::printf("\nHeadless server is about to quit...\n");
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " starting normal application shutdown\n",
                KORVANE_LOCATION_ARGS);
  }
}

// Rethrows the stored exception to let the catch clauses pick the report that fits its type. The
// clauses cover the same four types as those at the end of vrellMain, so a type added there needs
// a clause here too; any other type would leave this function again.
void handleMainRoutineError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    // Its text carries its own stack trace.
    reportCaughtException(e);
  } catch (const std::exception &e) {
    // The exception_ptr keeps the thrown object alive, so the text behind e.what() stays valid
    // during the call.
    ExceptionHandler::handleRuntimeError(e.what(), true);
  } catch (const char *e) {
    ExceptionHandler::handleRuntimeError(e, true);
  } catch (const std::string &e) {
    ExceptionHandler::handleRuntimeError(e.c_str(), true);
  }
}

// Runs the whole program and gives its exit status: 2 after the help text, the status of a stage
// that ends the run, 0 after most information modes, or the shell's own status after the main
// loop. Whatever must be stopped or destroyed on the way out is held by locals declared before the
// try block, so early returns clean up as well.
int vrellMain(int argc, char **argv) {
  // Early switches: the ones that everything after them reads.
  RuntimeFlags::verbose = false;
  SystemFlags::VERBOSE_MODE_ENABLED = false;
  if (hasOption(argc, argv, "--verbose")) {
    RuntimeFlags::verbose = true;
    SystemFlags::VERBOSE_MODE_ENABLED = true;
  }
  applyHeadlessOption(argc, argv);

  // Must come before the application path is set below, which is the folder of this path. argc can
  // be 0, in which case argv[0] holds no name.
  executablePath = Shared::PlatformCommon::getExecutablePath(argc > 0 ? argv[0] : "", true);
  errorReportApplicationName = GameConstants::applicationName;
  errorReportAddress = GameConstants::bugReportAddress;
  SystemFlags::threadedLoggingEnabled = false;
  Shared::Platform::disableBacktrace = false;
  crcPreCacheThread = nullptr;
  Shared::Util::Properties::setApplicationPath(
      Shared::PlatformCommon::getDirectoryFromPath(executablePath));
  Shared::Util::Properties::setGameVersion(getGameVersion());
  // One file-transfer port per player slot of a hosted game.
  Shared::Platform::ServerSocket::setMaxPlayerCount(hostedGamePlayerSlots);
  // Has to follow the assignment of false above, which would otherwise undo the switch.
  if (hasOption(argc, argv, "--disable-backtrace")) Shared::Platform::disableBacktrace = true;

  // All arguments are checked before any mode acts, so a mistyped option ends with the help and
  // status 2 instead of a half-understood run.
  const bool foundInvalidArguments = reportInvalidArguments(argc, argv);
  if (hasOption(argc, argv, "--help") || foundInvalidArguments) {
    printCommandLineHelp(argc > 0 ? argv[0] : "", foundInvalidArguments);
    return 2;
  }

  // Information modes, served before any settings file is read.
  Shared::Platform::SocketManager socketManager;
  const bool informationMode = hasInformationOption(argc, argv);
  // None of these modes shows a screen to play a video on.
  if (informationMode) Shared::Graphics::VideoPlayer::setDisabled(true);
  // Normal starts show the header too, but an information mode such as "--sdl-info" prints its own
  // lines without it unless "--version" is also given.
  if (hasOption(argc, argv, "--version") || !informationMode) {
    printVersionHeader(argc > 0 ? argv[0] : "");
  }
  if (hasOption(argc, argv, "--sdl-info")) printSdlInfo();
  if (hasOption(argc, argv, "--lua-info")) printLuaInfo();
  if (hasOption(argc, argv, "--curl-info")) printCurlInfo();
  if (hasOption(argc, argv, "--xerces-info")) printXercesInfo();

  static const char *const libraryOptions[] = {"--version", "--sdl-info", "--lua-info",
                                               "--curl-info", "--xerces-info"};
  // Modes that need more of the startup than the library options do. Together with a library
  // option they keep the program running: "--version --list-maps" prints the header here and goes
  // on to list the maps, while "--version" alone ends below with 0.
  static const char *const modesAfterLibraries[] = {
      "--opengl-info",      "--validate-techtrees", "--validate-factions", "--validate-scenario",
      "--validate-tileset", "--list-maps",          "--list-techtrees",    "--list-scenarios",
      "--list-tilesets",    "--list-tutorials"};
  bool libraryMode = false;
  for (const char *option : libraryOptions)
    libraryMode = libraryMode || hasOption(argc, argv, option);
  bool laterMode = false;
  for (const char *option : modesAfterLibraries)
    laterMode = laterMode || hasOption(argc, argv, option);
  if (libraryMode && !laterMode) return 0;

  // Mod selection, before any settings file is read.
  if (const int status = applyLoadModOption(argc, argv); status != 0) return status;

  // Logging, paths, the settings and the switches they drive.
  SystemFlags::init(informationMode);
  ExceptionHandler exceptionHandler;
  exceptionHandler.install(getCrashDumpFileName());
  // Passed by reference to applyProcessSettings; an error before that call fades with this
  // default.
  int64_t shutdownFadeSoundMillis = defaultShutdownFadeSoundMillis;
  Shared::Platform::Chrono shutdownFadeSoundChrono;

  // The locals from here on are destroyed in reverse order: the language thread before the
  // generator it runs, then the sound worker, and the window last. Moving a declaration changes
  // that order.
  std::unique_ptr<MainWindow> mainWindow;
  // The sound worker, once taken from the shell: stopped however the routine ends.
  std::unique_ptr<SimpleTaskThread, TaskThreadStopper> soundThread;
  // The thread below gets a bare pointer to this object, so the generator must outlive it.
  std::unique_ptr<NavtiveLanguageNameListCacheGenerator> languageNameGenerator;
  std::unique_ptr<SimpleTaskThread, TaskThreadStopper> languageNameThread;
  // Fades the sound out while the program ends, as the normal end and the error handlers do.
  auto fadeOutSound = [&] {
    // There is no sound worker to take while no shell exists, and a headless server is not faded.
    if (RuntimeFlags::headless || mainProgram == nullptr) return;
    // Ownership moves from the shell to this function, so the worker can go on running the fade
    // after the shell has been destroyed.
    soundThread.reset(mainProgram->getSoundThread(true));
    if (soundThread == nullptr) return;
    SoundRenderer::getInstance().stopAllSounds(shutdownFadeSoundMillis);
    shutdownFadeSoundChrono.start();
  };

  try {
    // Called twice: first without a Config, because the settings folder has not been located yet,
    // then again with the loaded settings. Only this first call can end the program with a status.
    if (const int status = setupCustomPaths(argc, argv, nullptr); status != 0) return status;
    if (const int status = locateSettingsFolder(); status != 0) return status;
    Config &config = Config::getInstance();
    setupCustomPaths(argc, argv, &config);
    applyProcessSettings(config, argc, argv, shutdownFadeSoundMillis);
    notifyStartupStep(startupStepUserDataFolders);
    // Filled during the folder setup but kept until the window exists, as there is no screen yet
    // to show the message on.
    std::string unwritableHome;
    const std::string userDataRoot = setupUserDataFolders(config, &unwritableHome);
    ensurePlayerId(config);
    if (const int status = applyPortsOption(config, argc, argv); status != 0) return status;
    // Comes after the ports option has been applied to config, and ends the program before any
    // display switch is handled.
    if (hasOption(argc, argv, "--headless-server-status")) return queryHeadlessServerStatus(config);
    if (const int status = applyDisplaySwitches(config, argc, argv); status != 0) return status;
    notifyStartupStep(startupStepDebugLogging);
    setupDebugLogging(config, informationMode);
    traceStartupSettings();
    // A Config of its own, made from the two key files and separate from the main settings. In
    // this function only the settings report uses it.
    const Config &keyBindings = Config::getInstance(
        {cfgMainKeys, cfgUserKeys}, {"vrellkeys.ini", "vrelluserkeys.ini"}, {true, false});
    if (hasOption(argc, argv, "--show-ini-settings")) {
      printIniSettingsReport(argc, argv, config, keyBindings);
      return 0;
    }

    // Graphics switches, the language and the automatic test.
    applyGraphicsSwitches(config, argc, argv);
    Lang &lang = Lang::getInstance();
    std::string language;
    // Fills in language on success; the texts themselves are loaded further down.
    if (const int status = chooseLanguage(config, argc, argv, language); status != 0) {
      return status;
    }
    applyAutoTestOption(config, argc, argv);
    Renderer::getInstance();
    lang.loadLanguage(language);
    notifyStartupStep(startupStepLanguageLoaded);
    if (const int status = applyFontOptions(config, argc, argv); status != 0) return status;

    // Checksum and listing modes, served before any window exists.
    if (const std::optional<int> status = runContentToolMode(argc, argv, config)) return *status;

    // The shell, its window and the start mode with the first screen.
    if (const int status = checkWindowSize(config); status != 0) return status;
    // The unique_ptr guards the shell only until the window takes it over. The pointers program
    // and mainProgram do not own it.
    auto ownedProgram = std::make_unique<Program>();
    Program *program = ownedProgram.get();
    mainProgram = program;
    Renderer::getInstance().setProgram(program);
    if (!userDataRoot.empty()) {
      const std::string screensFolder = userDataRoot + GameConstants::screenshotsFolder;
      if (!Shared::PlatformCommon::isDirectory(screensFolder)) {
        Shared::PlatformCommon::createDirectoryPaths(screensFolder);
      }
    }
    notifyStartupStep(startupStepMainWindow);
    // From here on the window owns the shell, so program must not be used after mainWindow has
    // been reset.
    mainWindow = std::make_unique<MainWindow>(ownedProgram.release());
    Shared::Platform::Window::setNo2DMouseRendering(config.getBool("No2DMouseRendering", "false"));

    // The modes that end the program once the window exists, and a start mode's bad value.
    auto endWithWindow = [&](int status) {
      // The renderer and mainProgram let go of the shell before the window destroys it, so that
      // neither is left with a dangling pointer. The status is handed back to allow a one-line
      // return.
      Renderer::getInstance().setProgram(nullptr);
      mainProgram = nullptr;
      mainWindow.reset();
      return status;
    };
    std::string previewMap;
    // The first matching branch wins, so with both "--starthost" and "--headless-server-mode" the
    // lobby starts through this one, and a headless server ignores "--connect". Modes that are not
    // named in the chain, such as "--opengl-info", go through the normal start and end further
    // below.
    if (hasOption(argc, argv, "--starthost")) {
      program->startHostLobby(mainWindow.get(), false, true, false);
    } else if (RuntimeFlags::headless) {
      program->startHostLobby(mainWindow.get(), false, true, true);
    } else if (hasOption(argc, argv, "--autostart-lastgame")) {
      program->startHostLobby(mainWindow.get(), true, false, false);
    } else if (!hasOption(argc, argv, "--starthost") &&
               !hasOption(argc, argv, "--autostart-lastgame") &&
               hasOption(argc, argv, "--load-saved-game")) {
      program->startSavedGame(mainWindow.get(), false,
                              savedGameFileOption(argc, argv, userDataRoot));
    } else if (hasOption(argc, argv, "--preview-map")) {
      // A bad value ends the program with 1 before any lobby is started; the connect and scenario
      // branches do the same.
      if (readPreviewMapOption(argc, argv, previewMap) != 0) return endWithWindow(1);
      program->startHostLobbyWithSettings(mainWindow.get(), previewMapSettings(previewMap));
    } else if (hasOption(argc, argv, "--connect")) {
      std::string host;
      int port = 0;
      if (readConnectOption(argc, argv, host, port) != 0) return endWithWindow(1);
      // This reserved name makes the shell look for a host on the local network, and port is then
      // not used.
      if (host == "auto-connect") {
        program->startJoinFirstLanHost(mainWindow.get());
      } else {
        program->startJoinGame(mainWindow.get(), Shared::Platform::IpAddress(host), port);
      }
    } else if (!hasOption(argc, argv, "--load-saved-game") &&
               hasOption(argc, argv, "--load-scenario")) {
      std::string scenarioName;
      if (readScenarioOption(argc, argv, scenarioName) != 0) return endWithWindow(1);
      program->startScenario(mainWindow.get(), scenarioName);
    } else {
      program->initNormal(mainWindow.get());
    }
    if (!unwritableHome.empty() && !RuntimeFlags::headless) {
      program->showMessage(unwritableHome.c_str());
    }
    KORVANE_TRACE(SystemFlags::debugSystem, " OpenGL Info:\n%s\n",
                  Renderer::getInstance().getGlInfo().c_str());
    // Served this late because OpenGL can describe itself only once a context exists.
    if (hasOption(argc, argv, "--opengl-info")) {
      std::printf("%s", Renderer::getInstance().getGlInfo().c_str());
      std::printf("%s", Renderer::getInstance().getGlMoreInfo().c_str());
      return endWithWindow(0);
    }
    if (hasOption(argc, argv, "--convert-models")) return endWithWindow(convertModels(argc, argv));
    if (hasOption(argc, argv, "--validate-techtrees") ||
        hasOption(argc, argv, "--validate-factions") ||
        hasOption(argc, argv, "--validate-scenario")) {
      // Rule faults that were merely printed leave the status at 0; a fault that stops the check
      // is thrown and reaches the handlers at the end.
      validateScenarioData(argc, argv);
      return endWithWindow(0);
    }
    if (hasOption(argc, argv, "--validate-tileset")) {
      validateTilesetData(argc, argv);
      return endWithWindow(0);
    }
    gameInitialized = true;
    checkMapList();
    notifyStartupStep(startupStepContentCheck);

    if (config.getBool("PreCacheCRCThread", "true")) {
      if (RuntimeFlags::verbose) {
        std::printf(KORVANE_LOCATION_FORMAT " precache thread enabled = %d\n",
                    KORVANE_LOCATION_ARGS, 1);
      }
      const std::vector<std::string> techDataPaths = config.getPathListForType(dfTechs);
      // Kept in a process-wide pointer, so no local destructor stops this thread; the shutdown
      // below does it through cleanupCRCThread.
      crcPreCacheThread = new Shared::PlatformCommon::FileCRCPreCacheThread();
      static const std::string preCacheId = KORVANE_SITE_TAG;
      crcPreCacheThread->setUniqueID(preCacheId);
      // The paths and the default tech tree are set before start(), so the thread does not begin
      // its work without them.
      crcPreCacheThread->setTechDataPaths(techDataPaths);
      crcPreCacheThread->setDefaultTechPack(GameConstants::packTechTree);
      crcPreCacheThread->start();
      notifyStartupStep(startupStepChecksumPreCache);
    }
    if (config.getBool("PreCacheNativeLanguageNamesThread", "true") && !RuntimeFlags::headless) {
      languageNameGenerator = std::make_unique<NavtiveLanguageNameListCacheGenerator>();
      languageNameThread.reset(new SimpleTaskThread(languageNameGenerator.get(), 1, 0, false));
      static const std::string languageNamesId = KORVANE_SITE_TAG;
      languageNameThread->setUniqueID(languageNamesId);
      languageNameThread->start();
      notifyStartupStep(startupStepLanguageNames);
    }

    // Main loop and shutdown.
    notifyStartupStep(startupStepMainLoop);
    runMainLoop(*program);
    // Read now, because the shell is gone once the window has been reset.
    const int status = program->getExitStatus();
    // The fade starts before the other cleanup so that both run at the same time, which shortens
    // the wait further down.
    fadeOutSound();
    cleanupCRCThread();
    Shared::PlatformCommon::showCursor(true);
    // The thread is stopped first, since it may still be working with the generator.
    languageNameThread.reset();
    languageNameGenerator.reset();
    cleanupCRCThread();
    Renderer::getInstance().setProgram(nullptr);
    mainProgram = nullptr;
    mainWindow.reset();
    // The screens went with the window: no registry entry may outlive its widget.
    GraphicComponent::clearRegisteredComponents();
    // Null for a headless server or when the shell had no worker to give; there is then nothing to
    // wait for.
    if (soundThread != nullptr) {
      if (config.getString("FactorySound", "") != "None" &&
          !SoundRenderer::getInstance().isVolumeTurnedOff()) {
        // Waits only for what is left of the fade: with 1000 ms set and 300 ms spent on cleanup,
        // about 700 ms remain. The wait is skipped when sound is off, as nobody would hear the
        // fade.
        while (shutdownFadeSoundChrono.getMillis() <= shutdownFadeSoundMillis) {
          Shared::Platform::sleep(shutdownFadePollMillis);
        }
      }
      // Stopping the worker any earlier would cut the fade short.
      soundThread.reset();
    }
    return status;
  } catch (const Shared::Platform::korvane_runtime_error &) {
    // The fade is started before the error is reported, and there is no waiting loop on this path.
    // The lambda and the sound worker's owner are still alive here because they were declared
    // outside the try block.
    fadeOutSound();
    // current_exception gives the exception being handled, so it has to be called inside the catch
    // clause.
    handleMainRoutineError(std::current_exception());
  } catch (const std::exception &) {
    fadeOutSound();
    handleMainRoutineError(std::current_exception());
  } catch (const char *) {
    fadeOutSound();
    handleMainRoutineError(std::current_exception());
  } catch (const std::string &) {
    fadeOutSound();
    handleMainRoutineError(std::current_exception());
  }
}

}  // namespace Game
}  // namespace Vrell
