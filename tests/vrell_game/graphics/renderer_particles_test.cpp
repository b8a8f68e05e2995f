// Without graphics the renderer makes no textures or models, yet holds the particle systems it is
// given, per scope, until they have faded or are cleaned up.
#include <gtest/gtest.h>

#include <vector>

#include "global/core_data.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "support/recording_renderer.h"

using Shared::Graphics::FireParticleSystem;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::rsMenu;

namespace {

// A renderer of its own, so that no system outlives the test in the process-wide one.
class NullRenderer : public Vrell::Game::Renderer {
 public:
  NullRenderer() : Renderer(StandIn{}) {}
};

TEST(RendererParticles, NoTexturesModelsOrGameAndHeldSystemsLiveInTheirOwnScope) {
  NullRenderer renderer;
  EXPECT_EQ(renderer.getGame(), nullptr);
  EXPECT_EQ(renderer.newTexture3D(rsGame), nullptr);
  EXPECT_EQ(Vrell::Game::CoreData::getInstance().getFireTexture(), nullptr);

  // Both systems go into the same scope, so the cleanup below can show that it ends the one listed
  // and leaves its neighbour held.
  auto *kept = new FireParticleSystem(10);
  auto *cleaned = new FireParticleSystem(10);
  renderer.manageParticleSystem(kept, rsGame);
  renderer.manageParticleSystem(cleaned, rsGame);
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(kept, rsGame));
  // A lookup needs the right scope as well as the right pointer: kept was handed over under
  // rsGame, so asking under rsMenu gives false although it is still held.
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(kept, rsMenu));

  // The cleanup empties the caller's list, so the checks afterwards need the separate pointer
  // cleaned, which from then on serves only as a value to look up.
  std::vector<ParticleSystem *> list{cleaned};
  renderer.cleanupParticleSystems(list, rsGame);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(cleaned, rsGame));
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(kept, rsGame));
}

TEST(RendererParticles, AFadedSystemEndsAtTheNextUpdateOfItsScope) {
  NullRenderer renderer;
  auto *burning = new FireParticleSystem(10);
  auto *fading = new FireParticleSystem(10);
  renderer.manageParticleSystem(burning, rsGlobal);
  renderer.manageParticleSystem(fading, rsGlobal);
  fading->fade();
  // Fading alone does not remove a system, and neither does updating another scope. It takes the
  // rsGlobal update below, which leaves burning held because it was never faded.
  renderer.updateParticleManager(rsMenu);
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(fading, rsGlobal));
  renderer.updateParticleManager(rsGlobal);
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(fading, rsGlobal));
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(burning, rsGlobal));
}

TEST(RendererParticles, DeferredSystemsAreHeldOnlyOnceTheGameStarts) {
  NullRenderer renderer;
  auto *restored = new FireParticleSystem(10);
  restored->setVisible(false);
  // The scope is queued along with the system, which is why manageDeferredParticleSystems() needs
  // no argument to place it under rsGame.
  renderer.deferParticleSystem({restored, rsGame});
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(restored, rsGame));
  renderer.manageDeferredParticleSystems();
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(restored, rsGame));
  renderer.manageDeferredParticleSystems();  // the queue is empty again: nothing handed twice
  std::vector<ParticleSystem *> list{restored};
  renderer.cleanupParticleSystems(list, rsGame);
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(restored, rsGame));
}

TEST(RendererParticles, TheRecordingRendererEndsAHeldSystemOnDemand) {
  KorvaneTest::RecordingRenderer renderer;
  auto *effect = new FireParticleSystem(10);
  renderer.manageParticleSystem(effect, rsGame);
  // Stops the test here if the hand-over was not recorded, as the steps below need a held system.
  ASSERT_EQ(renderer.managed.size(), 1u);
  // Ending a system this way is not recorded as a cleanup, so cleanedUp stays empty.
  renderer.endHeldSystem(effect, rsGame);
  EXPECT_FALSE(renderer.validateParticleSystemStillExists(effect, rsGame));
  EXPECT_TRUE(renderer.cleanedUp.empty());
}

}  // namespace
