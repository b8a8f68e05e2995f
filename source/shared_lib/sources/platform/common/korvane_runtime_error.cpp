#include "platform/common/korvane_runtime_error.h"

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

}  // namespace Platform
}  // namespace Shared
