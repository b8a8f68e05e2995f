// Textures: an image destined for the graphics device, the settings that govern its upload and
// whether the device copy exists. These classes know nothing of OpenGL: the back-end derives from
// the four kinds and implements init and end. Every texture of the game is created, initialised
// and released through a TextureManager.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/pixmap.h"

namespace Shared {
namespace Graphics {

class Texture {
 public:
  enum FilterType : int { filterBilinear = 0, filterTrilinear = 1 };
  enum WrapMode : int { wrapRepeat = 0, wrapClamp = 1, wrapClampToEdge = 2 };
  // formatAuto chooses from the pixmap's component count. Values outside the lists (from saved
  // or configured numbers) are valid and fall back as the format functions document.
  enum Format : int {
    formatAuto = 0,
    formatAlpha = 1,
    formatLuminance = 2,
    formatRgb = 3,
    formatRgba = 4
  };

  // Set from the settings at start-up. useTextureCompression allows compressed device formats;
  // enableATIHacks resizes 2-D and cube images whose sides are not powers of two before upload.
  static bool useTextureCompression;
  static bool enableATIHacks;

  Texture() = default;
  Texture(const Texture &) = delete;
  Texture &operator=(const Texture &) = delete;
  virtual ~Texture();

  // Creates the device copy; needs the rendering context current. A texture that is inited
  // already is left as it is.
  virtual void init(FilterType filter = filterBilinear, int maxAnisotropy = 1) = 0;
  // Destroys the device copy; with deletePixelBuffer the pixmap's bytes go too.
  virtual void end(bool deletePixelBuffer = true) = 0;

  virtual std::string getPath() const = 0;
  virtual void deletePixels() = 0;
  virtual uint64_t getPixelByteCount() const = 0;
  // Forgets the device copy without touching the device: what a replaced context needs.
  virtual void resetInitState() { inited = false; }
  virtual void setForceCompressionDisabled(bool value) { forceCompressionDisabled = value; }
  virtual bool getForceCompressionDisabled() const { return forceCompressionDisabled; }
  virtual uint32_t getCRC() = 0;

  bool getMipmap() const { return mipmap; }
  WrapMode getWrapMode() const { return wrapMode; }
  bool getPixmapInit() const { return pixmapInit; }
  Format getFormat() const { return format; }
  bool getInited() const { return inited; }
  int32_t getTextureId() const { return textureId; }

  void setMipmap(bool value) { mipmap = value; }
  void setWrapMode(WrapMode value) { wrapMode = value; }
  // false creates the device texture without data.
  void setPixmapInit(bool value) { pixmapInit = value; }
  void setFormat(Format value) { format = value; }
  void setTextureId(int32_t value) { textureId = value; }

 protected:
  // The file the texture was loaded from.
  std::string path;
  bool mipmap = true;
  WrapMode wrapMode = wrapRepeat;
  bool pixmapInit = true;
  Format format = formatAuto;
  bool inited = false;
  bool forceCompressionDisabled = false;
  // Only stored here; the particle systems save it.
  int32_t textureId = 0;
};

// What the four kinds do alike with the pixmap they own.
template <typename PixmapType>
class PixmapTexture : public Texture {
 public:
  PixmapType *getPixmap() { return &pixmap; }
  const PixmapType *getPixmap() const { return &pixmap; }

  void deletePixels() override { pixmap.deletePixels(); }
  uint64_t getPixelByteCount() const override { return pixmap.getPixelByteCount(); }
  uint32_t getCRC() override { return pixmap.getCrc()->getSum(); }

 protected:
  PixmapType pixmap;
};

// Each kind's load gives its pixmap four components when the caller set no count, whatever the
// file holds.
class Texture1D : public PixmapTexture<Pixmap1D> {
 public:
  void load(const std::string &path);

  std::string getPath() const override;
  virtual int getTextureWidth() const;
  // -1: a 1-D texture has no height.
  virtual int getTextureHeight() const;
};

class Texture2D : public PixmapTexture<Pixmap2D> {
 public:
  void load(const std::string &path);

  std::string getPath() const override;
  virtual int getTextureWidth() const;
  virtual int getTextureHeight() const;
};

class Texture3D : public PixmapTexture<Pixmap3D> {
 public:
  // The pixmap's depth must be set before the first slice is loaded.
  void loadSlice(const std::string &path, int slice);

  std::string getPath() const override;
  virtual int getTextureWidth() const;
  virtual int getTextureHeight() const;
};

class TextureCube : public PixmapTexture<PixmapCube> {
 public:
  // face lies in 0..5.
  void loadFace(const std::string &path, int face);

  // The paths of the loaded faces joined with ",", or the texture's own path when none is set.
  std::string getPath() const override;
  // -1 for both: the faces carry their own sizes.
  virtual int getTextureWidth() const;
  virtual int getTextureHeight() const;
};

}  // namespace Graphics
}  // namespace Shared
