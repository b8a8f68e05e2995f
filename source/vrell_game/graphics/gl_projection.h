// Projection of a world point through the matrices currently loaded in OpenGL.
#pragma once

#include <GL/glew.h>
#include <GL/glu.h>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

// Where the current projection and modelview matrices put a point on a viewport of width x
// height from the origin, with the window depth.
inline Shared::Graphics::Vec3f projectWithCurrentMatrices(const Shared::Graphics::Vec3f &point,
                                                          int width, int height) {
  GLdouble projection[16];
  GLdouble modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const GLint viewport[4] = {0, 0, width, height};
  GLdouble x = 0;
  GLdouble y = 0;
  GLdouble z = 0;
  gluProject(point.x, point.y, point.z, modelview, projection, viewport, &x, &y, &z);
  return Shared::Graphics::Vec3f(static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(z));
}

}  // namespace Game
}  // namespace Vrell
