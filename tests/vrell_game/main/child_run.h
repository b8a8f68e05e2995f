// Runs a piece of a test in a child process of its own, for the paths that end the process,
// abort it, or close the debug log and the process-wide objects for good. The child is the test
// program started afresh on the same test (as GoogleTest's thread-safe death tests do), so that
// it holds no half of the parent's threads: it runs the test up to the same runInChild call, runs
// the body there and ends. Both share the test's folder. The child's standard output and error go
// to files that the parent reads once it has ended; its status is the body's (0 when the body
// returns), 128 + the signal's number when a signal ended it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

extern char **environ;

namespace KorvaneTest {

struct ChildResult {
  int status = -1;
  std::string out;
  std::string err;
};

namespace ChildRunDetail {
constexpr const char *callVariable = "KORVANE_CHILD_CALL";
constexpr const char *outVariable = "KORVANE_CHILD_OUT";
constexpr const char *errVariable = "KORVANE_CHILD_ERR";
// A child that runs longer is stuck: it is ended, which shows as SIGALRM's status.
constexpr unsigned int childTimeLimitSeconds = 60;
// The body's status when an exception escaped it.
constexpr int escapedExceptionStatus = 99;

// The runInChild calls of the current test so far.
inline int &callCount() {
  static int count = 0;
  return count;
}
inline std::string &countedTest() {
  static std::string name;
  return name;
}
inline std::string currentTestName() {
  const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}
}  // namespace ChildRunDetail

inline ChildResult runInChild(const std::function<void()> &body) {
  using namespace ChildRunDetail;
  const std::string test = currentTestName();
  if (countedTest() != test) {
    countedTest() = test;
    callCount() = 0;
  }
  const int call = ++callCount();

  if (const char *target = std::getenv(callVariable)) {
    // The child: every call before the target one stands in for a child that did not run.
    if (std::stoi(target) != call) return {};
    std::freopen(std::getenv(outVariable), "w", stdout);
    std::freopen(std::getenv(errVariable), "w", stderr);
    alarm(childTimeLimitSeconds);
    int status = 0;
    try {
      body();
    } catch (const std::exception &e) {
      std::fprintf(stderr, "child ended by an exception: %s\n", e.what());
      status = escapedExceptionStatus;
    } catch (...) {
      std::fprintf(stderr, "child ended by an exception of unknown type\n");
      status = escapedExceptionStatus;
    }
    std::fflush(nullptr);
    _exit(status);
  }

  const std::string outPath = scratchDir() + "child-" + std::to_string(call) + ".out";
  const std::string errPath = scratchDir() + "child-" + std::to_string(call) + ".err";
  std::string folder = scratchDir();
  folder.pop_back();
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(std::string(callVariable) + "=" + std::to_string(call));
  environment.push_back(std::string(outVariable) + "=" + outPath);
  environment.push_back(std::string(errVariable) + "=" + errPath);
  environment.push_back("KORVANE_TEST_SCRATCH=" + folder);
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_filter=" + test};
  std::vector<char *> envp;
  for (std::string &text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<char *> argv;
  for (std::string &text : arguments) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The test program's own lines before the body are not the body's output.
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  ChildResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

// How often text occurs in haystack.
inline int countOf(const std::string &haystack, const std::string &text) {
  int count = 0;
  for (std::size_t at = haystack.find(text); at != std::string::npos;
       at = haystack.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

}  // namespace KorvaneTest
