// The top-level error handling: handleRuntimeError's report, box and closing throw in each
// situation the program can be in, the abort of an error raised while one is handled, the fatal
// exit's limits, the message display of reporting components, and a screen that fails in the
// main loop. Every path that ends the process, or closes the process-wide objects, runs in a
// child process.
#include "main/exception_handler.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "facilities/game_util.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "main/crash_report.h"
#include "main/process_entry.h"
#include "main/vrell_main.h"
#include "platform/common/fault_handlers.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/system_flags.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Shared::Platform::RuntimeFlags;
using Vrell::Game::ExceptionHandler;

namespace {

const char *const errorLogHeader =
    R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Runtime Error information:)"
    "\n======================================================\n";

// A screen whose destructor reports an error of its own, once armed (in the child only): the
// shell deletes it while the first error is being handled.
class ScreenFailingAtDeletion : public Vrell::Game::ProgramState {
 public:
  using ProgramState::ProgramState;
  ~ScreenFailingAtDeletion() override {
    if (armed) ExceptionHandler::handleRuntimeError("second", false);
  }
  static inline bool armed = false;
};

class ErrorHandling : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    logs = freshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    setPathCache(Vrell::Game::GameConstants::logsPathKey, logs);
  }
  void TearDown() override {
    setPathCache(Vrell::Game::GameConstants::logsPathKey, "");
    ShellTest::TearDown();
  }

  // In the child: the texts the main routine stores, and the shell made the process's own.
  void prepareChild(bool withShell) {
    Vrell::Game::errorReportApplicationName = "Korvane";
    Vrell::Game::errorReportAddress = Vrell::Game::GameConstants::bugReportAddress;
    if (withShell) {
      Vrell::Game::mainProgram = program.release();
      Vrell::Game::gameInitialized = true;
    }
  }

  std::string errorLog() { return readFile(logs + "error.log"); }

  std::string logs;
};

