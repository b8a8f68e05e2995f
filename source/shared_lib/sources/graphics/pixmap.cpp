/*
 * Holds image pixels in memory as tightly packed bytes for rows, rectangles, volumes and cube
 * maps, and offers pixel access, blending, copying and scaling. An init call either records only
 * the component count, leaving the sizes at -1 and the array null until a load supplies them, or
 * checks the sizes and allocates at once. Float access goes through byteToFloat and floatToByte,
 * so colours from 0 to 1 map to bytes. Allocation leaves the contents undefined, so pixels must be
 * loaded or set before they are read. The cube map passes its work on to its Pixmap2D faces.
 */
#include "graphics/pixmap.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

namespace {

[[noreturn]] void throwDimensionError(const std::string &path, int w, int h, int components) {
  throw korvane_runtime_error(
      Util::formatText("Invalid pixmap dimensions for [%s], h = %d, w = %d, components = %d\n",
                       path.c_str(), h, w, components));
}

// The byte count of an array of the given extents, or -1 when one is negative or the product
// exceeds maxPixmapBytes. Computed so that no intermediate product can overflow.
int64_t checkedByteCount(std::initializer_list<int> extents) {
  // Negative extents are looked for before zeros, so that {0, -1} is an error and not an empty
  // array.
  for (int extent : extents) {
    if (extent < 0) return -1;
  }
  // This pass also protects the loop below from dividing by zero.
  for (int extent : extents) {
    if (extent == 0) return 0;
  }
  int64_t bytes = 1;
  for (int extent : extents) {
    // Dividing the limit replaces multiplying first. With a limit of 100 and extents 7, 5 and 3,
    // the steps compare 1 with 14, 7 with 20 and 35 with 33; the last one fails, as 105 would
    // exceed 100.
    if (bytes > maxPixmapBytes / extent) return -1;
    bytes *= extent;
  }
  return bytes;
}

// The count must have passed checkedByteCount or checkDimensions: a negative one would become a
// huge size in the cast.
std::unique_ptr<uint8_t[]> allocatePixels(int64_t bytes) {
  // Contents undefined, as for every initialiser: the caller fills the array.
  return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<std::size_t>(bytes)]);
}

// Unlike checkedByteCount this reports an unset size, marked by -1, as 0 bytes and applies no
// limit, because the extents of an allocated pixmap were checked by init.
uint64_t byteCountOrZero(std::initializer_list<int> extents) {
  uint64_t bytes = 1;
  for (int extent : extents) {
    if (extent < 0) return 0;
    bytes *= static_cast<uint64_t>(extent);
  }
  return bytes;
}

}  // namespace

float byteToFloat(uint8_t value) {
  return value / 255.0f;
}

// Truncates instead of rounding, so 0.5 gives 127 (from 127.5). Values outside 0 to 1 are not
// clamped but wrap modulo 256: 1.01 scales to 257.55 and gives 1. A byte that went through
// byteToFloat comes back unchanged, because the single-precision quotient is never below the exact
// one.
uint8_t floatToByte(float value) {
  const double scaled = static_cast<double>(value) * 255.0;
  // Beyond the 64-bit range (or NaN) the truncation has no defined value; such colours never
  // come from the blending operations.
  if (!(std::fabs(scaled) < 9.0e18)) return 0;
  // The step through a 64-bit integer gives negative and large values a defined result; converting
  // them directly to uint8_t would be undefined.
  return static_cast<uint8_t>(static_cast<int64_t>(scaled));
}

// Pixmap1D

Pixmap1D::Pixmap1D() : PixmapStore(-1), w(-1) {}

Pixmap1D::Pixmap1D(int components) : PixmapStore(components), w(-1) {}

Pixmap1D::Pixmap1D(int w, int components) : PixmapStore(-1), w(-1) {
  init(w, components);
}

Pixmap1D::~Pixmap1D() = default;

