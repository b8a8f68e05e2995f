#include "world/water_effects.h"

#include "global/game_constants.h"

namespace Vrell {
namespace Game {

namespace {

// The phase runs one cycle in about two seconds: half a unit per second of world frames.
constexpr float phasePerSecond = 0.5f;

}  // namespace

WaterSplash::WaterSplash(const Shared::Graphics::Vec2f &position, int unitSize)
    : position(position), size(sizeForUnit(unitSize)) {}

void WaterSplash::update(float amount) {
  if (!enabled) return;
  anim += amount / static_cast<float>(size);
  if (anim > 1.0f) enabled = false;
}

void WaterEffects::update(float amount) {
  const float fps = static_cast<float>(GameConstants::updateFps);
  anim += phasePerSecond / fps;
  if (anim > 1.0f) anim = 0.0f;
  const float step = amount / fps;
  for (WaterSplash &splash : splashes) splash.update(step);
}

void WaterEffects::addWaterSplash(const Shared::Graphics::Vec2f &position, int unitSize) {
  for (WaterSplash &splash : splashes) {
    if (!splash.getEnabled()) {
      splash = WaterSplash(position, unitSize);
      return;
    }
  }
  splashes.emplace_back(position, unitSize);
}

}  // namespace Game
}  // namespace Vrell
