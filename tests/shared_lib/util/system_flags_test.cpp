/*
 * Exercises the debug log from routing to shutdown: entry formats, shared streams, length limit,
 * console fallback and the lock files that keep running instances apart. The settings are static
 * and shared by the whole process, so the fixture closes and initialises the log around the tests
 * and gives each test its own folder. A test routes a type to a file or the console, logs through
 * handleDebug, then closes the log before it reads a file back. The include stands first so that
 * the libcurl check below sees only what this header brings in.
 */
#include "util/system_flags.h"

// Every file that logs includes the debug log: it must not compile libcurl's headers.
#if defined(CURLINC_CURL_H)
#error "util/system_flags.h includes libcurl"
#endif

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/test_support.h"

using Shared::Util::SystemFlags;
using Shared::Util::SystemFlagsType;

namespace {

class SystemFlagsTest : public testing::Test {
 protected:
  // Starts from a closed log with both mode flags off, since an earlier test may have left static
  // state behind; the flags are cleared before init runs.
  void SetUp() override {
    SystemFlags::Close();
    SystemFlags::SHUTDOWN_PROGRAM_MODE = false;
    SystemFlags::VERBOSE_MODE_ENABLED = false;
    SystemFlags::init(true);
    // The test name in the path keeps one test's logs and lock files out of another's checks.
    logDir = KorvaneTest::scratchDir() + "logs-" +
             testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(logDir);
  }
  void TearDown() override {
    SystemFlags::Close();
    SystemFlags::SHUTDOWN_PROGRAM_MODE = false;
  }
  // Changes the live record through the reference, so it must run before the first entry of that
  // type. An empty file name sends the type to the console.
  void route(SystemFlags::DebugType type, const std::string &file) {
    SystemFlagsType &record = SystemFlags::getDebugTypeSettings(type);
    record.enabled = true;
    record.logFileName = file.empty() ? "" : logDir + file;
  }
  std::string logDir;
};

const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");

// debugSystem is avoided where a file is compared whole: the log-writer thread traces its own
// stop there.
TEST_F(SystemFlagsTest, EntryFormatsPerTypeInFiles) {
  route(SystemFlags::debugUnitCommands, "system.log");
  route(SystemFlags::debugError, "error.log");
  route(SystemFlags::debugWorldSynch, "synch.log");
  route(SystemFlags::debugPathFinder, "path.log");
  SystemFlags::handleDebug(SystemFlags::debugUnitCommands, "In [%s::%s Line: %d] hello %d\n",
                           "f.cpp", "fn", 12, 7);
  SystemFlags::handleDebug(SystemFlags::debugError, "bad %s\n", "thing");
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "frame %d\n", 40);
  SystemFlags::handleDebug(SystemFlags::debugPathFinder, "node %d\n", 3);
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "dropped: type is off\n");
  // The files are compared whole, so the log is closed first to have the entries and streams
  // finished.
  SystemFlags::Close();

  const std::string system = KorvaneTest::readFile(logDir + "system.log");
  EXPECT_TRUE(
      std::regex_match(system, std::regex("Starting Korvane logging for type: 4\n" +
                                          std::string(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )") +
                                          R"(In \[f\.cpp::fn Line: 12\] hello 7\n)")))
      << system;
  EXPECT_TRUE(std::regex_match(KorvaneTest::readFile(logDir + "error.log"),
                               std::regex("Starting Korvane logging for type: 8\n"
                                          R"(\[[-0-9: ]+\] \*ERROR\* bad thing\n)")));
  // World synch entries carry no time stamp in a file, though they do on the console; the number
  // in the heading is the value of the type.
  EXPECT_EQ(KorvaneTest::readFile(logDir + "synch.log"),
            "Starting Korvane logging for type: 3\nframe 40\n");
  EXPECT_EQ(KorvaneTest::readFile(logDir + "path.log"),
            "Starting Korvane logging for type: 5\nnode 3\n");
}

