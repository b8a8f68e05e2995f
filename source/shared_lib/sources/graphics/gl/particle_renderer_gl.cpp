/*
 * Draws particle systems as camera-facing quads, as lines or as a model. renderManager saves the
 * OpenGL state, sets up blending and culling, and passes this renderer to the ParticleManager
 * before restoring what it saved. Quads and lines are gathered in the shared vertices and colors
 * arrays and sent by drawBatch whenever these are full, then once more for the rest. Models go
 * through the ModelRenderer instead, with their own begin and end.
 */
#include "graphics/gl/particle_renderer_gl.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>

#include "graphics/game_particle.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/model.h"
#include "graphics/model_renderer.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "util/source_file.h"

namespace Shared {
namespace Graphics {
namespace Gl {

static_assert(sizeof(Vec3f) == 3 * sizeof(float) && sizeof(Vec2f) == 2 * sizeof(float) &&
                  sizeof(Vec4f) == 4 * sizeof(float),
              "the buffers are handed to OpenGL as packed float arrays");

ParticleRendererGl::ParticleRendererGl() {
  // Every quad uses the same corners, so they are written once.
  for (int i = 0; i < bufferSize; i += verticesPerQuad) {
    texCoords[i] = Vec2f(0.0f, 1.0f);
    texCoords[i + 1] = Vec2f(0.0f, 0.0f);
    texCoords[i + 2] = Vec2f(1.0f, 0.0f);
    texCoords[i + 3] = Vec2f(1.0f, 1.0f);
  }
}

void ParticleRendererGl::renderManager(ParticleManager *particleManager,
                                       ModelRenderer *modelRenderer) {
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT |
               GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Blended particles do not write depth, so one drawn early cannot hide one drawn later behind
  // it.
  glDepthMask(GL_FALSE);

  rendering = true;
  if (particleManager != nullptr) particleManager->render(this, modelRenderer);
  rendering = false;

  glPopClientAttrib();
  glPopAttrib();
}

// The normal mode adds light, the black mode mixes: a source of 0.5 with alpha 0.5 over 0.6 gives
// 0.85 in the first and 0.55 in the second. Other values leave the current blending as it is.
void ParticleRendererGl::setBlendMode(int blendMode) {
  switch (blendMode) {
    case ParticleSystem::bmNormal:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case ParticleSystem::bmBlack:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    default:
      break;
  }
}

// Draws the first count entries of the shared arrays. A count of 0 draws nothing, so callers can
// make their final call without checking for leftovers.
void ParticleRendererGl::drawBatch(unsigned int primitive, int count, bool textured) {
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  if (textured) glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glColorPointer(4, GL_FLOAT, 0, colors);
  glDrawArrays(primitive, 0, count);
}

void ParticleRendererGl::renderSystem(ParticleSystem *ps) {
  setBlendMode(ps->getBlendMode());
  float modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // OpenGL stores matrices by column, so elements 0, 4 and 8 form the first row: the viewer's
  // right expressed in the particles' own coordinates. The second row gives up, and quads spanned
  // by the two face the viewer.
  const Vec3f right(modelview[0], modelview[4], modelview[8]);
  const Vec3f up(modelview[1], modelview[5], modelview[9]);

  glBindTexture(GL_TEXTURE_2D, TextureGl::handleOf(ps->getTexture()));
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glAlphaFunc(GL_GREATER, 0.0f);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);

