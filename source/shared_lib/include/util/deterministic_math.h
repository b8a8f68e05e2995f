// Single-precision maths that gives the same bits on every peer. The simulation feeds distances,
// angles and heights computed here into state that peers compare, so none of these routines may
// call the C library, whose results differ between processors and library versions.
//
// Every routine works only with IEEE-754 operations that are correctly rounded by definition
// (+, -, *, / and square root in single and double precision, and conversions between integers,
// float and double), so any conforming processor gives identical results. The project builds with
// -ffp-contract=off: a fused multiply-add would round differently.
//
// NaN results are always the canonical quiet NaN (0x7fc00000), whatever NaN payload or sign the
// processor would produce, so that even a NaN hashes the same on every peer.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Shared {
namespace Util {
namespace DetMath {

// The one NaN every routine gives.
constexpr float canonicalNaN() {
  return std::bit_cast<float>(0x7fc00000u);
}

// Correctly rounded (error 0). sqrt(-0) is -0; negative numbers give NaN. Inline: it is one
// instruction.
inline float sqrt(float x) {
  if (!(x >= 0)) return canonicalNaN();  // negatives and NaN; -0 passes and stays -0
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
#else
  // Double rounding is harmless for square roots: 53 >= 2 * 24 + 2.
  return static_cast<float>(__builtin_sqrt(static_cast<double>(x)));
#endif
}

// Exact. Keeps the sign of zero; values of magnitude 2^23 and more are already integers.
inline float floor(float x) {
  if (x != x) return canonicalNaN();
  const float ax = x < 0 ? -x : x;
  if (ax >= 0x1p23f || x == 0) return x;
  float t = static_cast<float>(static_cast<int32_t>(x));  // truncation, exact both ways
  if (t > x) t -= 1.0f;
  return t;
}

// Radians. Error at most 1 ulp; nearly always correctly rounded. Arguments of any magnitude are
// reduced exactly against 2/pi, so huge arguments are as accurate as small ones. Infinities and
// NaN give NaN.
float sin(float x);
float cos(float x);

// The angle of the point (x, y) in radians, in [-pi, pi]: the ordinate comes first, as in the C
// library. Error at most 1 ulp. Signed zeros and infinities follow the C library's conventions
// (atan2(+0, -0) = pi, atan2(+inf, -inf) = 3pi/4, ...).
float atan2(float y, float x);

// x raised to y. Error at most 1 ulp; results that are exactly representable (10^6, 2^-3, 9^0.5)
// come out exact. Special cases follow the C library's (pow(x, 0) = 1 even for NaN, pow(1, y) =
// 1, a negative base needs an integer exponent, ...).
float pow(float x, float y);

// Base-10 logarithm. Error at most 1 ulp; exact for the powers of ten that floats hold exactly.
// log10(+-0) = -inf, negative numbers give NaN.
float log10(float x);

}  // namespace DetMath

// The value cut toward zero to n decimals, the one way simulation floats are rounded before
// peers compare them. sign = +1 for value >= 0 else -1, p = pow(10, n) (above), t = value * p in
// single precision truncated to a 64-bit integer, u = the low 32 bits of t * sign as unsigned,
// result = u / p (double) * sign rounded to float. Magnitudes whose product with 10^n reaches
// 2^32 wrap; simulation values stay far below (about 4294 for n = 6).
float truncateToDecimals(float value, int n);

}  // namespace Util
}  // namespace Shared
