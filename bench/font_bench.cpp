// Text measuring with a 2-D font (DejaVu Sans through FTGL; no display needed): the width of a
// 92-character line, whose goal is 10 microseconds, and the word wrap of 4 KB of text, whose
// goal is 2 milliseconds. "fraction_of_goal" is the measured time over the goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/text_ftgl.h"

using Shared::Graphics::Font;
using Shared::Graphics::Gl::Font2DGl;
using Shared::Graphics::Gl::TextFTGL;

namespace {

constexpr double widthGoalSeconds = 10e-6;
constexpr double wrapGoalSeconds = 2e-3;
constexpr std::size_t wrapTextBytes = 4096;
constexpr int wrapWidthPixels = 400;

Font2DGl &benchFont() {
  static const std::unique_ptr<Font2DGl> font = [] {
    if (std::getenv("KORVANE_FONT") == nullptr) {
      setenv("KORVANE_FONT", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1);
    }
    auto made = std::make_unique<Font2DGl>();
    if (made->getTextHandler() == nullptr) std::abort();
    // Loads the sample's glyphs, as the game does when it sets a font's type.
    made->setType("", std::getenv("KORVANE_FONT"), "");
    return made;
  }();
  return *font;
}

// Words of 1 to 9 letters with an occasional line break, about wrapTextBytes long.
std::string wrapText() {
  std::string text;
  unsigned int state = 12345;
  while (text.size() < wrapTextBytes) {
    state = state * 1103515245u + 12345u;
    const unsigned int length = 1 + (state >> 16) % 9;
    for (unsigned int i = 0; i < length; ++i)
      text += static_cast<char>('a' + (state >> (i + 3)) % 26);
    text += (state >> 28) == 0 ? "\n" : " ";
  }
  text.resize(wrapTextBytes);
  return text;
}

// The time per iteration over the goal, from the wall time of the whole timed loop.
void goal(benchmark::State &state, std::chrono::steady_clock::time_point start, double seconds) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double perIteration = elapsed.count() / static_cast<double>(state.iterations());
  state.counters["fraction_of_goal"] = perIteration / seconds;
}

void BM_TextWidthOf92Characters(benchmark::State &state) {
  const Shared::Graphics::FontMetrics &metrics = *benchFont().getMetrics();
  const std::string line = TextFTGL::sampleText;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(metrics.getTextWidth(line));
  goal(state, start, widthGoalSeconds);
  state.counters["characters"] = static_cast<double>(line.size());
}
BENCHMARK(BM_TextWidthOf92Characters);

void BM_WordWrapOf4KB(benchmark::State &state) {
  const Shared::Graphics::FontMetrics &metrics = *benchFont().getMetrics();
  const std::string text = wrapText();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(metrics.wordWrapText(text, wrapWidthPixels));
  goal(state, start, wrapGoalSeconds);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WordWrapOf4KB)->Unit(benchmark::kMicrosecond);

}  // namespace
