// The renderer's file-name texture cache, its texture memory count, the forced reload and the
// particle systems it hands over when a game starts.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/game_particle.h"
#include "graphics/graphics_factory.h"
#include "graphics/particle.h"
#include "graphics/video_player.h"
#include "platform/common/object_cache.h"
#include "renderer_test_support.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"

using Shared::Graphics::rsGame;
using Shared::Graphics::rsGlobal;
using Shared::Graphics::rsMenu;
using Shared::Graphics::Texture2D;
using Vrell::Game::Renderer;

namespace {

// Both counters are shared by the whole file because textures are made through a factory and
// cannot reach the fixture. They are atomic so that counting stays well defined while a test runs
// a second thread.
std::atomic<int> textureInits{0};
std::atomic<int> textureEnds{0};

// A texture whose driver copy is a counter.
class CountingTexture2D : public Texture2D {
 public:
  // A repeated init returns early, so textureInits counts driver copies made and not calls. Only
  // end clears the flag and lets the next init count again.
  void init(FilterType, int) override {
    if (inited) return;
    ++textureInits;
    inited = true;
  }
  // Unlike init, each call counts here, even on a texture that was never initialised.
  void end(bool) override {
    ++textureEnds;
    inited = false;
  }
};

class CountingFactory : public Shared::Graphics::GraphicsFactory {
 public:
  Texture2D *newTexture2D() override { return new CountingTexture2D(); }
};

// The cache belongs to the program-wide object cache and not to a renderer, so entries outlast the
// test that made them. The reference is to the stored object itself, so clearing it here clears it
// for the renderer too.
Vrell::Game::FactionPreviewTextureCache &fileNameCache() {
  return *Shared::PlatformCommon::ObjectCache::getItem<Vrell::Game::FactionPreviewTextureCache>(
      Vrell::Game::GameConstants::factionPreviewTextureCacheKey);
}

std::string coreTexture(const std::string &name) {
  return KorvaneTest::contentRoot() + "data/core/menu/textures/" + name;
}

class RendererCaches : public RendererTest::RendererFixture {
 protected:
  // The cache and the counters carry over from test to test. Without this reset a path loaded by
  // an earlier test would pass for already loaded, and the counts would start above zero.
  void SetUp() override {
    RendererFixture::SetUp();
    fileNameCache().clear();
    textureInits = 0;
    textureEnds = 0;
  }
  // A renderer with graphics whose textures count their driver copies.
  void makeCountingRenderer() {
    makeRenderer(false);
    // Only textures made after this line come from the counting factory. Those the renderer made
    // before it are not counted.
    Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory);
  }
  std::size_t globalCount() const {
    return renderer->getTextureManager(rsGlobal)->getTextureCount();
  }

  // Registered by address in makeCountingRenderer, so it has to live as long as the test makes
  // textures.
  CountingFactory factory;
};

TEST_F(RendererCaches, OneLoadPerPathAndOneDriverCopyForFind) {
  makeCountingRenderer();
  // The global scope may already hold textures, so the test compares with this count and not with
  // zero.
  const std::size_t before = globalCount();
  // An empty path gives null and leaves no entry behind, unlike a real path without graphics,
  // which keeps a null.
  EXPECT_EQ(Renderer::preloadTexture(""), nullptr);
  EXPECT_TRUE(fileNameCache().empty());

  const std::string path = coreTexture("back.tga");
  Texture2D *texture = Renderer::preloadTexture(path);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Renderer::preloadTexture(path), texture);
  EXPECT_EQ(globalCount(), before + 1);
  EXPECT_GT(texture->getPixmap()->getW(), 0);
  EXPECT_TRUE(texture->getMipmap());
  EXPECT_EQ(textureInits, 0) << "a preload makes no driver copy";

  // The first find makes the driver copy that the preload left out; the second finds it made, so
  // the count stays at 1.
  EXPECT_EQ(Renderer::findTexture(path), texture);
  EXPECT_EQ(Renderer::findTexture(path), texture);
  EXPECT_EQ(textureInits, 1);
  // This path was never preloaded, so one find both loads it and makes its driver copy: the count
  // goes from 1 to 2 and the cache holds two paths.
  Texture2D *other = Renderer::findTexture(coreTexture("logo.tga"));
  EXPECT_NE(other, texture);
  EXPECT_EQ(textureInits, 2);
  EXPECT_EQ(fileNameCache().size(), 2u);
}

