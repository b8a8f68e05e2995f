#include "platform/win32/wide_path.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/path_util.h"

namespace Shared {
namespace Platform {

namespace {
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

// The length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when none.
std::size_t decodeUtf8(const unsigned char *text, std::size_t size, std::size_t i,
                       char32_t &codePoint) {
  const unsigned char lead = text[i];
  std::size_t length;
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (size - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (text[i + k] & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}
}  // namespace

std::string utf8PathToWide(const std::string &path) {
  return toSystemPath(path);
}

std::string widePathToUtf8(const std::string &path) {
  return toSystemPath(path);
}

wchar_t *newWideStringFromAnsi(const char *text) {
  std::vector<wchar_t> wide;
  if (text != nullptr) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const std::size_t size = std::strlen(text);
    for (std::size_t i = 0; i < size;) {
      char32_t codePoint = 0;
      const std::size_t length = bytes[i] < 0x80 ? 0 : decodeUtf8(bytes, size, i, codePoint);
      if (length == 0) {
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
