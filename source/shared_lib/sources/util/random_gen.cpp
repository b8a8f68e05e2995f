#include "util/random_gen.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

namespace {
int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
}  // namespace

void RandomGen::init(int32_t seed) {
  lastNumber = seed % modulus;
}

int32_t RandomGen::rand() {
  // A seeded state stays below modulus in magnitude and never overflows; a state set back from a
  // saved game may hold any value, and then wraps in 32 bits as it does on every peer.
  lastNumber = wrapAdd(wrapMul(lastNumber, multiplier), increment) % modulus;
  return lastNumber;
}

// The range errors name the whole source path (__FILE__), where other texts name the file alone.
int32_t RandomGen::randRange(int32_t min, int32_t max) {
  if (min > max) {
    throw korvane_runtime_error(formatText("In [%s::%.*s Line: %d] min > max, min = %d, max = %d",
                                           __FILE__, KORVANE_FUNCTION_ARGS, __LINE__, min, max));
  }
  const int32_t r = rand();
  // Ranges wider than 32 bits wrap as they do in 32-bit two's-complement arithmetic on every
  // peer; the range check below then reports them.
  const int32_t widthInt = wrapAdd(wrapSub(max, min), 1);
  const float width = static_cast<float>(widthInt);
  const double q = static_cast<double>(width) * static_cast<double>(static_cast<float>(r)) /
                   static_cast<double>(modulus);
  const int32_t result = wrapAdd(min, static_cast<int32_t>(q));
  if (result < min || result > max) {
    throw korvane_runtime_error(
        formatText("In [%s::%.*s Line: %d] res < min || res > max, min = %d, max = %d, res = %d",
                   __FILE__, KORVANE_FUNCTION_ARGS, __LINE__, min, max, result));
  }
  return result;
}

float RandomGen::randRange(float min, float max) {
  if (static_cast<double>(min) > static_cast<double>(max)) {
    throw korvane_runtime_error(formatText("In [%s::%.*s Line: %d] min > max, min = %f, max = %f",
                                           __FILE__, KORVANE_FUNCTION_ARGS, __LINE__,
                                           static_cast<double>(min), static_cast<double>(max)));
  }
  const int32_t r = rand();
  // The float form divides by modulus - 1 so that max itself is reachable.
  const float t = static_cast<float>(static_cast<double>(static_cast<float>(r)) / 714024.0);
  const float result = static_cast<float>((static_cast<double>(max) - static_cast<double>(min)) *
                                              static_cast<double>(t) +
                                          static_cast<double>(min));
  if (static_cast<double>(min) > static_cast<double>(result) ||
      static_cast<double>(result) > static_cast<double>(max)) {
    throw korvane_runtime_error(
        formatText("In [%s::%.*s Line: %d] res < min || res > max, min = %f, max = %f, res = %f",
                   __FILE__, KORVANE_FUNCTION_ARGS, __LINE__, static_cast<double>(min),
                   static_cast<double>(max), static_cast<double>(result)));
  }
  return result;
}

}  // namespace Util
}  // namespace Shared
