#include "util/deterministic_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace DetMath = Shared::Util::DetMath;
using Shared::Util::truncateToDecimals;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kMinNormal = std::numeric_limits<float>::min();
constexpr float kMinSub = std::numeric_limits<float>::denorm_min();

uint32_t bitsOf(float f) {
  return std::bit_cast<uint32_t>(f);
}
float fromBits(uint32_t b) {
  return std::bit_cast<float>(b);
}

// Distance in units in the last place; NaN against NaN is 0, NaN against a number is huge.
int64_t ulpDistance(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](float f) -> int64_t {
    const int32_t i = std::bit_cast<int32_t>(f);
    return i < 0 ? -static_cast<int64_t>(i & 0x7fffffff) : i;
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

struct UnaryCase {
  const char *name;
  std::function<float(float)> mine;
  std::function<double(double)> reference;  // the C library in double, rounded once to float
  int64_t maxUlps;                          // the error bound stated in the header
};

// Arguments at the edges: zeros, subnormals, the float range, the pi/4 boundary where the
// trigonometric reduction starts, floats nearest to multiples of pi/2 (worst cancellation),
// negative and huge values.
std::vector<float> edgeArguments() {
  std::vector<float> v = {0.0f,   -0.0f,        kMinSub,     -kMinSub,    kMinNormal, 1e-30f, 1e-7f,
                          0.5f,   1.0f,         -1.0f,       2.0f,        10.0f,      0.1f,   1e5f,
                          1e6f,   1e10f,        1e20f,       1e38f,       kMax,       -kMax,  -3.5f,
                          -1e10f, 0.999999940f, 1.00000012f, 16777216.0f, 8388607.5f};
  const float quarterPi = 0.785398185f;
  for (float base : {quarterPi, -quarterPi}) {
    v.push_back(std::nextafter(base, 0.0f));
    v.push_back(base);
    v.push_back(std::nextafter(base, base * 2));
  }
  for (int k = 1; k <= 40; ++k) {
    const float m = static_cast<float>(k * 1.5707963267948966);
    v.push_back(m);
    v.push_back(std::nextafter(m, kInf));
    v.push_back(-m);
  }
  // Floats known to lie very close to multiples of pi/2, where a naive reduction loses all bits.
  for (float f : {105414350.0f, 1.5707963e+15f, 3.1415926e+20f, 6.28318548e+30f, 1.70141173e+38f})
    v.push_back(f);
  for (int e = -149; e <= 127; e += 3) v.push_back(std::ldexp(1.3f, e));
  return v;
}

// Every 65521th bit pattern of the 2^32 floats: all signs and exponents, with irregular mantissas.
std::vector<float> sweepArguments() {
  std::vector<float> v;
  for (uint64_t b = 0; b < (1ULL << 32); b += 65521)
    v.push_back(fromBits(static_cast<uint32_t>(b)));
  return v;
}

class UnaryAccuracy : public ::testing::TestWithParam<UnaryCase> {};

TEST_P(UnaryAccuracy, StaysWithinItsBoundOfTheCLibrary) {
  const UnaryCase &c = GetParam();
  std::vector<float> args = edgeArguments();
  const std::vector<float> sweep = sweepArguments();
  args.insert(args.end(), sweep.begin(), sweep.end());
  for (float x : args) {
    const float want = static_cast<float>(c.reference(static_cast<double>(x)));
    const float got = c.mine(x);
    ASSERT_LE(ulpDistance(got, want), c.maxUlps)
        << c.name << "(" << std::hexfloat << x << ") = " << got << ", expected " << want;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, UnaryAccuracy,
    ::testing::Values(UnaryCase{"sqrt", [](float x) { return DetMath::sqrt(x); },
                                [](double x) { return std::sqrt(x); }, 0},
                      UnaryCase{"floor", [](float x) { return DetMath::floor(x); },
                                [](double x) { return std::floor(x); }, 0},
                      UnaryCase{"sin", [](float x) { return DetMath::sin(x); },
                                [](double x) { return std::sin(x); }, 1},
                      UnaryCase{"cos", [](float x) { return DetMath::cos(x); },
                                [](double x) { return std::cos(x); }, 1},
                      UnaryCase{"log10", [](float x) { return DetMath::log10(x); },
                                [](double x) { return std::log10(x); }, 1}),
    [](const ::testing::TestParamInfo<UnaryCase> &info) { return std::string(info.param.name); });

// Pairs from a fixed generator over all bit patterns, plus the edge arguments against each other.
std::vector<std::pair<float, float>> pairArguments(bool powRange) {
  std::vector<std::pair<float, float>> v;
  uint32_t s = 12345;
  auto next = [&s]() { return s = s * 1664525u + 1013904223u; };
  for (int i = 0; i < 40000; ++i) {
    if (powRange) {
      // Bases over the whole range with exponents that keep results finite, and integer ones.
      const float base = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f,
                                    static_cast<int>(next() % 64) - 32);
      float exponent = static_cast<float>(static_cast<int>(next() % 8001) - 4000) / 100.0f;
      if (i % 3 == 0) exponent = std::round(exponent);
      v.emplace_back(i % 2 ? -base : base, exponent);
    } else {
      v.emplace_back(fromBits(next()), fromBits(next()));
    }
  }
  const std::vector<float> edges = edgeArguments();
  for (std::size_t i = 0; i < edges.size(); i += 3)
    for (std::size_t j = 0; j < edges.size(); j += 5) v.emplace_back(edges[i], edges[j]);
  return v;
}

TEST(DeterministicMath, Atan2AndPowStayWithinOneUlpOfTheCLibrary) {
  for (const auto &[y, x] : pairArguments(false)) {
    const float want = static_cast<float>(std::atan2(static_cast<double>(y), x));
    ASSERT_LE(ulpDistance(DetMath::atan2(y, x), want), 1)
        << "atan2(" << std::hexfloat << y << ", " << x << ")";
  }
  for (bool powRange : {true, false}) {
    for (const auto &[x, y] : pairArguments(powRange)) {
      const float want = static_cast<float>(std::pow(static_cast<double>(x), y));
      ASSERT_LE(ulpDistance(DetMath::pow(x, y), want), 1)
          << "pow(" << std::hexfloat << x << ", " << y << ")";
    }
  }
}

TEST(DeterministicMath, SpecialValuesFollowTheCLibraryConventions) {
  const float pi = 3.14159274f, halfPi = 1.57079637f, quarterPi = 0.785398185f;
  struct Case {
    const char *what;
    float got;
    float want;
  };
  const Case cases[] = {
      {"sqrt(-0)", DetMath::sqrt(-0.0f), -0.0f},
      {"sqrt(inf)", DetMath::sqrt(kInf), kInf},
      {"sqrt(-1)", DetMath::sqrt(-1.0f), kNaN},
      {"floor(-0)", DetMath::floor(-0.0f), -0.0f},
      {"floor(-0.5)", DetMath::floor(-0.5f), -1.0f},
      {"floor(0.5)", DetMath::floor(0.5f), 0.0f},
      {"floor(-1)", DetMath::floor(-1.0f), -1.0f},
      {"floor(-8388607.5)", DetMath::floor(-8388607.5f), -8388608.0f},
      {"floor(-inf)", DetMath::floor(-kInf), -kInf},
      {"sin(-0)", DetMath::sin(-0.0f), -0.0f},
      {"sin(inf)", DetMath::sin(kInf), kNaN},
      {"cos(-0)", DetMath::cos(-0.0f), 1.0f},
      {"cos(-inf)", DetMath::cos(-kInf), kNaN},
      {"atan2(+0, +0)", DetMath::atan2(0.0f, 0.0f), 0.0f},
      {"atan2(-0, +0)", DetMath::atan2(-0.0f, 0.0f), -0.0f},
      {"atan2(+0, -0)", DetMath::atan2(0.0f, -0.0f), pi},
      {"atan2(-0, -1)", DetMath::atan2(-0.0f, -1.0f), -pi},
      {"atan2(1, 0)", DetMath::atan2(1.0f, 0.0f), halfPi},
      {"atan2(-1, -0)", DetMath::atan2(-1.0f, -0.0f), -halfPi},
      {"atan2(inf, inf)", DetMath::atan2(kInf, kInf), quarterPi},
      {"atan2(inf, -inf)", DetMath::atan2(kInf, -kInf), 2.35619450f},
      {"atan2(-1, inf)", DetMath::atan2(-1.0f, kInf), -0.0f},
      {"atan2(1, -inf)", DetMath::atan2(1.0f, -kInf), pi},
      {"atan2(-inf, 5)", DetMath::atan2(-kInf, 5.0f), -halfPi},
      {"atan2(nan, 1)", DetMath::atan2(kNaN, 1.0f), kNaN},
      {"pow(nan, 0)", DetMath::pow(kNaN, 0.0f), 1.0f},
      {"pow(1, nan)", DetMath::pow(1.0f, kNaN), 1.0f},
      {"pow(2, nan)", DetMath::pow(2.0f, kNaN), kNaN},
      {"pow(-1, inf)", DetMath::pow(-1.0f, kInf), 1.0f},
      {"pow(0.5, inf)", DetMath::pow(0.5f, kInf), 0.0f},
      {"pow(0.5, -inf)", DetMath::pow(0.5f, -kInf), kInf},
      {"pow(2, -inf)", DetMath::pow(2.0f, -kInf), 0.0f},
      {"pow(-0, -3)", DetMath::pow(-0.0f, -3.0f), -kInf},
      {"pow(-0, -2)", DetMath::pow(-0.0f, -2.0f), kInf},
      {"pow(-0, 3)", DetMath::pow(-0.0f, 3.0f), -0.0f},
      {"pow(-0, 0.5)", DetMath::pow(-0.0f, 0.5f), 0.0f},
      {"pow(-inf, -3)", DetMath::pow(-kInf, -3.0f), -0.0f},
      {"pow(-inf, 3)", DetMath::pow(-kInf, 3.0f), -kInf},
      {"pow(-inf, 2)", DetMath::pow(-kInf, 2.0f), kInf},
      {"pow(-8, 1/3)", DetMath::pow(-8.0f, 1.0f / 3.0f), kNaN},
      {"pow(-2, 3)", DetMath::pow(-2.0f, 3.0f), -8.0f},
      {"pow(-2, 1e30)", DetMath::pow(-2.0f, 1e30f), kInf},
      {"pow(10, 40)", DetMath::pow(10.0f, 40.0f), kInf},
      {"pow(10, -50)", DetMath::pow(10.0f, -50.0f), 0.0f},
      {"log10(0)", DetMath::log10(0.0f), -kInf},
      {"log10(-0)", DetMath::log10(-0.0f), -kInf},
      {"log10(-1)", DetMath::log10(-1.0f), kNaN},
      {"log10(inf)", DetMath::log10(kInf), kInf},
      {"log10(1)", DetMath::log10(1.0f), 0.0f},
  };
  for (const Case &c : cases) {
    if (std::isnan(c.want)) {
      // Always the canonical quiet NaN, so a NaN hashes the same on every peer.
      EXPECT_EQ(bitsOf(c.got), 0x7fc00000u) << c.what;
    } else {
      EXPECT_EQ(bitsOf(c.got), bitsOf(c.want)) << c.what;
    }
  }
}

TEST(DeterministicMath, ExactResultsComeOutExact) {
  for (int n = 0; n <= 10; ++n) {
    float power = 1.0f;
    for (int i = 0; i < n; ++i) power *= 10.0f;  // exact: 10^10 needs only 24 bits of mantissa
    EXPECT_EQ(DetMath::pow(10.0f, static_cast<float>(n)), power) << n;
    EXPECT_EQ(DetMath::log10(power), static_cast<float>(n)) << n;
  }
  EXPECT_EQ(DetMath::pow(2.0f, -3.0f), 0.125f);
  EXPECT_EQ(DetMath::pow(9.0f, 0.5f), 3.0f);
  EXPECT_EQ(DetMath::pow(16.0f, 0.25f), 2.0f);
  // 9506^2 = 90364036 lies exactly halfway between two floats: ties go to even.
  EXPECT_EQ(DetMath::pow(-9506.0f, 2.0f), 90364032.0f);
  EXPECT_EQ(DetMath::sqrt(0.25f), 0.5f);
}

// A change of algorithm shows here even where it stays within the error bound.
TEST(DeterministicMath, PinnedBitPatterns) {
  struct Pin {
    const char *what;
    float got;
    uint32_t bits;
  };
  const Pin pins[] = {
      {"sqrt(2)", DetMath::sqrt(2.0f), 0x3fb504f3u},
      {"sin(1)", DetMath::sin(1.0f), 0x3f576aa4u},
      {"sin(3.14159265)", DetMath::sin(3.14159265f), 0xb3bbbd2eu},
      {"sin(FLT_MAX)", DetMath::sin(kMax), 0xbf0599b3u},
      {"cos(1e6)", DetMath::cos(1e6f), 0x3f6fcefdu},
      {"atan2(1, 1)", DetMath::atan2(1.0f, 1.0f), 0x3f490fdbu},
      {"atan2(-1, -2)", DetMath::atan2(-1.0f, -2.0f), 0xc02b6374u},
      {"pow(10, 6)", DetMath::pow(10.0f, 6.0f), 0x49742400u},
      {"pow(1.5, -2.25)", DetMath::pow(1.5f, -2.25f), 0x3ecd9ea2u},
      {"log10(2)", DetMath::log10(2.0f), 0x3e9a209bu},
      {"log10(1e-40)", DetMath::log10(1e-40f), 0xc2200001u},
  };
  for (const Pin &p : pins) EXPECT_EQ(bitsOf(p.got), p.bits) << p.what;
}

// Peers compare what these functions compute, so the bits must not depend on the build: the
// test configuration (sanitizers, -O1) and the release configuration must both reach this hash.
// It is FNV-1a over the output bits of every function for a fixed sweep of inputs. To re-record
// it after a deliberate change of algorithm (which breaks compatibility with older peers and
// saved games), run this test once and copy the value it reports as "actual".
TEST(DeterministicMath, OutputHashIsTheSameInEveryBuild) {
  uint64_t hash = 1469598103934665603ULL;
  auto mix = [&hash](float f) {
    const uint32_t b = bitsOf(f);
    for (int i = 0; i < 4; ++i) {
      hash ^= (b >> (8 * i)) & 0xffu;
      hash *= 1099511628211ULL;
    }
  };
  for (uint64_t b = 0; b < (1ULL << 32); b += 1000003) {
    const float x = fromBits(static_cast<uint32_t>(b));
    mix(DetMath::sqrt(x));
    mix(DetMath::floor(x));
    mix(DetMath::sin(x));
    mix(DetMath::cos(x));
    mix(DetMath::log10(x));
    mix(DetMath::atan2(x, 0.75f));
    mix(truncateToDecimals(x, 6));
  }
  for (const auto &[x, y] : pairArguments(true)) mix(DetMath::pow(x, y));
  for (const auto &[y, x] : pairArguments(false)) mix(DetMath::atan2(y, x));
  EXPECT_EQ(hash, 0xfaa0b4b4fbb2cd44ULL) << "actual: 0x" << std::hex << hash;
}

TEST(TruncateToDecimals, CutsTowardZeroInSinglePrecision) {
  struct Case {
    float value;
    int n;
    float want;
  };
  const Case cases[] = {
      {1.2345678f, 6, 1.234567f},
      {-1.2345678f, 6, -1.234567f},
      {0.0f, 6, 0.0f},
      {-0.0f, 6, 0.0f},  // -0 counts as not negative
      {1e-7f, 6, 0.0f},
      {-1e-7f, 6, -0.0f},
      {2.5f, 0, 2.0f},
      {-2.5f, 0, -2.0f},
      {-3.759f, 2, -3.75f},
      {100.0f, 6, 100.0f},
      // value * 10^6 is formed in single precision: 1.4f * 1e6 rounds up to 1400000 there
      // (in double it would stay 1399999.976 and cut to 1.399999).
      {1.4f, 6, 1.4f},
      {0.7f, 6, 0.7f},
      // Products of 2^32 and more keep their low 32 bits only: 4295 * 10^6 is the float
      // 4295000064, which wraps to 32768.
      {4295.0f, 6, 0.032768f},
      {-4295.0f, 6, -0.032768f},
      // Beyond 2^63 the low 32 bits of the product are all zero.
      {1e30f, 6, 0.0f},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(bitsOf(truncateToDecimals(c.value, c.n)), bitsOf(c.want))
        << std::hexfloat << c.value << " to " << c.n << " decimals";
  }
  EXPECT_EQ(bitsOf(truncateToDecimals(kNaN, 6)), 0x7fc00000u);
}

}  // namespace
