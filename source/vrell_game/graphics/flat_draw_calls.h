// The OpenGL calls of the flat interface pass (texts, widgets, the HUD), behind one interface so
// that a test can record the vertices, colours and textures handed to OpenGL. The renderer uses
// the OpenGL implementation unless a test installs another. Main thread only.
#pragma once

#include <GL/glew.h>

namespace Shared {
namespace Graphics {
class Texture;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class FlatDrawCalls {
 public:
  virtual ~FlatDrawCalls() = default;

  virtual void pushAttrib(GLbitfield mask) { glPushAttrib(mask); }
  virtual void popAttrib() { glPopAttrib(); }
  virtual void enable(GLenum capability) { glEnable(capability); }
  virtual void disable(GLenum capability) { glDisable(capability); }
  virtual void color3f(float r, float g, float b) { glColor3f(r, g, b); }
  virtual void color4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
  // A null texture binds name 0.
  virtual void bindTexture(const Shared::Graphics::Texture *texture);
  virtual void activeTexture(GLenum unit) { glActiveTexture(unit); }
  virtual void texEnvi(GLenum name, GLint value) { glTexEnvi(GL_TEXTURE_ENV, name, value); }
  virtual void blendFunc(GLenum source, GLenum destination) { glBlendFunc(source, destination); }
  virtual void lineWidth(float width) { glLineWidth(width); }
  virtual void begin(GLenum mode) { glBegin(mode); }
  virtual void end() { glEnd(); }
  virtual void texCoord2f(float s, float t) { glTexCoord2f(s, t); }
  virtual void multiTexCoord2f(GLenum unit, float s, float t) { glMultiTexCoord2f(unit, s, t); }
  virtual void vertex2f(float x, float y) { glVertex2f(x, y); }
  virtual void vertex2i(int x, int y) { glVertex2i(x, y); }
  // Client arrays of count vertices: two floats each, and colourComponents floats of colour
  // each (none when colours is null).
  virtual void drawArrays(GLenum mode, int count, const float *vertices, const float *colours,
                          int colourComponents);
  // The same from integer vertices, without colours.
  virtual void drawArraysInt(GLenum mode, int count, const int *vertices);
};

}  // namespace Game
}  // namespace Vrell
