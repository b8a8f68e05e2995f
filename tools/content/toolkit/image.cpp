/*
 * Draws simple shapes, gradients and noise into a pixel buffer and saves it. Shapes clip
 * themselves to the image and then write through an unchecked path, while access to single pixels
 * from outside is checked and raises an error. Drawing replaces what was there, alpha included, so
 * the order of calls decides what is seen; noise alone builds on the existing colours. Blending
 * and noise work in integers, which keeps their rounding exact.
 */
#include "toolkit/image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/content_file.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

namespace {

uint8_t clampByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// a + (b - a) * i / n rounded to nearest, in integers.
uint8_t blend(uint8_t a, uint8_t b, int i, int n) {
  // A gradient over a single pixel has no steps; this avoids dividing by zero.
  if (n == 0) return a;
  const int difference = (static_cast<int>(b) - static_cast<int>(a)) * i;
  // Integer division cuts toward zero, so negative values are rounded by their size: from 10 to 0
  // at step 1 of 4, -10 becomes -(12 / 4) = -3, giving 7.
  const int step = difference >= 0 ? (difference + n / 2) / n : -((-difference + n / 2) / n);
  return clampByte(a + step);
}

}  // namespace

Image::Image(int width, int height, int components) {
  if (components != 1 && components != 3 && components != 4) {
    KORVANE_THROW(" An image has 1, 3 or 4 components, not %d", components);
  }
  pixmap.init(width, height, components);
  std::memset(pixmap.getPixels(), 0, pixmap.getPixelByteCount());
}

void Image::checkInside(int x, int y) const {
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) {
    KORVANE_THROW(" Pixel (%d, %d) is outside the %d x %d image", x, y, getWidth(), getHeight());
  }
}

Rgba Image::pixel(int x, int y) const {
  checkInside(x, y);
  uint8_t value[4] = {0, 0, 0, 255};
  pixmap.getPixel(x, y, value);
  if (getComponents() == 1) return Rgba::grey(value[0]);
  return Rgba{value[0], value[1], value[2], getComponents() == 4 ? value[3] : uint8_t{255}};
}

void Image::setPixel(int x, int y, const Rgba &colour) {
  checkInside(x, y);
  put(x, y, colour);
}

// Has no bounds check; callers must have clipped or checked the position.
void Image::put(int x, int y, const Rgba &colour) {
  const uint8_t value[4] = {colour.r, colour.g, colour.b, colour.a};
  pixmap.setPixel(x, y, value);
}

void Image::fill(const Rgba &colour) {
  rectangle(0, 0, getWidth(), getHeight(), colour);
}

void Image::gradient(const Rgba &from, const Rgba &to, Direction direction) {
  // One less than the size, so the last pixel gets exactly the end colour.
  const int steps = (direction == Direction::horizontal ? getWidth() : getHeight()) - 1;
  for (int y = 0; y < getHeight(); ++y) {
    for (int x = 0; x < getWidth(); ++x) {
      const int i = direction == Direction::horizontal ? x : y;
      put(x, y,
          Rgba{blend(from.r, to.r, i, steps), blend(from.g, to.g, i, steps),
               blend(from.b, to.b, i, steps), blend(from.a, to.a, i, steps)});
    }
  }
}

void Image::rectangle(int x, int y, int w, int h, const Rgba &colour) {
  // Parts outside are cut off; a rectangle wholly outside leaves the loops empty.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, getWidth()), y1 = std::min(y + h, getHeight());
  for (int j = y0; j < y1; ++j) {
    for (int i = x0; i < x1; ++i) put(i, j, colour);
  }
}

void Image::circle(float cx, float cy, float radius, const Rgba &colour) {
  const int x0 = std::max(0, static_cast<int>(Shared::Util::DetMath::floor(cx - radius)));
  const int y0 = std::max(0, static_cast<int>(Shared::Util::DetMath::floor(cy - radius)));
  const int x1 = std::min(getWidth() - 1, static_cast<int>(cx + radius));
  const int y1 = std::min(getHeight() - 1, static_cast<int>(cy + radius));
  const float r2 = radius * radius;
  for (int j = y0; j <= y1; ++j) {
    for (int i = x0; i <= x1; ++i) {
      // Measures from the pixel's centre, hence the added half.
      const float dx = static_cast<float>(i) + 0.5f - cx, dy = static_cast<float>(j) + 0.5f - cy;
      if (dx * dx + dy * dy <= r2) put(i, j, colour);
    }
  }
}

void Image::noise(Random &random, int amplitude, int cellSize) {
  if (amplitude < 0 || cellSize < 1) {
    KORVANE_THROW(" Noise of amplitude %d and cell size %d", amplitude, cellSize);
  }
  const int w = getWidth(), h = getHeight();
  // Rounded up, so a partly filled last cell still has a corner.
  const int cellsX = (w + cellSize - 1) / cellSize, cellsY = (h + cellSize - 1) / cellSize;
  // One offset per cell corner, row by row; with cells of one pixel, one per pixel.
  std::vector<int> corners(static_cast<std::size_t>(cellsX) * cellsY);
  for (int &corner : corners) corner = random.integer(-amplitude, amplitude);
  const auto corner = [&](int cx, int cy) {
    // Wraps at the far edge: with 128 pixels and cells of 16, corner 8 is corner 0 again, so the
    // patches join when the image is tiled.
    return corners[static_cast<std::size_t>(cy % cellsY) * cellsX + cx % cellsX];
  };
  const int area = cellSize * cellSize;
  for (int y = 0; y < h; ++y) {
    const int cy = y / cellSize, fy = y % cellSize;
    for (int x = 0; x < w; ++x) {
      const int cx = x / cellSize, fx = x % cellSize;
      // Bilinear in integers: the weights of the four corners sum to area.
      const int sum = corner(cx, cy) * (cellSize - fx) * (cellSize - fy) +
                      corner(cx + 1, cy) * fx * (cellSize - fy) +
                      corner(cx, cy + 1) * (cellSize - fx) * fy + corner(cx + 1, cy + 1) * fx * fy;
      // Rounds to nearest on both sides of zero, so the noise does not drift brighter or darker.
      const int offset = sum >= 0 ? (sum + area / 2) / area : -((-sum + area / 2) / area);
      const Rgba old = pixel(x, y);
      // Clamped so that 250 + 18 stops at 255 and does not wrap to 12; alpha is kept.
      put(x, y,
          Rgba{clampByte(old.r + offset), clampByte(old.g + offset), clampByte(old.b + offset),
               old.a});
    }
  }
}

void Image::save(const std::string &path) {
  createParentFolders(path);
  pixmap.save(path);
}

}  // namespace KorvaneContent
