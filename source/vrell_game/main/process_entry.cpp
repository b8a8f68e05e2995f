#include "main/process_entry.h"

#include <SDL/SDL.h>
#include <cpuid.h>
#include <xmmintrin.h>

#include <cstdio>
#include <string>

#include "facilities/game_util.h"
#include "global/game_constants.h"
#include "main/command_line.h"
#include "main/crash_report.h"
#include "main/process_cleanup.h"
#include "main/vrell_main.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/ircclient.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {

// The standard and extended leaves of the identification instruction that the check reads.
constexpr uint32_t featureLeaf = 1;
constexpr uint32_t extendedBaseLeaf = 0x80000000u;
constexpr uint32_t extendedFeatureLeaf = 0x80000001u;

bool bit(uint32_t value, int index) {
  return ((value >> index) & 1u) != 0;
}

// The SSE control register's bits that replace tiny results and inputs by zero: off, so that
// results are exact IEEE single precision on every peer.
constexpr unsigned int denormalsAreZeroBit = 0x40;
constexpr unsigned int flushToZeroBit = 0x8000;

// SDL's key repeat: the delay before the first repeat and the interval between repeats, ms.
constexpr int keyRepeatDelayMs = 500;
constexpr int keyRepeatIntervalMs = 30;

}  // namespace

CpuIdRegisters readCpuIdRegisters() {
  CpuIdRegisters registers;
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  registers.maxStandardLeaf = __get_cpuid_max(0, nullptr);
  if (registers.maxStandardLeaf >= featureLeaf &&
      __get_cpuid(featureLeaf, &eax, &ebx, &ecx, &edx)) {
    registers.leaf1Ecx = ecx;
    registers.leaf1Edx = edx;
  }
  registers.maxExtendedLeaf = __get_cpuid_max(extendedBaseLeaf, nullptr);
  if (registers.maxExtendedLeaf >= extendedFeatureLeaf &&
      __get_cpuid(extendedFeatureLeaf, &eax, &ebx, &ecx, &edx)) {
    registers.extendedLeaf1Ecx = ecx;
    registers.extendedLeaf1Edx = edx;
  }
  return registers;
}

CpuFeatures decodeCpuFeatures(const CpuIdRegisters &registers) {
  CpuFeatures features;
  if (registers.maxStandardLeaf >= featureLeaf) {
    features.mmx = bit(registers.leaf1Edx, 23);
    features.sse = bit(registers.leaf1Edx, 25);
    features.sse2 = bit(registers.leaf1Edx, 26);
    features.sse3 = bit(registers.leaf1Ecx, 0);
    features.ssse3 = bit(registers.leaf1Ecx, 9);
    features.fma3 = bit(registers.leaf1Ecx, 12);
    features.sse41 = bit(registers.leaf1Ecx, 19);
    features.sse42 = bit(registers.leaf1Ecx, 20);
    features.avx = bit(registers.leaf1Ecx, 28);
  }
  if (registers.maxExtendedLeaf >= extendedFeatureLeaf) {
    features.x64 = bit(registers.extendedLeaf1Edx, 29);
    features.sse4a = bit(registers.extendedLeaf1Ecx, 6);
    features.xop = bit(registers.extendedLeaf1Ecx, 11);
    features.fma4 = bit(registers.extendedLeaf1Ecx, 16);
  }
  return features;
}

bool hasAnySseLevel(const CpuFeatures &f) {
  return f.sse || f.sse2 || f.sse3 || f.ssse3 || f.sse41 || f.sse42 || f.sse4a;
}

void initFloatingPointMode() {
  _mm_setcsr(_mm_getcsr() & ~(denormalsAreZeroBit | flushToZeroBit));
}

int mainSetup(int argc, char **argv) {
  if (findCommandArgument(argc, argv, "--verbose")) {
    RuntimeFlags::verbose = true;
    Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = true;
  }

  if (!findCommandArgument(argc, argv, "--disable-streflop-checks")) {
    if (RuntimeFlags::verbose) {
      std::printf(KORVANE_LOCATION_FORMAT " About to validate SSE support\n",
                  KORVANE_LOCATION_ARGS);
    }
    const CpuFeatures f = decodeCpuFeatures(readCpuIdRegisters());
    if (RuntimeFlags::verbose) {
      std::printf(KORVANE_LOCATION_FORMAT
                  " sse check got [%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d]\n",
                  KORVANE_LOCATION_ARGS, f.x64, f.mmx, f.sse, f.sse2, f.sse3, f.ssse3, f.sse41,
                  f.sse42, f.sse4a, f.avx, f.xop, f.fma3, f.fma4);
    }
    if (!hasAnySseLevel(f)) {
      throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
          "Error detected, your CPU does not seem to support SSE: [%d]\n", f.sse4a ? 1 : 0));
    }
  }

  if (!hasInformationOption(argc, argv)) initFloatingPointMode();

  // SDL's audio stays off: OpenAL plays the sound.
  const bool timerOnly = needsTimerOnly(argc, argv);
  const Uint32 flags = timerOnly ? SDL_INIT_TIMER : (SDL_INIT_VIDEO | SDL_INIT_TIMER);
  if (SDL_Init(flags) < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
    return 3;
  }
  if (!timerOnly) {
    SDL_EnableUNICODE(1);
    SDL_EnableKeyRepeat(keyRepeatDelayMs, keyRepeatIntervalMs);
  }
  return 0;
}

int runWithCrashDumps(int argc, char **argv) {
  // The Windows build's exception policy has no counterpart here: exceptions raised inside
  // window callbacks already reach the program.
  installCrashGuards(argc, argv);
  return vrellMainSEHWrapper(argc, argv);
}

int vrellMainSEHWrapper(int argc, char **argv) {
  precomputeVersionTexts();
  Shared::PlatformCommon::IRCThread::setGlobalCacheContainerName(GameConstants::ircClientCacheKey);
  return runMainRoutineAndCleanUp([argc, argv] { return vrellMain(argc, argv); });
}

int runMainRoutineAndCleanUp(const std::function<int()> &mainRoutine) {
  int result = 1;
  try {
    result = mainRoutine();
  } catch (const std::string &) {
    // The crash handler's own throw at the end of its report: the error is reported and the
    // shell is gone, so only the clean-up is left. A second report would replace "error.log".
    result = 1;
  }
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  cleanupProcessObjects();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  shutDownSdlOnce();
  if (RuntimeFlags::verbose) std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  return result;
}

}  // namespace Game
}  // namespace Vrell
