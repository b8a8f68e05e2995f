// The GL state of every mark drawn on the ground (rings, arrows, plates): no light or texture,
// drawn over everything, blended. The caller pops the attributes when its marks are drawn.
// Colour material is off while they draw: the 3D pass leaves it tracking the diffuse colour, so
// each mark's translucent colour would otherwise become the material of the models drawn next,
// and popping the current colour does not give the material back on every driver (Mesa keeps
// it). Units lit with a ring's alpha of 0.3 fail their alpha test and vanish.
#pragma once

#include <GL/glew.h>

namespace Vrell {
namespace Game {

// Ground marks' lines (pixels): wide enough to read on a busy terrain.
constexpr float groundMarkLineWidth = 2.0f;

inline void beginGroundMarks() {
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_BLEND);
  glLineWidth(groundMarkLineWidth);
}

}  // namespace Game
}  // namespace Vrell
