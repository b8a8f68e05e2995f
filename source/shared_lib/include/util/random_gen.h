// The only source of random numbers for everything that feeds the simulation. The recurrence,
// the range mapping and their rounding are a contract between peers: one different bit and the
// peers' worlds diverge.
#pragma once

#include <cstdint>

namespace Shared {
namespace Util {

class RandomGen {
 public:
  // next = (last * 1366 + 150889) mod 714025, in signed 32-bit arithmetic whose remainder keeps
  // the dividend's sign.
  static constexpr int32_t multiplier = 1366;
  static constexpr int32_t increment = 150889;
  static constexpr int32_t modulus = 714025;

  RandomGen() = default;

  void init(int32_t seed) { lastNumber = seed % modulus; }
  int32_t rand() {
    // A seeded state stays below modulus in magnitude and never overflows; a state set back from
    // a saved game may hold any value, and then wraps in 32 bits as it does on every peer.
    lastNumber = wrapAdd(wrapMul(lastNumber, multiplier), increment) % modulus;
    return lastNumber;
  }
  // Both ends included.
  int32_t randRange(int32_t min, int32_t max) {
    if (min > max) throwMinAboveMax(__FILE__, __PRETTY_FUNCTION__, __LINE__, min, max);
    const int32_t r = rand();
    // Ranges wider than 32 bits wrap as they do in 32-bit two's-complement arithmetic on every
    // peer; the range check below then reports them.
    const int32_t widthInt = wrapAdd(wrapSub(max, min), 1);
    const float width = static_cast<float>(widthInt);
    const double q = static_cast<double>(width) * static_cast<double>(static_cast<float>(r)) /
                     static_cast<double>(modulus);
    const int32_t result = wrapAdd(min, static_cast<int32_t>(q));
    if (result < min || result > max) {
      throwResultOutOfRange(__FILE__, __PRETTY_FUNCTION__, __LINE__, min, max, result);
    }
    return result;
  }
  float randRange(float min, float max) {
    if (static_cast<double>(min) > static_cast<double>(max)) {
      throwMinAboveMax(__FILE__, __PRETTY_FUNCTION__, __LINE__, min, max);
    }
    const int32_t r = rand();
    // The float form divides by modulus - 1 so that max itself is reachable.
    const float t = static_cast<float>(static_cast<double>(static_cast<float>(r)) / 714024.0);
    const float result = static_cast<float>((static_cast<double>(max) - static_cast<double>(min)) *
                                                static_cast<double>(t) +
                                            static_cast<double>(min));
    if (static_cast<double>(min) > static_cast<double>(result) ||
        static_cast<double>(result) > static_cast<double>(max)) {
      throwResultOutOfRange(__FILE__, __PRETTY_FUNCTION__, __LINE__, min, max, result);
    }
    return result;
  }

  // The whole state, saved with a game and set back on load.
  int32_t getLastNumber() const { return lastNumber; }
  void setLastNumber(int32_t value) { lastNumber = value; }

 private:
  static int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  }
  static int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  }
  static int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  }
  // The range errors, out of line: draws inline only their arithmetic. They name the whole
  // source path of the draw (__FILE__), where other texts name the file alone, and its function.
  [[noreturn]] static void throwMinAboveMax(const char *file, const char *prettyFunction, int line,
                                            int32_t min, int32_t max);
  [[noreturn]] static void throwResultOutOfRange(const char *file, const char *prettyFunction,
                                                 int line, int32_t min, int32_t max,
                                                 int32_t result);
  [[noreturn]] static void throwMinAboveMax(const char *file, const char *prettyFunction, int line,
                                            float min, float max);
  [[noreturn]] static void throwResultOutOfRange(const char *file, const char *prettyFunction,
                                                 int line, float min, float max, float result);

  int32_t lastNumber = 0;
};

}  // namespace Util
}  // namespace Shared
