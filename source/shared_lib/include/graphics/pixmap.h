// The engine's in-memory images: arrays of 8-bit components with their dimensions, the file they
// came from and a checksum. Components of one pixel are adjacent and rows follow each other
// directly; the image readers deliver the picture's bottom row first, which is the order the
// OpenGL upload expects. -1 marks a dimension or component count that is not set yet.
//
// Pixel access does no bounds checks: x lies in 0..w-1, y in 0..h-1, c in 0..components-1.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graphics/vec.h"
#include "util/checksum.h"

namespace Shared {
namespace Graphics {

class PixmapIo;

// The largest pixel array any pixmap holds: 16384 × 16384 RGBA. Sizes taken from a file header
// are checked against it before anything is allocated.
constexpr int64_t maxPixmapBytes = int64_t{1} << 30;
static_assert(int64_t{16384} * 16384 * 4 == maxPixmapBytes);

// Number of faces of a cube map.
constexpr int cubeFaceCount = 6;

// Byte to float is byte / 255; float to byte is value × 255 truncated toward zero, of which the
// low eight bits are kept (1.0 gives 255, 0.999 gives 254).
float byteToFloat(uint8_t value);
uint8_t floatToByte(float value);

// What the one-, two- and three-dimensional pixmaps keep besides their dimensions.
class PixmapStore {
 public:
  int getComponents() const { return components; }
  uint8_t *getPixels() const { return pixels.get(); }
  const std::string &getPath() const { return path; }
  void setPath(const std::string &value) { path = value; }
  Util::Checksum *getCrc() { return &crc; }
  void deletePixels() { pixels.reset(); }

 protected:
  explicit PixmapStore(int components) : components(components) {}
  PixmapStore(PixmapStore &&) noexcept = default;
  PixmapStore &operator=(PixmapStore &&) noexcept = default;
  ~PixmapStore() = default;

  int components;
  std::unique_ptr<uint8_t[]> pixels;
  std::string path;
  Util::Checksum crc;
};

class Pixmap1D : public PixmapStore {
 public:
  Pixmap1D();
  explicit Pixmap1D(int components);
  Pixmap1D(int w, int components);
  Pixmap1D(Pixmap1D &&) noexcept = default;
  Pixmap1D &operator=(Pixmap1D &&) noexcept = default;
  ~Pixmap1D();

  void init(int components);
  // Allocates w × components bytes (contents undefined).
  void init(int w, int components);

  // By extension, exactly "bmp" or "tga".
  void load(const std::string &path);
  // The image must be one texel high or one wide; its length becomes w. A pixmap that already
  // holds pixels must have that length and a set component count.
  void loadBmp(const std::string &path);
  void loadTga(const std::string &path);

  int getW() const { return w; }

  // w × components, 0 while a dimension is unset.
  uint64_t getPixelByteCount() const;

 private:
  // The image's one row (its width when it is one texel high, else its height when it is one
  // wide) into this pixmap.
  void loadRow(PixmapIo &io, int defaultComponents);

  int w;
};

class Pixmap2D : public PixmapStore {
 public:
  Pixmap2D();
  explicit Pixmap2D(int components);
  Pixmap2D(int w, int h, int components);
  Pixmap2D(Pixmap2D &&) noexcept = default;
  Pixmap2D &operator=(Pixmap2D &&) noexcept = default;
  ~Pixmap2D();

  // Stores the values, releases the old array, then raises "Invalid pixmap dimensions for ..."
  // when a value is below 1 or the array would exceed maxPixmapBytes; else allocates (contents
  // undefined). A refused pixmap keeps the rejected values and has no pixels.
  void init(int w, int h, int components);
  // Sets the component count for a later load; w and h become -1, the pixels are released.
  void init(int components);
  // The check of init, without touching any pixmap: what the readers ask before they allocate.
  static void checkDimensions(const std::string &path, int w, int h, int components);

  // Through the image-reader registry (chosen by extension); path is stored afterwards.
  void load(const std::string &path);
  // By extension, compared lower-cased: "bmp", "tga", "jpg" or "png". Each save owns its writer
  // and file, so saves may run on several threads at once.
  void save(const std::string &path);
  void saveBmp(const std::string &path);
  void saveTga(const std::string &path);
  void saveJpg(const std::string &path);
  void savePng(const std::string &path);

  int getH() const { return h; }
  int getW() const { return w; }

  // w × h × components, 0 while a dimension is unset.
  uint64_t getPixelByteCount() const;

