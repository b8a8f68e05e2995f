#include "util/deterministic_math.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

// Method: each routine converts its float arguments to double (exact), reduces the argument with
// exact or error-free steps, evaluates a short polynomial in double precision and rounds once to
// float. The double-precision part carries an error of a few units in 2^-53, far below half a
// float ulp (2^-24), so the final rounding gives the correctly rounded float except for arguments
// whose true result lies within about 2^-28 ulp of a rounding boundary, where it may be 1 ulp
// off. Only IEEE operations are used, so the bits are the same on every conforming processor.

namespace Shared {
namespace Util {
namespace DetMath {

namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;
constexpr double kLog10Of2 = 0x1.34413509f79ffp-2;

// 2/pi in binary: bits 1 to 384 after the point. Enough for the largest float exponent (the
// window for an argument of 2^127 starts near bit 104) plus 128 bits of result and margin.
constexpr uint64_t kTwoOverPi[6] = {0xA2F9836E4E441529ULL, 0xFC2757D1F534DDC0ULL,
                                    0xDB6295993C439041ULL, 0xFE5163ABDEBBC561ULL,
                                    0xB7246E3A424DD2E0ULL, 0x06492EEA09D1921CULL};

// 64 bits of 2/pi starting at bit `first` (1-based, bit 1 is the first after the point).
uint64_t twoOverPiBits(int first) {
  const int word = (first - 1) / 64;
  const int shift = (first - 1) % 64;
  if (shift == 0) return kTwoOverPi[word];
  return (kTwoOverPi[word] << shift) | (kTwoOverPi[word + 1] >> (64 - shift));
}

// Payne-Hanek reduction of a finite |x| >= pi/4: |x| = (4k + quadrant + f) * pi/2 with f in
// [-1/2, 1/2); returns f * pi/2 and the quadrant. The float's 24-bit integer mantissa m is
// multiplied exactly by a 128-bit window of 2/pi; bits of 2/pi before the window only add
// multiples of 4 to the product, those after it change it by less than 2^-103.
double reduceHalfPi(float ax, int *quadrant) {
  const uint32_t bits = std::bit_cast<uint32_t>(ax);
  const int biased = static_cast<int>(bits >> 23);
  const uint64_t m = (bits & 0x7fffffu) | 0x800000u;  // |x| >= pi/4 is never subnormal
  const int k = biased - 150;                         // |x| = m * 2^k
  // Window bits first .. first+127. Then |x| * 2/pi = m * window * 2^(k - first - 127) mod 4.
  const int first = k - 1 > 1 ? k - 1 : 1;
  // Below 2^26 the window is always the first 128 bits.
  const uint64_t w0 = first == 1 ? kTwoOverPi[0] : twoOverPiBits(first);
  const uint64_t w1 = first == 1 ? kTwoOverPi[1] : twoOverPiBits(first + 64);
  // Product m * (w0:w1), 152 bits, as p2:p1:p0 (p2 holds the top 24 bits).
  const unsigned __int128 lo = static_cast<unsigned __int128>(m) * w1;
  const unsigned __int128 hi = static_cast<unsigned __int128>(m) * w0 + (lo >> 64);
  const uint64_t p0 = static_cast<uint64_t>(lo);
  const uint64_t p1 = static_cast<uint64_t>(hi);
  const uint64_t p2 = static_cast<uint64_t>(hi >> 64);
  // The product has first + 127 - k fraction bits, 126 to 152 for |x| >= pi/4 (k >= -24).
  const int fracBits = first + 127 - k;
  // Shift the product so that the binary point sits between p2 and p1 (128 fraction bits).
  const int s = fracBits - 128;  // -2 to 24
  uint64_t i2, f1, f0;
  if (s >= 0) {
    i2 = s == 0 ? p2 : p2 >> s;
    f1 = s == 0 ? p1 : (p1 >> s) | (p2 << (64 - s));
    f0 = s == 0 ? p0 : (p0 >> s) | (p1 << (64 - s));
  } else {
    const int t = -s;
    i2 = (p2 << t) | (p1 >> (64 - t));
    f1 = (p1 << t) | (p0 >> (64 - t));
    f0 = p0 << t;
  }
  int q = static_cast<int>(i2 & 3u);
  // Centre the fraction: f >= 1/2 becomes f - 1 with the next quadrant.
  int64_t f1s = static_cast<int64_t>(f1);
  if (f1 >> 63) ++q;  // as a signed 128-bit number (f1s:f0) is already f - 1
  *quadrant = q & 3;
  const double f = static_cast<double>(f1s) * 0x1p-64 + static_cast<double>(f0) * 0x1p-128;
  return f * kHalfPi;
}

// sin and cos of |y| <= pi/4 by their Taylor series, truncated where the next term is below
// 2^-56 of the result: sin y = y + (y y^2) P(y^2) and cos y = (1 - y^2 / 2) + (y^2 y^2) Q(y^2),
// both of the form A + (B y^2) R(y^2), so that one evaluation with the coefficients of the one
// wanted serves either without a branch (a quadrant picks the kernel, and quadrants come in no
// order a processor could predict).
constexpr double kKernelCoefficients[2][7] = {
    {-0x1.5555555555555p-3, 0x1.1111111111111p-7, -0x1.a01a01a01a01ap-13, 0x1.71de3a556c734p-19,
     -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33, -0x1.ae7f3e733b81fp-41},
    {0x1.5555555555555p-5, -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16, -0x1.27e4fb7789f5cp-22,
     0x1.1eed8eff8d898p-29, -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45}};

// The sin kernel (useCos 0) or the cos kernel (useCos 1) of y.
double sinCosKernel(double y, int useCos) {
  const double *c = kKernelCoefficients[useCos];
  const double y2 = y * y;
  const double p =
      c[0] + y2 * (c[1] + y2 * (c[2] + y2 * (c[3] + y2 * (c[4] + y2 * (c[5] + y2 * c[6])))));
  const double a = useCos ? 1.0 - 0.5 * y2 : y;
  const double b = useCos ? y2 : y;
  return a + b * y2 * p;
}

// -r when negate is set, exactly as unary minus would give it (zeros included).
float negatedIf(float r, uint32_t negate) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(r) ^ (negate << 31));
}

// A quick sin or cos of arguments below 2^17 in magnitude, exact to about 2^-37 of the result
// (the routine below to about 2^-50): the argument reduced by three parts of pi/2 (the first two
// short enough that their multiples are exact), shorter kernels evaluated with independent
// products. Its result is used only when every value within 2^-35 of it rounds to the same
// float, which holds the results of both routines: the float is then the one the routine below
// gives, bit for bit. Otherwise (about one call in 1000) that routine answers.
constexpr double kHalfPiPart1 = 0x1.921fb544p+0;
constexpr double kHalfPiPart2 = 0x1.0b4611a6p-34;
constexpr double kHalfPiPart3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPiDouble = 0x1.45f306dc9c883p-1;

bool quickSinCos(float x, bool wantCos, float &result) {
  const float ax = x < 0 ? -x : x;
  if (!(ax < 0x1p17f)) return false;
  const double a = ax;
  // k = a * 2/pi rounded to an integer in one addition (any nearby integer serves).
  constexpr double roundingShift = 0x1.8p52;
  const double shifted = a * kTwoOverPiDouble + roundingShift;
  const uint32_t q = static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted)) & 3u;
  const double k = shifted - roundingShift;
  const double y = ((a - k * kHalfPiPart1) - k * kHalfPiPart2) - k * kHalfPiPart3;
  const uint32_t useCos = wantCos ? (q & 1u) ^ 1u : q & 1u;
  const double *c = kKernelCoefficients[useCos];
  const double y2 = y * y;
  const double y4 = y2 * y2;
  // The first five terms of each series: the rest stay below 2^-37 of the result.
  const double p = ((c[0] + y2 * c[1]) + y4 * (c[2] + y2 * c[3])) + (y4 * y4) * c[4];
  const double r = (useCos ? 1.0 - 0.5 * y2 : y) + (useCos ? y2 : y) * y2 * p;
  // The rounding to float is settled unless the 29 bits that it drops lie within the margin of
  // their half-way value; the margin, 2^18 units of r's last place, is at least 2^-35 of r.
  // (A result below the normal floats comes only from an argument that small, and is then the
  // argument itself, exactly.)
  constexpr int64_t half = int64_t{1} << 28;
  constexpr int64_t marginUnits = int64_t{1} << 18;
  const int64_t fromHalf =
      static_cast<int64_t>(std::bit_cast<uint64_t>(r) & ((half << 1) - 1)) - half;
  if (fromHalf > -marginUnits && fromHalf < marginUnits) return false;
  const uint32_t negate =
      wantCos ? ((q + 1u) >> 1) & 1u : ((q >> 1) & 1u) ^ (std::bit_cast<uint32_t>(x) >> 31);
  result = negatedIf(static_cast<float>(r), negate);
  return true;
}

