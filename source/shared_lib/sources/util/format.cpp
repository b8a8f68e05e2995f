#include "util/format.h"

#include <cstdio>

namespace Shared {
namespace Util {

std::string formatTextV(const char *format, va_list args) {
  char buffer[messageBufferSize] = {};
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  return buffer;
}

std::string formatText(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextV(format, args);
  va_end(args);
  return text;
}

}  // namespace Util
}  // namespace Shared