// Drops any pixels and forgets the length, so the next load allocates to fit its file. A component
// count of -1 leaves that choice to the load as well.
void Pixmap1D::init(int components) {
  this->w = -1;
  this->components = components;
  pixels.reset();
}

// The fields are set before the check, so after a throw the pixmap holds the rejected sizes but no
// pixels. A length of 0 is accepted and gives an empty array.
void Pixmap1D::init(int w, int components) {
  this->w = w;
  this->components = components;
  pixels.reset();
  const int64_t bytes = checkedByteCount({w, components});
  if (bytes < 0) throwDimensionError(path, w, 1, components);
  pixels = allocatePixels(bytes);
}

uint64_t Pixmap1D::getPixelByteCount() const {
  return byteCountOrZero({w, components});
}

// Pixmap2D

Pixmap2D::Pixmap2D() : PixmapStore(-1), h(-1), w(-1) {}

Pixmap2D::Pixmap2D(int components) : PixmapStore(components), h(-1), w(-1) {}

Pixmap2D::Pixmap2D(int w, int h, int components) : PixmapStore(-1), h(-1), w(-1) {
  init(w, h, components);
}

Pixmap2D::~Pixmap2D() = default;

// Stricter than the check for one and three dimensions: a zero extent is refused too. The path is
// used only in the error text.
void Pixmap2D::checkDimensions(const std::string &path, int w, int h, int components) {
  if (h < 1 || w < 1 || components < 1 || checkedByteCount({w, h, components}) < 0) {
    throwDimensionError(path, w, h, components);
  }
}

void Pixmap2D::init(int w, int h, int components) {
  this->w = w;
  this->h = h;
  this->components = components;
  pixels.reset();
  checkDimensions(path, w, h, components);
  // The first factor is widened so that the product is formed in 64 bits; checkDimensions has
  // already shown that it stays within the limit.
  pixels = allocatePixels(static_cast<int64_t>(w) * h * components);
}

void Pixmap2D::init(int components) {
  this->w = -1;
  this->h = -1;
  this->components = components;
  pixels.reset();
}

uint64_t Pixmap2D::getPixelByteCount() const {
  return byteCountOrZero({w, h, components});
}

// The caller's buffer needs room for as many values as the pixmap has components; the float
// overload has the same need.
void Pixmap2D::getPixel(int x, int y, uint8_t *value) const {
  std::memcpy(value, pixelAt(x, y), static_cast<std::size_t>(components));
}

void Pixmap2D::getPixel(int x, int y, float *value) const {
  const uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < components; ++i) value[i] = byteToFloat(pixel[i]);
}

void Pixmap2D::getComponent(int x, int y, int component, uint8_t &value) const {
  value = pixelAt(x, y)[component];
}

void Pixmap2D::getComponent(int x, int y, int component, float &value) const {
  value = byteToFloat(pixelAt(x, y)[component]);
}

float Pixmap2D::getComponentf(int x, int y, int component) const {
  return byteToFloat(pixelAt(x, y)[component]);
}

// Reads the first component alone, which is the whole pixel for a grey pixmap and red for a colour
// one.
float Pixmap2D::getPixelf(int x, int y) const {
  return byteToFloat(pixelAt(x, y)[0]);
}

// Components the pixmap lacks stay 0 and grey is not repeated: a grey byte of 255 reads as (1, 0,
// 0).
Vec3f Pixmap2D::getPixel3f(int x, int y) const {
  float value[3] = {0, 0, 0};
  const uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < std::min(components, 3); ++i) value[i] = byteToFloat(pixel[i]);
  return Vec3f(value[0], value[1], value[2]);
}

// A missing alpha reads as 0 here, not as 1. Both splat and lerp take their source colours through
// this method.
Vec4f Pixmap2D::getPixel4f(int x, int y) const {
  float value[4] = {0, 0, 0, 0};
  const uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < std::min(components, 4); ++i) value[i] = byteToFloat(pixel[i]);
  return Vec4f(value[0], value[1], value[2], value[3]);
}