// sin (wantCos false) or cos of a finite x.
float sinCos(float x, bool wantCos) {
  float quick = 0;
  if (quickSinCos(x, wantCos, quick)) return quick;
  const float ax = x < 0 ? -x : x;
  double y;
  int quadrant = 0;
  if (ax < static_cast<float>(kQuarterPi)) {
    y = ax;
  } else {
    y = reduceHalfPi(ax, &quadrant);
  }
  const uint32_t q = static_cast<uint32_t>(quadrant);
  if (wantCos) {
    // Quadrants 0 to 3: cos, -sin, -cos, sin.
    const float r = static_cast<float>(sinCosKernel(y, static_cast<int>((q & 1u) ^ 1u)));
    return negatedIf(r, ((q + 1u) >> 1) & 1u);
  }
  // Quadrants 0 to 3: sin, cos, -sin, -cos; sin is odd, and testing the sign bit also gives
  // sin(-0) = -0.
  const float r = static_cast<float>(sinCosKernel(y, static_cast<int>(q & 1u)));
  return negatedIf(r, ((q >> 1) & 1u) ^ (std::bit_cast<uint32_t>(x) >> 31));
}

// atan(k/8) for k = 0..8, the table points of the arc tangent.
constexpr double kAtanTable[9] = {0.0,
                                  0x1.fd5ba9aac2f6ep-4,
                                  0x1.f5b75f92c80ddp-3,
                                  0x1.6f61941e4def1p-2,
                                  0x1.dac670561bb4fp-2,
                                  0x1.1e00babdefeb4p-1,
                                  0x1.4978fa3269ee1p-1,
                                  0x1.700a7c5784634p-1,
                                  0x1.921fb54442d18p-1};

