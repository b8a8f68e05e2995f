#include "platform/common/file_crc_pre_cache_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "platform/common/folder_tree_checksum.h"
#include "platform/sdl/wall_clock.h"
#include "support/crc_reference.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "util/system_flags.h"

using namespace Shared::PlatformCommon;
using Shared::Util::SystemFlags;
using namespace KorvaneTest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Wall-clock seconds passing 50 times faster than real time, so that the 15-second pause before
// each worker takes 0.3 s.
int64_t fastWallClock() {
  static const Clock::time_point origin = Clock::now();
  return 1700000000 +
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count() / 20;
}

// A wall clock that stands still until a test moves it, counting how often it is read.
std::atomic<int64_t> heldClockSeconds{1700000000};
std::atomic<int> heldClockReads{0};
int64_t heldWallClock() {
  ++heldClockReads;
  return heldClockSeconds.load();
}

uint32_t referenceSum(const std::vector<std::string> &roots, const std::string &below) {
  uint32_t total = 0;
  for (const std::string &root : roots) {
    if (!fs::exists(root + below)) continue;
    for (const auto &entry : fs::recursive_directory_iterator(root + below)) {
      const std::string path = entry.path().string();
      if (entry.is_regular_file() && path.size() > 4 &&
          path.compare(path.size() - 4, 4, ".xml") == 0) {
        total += fileReferenceChecksum(entry.path().filename().string(), readFile(path));
      }
    }
  }
  return total;
}

std::string treeCacheFile(const std::vector<std::string> &roots, const std::string &search) {
  return getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(roots, search, ".xml"));
}

uint32_t cachedValue(const std::string &file) {
  uint32_t value = 0;
  EXPECT_TRUE(hasCachedFileCRCValue(file, value).first) << file;
  return value;
}

bool waitUntilStopped(BaseThread &thread, std::chrono::milliseconds limit) {
  const Clock::time_point until = Clock::now() + limit;
  while (thread.getRunningStatus()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The trees each worker was given, read from the controller's verbose lines: a worker's trees are
// listed before the line that reports its spawn.
std::vector<std::vector<std::string>> workerSplit(const std::string &output) {
  std::vector<std::vector<std::string>> workers;
  std::vector<std::string> pending;
  const std::regex line(
      "Spawning CRC thread for Tech \\[([^\\]]+)\\]|Spawning CRC thread, "
      "preCacheWorkerThreadList.size\\(\\) = (\\d+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) {
      pending.push_back((*it)[1]);
    } else {
      EXPECT_EQ(std::stoul((*it)[2]), workers.size() + 1);
      workers.push_back(pending);
      pending.clear();
    }
  }
  return workers;
}

class FileCRCPreCache : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    base = scratchDir() + "precache_" + test + "/";
    fs::create_directories(base + "cache");
    setCRCCacheFilePath(base + "cache/");
    roots = {base + "data/techs", base + "user/techs"};
    fs::create_directories(roots[0]);
    fs::create_directories(roots[1]);
  }
  void TearDown() override {
    Shared::Platform::setWallClockSource(nullptr);
    SystemFlags::VERBOSE_MODE_ENABLED = false;
    setCRCCacheFilePath("");
    Shared::Util::Checksum::clearFileCache();
  }

  void makeTech(int root, const std::string &name, bool withFactions) {
    const std::string tech = roots[root] + "/" + name + "/";
    writeFile(tech + name + ".xml", "<tech-tree>\n\t<name value=\"" + name + "\"/>\n</tech-tree>");
    if (withFactions) {
      writeFile(tech + "factions/red/red.xml", "<faction name=\"red\"/>");
      writeFile(tech + "factions/blue/units/archer/archer.xml", "<unit/> <!-- " + name + " -->");
    }
  }

  std::string base;
  std::vector<std::string> roots;
};

