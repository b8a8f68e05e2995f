// The distinct terrain textures of a match. A surface cell whose four corners share a surface kind
// is drawn with one of that kind's images as it is; a cell on a border between kinds with a blend
// ("splat") of its four corner images. The atlas makes one texture per distinct combination of
// images the first time a cell asks for it and hands the same texture to every later cell with
// that combination. The tileset owns the atlas and fills it while the world builds the terrain;
// the textures belong to the renderer's game scope, the images to the tileset. Main thread only.
#pragma once

#include <vector>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Pixmap2D;
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

// One combination of surface images with the texture made for it.
class SurfaceInfo {
 public:
  // A uniform cell: the one image.
  explicit SurfaceInfo(const Shared::Graphics::Pixmap2D *center);
  // A blend of the corner images, in this order.
  SurfaceInfo(const Shared::Graphics::Pixmap2D *leftUp, const Shared::Graphics::Pixmap2D *rightUp,
              const Shared::Graphics::Pixmap2D *leftDown,
              const Shared::Graphics::Pixmap2D *rightDown);

  // The same combination: all five image pointers equal (identity, not contents). Coordinate and
  // texture are not compared.
  bool operator==(const SurfaceInfo &other) const;

  const Shared::Graphics::Pixmap2D *getCenter() const { return center; }
  const Shared::Graphics::Pixmap2D *getLeftUp() const { return leftUp; }
  const Shared::Graphics::Pixmap2D *getRightUp() const { return rightUp; }
  const Shared::Graphics::Pixmap2D *getLeftDown() const { return leftDown; }
  const Shared::Graphics::Pixmap2D *getRightDown() const { return rightDown; }
  const Shared::Graphics::Vec2f &getCoord() const { return coord; }
  Shared::Graphics::Texture2D *getTexture() const { return texture; }

  void setCoord(const Shared::Graphics::Vec2f &value) { coord = value; }
  void setTexture(Shared::Graphics::Texture2D *value) { texture = value; }

 private:
  // Null for a blend.
  const Shared::Graphics::Pixmap2D *center = nullptr;
  // Null for a uniform cell.
  const Shared::Graphics::Pixmap2D *leftUp = nullptr;
  const Shared::Graphics::Pixmap2D *rightUp = nullptr;
  const Shared::Graphics::Pixmap2D *leftDown = nullptr;
  const Shared::Graphics::Pixmap2D *rightDown = nullptr;
  // Every combination fills its own texture, from its origin.
  Shared::Graphics::Vec2f coord;
  Shared::Graphics::Texture2D *texture = nullptr;  // not owned
};

class SurfaceAtlas {
 public:
  SurfaceAtlas() = default;

  // Writes the combination's coordinate and texture into info, making the texture (and blending
  // or copying its image) the first time the combination is asked for. Throws "Bad surface info
  // (NULL)" and the dimension errors of checkDimensions before anything changes; a failing copy
  // or blend (images of unequal sizes) comes after the combination was listed.
  void addSurface(SurfaceInfo *info);
  // The first image tested fixes the surface size (its width); every later one must be square at
  // that size: "Bad surface texture dimensions, expected surfaceSize = %d, texture w = %d, h = %d".
  // A null image throws "Bad surface texture pixmap (NULL)". Without graphics nothing is tested.
  void checkDimensions(const Shared::Graphics::Pixmap2D *image);

  int getSurfaceSize() const { return surfaceSize; }
  // In order of first request.
  const std::vector<SurfaceInfo> &getSurfaceInfos() const { return surfaceInfos; }

 private:
  std::vector<SurfaceInfo> surfaceInfos;
  // Width and height of every surface image in pixels; -1 until the first image is tested.
  int surfaceSize = -1;
};

}  // namespace Game
}  // namespace Vrell
