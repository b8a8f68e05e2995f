#include "graphics/video_frame.h"

#include <cstring>

namespace Shared {
namespace Graphics {

namespace {

// Every value a 16-bit pixel can take.
constexpr std::size_t pixelValues = 1u << 16;

}  // namespace

VideoFrameConverter::VideoFrameConverter(const SDL_PixelFormat *format) : rgbaOfPixel(pixelValues) {
  // SDL_GetRGBA takes a non-const format in the 1.2 interface, although it only reads it.
  SDL_PixelFormat *readOnly = const_cast<SDL_PixelFormat *>(format);
  for (std::size_t value = 0; value < pixelValues; ++value) {
    std::array<uint8_t, 4> &rgba = rgbaOfPixel[value];
    SDL_GetRGBA(static_cast<Uint32>(value), readOnly, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  }
}

void VideoFrameConverter::convertUpsideDown(const SDL_Surface *frame, uint8_t *rgba) const {
  const auto *pixels = static_cast<const uint8_t *>(frame->pixels);
  for (int row = frame->h - 1; row >= 0; --row) {
    const uint8_t *line = pixels + static_cast<std::size_t>(row) * frame->pitch;
    for (int column = 0; column < frame->w; ++column) {
      uint16_t value = 0;
      std::memcpy(&value, line + static_cast<std::size_t>(column) * 2, sizeof(value));
      std::memcpy(rgba, rgbaOfPixel[value].data(), 4);
      rgba += 4;
    }
  }
}

}  // namespace Graphics
}  // namespace Shared
