// Developer tool: traces one route search of the path finder on a text grid.
//   path_trace <grid file> <unit x> <unit y> <goal x> <goal y> [size] [field]
// Cells are in fine cells (twice the grid's surface cells along each axis); field 0 is land,
// 1 air.
#include "path_trace/path_trace.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/properties.h"

namespace {

// The settings that the map and its units read, in a folder of the tool's own.
class ScratchSettings {
 public:
  ScratchSettings()
      : dir(std::filesystem::temp_directory_path() /
            ("korvane-path-trace-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "vrell.ini").string())
        << "UserData_Root=" << (dir / "user/").string() << "\n"
        << "FactoryGraphics=OpenGL\nConsoleMaxLines=10\n";
    Shared::Util::Properties::setApplicationPath((dir / "path_trace").string());
    Vrell::Game::Config::getInstance();
    Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
    Vrell::Game::Logger::getInstance();
    Shared::Platform::RuntimeFlags::headless = true;
  }
  ~ScratchSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  ScratchSettings(const ScratchSettings &) = delete;
  ScratchSettings &operator=(const ScratchSettings &) = delete;

 private:
  std::filesystem::path dir;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6 || argc > 8) {
    std::fprintf(stderr,
                 "usage: %s <grid file> <unit x> <unit y> <goal x> <goal y> [size] [field]\n",
                 argv[0]);
    return 2;
  }
  try {
    int values[6] = {0, 0, 0, 0, 1, 0};
    for (int i = 2; i < argc; ++i) {
      if (!Shared::Util::tryParseInt(argv[i], &values[i - 2])) {
        std::fprintf(stderr, "not a number: %s\n", argv[i]);
        return 2;
      }
    }
    if (values[4] < 1 || (values[5] != 0 && values[5] != 1)) {
      std::fprintf(stderr, "size must be 1 or more and field 0 (land) or 1 (air)\n");
      return 2;
    }
    const std::vector<std::string> rows = KorvaneTest::readPathGridFile(argv[1]);
    ScratchSettings settings;
    std::fputs(KorvaneTools::runPathTrace(rows, Shared::Graphics::Vec2i(values[0], values[1]),
                                          Shared::Graphics::Vec2i(values[2], values[3]), values[4],
                                          values[5])
                   .c_str(),
               stdout);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
