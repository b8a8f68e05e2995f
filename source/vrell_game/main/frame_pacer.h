// Paces the frames of a screen to a cap of frames per second: each frame gets an equal share of
// the second (1000 / cap milliseconds), and a frame that comes before its share is over waits for
// the rest of it. The shares follow one another from a start time rather than from each frame's
// own end, so that a pause that ran long, or the millisecond steps of the clock, shorten the next
// pause instead of slowing the rate. A frame later than a whole share starts the shares afresh:
// frames that fell behind are not made up for with a burst.
#pragma once

#include <cstdint>

namespace Vrell {
namespace Game {

class FramePacer {
 public:
  // The milliseconds the frame starting at nowMillis (the tick counter, which may wrap) waits
  // before it draws, at cap frames per second; a cap below 1 paces nothing. A change of the cap
  // starts the shares afresh.
  uint32_t pauseBeforeFrame(uint32_t nowMillis, int cap);

 private:
  bool started = false;
  int shareCap = 0;
  uint32_t startMillis = 0;
  // Frames since startMillis.
  uint64_t frames = 0;
};

}  // namespace Game
}  // namespace Vrell
