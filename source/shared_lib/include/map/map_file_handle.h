// An open map file that closes itself, for the game's map loader, the map model's reader and
// writer and the summaries.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/win32/wide_path.h"

namespace Shared {
namespace Map {

struct MapFileCloser {
  void operator()(std::FILE *file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using MapFileHandle = std::unique_ptr<std::FILE, MapFileCloser>;

// The program's UTF-8 path in the system's form; null (errno set) when it does not open.
inline MapFileHandle openMapFile(const std::string &path, const char *mode) {
  return MapFileHandle(std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), mode));
}

}  // namespace Map
}  // namespace Shared
