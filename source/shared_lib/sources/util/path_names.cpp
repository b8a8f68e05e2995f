#include "util/path_names.h"

#include <algorithm>

#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

std::string getLastPathComponent(const std::string &path) {
  // Trailing separators are dropped one at a time; an error names what was left to search.
  std::string rest = path;
  while (true) {
    const std::size_t pos = rest.find_last_of("/\\");
    if (pos == std::string::npos || rest.empty()) {
      throw korvane_runtime_error(formatText(KORVANE_FILE_LINE_FORMAT " pos == string::npos for [",
                                             KORVANE_SOURCE_FILE, __LINE__) +
                                  rest + "]");
    }
    if (pos + 1 < rest.size()) return rest.substr(pos + 1);
    rest.pop_back();
  }
}

std::string removeLastPathComponent(const std::string &path) {
  const std::size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(0, pos);
}

std::string removeExtension(const std::string &name) {
  const std::size_t pos = name.rfind('.');
  return pos == std::string::npos ? name : name.substr(0, pos);
}

bool isPlainFileName(const std::string &name) {
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool isPlainFolderName(const std::string &name) {
  return !name.empty() && name != "." && isPlainFileName(name) &&
         name.find("..") == std::string::npos;
}

std::string getFileExtension(const std::string &name) {
  const std::size_t pos = name.rfind('.');
  return pos == std::string::npos ? std::string() : name.substr(pos + 1);
}

std::string cutBeforeMarker(const std::string &text, const std::string &marker) {
  const std::size_t pos = text.find(marker);
  return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string replaceChar(const std::string &text, char character, char replacement) {
  std::string result = text;
  std::replace(result.begin(), result.end(), character, replacement);
  return result;
}

void copyToBuffer(char *buffer, std::size_t size, const std::string &text) {
  if (buffer == nullptr || size == 0) return;
  // Zero-filled to the end like strncpy: buffers become fixed fields of files and messages, and
  // bytes left over from earlier content must not travel with them.
  const std::size_t count = std::min(text.size(), size - 1);
  text.copy(buffer, count);
  std::fill(buffer + count, buffer + size, '\0');
}

}  // namespace Util
}  // namespace Shared
