// The pair of pixel-pack buffer objects through which the screen is read back without stalling
// on the driver: one is filled while the other is mapped.
#pragma once

#include <cstdint>

namespace Shared {
namespace Graphics {

// On its first call in the process, and only when OpenGL offers pixel buffer objects, creates
// the two buffers of `bytes` bytes each; every later call does nothing. Needs a current context
// with the extension entry points loaded.
void initPixelReadBuffers(int64_t bytes);

// The two buffer names; both 0 when they were not created.
struct PixelReadBuffers {
  unsigned int ids[2] = {0, 0};
  int64_t bytes = 0;
};
PixelReadBuffers getPixelReadBuffers();

}  // namespace Graphics
}  // namespace Shared
