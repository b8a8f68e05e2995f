#include "graphics/hud_geometry.h"

#include "util/deterministic_math.h"

namespace Vrell {
namespace Game {
namespace HudGeometry {

namespace {

// Map cells are half a surface cell.
constexpr int cellScale = 2;
// The marker's square reaches half a minimap unit beyond its cell.
constexpr float markerOverhang = 0.5f;
// The view cone: 20 minimap units long, 36 degrees either side of the view.
constexpr float coneLength = 20.0f;
constexpr float coneHalfAngle = 0.6283185f;
constexpr float pi = 3.1415925f;
// Seconds of balance left before the warnings: yellow within 5, orange within 3, red within 1.
constexpr int warnSeconds = 5;
constexpr int urgentSeconds = 3;
// The resource bar: 6 per row of 30 units from the top, 100 apart from x 200.
constexpr int resourcesPerRow = 6;
constexpr int resourceRowHeight = 30;
constexpr int resourceColumnWidth = 100;
constexpr int resourceFirstX = 200;
// An attack marker's half-width is its size times this over its age; its edges fade from 1 %
// while its centre stays at 0.8.
constexpr float attackMarkerSpread = 5.0f;
constexpr float attackMarkerEdgeAlpha = 0.01f;
constexpr float attackMarkerCentreAlpha = 0.8f;

}  // namespace

Quad unitQuad(const MinimapFrame &frame, const Shared::Graphics::Vec2i &cell, int size) {
  const int px = cell.x / cellScale;
  const int py = cell.y / cellScale;
  return {frame.x + px * frame.sx, frame.y + frame.h - py * frame.sy,
          frame.x + (px + 1) * frame.sx + size, frame.y + frame.h - (py + size) * frame.sy};
}

Quad markerQuad(const MinimapFrame &frame, const Shared::Graphics::Vec2i &cell) {
  const int px = cell.x / cellScale;
  const int py = cell.y / cellScale;
  return {frame.x + px * frame.sx, frame.y + frame.h - py * frame.sy,
          frame.x + (px + 1) * frame.sx + markerOverhang,
          frame.y + frame.h - (py + markerOverhang) * frame.sy};
}

Shared::Graphics::Vec2f minimapPoint(const MinimapFrame &frame,
                                     const Shared::Graphics::Vec2f &cell) {
  return {frame.x + (cell.x / cellScale) * frame.sx,
          frame.y + frame.h - (cell.y / cellScale) * frame.sy};
}

std::optional<AttackMarker> attackMarker(const MinimapFrame &frame,
                                         const Shared::Graphics::Vec2f &cell, int size, float age) {
  // The radius divides by the age: a marker that has not aged yet would cover the screen.
  if (!(age > 0.0f)) return std::nullopt;
  const Shared::Graphics::Vec2f c = minimapPoint(frame, cell);
  const float r = static_cast<float>(size) * (1.0f / age) * attackMarkerSpread;
  using V = Shared::Graphics::Vec2f;
  const V lowLeft(c.x - r, c.y - r);
  const V highLeft(c.x - r, c.y + r);
  const V highRight(c.x + r, c.y + r);
  const V lowRight(c.x + r, c.y - r);
  return AttackMarker{
      {lowLeft, highLeft, c, highRight, highLeft, c, highRight, lowRight, c, lowRight, lowLeft, c},
      Shared::Graphics::Vec4f(1.0f, 1.0f, 0.0f, (1.0f - age) * attackMarkerEdgeAlpha),
      Shared::Graphics::Vec4f(1.0f, 1.0f, 0.0f, attackMarkerCentreAlpha)};
}

Cone cameraCone(const MinimapFrame &frame, float cameraX, float cameraZ, float hAngDegrees,
                int mapW, int mapH) {
  const int cx = static_cast<int>(cameraX * frame.w / mapW);
  const int cz = static_cast<int>(cameraZ * frame.h / mapH);
  const float a = hAngDegrees * 2 * pi / 360;
  const Shared::Graphics::Vec2i apex(frame.x + cx, frame.y + frame.h - cz);
  const auto corner = [&](float b) {
    return Shared::Graphics::Vec2i(
        apex.x + static_cast<int>(coneLength * Shared::Util::DetMath::sin(b)),
        apex.y + static_cast<int>(coneLength * Shared::Util::DetMath::cos(b)));
  };
  return {apex, corner(a - coneHalfAngle), corner(a + coneHalfAngle)};
}

Shared::Graphics::Vec2i resourceSlot(int k, int virtualHeight) {
  const int row = k / resourcesPerRow;
  const int column = k % resourcesPerRow;
  return {column * resourceColumnWidth + resourceFirstX,
          virtualHeight - resourceRowHeight * row - resourceRowHeight};
}

std::string resourceText(ResourceClass resourceClass, int amount, int storeCapacity, int balance) {
  std::string text = std::to_string(amount);
  if (resourceClass != rcStatic) text.append("/").append(std::to_string(storeCapacity));
  if (resourceClass == rcConsumable) {
    text += "(";
    if (balance > 0) text += "+";
    text += std::to_string(balance) + ")";
  }
  return text;
}

std::optional<Shared::Graphics::Vec4f> resourceWarningColor(ResourceClass resourceClass, int amount,
                                                            int balance, long long second) {
  if (resourceClass != rcConsumable || amount + warnSeconds * balance >= 0 || second % 2 != 0) {
    return std::nullopt;
  }
  if (amount + balance < 0) return Shared::Graphics::Vec4f(1.0f, 0.0f, 0.0f, 1.0f);
  if (amount + urgentSeconds * balance < 0) return Shared::Graphics::Vec4f(1.0f, 0.7f, 0.0f, 1.0f);
  return Shared::Graphics::Vec4f(1.0f, 1.0f, 0.0f, 1.0f);
}

}  // namespace HudGeometry
}  // namespace Game
}  // namespace Vrell
