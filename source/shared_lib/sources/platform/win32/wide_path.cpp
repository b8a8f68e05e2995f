#include "platform/win32/wide_path.h"

#include "platform/common/path_util.h"

namespace Shared {
namespace Platform {

std::string utf8PathToWide(const std::string &path) {
  if (path.empty()) return path;
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    const char separator = c == '\\' ? '/' : c;
    // One left-to-right pass folds every run of doubled separators.
    if (separator == '/' && !result.empty() && result.back() == '/') continue;
    result += separator;
  }
  Shared::PlatformCommon::collapseDotSegments(result);
  return result;
}

}  // namespace Platform
}  // namespace Shared
