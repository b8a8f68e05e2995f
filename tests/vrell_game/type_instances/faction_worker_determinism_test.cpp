// Determinism with the faction workers: eight factions of 200 units play 2000 frames, the
// workers preparing each due unit's step with a stand-in path search that draws from the unit's
// generator and its faction's caches. Every run, in both hand-off modes and in another process,
// must give the same call log and the same digest of the final state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "faction_worker_support.h"
#include "match_kit/map_builder.h"
#include "support/scripted_match.h"
#include "util/format.h"

namespace {

using namespace FactionWorkerTest;
using Shared::Platform::MasterSlaveThreadController;

constexpr int factionCount = 8;
constexpr int unitsPerFaction = 200;
constexpr int frameCount = 2000;
// The thread sanitizer slows every access tenfold: there two runs (one per mode) show the races,
// and the other process, which shows nothing about them, is left to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr int runCount = 2;
constexpr bool runAnotherProcess = false;
#else
constexpr int runCount = 10;
constexpr bool runAnotherProcess = true;
#endif
// The cell grid of the match: 48 x 48 cells.
constexpr int surfaceSize = 24;
// Every this many frames the main thread empties one patch, as harvesting does.
constexpr int depletionPeriodFrames = 97;
// One unit in this many marks the cells it finds as bad: their lists send every later search of
// theirs over the faction's other harvesters.
constexpr int badCellMarkers = 50;
// A unit standing at speed 100 completes a cycle every this many frames.
constexpr int cycleFrames = 40;

// What a worker's path search would do with a unit, in miniature: every call draws from the
// unit's generator and searches, fills and prunes its faction's caches, and what it finds feeds
// later calls (stuck marks, bad harvest cells). Each faction's log is written only by that
// faction's worker.
class RecordingPathUpdater : public UnitUpdater {
 public:
  explicit RecordingPathUpdater(const ResourceType *ore) : ore(ore) {}

  void updateUnitCommand(Unit *unit, int frameIndex) override {
    Faction *faction = unit->getFaction();
    const bool stuck = unit->wasStuckRecently();
    // Where the search looks from: a cell off the unit, as a path's next step would be (drawn
    // one after the other: the order of two arguments is the compiler's).
    const int dx = unit->getRandom()->randRange(-1, 1);
    const int dy = unit->getRandom()->randRange(-1, 1);
    const Vec2i from = unit->getPos() + Vec2i(dx, dy);
    faction->addCloseResourceTargetToCache(from);
    // The harvester's search and the computer player's, by turns.
    const bool harvesting = (unit->getId() + frameIndex / cycleFrames) % 2 == 0;
    const Vec2i target = harvesting
                             ? faction->findClosestResourceTargetInCache(unit, ore, frameIndex)
                             : faction->findResourceTargetNearPos(from, ore);
    if (harvesting && target.x >= 0 && unit->getId() % badCellMarkers == 0) {
      unit->addBadHarvestPos(target);
    }
    faction->addUnitToPathfindingList(unit->getId());
    logs[static_cast<std::size_t>(faction->getIndex())].push_back(Shared::Util::formatText(
        "%d %d %d %d %d %d", frameIndex, unit->getId(), stuck, harvesting, target.x, target.y));
  }

  std::array<std::vector<std::string>, factionCount> logs;

 private:
  const ResourceType *ore;
};

struct RunResult {
  std::vector<std::string> calls;
  std::string digest;
};

class FactionWorkerDeterminismTest : public RunningUnitFixture {
 protected:
  void SetUp() override {
    RunningUnitFixture::SetUp();
    // Standing at speed 100, each unit completes a cycle every 40 frames; the skill's progress
    // reads no terrain.
    knight =
        &knightType({.skills = std::string("<skill><type value=\"stop\"/><name value=\"stand\"/>"
                                           "<speed value=\"100\"/></skill>") +
                               skillXml("die", "fall", "<fade value=\"false\"/>"),
                     .commands = commandXml("stop", {"<stop-skill value=\"stand\"/>"})});
    ore = resourceType("ore");
  }

