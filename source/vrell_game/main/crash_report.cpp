#include "main/crash_report.h"

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "graphics/renderer.h"
#include "main/command_line.h"
#include "main/main_window.h"
#include "main/program.h"
#include "platform/common/fault_handlers.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/win32/message_box.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::CrashContext;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

std::unique_ptr<Shared::Platform::CrashDumpHandler> crashDumpHandler;
std::string lastRuntimeError;

namespace {

constexpr const char *dumpFileExtension = ".dmp";
constexpr const char *errorLogFileName = "error.log";
// Frames of the terminate handler and the runtime's terminate call above the thrower.
constexpr int uncaughtExceptionSkipFrames = 2;
// fatalExit logs this many calls and shows its box on the first only, so that a storm of faults
// ends with one message.
constexpr int fatalExitLoggedCalls = 5;
constexpr size_t fatalExitMessageBytes = 260;
constexpr size_t minidumpMessageChars = 8096;

std::atomic<int> fatalExitCalls{0};
std::atomic<ProcessEndFunction> processEndFunction{nullptr};

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string errorLogFolder() {
  std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
  if (!folder.empty()) return folder;
  try {
    folder = Config::getInstance().getString("UserData_Root", "");
  } catch (const std::exception &e) {
    // Without settings the report still has to go somewhere: the working folder.
    std::fprintf(stderr, "No settings for the error log's folder: %s\n", e.what());
    folder.clear();
  }
  if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  return folder;
}

// Writes the report with its header to the file; whether all of it was stored. created tells
// whether the file was opened (and so made, when it was not there).
bool writeReportTo(const std::string &file, const char *msg, bool &created) {
  std::FILE *out = std::fopen(file.c_str(), "w");
  created = out != nullptr;
  if (out == nullptr) return false;
  std::fprintf(out, "[%s] Runtime Error information:\n", localTimeText().c_str());
  std::fprintf(out, "======================================================\n");
  std::fprintf(out, "%s\n", msg != nullptr ? msg : "null");
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}

}  // namespace

void installCrashGuards(int argc, char **argv) {
  std::string minidumpId = getCrashDumpFileName();
  const std::string extension = dumpFileExtension;
  if (minidumpId.size() >= extension.size() &&
      minidumpId.compare(minidumpId.size() - extension.size(), extension.size(), extension) == 0) {
    minidumpId.erase(minidumpId.size() - extension.size());
  }
  crashDumpHandler = std::make_unique<Shared::Platform::CrashDumpHandler>(
      Shared::Platform::utf8PathToWide("."), minidumpId, minidumpCallback, nullptr);
  Shared::Platform::installFaultHandlers(
      structuredExceptionFilter, !findCommandArgument(argc, argv, "--disable-sigsegv-handler"));
}

bool minidumpCallback(const char *dumpPath, const char *minidumpId, void *, const CrashContext *,
                      bool succeeded) {
  const char *folder = dumpPath != nullptr ? dumpPath : "(null)";
  const char *id = minidumpId != nullptr ? minidumpId : "(null)";
  std::printf("\n======= In MinidumpCallback...\n");
  std::printf(
      "\n***ERROR details captured:\nCrash minidump folder: %s\nfile: %s.dmp\nSucceeded: %d\n",
      folder, id, succeeded ? 1 : 0);
  std::fflush(stdout);
  if (!RuntimeFlags::headless) {
    char text[minidumpMessageChars];
    std::snprintf(text, sizeof(text),
                  "An unhandled error was detected.\n\nA crash dump file has been created in the "
                  "folder:\n%s\nCrash dump filename is: %s.dmp",
                  folder, id);
    Shared::Platform::showMessage(text, "Unhandled error");
  }
  return succeeded;
}

void structuredExceptionFilter(CrashContext &context) {
  // The dump, its callback and the crash handler's report (which writes "error.log").
  Shared::Platform::PlatformExceptionHandler::handler(context);
  if (Shared::Platform::PlatformExceptionHandler::getInstalledHandler() == nullptr) {
    // No crash handler yet, or no longer: the report is written here.
    reportStructuredException(context, false);
  }
  fatalExit("%s", crashHeadline(context).c_str());
}

