// What the intro's scene and the main menu's background share: a light that fades in with the
// scene, and the row of characters that stands before the camera while it is near its mark.
#pragma once

#include <GL/glew.h>

#include <utility>

namespace Vrell {
namespace Game {
namespace MenuScene {

// Light 0's parts at full fade; each is scaled by the fade (computed in double).
constexpr double lightPosition = 10.0;
constexpr double lightDiffuse = 0.9;
constexpr double lightAmbient = 0.3;
constexpr double lightSpecular = 0.1;

// The row in eye space, whatever the camera's pose (world units), 2 apart from x -4.
constexpr float rowSpacing = 2.0f;
constexpr float rowStartX = -4.0f;
constexpr float rowY = -1.4f;
constexpr float rowZ = -7.5f;
// The row shows only while the camera is closer than this to its mark (world units), and fades
// out towards it.
constexpr float rowVisibleDistance = 3.0f;

// Light 0 on, its four parts scaled by fade, with fade as their fourth component.
inline void setFadedLight(float fade) {
  glEnable(GL_LIGHT0);
  for (const auto &[parameter, value] : {std::pair<GLenum, double>{GL_POSITION, lightPosition},
                                         {GL_DIFFUSE, lightDiffuse},
                                         {GL_AMBIENT, lightAmbient},
                                         {GL_SPECULAR, lightSpecular}}) {
    const float scaled = static_cast<float>(value * fade);
    const GLfloat components[4] = {scaled, scaled, scaled, fade};
    glLightfv(GL_LIGHT0, parameter, components);
  }
}

}  // namespace MenuScene
}  // namespace Game
}  // namespace Vrell
