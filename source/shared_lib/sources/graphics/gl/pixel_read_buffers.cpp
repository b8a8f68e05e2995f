#include "graphics/gl/pixel_read_buffers.h"

#include <GL/glew.h>

#include <cstring>

#include "graphics/pixmap.h"

namespace Shared {
namespace Graphics {

namespace {
// Two, so that one buffer can be read while the driver fills the other.
constexpr int pixelReadBufferCount = 2;
// Released at exit without a word to the driver: by then the window and its context are gone,
// and with them the buffers.
struct ProcessBuffers {
  ~ProcessBuffers() {
    if (buffers != nullptr) buffers->forget();
  }
  std::unique_ptr<PixelPackBuffers> buffers;
};
ProcessBuffers process;
std::unique_ptr<PixelPackBuffers> &processBuffers = process.buffers;
}  // namespace

PixelPackBuffers::PixelPackBuffers(int count, int64_t byteSize) {
  if (!GLEW_ARB_pixel_buffer_object || glGenBuffersARB == nullptr || count <= 0 || byteSize <= 0) {
    return;
  }
  enabled = true;
  cleanup();
  this->byteSize = byteSize;
  bufferNames.resize(static_cast<std::size_t>(count));
  glGenBuffersARB(count, bufferNames.data());
  for (const GLuint id : bufferNames) {
    glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, id);
    glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(byteSize), nullptr,
                    GL_STREAM_READ_ARB);
  }
  glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
}

PixelPackBuffers::~PixelPackBuffers() {
  cleanup();
}

bool PixelPackBuffers::usable() const {
  if (!enabled || bufferNames.empty() || glIsBufferARB == nullptr) return false;
  for (const GLuint id : bufferNames) {
    if (glIsBufferARB(id) != GL_TRUE) return false;
  }
  return true;
}

std::unique_ptr<Pixmap2D> PixelPackBuffers::readPixels(int x, int y, int width, int height,
                                                       int components) {
  if (!enabled || bufferNames.empty() || width <= 0 || height <= 0 || components <= 0) {
    return nullptr;
  }
  const int64_t readBytes = static_cast<int64_t>(width) * height * 4;
  const int64_t keptBytes = static_cast<int64_t>(width) * height * components;
  if (readBytes > byteSize || keptBytes > byteSize) return nullptr;

  currentIndex = (currentIndex + 1) % static_cast<int>(bufferNames.size());
  const GLuint id = bufferNames[static_cast<std::size_t>(currentIndex)];
  glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, id);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, id);
  std::unique_ptr<Pixmap2D> pixels;
  const void *mapped = glMapBufferARB(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
  if (mapped != nullptr) {
    pixels = std::make_unique<Pixmap2D>(width, height, components);
    std::memcpy(pixels->getPixels(), mapped, static_cast<std::size_t>(keptBytes));
    glUnmapBufferARB(GL_PIXEL_PACK_BUFFER_ARB);
  }
  glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
  return pixels;
}

void PixelPackBuffers::cleanup() {
  if (enabled && !bufferNames.empty()) {
    // Names of a context that is gone are left alone: deleting them would hit whatever the
    // current context made under the same numbers.
    if (usable()) glDeleteBuffersARB(static_cast<GLsizei>(bufferNames.size()), bufferNames.data());
    bufferNames.clear();
  }
}

void PixelPackBuffers::forget() {
  bufferNames.clear();
}

void initPixelReadBuffers(int64_t bytes) {
  if (processBuffers != nullptr && processBuffers->usable() &&
      processBuffers->getByteSize() >= bytes) {
    return;
  }
  // Too small, or gone with its context (whose names cleanup leaves alone).
  processBuffers.reset();
  if (!GLEW_ARB_pixel_buffer_object || glGenBuffersARB == nullptr || bytes <= 0) return;
  processBuffers = std::make_unique<PixelPackBuffers>(pixelReadBufferCount, bytes);
}

PixelPackBuffers *getPixelPackBuffers() {
  return processBuffers.get();
}

PixelReadBuffers getPixelReadBuffers() {
  PixelReadBuffers result;
  if (processBuffers == nullptr || !processBuffers->isEnabled()) return result;
  const std::vector<unsigned int> &names = processBuffers->getBufferNames();
  for (std::size_t i = 0; i < names.size() && i < 2; ++i) result.ids[i] = names[i];
  result.bytes = processBuffers->getByteSize();
  return result;
}

}  // namespace Graphics
}  // namespace Shared
