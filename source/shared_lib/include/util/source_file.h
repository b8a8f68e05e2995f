// The name of a source file without its folders, as traces and error texts carry it. It points
// into the path literal itself, so it costs nothing and outlives every static destructor.
#pragma once

namespace Shared {
namespace Util {

constexpr const char *sourceFileName(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  return name;
}

}  // namespace Util
}  // namespace Shared

#define KORVANE_SOURCE_FILE (::Shared::Util::sourceFileName(__FILE__))
