/*
 * Copies the debug settings into the records that SystemFlags keeps for each type, points the
 * crash-dump handler at the log folder, and passes a caught exception on to the runtime error
 * report. One table drives both the switches and the file names. Between those two steps
 * setupDebugLogging settles on a single folder, which the dumps and the log files share.
 */
#include "main/debug_log_setup.h"

#include <cstdio>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "main/crash_report.h"
#include "main/exception_handler.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/win32/wide_path.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// One row for each debug type, with the keys of its switch and its log file. The logFileKey of the
// system and error rows is not used by the naming loop: setupDebugLogging spells out those two
// keys itself, so renaming one means changing both places.
struct DebugTypeSetting {
  SystemFlags::DebugType type;
  const char *enableKey;
  const char *enableDefault;
  const char *logFileKey;
};

// In the order of the types' numbers; the main log's type first, the error type last.
constexpr DebugTypeSetting debugTypeSettings[] = {
    {SystemFlags::debugSystem, "DebugMode", "false", "DebugLogFile"},
    {SystemFlags::debugNetwork, "DebugNetwork", "false", "DebugLogFileNetwork"},
    {SystemFlags::debugPerformance, "DebugPerformance", "false", "DebugLogFilePerformance"},
    {SystemFlags::debugWorldSynch, "DebugWorldSynch", "false", "DebugLogFileWorldSynch"},
    {SystemFlags::debugUnitCommands, "DebugUnitCommands", "false", "DebugLogFileUnitCommands"},
    {SystemFlags::debugPathFinder, "DebugPathFinder", "false", "DebugLogFilePathFinder"},
    {SystemFlags::debugLUA, "DebugLUA", "false", "DebugLogFileLUA"},
    {SystemFlags::debugSound, "DebugSound", "false", "DebugLogFileSound"},
    {SystemFlags::debugError, "DebugError", "true", "DebugLogFileError"},
};
// This checks the number of rows, not their order. The names are stored by type and not by row, so
// moving a row does no harm, but a type listed twice would leave another without settings.
static_assert(sizeof(debugTypeSettings) / sizeof(debugTypeSettings[0]) ==
                  SystemFlags::debugTypeCount,
              "every debug type has its settings");

}  // namespace

void setupDebugLogging(const Config &config, bool specialOutputMode) {
  for (const DebugTypeSetting &setting : debugTypeSettings) {
    SystemFlags::getDebugTypeSettings(setting.type).enabled =
        config.getBool(setting.enableKey, setting.enableDefault);
  }

  std::string userData = config.getString("UserData_Root", "");
  // An empty folder must stay empty, so that the names joined to it below are relative to the
  // working folder.
  if (!userData.empty()) Shared::PlatformCommon::ensureTrailingSlash(userData);
  const std::string logsFolder = getReadWriteDataPath(GameConstants::logsPathKey);
  // This refers to one of the two strings above and is used down to the file names, so neither
  // string may change in between.
  const std::string &folder = logsFolder.empty() ? userData : logsFolder;

  if (RuntimeFlags::verbose) {
    std::printf("#1 In setting up errorHandlerPtr->set_dump_path [%p]...\n",
                static_cast<void *>(crashDumpHandler.get()));
  }
  // Until this point dumps go to ".", the folder that installCrashGuards gave the handler. Without
  // a handler there is nothing to move.
  if (crashDumpHandler != nullptr) {
    if (RuntimeFlags::verbose) std::printf("#2 In setting up errorHandlerPtr->set_dump_path...\n");
    const std::string dumpFolder = Shared::Platform::utf8PathToWide(folder);
    if (RuntimeFlags::verbose) {
      std::printf("Hooking up google_breakpad::ExceptionHandler to save dmp files to [%s]...\n",
                  dumpFolder.c_str());
    }
    crashDumpHandler->setDumpPath(dumpFolder);
  }

  std::string names[SystemFlags::debugTypeCount];
  const std::string mainLogFile = folder + config.getString("DebugLogFile", "");
  names[SystemFlags::debugSystem] = mainLogFile;
  for (const DebugTypeSetting &setting : debugTypeSettings) {
    if (setting.type == SystemFlags::debugSystem || setting.type == SystemFlags::debugError) {
      continue;
    }
    const std::string value = config.getString(setting.logFileKey, "");
    // With the folder "logs/" and the main file "debug.log", a type without its own file shares
    // "logs/debug.log", while one set to "net.log" writes to "logs/net.log".
    names[setting.type] = value.empty() ? mainLogFile : folder + value;
  }
  // Named as it stands: relative to the working folder, and empty when not set.
  names[SystemFlags::debugError] = config.getString("DebugLogFileError", "");
  for (const DebugTypeSetting &setting : debugTypeSettings) {
    SystemFlags::getDebugTypeSettings(setting.type).logFileName = names[setting.type];
  }

  if (!specialOutputMode && RuntimeFlags::verbose) {
    auto on = [](SystemFlags::DebugType type) { return SystemFlags::isEnabled(type) ? 1 : 0; };
    // The names are read by fixed positions 0 to 8, which relies on the types being numbered in
    // the order printed here. A new type needs its own entry in the format and in the arguments.
    std::printf(
        "--- Startup log settings are ---\ndebugSystem [%d][%s]\ndebugNetwork [%d][%s]\n"
        "debugPerformance [%d][%s]\ndebugWorldSynch [%d][%s]\ndebugUnitCommands[%d][%s]\n"
        "debugPathFinder[%d][%s]\ndebugLUA [%d][%s]\ndebugSound [%d][%s]\ndebugError [%d][%s]\n",
        on(SystemFlags::debugSystem), names[0].c_str(), on(SystemFlags::debugNetwork),
        names[1].c_str(), on(SystemFlags::debugPerformance), names[2].c_str(),
        on(SystemFlags::debugWorldSynch), names[3].c_str(), on(SystemFlags::debugUnitCommands),
        names[4].c_str(), on(SystemFlags::debugPathFinder), names[5].c_str(),
        on(SystemFlags::debugLUA), names[6].c_str(), on(SystemFlags::debugSound), names[7].c_str(),
        on(SystemFlags::debugError), names[8].c_str());
  }
}

// The call ends in a thrown std::string or an abort, so a caller that wants to go on to its own
// clean-up must catch a std::string, not a std::exception.
void reportCaughtException(const std::exception &e) {
  ExceptionHandler::handleRuntimeError(e.what(), false);
}

}  // namespace Game
}  // namespace Vrell
