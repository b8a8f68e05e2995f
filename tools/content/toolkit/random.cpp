#include "toolkit/random.h"

namespace KorvaneContent {

namespace {

// The generator's state is the seed modulo 714025 and neighbouring states give neighbouring first
// draws, so seeds 1 and 2 would give nearly the same content. The seed is mixed first (the
// finaliser of MurmurHash3), which moves each seed to an unrelated place in the cycle.
int32_t mixSeed(uint32_t value) {
  value ^= value >> 16;
  value *= 0x85ebca6bu;
  value ^= value >> 13;
  value *= 0xc2b2ae35u;
  value ^= value >> 16;
  return static_cast<int32_t>(value & 0x7fffffffu);
}

// FNV-1a, 32 bits: a fixed function of the name's bytes on every machine.
uint32_t nameHash(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

Random::Random(int32_t seed) : seed(seed) {
  generator.init(mixSeed(static_cast<uint32_t>(seed)));
}

Random Random::derive(std::string_view part) const {
  return Random(static_cast<int32_t>(static_cast<uint32_t>(seed) * 16777619u ^ nameHash(part)));
}

float Random::uniform(float min, float max) {
  return generator.randRange(min, max);
}

int32_t Random::integer(int32_t min, int32_t max) {
  return generator.randRange(min, max);
}

bool Random::chance(float probability) {
  // The draw may be 1 itself; a certainty still takes its draw, so that later draws stay put.
  const float draw = uniform(0.0f, 1.0f);
  return probability >= 1.0f || draw < probability;
}

}  // namespace KorvaneContent
