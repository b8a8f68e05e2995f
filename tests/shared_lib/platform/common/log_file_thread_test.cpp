/*
 * Exercises the log writer that takes debug lines from a queue and writes them to disk in batches
 * on its own thread. A fake wall clock replaces the real one, so time stamps, the batch interval
 * and the stop limits can be checked without long waits. Most tests go through SystemFlags, whose
 * Close flushes the queue before the file is read; a LogFileThread made by the test itself shows
 * the batch rule and the end of its life directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/simple_threads.h"
#include "shared_lib/platform/thread_test_support.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::FakeWallClock;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::LogFileThread;
using Shared::Util::SystemFlags;

// 2001-09-09, far from the real time at which a direct write would be stamped.
constexpr int64_t queuedAt = 1000000000;

// Formats in local time, so the expectations hold in any time zone. The result has 22 characters,
// including the space after the bracket.
std::string stamp(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&time, &local);
  char text[100] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return std::string("[") + text + "] ";
}

// Splits at newlines; a newline at the end of the text adds no empty last entry.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Sends the network type to a file through the writer thread. The clock is a member, so it is
// already in place when SetUp starts the logging.
class ThreadedLogging : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemFlags::init(true);
    SystemFlagsTypeRef network = SystemFlags::getDebugTypeSettings(SystemFlags::debugNetwork);
    network.enabled = true;
    network.logFileName = logPath;
    SystemFlags::threadedLoggingEnabled = true;
    // Without the writer thread there would be no queue for the tests to observe.
    ASSERT_TRUE(SystemFlags::isLogThreadRunning());
  }
  void TearDown() override { SystemFlags::Close(); }

  using SystemFlagsTypeRef = Shared::Util::SystemFlagsType &;
  FakeWallClock clock{queuedAt};
  const std::string logPath = KorvaneTest::scratchDir() + "network.log";
};

TEST_F(ThreadedLogging, LinesKeepTheirOrderAndTheTimeTheyWereQueued) {
  for (int i = 0; i < 3; ++i) SystemFlags::handleDebug(SystemFlags::debugNetwork, "line %d\n", i);
  // The clock stands still, so no batch is due and all three lines are still queued.
  EXPECT_EQ(SystemFlags::getQueuedLogEntryCount(), 3u);
  // Makes a batch due, so the writer may take the first lines before or after the next two are
  // queued. Order and stamps must be the same either way.
  clock.advance(100);
  for (int i = 3; i < 5; ++i) SystemFlags::handleDebug(SystemFlags::debugNetwork, "line %d\n", i);

  SystemFlags::Close();
  EXPECT_FALSE(SystemFlags::isLogThreadRunning());
  const std::vector<std::string> expected = {"Starting Korvane logging for type: 1",
                                             stamp(queuedAt) + "line 0",
                                             stamp(queuedAt) + "line 1",
                                             stamp(queuedAt) + "line 2",
                                             stamp(queuedAt + 100) + "line 3",
                                             stamp(queuedAt + 100) + "line 4"};
  EXPECT_EQ(lines(KorvaneTest::readFile(logPath)), expected);
}

// Lines of different threads may mix in any way, but the numbers of each single thread have to
// rise without a gap.
TEST_F(ThreadedLogging, EveryProducerKeepsItsOrderAndNothingIsLost) {
  constexpr int producers = 4;
  constexpr int perProducer = 250;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([p] {
      for (int n = 0; n < perProducer; ++n) {
        SystemFlags::handleDebug(SystemFlags::debugNetwork, "p%d n%d\n", p, n);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  SystemFlags::Close();

  std::vector<int> next(producers, 0);
  int total = 0;
  for (const std::string &line : lines(KorvaneTest::readFile(logPath))) {
    int p = -1, n = -1;
    // Skips the stamp by its length. The header line is longer than that, so the offset stays
    // inside it, and it is passed over because it does not match the pattern.
    if (std::sscanf(line.c_str() + stamp(queuedAt).size(), "p%d n%d", &p, &n) != 2) continue;
    ASSERT_GE(p, 0);
    ASSERT_LT(p, producers);
    EXPECT_EQ(n, next[p]) << "producer " << p;
    // Continues from the number actually seen, so one lost line is reported once and not for every
    // line after it.
    next[p] = n + 1;
    ++total;
  }
  EXPECT_EQ(total, producers * perProducer);
}

TEST_F(ThreadedLogging, BatchWaitsForItsIntervalUnlessTheQueueIsHuge) {
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "waiting line\n");
  // Several wake-ups of the writer pass; no batch is due yet.
  SDL_Delay(150);
  EXPECT_EQ(SystemFlags::getQueuedLogEntryCount(), 1u);
  // Five seconds is the batch interval, so the running writer now empties the queue by itself.
  clock.advance(5);
  ASSERT_TRUE(KorvaneTest::waitUntil([] { return SystemFlags::getQueuedLogEntryCount() == 0; }));
  EXPECT_NE(KorvaneTest::readFile(logPath).find("waiting line"), std::string::npos);

  {
    // Never started, so nothing else takes its entries and the batch rule can be asked step by
    // step: not due at 0 and 4 seconds, due at 5, and then not due again because a positive answer
    // restarts the interval.
    LogFileThread idle;
    EXPECT_FALSE(idle.checkSaveCurrentLogBufferToDisk());
    clock.advance(4);
    EXPECT_FALSE(idle.checkSaveCurrentLogBufferToDisk());
    clock.advance(1);
    EXPECT_TRUE(idle.checkSaveCurrentLogBufferToDisk());
    EXPECT_FALSE(idle.checkSaveCurrentLogBufferToDisk());
    // The clock does not move here, so only the size can make a batch due: 999999 entries are not
    // enough, the next one is.
    for (int i = 0; i < 999999; ++i) idle.addLogEntry(SystemFlags::debugNetwork, "x");
    EXPECT_FALSE(idle.checkSaveCurrentLogBufferToDisk());
    idle.addLogEntry(SystemFlags::debugNetwork, "x");
    EXPECT_TRUE(idle.checkSaveCurrentLogBufferToDisk());
    // The check only decides; it takes nothing out of the queue.
    EXPECT_EQ(idle.getLogEntryBufferCount(), 1000000u);
    // Never started: its deletion waits out the stop limit on the ticking clock.
    clock.tickOnReadsFromThisThread();
  }
  clock.stopTicking();
}

TEST_F(ThreadedLogging, ConsoleTypesAreWrittenAtOnce) {
  // Enabled without being given a log file name here, so its text goes to standard output instead
  // of the queue.
  SystemFlags::getDebugTypeSettings(SystemFlags::debugLUA).enabled = true;
  testing::internal::CaptureStdout();
  SystemFlags::handleDebug(SystemFlags::debugLUA, "console line\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("console line"), std::string::npos);
  EXPECT_EQ(SystemFlags::getQueuedLogEntryCount(), 0u);
}

TEST_F(ThreadedLogging, CloseKeepsItsLimitAgainstAStuckWriterAndFinishesLater) {
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "first line\n");
  clock.advance(5);
  // The first line has to be written before the test goes on, so that the file is open and its
  // mutex can be taken.
  ASSERT_TRUE(KorvaneTest::waitUntil([] { return SystemFlags::getQueuedLogEntryCount() == 0; }));
  Shared::Util::SystemFlagsType &network =
      SystemFlags::getDebugTypeSettings(SystemFlags::debugNetwork);
  ASSERT_NE(network.mutex, nullptr);

  // Holding the file's lock keeps the writer's final flush from finishing.
  ScopedMutexLock hold(network.mutex);
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "late line\n");
  // Close runs on a second thread while this one keeps the lock. Only that thread's clock readings
  // advance the time, so its limits pass quickly, and the 60 real seconds below are just an upper
  // bound.
  auto closer = std::async(std::launch::async, [this] {
    clock.tickOnReadsFromThisThread();
    SystemFlags::Close();
  });
  ASSERT_EQ(closer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  clock.stopTicking();
  EXPECT_FALSE(SystemFlags::isLogThreadRunning());
  // 15 seconds for the flush, then 2 for the stop while the flush still runs.
  EXPECT_GT(clock.tickedSpan(), 17);
  EXPECT_EQ(KorvaneTest::readFile(logPath).find("late line"), std::string::npos);

  // The writer was left running, so it can finish its flush as soon as the lock is free.
  hold.release();
  ASSERT_TRUE(KorvaneTest::waitUntil(
      [&] { return KorvaneTest::readFile(logPath).find("late line") != std::string::npos; }));
  const std::string lockFile = KorvaneTest::scratchDir() + "debug.lck";
  // Close may return while the writer is still busy, so it is repeated until the lock file is
  // gone.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] {
    SystemFlags::Close();
    return !std::filesystem::exists(lockFile);
  }));
  const std::vector<std::string> written = lines(KorvaneTest::readFile(logPath));
  // The header and the two lines: the delayed flush neither lost nor repeated one.
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1], stamp(queuedAt) + "first line");
  // The stamp is the time of queuing, although the clock ran more than 17 seconds further before
  // the line was written.
  EXPECT_EQ(written[2], stamp(queuedAt + 5) + "late line");
}

TEST(LogFileThread, TakesNoEntryAfterItsFinalFlush) {
  LogFileThread writer;
  // Entries are accepted even before the thread starts; they wait for it.
  EXPECT_TRUE(writer.addLogEntry(SystemFlags::debugNetwork, "before\n"));
  writer.start();
  // Makes sure the thread has really begun, so that the shutdown meets a running writer.
  ASSERT_TRUE(KorvaneTest::waitUntil([&] { return writer.getHasBeginExecution(); }));
  ASSERT_TRUE(writer.shutdownAndWait());
  EXPECT_EQ(writer.getLogEntryBufferCount(), 0u);
  // The refusal tells the caller that nobody would write this entry any more; accepting it would
  // lose it silently.
  EXPECT_FALSE(writer.addLogEntry(SystemFlags::debugNetwork, "after\n"));
}

}  // namespace