void Pixmap2D::setPixel(int x, int y, const uint8_t *value) {
  std::memcpy(pixelAt(x, y), value, static_cast<std::size_t>(components));
}

void Pixmap2D::setPixel(int x, int y, const float *value) {
  uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < components; ++i) pixel[i] = floatToByte(value[i]);
}

void Pixmap2D::setComponent(int x, int y, int component, uint8_t value) {
  pixelAt(x, y)[component] = value;
}

void Pixmap2D::setComponent(int x, int y, int component, float value) {
  pixelAt(x, y)[component] = floatToByte(value);
}

// Changes the first component and leaves the others as they were.
void Pixmap2D::setPixel(int x, int y, float value) {
  pixelAt(x, y)[0] = floatToByte(value);
}

// On a pixmap with four components the alpha keeps its old value, and with fewer than three the
// surplus of the vector is ignored.
void Pixmap2D::setPixel(int x, int y, const Vec3f &value) {
  const float v[3] = {value.x, value.y, value.z};
  uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < std::min(components, 3); ++i) pixel[i] = floatToByte(v[i]);
}

void Pixmap2D::setPixel(int x, int y, const Vec4f &value) {
  const float v[4] = {value.x, value.y, value.z, value.w};
  uint8_t *pixel = pixelAt(x, y);
  for (int i = 0; i < std::min(components, 4); ++i) pixel[i] = floatToByte(v[i]);
}

// The argument is a single pixel that is repeated over the whole pixmap, not an array of w * h
// pixels.
void Pixmap2D::setPixels(const uint8_t *value) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) setPixel(x, y, value);
  }
}

void Pixmap2D::setPixels(const float *value) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) setPixel(x, y, value);
  }
}

void Pixmap2D::setComponents(int component, uint8_t value) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) setComponent(x, y, component, value);
  }
}

// Converts once, so the loop of the byte overload has no float work per pixel.
void Pixmap2D::setComponents(int component, float value) {
  setComponents(component, floatToByte(value));
}

// Compares width and height but not components. Callers that copy raw bytes have to compare those
// themselves, as copy does.
bool Pixmap2D::doDimensionsAgree(const Pixmap2D *other) const {
  return other->w == w && other->h == h;
}

// Blends four pixmaps of this size, each strongest near its own corner: a at (0, 0), b at (w, 0),
// c at (0, h) and d at (w, h). A random factor per pixel and corner roughens the transitions.
// Component counts may differ, as sources are read through getPixel4f.
void Pixmap2D::splat(const Pixmap2D *a, const Pixmap2D *b, const Pixmap2D *c, const Pixmap2D *d) {
  if (!doDimensionsAgree(a) || !doDimensionsAgree(b) || !doDimensionsAgree(c) ||
      !doDimensionsAgree(d)) {
    throw korvane_runtime_error("Pixmap2D::splat: pixmap dimensions don't agree");
  }
  Util::RandomGen random;
  // The mean of width and height is the radius beyond which a corner has no influence.
  const float avg = (w + h) * 0.5f;
  const float avgSq = avg * avg;
  // The corners lie on the far edges (w and h, not w - 1 and h - 1).
  const int cornerX[4] = {0, w, 0, w};
  const int cornerY[4] = {0, 0, h, h};
  const Pixmap2D *sources[4] = {a, b, c, d};
  const int stored = std::min(components, 4);

  // The nesting fixes the order of the random draws, so swapping the loops would give pixels
  // different factors.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      float weights[4];
      float sum = 0;
      for (int i = 0; i < 4; ++i) {
        // Held in 64 bits because the squares can pass the int range: 50000 * 50000 is already
        // 2500000000.
        const int64_t dx = x - cornerX[i];
        const int64_t dy = y - cornerY[i];
        const float straight = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        const float longest = static_cast<float>(std::max(std::llabs(dx), std::llabs(dy)));
        // Mixes three parts straight-line distance with one part longest axis. An offset of 3 and
        // 4 gives (3 * 5 + 4) / 4 = 4.75.
        const float dist = (3.0f * straight + longest) * 0.25f;
        const float distSq = dist * dist;
        // A random number is drawn only for corners within range, in corner order.
        weights[i] = distSq > avgSq ? 0.0f : random.randRange(0.5f, 1.0f) * (avgSq - distSq);
        // In a 4 x 4 pixmap avgSq is 16. At pixel (0, 0) the first corner weighs 16 times its
        // factor; the next two lie at distance 4, so they draw a number but weigh 0; the last, at
        // about 5.24, draws none.
        sum += weights[i];
      }
      Vec4f colour;
      for (int i = 0; i < 4; ++i) colour += sources[i]->getPixel4f(x, y) * weights[i];
      // Makes the weights add up to 1. With positive random factors the sum can't be 0: the
      // nearest corner is at most w / 2 and h / 2 away, which is closer than the radius.
      colour *= 1.0f / sum;
      const float v[4] = {colour.x, colour.y, colour.z, colour.w};
      uint8_t *pixel = pixelAt(x, y);
      for (int i = 0; i < stored; ++i) pixel[i] = floatToByte(v[i]);
    }
  }
}

