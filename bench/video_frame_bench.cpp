// The video player's frame conversion: one 1024 × 768 frame of 16-bit pixels into the RGBA bytes
// of its texture, last row first. The goal is under 4 ms a frame, a quarter of a 60 Hz display
// frame, printed as "goal_ms" beside the time of one frame. The second benchmark does the same with
// one SDL_GetRGBA call per pixel, the colour rule the converter's table holds, to show what the
// table saves.
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/video_frame.h"

using Shared::Graphics::VideoFrameConverter;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// The goal for one frame, in milliseconds.
constexpr double kGoalMillis = 4.0;

struct SurfaceDeleter {
  void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};

// A frame as the decoder leaves it: 16-bit pixels, red in the low bits, every value different
// along a row.
std::unique_ptr<SDL_Surface, SurfaceDeleter> frame() {
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
      SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, 16, 0x001F, 0x07E0, 0xF800, 0));
  for (int y = 0; y < kHeight; ++y) {
    auto *row = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(surface->pixels) +
                                             static_cast<std::size_t>(y) * surface->pitch);
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<uint16_t>(x * 61 + y * 17);
  }
  return surface;
}

// The time column is the time of one frame, in ms; the goal stands beside it.
void reportGoal(benchmark::State &state) {
  state.counters["goal_ms"] = kGoalMillis;
}

void BM_ConvertFrame(benchmark::State &state) {
  const auto surface = frame();
  const VideoFrameConverter converter(surface->format);
  std::vector<uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    converter.convertUpsideDown(surface.get(), rgba.data());
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  reportGoal(state);
}
BENCHMARK(BM_ConvertFrame)->Unit(benchmark::kMillisecond);

void BM_ConvertFrameCallingGetRgbaPerPixel(benchmark::State &state) {
  const auto surface = frame();
  std::vector<uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (auto _ : state) {
    uint8_t *out = rgba.data();
    for (int y = kHeight - 1; y >= 0; --y) {
      const uint8_t *row = static_cast<const uint8_t *>(surface->pixels) +
                           static_cast<std::size_t>(y) * surface->pitch;
      for (int x = 0; x < kWidth; ++x) {
        uint16_t value = 0;
        std::memcpy(&value, row + static_cast<std::size_t>(x) * 2, sizeof(value));
        SDL_GetRGBA(value, surface->format, &out[0], &out[1], &out[2], &out[3]);
        out += 4;
      }
    }
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  reportGoal(state);
}
BENCHMARK(BM_ConvertFrameCallingGetRgbaPerPixel)->Unit(benchmark::kMillisecond);

}  // namespace
