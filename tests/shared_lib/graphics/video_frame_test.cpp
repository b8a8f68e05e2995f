#include "graphics/video_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using Shared::Graphics::VideoFrameConverter;

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};

TEST(VideoFrameConverter, GivesEachPixelItsFormatsColourWithTheLastRowFirst) {
  // Three pixels a row: the rows are padded to four bytes, so the pitch is not width × 2.
  std::unique_ptr<SDL_Surface, SurfaceDeleter> frame(
      SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 16, 0x001F, 0x07E0, 0xF800, 0));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->pitch, 8);
  const uint16_t rows[2][3] = {{0x001F, 0x07E0, 0xF800}, {0x0000, 0xFFFF, 0x0841}};
  for (int row = 0; row < 2; ++row) {
    std::memcpy(static_cast<uint8_t *>(frame->pixels) + row * frame->pitch, rows[row], 6);
  }
  // What SDL makes of a value with every channel in its lowest step.
  uint8_t low[4] = {};
  SDL_GetRGBA(0x0841, frame->format, &low[0], &low[1], &low[2], &low[3]);

  const VideoFrameConverter converter(frame->format);
  std::vector<uint8_t> rgba(3 * 2 * 4, 0xAA);
  converter.convertUpsideDown(frame.get(), rgba.data());
  const std::vector<uint8_t> expected = {
      0,   0, 0, 255, 255, 255, 255, 255, low[0], low[1], low[2], low[3],  // last row
      255, 0, 0, 255, 0,   255, 0,   255, 0,      0,      255,    255,     // first row
  };
  EXPECT_EQ(rgba, expected);
  EXPECT_GT(low[0], 0);
  EXPECT_LT(low[0], 16);
}

}  // namespace
