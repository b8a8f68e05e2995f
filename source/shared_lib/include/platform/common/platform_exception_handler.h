// Stack-trace texts, what the crash path knows of a fault, and the base of the program's crash
// handler.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace Shared {
namespace Platform {

// The line that begins every stack-trace text.
constexpr const char *stackTraceHeading = "\nStack Trace:\n";

// The frames a crash report keeps; deeper frames are left out.
constexpr int maxCrashFrames = 128;

// One fault as the crash path sees it: a fault signal with what its context tells, or a C++
// exception that nobody caught. Filled inside a signal handler, so it allocates nothing there:
// the exception texts are only set outside one.
struct CrashContext {
  enum class Kind { none, signal, uncaughtException };
  Kind kind = Kind::none;

  // Kind::signal.
  int signalNumber = 0;
  // The faulting instruction (from the register context) and the address it touched.
  uintptr_t instructionAddress = 0;
  uintptr_t accessedAddress = 0;
  // The page-fault error code's write bit: the instruction wrote.
  bool writeAccess = false;

  // Kind::uncaughtException: the thrown object's type (demangled) and text when it derives from
  // std::exception; knownType false for any other thrown type.
  bool knownType = false;
  std::string exceptionType;
  std::string exceptionText;

  // The stack of the fault, innermost first: for a signal from the faulting instruction on, for
  // an exception from the terminate handler on.
  void *frames[maxCrashFrames] = {};
  int frameCount = 0;

  // Set once the crash dump of this fault is on disk, so that it is written only once.
  bool dumpWritten = false;
};

class PlatformExceptionHandler {
 public:
  // Stops being the installed handler.
  virtual ~PlatformExceptionHandler();

  // The handling step that runs after the crash report has been written.
  virtual void handle() = 0;
  // The same for a fault whose context is known; by default the step without it.
  virtual void handle(const CrashContext &context);
  // Handles an exception the program did not catch.
  virtual void handleException(const std::exception &e) = 0;

  // "\nStack Trace:\n" then one line per frame of the calling thread, innermost first, or
  // "disabled..." when stack traces are switched off. Never throws.
  static std::string getStackTrace();
  // The fault's frames from skipFrames on, one line each: the program counter in decimal, "|",
  // the module's path and "|" (or "Unknown module|"), the symbol with "()" (or "Unknown
  // function"), "|" and "\n"; the source file and line are not known here.
  static std::string formatCrashFrames(const CrashContext &context, int skipFrames);

  // Records this object as the process-wide handler and the report file name. Registers nothing
  // with the operating system: the entry routine connects the signals to handler().
  void install(const std::string &dumpFileName);

  static PlatformExceptionHandler *getInstalledHandler();
  const std::string &getDumpFileName() const { return dumpFileName; }
  // The crash dump this process wrote, through the installed crash-dump handler or to the file
  // named at install, when it is still on disk; empty when there is none to name.
  std::string getWrittenDumpFile() const;

  // The crash filter body: writes the report (the signal and the stack) to the dump file named at
  // install, then runs the installed handler's handling step. Returns 1 (handled).
  static int handler(int signalNumber);
  // The same for a fault with its context: the dump goes through the installed crash-dump
  // handler (its folder and name) when there is one, else to the file named at install; then the
  // installed handler's handling step with the context. Returns 1 (handled).
  static int handler(CrashContext &context);

  // Shows the pointer and reports an exception nobody caught.
  static void reportUnhandledException(const std::exception &e);

 protected:
  std::string dumpFileName;
  // A dump went whole to dumpFileName.
  bool dumpFileWritten = false;
};

}  // namespace Platform
}  // namespace Shared
