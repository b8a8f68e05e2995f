/*
 * Reports errors to the debug logs, to "error.log" and to the user, then returns, unwinds or ends
 * the process. The two handle overloads log and show a short notice and normally return.
 * handleRuntimeError saves the full text, shows it, deletes the program and throws the text as a
 * std::string, while DisplayMessage ends the process only on request. They choose between the
 * game's shell and a plain box by the process-wide mainProgram and gameInitialized. Since
 * deleteMainProgram clears that pointer, the shell must be used before it runs.
 */
#include "main/exception_handler.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "facilities/game_util.h"
#include "global/process_state.h"
#include "main/crash_report.h"
#include "main/process_cleanup.h"
#include "main/program.h"
#include "main/program_state.h"
#include "platform/common/fault_handlers.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/gl_wrap.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "platform/win32/message_box.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// Set while handleRuntimeError runs: an error raised inside it must not report over the first.
std::atomic<bool> inErrorHandler{false};

const char *const separatorLine = "\n=====================================\n";

// The message box; a headless server has none, so there the text goes to the console alone.
void showErrorText(const std::string &text) {
  if (RuntimeFlags::headless) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return;
  }
  Shared::Platform::showMessage(text);
}

// An error with no crash behind it leaves no dump: only a dump this process wrote is named.
bool crashDumpWritten() {
  // With no crash handler installed, no dump is claimed.
  const Shared::Platform::PlatformExceptionHandler *handler =
      Shared::Platform::PlatformExceptionHandler::getInstalledHandler();
  return handler != nullptr && !handler->getWrittenDumpFile().empty();
}

// Guards the uses of mainProgram for display: the pointer alone is not enough, the game must also
// have finished its initialization.
bool shellShowsErrors() {
  return mainProgram != nullptr && gameInitialized;
}

// The shell's frames while its box shows the error: the user reads it and closes it (Escape,
// Return or its button), or closes the window.
void runMessageLoop(Program &program) {
  // Drawing a frame can itself throw. Such an exception is printed and dropped here, so that
  // handleRuntimeError still reaches its clean-up and throws the first error's text.
  try {
    while (!RuntimeFlags::headless && program.isMessageShowing()) {
      if (!Shared::Platform::Window::handleEvent()) break;
      program.loop();
    }
  } catch (const std::exception &e) {
    std::printf("%s", separatorLine);
    std::printf("\n** Already in error handler exiting errror rendering, msg [%s]\n", e.what());
    std::fflush(stdout);
  } catch (...) {
    std::printf("%s", separatorLine);
    std::printf("\n** Already in error handler exiting errror rendering, msg [%s]\n",
                "unknown error");
    std::fflush(stdout);
  }
}

// The request to report a crash with its dump; without an address (a build that names none, or
// the shut-down video layer) it asks without pointing anywhere.
std::string reportRequest(const std::string &to, const std::string &address,
                          const std::string &dumpFile) {
  // With an empty address the lead-in goes too, which gives "Please report this bug, attaching the
  // generated ... file."
  const std::string where = address.empty() ? std::string() : to + address;
  return "Please report this bug" + where + ", attaching the generated " + dumpFile + " file.";
}

}  // namespace

std::string ExceptionHandler::reportText() const {
  std::string text = "#1 An error occurred and " + errorReportApplicationName + " will close.";
  if (!getWrittenDumpFile().empty()) {
    text += '\n';
    text += reportRequest(" to: ", errorReportAddress, getDumpFileName());
  }
  return text;
}

void ExceptionHandler::handle() {
  const std::string text = reportText();
  SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text.c_str());
  if (shellShowsErrors()) mainProgram->showMessage(text.c_str());
  showErrorText(text);
}

void ExceptionHandler::handle(const Shared::Platform::CrashContext &context) {
  const std::string text = reportText();
  SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", text.c_str());
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text.c_str());
  // A copy, because reportStructuredException takes a context it may change. Passing false sends
  // the report to "error.log" and returns here, except for a context of kind none, which goes to
  // fatalExit.
  Shared::Platform::CrashContext report = context;
  reportStructuredException(report, false);
  if (shellShowsErrors()) mainProgram->showMessage(text.c_str());
  showErrorText(text);
}

