#include "platform/common/korvane_runtime_error.h"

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
  return ours != nullptr && ours->wantStackTrace();
}

}  // namespace Platform
}  // namespace Shared