TEST_F(SystemFlagsTest, ConsoleEntriesStampAllButThePathFinder) {
  route(SystemFlags::debugWorldSynch, "");
  route(SystemFlags::debugPathFinder, "");
  route(SystemFlags::debugError, "");
  testing::internal::CaptureStdout();
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "synch\n");
  SystemFlags::handleDebug(SystemFlags::debugPathFinder, "path\n");
  SystemFlags::handleDebug(SystemFlags::debugError, "oops\n");
  const std::string out = testing::internal::GetCapturedStdout();
  // The pattern covers the whole output, so it also shows that the console gets no "Starting"
  // heading.
  EXPECT_TRUE(std::regex_match(
      out, std::regex(R"(\[[-0-9: ]+\] synch\npath\n\[[-0-9: ]+\] \*ERROR\* oops\n)")))
      << out;
}

TEST_F(SystemFlagsTest, TypesNamingOneFileShareOneStream) {
  route(SystemFlags::debugNetwork, "shared.log");
  route(SystemFlags::debugSound, "shared.log");
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "one\n");
  SystemFlags::handleDebug(SystemFlags::debugSound, "two\n");
  SystemFlagsType &a = SystemFlags::getDebugTypeSettings(SystemFlags::debugSound);
  SystemFlagsType &b = SystemFlags::getDebugTypeSettings(SystemFlags::debugNetwork);
  // Two records writing to one stream need the same mutex, while the ownership marks must differ
  // so that the stream is not owned twice. The records are compared before Close, which ends the
  // streams.
  EXPECT_EQ(a.fileStream, b.fileStream);
  EXPECT_EQ(a.mutex, b.mutex);
  EXPECT_NE(a.fileStreamOwner, b.fileStreamOwner);
  SystemFlags::Close();
  const std::string text = KorvaneTest::readFile(logDir + "shared.log");
  // The heading of type 7 comes after "one": it is written at the first entry of a type, not when
  // the type is routed.
  EXPECT_TRUE(std::regex_match(text, std::regex("Starting Korvane logging for type: 1\n"
                                                R"(\[[-0-9: ]+\] one\n)"
                                                "Starting Korvane logging for type: 7\n"
                                                R"(\[[-0-9: ]+\] two\n)")))
      << text;
}

TEST_F(SystemFlagsTest, LongTextsAreCutAt8095Characters) {
  route(SystemFlags::debugWorldSynch, "long.log");
  const std::string big(10000, 'x');
  // The text goes in as an argument, so the limit applies to the formatted result: 10000
  // characters come out as 8095. The heading is not counted.
  SystemFlags::handleDebug(SystemFlags::debugWorldSynch, "%s", big.c_str());
  SystemFlags::Close();
  EXPECT_EQ(KorvaneTest::readFile(logDir + "long.log"),
            "Starting Korvane logging for type: 3\n" + std::string(8095, 'x'));
}

TEST_F(SystemFlagsTest, AUnopenableLogFileFallsBackToStandardOutput) {
  // The fixture creates logDir but not this folder below it, so opening the file fails.
  route(SystemFlags::debugSystem, "no-such-folder/x.log");
  testing::internal::CaptureStdout();
  SystemFlags::handleDebug(SystemFlags::debugSystem, "still seen\n");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("] still seen\n"), std::string::npos);
}