TEST_F(FileCRCPreCache, SplitsTreesOverWorkersDefaultPackFirstAndFillsTheCaches) {
  struct Case {
    std::vector<std::string> dataTechs, userTechs;
    std::vector<std::vector<std::string>> expectedWorkers;
  } cases[] = {
      // Seven names (tarnholm in both roots counts once): 3, 3 and 1.
      {{"alpha", "beta", "gamma", "tarnholm", "zeta"},
       {"delta", "epsilon", "tarnholm"},
       {{"tarnholm", "alpha", "beta"}, {"delta", "epsilon", "gamma"}, {"zeta"}}},
      // Two names: two workers of one each and no third.
      {{"north"}, {"south"}, {{"north"}, {"south"}}},
  };
  Shared::Platform::setWallClockSource(fastWallClock);
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  int index = 0;
  for (const Case &c : cases) {
    const std::string caseRoot = base + "case" + std::to_string(index++) + "/";
    roots = {caseRoot + "data/techs", caseRoot + "user/techs"};
    std::map<std::string, bool> techs;
    for (std::size_t i = 0; i < c.dataTechs.size(); ++i) {
      makeTech(0, c.dataTechs[i], i % 2 == 0);
      techs[c.dataTechs[i]] = true;
    }
    for (const std::string &name : c.userTechs) {
      makeTech(1, name, true);
      techs[name] = true;
    }
    // A stale but still trusted cache file: the pre-cache computes afresh and replaces it.
    writeFile(treeCacheFile(roots, "/" + c.expectedWorkers[0][0] + "/*"),
              std::to_string(time(nullptr) + 999999) + ",12345," +
                  std::to_string(time(nullptr) + 999999));

    FileCRCPreCacheThread controller;
    controller.setTechDataPaths(roots);
    controller.setDefaultTechPack("tarnholm");
    ::testing::internal::CaptureStdout();
    controller.start();
    const bool stopped = waitUntilStopped(controller, std::chrono::seconds(30));
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stopped);
    EXPECT_NE(output.find("CRC Controller thread START"), std::string::npos);

    EXPECT_EQ(workerSplit(output), c.expectedWorkers) << output;
    for (const auto &tech : techs) {
      const std::string &name = tech.first;
      const uint32_t expected = referenceSum(roots, "/" + name);
      EXPECT_NE(expected, 0u);
      EXPECT_EQ(cachedValue(treeCacheFile(roots, "/" + name + "/*")), expected) << name;
      EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(roots, "/" + name + "/*", ".xml", nullptr),
                expected);
      for (const char *faction : {"red", "blue"}) {
        const std::string search = "/" + name + "/factions/" + faction + "/*";
        if (fs::exists(roots[0] + "/" + name + "/factions") ||
            fs::exists(roots[1] + "/" + name + "/factions")) {
          EXPECT_EQ(cachedValue(treeCacheFile(roots, search)),
                    referenceSum(roots, "/" + name + "/factions/" + faction));
        } else {
          EXPECT_FALSE(fs::exists(treeCacheFile(roots, search))) << name;
        }
      }
    }
  }
}

TEST_F(FileCRCPreCache, QuitDuringTheFirstPauseSpawnsNoWorker) {
  makeTech(0, "tarnholm", true);
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  FileCRCPreCacheThread controller;
  controller.setTechDataPaths(roots);
  ::testing::internal::CaptureStdout();
  controller.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point quitAt = Clock::now();
  controller.signalQuit();
  const bool stopped = waitUntilStopped(controller, std::chrono::seconds(5));
  const auto took = Clock::now() - quitAt;
  const std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(stopped);
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_TRUE(workerSplit(output).empty()) << output;
  EXPECT_FALSE(fs::exists(treeCacheFile(roots, "/tarnholm/*")));
}

TEST_F(FileCRCPreCache, QuitReachesRunningWorkersAndLaterOnesNeverStart) {
  // Enough trees for three workers, each started one pause after the one before. The clock
  // stands still but for one step past the first pause, so however slowly the machine runs,
  // exactly one worker starts: the second pause begins at the moved clock and never ends.
  for (const char *name : {"a1", "a2", "b1", "b2", "c1", "c2"}) makeTech(0, name, true);
  heldClockSeconds = 1700000000;
  heldClockReads = 0;
  Shared::Platform::setWallClockSource(heldWallClock);
  auto controller = std::make_unique<FileCRCPreCacheThread>();
  controller->setTechDataPaths(roots);
  controller->start();
  const Clock::time_point until = Clock::now() + std::chrono::seconds(20);
  // Read many times over, the clock has certainly given the first pause its start.
  while (heldClockReads < 20 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(heldClockReads.load(), 20);
  heldClockSeconds += 16;  // one second past the 15 s pause
  while (!fs::exists(treeCacheFile(roots, "/a1/*")) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(fs::exists(treeCacheFile(roots, "/a1/*")));
  controller.reset();  // signals quit, waits for the controller and its workers
  for (const char *later : {"/b1/*", "/b2/*", "/c1/*", "/c2/*"}) {
    EXPECT_FALSE(fs::exists(treeCacheFile(roots, later))) << later;
  }
}

TEST_F(FileCRCPreCache, NoTechTreesEndsAtOnce) {
  Shared::Platform::setWallClockSource(fastWallClock);
  FileCRCPreCacheThread controller;
  controller.setTechDataPaths({base + "missing/techs"});
  const Clock::time_point started = Clock::now();
  controller.start();
  ASSERT_TRUE(waitUntilStopped(controller, std::chrono::seconds(5)));
  // Well inside the first pause before a worker (0.3 s on this clock).
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(250));
  EXPECT_TRUE(controller.canShutdown(true));
}

}  // namespace
