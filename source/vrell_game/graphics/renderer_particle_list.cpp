// The managed particle systems of a scope as a list, for the saved game's projectiles in flight.
#include <vector>

#include "graphics/particle_manager.h"
#include "graphics/renderer.h"

namespace Vrell {
namespace Game {

std::vector<Shared::Graphics::ParticleSystem *> Renderer::getManagedParticleSystems(
    ResourceScope rs) const {
  std::vector<Shared::Graphics::ParticleSystem *> systems;
  const Shared::Graphics::ParticleManager *manager = getParticleManager(rs);
  if (manager == nullptr) return systems;
  for (int i = 0; i < manager->getParticleSystemCount(); ++i) {
    if (Shared::Graphics::ParticleSystem *system = manager->getParticleSystem(i)) {
      systems.push_back(system);
    }
  }
  return systems;
}

}  // namespace Game
}  // namespace Vrell