// atan(a) for a in [0, 1]: atan(a) = atan(c) + atan((a - c) / (1 + a c)) with c = k/8 the
// nearest table point, so |z| <= 1/16 and the odd series to z^15 is exact to 2^-60.
double atanUnit(double a) {
  const int k = static_cast<int>(a * 8.0 + 0.5);
  const double c = k * 0.125;
  const double z = (a - c) / (1.0 + a * c);
  const double z2 = z * z;
  const double p =
      -1.0 / 3.0 +
      z2 * (1.0 / 5.0 +
            z2 * (-1.0 / 7.0 +
                  z2 * (1.0 / 9.0 + z2 * (-1.0 / 11.0 + z2 * (1.0 / 13.0 - z2 / 15.0)))));
  return kAtanTable[k] + (z + z * z2 * p);
}

// log2 of a positive finite double: x = mant * 2^e with mant in [sqrt(1/2), sqrt(2)), and
// ln(mant) = 2 atanh(s) with s = (mant - 1) / (mant + 1), |s| <= 0.1716, series to s^23.
constexpr double log2Positive(double x) {
  uint64_t bits = std::bit_cast<uint64_t>(x);
  int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  bits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
  // Above sqrt(2) the mantissa is halved (one less in its exponent field, exactly mant * 0.5)
  // and e grows by one: without a branch, which random mantissas would mispredict.
  const uint64_t fold = std::bit_cast<double>(bits) > 0x1.6a09e667f3bcdp+0 ? 1 : 0;
  bits -= fold << 52;
  e += static_cast<int>(fold);
  const double mant = std::bit_cast<double>(bits);
  const double s = (mant - 1.0) / (mant + 1.0);
  const double s2 = s * s;
  constexpr double inverseOdd[11] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13,
                                     1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};
  double p = inverseOdd[10];
  for (int i = 9; i >= 0; --i) p = inverseOdd[i] + s2 * p;
  const double lnMant = 2.0 * (s + s * s2 * p);
  return e + lnMant * kInvLn2;
}