TEST_F(ErrorHandling, RuntimeErrorReportsShowsAndThrowsItsText) {
  const std::string dumpFile = Vrell::Game::getCrashDumpFileName();
  struct Case {
    const char *name;
    bool sdlShutDown;
    bool disableBacktrace;
    bool withStackTrace;
    // A headless server whose first screen is up.
    bool withShell;
    // The box of the error before the first screen, or nullptr when none may show.
    std::string box;
    bool traceInErrorLog;
  };
  const Case cases[] = {
      {"before the first screen", false, false, true, false,
       "#2 An error occurred and Korvane will close.\nError msg = [boom\nStack Trace:\n", true},
      {"after SDL was shut down", true, false, true, false,
       "#2 An error occurred and  will close.\nError msg = [boom]\n", false},
      {"with --disable-backtrace", false, true, true, false,
       "#2 An error occurred and Korvane will close.\nError msg = [boom]\n", false},
      {"without a stack trace asked for", false, false, false, false,
       "#2 An error occurred and Korvane will close.\nError msg = [boom]\n", false},
      {"headless with a screen up", false, false, false, true, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(logs + "error.log");
    program->setState(newState("screen"));
    const ChildResult r = runInChild([&] {
      prepareChild(c.withShell);
      RuntimeFlags::headless = c.withShell;
      RuntimeFlags::sdlShutDown = c.sdlShutDown;
      Shared::Platform::disableBacktrace = c.disableBacktrace;
      try {
        ExceptionHandler::handleRuntimeError("boom", c.withStackTrace);
      } catch (const std::string &text) {
        std::printf("thrown [%s] program %s\n", text.c_str(),
                    Vrell::Game::mainProgram == nullptr ? "gone" : "left");
      }
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Error saved to logfile [" + logs + "error.log]\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("program gone\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.traceInErrorLog ? "thrown [boom\nStack Trace:\n" : "thrown [boom]"),
              std::string::npos)
        << r.out;
    if (c.box.empty()) {
      EXPECT_EQ(r.err.find("[Message]"), std::string::npos) << r.err;
      EXPECT_NE(r.out.find("Message:\nboom\n"), std::string::npos) << "the shell shows it";
    } else {
      EXPECT_NE(r.err.find("[Message]\n    " + c.box), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("attaching the generated"), std::string::npos)
          << "no crash wrote " << dumpFile << ": the text ends with the error\n"
          << r.err;
    }
    const std::string log = errorLog();
    const std::string expectedLog =
        std::string(errorLogHeader) +
        (c.traceInErrorLog ? "boom\nStack Trace:\n[\\s\\S]*" : "boom\n");
    EXPECT_TRUE(std::regex_match(log, std::regex(expectedLog))) << log;
  }
}

// The handler saves the report, says where, and saves it again with its stack: whoever reads the
// log on that word must find a whole report, never the second save's empty or cut-short file.
TEST_F(ErrorHandling, ARewrittenErrorLogIsAlwaysWholeToItsReader) {
  const std::string log = logs + "error.log";
  // Larger than the stream's buffer, so that a save in place is seen while it is written.
  const std::string reports[] = {std::string(300000, 'a'), std::string(300000, 'b')};
  Vrell::Game::writeErrorLog(reports[0].c_str(), false);
  const std::size_t wholeSize = readFile(log).size();
  ASSERT_GT(wholeSize, reports[0].size());
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::string torn;
  std::thread reader([&] {
    while (writing && torn.empty()) {
      const std::string text = readFile(log);
      ++reads;
      const bool whole =
          text.size() == wholeSize &&
          (text.compare(wholeSize - reports[0].size() - 1, reports[0].size(), reports[0]) == 0 ||
           text.compare(wholeSize - reports[1].size() - 1, reports[1].size(), reports[1]) == 0);
      if (!whole) torn = text.substr(0, 200) + "... (" + std::to_string(text.size()) + " bytes)";
    }
  });
  for (int i = 1; i <= 300 && torn.empty(); ++i) {
    Vrell::Game::writeErrorLog(reports[i % 2].c_str(), false);
  }
  writing = false;
  reader.join();
  EXPECT_EQ(torn, "");
  EXPECT_GT(reads, 0);
  EXPECT_FALSE(std::filesystem::exists(log + ".new")) << "nothing is left beside the log";
}

// The log is replaced by a file written beside it: the replaced log keeps its owner's access, and
// where no file can be made beside it the report is still saved in place, not lost.
TEST_F(ErrorHandling, AReplacedErrorLogKeepsItsAccessAndIsSavedInPlaceWhenNothingGoesBesideIt) {
  namespace fs = std::filesystem;
  const std::string log = logs + "error.log";
  Vrell::Game::writeErrorLog("first", false);
  fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
  Vrell::Game::writeErrorLog("second", false);
  EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(
      std::regex_match(readFile(log), std::regex(std::string(errorLogHeader) + "second\n")));

  // A folder in the place of the file beside the log: it cannot be made there.
  fs::create_directory(log + ".new");
  testing::internal::CaptureStdout();
  Vrell::Game::writeErrorLog("third", true);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Error saved to logfile [" + log + "]\n");
  EXPECT_TRUE(std::regex_match(readFile(log), std::regex(std::string(errorLogHeader) + "third\n")));
  EXPECT_TRUE(fs::is_directory(log + ".new")) << "what stood there is left alone";
}

TEST_F(ErrorHandling, AnErrorWhileOneIsHandledAbortsAndLeavesTheFirstReport) {
  program->setState(new ScreenFailingAtDeletion(program.get()));
  const ChildResult r = runInChild([&] {
    prepareChild(true);
    RuntimeFlags::headless = true;
    ScreenFailingAtDeletion::armed = true;
    // The abort is on purpose: the crash guards must not report it as a crash.
    Shared::Platform::installFaultHandlers(Vrell::Game::structuredExceptionFilter);
    try {
      ExceptionHandler::handleRuntimeError("first", false);
    } catch (const std::string &) {
      std::printf("the first error ended normally\n");
    }
  });
  EXPECT_EQ(r.status, 128 + SIGABRT) << r.out << r.err;
  EXPECT_NE(r.out.find("\n=====================================\n\n** Already in error handler "
                       "aborting, msg [second]\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("MinidumpCallback"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ended normally"), std::string::npos);
  EXPECT_TRUE(std::regex_match(errorLog(), std::regex(std::string(errorLogHeader) + "first\n")))
      << errorLog();
}

// Lets the child call fatalExit again: the stand-in for the end of the process throws this.
struct ProcessEnded {
  int status;
};
void throwProcessEnded(int status) {
  throw ProcessEnded{status};
}

TEST_F(ErrorHandling, FatalExitLogsFiveCallsShowsOneBoxAndQuitsSdlOnce) {
  const std::string debugLog = logs + "error-debug.log";
  const ChildResult r = runInChild([&] {
    prepareChild(true);
    RuntimeFlags::headless = false;
    RuntimeFlags::sdlShutDown = false;
    Vrell::Game::lastRuntimeError = "the last error";
    auto &errorType =
        Shared::Util::SystemFlags::getDebugTypeSettings(Shared::Util::SystemFlags::debugError);
    errorType.enabled = true;
    errorType.logFileName = debugLog;
    Vrell::Game::setProcessEndFunction(throwProcessEnded);
    for (int call = 1; call <= 7; ++call) {
      try {
        Vrell::Game::fatalExit("fault %d", call);
      } catch (const ProcessEnded &ended) {
        std::printf("call %d ended with %d, SDL quit %d, program %s\n", call, ended.status,
                    RuntimeFlags::sdlShutDown ? 1 : 0,
                    Vrell::Game::mainProgram == nullptr ? "gone" : "left");
      }
    }
    Vrell::Game::setProcessEndFunction(nullptr);
    Vrell::Game::fatalExit("%s", "the real end");
  });
  EXPECT_EQ(r.status, 1);
  for (int call = 1; call <= 7; ++call) {
    EXPECT_NE(
        r.out.find("call " + std::to_string(call) + " ended with 1, SDL quit 1, program gone"),
        std::string::npos)
        << r.out;
  }
  EXPECT_EQ(countOf(r.err, "fatal error]\n"), 1) << r.err;
  EXPECT_NE(r.err.find("[Korvane fatal error]\n    fault 1 [the last error]\n"), std::string::npos)
      << r.err;
  const std::string log = readFile(debugLog);
  for (int call = 1; call <= 5; ++call) {
    EXPECT_EQ(countOf(log, "*ERROR* fault " + std::to_string(call) + " [the last error]\n"), 1)
        << log;
  }
  EXPECT_EQ(log.find("fault 6"), std::string::npos) << log;
  EXPECT_EQ(log.find("the real end"), std::string::npos) << log;
}

TEST_F(ErrorHandling, DisplayMessageShowsAndWithExitAppCleansUpAndEndsWith255) {
  const ChildResult shown = runInChild([&] {
    prepareChild(false);
    ExceptionHandler::DisplayMessage("just a note", false);
    std::printf("returned\n");
  });
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("[Message]\n    just a note\n"), std::string::npos) << shown.err;
  EXPECT_NE(shown.out.find("returned\n"), std::string::npos);

  program->setState(newState("screen"));
  const ChildResult ended = runInChild([&] {
    prepareChild(true);
    RuntimeFlags::headless = true;
    RuntimeFlags::verbose = true;
    RuntimeFlags::sdlShutDown = false;
    ExceptionHandler::DisplayMessage("the server is gone", true);
    std::printf("returned\n");
  });
  RuntimeFlags::verbose = false;
  EXPECT_EQ(ended.status, 255);
  EXPECT_NE(ended.out.find("msg [the server is gone] exitApp = 1\n"), std::string::npos)
      << ended.out;
  EXPECT_NE(ended.out.find("Message:\nthe server is gone\n"), std::string::npos)
      << "the shell shows it";
  EXPECT_NE(ended.out.find("#1 IRCCLient Cache SHUTDOWN\n"), std::string::npos)
      << "the process clean-up ran";
  EXPECT_EQ(ended.out.find("returned"), std::string::npos);
}

// Fails in its first world update; each frame moves the shell's clock on by one update.
class ScreenFailingInUpdate : public Vrell::Game::ProgramState {
 public:
  ScreenFailingInUpdate(Vrell::Game::Program *program, FakeTicks &ticks)
      : ProgramState(program), ticks(ticks) {}
  void render() override { ticks.advance(1000 / Vrell::Game::GameConstants::defaultUpdateFps); }
  void update() override {
    throw Shared::Platform::korvane_runtime_error("the screen failed to update", true);
  }

 private:
  FakeTicks &ticks;
};

TEST_F(ErrorHandling, AScreenThatFailsInTheMainLoopEndsTheProgramWithItsReportAndStatus1) {
  program->setState(new ScreenFailingInUpdate(program.get(), ticks));
  const ChildResult r = runInChild([&] {
    prepareChild(true);
    RuntimeFlags::headless = true;
    RuntimeFlags::verbose = true;
    Vrell::Game::disableHeadlessConsole = true;
    const int status = Vrell::Game::runMainRoutineAndCleanUp([] {
      try {
        Vrell::Game::runMainLoop(*Vrell::Game::mainProgram);
      } catch (...) {
        Vrell::Game::handleMainRoutineError(std::current_exception());
      }
      return 0;
    });
    std::printf("routine status %d\n", status);
  });
  RuntimeFlags::verbose = false;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("routine status 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Message:\nthe screen failed to update\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("start running threads = "), std::string::npos) << "the clean-up ran";
  EXPECT_TRUE(std::regex_match(
      errorLog(), std::regex(std::string(errorLogHeader) + "the screen failed to update\n")))
      << errorLog();
}

TEST(ErrorHandlingInTheProgram, AnErrorBeforeTheFirstScreenEndsWithItsTextTheReportAndStatus1) {
  // Settings without a value that the window needs: the start-up fails opening it.
  const std::string folder = folderWithSettings("no-screen-width");
  std::string settings = readFile(folder + "vrell.ini");
  settings = std::regex_replace(settings, std::regex("\nScreenWidth=[^\n]*"), "");
  writeFile(folder + "vrell.ini", settings);
  const KorvaneResult r = runKorvane({"--headless-server-mode"}, folder);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("#2 An error occurred and Korvane will close.\nError msg = [Error "
                       "accessing value: ScreenWidth in: vrell.ini\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("[Message]"), std::string::npos) << "a headless server shows no box";
  const std::string log = readFile(folder + ".korvane/error.log");
  EXPECT_NE(log.find("Runtime Error information:\n"), std::string::npos) << r.out;
  EXPECT_NE(log.find("Error accessing value: ScreenWidth in: vrell.ini\n"), std::string::npos);
  EXPECT_NE(log.find("\nStack Trace:\n"), std::string::npos)
      << "a standard exception's text gets the handler's stack";
}

}  // namespace