  const Vec3f rightMinusUp = right - up;
  const Vec3f rightPlusUp = right + up;
  const std::vector<Particle> &particles = ps->getParticles();
  int count = 0;
  for (int i = 0; i < ps->getAliveParticleCount(); ++i) {
    const Particle &p = particles[static_cast<std::size_t>(i)];
    const float half = p.size * 0.5f;
    // The corners run top left, bottom left, bottom right, top right, matching texCoords and
    // counter-clockwise as back-face culling requires. With size 2 at the origin, right along x
    // and up along y, they are (-1, 1), (-1, -1), (1, -1) and (1, 1).
    vertices[count] = p.pos - rightMinusUp * half;
    vertices[count + 1] = p.pos - rightPlusUp * half;
    vertices[count + 2] = p.pos + rightMinusUp * half;
    vertices[count + 3] = p.pos + rightPlusUp * half;
    for (int k = 0; k < verticesPerQuad; ++k) colors[count + k] = p.color;
    count += verticesPerQuad;
    // The test for equality relies on bufferSize being a multiple of verticesPerQuad; otherwise
    // the count would step past the end.
    if (count == bufferSize) {
      drawBatch(GL_QUADS, count, true);
      count = 0;
    }
  }
  drawBatch(GL_QUADS, count, true);
}

void ParticleRendererGl::renderSystemLine(ParticleSystem *ps) {
  renderLines(ps, false);
}

void ParticleRendererGl::renderSystemLineAlpha(ParticleSystem *ps) {
  renderLines(ps, true);
}

void ParticleRendererGl::renderLines(ParticleSystem *ps, bool fadeTails) {
  if (ps->isEmpty()) return;
  setBlendMode(ps->getBlendMode());
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Lines carry no texture coordinates; an array left on by the quads would only be read.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  const std::vector<Particle> &particles = ps->getParticles();
  // A system whose pool is empty has no first particle to take the width from.
  if (!particles.empty()) glLineWidth(particles.front().size);

  int count = 0;
  for (int i = 0; i < ps->getAliveParticleCount(); ++i) {
    const Particle &p = particles[static_cast<std::size_t>(i)];
    vertices[count] = p.pos;
    colors[count] = p.color;
    vertices[count + 1] = p.lastPos;
    colors[count + 1] = p.color;
    // Only the tail end loses its alpha; OpenGL blends the colour along the line, which gives the
    // fade.
    if (fadeTails) colors[count + 1].w = 0.0f;
    count += 2;
    // Two entries per line, so bufferSize has to be even for this to be hit exactly.
    if (count == bufferSize) {
      drawBatch(GL_LINES, count, false);
      count = 0;
    }
  }
  drawBatch(GL_LINES, count, false);
}

void ParticleRendererGl::renderModel(GameParticleSystem *ps, ModelRenderer *modelRenderer) {
  Model *model = ps->getModel();
  // Leaves before any OpenGL state or the matrix stack is touched.
  if (model == nullptr || modelRenderer == nullptr) return;

  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1.0f, 1.0f, 1.0f);
  glPushMatrix();
  const Vec3f &pos = ps->getPos();
  glTranslatef(pos.x, pos.y, pos.z);

  const Vec3f &d = ps->getDirection();
  // The angle is measured from the y axis and shifted so that level flight gives 0: direction (0,
  // 1, 1) gives 45 - 90 = -45 degrees about the x axis, which tilts a model facing z upwards.
  const float pitch =
      std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y) * 360.0f / particleTwoPi - 90.0f;
  glRotatef(pitch, d.z, 0.0f, -d.x);
  // Direction (1, 0, 0) gives 90 degrees. Being issued last, this turn acts on the model first and
  // the pitch then tilts the result.
  const float heading = std::atan2(d.x, d.z) * 360.0f / particleTwoPi;
  glRotatef(heading, 0.0f, 1.0f, 0.0f);

  modelRenderer->begin(true, true, false, false, nullptr);

  float tween = ps->getTween();
  // Written as a negation so that a NaN also lands here; it then fails the comparison with 1 and
  // becomes 0.
  if (!(tween >= 0.0f && tween <= 1.0f)) {
    std::printf(KORVANE_LOCATION_FORMAT " ERROR setting tween to [%f]\n", KORVANE_LOCATION_ARGS,
                static_cast<double>(tween));
    // The interpolation refuses a phase outside [0, 1]: the model is drawn at the nearest end.
    tween = tween > 1.0f ? 1.0f : 0.0f;
  }
  // Must come before render, which draws the interpolated vertices and normals where a mesh has
  // them.
  model->updateInterpolationData(tween, false);
  modelRenderer->render(model, ModelRenderer::rmNormal);
  modelRenderer->end();
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
