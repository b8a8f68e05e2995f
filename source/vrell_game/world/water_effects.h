// Short-lived splash records that the world ages every frame and the renderer draws: the water
// splashes of land units wading through water and the markers of attack warnings. The list never
// shrinks during a game; a finished record is disabled and reused by the next splash. Main thread
// only; not saved with the game.
#pragma once

#include <cstddef>
#include <vector>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class WaterSplash {
 public:
  // position in cells; the splash's size is (unitSize - 1) / 2 + 1 in integer division.
  WaterSplash(const Shared::Graphics::Vec2f &position, int unitSize);

  // The age grows by amount / size; past 1 the splash is disabled, keeping its age.
  void update(float amount);

  const Shared::Graphics::Vec2f &getPos() const { return position; }
  int getSize() const { return size; }
  // From 0 (new) to past 1 (finished).
  float getAnim() const { return anim; }
  bool getEnabled() const { return enabled; }

  static int sizeForUnit(int unitSize) { return (unitSize - 1) / 2 + 1; }

 private:
  Shared::Graphics::Vec2f position;
  int size = 1;
  float anim = 0.0f;
  bool enabled = true;
};

class WaterEffects {
 public:
  // Once per world frame: the phase advances by 0.5 / updateFps (wrapping to 0 once past 1), and
  // every enabled splash ages by amount / updateFps.
  void update(float amount);
  // Overwrites the first disabled record, or appends one when all are alive.
  void addWaterSplash(const Shared::Graphics::Vec2f &position, int unitSize);

  int getWaterSplashCount() const { return static_cast<int>(splashes.size()); }
  const WaterSplash *getWaterSplash(int i) const { return &splashes[static_cast<std::size_t>(i)]; }
  // The water surface's animation phase, 0 to 1.
  float getAnim() const { return anim; }

 private:
  std::vector<WaterSplash> splashes;
  float anim = 0.0f;
};

}  // namespace Game
}  // namespace Vrell
