// What happens when the program fails hard: the crash guards the entry installs (the crash-dump
// handler and the fault handlers), the report of a fault with its stack, "error.log", and the
// fatal exit that ends the process with status 1.
#pragma once

#include <memory>
#include <string>

#include "platform/common/crash_dump_handler.h"
#include "platform/common/platform_exception_handler.h"

namespace Vrell {
namespace Game {

// The crash-dump handler of the process; null until runWithCrashDumps creates it, deleted when
// the process ends.
extern std::unique_ptr<Shared::Platform::CrashDumpHandler> crashDumpHandler;
// The text of the last runtime error, which fatalExit's message carries.
extern std::string lastRuntimeError;

// What the entry does before the main routine: the crash-dump handler with the dump folder ".",
// then the fault handlers. "--disable-sigsegv-handler" leaves the fault signals to their default
// actions.
void installCrashGuards(int argc, char **argv);

// The crash-dump handler's completion callback: the console lines and, unless headless, the
// "Unhandled error" box. Returns succeeded.
bool minidumpCallback(const char *dumpPath, const char *minidumpId, void *context,
                      const Shared::Platform::CrashContext *crash, bool succeeded);

// The fault filter: the dump and its callback, the crash handler's report, then fatalExit with
// the fault's headline.
void structuredExceptionFilter(Shared::Platform::CrashContext &context);

// The headline of a fault: "Access violation. Illegal write by <pc> at <address>", the
// uncaught exception's type and text, or "SEH exception thrown. Exception code: <signal> at
// <pc>"; addresses and numbers in decimal.
std::string crashHeadline(const Shared::Platform::CrashContext &context);
// Appends the fault's frames from skipFrames on, one line each.
void appendStackTrace(std::string &text, const Shared::Platform::CrashContext &context,
                      int skipFrames);
// The dump (once per fault), the headline with the stack; with exitProcess fatalExit with that
// text, else "error.log" with it and its path on the console.
void reportStructuredException(Shared::Platform::CrashContext &context, bool exitProcess);

// Writes "error.log" (the logs folder, else "UserData_Root", else the working folder), replacing
// what it held; with printPath says on the console where it went.
void writeErrorLog(const char *msg, bool printPath);

// The text a message box shows of text: one that holds a stack trace has the whole of it written
// to "error.log" and shows its messages only, so that the box stays readable.
std::string messageBoxText(const std::string &text);

// The first five calls log the message with the last runtime error; the first also shows it
// (not headless). Then the program goes, SDL quits once and the process ends with status 1.
[[noreturn]] void fatalExit(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Deletes the one shell through whoever owns it (its main window, when it has one) and clears
// the process-wide pointer.
void deleteMainProgram();
// SDL_Quit, unless it already ran in this process.
void shutDownSdlOnce();

// Ends the process at once with the status, after flushing the standard streams: the error paths
// may run in a signal handler or beside threads that still use the static objects, whose
// destructors must not run under them.
[[noreturn]] void endProcess(int status);
// The tests' stand-in for the end of the process (null restores it). A stand-in that returns
// still ends the process; one that throws lets a test call an error path again.
using ProcessEndFunction = void (*)(int status);
void setProcessEndFunction(ProcessEndFunction function);

}  // namespace Game
}  // namespace Vrell
