// Owns every live particle system of one resource scope: advances them once per world update,
// lets the visible ones draw, deletes those that have finished fading and those that the game
// hands back when their owners go away. Only the main thread uses a manager.
#pragma once

#include <memory>
#include <vector>

namespace Shared {
namespace Graphics {

class ParticleSystem;
class UnitParticleSystem;
class ParticleRenderer;
class ModelRenderer;

class ParticleManager {
 public:
  ParticleManager();
  // Deletes every remaining system.
  ~ParticleManager();
  ParticleManager(const ParticleManager &) = delete;
  ParticleManager &operator=(const ParticleManager &) = delete;

  // Advances every system; systems managed during the pass are advanced in it too. A system
  // that is fading and has no live particle after its update is deleted before this returns.
  // Invisible unit and fire systems that are not fading stay frozen. The argument does not
  // influence the update.
  void update(int renderFps = -1);
  // Lets every visible system draw itself.
  void render(ParticleRenderer *particleRenderer, ModelRenderer *modelRenderer) const;
  // Takes ownership of the system and of its children (each an entry of its own), so a whole
  // tree becomes managed at once.
  void manage(ParticleSystem *particleSystem);
  // Whether some system of that kind code counts as active (any kind for 0). Unit and fire
  // systems count only while visible or fading; every other kind always counts.
  bool anyActive(int kind) const;
  bool isManaged(const ParticleSystem *particleSystem) const;
  // The position in the list; -1 when absent or null.
  int indexOf(const ParticleSystem *particleSystem) const;
  // Deletes the system when it is managed.
  void deleteParticleSystem(ParticleSystem *particleSystem);
  // Deletes every listed system that is managed, last entry first, and empties the list;
  // pointers the manager does not know are left alone.
  void deleteParticleSystems(std::vector<ParticleSystem *> &particleSystemList);
  void deleteUnitParticleSystems(std::vector<UnitParticleSystem *> &particleSystemList);
  // Deletes every system, last first.
  void end();

  int getParticleSystemCount() const { return static_cast<int>(particleSystems.size()); }
  // In managing order; null for an entry already deleted.
  ParticleSystem *getParticleSystem(int index) const {
    return particleSystems[static_cast<std::size_t>(index)].get();
  }

 private:
  void deleteAt(std::size_t index);

  // Null entries are tolerated and skipped.
  std::vector<std::unique_ptr<ParticleSystem>> particleSystems;
  // The systems found finished during an update, kept between updates so that its capacity is
  // reused and an update allocates nothing.
  std::vector<ParticleSystem *> finishedParticleSystems;
};

}  // namespace Graphics
}  // namespace Shared
