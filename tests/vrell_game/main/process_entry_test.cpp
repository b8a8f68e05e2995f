// The processor check and the floating-point mode of the start-up.
#include "main/process_entry.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

using namespace Vrell::Game;

namespace {

// Builds the mask of one register bit, so bitAt(25) is 0x02000000. The index has to stay within 0
// to 31, as a wider shift of a 32-bit value is undefined.
constexpr uint32_t bitAt(int index) {
  return 1u << index;
}

TEST(ProcessorCheck, AnyOneOfTheSevenSseLevelsPassesAndAMissingLeafCountsAsAbsent) {
  struct Case {
    const char *name;
    // The rows give, in order, the highest basic leaf, leaf 1's ECX and EDX, the highest extended
    // leaf, and that leaf's ECX and EDX.
    CpuIdRegisters registers;
    bool passes;
  };
  const uint32_t ext = 0x80000001u;
  const Case cases[] = {
      {"nothing", {1, 0, 0, ext, 0, 0}, false},
      {"SSE", {1, 0, bitAt(25), ext, 0, 0}, true},
      {"SSE2", {1, 0, bitAt(26), ext, 0, 0}, true},
      {"SSE3", {1, bitAt(0), 0, ext, 0, 0}, true},
      {"SSSE3", {1, bitAt(9), 0, ext, 0, 0}, true},
      {"SSE4.1", {1, bitAt(19), 0, ext, 0, 0}, true},
      {"SSE4.2", {1, bitAt(20), 0, ext, 0, 0}, true},
      {"SSE4a alone", {1, 0, 0, ext, bitAt(6), 0}, true},
      {"MMX, AVX, FMA and 64-bit are no SSE level",
       {1, bitAt(12) | bitAt(28), bitAt(23), ext, bitAt(11) | bitAt(16), bitAt(29)},
       false},
      {"leaf 1 not offered", {0, 0xffffffffu, 0xffffffffu, ext, 0, 0}, false},
      {"extended leaf not offered", {1, 0, 0, 0x80000000u, 0xffffffffu, 0xffffffffu}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hasAnySseLevel(decodeCpuFeatures(c.registers)), c.passes) << c.name;
  }
}

TEST(ProcessorCheck, EachFeatureComesFromItsOwnBit) {
  const CpuFeatures all =
      decodeCpuFeatures({1, 0xffffffffu, 0xffffffffu, 0x80000001u, 0xffffffffu, 0xffffffffu});
  for (const bool feature : {all.x64, all.mmx, all.sse, all.sse2, all.sse3, all.ssse3, all.sse41,
                             all.sse42, all.sse4a, all.avx, all.xop, all.fma3, all.fma4}) {
    EXPECT_TRUE(feature);
  }
  // With bit 16 alone set, a decoder that read a neighbouring flag's bit for FMA4 shows up, which
  // the all-ones input above cannot reveal.
  const CpuFeatures fma4Only = decodeCpuFeatures({1, 0, 0, 0x80000001u, bitAt(16), 0});
  EXPECT_TRUE(fma4Only.fma4);
  EXPECT_FALSE(fma4Only.xop);
  EXPECT_FALSE(fma4Only.sse4a);

  const CpuFeatures here = decodeCpuFeatures(readCpuIdRegisters());
  EXPECT_TRUE(here.sse2) << "every x86-64 processor has SSE2";
  EXPECT_TRUE(here.x64);
}

TEST(FloatingPointMode, ClearsDenormalsAreZeroAndFlushToZeroAndKeepsEverythingElse) {
  const unsigned int saved = _mm_getcsr();
  unsigned short x87Before = 0;
  asm volatile("fnstcw %0" : "=m"(x87Before));

  // Rounding down differs from the default mode, so a function that simply wrote the default
  // 0x1f80 would lose 0x2000 and fail here.
  const unsigned int roundDownAndMasks = 0x2000u | 0x1f80u;
  _mm_setcsr(roundDownAndMasks | 0x40u | 0x8000u);
  initFloatingPointMode();
  // The low six bits are sticky exception flags that any floating-point operation may raise, so
  // they are masked out. The register goes from 0xbfc0 to 0x3f80.
  EXPECT_EQ(_mm_getcsr() & ~0x3fu, roundDownAndMasks) << "only bits 6 and 15 cleared";

  unsigned short x87After = 0;
  asm volatile("fnstcw %0" : "=m"(x87After));
  EXPECT_EQ(x87After, x87Before) << "the x87 unit is left alone";
  _mm_setcsr(saved);
}

}  // namespace
