/*
 * Finds where an incoming image belongs inside a volume pixmap. The first image loaded fixes
 * width, height and components for the whole volume, and later ones must match them exactly.
 */
#include "slice_target.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"

namespace Shared {
namespace Graphics {

using Platform::korvane_runtime_error;

void throwImageMismatch(const std::string &path, int imageW, int imageH, int pixmapW, int pixmapH) {
  throw korvane_runtime_error(
      Util::formatText("%s: the image of %d x %d does not fit the pixmap of %d x %d", path.c_str(),
                       imageW, imageH, pixmapW, pixmapH),
      true);
}

uint8_t *prepareSlice(Pixmap3D *prototype, const std::string &path, int w, int h, int components) {
  const int slice = prototype->getSlice();
  // The depth must be set beforehand; checking it first means a bad slice index allocates nothing.
  if (slice < 0 || slice >= prototype->getD()) {
    throw korvane_runtime_error(Util::formatText("%s: slice %d lies outside the depth %d",
                                                 path.c_str(), slice, prototype->getD()),
                                true);
  }
  if (prototype->getPixels() == nullptr) {
    prototype->init(w, h, prototype->getD(), components);
  } else if (prototype->getW() != w || prototype->getH() != h ||
             prototype->getComponents() != components) {
    throwImageMismatch(path, w, h, prototype->getW(), prototype->getH());
  }
  // Slices lie one after another without gaps: at 256 x 256 x 4 each takes 262144 bytes, so slice
  // 3 starts at byte 786432.
  const std::size_t sliceBytes = static_cast<std::size_t>(components) *
                                 static_cast<std::size_t>(h) * static_cast<std::size_t>(w);
  return prototype->getPixels() + static_cast<std::size_t>(slice) * sliceBytes;
}

}  // namespace Graphics
}  // namespace Shared
