// The pair of pixel-pack buffer objects through which the screen is read back: consecutive reads
// alternate between the two. There is one pair per process, made by the window's OpenGL context
// and used by colour picking.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Shared {
namespace Graphics {

class Pixmap2D;

class PixelPackBuffers {
 public:
  // With GL_ARB_pixel_buffer_object, count buffers of byteSize bytes each; without it the object
  // stays disabled. Needs a current context with the extension entry points loaded.
  PixelPackBuffers(int count, int64_t byteSize);
  ~PixelPackBuffers();
  PixelPackBuffers(const PixelPackBuffers &) = delete;
  PixelPackBuffers &operator=(const PixelPackBuffers &) = delete;

  // The rectangle's pixels as a new pixmap of `components` bytes per pixel read as RGBA, through
  // the next buffer; null when disabled, when the rectangle needs more bytes than a buffer holds
  // (the read would run past the mapped memory), or when the mapping fails.
  std::unique_ptr<Pixmap2D> readPixels(int x, int y, int width, int height, int components);
  void cleanup();
  // Lets go of the names without touching the device (its context is gone).
  void forget();

  // Whether the buffers exist and the current context knows them: a context that a video-mode
  // change replaced took them with it.
  bool usable() const;

  bool isEnabled() const { return enabled; }
  int64_t getByteSize() const { return byteSize; }
  const std::vector<unsigned int> &getBufferNames() const { return bufferNames; }

 private:
  bool enabled = false;
  int currentIndex = 0;
  int64_t byteSize = 0;
  std::vector<unsigned int> bufferNames;
};

// Called by the context after each video mode is set, with the window's size at 4 bytes per
// pixel. Creates the pair when there is none, and creates it anew when the current context does
// not know the old one (it was replaced) or when the new window needs more bytes; otherwise it
// keeps the pair. Nothing is made without pixel buffer objects or for a size of 0.
void initPixelReadBuffers(int64_t bytes);
// The process's pair; null before the first initPixelReadBuffers that made one.
PixelPackBuffers *getPixelPackBuffers();

// The two buffer names; both 0 when they were not created.
struct PixelReadBuffers {
  unsigned int ids[2] = {0, 0};
  int64_t bytes = 0;
};
PixelReadBuffers getPixelReadBuffers();

}  // namespace Graphics
}  // namespace Shared
