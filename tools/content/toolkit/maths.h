// What the toolkit's geometry and sound code share of their arithmetic.
#pragma once

namespace KorvaneContent {

// Single-precision pi, as the engine's particle code takes it.
constexpr float pi = 3.14159265f;

constexpr float radians(float degrees) {
  return degrees * pi / 180.0f;
}

}  // namespace KorvaneContent
