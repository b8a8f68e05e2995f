// Runs a headless match for a number of world frames and prints the simulation digest every 100
// frames, so that two runs (other hand-off modes, thread counts, locales or machines) can be
// compared line by line. At frame 1 every unit is sent to the cell mirrored through the map's
// centre, or, with --orders=economy, the factions get their economy buildings before the first
// frame and the economy orders at frame 1 (harvest, build, train, research, morph), or, with
// --orders=skirmish, their fighters and towers before the first frame and the attack and guard
// orders at frame 1.
//
//   world_run <data folder> <tech tree> <tileset> <map> <faction,faction,...> <frames>
//             <threads|barrier|inline> [--units=N] [--orders=mirrored|economy|skirmish]
//             [--save-at=F] [--resume=<file>]
//
// --save-at=F saves the match after frame F as "korvane-world-run-F.xml" in the current folder;
// --resume=<file> continues such a save (the other arguments as for the run that saved it) up to
// the frame count, printing the digests of the frames after the saved one.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"

namespace {

// Frames between two printed digests.
constexpr int digestPeriodFrames = 100;

// A folder of the run's own for its settings, removed at the end.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvane-world-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw Shared::Platform::korvane_runtime_error("Cannot make a temporary folder");
    }
    path = pattern + "/";
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

int main(int argc, char **argv) {
  try {
    const KorvaneWorldRun::WorldRunOptions options =
        KorvaneWorldRun::parseWorldRunArguments(std::vector<std::string>(argv + 1, argv + argc));
    RunFolder folder;
    KorvaneWorldRun::useRunSettings(folder.path, options.dataFolder);
    KorvaneWorldRun::WorldRunMatch match(options);
    const bool economy = options.orders == "economy";
    const bool skirmish = options.orders == "skirmish";
    if (economy && !match.resumed()) KorvaneWorldRun::placeEconomyBuildings(match.world());
    if (skirmish && !match.resumed()) KorvaneWorldRun::placeSkirmishFighters(match.world());
    std::printf("units %d\n", match.unitCount());
    // A resumed run goes on from the saved frame; its orders were given before the save.
    for (int frame = match.world().getFrameCount() + 1; frame <= options.frames; ++frame) {
      match.step();
      if (frame == 1 && !match.resumed()) {
        if (economy) {
          KorvaneWorldRun::giveEconomyOrders(match.world());
        } else if (skirmish) {
          KorvaneWorldRun::giveSkirmishOrders(match.world());
        } else {
          match.giveMirroredMoves();
        }
      }
      // After the first frame's orders: a resumed run gives none of its own.
      if (frame == options.saveAtFrame) {
        const std::string path = "korvane-world-run-" + std::to_string(frame) + ".xml";
        match.save(path);
        std::printf("saved frame %d to %s\n", frame, path.c_str());
      }
      if (frame % digestPeriodFrames == 0) {
        std::printf("frame %d digest %016" PRIx64 "\n", frame, match.digest());
        std::fflush(stdout);
      }
    }
    return EXIT_SUCCESS;
  } catch (const std::exception &e) {
    // The message alone: the stack trace of a missing file or a bad argument helps nobody here.
    std::string text = e.what();
    const std::size_t trace = text.find(Shared::Platform::stackTraceHeading);
    if (trace != std::string::npos) text.resize(trace);
    std::fprintf(stderr, "korvane_world_run: %s\n", text.c_str());
    return EXIT_FAILURE;
  }
}
