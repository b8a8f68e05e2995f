// Textures and pictures drawn in code and written through the engine's image writers (TGA, PNG,
// BMP and JPEG, by the file's extension). Coordinates are pixmap coordinates: x to the right,
// y = 0 the first row, which the files take as the bottom row and models as texture
// coordinate t = 0. Drawing clips to the image and replaces what is there (alpha included).
#pragma once

#include <cstdint>
#include <string>

#include "graphics/pixmap.h"
#include "toolkit/random.h"

namespace KorvaneContent {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;

  static Rgba grey(uint8_t value, uint8_t alpha = 255) { return Rgba{value, value, value, alpha}; }
  bool operator==(const Rgba &other) const = default;
};

enum class Direction { horizontal, vertical };

class Image {
 public:
  // components: 1 (grey, which keeps a colour's red), 3 (RGB) or 4 (RGBA). Starts all zero.
  Image(int width, int height, int components);

  int getWidth() const { return pixmap.getW(); }
  int getHeight() const { return pixmap.getH(); }
  int getComponents() const { return pixmap.getComponents(); }

  // Missing components read as the grey value (colour) or 255 (alpha). Both raise
  // korvane_runtime_error for a pixel outside the image.
  Rgba pixel(int x, int y) const;
  void setPixel(int x, int y, const Rgba &colour);

  void fill(const Rgba &colour);
  // From `from` at the first column (row) to `to` at the last, each component rounded to nearest.
  void gradient(const Rgba &from, const Rgba &to, Direction direction);
  // The pixels x..x+w-1, y..y+h-1.
  void rectangle(int x, int y, int w, int h, const Rgba &colour);
  // The pixels whose centres lie within radius of (cx, cy); pixel (i, j) has its centre at
  // (i + 0.5, j + 0.5).
  void circle(float cx, float cy, float radius, const Rgba &colour);
  // Adds the same offset from -amplitude..amplitude to the colour components of a pixel (alpha
  // stays), clamped to 0..255. cellSize 1 draws an offset per pixel; a larger cell draws one per
  // cell corner and blends them across the cell, for soft blotches. The corners wrap around the
  // edges, so a texture whose sides are multiples of cellSize still tiles.
  void noise(Random &random, int amplitude, int cellSize = 1);

  const Shared::Graphics::Pixmap2D &getPixmap() const { return pixmap; }
  // Through the engine's writer for the extension; the folders above path are made first.
  void save(const std::string &path);

 private:
  void checkInside(int x, int y) const;
  // Unchecked: callers have clipped.
  void put(int x, int y, const Rgba &colour);

  Shared::Graphics::Pixmap2D pixmap;
};

}  // namespace KorvaneContent
