#include "platform/common/korvane_runtime_error.h"

#include <algorithm>
#include <string_view>

#include "platform/common/platform_exception_handler.h"

namespace Shared {
namespace Platform {

bool disableBacktrace = false;

namespace {
std::string buildText(const std::string &message, bool noStackTrace) {
  if (noStackTrace) return message;
  return message + PlatformExceptionHandler::getStackTrace();
}
}  // namespace

korvane_runtime_error::korvane_runtime_error(const std::string &message, bool noStackTrace)
    : std::runtime_error(buildText(message, noStackTrace)), noStackTrace(noStackTrace) {}

const char *korvane_runtime_error::what() const noexcept {
  return std::runtime_error::what();
}

bool carriesStackTrace(const std::exception &cause) {
  const auto *ours = dynamic_cast<const korvane_runtime_error *>(&cause);
  if (ours == nullptr) return false;
  // A wrapper made without a trace of its own still holds the trace of the text it took over,
  // so that chains of wrappers several levels deep report one trace.
  return ours->wantStackTrace() ||
         std::string_view(ours->what()).find(stackTraceHeading) != std::string_view::npos;
}

namespace {
// A line of getStackTrace: the frame's address in hexadecimal, a space, the next column.
// A text cut to a length may end inside a frame's address: that rest counts as a frame too.
bool isFrameLine(std::string_view line) {
  const std::size_t digits = line.find_first_not_of("0123456789abcdef");
  if (digits == std::string_view::npos) return !line.empty();
  return (digits >= 8 && line[digits] == ' ') || line == "disabled...";
}
}  // namespace

std::string textWithoutStackTrace(const std::string &text) {
  // A wrapper's text may go on after the trace of the cause it took over: only the trace goes.
  const std::string_view heading = stackTraceHeading;
  std::string shown;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(heading, from)) != std::string::npos;) {
    shown.append(text, from, at - from);
    std::size_t line = at + heading.size();
    while (line < text.size()) {
      const std::size_t end = std::min(text.find('\n', line), text.size());
      if (!isFrameLine(std::string_view(text).substr(line, end - line))) break;
      line = end + 1;
    }
    from = std::min(line, text.size());
    // The heading's line break ended the message before it; a text that ends with the trace
    // ends with the message.
    if (from < text.size() || text.back() == '\n') shown += '\n';
  }
  shown.append(text, from);
  return shown;
}

std::string errorTextWithoutTrace(const std::exception &error) {
  std::string shown = textWithoutStackTrace(error.what());
  const std::size_t end = shown.find_last_not_of(" \t\r\n");
  shown.erase(end == std::string::npos ? 0 : end + 1);
  return shown;
}

}  // namespace Platform
}  // namespace Shared
