#include "graphics/gl/font_gl.h"

#include <GL/glew.h>

#include "platform/win32/font_display_lists.h"

namespace Shared {
namespace Graphics {
namespace Gl {

void FontGl::reserveLists() {
  handle = glGenLists(Font::charCount);
  // 0 means no block was free: there is nothing to fill, call or release.
  listCount = handle != 0 ? Font::charCount : 0;
}

void FontGl::releaseLists() {
  if (listCount > 0) glDeleteLists(handle, listCount);
  handle = 0;
  listCount = 0;
}

void Font2DGl::init() {
  if (inited) return;
  if (!textHandler || Font::forceLegacyFonts) {
    reserveLists();
    Platform::createGlFontBitmaps(handle, type, size, width, listCount, metrics);
  }
  inited = true;
}

void Font2DGl::end() {
  if (!inited) return;
  // Exactly the lists init reserved, even when the legacy switch has changed since.
  releaseLists();
  inited = false;
}

void Font3DGl::init() {
  if (inited) return;
  if (!textHandler || Font::forceLegacyFonts) {
    reserveLists();
    Platform::createGlFontOutlines(handle, type, width, depth, listCount, metrics);
  }
  inited = true;
}

void Font3DGl::end() {
  if (!inited) return;
  releaseLists();
  // Cleared so that a second end cannot release lists that now belong to someone else.
  inited = false;
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
