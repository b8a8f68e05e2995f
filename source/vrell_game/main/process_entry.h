// The chain from the program's entry point to the main routine and back: the platform set-up
// (verbose switch, processor check, floating-point mode, SDL for the requested mode), the crash
// guards around the main routine, and SDL's one shut-down.
#pragma once

#include <cstdint>
#include <functional>

namespace Vrell {
namespace Game {

// 0 to go on, 3 when SDL cannot start (after "Couldn't initialize SDL: " and SDL's error on
// standard error). Throws korvane_runtime_error when the processor has no SSE level at all.
int mainSetup(int argc, char **argv);
// Installs the crash handling and runs the main routine; its result is the exit status.
int runWithCrashDumps(int argc, char **argv);
// Runs the main routine, then the process clean-up and SDL's shut-down once.
int vrellMainSEHWrapper(int argc, char **argv);
// The wrapper's part after the version texts: runs the routine and takes the crash handler's
// closing throw (the reported error's text) as status 1; then the clean-up and SDL's shut-down.
int runMainRoutineAndCleanUp(const std::function<int()> &mainRoutine);

// The processor features the start-up reports, from the identification instruction.
struct CpuFeatures {
  bool x64 = false;
  bool mmx = false;
  bool sse = false;
  bool sse2 = false;
  bool sse3 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool sse42 = false;
  bool sse4a = false;
  bool avx = false;
  bool xop = false;
  bool fma3 = false;
  bool fma4 = false;
};

// The registers of the identification leaves that the check reads; a leaf above the highest
// one the processor offers counts as all zero.
struct CpuIdRegisters {
  uint32_t maxStandardLeaf = 0;
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint32_t maxExtendedLeaf = 0;
  uint32_t extendedLeaf1Ecx = 0;
  uint32_t extendedLeaf1Edx = 0;
};

CpuIdRegisters readCpuIdRegisters();
CpuFeatures decodeCpuFeatures(const CpuIdRegisters &registers);
// The check passes with any one of SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2 and SSE4a.
bool hasAnySseLevel(const CpuFeatures &features);

// Clears the SSE control register's denormals-are-zero and flush-to-zero bits, so that every
// peer computes with full IEEE single precision; the x87 unit, which x86-64 code does not use
// for floats, is left alone.
void initFloatingPointMode();

}  // namespace Game
}  // namespace Vrell
