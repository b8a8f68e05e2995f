// Particle systems drawn with fixed-function OpenGL from client-side arrays: camera-facing
// textured quads, coloured lines and the models that systems carry. Main (render) thread only.
#pragma once

#include "graphics/particle_renderer.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class ParticleRendererGl : public ParticleRenderer {
 public:
  // One batch: 256 quads or 512 lines.
  static constexpr int bufferSize = 1024;
  static constexpr int verticesPerQuad = 4;
  static_assert(bufferSize % verticesPerQuad == 0, "a batch holds whole quads");

  ParticleRendererGl();

  void renderManager(ParticleManager *particleManager, ModelRenderer *modelRenderer) override;
  void renderSystem(ParticleSystem *particleSystem) override;
  void renderSystemLine(ParticleSystem *particleSystem) override;
  void renderSystemLineAlpha(ParticleSystem *particleSystem) override;
  void renderModel(GameParticleSystem *particleSystem, ModelRenderer *modelRenderer) override;

  bool isRendering() const { return rendering; }

 private:
  void renderLines(ParticleSystem *particleSystem, bool fadeTails);
  void setBlendMode(int blendMode);
  // Points the arrays at the buffers and draws the first count vertices.
  void drawBatch(unsigned int primitive, int count, bool textured);

  bool rendering = false;
  Vec3f vertices[bufferSize];
  Vec2f texCoords[bufferSize];
  Vec4f colors[bufferSize];
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
