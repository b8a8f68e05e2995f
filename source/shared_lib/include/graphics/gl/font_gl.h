// The OpenGL fonts. init and end need the OpenGL context current; on the legacy path (no text
// handler, or legacy fonts forced) init reserves Font::charCount display lists, one per
// character code, and end releases exactly those.
#pragma once

#include "graphics/font.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class FontGl {
 public:
  // The first of the font's display lists, and how many init reserved (0: none).
  unsigned int getHandle() const { return handle; }
  int getListCount() const { return listCount; }

 protected:
  void reserveLists();
  void releaseLists();
  // The lists went with a context that is gone: nothing is released.
  void forgetLists() {
    handle = 0;
    listCount = 0;
  }

  unsigned int handle = 0;
  int listCount = 0;
};

class Font2DGl : public Font2D, public FontGl {
 public:
  Font2DGl() : Font2D(textHandlerKind2D) {}
  ~Font2DGl() override = default;

  void init() override;
  void end() override;
  void forgetContextObjects() override {
    Font2D::forgetContextObjects();
    forgetLists();
  }
};

class Font3DGl : public Font3D, public FontGl {
 public:
  Font3DGl() : Font3D(textHandlerKind3D) {}
  ~Font3DGl() override = default;

  void init() override;
  void end() override;
  void forgetContextObjects() override {
    Font3D::forgetContextObjects();
    forgetLists();
  }
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