  void getPixel(int x, int y, uint8_t *value) const;
  void getPixel(int x, int y, float *value) const;
  void getComponent(int x, int y, int component, uint8_t &value) const;
  void getComponent(int x, int y, int component, float &value) const;
  float getComponentf(int x, int y, int component) const;
  // Component 0.
  float getPixelf(int x, int y) const;
  // The first min(components, 3) or min(components, 4) components; the missing ones are 0.
  Vec3f getPixel3f(int x, int y) const;
  Vec4f getPixel4f(int x, int y) const;

  void setPixel(int x, int y, const uint8_t *value);
  void setPixel(int x, int y, const float *value);
  void setComponent(int x, int y, int component, uint8_t value);
  void setComponent(int x, int y, int component, float value);
  // Component 0 only.
  void setPixel(int x, int y, float value);
  void setPixel(int x, int y, const Vec3f &value);
  void setPixel(int x, int y, const Vec4f &value);
  // Every pixel gets the same components.
  void setPixels(const uint8_t *value);
  void setPixels(const float *value);
  void setComponents(int component, uint8_t value);
  void setComponents(int component, float value);

  bool doDimensionsAgree(const Pixmap2D *other) const;

  // Blends four corner images into this one with random weights that fall off with the distance
  // to the corners (0, 0), (w, 0), (0, h) and (w, h). A fresh generator per call: the same
  // inputs always give the same bytes.
  void splat(const Pixmap2D *a, const Pixmap2D *b, const Pixmap2D *c, const Pixmap2D *d);
  // a + (b - a) × t per pixel.
  void lerp(float t, const Pixmap2D *a, const Pixmap2D *b);
  // The whole array and the source's path; sizes and component counts must agree.
  void copy(const Pixmap2D *source);
  // The whole source at (x, y) of this pixmap.
  void subCopy(int x, int y, const Pixmap2D *source);
  // This pixmap's size of the source, from (x, y) of the source.
  void copyImagePart(int x, int y, const Pixmap2D *source);
  // Rescales through gluScaleImage; needs a current OpenGL context. On a GLU error the pixmap
  // keeps its size and pixels and the error is printed.
  void scale(int glFormat, int newW, int newH);

 private:
  uint8_t *pixelAt(int x, int y) const {
    return pixels.get() + (static_cast<int64_t>(x) + static_cast<int64_t>(y) * w) * components;
  }

  int h;
  int w;
};

class Pixmap3D : public PixmapStore {
 public:
  Pixmap3D();
  Pixmap3D(int w, int h, int d, int components);
  Pixmap3D(int d, int components);
  Pixmap3D(Pixmap3D &&) noexcept = default;
  Pixmap3D &operator=(Pixmap3D &&) noexcept = default;
  ~Pixmap3D();

  void init(int w, int h, int d, int components);
  void init(int d, int components);
  void init(int components);

  // Fills slice `slice` from a "png" or "tga" file (through the 3-D readers) or a "bmp" file; the
  // extension is compared exactly. The first slice loaded allocates all d slices; later ones
  // must have the same size.
  void loadSlice(const std::string &path, int slice);
  void loadSliceBmp(const std::string &path, int slice);

  int getH() const { return h; }
  int getW() const { return w; }
  int getD() const { return d; }
  // The slice the next slice load fills.
  int getSlice() const { return slice; }

  // w × h × d × components, 0 while a dimension is unset.
  uint64_t getPixelByteCount() const;

 private:
  int h;
  int w;
  int d;
  int slice;
};

class PixmapCube {
 public:
  PixmapCube();
  PixmapCube(PixmapCube &&) noexcept = default;
  PixmapCube &operator=(PixmapCube &&) noexcept = default;
  ~PixmapCube();

  void init(int components);
  void init(int w, int h, int components);

  // face lies in 0..5.
  void loadFace(const std::string &path, int face);

  Pixmap2D *getFace(int face) { return &faces[checkedFace(face)]; }
  const Pixmap2D *getFace(int face) const { return &faces[checkedFace(face)]; }
  const std::string &getPath(int face) const { return paths[checkedFace(face)]; }
  Util::Checksum *getCrc() { return &crc; }

  // The sum over the six faces.
  uint64_t getPixelByteCount() const;
  void deletePixels();

 private:
  static int checkedFace(int face);

  Pixmap2D faces[cubeFaceCount];
  std::string paths[cubeFaceCount];
  Util::Checksum crc;
};

}  // namespace Graphics
}  // namespace Shared
