// Draws strings with a font between a begin with that font and an end. The back-end kinds
// (graphics/gl/text_renderer_gl.h) come from the graphics factory.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

class Font2D;
class Font3D;

class TextRenderer {
 public:
  // color: an RGB colour for this text, or null for the current one.
  virtual void render(const std::string &text, float x, float y, bool centered = false,
                      const Vec3f *color = nullptr) = 0;
  virtual void end() = 0;
  virtual ~TextRenderer() = default;
};

// Screen text at a raster position.
class TextRenderer2D : public TextRenderer {
 public:
  virtual void begin(Font2D *font) = 0;
};

// Text in the current model-view space.
class TextRenderer3D : public TextRenderer {
 public:
  virtual void begin(Font3D *font) = 0;
};

}  // namespace Graphics
}  // namespace Shared
