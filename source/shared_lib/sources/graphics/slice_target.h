// Where the slice and one-row loaders put an incoming image: into a pixmap that may already hold
// pixels of a fixed size (a texture loads all its slices, or its one row, into one pixmap).
#pragma once

#include <string>

#include "graphics/pixmap.h"

namespace Shared {
namespace Graphics {

// The first byte of the prototype's current slice for an image of w × h, after checking the
// slice against the depth and the image against the slices already there; a prototype without
// pixels first gets all d slices of w × h × components. Raises the path followed by the fault.
uint8_t *prepareSlice(Pixmap3D *prototype, const std::string &path, int w, int h, int components);

// "<path>: the image of w x h does not fit the pixmap of w x h", without a stack trace.
[[noreturn]] void throwImageMismatch(const std::string &path, int imageW, int imageH, int pixmapW,
                                     int pixmapH);

}  // namespace Graphics
}  // namespace Shared
