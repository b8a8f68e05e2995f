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

  void init(int32_t seed);
  int32_t rand();
  // Both ends included.
  int32_t randRange(int32_t min, int32_t max);
  float randRange(float min, float max);

  // The whole state, saved with a game and set back on load.
  int32_t getLastNumber() const { return lastNumber; }
  void setLastNumber(int32_t value) { lastNumber = value; }

 private:
  int32_t lastNumber = 0;
};

}  // namespace Util
}  // namespace Shared
