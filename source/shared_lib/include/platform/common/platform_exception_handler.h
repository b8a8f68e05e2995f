// Stack-trace texts and the base of the program's crash handler.
#pragma once

#include <exception>
#include <string>

namespace Shared {
namespace Platform {

// The line that begins every stack-trace text.
constexpr const char *stackTraceHeading = "\nStack Trace:\n";

class PlatformExceptionHandler {
 public:
  virtual ~PlatformExceptionHandler() = default;

  // The handling step that runs after the crash report has been written.
  virtual void handle() = 0;
  // Handles an exception the program did not catch.
  virtual void handleException(const std::exception &e) = 0;

  // "\nStack Trace:\n" then one line per frame of the calling thread, innermost first, or
  // "disabled..." when stack traces are switched off. Never throws.
  static std::string getStackTrace();

  // Records this object as the process-wide handler and the report file name. Registers nothing
  // with the operating system: the entry routine connects the signals to handler().
  void install(const std::string &dumpFileName);

  static PlatformExceptionHandler *getInstalledHandler();
  const std::string &getDumpFileName() const { return dumpFileName; }

  // The crash filter body: writes the report (the signal and the stack) to the dump file named at
  // install, then runs the installed handler's handling step. Returns 1 (handled).
  static int handler(int signalNumber);

  // Shows the pointer and reports an exception nobody caught.
  static void reportUnhandledException(const std::exception &e);

 protected:
  std::string dumpFileName;
};

}  // namespace Platform
}  // namespace Shared