// 2^t for t in [-160, 130]: t = n + f, |f| <= 1/2, 2^f = exp(f ln2) by Taylor to degree 13.
constexpr double exp2Bounded(double t) {
  // Rounded half away from zero: t - 0.5 is t + (-0.5) exactly, so one sum serves both signs
  // and no branch waits on the sign.
  const double half =
      std::bit_cast<double>(std::bit_cast<uint64_t>(0.5) | (static_cast<uint64_t>(t < 0) << 63));
  const double nd = static_cast<double>(static_cast<int64_t>(t + half));
  const double g = (t - nd) * kLn2;  // t - nd is exact (Sterbenz)
  double p = 0x1.6124613a86d09p-33;  // 1/13!
  constexpr double inverseFactorials[13] = {1.0,
                                            1.0,
                                            0x1.0000000000000p-1,
                                            0x1.5555555555555p-3,
                                            0x1.5555555555555p-5,
                                            0x1.1111111111111p-7,
                                            0x1.6c16c16c16c17p-10,
                                            0x1.a01a01a01a01ap-13,
                                            0x1.a01a01a01a01ap-16,
                                            0x1.71de3a556c734p-19,
                                            0x1.27e4fb7789f5cp-22,
                                            0x1.ae64567f544e4p-26,
                                            0x1.1eed8eff8d898p-29};
  for (int i = 12; i >= 0; --i) p = inverseFactorials[i] + g * p;
  const int n = static_cast<int>(nd);
  const double scale = std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52);
  return p * scale;
}

// A quick pow of the general case, exact to about 2^-47 of the result (the routine above to
// about 2^-50): log2 by a table of 128 points with a short series, 2^t by a table of 32 points
// with a short series, both evaluated with independent products so that they do not wait on one
// another. Its result is used only when every value within 2^-38 of it rounds to the same float,
// and the result of log2Positive and exp2Bounded lies well within that margin: the float is
// then the one they give, bit for bit. Otherwise (about one call in 8000) they answer.

struct LogPoint {
  // m * scaledInverse - 1 is z for the point: exact, since the inverse has 10 bits.
  double scaledInverse;
  // What the point adds to the exponent: log2 x = (e + offset) + log2(1 + z).
  double offset;
};

// One point per group of mantissas m in [1, 2) with the same top 7 fraction bits. From 1.4140625
// on (a little below sqrt(2)) the group is taken as m/2 with the exponent one higher, so that
// every x near 1, above or below, has a point of its own at 1 and log2 suffers no cancellation.
struct LogTable {
  LogPoint points[128];
  constexpr LogTable() : points{} {
    for (int top = 0; top < 128; ++top) {
      const bool halved = top >= 53;
      const double scale = halved ? 0.5 : 1.0;
      const double low = (1.0 + top / 128.0) * scale;
      const double high = (1.0 + (top + 1) / 128.0) * scale;
      double inverse = 1.0;
      if (!(low <= 1.0 && 1.0 <= high)) {
        const double scaled = 1024.0 / ((low + high) / 2);
        inverse = static_cast<double>(static_cast<int64_t>(scaled + 0.5)) / 1024.0;
      }
      points[top].scaledInverse = inverse * scale;
      points[top].offset = (halved ? 1.0 : 0.0) - (inverse == 1.0 ? 0.0 : log2Positive(inverse));
    }
  }
};
constexpr LogTable kLogTable;

// 2^(j/32) for j = 0 .. 31.
struct Exp2Table {
  double values[32];
  constexpr Exp2Table() : values{} {
    for (int j = 0; j < 32; ++j) values[j] = exp2Bounded(j / 32.0);
  }
};
constexpr Exp2Table kExp2Table;