// A t of 0 gives a and a t of 1 gives b; beyond that range results may leave 0 to 1 and wrap in
// floatToByte. Both sources are read before the pixel is written, so either may be this pixmap.
void Pixmap2D::lerp(float t, const Pixmap2D *a, const Pixmap2D *b) {
  if (!doDimensionsAgree(a) || !doDimensionsAgree(b)) {
    throw korvane_runtime_error("Pixmap2D::lerp: pixmap dimensions don't agree");
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Vec4f from = a->getPixel4f(x, y);
      setPixel(x, y, from + (b->getPixel4f(x, y) - from) * t);
    }
  }
}

void Pixmap2D::copy(const Pixmap2D *source) {
  // Differing component counts would copy past the end of one of the arrays.
  if (!doDimensionsAgree(source) || source->components != components || source->pixels == nullptr ||
      pixels == nullptr) {
    throw korvane_runtime_error("Pixmap2D::copy() dimensions must agree");
  }
  std::memcpy(pixels.get(), source->pixels.get(), static_cast<std::size_t>(getPixelByteCount()));
  // The copy takes over the path as well; subCopy and copyImagePart leave it alone.
  path = source->path;
}

// Writes the whole source into this pixmap with its first pixel at (x, y). The sums in the check
// are 64-bit, so a large offset can't overflow and slip past it.
void Pixmap2D::subCopy(int x, int y, const Pixmap2D *source) {
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + source->w > w ||
      static_cast<int64_t>(y) + source->h > h || source->components != components ||
      source->pixels == nullptr || pixels == nullptr) {
    throw korvane_runtime_error("Pixmap2D::subCopy(), bad dimensions");
  }
  for (int i = 0; i < source->w; ++i) {
    for (int j = 0; j < source->h; ++j) {
      std::memcpy(pixelAt(x + i, y + j), source->pixelAt(i, j),
                  static_cast<std::size_t>(components));
    }
  }
}

// The reverse of subCopy: fills this whole pixmap from the part of the source that starts at (x,
// y). With a width of 4 and a source 10 wide, x may be at most 6.
void Pixmap2D::copyImagePart(int x, int y, const Pixmap2D *source) {
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + w > source->w ||
      static_cast<int64_t>(y) + h > source->h || source->components != components ||
      source->pixels == nullptr || pixels == nullptr) {
    throw korvane_runtime_error("Pixmap2D::copyImagePart(), bad dimensions");
  }
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      std::memcpy(pixelAt(i, j), source->pixelAt(x + i, y + j),
                  static_cast<std::size_t>(components));
    }
  }
}

