// Turns a decoded video frame of 16-bit pixels into the RGBA bytes of an OpenGL texture, last row
// first (OpenGL's rows run bottom-up). The colour of each 16-bit value is SDL_GetRGBA's for the
// frame surface's pixel format, looked up in a table made once per format: the per-pixel call
// would cost more than a frame's share of the display's time.
#pragma once

#include <SDL/SDL.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Shared {
namespace Graphics {

class VideoFrameConverter {
 public:
  // The table for the surface's pixel format; the pixels themselves are read on each convert.
  explicit VideoFrameConverter(const SDL_PixelFormat *format);

  // Every row of the frame, each pixel the 16-bit value at row × pitch + column × 2, into
  // width × height × 4 bytes of rgba, the frame's last row first.
  void convertUpsideDown(const SDL_Surface *frame, uint8_t *rgba) const;

 private:
  std::vector<std::array<uint8_t, 4>> rgbaOfPixel;
};

}  // namespace Graphics
}  // namespace Shared
