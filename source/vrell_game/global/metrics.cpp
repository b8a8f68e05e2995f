#include "global/metrics.h"

#include <limits>

#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;

namespace {

// Every layout of the interface is written for this screen, in virtual pixels.
constexpr int32_t virtualScreenWidth = 1000;
constexpr int32_t virtualScreenHeight = 750;

// The minimap in the lower left corner and the panel of the selected units and their commands on
// the right, in virtual pixels.
constexpr int32_t minimapLeft = 10;
constexpr int32_t minimapTop = 608;
constexpr int32_t minimapSize = 128;
constexpr int32_t displayLeft = 800;
constexpr int32_t displayTop = 250;
constexpr int32_t displayPanelHeight = 480;
constexpr int32_t displayPanelWidth = 128;

// The product is taken in 64 bits so that no position overflows; any position on a real screen
// gives the same result as the 32-bit product would.
int32_t scale(int32_t value, int32_t virtualSize, int32_t realSize) {
  const int64_t result = static_cast<int64_t>(value) * virtualSize / realSize;
  if (result > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (result < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(result);
}

bool strictlyInside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t width,
                    int32_t height) {
  return x > left && x < left + width && y > top && y < top + height;
}

}  // namespace

Metrics::Metrics(int32_t screenW, int32_t screenH)
    : virtualWidth(virtualScreenWidth),
      virtualHeight(virtualScreenHeight),
      screenW(screenW < 1 ? Config::getInstance().getInt("ScreenWidth") : screenW),
      screenH(screenH < 1 ? Config::getInstance().getInt("ScreenHeight") : screenH),
      minimapX(minimapLeft),
      minimapY(minimapTop),
      minimapWidth(minimapSize),
      minimapHeight(minimapSize),
      displayX(displayLeft),
      displayY(displayTop),
      displayHeight(displayPanelHeight),
      displayWidth(displayPanelWidth) {}

Metrics &Metrics::getInstance() {
  static Metrics instance;
  return instance;
}

void Metrics::reload(int32_t screenW, int32_t screenH) {
  Metrics &instance = getInstance();
  instance = Metrics(screenW, screenH);
}

int32_t Metrics::toVirtualX(int32_t x) const {
  if (screenW == 0) throw korvane_runtime_error("div by 0 screenW == 0");
  return scale(x, virtualWidth, screenW);
}

int32_t Metrics::toVirtualY(int32_t y) const {
  if (screenH == 0) throw korvane_runtime_error("div by 0 screenH == 0");
  return scale(y, virtualHeight, screenH);
}

float Metrics::getAspectRatio() const {
  if (screenH == 0) throw korvane_runtime_error("div by 0 screenH == 0");
  return static_cast<float>(screenW) / static_cast<float>(screenH);
}

bool Metrics::isInMinimap(int32_t x, int32_t y) const {
  return strictlyInside(x, y, minimapX, minimapY, minimapWidth, minimapHeight);
}

bool Metrics::isInDisplay(int32_t x, int32_t y) const {
  return strictlyInside(x, y, displayX, displayY, displayWidth, displayHeight);
}

}  // namespace Game
}  // namespace Vrell
