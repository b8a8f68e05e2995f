// The one exception type of the program. Unless the thrower asks otherwise, its text carries the
// call stack of the throwing thread, so the error report shows where a fault came from.
#pragma once

#include <stdexcept>
#include <string>

namespace Shared {
namespace Platform {

// Set by the entry routine from "--disable-backtrace": error texts then carry no stack trace.
extern bool disableBacktrace;

class korvane_runtime_error : public std::runtime_error {
 public:
  explicit korvane_runtime_error(const std::string &message, bool noStackTrace = false);
  ~korvane_runtime_error() override = default;
  const char *what() const noexcept override;

  bool wantStackTrace() const { return !noStackTrace; }

 private:
  bool noStackTrace;
};

// Whether an error's text already holds a stack trace. A wrapper that takes the text over passes
// this as its noStackTrace, so that the report keeps the first trace and adds none.
bool carriesStackTrace(const std::exception &cause);

// What a player is shown of an error: its text without the stack traces that it or the causes it
// took over carry (the traces belong in the log); the text's own line ends stay.
std::string textWithoutStackTrace(const std::string &text);
// The error's text without its traces and without the line breaks and blanks at its end.
std::string errorTextWithoutTrace(const std::exception &error);

}  // namespace Platform
}  // namespace Shared
