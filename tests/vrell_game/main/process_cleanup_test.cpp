// The process's last clean-up, with the wall clock in the test's hand: the checksum thread that
// stops and the one that never does, the bounded wait for the other workers with its listing once
// a second, and the steps that run when nothing is left to wait for.
#include "main/process_cleanup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "global/process_state.h"
#include "platform/common/base_thread.h"
#include "platform/common/file_crc_pre_cache_thread.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "support/stepping_wall_clock.h"
#include "util/system_flags.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Shared::Platform::RuntimeFlags;

namespace {

// The "X - shutting down crc threads" lines of the output, in order.
std::vector<std::string> crcLines(const std::string &output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  const std::regex crcLine(R"([A-Z]+ - shutting down crc threads)");
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, crcLine)) lines.push_back(line.substr(0, line.find(' ')));
  }
  return lines;
}

// A checksum thread that neither agrees to stop nor stops until the test lets it.
class StuckPreCacheThread : public Shared::PlatformCommon::FileCRCPreCacheThread {
 public:
  ~StuckPreCacheThread() override {
    release();
    stopBeforeDestruction();
  }
  void execute() override {
    setRunningStatus(true);
    Shared::PlatformCommon::ScopedRunningStatus running(this);
    while (!released) Shared::Platform::sleep(1);
  }
  bool canShutdown(bool) override { return false; }
  void release() { released = true; }

 private:
  std::atomic<bool> released{false};
};

class CrcThreadCleanup : public testing::Test {
 protected:
  void SetUp() override { RuntimeFlags::verbose = true; }
  void TearDown() override {
    RuntimeFlags::verbose = false;
    Vrell::Game::crcPreCacheThread = nullptr;
  }
};

TEST_F(CrcThreadCleanup, AThreadThatEndsIsDeletedAndASecondCallFindsNone) {
  SteppingWallClock clock(0);
  auto *thread = new Shared::PlatformCommon::FileCRCPreCacheThread();
  thread->setTechDataPaths({});
  thread->start();
  Vrell::Game::crcPreCacheThread = thread;

  testing::internal::CaptureStdout();
  Vrell::Game::cleanupCRCThread();
  Vrell::Game::cleanupCRCThread();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(crcLines(output), (std::vector<std::string>{"START", "B", "C"})) << output;
  EXPECT_EQ(Vrell::Game::crcPreCacheThread, nullptr);
}

TEST_F(CrcThreadCleanup, AThreadThatNeverEndsIsAbandonedAfterAMinute) {
  SteppingWallClock clock(1);
  auto stuck = std::make_unique<StuckPreCacheThread>();
  stuck->start();
  Vrell::Game::crcPreCacheThread = stuck.get();

  testing::internal::CaptureStdout();
  Vrell::Game::cleanupCRCThread();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(crcLines(output), (std::vector<std::string>{"START", "D", "F"})) << output;
  EXPECT_EQ(Vrell::Game::crcPreCacheThread, nullptr) << "the pointer is dropped";
  EXPECT_TRUE(stuck->getRunningStatus()) << "and the thread left running, not deleted";
}

// A worker that ignores the quit signal until the test lets it go.
class StuckWorker : public Shared::PlatformCommon::BaseThread {
 public:
  ~StuckWorker() override {
    released = true;
    stopBeforeDestruction();
  }
  void execute() override {
    setRunningStatus(true);
    Shared::PlatformCommon::ScopedRunningStatus running(this);
    while (!released) Shared::Platform::sleep(1);
  }

 private:
  std::atomic<bool> released{false};
};

class ProcessCleanup : public ShellTest {};

TEST_F(ProcessCleanup, WithNothingLeftTheWaitEndsAtOnceAndTheChatClientLinesAreTheOuterOnes) {
  const ChildResult r = runInChild([&] {
    SteppingWallClock clock(0);
    RuntimeFlags::verbose = true;
    RuntimeFlags::headless = true;
    Vrell::Game::cleanupProcessObjects();
    for (const std::string &entry : log.take()) std::printf("log: %s\n", entry.c_str());
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#1 IRCCLient Cache SHUTDOWN\n#4 IRCCLient Cache SHUTDOWN\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("start running threads = 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("end running threads = 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Waiting for"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("log: renderer.end\nlog: coreData.cleanup\n"), std::string::npos)
      << "the renderer and the core data end" << r.out;
}

TEST_F(ProcessCleanup, AStuckWorkerIsListedOnceASecondFromTheSecondSecondToTheTenth) {
  const ChildResult r = runInChild([&] {
    // The log writer stops first, on the real clock, for good (as the clean-up stops it): the
    // stuck worker is the one to wait for.
    Shared::Util::SystemFlags::Close();
    Shared::Util::SystemFlags::SHUTDOWN_PROGRAM_MODE = true;
    SteppingWallClock clock(4);
    RuntimeFlags::headless = true;
    auto *stuck = new StuckWorker();
    stuck->setUniqueID("stuck-worker");
    stuck->start();
    while (!stuck->getHasBeginExecution()) Shared::Platform::sleep(1);
    Vrell::Game::cleanupProcessObjects();
    std::printf("clean-up returned\n");
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "Waiting for the following threads to exit [1]:\n"), 9) << r.out;
  const std::regex listed(
      R"(Thread index: 0 ptr \[0x[0-9a-f]+\] isBaseThread: 1, Name: \[stuck-worker\]\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), listed),
                          std::sregex_iterator()),
            9)
      << r.out;
  EXPECT_NE(r.out.find("clean-up returned\n"), std::string::npos);
}

}  // namespace
