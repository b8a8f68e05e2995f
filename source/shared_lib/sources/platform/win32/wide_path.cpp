/*
 * Brings paths into forward-slash form and widens narrow text. Both path conversions run the same
 * clean-up and stay in std::string, so converting there and back adds nothing new.
 */
#include "platform/win32/wide_path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/path_util.h"
#include "platform/sdl/text_encoding.h"

namespace Shared {
namespace Platform {

namespace {
// Backslashes count as separators before doubles are folded, so a mix such as a\/b becomes a/b. A
// leading double slash shrinks to one as well.
std::string toSystemPath(const std::string &path) {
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

}  // namespace

std::string utf8PathToWide(const std::string &path) {
  return toSystemPath(path);
}

std::string widePathToUtf8(const std::string &path) {
  return toSystemPath(path);
}

// The caller owns the result and must free it with delete[]. Null gives an empty string, not a
// null pointer.
wchar_t *newWideStringFromAnsi(const char *text) {
  std::vector<wchar_t> wide;
  if (text != nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const std::size_t size = std::strlen(text);
    for (std::size_t i = 0; i < size;) {
      char32_t codePoint = 0;
      const std::size_t length =
          bytes[i] < 0x80 ? 0 : decodeUtf8Sequence(bytes, size, i, codePoint);
      if (length == 0) {
        // ASCII and bytes that start no valid UTF-8 sequence are taken by their own value, so a
        // stray 0xE9 becomes character 0xE9 and the loop still moves on.
        wide.push_back(static_cast<wchar_t>(bytes[i]));
        ++i;
      } else {
        wide.push_back(static_cast<wchar_t>(codePoint));
        i += length;
      }
    }
  }
  wchar_t *result = new wchar_t[wide.size() + 1];
  std::copy(wide.begin(), wide.end(), result);
  result[wide.size()] = L'\0';
  return result;
}

}  // namespace Platform
}  // namespace Shared
