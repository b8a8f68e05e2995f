// The arithmetic of the in-game HUD that does not touch OpenGL: where the minimap puts a map
// cell, the camera's view cone on it, and what the resource bar says and in which colour.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "graphics/vec.h"
#include "types/resource_type.h"

namespace Vrell {
namespace Game {
namespace HudGeometry {

// The minimap rectangle in virtual pixels and its scale, in minimap units per surface cell.
struct MinimapFrame {
  int x;
  int y;
  int w;
  int h;
  float sx;
  float sy;
};

// The four corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) of a quad.
struct Quad {
  float x0;
  float y0;
  float x1;
  float y1;
};

// A unit of the given size on its map cell; row 0 of the map is at the top of the minimap, and
// the size is added to the right edge unscaled.
Quad unitQuad(const MinimapFrame &frame, const Shared::Graphics::Vec2i &cell, int size);
// The square of a map marker on its map cell.
Quad markerQuad(const MinimapFrame &frame, const Shared::Graphics::Vec2i &cell);

// A map position in cells, fractions allowed, on the minimap.
Shared::Graphics::Vec2f minimapPoint(const MinimapFrame &frame,
                                     const Shared::Graphics::Vec2f &cell);

// An attack marker: a square of half-width size x 5 / age around its minimap point, as twelve
// vertices of the markers' one triangle strip, two corners then the centre, four times. It
// shrinks as it ages; a marker of age 0 or less has no extent and is not drawn.
struct AttackMarker {
  std::array<Shared::Graphics::Vec2f, 12> vertices;
  Shared::Graphics::Vec4f edgeColor;
  Shared::Graphics::Vec4f centreColor;
};
std::optional<AttackMarker> attackMarker(const MinimapFrame &frame,
                                         const Shared::Graphics::Vec2f &cell, int size, float age);
constexpr bool isAttackMarkerCentre(int vertex) {
  return vertex % 3 == 2;
}

// The camera's view cone: its apex and the two far corners.
struct Cone {
  Shared::Graphics::Vec2i apex;
  Shared::Graphics::Vec2i left;
  Shared::Graphics::Vec2i right;
};
Cone cameraCone(const MinimapFrame &frame, float cameraX, float cameraZ, float hAngDegrees,
                int mapW, int mapH);

// Where the k-th shown resource's icon stands: six to a row of 30 units from the top.
Shared::Graphics::Vec2i resourceSlot(int k, int virtualHeight);
// "amount", then "/capacity" unless static, then "(+balance)" for a consumable.
std::string resourceText(ResourceClass resourceClass, int amount, int storeCapacity, int balance);
// The warning colour of a resource running out, or none: only consumables, only while the
// current second is even.
std::optional<Shared::Graphics::Vec4f> resourceWarningColor(ResourceClass resourceClass, int amount,
                                                            int balance, long long second);

}  // namespace HudGeometry
}  // namespace Game
}  // namespace Vrell
