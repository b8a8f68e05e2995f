// The game's crash handler: the report a fault ends in, the handling of every runtime error that
// reaches the main routine's top level, and the message display of components that only report.
#pragma once

#include <exception>
#include <string>

#include "platform/common/platform_exception_handler.h"

namespace Vrell {
namespace Game {

class ExceptionHandler : public Shared::Platform::PlatformExceptionHandler {
 public:
  // The "#1 An error occurred" text to the error and system logs, the shell's message box when a
  // screen is up, and the message box.
  void handle() override;
  // The same, with the fault's report written to "error.log" first.
  void handle(const Shared::Platform::CrashContext &context) override;
  void handleException(const std::exception &e) override;

  // Reports the error ("error.log", with the current stack when asked and stack traces are on),
  // shows it (in the shell and its message loop until the box is closed once a screen is up,
  // else in a message box), deletes the shell and throws the error text as a std::string for
  // the entry to end the process with. An error raised while one is handled aborts at once.
  [[noreturn]] static void handleRuntimeError(const char *msg, bool withStackTrace);
  // Shows the text (in the shell when a screen is up); with exitApp cleans up and ends the
  // process with status -1.
  static void DisplayMessage(const char *msg, bool exitApp);

  // The "#1" text; it asks for the crash dump only when this process wrote one.
  std::string reportText() const;
};

}  // namespace Game
}  // namespace Vrell