TEST_F(RendererCaches, OnlyEndingInTheGlobalScopeDropsTheCacheEntry) {
  makeCountingRenderer();
  const std::string path = coreTexture("back.tga");
  Texture2D *cached = Renderer::preloadTexture(path);
  // This texture has the same path as the cached one but is a separate object, loaded without the
  // cache. Ending it must leave the entry, which still points to the live global texture.
  Texture2D *menuCopy = renderer->newTexture2D(rsMenu);
  menuCopy->load(path);
  renderer->endTexture(rsMenu, menuCopy, true);
  EXPECT_EQ(fileNameCache().count(path), 1u);

  const std::size_t before = globalCount();
  // Here the entry has to go together with the texture, or the next preload would hand out a
  // pointer to an ended one.
  renderer->endTexture(rsGlobal, cached, true);
  EXPECT_EQ(fileNameCache().count(path), 0u);
  EXPECT_EQ(globalCount(), before - 1);
  // Preloaded again, it is loaded anew.
  EXPECT_NE(Renderer::preloadTexture(path), nullptr);
  EXPECT_EQ(globalCount(), before);
}

TEST_F(RendererCaches, PixelBytesPerScopeAndInAll) {
  makeCountingRenderer();
  Renderer::preloadTexture(coreTexture("back.tga"));
  renderer->newTexture2D(rsMenu)->load(coreTexture("logo.tga"));
  renderer->newTexture2D(rsGame)->load(coreTexture("checkbox.tga"));
  const uint64_t global = renderer->getCurrentPixelByteCount(rsGlobal);
  const uint64_t menu = renderer->getCurrentPixelByteCount(rsMenu);
  const uint64_t game = renderer->getCurrentPixelByteCount(rsGame);
  EXPECT_GT(global, 0u);
  EXPECT_GT(menu, 0u);
  EXPECT_GT(game, 0u);
  // The scopes hold one texture each and all three counts are above zero, so a total that left a
  // scope out would differ.
  EXPECT_EQ(renderer->getCurrentPixelByteCount(Renderer::allScopesPixelCount),
            global + menu + game);
  // Numbers that name no scope count as 0 bytes. That includes -1, which therefore is not the
  // value that asks for the total.
  EXPECT_EQ(renderer->getCurrentPixelByteCount(5), 0u);
  EXPECT_EQ(renderer->getCurrentPixelByteCount(-1), 0u);
}

TEST_F(RendererCaches, ReloadMakesEveryDriverCopyAgain) {
  makeCountingRenderer();
  Renderer::findTexture(coreTexture("back.tga"));
  Texture2D *menu = renderer->newTexture2D(rsMenu);
  menu->load(coreTexture("logo.tga"));
  renderer->initTexture(rsMenu, menu);
  ASSERT_EQ(textureInits, 2);
  // Two copies exist, one global and one for the menu. Each is ended and made again, so the ends
  // reach 2 and the inits 2 + 2 = 4. Without the end first, init would return early and the count
  // would stay at 2.
  renderer->reloadResources();
  EXPECT_EQ(textureEnds, 2);
  EXPECT_EQ(textureInits, 4);
  EXPECT_GT(menu->getPixmap()->getW(), 0) << "the image in memory stays";
}

TEST_F(RendererCaches, HeadlessThePathKeepsANullAndNothingIsMade) {
  makeRenderer(true);
  const std::string path = coreTexture("back.tga");
  EXPECT_EQ(Renderer::preloadTexture(path), nullptr);
  EXPECT_EQ(Renderer::findTexture(path), nullptr);
  // The count is checked before the entry is read, because operator[] would itself insert a null
  // for a missing path and the next check would pass for nothing.
  ASSERT_EQ(fileNameCache().count(path), 1u);
  EXPECT_EQ(fileNameCache()[path], nullptr);
  EXPECT_EQ(renderer->getCurrentPixelByteCount(Renderer::allScopesPixelCount), 0u);
  // Nothing is expected of these two calls but that they return although no graphics were set up.
  renderer->reloadResources();
  renderer->reinitAll();
}