  RunResult play(bool masterMode) {
    KorvaneTest::MapBuilder(*map()).surface(surfaceSize, surfaceSize);
    for (int sx = 0; sx < surfaceSize; ++sx) {
      for (int sy = 0; sy < surfaceSize; ++sy) {
        if ((sx * 7 + sy * 3) % 5 == 0) putResource(map(), Map::toCellCoords(Vec2i(sx, sy)), ore);
      }
    }
    auto updater = std::make_unique<RecordingPathUpdater>(ore);
    RecordingPathUpdater *recorder = updater.get();
    game->fakeWorld->setUnitUpdater(std::move(updater));
    game->fakeWorld->setFrameCount(0);

    std::vector<std::unique_ptr<Faction>> owned;
    std::vector<Faction *> factions;
    std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
    const int cells = surfaceSize * cellsPerSurfaceCell;
    for (int f = 0; f < factionCount; ++f) {
      owned.push_back(std::make_unique<Faction>());
      Faction *side = owned.back().get();
      side->init(loadingFaction, ctHuman, tree.get(), game.get(), f, f, f, f == 0, false, nullptr);
      factions.push_back(side);
      workers.push_back(side->getWorkerThread());
      for (int i = 0; i < unitsPerFaction; ++i) {
        const int id = f * 1000 + i;
        Unit *unit = new Unit(id, new UnitPathBasic(), Vec2i(id * 13 % cells, id * 29 % cells),
                              knight, side, map(), 0);
        side->addUnit(unit);
        unit->setProgress(id * 7919 % Unit::progressPerCycle);
      }
    }
    const int64_t progressStep =
        factions[0]->getUnit(0)->getUpdateProgress() - factions[0]->getUnit(0)->getProgress();
    std::unique_ptr<MasterSlaveThreadController> controller;
    if (masterMode) controller = std::make_unique<MasterSlaveThreadController>(workers);

    for (int frame = 1; frame <= frameCount; ++frame) {
      game->fakeWorld->setFrameCount(frame);
      handOffFrameToFactionWorkers(factions, frame, controller.get(),
                                   factionWorkerWaitMilliseconds);
      // The main pass, in faction and unit order.
      for (Faction *side : factions) {
        side->flushWorldSynchLog();
        side->clearUnitsPathfinding();
        // The units' own update in miniature: one step of the standing skill, the cycle
        // starting over when it completes.
        for (int i = 0; i < side->getUnitCount(); ++i) {
          Unit *unit = side->getUnit(i);
          const int64_t progress = unit->getProgress() + progressStep;
          unit->setProgress(progress >= Unit::progressPerCycle ? 0 : progress);
        }
      }
      if (frame % depletionPeriodFrames == 0) deplete(factions, frame);
    }

    // The match harness's digests of every faction and unit, the caches and the call log.
    RunResult result;
    std::string state;
    for (std::size_t f = 0; f < factions.size(); ++f) {
      for (const std::string &call : recorder->logs[f]) result.calls.push_back(call);
      Faction *side = factions[f];
      state += std::to_string(KorvaneTest::factionDigest(*side)) + "\n";
      for (const auto &entry : side->getCacheResourceTargetList()) {
        state += entry.first.toString() + " " + std::to_string(entry.second) + "\n";
      }
      for (int i = 0; i < side->getUnitCount(); ++i) {
        const Unit *unit = side->getUnit(i);
        state += Shared::Util::formatText(
            "%llu %d %zu\n", static_cast<unsigned long long>(KorvaneTest::unitDigest(*unit)),
            unit->getLastStuckFrame(), unit->getBadHarvestPosList().size());
      }
    }
    result.digest = fnv1a(state + std::to_string(result.calls.size()));
    for (const std::string &call : result.calls) result.digest = fnv1a(result.digest + call);

    if (controller != nullptr) controller->clearSlaves(true);
    owned.clear();
    controller.reset();
    return result;
  }

  // The main thread empties a patch between frames and every faction forgets its cells.
  void deplete(const std::vector<Faction *> &factions, int frame) {
    const Vec2i surfacePos(frame * 11 % surfaceSize, frame * 5 % surfaceSize);
    SurfaceCell *cell = map()->getSurfaceCell(surfacePos);
    if (cell->getResource() == nullptr) return;
    cell->deleteResource();
    const Vec2i first = Map::toCellCoords(surfacePos);
    for (Faction *side : factions) {
      for (int dx = 0; dx < cellsPerSurfaceCell; ++dx) {
        for (int dy = 0; dy < cellsPerSurfaceCell; ++dy) {
          side->removeResourceTargetFromCache(first + Vec2i(dx, dy));
        }
      }
    }
  }

  static std::string fnv1a(const std::string &text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return Shared::Util::formatText("%016llx", static_cast<unsigned long long>(hash));
  }

  const UnitType *knight = nullptr;
  const ResourceType *ore = nullptr;
};

TEST_F(FactionWorkerDeterminismTest, EveryRunInBothModesGivesTheSameCallsAndDigest) {
  const RunResult first = play(false);
  ASSERT_GT(first.calls.size(), 10000u) << "the workers did prepare steps";
  for (int run = 1; run < runCount; ++run) {
    const bool masterMode = run % 2 == 1;
    const RunResult again = play(masterMode);
    ASSERT_EQ(again.calls, first.calls) << "run " << run << (masterMode ? " master" : "");
    ASSERT_EQ(again.digest, first.digest) << "run " << run;
  }

  if (!runAnotherProcess) return;
  // The same in another process.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  FILE *child = popen(("'" + program +
                       "' --gtest_also_run_disabled_tests "
                       "--gtest_filter=FactionWorkerDeterminismTest.DISABLED_PrintsTheDigest "
                       "2>/dev/null")
                          .c_str(),
                      "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
  EXPECT_EQ(pclose(child), 0) << output;
  EXPECT_THAT(output, testing::HasSubstr("digest " + first.digest + " " + first.digest + "\n"));
}

// Run by the test above in a child process.
TEST_F(FactionWorkerDeterminismTest, DISABLED_PrintsTheDigest) {
  const std::string plain = play(false).digest;
  const std::string master = play(true).digest;
  std::printf("digest %s %s\n", plain.c_str(), master.c_str());
}

}  // namespace
