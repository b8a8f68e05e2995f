// Faults as the program meets them: a probe program installs the crash guards as the entry does
// and then faults on purpose. Each fault must end with the crash dump in the dump folder, the
// callback's console lines, "error.log" in the logs folder with the headline and the stack, and
// status 1; without the fault handlers the signal's default action ends the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "facilities/game_util.h"
#include "global/game_constants.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

std::string probeBinary() {
  return std::string(KORVANE_BINARY_DIR) + "/korvane_fault_probe";
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ProbeRun {
  std::string logs;
  KorvaneResult result;
};

ProbeRun runProbe(const std::string &name, const std::vector<std::string> &arguments) {
  const std::string folder = folderWithSettings(name);
  const std::string logs = folder + "logs/";
  std::filesystem::create_directories(logs);
  std::vector<std::string> all = arguments;
  all.push_back("--log-path=" + logs);
  return {logs, runKorvane(all, folder, {}, probeBinary())};
}

struct FaultCase {
  const char *fault;
  // The third line of "error.log"; its first group, when it has one, is the faulting instruction.
  const char *headline;
  // The function the first stack line names, for the faults of an instruction.
  const char *faultingFunction;
  // The crash dump's line that tells the fault.
  const char *dumpLine;
};

const FaultCase faultCases[] = {
    {"write", R"(Access violation\. Illegal write by (\d+) at 16)", "probeWriteFault()",
     "Accessed address: 16\nAccess: write\n"},
    {"read", R"(Access violation\. Illegal read by (\d+) at 16)", "probeReadFault()",
     "Accessed address: 16\nAccess: read\n"},
    {"divide", R"(SEH exception thrown\. Exception code: 8 at (\d+))", "probeDivideFault()",
     "Signal: 8 (SIGFPE)\n"},
    {"throw", R"(std::runtime_error:thrown by the probe)", nullptr,
     "Uncaught exception: std::runtime_error\nText: thrown by the probe\n"},
    {"throw-unknown", R"(An exception of unknown type was thrown)", nullptr,
     "Uncaught exception: of unknown type\n"},
};

TEST(CrashReport, EveryFaultEndsInItsDumpItsReportAndStatus1) {
  const std::string dumpName = Vrell::Game::getCrashDumpFileName();
  const std::regex stackLine(R"(\d+\|[^|]+\|[^|]+\|)");
  for (const FaultCase &c : faultCases) {
    SCOPED_TRACE(c.fault);
    const ProbeRun run = runProbe(std::string("fault-") + c.fault, {c.fault});
    const KorvaneResult &r = run.result;
    EXPECT_EQ(r.status, 1) << r.out << r.err;

    EXPECT_NE(r.out.find("\n======= In MinidumpCallback...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n***ERROR details captured:\nCrash minidump folder: " + run.logs +
                         "\nfile: " + dumpName + "\nSucceeded: 1\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Error saved to logfile [" + run.logs + "error.log]\n"), std::string::npos)
        << r.out;
    // Not headless: the dump's box and the fatal error's box, once each.
    EXPECT_EQ(countOf(r.err, "[Unhandled error]\n"), 1) << r.err;
    EXPECT_EQ(countOf(r.err, "[Korvane fatal error]\n"), 1) << r.err;

    const std::string dump = readFile(run.logs + dumpName);
    EXPECT_EQ(dump.rfind("Korvane crash report\n", 0), 0u) << dump;
    const std::string address = Vrell::Game::GameConstants::bugReportAddress;
    EXPECT_NE(r.err.find("#1 An error occurred and Korvane will close.\nPlease report this bug" +
                         (address.empty() ? std::string() : " to: " + address) +
                         ", attaching the generated " + dumpName + " file."),
              std::string::npos)
        << "the crash wrote its dump, so the text names it\n"
        << r.err;
    EXPECT_NE(dump.find(c.dumpLine), std::string::npos) << dump;
    EXPECT_NE(dump.find("Stack:\n"), std::string::npos) << dump;

    const std::vector<std::string> lines = linesOf(readFile(run.logs + "error.log"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Runtime Error information:)")))
        << lines[0];
    EXPECT_EQ(lines[1], "======================================================");
    std::smatch headline;
    ASSERT_TRUE(std::regex_match(lines[2], headline, std::regex(c.headline))) << lines[2];
    for (std::size_t i = 3; i < lines.size(); ++i) {
      // The report's own last line break ends the message's last stack line.
      if (i + 1 == lines.size() && lines[i].empty()) break;
      EXPECT_TRUE(std::regex_match(lines[i], stackLine)) << lines[i];
    }
    EXPECT_NE(readFile(run.logs + "error.log").find("|main()|"), std::string::npos)
        << "the stack reaches the probe's main";
    if (c.faultingFunction != nullptr) {
      // The stack starts at the faulting instruction itself.
      EXPECT_EQ(lines[3].substr(0, lines[3].find('|')), headline[1].str());
      EXPECT_NE(lines[3].find(std::string("|") + c.faultingFunction + "|"), std::string::npos)
          << lines[3];
    }
    // The fatal exit's message: the headline and the last runtime error (none).
    EXPECT_NE(r.err.find(lines[2] + " []\n"), std::string::npos) << r.err;
  }
}

TEST(CrashReport, AStackOverflowIsReportedFromTheHandlersOwnStack) {
  const ProbeRun run = runProbe("fault-overflow", {"overflow"});
  EXPECT_EQ(run.result.status, 1) << run.result.err;
  const std::vector<std::string> lines = linesOf(readFile(run.logs + "error.log"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex(R"(Access violation\. Illegal write by \d+ at \d+)")))
      << lines[2];
  EXPECT_NE(lines[3].find("|probeStackOverflow()|"), std::string::npos) << lines[3];
}

TEST(CrashReport, AHeadlessServerShowsNoBoxButStillReports) {
  const ProbeRun run = runProbe("fault-headless", {"write", "--headless-server-mode"});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find("\n======= In MinidumpCallback...\n"), std::string::npos);
  EXPECT_EQ(run.result.err.find("[Unhandled error]"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find("fatal error]"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find("[Message]"), std::string::npos) << run.result.err;
  EXPECT_NE(run.result.out.find("#1 An error occurred and Korvane will close.\n"),
            std::string::npos)
      << "the crash handler's text goes to the console";
  EXPECT_NE(readFile(run.logs + "error.log").find("Access violation. Illegal write by "),
            std::string::npos);
}

TEST(CrashReport, WithoutTheFaultHandlersTheDefaultActionEndsTheProcess) {
  const ProbeRun run = runProbe("fault-unguarded", {"write", "--disable-sigsegv-handler"});
  EXPECT_EQ(run.result.status, 128 + SIGSEGV);
  EXPECT_NE(run.result.out.find("faulting: write"), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find("MinidumpCallback"), std::string::npos) << run.result.out;
  EXPECT_FALSE(std::filesystem::exists(run.logs + "error.log"));
  EXPECT_FALSE(std::filesystem::exists(run.logs + Vrell::Game::getCrashDumpFileName()));
}

}  // namespace
