// Integer sums over values that content and saved games give: at the ends of int they stay there
// instead of wrapping (which would also be undefined), so the result is the same on every peer.
#pragma once

#include <climits>

namespace Shared {
namespace Util {

inline int saturatingAdd(int a, int b) {
  int sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT_MAX : INT_MIN;
}

inline int saturatingSub(int a, int b) {
  int difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? INT_MAX : INT_MIN;
}

inline int saturatingMul(int a, int b) {
  int product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) == (b < 0) ? INT_MAX : INT_MIN;
}

}  // namespace Util
}  // namespace Shared