// The format must describe as many components as the pixmap has, since both arrays are sized by
// that count. A current GL context is needed, and both alignments remain 1 afterwards.
void Pixmap2D::scale(int glFormat, int newW, int newH) {
  checkDimensions(path, newW, newH, components);
  if (pixels == nullptr) throwDimensionError(path, w, h, components);
  std::unique_ptr<uint8_t[]> scaled =
      allocatePixels(static_cast<int64_t>(newW) * newH * components);
  // The new array has no gaps between rows, so GLU must not pad the rows it writes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GLU reads the source rows with the unpack alignment: at the default of 4, rows whose length
  // is no multiple of 4 would be read past the end of the array.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLint error = gluScaleImage(static_cast<GLenum>(glFormat), w, h, GL_UNSIGNED_BYTE,
                                    pixels.get(), newW, newH, GL_UNSIGNED_BYTE, scaled.get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (error != 0) {
    const GLubyte *text = gluErrorString(static_cast<GLenum>(error));
    std::printf("ERROR Scaling image from [%d x %d] to [%d x %d] error: %d [%s]\n", w, h, newW,
                newH, error, text != nullptr ? reinterpret_cast<const char *>(text) : "");
    // The old size and pixels are still in place, because the result went to a separate array.
    return;
  }
  if (Platform::RuntimeFlags::verbose) {
    std::printf("Scaled image from [%d x %d] to [%d x %d]\n", w, h, newW, newH);
  }
  // Size and array change together and only after success, so they keep describing each other.
  w = newW;
  h = newH;
  pixels = std::move(scaled);
}

// Pixmap3D

Pixmap3D::Pixmap3D() : PixmapStore(-1), h(-1), w(-1), d(-1), slice(0) {}

Pixmap3D::Pixmap3D(int w, int h, int d, int components)
    : PixmapStore(-1), h(-1), w(-1), d(-1), slice(0) {
  init(w, h, d, components);
}

// Fixes the number of slices in advance; width and height stay unknown until the first slice is
// loaded. Note the order of the arguments, depth before components.
Pixmap3D::Pixmap3D(int d, int components) : PixmapStore(components), h(-1), w(-1), d(d), slice(0) {}

Pixmap3D::~Pixmap3D() = default;

// Allocates all slices as one block, and the byte limit applies to the volume as a whole.
void Pixmap3D::init(int w, int h, int d, int components) {
  this->w = w;
  this->h = h;
  this->d = d;
  this->components = components;
  pixels.reset();
  const int64_t bytes = checkedByteCount({w, h, d, components});
  if (bytes < 0) throwDimensionError(path, w, h, components);
  pixels = allocatePixels(bytes);
}

void Pixmap3D::init(int d, int components) {
  this->w = -1;
  this->h = -1;
  this->d = d;
  this->components = components;
  pixels.reset();
}

void Pixmap3D::init(int components) {
  this->w = -1;
  this->h = -1;
  this->d = -1;
  this->components = components;
  pixels.reset();
}

uint64_t Pixmap3D::getPixelByteCount() const {
  return byteCountOrZero({w, h, d, components});
}

// PixmapCube

PixmapCube::PixmapCube() = default;

PixmapCube::~PixmapCube() = default;

// Hands the index back so that callers can check and use it in one expression.
int PixmapCube::checkedFace(int face) {
  if (face < 0 || face >= cubeFaceCount) {
    throw korvane_runtime_error(Util::formatText("Invalid cube map face: %d", face));
  }
  return face;
}

void PixmapCube::init(int components) {
  for (Pixmap2D &face : faces) face.init(components);
}

void PixmapCube::init(int w, int h, int components) {
  for (Pixmap2D &face : faces) face.init(w, h, components);
}

// Faces without a size add 0, so a partly loaded cube map reports just the faces that have one.
uint64_t PixmapCube::getPixelByteCount() const {
  uint64_t bytes = 0;
  for (const Pixmap2D &face : faces) bytes += face.getPixelByteCount();
  return bytes;
}

void PixmapCube::deletePixels() {
  for (Pixmap2D &face : faces) face.deletePixels();
}

}  // namespace Graphics
}  // namespace Shared
