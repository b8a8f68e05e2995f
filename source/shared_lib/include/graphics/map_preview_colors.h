// The colours of the top-down map pictures, the engine's and the game's alike: cells by surface,
// height and water, and the marks of objects, resources and start locations.
#pragma once

#include <array>
#include <optional>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

struct MapPreviewColors {
  // Map heights and the water level are in file units of 0 to 20; a picture shows them as 0 to 1.
  static constexpr float heightScale = 20.0f;

  // The cell of surface 1 to 5 at relative height alt under water of that relative depth; none
  // for a surface the pictures do not know.
  static std::optional<Vec3f> surface(int surface, float alt, float water);
  // By object class 0 to 10.
  static const std::array<Vec3f, 11> objects;
  // By resource number 1 to 5, from index 0.
  static const std::array<Vec3f, 5> resources;
  // By player; a map holds at most eight.
  static const std::array<Vec3f, 8> startLocations;
};

}  // namespace Graphics
}  // namespace Shared
