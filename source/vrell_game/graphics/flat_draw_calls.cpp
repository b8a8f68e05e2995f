/*
 * Binds textures and draws from client-side arrays, putting the client array state back after each
 * draw.
 */
#include "graphics/flat_draw_calls.h"

#include "graphics/gl/texture_gl.h"

namespace Vrell {
namespace Game {

void FlatDrawCalls::bindTexture(const Shared::Graphics::Texture *texture) {
  glBindTexture(GL_TEXTURE_2D, Shared::Graphics::Gl::TextureGl::handleOf(texture));
}

void FlatDrawCalls::drawArrays(GLenum mode, int count, const float *vertices, const float *colours,
                               int colourComponents) {
  // Saves the array switches and pointers: without the restore, a colour array left enabled would
  // be read by a later draw.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  if (colours != nullptr) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(colourComponents, GL_FLOAT, 0, colours);
  }
  glDrawArrays(mode, 0, count);
  glPopClientAttrib();
}

void FlatDrawCalls::drawArraysInt(GLenum mode, int count, const int *vertices) {
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_INT, 0, vertices);
  // OpenGL reads the vertices during this call, so the caller's array need not outlive it.
  glDrawArrays(mode, 0, count);
  glPopClientAttrib();
}

}  // namespace Game
}  // namespace Vrell
