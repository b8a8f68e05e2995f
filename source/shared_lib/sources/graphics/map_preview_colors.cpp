/*
 * Supplies map preview colours: surface computes one from a surface number, alt and water, while
 * the three tables hold fixed colours.
 */
#include "graphics/map_preview_colors.h"

namespace Shared {
namespace Graphics {

// Numbers outside 1 to 5 give nullopt, so the caller has to test the result before using it. The
// components are not clamped: surface 4 with alt 1 and water 0.5 gives (0.7, 0.7, 1.2).
std::optional<Vec3f> MapPreviewColors::surface(int surface, float alt, float water) {
  switch (surface) {
    case 1:
      return Vec3f(0.0f, alt * 0.8f, water);
    case 2:
      return Vec3f(alt * 0.4f, alt * 0.6f, water);
    case 3:
      return Vec3f(alt * 0.6f, alt * 0.3f, water);
    case 4:
      return Vec3f(alt * 0.7f, alt * 0.7f, water + alt * 0.7f);
    case 5:
      return Vec3f(alt * 0.7f, alt * 0.5f, alt * 0.3f + water);
    default:
      return std::nullopt;
  }
}

// The array size is part of the type, so adding a colour means changing it in the declaration as
// well.
const std::array<Vec3f, 11> MapPreviewColors::objects = {
    Vec3f(0.0f, 0.0f, 0.0f), Vec3f(1.0f, 0.0f, 0.0f), Vec3f(1.0f, 1.0f, 1.0f),
    Vec3f(0.5f, 0.5f, 1.0f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(0.5f, 0.5f, 0.5f),
    Vec3f(1.0f, 0.8f, 0.5f), Vec3f(0.0f, 1.0f, 1.0f), Vec3f(0.7f, 0.1f, 0.3f),
    Vec3f(0.5f, 1.0f, 0.1f), Vec3f(1.0f, 0.2f, 0.8f)};

const std::array<Vec3f, 5> MapPreviewColors::resources = {
    Vec3f(1.0f, 1.0f, 0.0f), Vec3f(0.5f, 0.5f, 0.5f), Vec3f(1.0f, 0.0f, 0.0f),
    Vec3f(0.0f, 0.0f, 1.0f), Vec3f(0.5f, 0.5f, 1.0f)};

const std::array<Vec3f, 8> MapPreviewColors::startLocations = {
    Vec3f(1.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 1.0f), Vec3f(0.0f, 1.0f, 0.0f),
    Vec3f(1.0f, 1.0f, 0.0f), Vec3f(1.0f, 1.0f, 1.0f), Vec3f(0.0f, 1.0f, 0.8f),
    Vec3f(1.0f, 0.5f, 0.0f), Vec3f(1.0f, 0.5f, 1.0f)};

}  // namespace Graphics
}  // namespace Shared
