// The debug log's settings at start-up: each type's switch, the log-file names with their folder
// (the logs folder first, then the user-data root), the error log's name as it stands, the
// crash-dump folder, and what verbose mode says about it.
#include "main/debug_log_setup.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "global/config.h"
#include "global/game_constants.h"
#include "main/crash_report.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using namespace KorvaneTest;
using Shared::Util::SystemFlags;

namespace {

// Sizes the saved state and the expected arrays. The rows below list nine values in the order of
// the types, so a new type needs a value in each of them: a missing one would silently be false or
// "".
constexpr int typeCount = SystemFlags::debugTypeCount;

// The log settings, the crash-dump handler, the path cache and the verbose switch are all
// process-wide. The fixture saves the log settings and puts them back, and resets the other three
// to an empty state.
class DebugLogSetup : public testing::Test {
 protected:
  void SetUp() override {
    for (int type = 0; type < typeCount; ++type) {
      auto &settings = SystemFlags::getDebugTypeSettings(static_cast<SystemFlags::DebugType>(type));
      savedEnabled[type] = settings.enabled;
      savedNames[type] = settings.logFileName;
    }
    // A new handler for each test gives setupDebugLogging an object whose dump path it can set,
    // and no path from an earlier test remains in it.
    Vrell::Game::crashDumpHandler =
        std::make_unique<Shared::Platform::CrashDumpHandler>(".", "test", nullptr, nullptr);
  }
  // Runs after a failed assertion as well, so a test may change the shared state without cleaning
  // up. Resetting a handler that the test has already dropped does nothing.
  void TearDown() override {
    for (int type = 0; type < typeCount; ++type) {
      auto &settings = SystemFlags::getDebugTypeSettings(static_cast<SystemFlags::DebugType>(type));
      settings.enabled = savedEnabled[type];
      settings.logFileName = savedNames[type];
    }
    Vrell::Game::crashDumpHandler.reset();
    setPathCache(Vrell::Game::GameConstants::logsPathKey, "");
    Shared::Platform::RuntimeFlags::verbose = false;
  }

  // A settings store of its own, from the given file text.
  std::unique_ptr<Vrell::Game::Config> settings(const std::string &name, const std::string &text) {
    // The folder is named after the case, so the stores of different cases do not share files.
    const std::string folder = scratchDir() + "debug-log-setup/" + name + "/";
    // The main file has to be written before the store is built, because it is the one marked as
    // required; the user file is marked optional and is not created here.
    writeFile(folder + "vrell.ini", text);
    return std::make_unique<Vrell::Game::Config>(
        Vrell::Game::Config::ConfigTypes{Vrell::Game::cfgMainGame, Vrell::Game::cfgUserGame},
        Vrell::Game::Config::FileNames{folder + "vrell.ini", folder + "vrelluser.ini"},
        Vrell::Game::Config::MustExist{true, false});
  }

  // Copies the names as they stand now, indexed by type, so that one comparison covers all types.
  static std::array<std::string, typeCount> names() {
    std::array<std::string, typeCount> result;
    for (int type = 0; type < typeCount; ++type) {
      result[type] =
          SystemFlags::getDebugTypeSettings(static_cast<SystemFlags::DebugType>(type)).logFileName;
    }
    return result;
  }
  // Asks isEnabled instead of reading the settings field, so the test sees the switch through the
  // call that answers for it.
  static std::array<bool, typeCount> switches() {
    std::array<bool, typeCount> result;
    for (int type = 0; type < typeCount; ++type) {
      result[type] = SystemFlags::isEnabled(static_cast<SystemFlags::DebugType>(type));
    }
    return result;
  }

