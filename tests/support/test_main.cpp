// Runs the tests of one program inside a fresh temporary folder that is removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/network_namespace.h"

namespace KorvaneTest {
void setScratchDir(const std::string &dir);
}

// Defined by network_program.cpp in the programs whose tests open sockets.
extern "C" bool korvaneTestUsesOwnNetwork() __attribute__((weak));

// The sanitizers' settings live in the test programs themselves, so that a test run by hand gets
// the same as one run by ctest; an environment variable that is set still wins.
extern "C" const char *__asan_default_options() {
  return "detect_leaks=1";
}
// A program may bring leak-check settings of its own (display_program.cpp).
extern "C" const char *korvaneLeakCheckOptions() __attribute__((weak));
extern "C" const char *__lsan_default_options() {
  if (korvaneLeakCheckOptions != nullptr) return korvaneLeakCheckOptions();
  return "suppressions=" KORVANE_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}
extern "C" const char *__ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char *__tsan_default_options() {
  return "suppressions=" KORVANE_SOURCE_DIR "/tests/support/tsan.supp:halt_on_error=1";
}

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  // First, while the program has no thread: a user namespace cannot be entered after.
  if (korvaneTestUsesOwnNetwork != nullptr) {
    std::string whyNot;
    if (!KorvaneTest::enterOwnNetworkNamespace(whyNot))
      std::fprintf(stderr, "network tests skip: %s\n", whyNot.c_str());
  }
  // A test that runs part of itself in a child process (child_run.h) hands its folder on, so that
  // both see the same files; the parent removes it.
  const char *inherited = std::getenv("KORVANE_TEST_SCRATCH");
  std::string pattern = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
  if (inherited == nullptr && mkdtemp(pattern.data()) == nullptr) {
    perror("mkdtemp");
    return 2;
  }
  const fs::path scratch = inherited != nullptr ? fs::path(inherited) : fs::path(pattern);
  const fs::path home = scratch / "home";
  fs::create_directories(home / ".config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  unsetenv("VRELLHOME");
  unsetenv("USERPROFILE");
  if (chdir(scratch.c_str()) != 0) {
    perror("chdir");
    return 2;
  }
  KorvaneTest::setScratchDir(scratch.string() + "/");

  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();

  if (inherited == nullptr) {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(scratch, ignored);
  }
  return result;
}
