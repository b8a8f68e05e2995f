// The drawing interface that particle systems call back into. Systems only say what they are
// (quads, lines, streaks, a carried model); the back end decides how to draw it. The model
// renderer is never used by the systems themselves: they hand it on to renderModel.
#pragma once

namespace Shared {
namespace Graphics {

class ParticleManager;
class ParticleSystem;
class GameParticleSystem;
class ModelRenderer;

class ParticleRenderer {
 public:
  virtual ~ParticleRenderer() = default;

  // Draws every visible system of the manager (the manager calls back into the three
  // operations below).
  virtual void renderManager(ParticleManager *particleManager, ModelRenderer *modelRenderer) = 0;
  // Camera-facing textured quads.
  virtual void renderSystem(ParticleSystem *particleSystem) = 0;
  // Lines from each particle's position to its last position.
  virtual void renderSystemLine(ParticleSystem *particleSystem) = 0;
  // The same lines fading out towards their tails.
  virtual void renderSystemLineAlpha(ParticleSystem *particleSystem) = 0;
  // The system's model at the emitter.
  virtual void renderModel(GameParticleSystem *particleSystem, ModelRenderer *modelRenderer) = 0;
};

}  // namespace Graphics
}  // namespace Shared