void ExceptionHandler::handleException(const std::exception &e) {
  reportUnhandledException(e);
}

void ExceptionHandler::handleRuntimeError(const char *msg, bool withStackTrace) {
  // exchange sets the flag and reads its old value in one step, so of two threads, or of an error
  // and one raised while it is handled, only the first gets past this point.
  if (inErrorHandler.exchange(true)) {
    std::printf("%s", separatorLine);
    std::printf("\n** Already in error handler aborting, msg [%s]\n",
                msg != nullptr ? msg : "null");
    // abort need not flush the standard streams, so the text is pushed out first.
    std::fflush(stdout);
    // An abort on purpose, not a crash to report.
    Shared::Platform::restoreDefaultSignalAction(SIGABRT);
    std::abort();
  }

  // Saved at once, before the stack trace is gathered, so the message is on disk if a later step
  // fails. The second save replaces it with the full text and prints no path, as this one already
  // did.
  writeErrorLog(msg, true);
  for (const auto type : {SystemFlags::debugError, SystemFlags::debugSystem}) {
    KORVANE_TRACE(type, " program = %p gameInitialized = %d\n", static_cast<void *>(mainProgram),
                  gameInitialized ? 1 : 0);
  }

  std::string errorText = msg != nullptr ? msg : "null";
  // No trace is added when the caller's text already has one, when backtraces are turned off, or
  // after SDL was shut down.
  if (withStackTrace && !Shared::Platform::disableBacktrace && !RuntimeFlags::sdlShutDown) {
    errorText += Shared::Platform::PlatformExceptionHandler::getStackTrace();
    SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", errorText.c_str());
  }
  writeErrorLog(errorText.c_str(), false);
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", errorText.c_str());

  if (shellShowsErrors()) {
    Program &program = *mainProgram;
    if (ProgramState *state = program.getState()) state->setForcedMouseRender(true);
    program.showMessage(errorText.c_str());
    // Frames cannot be drawn without the GL entry points, so then the message is set but not
    // waited for.
    if (Shared::Platform::areGlEntryPointsLoaded()) runMessageLoop(program);
  } else {
    const bool sdlDown = RuntimeFlags::sdlShutDown;
    // After SDL was shut down, the application's name and the report address are left out of this
    // text.
    std::string text = "#2 An error occurred and " +
                       (sdlDown ? std::string() : errorReportApplicationName) +
                       " will close.\nError msg = [" + errorText + "]";
    if (crashDumpWritten()) {
      text += "\n\n";
      text += reportRequest(" to ", sdlDown ? std::string() : errorReportAddress,
                            getCrashDumpFileName());
    }
    showErrorText(text);
  }

  // This must follow the display above, which still uses the program.
  deleteMainProgram();
  if (!RuntimeFlags::headless) {
    Shared::PlatformCommon::showCursor(true);
    Shared::PlatformCommon::restoreDisplayOnExit(true);
  }
  // Stored before the throw, so that a later fatalExit can add it in brackets to its own message.
  lastRuntimeError = errorText;
  // Cleared before leaving, otherwise the next error in this process would abort instead of being
  // reported.
  inErrorHandler = false;
  // This throws a std::string, which a handler for std::exception does not catch.
  throw errorText;
}

void ExceptionHandler::DisplayMessage(const char *msg, bool exitApp) {
  const char *text = msg != nullptr ? msg : "null";
  if (RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT " msg [%s] exitApp = %d\n", KORVANE_LOCATION_ARGS, text,
                exitApp ? 1 : 0);
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " msg [%s] exitApp = %d\n", text, exitApp ? 1 : 0);

  if (shellShowsErrors()) {
    // The message is only handed to the shell; no frames are run here, so without exitApp the
    // caller's own loop has to go on.
    mainProgram->showMessage(text);
  } else {
    showErrorText(text);
  }

  if (!exitApp) return;
  SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", text);
  // The program goes first, then the process's objects, then SDL. endProcess leaves without
  // running static destructors, and a POSIX parent sees the status -1 as 255.
  deleteMainProgram();
  cleanupProcessObjects();
  shutDownSdlOnce();
  endProcess(-1);
}

}  // namespace Game
}  // namespace Vrell
