// A renderer without graphics that keeps the particle systems it is given as the game's renderer
// does, records the calls that units, factions and map objects make, and can end a held system
// on demand, as its fading would. It answers with the game it is given. Install it with
// Renderer::replaceInstance.
#pragma once

#include <utility>
#include <vector>

#include "graphics/particle.h"
#include "graphics/renderer.h"

namespace KorvaneTest {

class RecordingRenderer : public Vrell::Game::Renderer {
 public:
  using Scope = Shared::Graphics::ResourceScope;

  RecordingRenderer() : Renderer(StandIn{}) {}

  Vrell::Game::Game *getGame() const override { return game; }
  void setGame(Vrell::Game::Game *value) { game = value; }

  void manageParticleSystem(Shared::Graphics::ParticleSystem *particleSystem, Scope rs) override {
    managed.emplace_back(particleSystem, rs);
    Renderer::manageParticleSystem(particleSystem, rs);
  }
  void cleanupParticleSystems(std::vector<Shared::Graphics::ParticleSystem *> &particleSystems,
                              Scope rs) override {
    for (auto *particleSystem : particleSystems) cleanedUp.emplace_back(particleSystem, rs);
    Renderer::cleanupParticleSystems(particleSystems, rs);
  }
  void forgetObject(Vrell::Game::Object *object) override { forgottenObjects.push_back(object); }
  void forgetUnit(Vrell::Game::Unit *unit) override { forgottenUnits.push_back(unit); }

  // Deletes a held system at once, as its manager does once it has faded; not recorded.
  void endHeldSystem(Shared::Graphics::ParticleSystem *particleSystem, Scope rs) {
    std::vector<Shared::Graphics::ParticleSystem *> ended{particleSystem};
    Renderer::cleanupParticleSystems(ended, rs);
  }

  std::vector<std::pair<Shared::Graphics::ParticleSystem *, Scope>> managed;
  std::vector<std::pair<Shared::Graphics::ParticleSystem *, Scope>> cleanedUp;
  std::vector<Vrell::Game::Object *> forgottenObjects;
  std::vector<Vrell::Game::Unit *> forgottenUnits;

 private:
  Vrell::Game::Game *game = nullptr;
};

}  // namespace KorvaneTest
