// The OpenGL text renderers. Every text is first put in display order (Font::bidiConvert); tabs
// and line breaks move the position; the font's text handler draws when it has one, else its
// legacy display lists. begin and end bracket a batch of render calls and must be paired. Main
// thread only, with the OpenGL context current. Errors of the text handler pass through render.
#pragma once

#include <string>

#include "graphics/text_renderer.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class FontGl;

class TextRenderer2DGl : public TextRenderer2D {
 public:
  void begin(Font2D *font) override;
  // Draws at the raster position (x, y); centred around it when centered is set.
  void render(const std::string &text, float x, float y, bool centered = false,
              const Vec3f *color = nullptr) override;
  void end() override;

 private:
  Font2D *font = nullptr;
  FontGl *fontLists = nullptr;
  bool rendering = false;
};

class TextRenderer3DGl : public TextRenderer3D {
 public:
  // Pushes the transform attributes that end pops.
  void begin(Font3D *font) override;
  // Draws translated to (x, y) from the identity and scaled by Font::scaleFontValue; an empty
  // text draws nothing.
  void render(const std::string &text, float x, float y, bool centered = false,
              const Vec3f *color = nullptr) override;
  void end() override;

  // Reports and clears every pending OpenGL error left by a text handler's draw.
  void specialFTGLErrorCheckWorkaround(const std::string &text);

 private:
  Font3D *font = nullptr;
  FontGl *fontLists = nullptr;
  bool rendering = false;
  // Grows for the renderer's lifetime.
  int currentFTGLErrorCount = 0;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
