// The shadow texture of the 3D world pass: the casters drawn as seen from the light (a grey
// silhouette image for projected shadows, depths for shadow mapping), and the matrix that
// projects it onto what the terrain, object and unit passes draw.
#include <GL/glew.h>
#include <GL/glu.h>

#include <array>

#include "game/game.h"
#include "game/game_camera.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "world/time_flow.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {

// The point light's view: straight down, a little above the light, with the game's field of view
// (degrees) on a square texture.
constexpr double pointLightFieldOfView = 60.0;
constexpr double pointLightNearPlane = 1.0;
constexpr float pointLightLift = 2.0f;
// The sun's or moon's box around the camera (world units): wider behind the default camera, which
// looks ahead; turned 15 degrees about the vertical for a slanted fall of the shadows.
constexpr double lightBoxLeft = -30.0;
constexpr double lightBoxRight = 30.0;
constexpr double lightBoxRightDefaultCamera = 5.0;
constexpr double lightBoxBottom = -20.0;
constexpr double lightBoxTop = 20.0;
constexpr double lightBoxNear = -1000.0;
constexpr double lightBoxFar = 1000.0;
constexpr float lightBoxTurnDegrees = 15.0f;
// Degrees per turn and the turn in radians, applied one after the other: a radian factor folded
// into one constant rounds differently.
constexpr float degreesPerTurn = 360.0f;
constexpr float radiansPerTurn = 6.283185f;
// Keeps the casters' own surfaces from shadowing themselves in the depth texture.
constexpr float shadowPolygonOffsetFactor = 1.0f;
constexpr float shadowPolygonOffsetUnits = 16.0f;

}  // namespace

float Renderer::celestialLightViewDegrees(float time) {
  const float angle = time > TimeFlow::dawnHour && time < TimeFlow::duskHour
                          ? computeSunAngle(time)
                          : computeMoonAngle(time);
  return angle * degreesPerTurn / radiansPerTurn;
}

void Renderer::renderShadowsToTexture() {
  if (RuntimeFlags::headless || shadowsOffDueToMinRender || game == nullptr) return;
  if (shadows != sProjected && shadows != sShadowMapping) return;
  shadowMapFrame = (shadowMapFrame + 1) % (shadowFrameSkip + 1);
  if (shadowMapFrame != 0) return;

  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_POLYGON_BIT |
               GL_CURRENT_BIT);
  if (shadows == sProjected) {
    const float grey = 1.0f - shadowAlpha;
    glColor3f(grey, grey, grey);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  // The outermost texel ring keeps the cleared value, which the clamped texture repeats.
  glViewport(1, 1, shadowTextureSize - 2, shadowTextureSize - 2);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  if (lightPosition[3] != 0.0f) {
    gluPerspective(pointLightFieldOfView, 1.0, pointLightNearPlane, perspFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(-90.0f, -1.0f, 0.0f, 0.0f);
    glTranslatef(-lightPosition[0], -lightPosition[1] - pointLightLift, -lightPosition[2]);
  } else {
    const float degrees = celestialLightViewDegrees(game->getWorld()->getTimeFlow()->getTime());
    const bool defaultCamera =
        gameCamera == nullptr || gameCamera->getState() == GameCamera::csGame;
    glOrtho(lightBoxLeft, defaultCamera ? lightBoxRightDefaultCamera : lightBoxRight,
            lightBoxBottom, lightBoxTop, lightBoxNear, lightBoxFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(lightBoxTurnDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef(degrees, 1.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    // The box follows the camera in whole world units.
    const float x =
        gameCamera != nullptr ? static_cast<float>(static_cast<int>(gameCamera->getPos().x)) : 0.0f;
    const float z =
        gameCamera != nullptr ? static_cast<float>(static_cast<int>(gameCamera->getPos().z)) : 0.0f;
    glTranslatef(-x, 0.0f, -z);
  }

  if (shadows == sShadowMapping) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(shadowPolygonOffsetFactor, shadowPolygonOffsetUnits);
  }

  renderUnitsBare(true, false);
  renderObjectsBare(true, false, false);

  if (shadowMapHandleValid) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowMapHandle);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, shadowTextureSize, shadowTextureSize);
  }
  glGetError();

  GLfloat projection[16];
  GLfloat modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();

  // Clip space -1..1 to texture space 0..1.
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0.5f);
  glScalef(0.5f, 0.5f, 0.5f);
  glMultMatrixf(projection);
  glMultMatrixf(modelview);
  GLfloat columnMajor[16];
  glGetFloatv(GL_PROJECTION_MATRIX, columnMajor);
  glPopMatrix();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      shadowMapMatrix[static_cast<std::size_t>(row * 4 + column)] = columnMajor[column * 4 + row];
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

}  // namespace Game
}  // namespace Vrell
