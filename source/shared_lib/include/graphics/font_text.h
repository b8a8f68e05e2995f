// The text handler of a font: an object that loads one TrueType face and draws, measures and
// sizes strings with it. A length of -1 means the whole zero-terminated text. This base draws
// nothing and measures 0; the FTGL handler (graphics/gl/text_ftgl.h) is the implementation.
#pragma once

#include <string>

namespace Shared {
namespace Graphics {

// Which kind of glyphs a handler draws: 2-D fonts draw pixmap glyphs at the raster position,
// 3-D fonts draw texture glyphs in the model-view space.
enum TextHandlerKind {
  textHandlerKind2D = 0,
  textHandlerKind3D = 1,
};

}  // namespace Graphics
}  // namespace Shared

class Text {
 public:
  explicit Text(Shared::Graphics::TextHandlerKind kind) : kind(kind) {}
  virtual ~Text() = default;
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;

  // Searches for and loads a new face (the given file first, then the family, then the fallbacks)
  // at the given face size.
  virtual void init(const std::string & /*fontFile*/, const std::string & /*fontFamily*/,
                    int /*faceSize*/) {}
  // After the OpenGL context was replaced, in two steps over every handler: the first lets go of
  // the face (whatever it drew with in the old context is gone), the second loads the same face
  // at the same size again in the current one.
  virtual void releaseFace() {}
  virtual void reloadFace() {}
  virtual void SetFaceSize(int /*size*/) {}
  virtual int GetFaceSize() { return 0; }

  virtual void Render(const wchar_t * /*text*/, int /*length*/ = -1) {}
  virtual void Render(const char * /*utf8Text*/, int /*length*/ = -1) {}
  virtual float Advance(const wchar_t * /*text*/, int /*length*/ = -1) { return 0; }
  virtual float Advance(const char * /*utf8Text*/, int /*length*/ = -1) { return 0; }
  virtual float LineHeight(const wchar_t * /*text*/, int /*length*/ = -1) { return 0; }
  virtual float LineHeight(const char * /*utf8Text*/, int /*length*/ = -1) { return 0; }

  Shared::Graphics::TextHandlerKind getKind() const { return kind; }

 protected:
  Shared::Graphics::TextHandlerKind kind;
};