  bool savedEnabled[typeCount] = {};
  std::string savedNames[typeCount];
};

TEST_F(DebugLogSetup, NamesEachTypesFileAndTheDumpFolder) {
  const std::string logs = scratchDir() + "logs/";
  struct Case {
    const char *name;
    std::string settingsText;
    // The logs folder the path cache names, or "".
    std::string logsFolder;
    // Per type, in the types' order: system, network, performance, world synch, unit commands,
    // path finder, Lua, sound, error.
    std::array<bool, typeCount> enabled;
    std::array<std::string, typeCount> names;
    std::string dumpFolder;
  };
  // What the switches come to when the settings name none of them: the error log is on and the
  // others are off.
  const std::array<bool, typeCount> errorOnly = {false, false, false, false, false,
                                                 false, false, false, true};
  // Each name is a folder followed by a file. With "UserData_Root=C:/data" a slash is added and
  // "debug.log" gives "C:/data/debug.log"; without a file name the folder alone remains. A type's
  // own key beats the general one: "DebugLogFileSound=net.log" changes only the sound entry. The
  // error log takes neither the general name nor the folder, so it stays "" until
  // "DebugLogFileError" is set.
  const Case cases[] = {
      {"no settings", "", "", errorOnly, {"", "", "", "", "", "", "", "", ""}, ""},
      {"only a user-data root",
       "UserData_Root=C:/data\n",
       "",
       errorOnly,
       {"C:/data/", "C:/data/", "C:/data/", "C:/data/", "C:/data/", "C:/data/", "C:/data/",
        "C:/data/", ""},
       "C:/data/"},
      {"user-data root and file names",
       "UserData_Root=C:/data\nDebugLogFile=debug.log\nDebugLogFileSound=net.log\n"
       "DebugMode=true\nDebugSound=true\nDebugError=false\n",
       "",
       {true, false, false, false, false, false, false, true, false},
       {"C:/data/debug.log", "C:/data/debug.log", "C:/data/debug.log", "C:/data/debug.log",
        "C:/data/debug.log", "C:/data/debug.log", "C:/data/debug.log", "C:/data/net.log", ""},
       "C:/data/"},
      {"the logs folder wins",
       "UserData_Root=C:/data\nDebugLogFile=debug.log\nDebugLogFileNetwork=net.log\n"
       "DebugNetwork=true\nDebugPerformance=true\nDebugWorldSynch=true\nDebugUnitCommands=true\n"
       "DebugPathFinder=true\nDebugLUA=true\n",
       logs,
       {false, true, true, true, true, true, true, false, true},
       {logs + "debug.log", logs + "net.log", logs + "debug.log", logs + "debug.log",
        logs + "debug.log", logs + "debug.log", logs + "debug.log", logs + "debug.log", ""},
       logs},
      {"the error log's name stands",
       "UserData_Root=C:/data\nDebugLogFileError=errors.txt\n",
       logs,
       errorOnly,
       {logs, logs, logs, logs, logs, logs, logs, logs, "errors.txt"},
       logs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set in every row, even to "", because a logs folder left by the row before would win over
    // the user-data root.
    setPathCache(Vrell::Game::GameConstants::logsPathKey, c.logsFolder);
    const auto config = settings(c.name, c.settingsText);
    Vrell::Game::setupDebugLogging(*config, false);
    EXPECT_EQ(switches(), c.enabled);
    EXPECT_EQ(names(), c.names);
    // The dump folder follows the same choice as the log files: the logs folder if there is one,
    // otherwise the user-data root, otherwise "".
    EXPECT_EQ(Vrell::Game::crashDumpHandler->getDumpPath(), c.dumpFolder);
  }
}

TEST_F(DebugLogSetup, VerboseSaysWhatItDecidedAndTheInformationModesSkipTheReport) {
  // Has to be on before the calls below, whose output is compared in full; TearDown switches it
  // off again.
  Shared::Platform::RuntimeFlags::verbose = true;
  const auto config = settings("verbose", "UserData_Root=/srv/k/\nDebugLogFile=k.log\n");
  // The text holds the handler's address, which differs from run to run, so it is built from the
  // live pointer. This handler must therefore stay in place until both comparisons that use the
  // text are done.
  const std::string handler =
      "#1 In setting up errorHandlerPtr->set_dump_path [" +
      std::string(testing::internal::StreamableToString(
          static_cast<void *>(Vrell::Game::crashDumpHandler.get()))) +
      "]...\n#2 In setting up errorHandlerPtr->set_dump_path...\nHooking up "
      "google_breakpad::ExceptionHandler to save dmp files to [/srv/k/]...\n";
  // The number is the switch and the second bracket the file name. The root already ends in a
  // slash here, so "/srv/k/" and "k.log" join to "/srv/k/k.log" without a second one. Only the
  // error log shows 1, with an empty name.
  const std::string report =
      "--- Startup log settings are ---\ndebugSystem [0][/srv/k/k.log]\n"
      "debugNetwork [0][/srv/k/k.log]\ndebugPerformance [0][/srv/k/k.log]\n"
      "debugWorldSynch [0][/srv/k/k.log]\ndebugUnitCommands[0][/srv/k/k.log]\n"
      "debugPathFinder[0][/srv/k/k.log]\ndebugLUA [0][/srv/k/k.log]\n"
      "debugSound [0][/srv/k/k.log]\ndebugError [1][]\n";

  testing::internal::CaptureStdout();
  Vrell::Game::setupDebugLogging(*config, false);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), handler + report);

  testing::internal::CaptureStdout();
  // With true as the second argument the dump folder is still set and announced, and only the list
  // of log settings is left out.
  Vrell::Game::setupDebugLogging(*config, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), handler);

  // Dropping the handler leaves a null pointer, printed as "(nil)". The output then stops after
  // the "#1" line, since the "#2" line and the folder message belong to setting the path on a
  // handler.
  Vrell::Game::crashDumpHandler.reset();
  testing::internal::CaptureStdout();
  Vrell::Game::setupDebugLogging(*config, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "#1 In setting up errorHandlerPtr->set_dump_path [(nil)]...\n")
      << "without a crash-dump handler nothing is redirected";
}

}  // namespace
