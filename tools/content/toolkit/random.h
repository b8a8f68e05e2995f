// The one source of randomness of the content programs: the engine's seeded generator, never the
// clock, so that a program run twice with one seed writes the same bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/random_gen.h"

namespace KorvaneContent {

class Random {
 public:
  explicit Random(int32_t seed);

  // A generator for one named part of the content, seeded from this one's seed and the name only:
  // adding draws to one part never changes another.
  Random derive(std::string_view part) const;

  int32_t getSeed() const { return seed; }

  // Both ends included.
  float uniform(float min, float max);
  int32_t integer(int32_t min, int32_t max);
  // True with the given probability (0..1).
  bool chance(float probability);

 private:
  int32_t seed;
  Shared::Util::RandomGen generator;
};

}  // namespace KorvaneContent
