// The virtual screen of the two-dimensional interface. Menus, widgets, the in-game panels and the
// loading screen are laid out in virtual pixels of a fixed 1000 x 750 screen whatever the
// window's real size; this converts real mouse positions into virtual ones and holds the two
// fixed rectangles of the in-game interface. Used on the main thread.
#pragma once

#include <cstdint>

namespace Vrell {
namespace Game {

class Metrics {
 public:
  // A size below 1 is taken from the settings "ScreenWidth" and "ScreenHeight", which must exist.
  Metrics(int32_t screenW = -1, int32_t screenH = -1);

  // Built from the settings on first use.
  static Metrics &getInstance();
  // After a change of resolution: the singleton built again with the new size.
  static void reload(int32_t screenW = -1, int32_t screenH = -1);

  // Real to virtual pixels, truncated toward zero; a zero screen size throws.
  int32_t toVirtualX(int32_t x) const;
  int32_t toVirtualY(int32_t y) const;
  float getAspectRatio() const;

  // Virtual coordinates strictly inside the rectangle: its edges are outside.
  bool isInMinimap(int32_t x, int32_t y) const;
  bool isInDisplay(int32_t x, int32_t y) const;

  int32_t getVirtualWidth() const { return virtualWidth; }
  int32_t getVirtualHeight() const { return virtualHeight; }
  int32_t getScreenW() const { return screenW; }
  int32_t getScreenH() const { return screenH; }
  int32_t getMinimapX() const { return minimapX; }
  int32_t getMinimapY() const { return minimapY; }
  int32_t getMinimapWidth() const { return minimapWidth; }
  int32_t getMinimapHeight() const { return minimapHeight; }
  int32_t getDisplayX() const { return displayX; }
  int32_t getDisplayY() const { return displayY; }
  int32_t getDisplayHeight() const { return displayHeight; }
  int32_t getDisplayWidth() const { return displayWidth; }

 private:
  int32_t virtualWidth;   // virtual pixels
  int32_t virtualHeight;  // virtual pixels
  int32_t screenW;        // real pixels
  int32_t screenH;        // real pixels
  // The rectangles in virtual pixels.
  int32_t minimapX;
  int32_t minimapY;
  int32_t minimapWidth;
  int32_t minimapHeight;
  int32_t displayX;
  int32_t displayY;
  int32_t displayHeight;
  int32_t displayWidth;
};

}  // namespace Game
}  // namespace Vrell