// pow(ax, y) for a positive finite ax, or 0 when the quick result cannot be trusted to round as
// the exact routine does.
float quickPow(float ax, float y) {
  const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(ax));
  const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
  const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const LogPoint &point = kLogTable.points[(bits >> 45) & 0x7f];
  const double z = m * point.scaledInverse - 1.0;  // |z| < 1/150
  // log2(1 + z) = z / ln 2 * (1 - z/2 + z^2/3 - ... - z^7/8).
  const double z2 = z * z;
  const double q = ((1.0 - z * 0.5) + z2 * (1.0 / 3 - z * 0.25)) +
                   (z2 * z2) * ((0.2 - z * (1.0 / 6)) + z2 * (1.0 / 7 - z * 0.125));
  const double log2x = (static_cast<double>(e) + point.offset) + (z * kInvLn2) * q;
  // 32 t, where t = y log2 x: the result is 2^t.
  const double t32 = (static_cast<double>(y) * 32.0) * log2x;
  // Normal floats only: beyond, the exact routine handles the edges.
  if (!(t32 > -125.0 * 32 && t32 < 127.0 * 32)) return 0;
  // k = 32 t rounded to an integer in one addition (any nearby integer serves): adding 1.5 *
  // 2^52 leaves k in the low 32 bits of the sum, and t = k/32 + g with |g| <= 1/64.
  constexpr double roundingShift = 0x1.8p52;
  const double shifted = t32 + roundingShift;
  const int64_t k = static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted)));
  const double u = (t32 - (shifted - roundingShift)) * (kLn2 / 32);  // g ln 2, |u| <= ln 2 / 64
  // 2^(k/32) = 2^n * 2^(j/32) with n = floor(k / 32), j = k mod 32.
  const double scale = std::bit_cast<double>(static_cast<uint64_t>((k >> 5) + 1023) << 52) *
                       kExp2Table.values[k & 31];
  // 2^g = e^u = 1 + u + u^2/2 + ... + u^6/720.
  const double u2 = u * u;
  const double p = ((1.0 + u) + u2 * (0.5 + u * (1.0 / 6))) +
                   (u2 * u2) * ((1.0 / 24 + u * (1.0 / 120)) + u2 * (1.0 / 720));
  const double r = scale * p;
  // The rounding to float is settled unless the 29 bits that it drops lie within the margin of
  // their half-way value; the margin, 2^15 units of r's last place, is at least 2^-38 of r.
  constexpr int64_t half = int64_t{1} << 28;
  constexpr int64_t marginUnits = int64_t{1} << 15;
  const int64_t dropped = static_cast<int64_t>(std::bit_cast<uint64_t>(r) & ((half << 1) - 1));
  const int64_t fromHalf = dropped - half;
  if (fromHalf > -marginUnits && fromHalf < marginUnits) return 0;
  return static_cast<float>(r);
}

bool isNaN(float x) {
  return x != x;
}
bool isInf(float x) {
  return x == std::numeric_limits<float>::infinity() ||
         x == -std::numeric_limits<float>::infinity();
}

// 0: not an integer, 1: odd integer, 2: even integer (floats of 2^24 and more are all even).
int integerKind(float y) {
  if (isInf(y) || floor(y) != y) return 0;
  const float ay = y < 0 ? -y : y;
  if (ay >= 0x1p24f) return 2;
  return (static_cast<int64_t>(ay) & 1) ? 1 : 2;
}

}  // namespace

float sin(float x) {
  if (isNaN(x) || isInf(x)) return canonicalNaN();
  return sinCos(x, false);
}

float cos(float x) {
  if (isNaN(x) || isInf(x)) return canonicalNaN();
  return sinCos(x, true);
}

float atan2(float y, float x) {
  if (isNaN(x) || isNaN(y)) return canonicalNaN();
  const bool yNeg = std::bit_cast<uint32_t>(y) >> 31;
  const bool xNeg = std::bit_cast<uint32_t>(x) >> 31;
  double r;
  if (y == 0) {
    r = xNeg ? kPi : 0.0;
  } else if (isInf(x) || isInf(y)) {
    if (isInf(x) && isInf(y)) {
      r = xNeg ? 3.0 * kQuarterPi : kQuarterPi;
    } else if (isInf(y)) {
      r = kHalfPi;
    } else {
      r = xNeg ? kPi : 0.0;
    }
  } else if (x == 0) {
    r = kHalfPi;
  } else {
    const double ax = x < 0 ? -static_cast<double>(x) : static_cast<double>(x);
    const double ay = y < 0 ? -static_cast<double>(y) : static_cast<double>(y);
    if (ay <= ax) {
      r = atanUnit(ay / ax);
    } else {
      r = kHalfPi - atanUnit(ax / ay);
    }
    if (xNeg) r = kPi - r;
  }
  return static_cast<float>(yNeg ? -r : r);
}

