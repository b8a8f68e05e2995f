/*
 * Owns the particle systems handed to manage() and advances, draws and deletes them. update() runs
 * over the list by index, gathers the systems that have faded out with no particles left, and
 * deletes them after the pass. Children are entered in the list as systems of their own. Deletion
 * takes a system out of the list before destroying it, so a destructor that calls back finds the
 * list whole.
 */
#include "graphics/particle_manager.h"

#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "util/diagnostics.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {

using Shared::Util::SystemFlags;

namespace {

// Unit and fire systems are advanced and counted only while seen (or while fading out); the
// others always are.
bool isAdvancedWhileUnseen(const ParticleSystem *particleSystem) {
  const int kind = particleSystem->getKindCode();
  return kind != ParticleSystem::kindUnit && kind != ParticleSystem::kindFire;
}

// A hidden system that fades must still count: unit and fire systems would otherwise stop losing
// particles, and update() would not find them finished.
bool countsAsActive(const ParticleSystem *particleSystem) {
  return isAdvancedWhileUnseen(particleSystem) || particleSystem->getVisible() ||
         particleSystem->getState() == ParticleSystem::sFade;
}

}  // namespace

ParticleManager::ParticleManager() = default;

ParticleManager::~ParticleManager() {
  end();
}

void ParticleManager::update(int) {
  Shared::Util::ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  // Taken before the pass, so systems added during it are missing from the traced count.
  const int particleSystemCount = getParticleSystemCount();
  int currentParticleCount = 0;

  finishedParticleSystems.clear();
  // The size is read on every pass: systems managed during the pass (by an observer told of an
  // arrival, say) are advanced in it too.
  for (std::size_t i = 0; i < particleSystems.size(); ++i) {
    // The plain pointer stays valid if manage() is called during update() and the vector grows:
    // the owning pointers move, but the systems do not.
    ParticleSystem *particleSystem = particleSystems[i].get();
    if (particleSystem == nullptr) continue;
    currentParticleCount += particleSystem->getAliveParticleCount();
    if (!countsAsActive(particleSystem)) continue;
    particleSystem->update();
    // Finished systems are only noted here, because erasing one inside the loop would shift the
    // next into its index and skip it.
    if (particleSystem->getAliveParticleCount() == 0 &&
        particleSystem->getState() == ParticleSystem::sFade) {
      finishedParticleSystems.push_back(particleSystem);
    }
  }
  deleteParticleSystems(finishedParticleSystems);

  KORVANE_TIMER_TRACE(timer, SystemFlags::debugPerformance,
                      ", particleSystemCount = %d, currentParticleCount = %d\n",
                      particleSystemCount, currentParticleCount);
}

void ParticleManager::render(ParticleRenderer *particleRenderer,
                             ModelRenderer *modelRenderer) const {
  for (const std::unique_ptr<ParticleSystem> &particleSystem : particleSystems) {
    if (particleSystem != nullptr && particleSystem->getVisible()) {
      particleSystem->render(particleRenderer, modelRenderer);
    }
  }
}

// Takes ownership, so the system must come from new and must not be managed already. A parent goes
// in before its children, which are added last to first: a parent with children A and B gives
// parent, B, A.
void ParticleManager::manage(ParticleSystem *particleSystem) {
  if (particleSystem == nullptr) return;
  particleSystems.emplace_back(particleSystem);
  for (int i = particleSystem->getChildCount() - 1; i >= 0; --i) {
    manage(particleSystem->getChild(i));
  }
}

bool ParticleManager::anyActive(int kind) const {
  for (const std::unique_ptr<ParticleSystem> &particleSystem : particleSystems) {
    if (particleSystem == nullptr || !countsAsActive(particleSystem.get())) continue;
    if (kind == ParticleSystem::kindAny || particleSystem->getKindCode() == kind) return true;
  }
  return false;
}

bool ParticleManager::isManaged(const ParticleSystem *particleSystem) const {
  return indexOf(particleSystem) >= 0;
}

// Only addresses are compared and the argument is not dereferenced. Null gives -1 even if the list
// holds an empty entry.
int ParticleManager::indexOf(const ParticleSystem *particleSystem) const {
  if (particleSystem == nullptr) return -1;
  for (std::size_t i = 0; i < particleSystems.size(); ++i) {
    if (particleSystems[i].get() == particleSystem) return static_cast<int>(i);
  }
  return -1;
}

void ParticleManager::deleteAt(std::size_t index) {
  // Out of the list before it is deleted: its destructor reaches other systems (its children,
  // its parent), never a list in the middle of a change.
  std::unique_ptr<ParticleSystem> doomed = std::move(particleSystems[index]);
  particleSystems.erase(particleSystems.begin() + static_cast<std::ptrdiff_t>(index));
  doomed.reset();
}

// A null or unmanaged pointer is ignored, so a system already removed through another path does no
// harm here.
void ParticleManager::deleteParticleSystem(ParticleSystem *particleSystem) {
  const int index = indexOf(particleSystem);
  if (index >= 0) deleteAt(static_cast<std::size_t>(index));
}

void ParticleManager::deleteParticleSystems(std::vector<ParticleSystem *> &particleSystemList) {
  for (std::size_t i = particleSystemList.size(); i-- > 0;) {
    deleteParticleSystem(particleSystemList[i]);
  }
  particleSystemList.clear();
}

// A separate function is needed because a vector of UnitParticleSystem pointers does not convert
// to a vector of ParticleSystem pointers, though each element does.
void ParticleManager::deleteUnitParticleSystems(
    std::vector<UnitParticleSystem *> &particleSystemList) {
  for (std::size_t i = particleSystemList.size(); i-- > 0;) {
    deleteParticleSystem(particleSystemList[i]);
  }
  particleSystemList.clear();
}

// Deletes from the back and tests the list afresh on each pass, so systems that a destructor
// removes or adds are accounted for.
void ParticleManager::end() {
  while (!particleSystems.empty()) {
    std::unique_ptr<ParticleSystem> doomed = std::move(particleSystems.back());
    particleSystems.pop_back();
    doomed.reset();
  }
}

}  // namespace Graphics
}  // namespace Shared
