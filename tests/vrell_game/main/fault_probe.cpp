// A program that faults on purpose, for the crash-report tests: it installs the crash guards as
// the entry does, sets up the crash handler and the debug log as the main routine does, and then
// commits the fault its first argument names. The other arguments reach the guards as the
// program's command line would ("--disable-sigsegv-handler"); "--headless-server-mode" makes it
// a headless server, and "--log-path=<folder>" names the logs folder in the path cache, where the
// program's own option puts it.
//
//   write, read       an access to address 16
//   divide            an integer division by zero
//   throw             a std::runtime_error nobody catches
//   throw-unknown     an int nobody catches
//   overflow          a recursion that runs out of stack
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/process_state.h"
#include "main/command_line.h"
#include "main/crash_report.h"
#include "main/debug_log_setup.h"
#include "main/exception_handler.h"
#include "platform/common/object_cache.h"
#include "platform/sdl/runtime_flags.h"
#include "util/system_flags.h"

// The sanitizers' own fault handlers would take the signals that this program is about; and a
// process that ends in a fault leaves what it allocated, which is no leak to report.
extern "C" const char *__asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
         "detect_leaks=0";
}

namespace {

// Kept in memory the compiler cannot see through, so that no access is folded away.
volatile std::uintptr_t faultAddress = 16;
volatile int one = 1;
volatile int zero = 0;
// Far deeper than any stack: the recursion ends in the fault.
volatile int recursionLimit = 1 << 30;

}  // namespace

// Exported and not inlined, so that the report's stack names them.
__attribute__((noinline)) void probeWriteFault() {
  *reinterpret_cast<volatile int *>(faultAddress) = 1;
}

__attribute__((noinline)) int probeReadFault() {
  return *reinterpret_cast<volatile int *>(faultAddress);
}

// The division by zero is the point here: the undefined-behaviour check must not stop it first.
__attribute__((noinline, no_sanitize("undefined"))) int probeDivideFault() {
  return one / zero;
}

// Each call keeps a frame of its own that the compiler cannot drop.
__attribute__((noinline)) int probeStackOverflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth >= recursionLimit) return frame[0];
  return probeStackOverflow(depth + 1) + frame[0];
}

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s write|read|divide|throw|throw-unknown|overflow [options]\n",
                 argv[0]);
    return 2;
  }
  using Shared::Platform::RuntimeFlags;
  RuntimeFlags::headless = Vrell::Game::findCommandArgument(argc, argv, "--headless-server-mode");
  Vrell::Game::errorReportApplicationName = Vrell::Game::GameConstants::applicationName;
  Vrell::Game::errorReportAddress = Vrell::Game::GameConstants::bugReportAddress;

  int logPathIndex = -1;
  if (Vrell::Game::findCommandArgument(argc, argv, "--log-path=", &logPathIndex)) {
    using PathCache = std::map<std::string, std::string>;
    (*Shared::PlatformCommon::ObjectCache::getItem<PathCache>(
        Vrell::Game::GameConstants::pathCacheKey))[Vrell::Game::GameConstants::logsPathKey] =
        std::strchr(argv[logPathIndex], '=') + 1;
  }

  Vrell::Game::installCrashGuards(argc, argv);
  Shared::Util::SystemFlags::init(false);
  Vrell::Game::ExceptionHandler handler;
  handler.install(Vrell::Game::getCrashDumpFileName());
  Vrell::Game::setupDebugLogging(Vrell::Game::Config::getInstance(), false);

  const char *fault = argv[1];
  std::printf("faulting: %s\n", fault);
  if (std::strcmp(fault, "write") == 0) probeWriteFault();
  if (std::strcmp(fault, "read") == 0) return probeReadFault();
  if (std::strcmp(fault, "divide") == 0) return probeDivideFault();
  if (std::strcmp(fault, "throw") == 0) throw std::runtime_error("thrown by the probe");
  if (std::strcmp(fault, "throw-unknown") == 0) throw 42;
  if (std::strcmp(fault, "overflow") == 0) return probeStackOverflow(0);
  std::printf("no fault happened\n");
  return 0;
}