TEST_F(RendererCaches, PreloadsOnAWorkerWhileTheMainThreadFindsAndEnds) {
  makeCountingRenderer();
  const std::vector<std::string> paths = {coreTexture("back.tga"), coreTexture("logo.tga"),
                                          coreTexture("checkbox.tga"),
                                          coreTexture("button_small.tga")};
  std::thread worker([&] {
    for (int round = 0; round < 20; ++round) {
      for (const std::string &path : paths) Renderer::preloadTexture(path);
    }
  });
  for (int round = 0; round < 20; ++round) {
    for (const std::string &path : paths) {
      Texture2D *texture = Renderer::findTexture(path);
      // Textures are ended in rounds 0, 3, 6 and so on to 18, so the worker keeps meeting paths
      // that have just left the cache and must load them again. Finding and ending stay on the
      // main thread, since driver copies belong to the thread that holds the graphics context.
      if (round % 3 == 0 && texture != nullptr) renderer->endTexture(rsGlobal, texture, true);
    }
  }
  // The join must come before the loop below, which walks the cache while nothing else may change
  // it.
  worker.join();
  // Round 19 ends nothing, as 19 % 3 is 1, so the paths found in it are still cached here. Each
  // must map to a texture loaded from that very path.
  for (const auto &[path, texture] : fileNameCache()) {
    ASSERT_NE(texture, nullptr) << path;
    EXPECT_EQ(texture->getPath(), path);
  }
}

// A unit's effect whose texture and model are named by a saved game.
class RestoredEffect : public Shared::Graphics::UnitParticleSystem {
 public:
  // The constructor only records names, format and system id, as a restored effect would carry
  // them. Nothing is loaded until the renderer works through its deferred systems.
  RestoredEffect(const std::string &file, int systemId, const std::string &model = "")
      : UnitParticleSystem(10) {
    textureFileLoadDeferred = file;
    textureFileLoadDeferredId = systemId;
    textureFileLoadDeferredFormat = Shared::Graphics::Texture::formatAlpha;
    textureFileLoadDeferredComponents = 1;
    modelFileLoadDeferred = model;
  }
};

class DeferredParticles : public testing::Test {
 protected:
  // Data path, font settings, language and the video switch are in place before the core data
  // loads, and it becomes the shared instance only once loaded.
  void SetUp() override {
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    KorvaneTest::overrideCoreFontSettings();
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    Shared::Graphics::VideoPlayer::setDisabled(true);
    coreData.load();
    Vrell::Game::CoreData::replaceInstance(&coreData);
  }
  void TearDown() override {
    // The shared instance points to a member of this fixture, so it is taken back before that
    // member is destroyed.
    Vrell::Game::CoreData::replaceInstance(nullptr);
    Shared::Graphics::VideoPlayer::setDisabled(false);
    KorvaneTest::setPathCache("data", "");
  }

  // Declared before the core data, so the graphics are built first and destroyed last.
  KorvaneTest::ContentPackGraphics pack;
  KorvaneTest::TestCoreData coreData;
};

TEST_F(DeferredParticles, CoreTexturesByIdRelocatedFilesAndModelsOfTheGame) {
  KorvaneTest::FakeRenderer &renderer = pack.renderer();
  const std::string puff = "techs/tideforge/commondata/particles/puff.png";
  // This effect names a file and also a core texture id. The id decides: it gets the texture the
  // core data already holds, and no new one is made.
  auto *core = new RestoredEffect("data/core/misc_textures/fire_particle.tga",
                                  Vrell::Game::CoreData::tsyst_fireTexture);
  auto *moved =
      new RestoredEffect("/old/install/" + puff, 0,
                         KorvaneTest::contentRoot() + "data/core/menu/main_model/intro1.v3d");
  renderer.deferParticleSystem({core, rsGame});
  renderer.deferParticleSystem({moved, rsMenu});
  // Taken just before the deferred systems are handled, so that textures and models made earlier
  // do not count.
  const std::size_t textures = renderer.textures.size();
  const std::size_t models = renderer.models.size();
  renderer.manageDeferredParticleSystems();

  EXPECT_EQ(core->getTexture(), coreData.getFireTexture());
  ASSERT_EQ(renderer.textures.size(), textures + 1) << "only the relocated file made a texture";
  Texture2D *made = renderer.textures.back().get();
  EXPECT_EQ(moved->getTexture(), made);
  EXPECT_EQ(renderer.textureScopes.back(), rsMenu);
  EXPECT_EQ(made->getPath(), KorvaneTest::contentRoot() + puff);
  EXPECT_EQ(made->getFormat(), Shared::Graphics::Texture::formatAlpha);
  EXPECT_EQ(made->getPixmap()->getComponents(), 1);
  ASSERT_EQ(renderer.models.size(), models + 1);
  // The effect was deferred for the menu and its texture went there, yet its model is made in the
  // game scope.
  EXPECT_EQ(renderer.modelScopes.back(), rsGame);
  EXPECT_EQ(moved->getModel(), renderer.models.back().get());
  // Handling a deferred system also hands it to the particle manager of the scope it was deferred
  // with.
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(core, rsGame));
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(moved, rsMenu));
}

}  // namespace
