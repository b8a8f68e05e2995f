/*
 * Finds or makes the texture for a combination of surface images. addSurface first checks the
 * images' sizes, then looks for an equal combination in surfaceInfos; a hit copies the coordinate
 * and texture kept there, a miss creates a texture, lists it and fills its pixmap by a copy or a
 * blend. surfaceSize, fixed by the first image checked, links the calls: it sizes each new
 * texture.
 */
#include "world/surface_atlas.h"

#include <algorithm>

#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Pixmap2D;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;

namespace {
// Surface textures are RGB.
constexpr int surfaceTextureComponents = 3;
}  // namespace

SurfaceInfo::SurfaceInfo(const Pixmap2D *center) : center(center) {}

SurfaceInfo::SurfaceInfo(const Pixmap2D *leftUp, const Pixmap2D *rightUp, const Pixmap2D *leftDown,
                         const Pixmap2D *rightDown)
    : leftUp(leftUp), rightUp(rightUp), leftDown(leftDown), rightDown(rightDown) {}

bool SurfaceInfo::operator==(const SurfaceInfo &other) const {
  return center == other.center && leftUp == other.leftUp && rightUp == other.rightUp &&
         leftDown == other.leftDown && rightDown == other.rightDown;
}

void SurfaceAtlas::checkDimensions(const Pixmap2D *image) {
  // This must come before the null test, because the images of untiled surfaces are null without
  // graphics.
  if (RuntimeFlags::headless) return;
  if (image == nullptr) throw korvane_runtime_error("Bad surface texture pixmap (NULL)");
  if (surfaceSize == -1) {
    surfaceSize = image->getW();
  } else if (image->getW() != surfaceSize || image->getH() != surfaceSize) {
    // With a surfaceSize of 256, an image of 256 x 128 ends here.
    throw korvane_runtime_error(Shared::Util::formatText(
        "Bad surface texture dimensions, expected surfaceSize = %d, texture w = %d, h = %d",
        surfaceSize, image->getW(), image->getH()));
  }
}

void SurfaceAtlas::addSurface(SurfaceInfo *info) {
  if (info == nullptr) throw korvane_runtime_error("Bad surface info (NULL)");
  if (info->getCenter() == nullptr) {
    checkDimensions(info->getLeftUp());
    checkDimensions(info->getLeftDown());
    checkDimensions(info->getRightUp());
    checkDimensions(info->getRightDown());
  } else {
    checkDimensions(info->getCenter());
  }

  // Equality is by image pointer. Without graphics, combinations made wholly of null images
  // compare equal, uniform or blended, and share one entry.
  const auto found = std::find(surfaceInfos.begin(), surfaceInfos.end(), *info);
  if (found != surfaceInfos.end()) {
    info->setCoord(found->getCoord());
    info->setTexture(found->getTexture());
    return;
  }

  // Without graphics the surface images of variations are never loaded, so there is nothing to
  // fill a texture from; the renderer gives none then either.
  Shared::Graphics::Texture2D *texture = nullptr;
  if (!RuntimeFlags::headless)
    texture = Renderer::getInstance().newTexture2D(Shared::Graphics::rsGame);
  if (texture != nullptr) {
    texture->setWrapMode(Shared::Graphics::Texture::wrapClampToEdge);
    texture->getPixmap()->init(surfaceSize, surfaceSize, surfaceTextureComponents);
  }
  info->setCoord(Shared::Graphics::Vec2f(0.0f, 0.0f));
  info->setTexture(texture);
  // The list takes a copy, so coordinate and texture must be set in info before this line for
  // later hits to find them.
  surfaceInfos.push_back(*info);

  if (texture == nullptr) return;
  if (info->getCenter() != nullptr) {
    texture->getPixmap()->copy(info->getCenter());
  } else {
    texture->getPixmap()->splat(info->getLeftUp(), info->getRightUp(), info->getLeftDown(),
                                info->getRightDown());
  }
}

}  // namespace Game
}  // namespace Vrell
