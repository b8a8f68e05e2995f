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
//
// The run ends with a summary for a person to read: per faction its living units by type, its
// resources and whether it is defeated (no living unit left).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"
#include "type_instances/faction.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "world_run/world_run_match.h"

namespace {

// Frames between two printed digests.
constexpr int digestPeriodFrames = 100;

void printSummary(const Vrell::Game::World &world) {
  std::printf("summary after frame %d\n", world.getFrameCount());
  const Vrell::Game::TechTree &techTree = *world.getTechTree();
  for (int f = 0; f < world.getFactionCount(); ++f) {
    const Vrell::Game::Faction &faction = *world.getFaction(f);
    // By type name, so that the lines read the same in every run.
    std::map<std::string, int> living;
    int livingCount = 0;
    for (int i = 0; i < faction.getUnitCount(); ++i) {
      const Vrell::Game::Unit *unit = faction.getUnit(i);
      if (!unit->isAlive()) continue;
      ++living[unit->getType()->getName()];
      ++livingCount;
    }
    std::printf("faction %d %s: %d units", f, faction.getType()->getName().c_str(), livingCount);
    const char *separator = ": ";
    for (const auto &[type, count] : living) {
      std::printf("%s%s %d", separator, type.c_str(), count);
      separator = ", ";
    }
    std::printf("\n  resources");
    separator = ": ";
    for (int r = 0; r < techTree.getResourceTypeCount(); ++r) {
      const Vrell::Game::ResourceType *type = techTree.getResourceType(r);
      const Vrell::Game::Resource *resource = faction.getResource(type);
      std::printf("%s%s %d", separator, type->getName().c_str(),
                  resource != nullptr ? resource->getAmount() : 0);
      separator = ", ";
    }
    std::printf("\n  defeated: %s\n", livingCount == 0 ? "yes" : "no");
  }
}

}  // namespace

int main(int argc, char **argv) {
  try {
    const KorvaneWorldRun::WorldRunOptions options =
        KorvaneWorldRun::parseWorldRunArguments(std::vector<std::string>(argv + 1, argv + argc));
    const KorvaneWorldRun::RunFolder folder("korvane-world-run");
    KorvaneWorldRun::useRunSettings(folder.path, options.dataFolder);
    KorvaneWorldRun::WorldRunMatch match(options);
    match.prepareOrders();
    std::printf("units %d\n", match.unitCount());
    // A resumed run goes on from the saved frame; its orders were given before the save.
    for (int frame = match.world().getFrameCount() + 1; frame <= options.frames; ++frame) {
      match.step();
      if (frame == 1) match.giveFirstFrameOrders();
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
    printSummary(match.world());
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
