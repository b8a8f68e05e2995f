#include "main/frame_pacer.h"

#include <algorithm>

namespace Vrell {
namespace Game {

namespace {
constexpr uint64_t millisPerSecond = 1000;
}  // namespace

uint32_t FramePacer::pauseBeforeFrame(uint32_t nowMillis, int cap) {
  if (cap < 1) {
    started = false;
    return 0;
  }
  if (!started || cap != shareCap) {
    started = true;
    shareCap = cap;
    startMillis = nowMillis;
    frames = 0;
    return 0;
  }
  ++frames;
  // When this frame's share begins: the tick counter's wrap is kept by the unsigned arithmetic.
  const uint32_t due =
      startMillis + static_cast<uint32_t>(frames * millisPerSecond / static_cast<uint64_t>(cap));
  const int32_t early = static_cast<int32_t>(due - nowMillis);
  const uint64_t shareMillis = millisPerSecond / static_cast<uint64_t>(cap);
  // No frame waits longer than its own share, whatever the clock did since the last one.
  const uint64_t longestPause = (millisPerSecond + static_cast<uint64_t>(cap) - 1) / cap;
  if (early > 0) return static_cast<uint32_t>(std::min<uint64_t>(early, longestPause));
  if (static_cast<uint64_t>(-static_cast<int64_t>(early)) > shareMillis) {
    startMillis = nowMillis;
    frames = 0;
  }
  return 0;
}

}  // namespace Game
}  // namespace Vrell
