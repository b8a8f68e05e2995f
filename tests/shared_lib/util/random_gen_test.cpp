/*
 * Pins the number sequence of RandomGen to exact values, so a change in its arithmetic shows up as
 * a failing test. A parameterised test replays tables of raw, integer and float draws from seed 0;
 * the single tests take the edges: range ends, negative and restored states, rejected ranges and
 * seed reduction. One integer state drives the generator, and a draw moves it one step whatever
 * its kind, so the order of calls decides the later results.
 */
#include "util/random_gen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <variant>
#include <vector>

#include "platform/common/korvane_runtime_error.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::RandomGen;

namespace {

// The first five states after init(0): 150889, 626063, 665022, 331141, 511670.
struct Draw {
  enum Kind { Raw, IntRange, FloatRange } kind;
  // A double holds int32 states exactly as well as float results; the test casts it back to the
  // type of the draw, so a literal such as 0.21132202 lands on the nearest float.
  double expected;
};

struct Sequence {
  const char *name;
  std::vector<Draw> draws;
};

// GoogleTest finds this by argument lookup and prints the name in failure messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const Sequence &s, std::ostream *os) {
  *os << s.name;
}

// Copies the bytes because reading a float through an integer pointer breaks the aliasing rules.
// Comparing patterns also tells 0.0f from -0.0f, which == does not.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class RandomGenSequence : public testing::TestWithParam<Sequence> {};

TEST_P(RandomGenSequence, MatchesTheContractFromSeedZero) {
  RandomGen gen;
  gen.init(0);
  // One generator serves the whole row, so a draw that took two steps, or none, would shift the
  // entries after it.
  for (const Draw &d : GetParam().draws) {
    switch (d.kind) {
      case Draw::Raw:
        EXPECT_EQ(gen.rand(), static_cast<int32_t>(d.expected));
        break;
      case Draw::IntRange:
        EXPECT_EQ(gen.randRange(0, 9), static_cast<int32_t>(d.expected));
        break;
      case Draw::FloatRange:
        // Bit equality: a peer that rounds differently diverges.
        EXPECT_EQ(bits(gen.randRange(0.0f, 1.0f)), bits(static_cast<float>(d.expected)));
        break;
    }
  }
}

// The rows describe the same five states. State 150889 gives 10 * 150889 / 714025 = 2.11, cut to
// 2, as an integer from 0 to 9, and 150889 / 714024 = 0.211322 as a float from 0 to 1. The
// interleaved row takes its second value from the float row and its third from the raw one, which
// holds only if the kinds share one state.
INSTANTIATE_TEST_SUITE_P(Contract, RandomGenSequence,
                         testing::Values(Sequence{"raw",
                                                  {{Draw::Raw, 150889},
                                                   {Draw::Raw, 626063},
                                                   {Draw::Raw, 665022},
                                                   {Draw::Raw, 331141},
                                                   {Draw::Raw, 511670}}},
                                         Sequence{"integers",
                                                  {{Draw::IntRange, 2},
                                                   {Draw::IntRange, 8},
                                                   {Draw::IntRange, 9},
                                                   {Draw::IntRange, 4},
                                                   {Draw::IntRange, 7}}},
                                         Sequence{"floats",
                                                  {{Draw::FloatRange, 0.21132202},
                                                   {Draw::FloatRange, 0.87680948},
                                                   {Draw::FloatRange, 0.93137205},
                                                   {Draw::FloatRange, 0.46376732},
                                                   {Draw::FloatRange, 0.71660054}}},
                                         Sequence{"interleaved",
                                                  {{Draw::IntRange, 2},
                                                   {Draw::FloatRange, 0.87680948},
                                                   {Draw::Raw, 665022},
                                                   {Draw::FloatRange, 0.46376732},
                                                   {Draw::IntRange, 7}}}),
                         [](const testing::TestParamInfo<Sequence> &info) {
                           // GoogleTest needs unique names made of letters, digits and underscores
                           // here, so a new row's name must keep to that.
                           return std::string(info.param.name);
                         });