std::string crashHeadline(const CrashContext &context) {
  using Shared::Util::formatInt64;
  switch (context.kind) {
    case CrashContext::Kind::signal:
      if (context.signalNumber == SIGSEGV) {
        return std::string("Access violation. Illegal ") +
               (context.writeAccess ? "write" : "read") + " by " +
               formatInt64(static_cast<int64_t>(context.instructionAddress)) + " at " +
               formatInt64(static_cast<int64_t>(context.accessedAddress));
      }
      return "SEH exception thrown. Exception code: " + formatInt64(context.signalNumber) + " at " +
             formatInt64(static_cast<int64_t>(context.instructionAddress));
    case CrashContext::Kind::uncaughtException:
      if (context.knownType) return context.exceptionType + ":" + context.exceptionText;
      return "An exception of unknown type was thrown";
    case CrashContext::Kind::none:
      break;
  }
  return "unknown type";
}

void appendStackTrace(std::string &text, const CrashContext &context, int skipFrames) {
  text += Shared::Platform::PlatformExceptionHandler::formatCrashFrames(context, skipFrames);
}

void reportStructuredException(CrashContext &context, bool exitProcess) {
  if (crashDumpHandler != nullptr && !context.dumpWritten) crashDumpHandler->writeMinidump(context);
  if (context.kind == CrashContext::Kind::none) fatalExit("unknown type");

  std::string text = crashHeadline(context) + "\n";
  const int skipFrames =
      context.kind == CrashContext::Kind::uncaughtException ? uncaughtExceptionSkipFrames : 0;
  appendStackTrace(text, context, skipFrames);
  if (exitProcess) fatalExit("%s", text.c_str());
  writeErrorLog(text.c_str(), true);
}

void writeErrorLog(const char *msg, bool printPath) {
  const std::string path = errorLogFolder() + errorLogFileName;
  const std::string target = Shared::Platform::utf8PathToWide(path);
  // The report is rewritten with its stack right after its first save: written beside the log
  // and renamed over it, the log is never seen empty or cut short by whoever reads it meanwhile.
  const std::string written = Shared::Platform::utf8PathToWide(path + ".new");
  bool created = false;
  bool saved = writeReportTo(written, msg, created);
  if (saved) {
    // The replaced log keeps the access its owner gave it.
    struct stat kept {};
    if (::stat(target.c_str(), &kept) == 0) ::chmod(written.c_str(), kept.st_mode & 07777);
    saved = std::rename(written.c_str(), target.c_str()) == 0;
  }
  if (!saved) {
    if (created) std::remove(written.c_str());
    // A folder that takes no file beside the log may still hold a log that can be written: the
    // report goes there in place rather than nowhere.
    bool unused = false;
    saved = writeReportTo(target, msg, unused);
  }
  if (printPath) {
    std::printf(saved ? "Error saved to logfile [%s]\n" : "COULD NOT SAVE TO ERROR logfile [%s]\n",
                path.c_str());
    std::fflush(stdout);
  }
}

std::string messageBoxText(const std::string &text) {
  if (text.find(Shared::Platform::stackTraceHeading) == std::string::npos) return text;
  writeErrorLog(text.c_str(), false);
  return Shared::Platform::textWithoutStackTrace(text);
}

void fatalExit(const char *format, ...) {
  const int call = ++fatalExitCalls;
  if (call <= fatalExitLoggedCalls) {
    char buffer[fatalExitMessageBytes] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    const std::string message = std::string(buffer) + " [" + lastRuntimeError + "]";
    const std::string title = errorReportApplicationName + " fatal error";
    SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", message.c_str());
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", message.c_str());
    if (call == 1) {
      if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_WM_GrabInput(SDL_GRAB_OFF);
      }
      if (!RuntimeFlags::headless) Shared::Platform::showMessage(message, title);
    }
  }
  deleteMainProgram();
  shutDownSdlOnce();
  endProcess(1);
}

void deleteMainProgram() {
  Program *program = mainProgram;
  if (program == nullptr) return;
  mainProgram = nullptr;
  if (Renderer::getInstance().getProgram() == program) Renderer::getInstance().setProgram(nullptr);
  auto *owner = dynamic_cast<MainWindow *>(program->getWindow());
  if (owner != nullptr && owner->getProgram() == program) {
    owner->releaseProgram();
  } else {
    delete program;
  }
}

void shutDownSdlOnce() {
  if (RuntimeFlags::sdlShutDown) return;
  RuntimeFlags::sdlShutDown = true;
  // Closing the window on a lost display waits for an answer that never comes; the process's
  // end releases what is left.
  if (Shared::Platform::displayConnectionLost()) return;
  SDL_Quit();
}

void endProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (ProcessEndFunction function = processEndFunction.load()) function(status);
  _exit(status);
}

void setProcessEndFunction(ProcessEndFunction function) {
  processEndFunction.store(function);
}

}  // namespace Game
}  // namespace Vrell