float pow(float x, float y) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The common case first: a positive finite base other than 1 and a finite exponent other
  // than 0, where the quick route's rounding check also covers the small integer powers below.
  if (x > 0 && x < inf && x != 1.0f && y != 0 && y - y == 0) {
    const float quick = quickPow(x, y);
    if (quick != 0) return quick;
  }
  if (y == 0 || x == 1.0f) return 1.0f;
  if (isNaN(x) || isNaN(y)) return canonicalNaN();
  const int kind = integerKind(y);
  const bool xNeg = std::bit_cast<uint32_t>(x) >> 31;
  const bool negate = xNeg && kind == 1;
  const float ax = x < 0 ? -x : x;
  if (isInf(y)) {
    if (ax == 1.0f) return 1.0f;
    return (ax > 1.0f) == (y > 0) ? inf : 0.0f;
  }
  if (ax == 0) {
    const float r = y < 0 ? inf : 0.0f;
    return negate ? -r : r;
  }
  if (isInf(ax)) {
    const float r = y < 0 ? 0.0f : inf;
    return negate ? -r : r;
  }
  if (xNeg && kind == 0) return canonicalNaN();
  const float ay = y < 0 ? -y : y;
  if (kind != 0 && ay <= 64.0f) {
    // Small integer powers by squaring in double: exact whenever the result fits in 53 bits, so
    // results halfway between two floats (9506^2) round to even as they must.
    double base = ax;
    double r = 1.0;
    for (int n = static_cast<int>(ay); n != 0; n >>= 1) {
      if (n & 1) r *= base;
      base *= base;
    }
    if (y < 0) r = 1.0 / r;
    const float rf = static_cast<float>(r);
    return negate ? -rf : rf;
  }
  if (xNeg) {
    const float quick = quickPow(ax, y);
    if (quick != 0) return negate ? -quick : quick;
  }
  double t = static_cast<double>(y) * log2Positive(ax);
  // Beyond these the float result is infinite or zero whatever the rounding.
  if (t > 130.0) t = 130.0;
  if (t < -160.0) t = -160.0;
  const float r = static_cast<float>(exp2Bounded(t));
  return negate ? -r : r;
}

float log10(float x) {
  if (isNaN(x) || x < 0) return canonicalNaN();
  if (x == 0) return -std::numeric_limits<float>::infinity();
  if (isInf(x)) return x;
  return static_cast<float>(log2Positive(x) * kLog10Of2);
}

}  // namespace DetMath

namespace {

// 10^n exactly as DetMath::pow gives it, worked out once for the decimals callers use: the
// truncation runs for every unit position a frame asks for, and the power was most of its cost.
float powerOfTen(int n) {
  constexpr int tabled = 10;
  static const std::array<float, tabled> powers = [] {
    std::array<float, tabled> table{};
    for (int i = 0; i < tabled; ++i) table[i] = DetMath::pow(10.0f, static_cast<float>(i));
    return table;
  }();
  if (n >= 0 && n < tabled) return powers[n];
  return DetMath::pow(10.0f, static_cast<float>(n));
}

}  // namespace

float truncateToDecimals(float value, int n) {
  if (value != value) return std::bit_cast<float>(0x7fc00000u);
  const int sign = value >= 0 ? 1 : -1;
  const float p = powerOfTen(n);
  const float scaled = value * p;
  // A float of magnitude 2^63 or more is a multiple of 2^40, so its low 32 bits are zero; the
  // conversion itself would be undefined there.
  const float magnitude = scaled < 0 ? -scaled : scaled;
  const int64_t t = magnitude < 0x1p63f ? static_cast<int64_t>(scaled) : 0;
  const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(t) *
                                           static_cast<uint64_t>(static_cast<int64_t>(sign)));
  const double result = static_cast<double>(u) / static_cast<double>(p) * sign;
  return static_cast<float>(result);
}

}  // namespace Util
}  // namespace Shared