TEST_F(SystemFlagsTest, AfterCloseAtShutdownNothingIsRecreated) {
  route(SystemFlags::debugError, "");
  // Set before Close, so that the late entry meets a log that is both closed and shutting down.
  // The record enabled above no longer answers; the fallback does.
  SystemFlags::SHUTDOWN_PROGRAM_MODE = true;
  SystemFlags::Close();
  testing::internal::CaptureStdout();
  SystemFlags::handleDebug(SystemFlags::debugError, "late trace\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The late trace was answered by the shutdown fallback, which is off outside verbose mode.
  EXPECT_FALSE(SystemFlags::getDebugTypeSettings(SystemFlags::debugError).enabled);
  EXPECT_TRUE(SystemFlags::getDebugTypeSettings(SystemFlags::debugError).logFileName.empty());

  // In verbose mode the same fallback prints, with the usual stamp and error mark.
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  testing::internal::CaptureStdout();
  SystemFlags::handleDebug(SystemFlags::debugError, "verbose late trace\n");
  const std::string out = testing::internal::GetCapturedStdout();
  // TearDown leaves this flag alone, so it is cleared here, ahead of the check.
  SystemFlags::VERBOSE_MODE_ENABLED = false;
  EXPECT_NE(out.find("] *ERROR* verbose late trace\n"), std::string::npos) << out;
}

// Runs one logging instance in a child process: it logs a line, reports its lock index through
// the pipe, waits for a byte from the parent, then closes its logs and ends.
struct Instance {
  pid_t pid;
  // The parent's ends of two pipes: it writes the go byte to this one and reads the lock index
  // from the other.
  int toChild;
  int fromChild;
};

Instance startInstance(const std::string &logPath, const std::string &line) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    // The child drops the ends that belong to the parent; the parent does the reverse after the
    // fork.
    close(down[1]);
    close(up[0]);
    SystemFlagsType &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
    record.enabled = true;
    record.logFileName = logPath;
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s\n", line.c_str());
    // Asked for after the first entry, so the parent learns the index only once this instance has
    // logged.
    const int index = SystemFlags::getLockFileIndex();
    (void)!write(up[1], &index, sizeof index);
    // Blocks here with the log still open, which is what makes the instances overlap.
    char go;
    (void)!read(down[0], &go, 1);
    SystemFlags::Close();
    // Leaves without running the exit handlers and stream flushes copied from the test process,
    // which is why Close is called explicitly before it.
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  return {pid, down[1], up[0]};
}

int lockIndexOf(const Instance &instance) {
  // -1 is a real answer, so -2 marks a read that brought nothing. The read waits for the child, so
  // the next instance starts only after this one has its lock.
  int index = -2;
  EXPECT_EQ(read(instance.fromChild, &index, sizeof index), static_cast<ssize_t>(sizeof index));
  return index;
}

// An explicit byte is needed: children started later inherit the write end, so closing it here
// would not end the read of an earlier child. Once waitpid returns, the child has closed its log,
// and its files can be checked.
void finish(const Instance &instance) {
  (void)!write(instance.toChild, "g", 1);
  int status = 0;
  waitpid(instance.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(instance.toChild);
  close(instance.fromChild);
}

TEST_F(SystemFlagsTest, RunningInstancesLockNumberedFilesAndKeepSeparateLogs) {
  // A fork copies only the calling thread, so a log-writer thread of the parent would be missing
  // in the child.
  SystemFlags::Close();  // each child starts as a fresh process would
  const std::string log = logDir + "game.log";
  const Instance first = startInstance(log, "first");
  EXPECT_EQ(lockIndexOf(first), -1) << "the first instance holds debug.lck itself";
  const Instance second = startInstance(log, "second");
  // The index becomes the suffix of both files: this instance gets debug.lck1 and game.log1,
  // although it was given the same path as the first.
  EXPECT_EQ(lockIndexOf(second), 1);
  const Instance third = startInstance(log, "third");
  EXPECT_EQ(lockIndexOf(third), 2);

  EXPECT_TRUE(std::filesystem::exists(logDir + "debug.lck"));
  EXPECT_TRUE(std::filesystem::exists(logDir + "debug.lck1"));
  // Ended while the other two still run, to show that their lock files survive it.
  finish(first);
  EXPECT_FALSE(std::filesystem::exists(logDir + "debug.lck")) << "the first deletes its own lock";
  EXPECT_TRUE(std::filesystem::exists(logDir + "debug.lck1")) << "and only its own";
  finish(second);
  finish(third);
  EXPECT_FALSE(std::filesystem::exists(logDir + "debug.lck2"));

  EXPECT_NE(KorvaneTest::readFile(log).find("] first\n"), std::string::npos);
  EXPECT_NE(KorvaneTest::readFile(log + "1").find("] second\n"), std::string::npos);
  EXPECT_NE(KorvaneTest::readFile(log + "2").find("] third\n"), std::string::npos);
  // The second instance must not have written to the unnumbered log before moving to its own.
  EXPECT_EQ(KorvaneTest::readFile(log).find("second"), std::string::npos);
}

}  // namespace
