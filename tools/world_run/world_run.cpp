// Runs a headless match for a number of world frames and prints the simulation digest every 100
// frames, so that two runs (other hand-off modes, thread counts, locales or machines) can be
// compared line by line. At frame 1 every unit is sent to the cell mirrored through the map's
// centre.
//
//   world_run <data folder> <tech tree> <tileset> <map> <faction,faction,...> <frames>
//             <threads|barrier|inline> [--units=N]
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"
#include "world_run/world_run_match.h"

namespace {

// Frames between two printed digests.
constexpr int digestPeriodFrames = 100;

// The settings of a headless run: the data folder's shipped settings file, when it has one,
// copied into a folder of the run's own that it removes, so that no user's settings are read or
// written.
class RunSettings {
 public:
  explicit RunSettings(const std::string &dataFolder) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvane-world-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("Cannot make a temporary folder");
    folder = pattern + "/";
    std::ofstream ini(folder + "vrell.ini");
    ini << std::ifstream(dataFolder + "vrell.ini").rdbuf();
    ini.clear();
    ini << "\nUserData_Root=" << folder << "user/\n"
        << "FactoryGraphics=OpenGL\nConsoleMaxLines=10\n"
        << "FogOfWarSmoothing=true\nFogOfWarSmoothingFrameSkip=3\nDayTime=1000\n";
    ini.close();
    Shared::Util::Properties::setApplicationPath(folder + "korvane");
    Vrell::Game::Config::getInstance();
    Vrell::Game::Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
    Vrell::Game::Logger::getInstance().setFile(folder + "loading.log");
    Shared::Platform::RuntimeFlags::headless = true;
  }
  ~RunSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

 private:
  std::string folder;
};

}  // namespace

int main(int argc, char **argv) {
  try {
    const KorvaneWorldRun::WorldRunOptions options =
        KorvaneWorldRun::parseWorldRunArguments(std::vector<std::string>(argv + 1, argv + argc));
    RunSettings settings(options.dataFolder);
    KorvaneWorldRun::WorldRunMatch match(options);
    std::printf("units %d\n", match.unitCount());
    for (int frame = 1; frame <= options.frames; ++frame) {
      match.step();
      if (frame == 1) match.giveMirroredMoves();
      if (frame % digestPeriodFrames == 0) {
        std::printf("frame %d digest %016" PRIx64 "\n", frame, match.digest());
        std::fflush(stdout);
      }
    }
    return EXIT_SUCCESS;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "world_run: %s\n", e.what());
    return EXIT_FAILURE;
  }
}