TEST(RandomGen, RangeEnds) {
  RandomGen gen;
  gen.init(0);
  EXPECT_EQ(gen.randRange(5, 5), 5);
  EXPECT_EQ(gen.getLastNumber(), 150889) << "a one-value range still advances the state once";

  // States whose successor is 714024 and 0: the float range reaches both ends exactly.
  gen.setLastNumber(555010);
  EXPECT_EQ(gen.randRange(0.0f, 1.0f), 1.0f);
  gen.setLastNumber(329721);
  EXPECT_EQ(gen.randRange(0.0f, 1.0f), 0.0f);
  gen.setLastNumber(555010);
  // The width is 3 - (-3) + 1 = 7, and 7 * 714024 / 714025 lies just below 7, so it is cut to 6
  // and gives -3 + 6 = 3. Dividing by 714024, as the float range does, would give 4.
  EXPECT_EQ(gen.randRange(-3, 3), 3) << "the integer range reaches max through the +1 width";
}

TEST(RandomGen, NegativeSeedKeepsTheDividendsSign) {
  RandomGen gen;
  gen.init(-200);
  EXPECT_EQ(gen.getLastNumber(), -200);
  // The copy takes its own step: -200 * 1366 + 150889 = -122311, which the remainder by 714025
  // leaves as it is. The original stays at -200 for the draw below.
  RandomGen copy = gen;
  EXPECT_EQ(copy.rand(), -122311);
  // A draw from a negative state falls below min and is reported.
  try {
    // Here 10 * -122311 / 714025 is -1.71, cut toward zero to -1.
    gen.randRange(0, 9);
    FAIL() << "expected the range error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("res < min || res > max, min = 0, max = 9, res = -1"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(gen.getLastNumber(), -122311)
      << "the state has advanced when the second error is raised";
}

TEST(RandomGen, AnyRestoredStateAdvancesIn32BitWrappingArithmetic) {
  // A saved game may carry any state; the product then wraps as 32-bit arithmetic does.
  const struct {
    // Modulo 2^32, INT32_MAX * 1366 is -1366, and adding 150889 gives 149523; INT32_MIN * 1366 is
    // 0, leaving 150889. One million does not wrap but lies above 714024. The state must be stored
    // unreduced: taking INT32_MAX modulo 714025 first would lead to another successor.
    int32_t state, next;
  } cases[] = {{INT32_MAX, 149523}, {INT32_MIN, 150889}, {1000000, 221064}};
  for (const auto &c : cases) {
    RandomGen gen;
    gen.setLastNumber(c.state);
    EXPECT_EQ(gen.rand(), c.next) << c.state;
  }
}

// The bounds are compared before the state moves, so a refused call costs no draw and 7 is still
// there at the end.
TEST(RandomGen, MinAboveMaxIsRejectedWithoutDrawing) {
  RandomGen gen;
  gen.init(7);
  try {
    gen.randRange(3, 2);
    FAIL() << "expected the range error";
  } catch (const korvane_runtime_error &e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("Shared::Util::RandomGen::randRange"), std::string::npos);
    EXPECT_NE(text.find("min > max, min = 3, max = 2"), std::string::npos) << text;
  }
  try {
    gen.randRange(2.5f, 1.0f);
    FAIL() << "expected the range error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("min > max, min = 2.500000, max = 1.000000"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(gen.getLastNumber(), 7);
}

// The seed reduces to a positive state, so the states stay within 0 to 714024 and no draw raises
// the range error.
TEST(RandomGen, TwoGeneratorsSeededAlikeAgreeOnAnyMix) {
  RandomGen a, b;
  a.init(123456789);
  b.init(123456789);
  for (int i = 0; i < 10000; ++i) {
    switch (i % 3) {
      case 0:
        ASSERT_EQ(a.randRange(-50, 50), b.randRange(-50, 50));
        break;
      case 1:
        ASSERT_EQ(bits(a.randRange(-1.5f, 2.5f)), bits(b.randRange(-1.5f, 2.5f)));
        break;
      default:
        ASSERT_EQ(a.rand(), b.rand());
    }
  }
}

TEST(RandomGen, SeedsAreTakenModulo714025) {
  // The state after seeding is the seed's remainder, which keeps the seed's sign.
  const struct {
    int32_t seed, state;
  } cases[] = {{42, 42},      {714067, 42},        {714025, 0},         {714024, 714024},
               {-714030, -5}, {INT32_MAX, 410472}, {INT32_MIN, -410473}};
  for (const auto &c : cases) {
    RandomGen gen;
    // A state left from before must have no effect on the new seed.
    gen.setLastNumber(12345);
    gen.init(c.seed);
    EXPECT_EQ(gen.getLastNumber(), c.state) << c.seed;
  }
}

}  // namespace
