#include "graphics/gl/pixel_read_buffers.h"

#include <GL/glew.h>

namespace Shared {
namespace Graphics {

namespace {
bool attempted = false;
PixelReadBuffers buffers;
}  // namespace

void initPixelReadBuffers(int64_t bytes) {
  if (attempted) return;
  attempted = true;
  if (!GLEW_ARB_pixel_buffer_object || glGenBuffersARB == nullptr || bytes <= 0) return;
  glGenBuffersARB(2, buffers.ids);
  for (const GLuint id : buffers.ids) {
    glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, id);
    glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr,
                    GL_STREAM_READ_ARB);
  }
  glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  buffers.bytes = bytes;
}

PixelReadBuffers getPixelReadBuffers() {
  return buffers;
}

}  // namespace Graphics
}  // namespace Shared
