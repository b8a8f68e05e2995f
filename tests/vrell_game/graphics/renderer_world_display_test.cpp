// The 3D pass under Xvfb and Mesa, read back from the frame buffer: the terrain's two paths, the
// fog of war, units in their team colours, fading deaths, animated map objects, the ghosts of
// pending buildings, the bare renderers' picking names, and both kinds of shadows.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_hud_state.h"
#include "game/marked_cell.h"
#include "global/process_state.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/interpolation.h"
#include "graphics/model.h"
#include "graphics/model_renderer.h"
#include "renderer_test_support.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "world/water_effects.h"
#include "world_scene_support.h"

using Shared::Graphics::rsGame;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Vrell::Game::Renderer;
using Vrell::Game::Unit;
using WorldSceneTest::Swatch;
using WorldSceneTest::WorldScene;

namespace {

// Draws small scenes through the whole world pass and compares pixels, counters and cached lists
// with what the scene should produce. The fixture opens a window, and each test calls start() for
// a renderer and an empty scene, fills the scene, then calls attach() so that the view lists are
// taken with the new content. After that draw() runs one pass and returns the frame as bytes,
// which at() reads at window positions from screenOf(). Settings and several switches outlive a
// single test, so TearDown() or the test itself puts them back. The renderer subclass lets a test
// choose between the two terrain paths and look into the batch cache.
class WorldRenderer : public RendererTest::TestRenderer {
 public:
  bool useSurfaceBatches() const override { return batches; }
  using Renderer::getSurfaceBatchCache;
  bool batches = true;
};

using Image = std::vector<uint8_t>;

// start() is not part of SetUp() because the shadow mode differs between tests and has to be set
// before the renderer is initialised. The window is open by then, so init() has a GL context to
// work in.
class WorldDisplay : public RendererTest::RendererDisplayFixture {
 protected:
  static constexpr int width = 400;
  static constexpr int height = 300;

  void SetUp() override {
    // The scene's tileset is loaded without its water texture: flat water.
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"},
                                       {"ShadowTextureSize", "256"},
                                       {"ShadowFrameSkip", "0"},
                                       {"Textures3D", "false"}});
    openWindow(width, height, "Korvane world pass test");
  }
  void TearDown() override {
    // The order matters: the renderer was given a pointer to the scene's game, so it ends that
    // game before the scene is destroyed, and the base class tears down last. The null check
    // covers a test that stops before start() has made a renderer.
    if (renderer != nullptr) renderer->endGame(true);
    scene.reset();
    RendererDisplayFixture::TearDown();
    // These values and the switch below are global to the process, so whatever a test chose would
    // otherwise leak into the next one.
    KorvaneTest::overrideGameSettings({{"Shadows", "Disabled"}, {"ShadowFrameSkip", "2"}});
    Vrell::Game::ProcessSwitches::noTeamColors = false;
  }

  // The renderer with its settings and a scene of 16 x 16 surface cells seen from above.
  void start(const std::string &shadows = "Disabled") {
    KorvaneTest::overrideGameSettings({{"Shadows", shadows.c_str()}});
    // The raw pointer is a second view of the object that renderer owns from the next line on. It
    // gives access to the members of the subclass and must not be deleted.
    world = new WorldRenderer();
    renderer.reset(world);
    Renderer::replaceInstance(renderer.get());
    program = std::make_unique<Vrell::Game::Program>();
    renderer->setProgram(program.get());
    renderer->init();
    // The folder carries the name of the running test, so models and textures written by one test
    // cannot be picked up by another.
    scene = std::make_unique<WorldScene>(
        *renderer, renderer->getTextureManager(rsGame),
        KorvaneTest::scratchDir() + "world/" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + "/",
        16, 16);
    // A surface cell spans two world units, so 16 of them reach from 0 to 32 and (16, 16) is the
    // middle of the map. The camera hangs 25 units above it.
    scene->game->getGameCamera()->setPos(Vec3f(16.0f, 25.0f, 16.0f));
    // Units reach their match through the renderer from their construction on.
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
  }
  // After the scene is filled: a good frame rate, and the lists taken afresh.
  void attach() {
    // Units added after an earlier look at the lists would be missing from them, so a test that
    // changes the scene directly has to invalidate them before it draws.
    renderer->invalidateRenderCaches();
    goodFrameRate();
  }
  void goodFrameRate() {
    scene->lastRenderFps = 60;
    for (int i = 0; i < 60; ++i) renderer->setLastRenderFps(60);
  }
  // Used to see how the shadow pass behaves when frames are slow; goodFrameRate() brings the
  // normal state back.
  void lowFrameRate() {
    scene->lastRenderFps = 5;
    for (int i = 0; i < 60; ++i) renderer->setLastRenderFps(5);
  }
  Image draw() {
    scene->renderPass();
    // Three bytes per pixel without padding between the rows, which the pack alignment of 1 below
    // guarantees for any width. OpenGL returns the bottom row first, so y grows upwards here as it
    // does in projectToScreen().
    Image pixels(static_cast<std::size_t>(width) * height * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Reading the error state here makes each drawn frame also a check that the pass raised no GL
    // error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  }
  static std::array<int, 3> at(const Image &image, int x, int y) {
    // For the pixel (200, 150) the offset is (150 * 400 + 200) * 3 = 180600. The position is not
    // checked, so it has to lie inside the window.
    const uint8_t *p = &image[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // The window pixel of a world point, under the pass's camera.
  std::pair<int, int> screenOf(const Vec3f &pos) {
    // The projection is cached per position, so a test that moves the camera has to do so before
    // it asks, or have the lists rebuilt in between. The fractions are cut off, which is why tests
    // sample well inside a face and not at its edge.
    const Vec3f w = renderer->projectToScreen(pos);
    return {static_cast<int>(w.x), static_cast<int>(w.y)};
  }
  // The sum runs from 0 to 765, and the thresholds in the tests are on that scale.
  static int brightness(const std::array<int, 3> &p) { return p[0] + p[1] + p[2]; }

  WorldRenderer *world = nullptr;
  std::unique_ptr<WorldScene> scene;
};

TEST_F(WorldDisplay, BatchedAndPerCellTerrainGiveTheSamePicture) {
  start();
  Shared::Graphics::Texture2D *red = scene->terrainTexture({220, 40, 40, 255});
  Shared::Graphics::Texture2D *blue = scene->terrainTexture({40, 40, 220, 255});
  // The blue cells come in pairs that shift from row to row: in row 0 the cells 0, 1, 6 and 7 are
  // blue, in row 1 the cells 4 and 5. Both textures therefore alternate along a row, and a path
  // that mixed up its texture changes would show it.
  scene->paintTerrain([&](int x, int y) { return (x / 2 + y) % 3 == 0 ? blue : red; });
  attach();

  world->batches = true;
  const Image batched = draw();
  EXPECT_EQ(renderer->getTriangleCount(), 0) << "the batched path counts nothing";
  const auto &batches = world->getSurfaceBatchCache().getBatches();
  // One batch per texture, however often the textures alternate. The assertion has to be fatal,
  // since both batches are indexed below.
  ASSERT_EQ(batches.size(), 2u);
  // The batch of the first cell's texture comes first.
  const auto &cells = renderer->getViewContents().viewSurfaceCells;
  const Vec2i first = cells.front();
  const auto *firstTexture = dynamic_cast<const Shared::Graphics::Gl::TextureGl *>(
      scene->map().getSurfaceCell(first)->getSurfaceTexture());
  EXPECT_EQ(batches[0]->textureHandle, firstTexture->getHandle());
  // Each cell is a quad of two triangles, hence six indices. The sum over both batches shows that
  // no visible cell was lost or drawn twice.
  EXPECT_EQ(batches[0]->indexCount + batches[1]->indexCount, static_cast<int>(cells.size()) * 6);

  world->batches = false;
  const Image perCell = draw();
  // The same two triangles per cell, this time counted by the renderer, show that the switch
  // really led to the other path.
  EXPECT_EQ(renderer->getTriangleCount(), static_cast<int>(cells.size()) * 2);
  // Without water in view the sheet still ends its first strip, open at the start: 2 vertices.
  EXPECT_EQ(renderer->getPointCount(), static_cast<int>(cells.size()) * 4 + 2);
  // The comparison is exact over the whole frame, with no tolerance, so even a single differing
  // colour step fails.
  EXPECT_EQ(batched, perCell);

  // Both colours show: the picture is the terrain.
  const auto [cx, cy] = screenOf(Vec3f(16.0f, 0.0f, 16.0f));
  EXPECT_NE(at(batched, cx, cy), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(WorldDisplay, TheBatchesAreRebuiltOnlyWhenTheQuadMoves) {
  start();
  attach();
  world->batches = true;
  draw();
  // A new world frame makes the view lists stale, but the visible quad is the same, so the batches
  // must survive it.
  scene->world->setFrameCount(5);
  draw();
  EXPECT_EQ(world->getSurfaceBatchCache().getBuildCount(), 1) << "the world advanced alone";
  // The quad now reaches beyond the map on both sides, and the changed bounds alone have to
  // trigger the second build.
  scene->setQuad(-2, -2, 20, 20);
  draw();
  EXPECT_EQ(world->getSurfaceBatchCache().getBuildCount(), 2);
}

TEST_F(WorldDisplay, AGameOrScenarioEndForgetsTheBatchesAndTheLists) {
  start();
  attach();
  draw();
  ASSERT_FALSE(world->getSurfaceBatchCache().getBatches().empty());
  // The draw at the end of the first round fills the caches again, so the second round also starts
  // with something to forget.
  for (const bool scenario : {false, true}) {
    if (scenario) {
      renderer->endScenario();
    } else {
      renderer->endGame(false);
    }
    // The next game's map may take this one's address: nothing of it may be drawn again.
    EXPECT_TRUE(world->getSurfaceBatchCache().getBatches().empty());
    EXPECT_EQ(world->getSurfaceBatchCache().getMap(), nullptr);
    EXPECT_EQ(renderer->getViewContents().unitScans, 0);
    // The very same game is attached again, so a cache that compared only addresses would take its
    // old content for valid.
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
    goodFrameRate();
    // The count is taken after the restart and compared as a difference, so the test does not
    // depend on whether ending a game resets the counter.
    const int64_t builds = world->getSurfaceBatchCache().getBuildCount();
    draw();
    EXPECT_EQ(world->getSurfaceBatchCache().getBuildCount(), builds + 1);
    EXPECT_EQ(renderer->getViewContents().unitScans, 1);
  }
}

TEST_F(WorldDisplay, ACellTurningExploredShowsInTheNextFrame) {
  start();
  attach();
  const Vec2i cell(8, 8);
  // The terrain vertex of the cell, where its own fog texel is sampled.
  const auto [x, y] = screenOf(Vec3f(16.0f, 0.0f, 16.0f));
  // Only the pixmap is changed here and before the second draw, and no cache is invalidated, so
  // each frame has to take up the fog's new state by itself.
  scene->fowTexture()->getPixmap()->setPixel(cell.x, cell.y, 0.0f);
  const Image dark = draw();
  EXPECT_LT(brightness(at(dark, x, y)), 30) << "unexplored ground shows the black clear colour";
  scene->fowTexture()->getPixmap()->setPixel(cell.x, cell.y, 1.0f);
  const Image lit = draw();
  EXPECT_GT(brightness(at(lit, x, y)), 200);
}

TEST_F(WorldDisplay, TeamColourWhereTheTexelsAlphaIsZeroUnlessTurnedOff) {
  start();
  Vrell::Game::Faction &reds = scene->addFaction({255, 0, 0, 255});
  // Both cubes have the same green texel and differ only in its alpha, 0 here and 255 for the
  // plain one, so alpha alone explains the different pictures.
  const std::string cube = scene->cube("team_cube", 2.0f, {{0, 255, 0, 0}}, true);
  const std::string plain = scene->cube("plain_cube", 2.0f, {{0, 255, 0, 255}}, true);
  Unit *teamUnit =
      scene->addUnit(reds, scene->addType(2, WorldScene::skillsWithModel(cube)), Vec2i(10, 16));
  Unit *greenUnit =
      scene->addUnit(reds, scene->addType(2, WorldScene::skillsWithModel(plain)), Vec2i(20, 16));
  attach();
  // The cubes are 2 high, so a point 2 above the ground is the middle of the top face, the side
  // that the camera looks at.
  const auto [tx, ty] = screenOf(teamUnit->getCurrVectorFlat() + Vec3f(0, 2, 0));
  const auto [gx, gy] = screenOf(greenUnit->getCurrVectorFlat() + Vec3f(0, 2, 0));

  const Image teamed = draw();
  const auto team = at(teamed, tx, ty);
  EXPECT_GT(team[0], 100);
  EXPECT_GT(team[0], 2 * team[1]) << "the faction's red, not the texel's green";
  const auto green = at(teamed, gx, gy);
  EXPECT_GT(green[1], 2 * green[0]) << "an opaque texel keeps its own colour";

  // The switch is global to the process; TearDown() turns it off again even if a check below
  // fails.
  Vrell::Game::ProcessSwitches::noTeamColors = true;
  const Image untinted = draw();
  const auto without = at(untinted, tx, ty);
  // The added 1 lets the comparison hold for a black pixel too, where 0 < 0 would fail.
  EXPECT_LT(without[0], 2 * without[1] + 1) << "no red without team colours";
  // The opaque cube must not react to the switch; the margin of 2 per channel leaves room for
  // rounding.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(untinted, gx, gy)[c], green[c], 2);
}

TEST_F(WorldDisplay, AFadingDeathAtTheEndOfItsCycleIsTransparent) {
  start();
  Vrell::Game::Faction &side = scene->addFaction({255, 255, 255, 255});
  const std::string cube = scene->cube("dying", 2.0f, {{250, 250, 0, 255}});
  Unit *unit = scene->addUnit(side, scene->addType(2, WorldScene::skillsWithModel(cube, true)),
                              Vec2i(16, 16));
  attach();
  const auto [x, y] = screenOf(unit->getCurrVectorFlat() + Vec3f(0, 2, 0));
  // The reference is the same scene without the unit. The lists hold pointers to units, so they
  // are invalidated both after the removal and after the return; otherwise the first picture would
  // still show the unit, or the later ones would lack it.
  const Image ground = [&] {
    side.removeUnit(unit);
    renderer->invalidateRenderCaches();
    const Image image = draw();
    side.addUnit(unit);
    renderer->invalidateRenderCaches();
    return image;
  }();
  unit->setCurrSkill(Vrell::Game::scDie);
  unit->setAnimProgress(0);
  EXPECT_NE(at(draw(), x, y), at(ground, x, y)) << "the start of the death shows the unit";
  // At the full cycle the unit is still in the scene, yet its pixel has to equal the bare ground
  // exactly, so nothing of it may be blended in.
  unit->setAnimProgress(Unit::progressPerCycle);
  EXPECT_EQ(at(draw(), x, y), at(ground, x, y));
}

// Two frames: the cube, then the cube moved 3 along x.
std::string writeSwayingCube(const std::string &folder, const std::string &name) {
  Shared::Graphics::Pixmap2D image(4, 4, 4);
  const uint8_t rgba[4] = {90, 160, 60, 255};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, rgba);
  }
  KorvaneTest::writeFile(folder + name + ".txt", name);
  image.save(folder + name + ".tga");
  KorvaneContent::Mesh cube = KorvaneContent::box(Vec3f(1.0f, 1.0f, 1.0f));
  // Interpolated halfway between the two frames, each vertex lies 1.5 further along x than in
  // frame 0. That shift is what the animation test looks for.
  cube.animate(2, [](std::size_t frame) {
    return KorvaneContent::Transform::translation(Vec3f(frame == 0 ? 0.0f : 3.0f, 0.5f, 0.0f));
  });
  cube.name = name;
  cube.textures[0] = name + ".tga";
  KorvaneContent::Model model;
  model.meshes.push_back(cube);
  KorvaneContent::writeV3d(folder + name + ".v3d", model);
  // The name is relative to the folder, while the files themselves were written with the folder in
  // front.
  return name + ".v3d";
}

TEST_F(WorldDisplay, AnimatedTilesetObjectsBoundsTheObjectsThatMove) {
  start();
  std::vector<Vrell::Game::Object *> objects;
  for (int i = 0; i < 3; ++i) {
    // Each object gets a model file of its own. With a shared mesh, the interpolated vertices
    // would be those of the object drawn last, and the three could not be told apart.
    objects.push_back(scene->addObject(writeSwayingCube(scene->folder, "sway" + std::to_string(i)),
                                       Vec2i(4 + 8 * i, 10), 50));
    objects.back()->setAnimProgress(0.5f);
  }
  attach();
  // The first vertex of each object's mesh as last interpolated: frame 0 or halfway.
  auto moved = [&] {
    std::vector<bool> result;
    for (const Vrell::Game::Object *object : objects) {
      const Shared::Graphics::Mesh *mesh = object->getModel()->getMesh(0);
      // The empty result cannot equal any of the expected lists, so a mesh that was never
      // interpolated shows up as a failure and not as a crash.
      if (mesh->getInterpolationData() == nullptr) return std::vector<bool>{};
      const Vec3f drawn = mesh->getInterpolationData()->getVertices()[0];
      // An object outside the budget is drawn at frame 0, so its interpolated vertex equals the
      // stored one exactly. A moving one stands at progress 0.5 and differs by 1.5.
      result.push_back(drawn.x != mesh->getVertices()[0].x);
    }
    return result;
  };
  struct Case {
    // -1 sets no limit. With a budget of 2 the objects at index 2 and 1 use it up and index 0
    // stands still.
    const char *budget;
    std::vector<bool> moving;
  } cases[] = {
      {"-1", {true, true, true}},
      {"0", {false, false, false}},
      // The walk runs from the last object in view to the first.
      {"1", {false, false, true}},
      {"2", {false, true, true}},
  };
  for (const Case &c : cases) {
    KorvaneTest::overrideGameSettings({{"AnimatedTilesetObjects", c.budget}});
    draw();
    EXPECT_EQ(moved(), c.moving) << "AnimatedTilesetObjects " << c.budget;
  }
  // The setting outlives the test, so the unlimited value is put back.
  KorvaneTest::overrideGameSettings({{"AnimatedTilesetObjects", "-1"}});
}

TEST_F(WorldDisplay, GhostsOfPendingBuildingsAndOfThePlacement) {
  start();
  Vrell::Game::BuildCommandType build;
  Vrell::Game::Faction &blues = scene->addFaction({0, 0, 255, 255});
  const std::string cube = scene->cube("site", 2.0f, {{255, 255, 255, 255}});
  Vrell::Game::UnitType &tower = scene->addType(2, WorldScene::skillsWithModel(cube));
  Unit *builder = scene->addUnit(blues, tower, Vec2i(4, 4));
  // The builder stands far from the site at (4, 4), so a picture change at (16, 16) can only come
  // from the ghost of the queued command.
  builder->addCommandToQueue(new Vrell::Game::Command(&build, Vec2i(16, 16), &tower, 0));
  attach();
  // A building of size 2 placed on cell 16 covers the cells 16 and 17, so its centre lies at 16.5,
  // and 2 is the height of its top.
  const auto [x, y] = screenOf(Vec3f(16.5f, 2.0f, 16.5f));
  const Image withSite = draw();
  ASSERT_EQ(renderer->getViewContents().viewBuildSites.size(), 1u);
  const auto ghost = at(withSite, x, y);
  builder->clearCommands();
  renderer->invalidateRenderCaches();
  const auto ground = at(draw(), x, y);
  // Blue minus red measures the tint independently of brightness. The ground has a difference of
  // its own, so the ghost has to exceed that by 20.
  EXPECT_GT(ghost[2] - ghost[0], ground[2] - ground[0] + 20)
      << "the builder's blue over the ground";

  // Without a colour: white where the building fits, red where a unit stands.
  auto placement = [&](const Vec2i &pos) {
    // This repeats by hand the part of a pass that the ghost needs: camera matrices, empty buffers
    // and an open model renderer. Light and fog are off so that the pixel shows the ghost's own
    // colour and can be compared channel by channel.
    renderer->reset3d();
    renderer->loadGameCameraMatrix();
    renderer->clearBuffers();
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    renderer->getModelRenderer()->begin(true, false, false, false, nullptr);
    renderer->renderGhostModel(&tower, pos, 0);
    renderer->getModelRenderer()->end();
    glFinish();
    const auto [px, py] =
        screenOf(Vec3f(static_cast<float>(pos.x) + 0.5f, 2.0f, static_cast<float>(pos.y) + 0.5f));
    unsigned char p[3];
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto free = placement(Vec2i(20, 20));
  const auto blocked = placement(Vec2i(4, 4));
  EXPECT_GT(free[1], 100);
  EXPECT_EQ(free[0], free[1]) << "white";
  EXPECT_EQ(free[2], free[1]);
  EXPECT_GT(blocked[0], 100);
  EXPECT_EQ(blocked[1], 0) << "red";
  EXPECT_EQ(blocked[2], 0);

  // Without a match there is no map to stand on.
  renderer->endGame(false);
  EXPECT_THAT(RendererTest::withoutTrace(KorvaneTest::errorOf(
                  [&] { renderer->renderGhostModel(&tower, Vec2i(4, 4), 0); })),
              testing::MatchesRegex("In \\[renderer_units\\.cpp::Vrell::Game::Renderer::"
                                    "renderGhostModel\\] Line: [0-9]+ map == NULL"));
}

TEST_F(WorldDisplay, BarePickingNamesStaticUnitsFirstThenObjects) {
  start();
  Vrell::Game::Faction &side = scene->addFaction({255, 255, 255, 255});
  const std::string cube = scene->cube("bare", 2.0f, {{200, 200, 200, 255}});
  Vrell::Game::UnitType &walker = scene->addType(2, WorldScene::skillsWithModel(cube), true);
  Vrell::Game::UnitType &tower = scene->addType(2, WorldScene::skillsWithModel(cube));
  // In order of creation the units have the indices 0 to 3, walkers at 0 and 2 and towers at 1 and
  // 3. The picking names below are these indices.
  scene->addUnit(side, walker, Vec2i(6, 6));
  scene->addUnit(side, tower, Vec2i(12, 6));
  scene->addUnit(side, walker, Vec2i(18, 6));
  scene->addUnit(side, tower, Vec2i(24, 6));
  scene->addObject(cube, Vec2i(8, 20));
  scene->addObject(cube, Vec2i(20, 20));
  attach();
  draw();

  std::vector<GLuint> names;
  auto select = [&](const std::function<void()> &drawNames) {
    std::vector<GLuint> buffer(1024);
    // The buffer has to be set before select mode is entered, and the hit count is only known on
    // the return to render mode.
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    drawNames();
    // A buffer overflow makes this -1; the loop then does not run, names stays empty and the
    // comparison fails.
    const GLint hits = glRenderMode(GL_RENDER);
    names.clear();
    std::size_t i = 0;
    for (GLint h = 0; h < hits; ++h) {
      // A hit record holds the number of names, the nearest and farthest depth, and then the
      // names. With one name a record is four values long, so the name is at i + 3 and the next
      // record starts at i + 4.
      const GLuint count = buffer[i];
      for (GLuint n = 0; n < count; ++n) names.push_back(buffer[i + 3 + n]);
      i += 3 + count;
    }
  };
  renderer->loadGameCameraMatrix();
  // With names for select mode the function returns no units; the list is only filled in
  // colour-picking mode, checked at the end.
  select([&] { EXPECT_TRUE(renderer->renderUnitsBare(false, false).empty()); });
  EXPECT_EQ(names, (std::vector<GLuint>{1, 3, 0, 2}));
  select([&] { renderer->renderObjectsBare(false, false, false); });
  // Object names start at 100000000, which keeps them apart from the unit indices.
  EXPECT_EQ(names, (std::vector<GLuint>{100000000, 100000001}));

  // In colour-picking mode the drawn units come back in the same order.
  const auto &units = renderer->getViewContents().viewUnits;
  // Here too the towers at 1 and 3 come before the walkers, so a position in the result does not
  // match one in viewUnits.
  EXPECT_EQ(renderer->renderUnitsBare(false, true),
            (std::vector<Unit *>{units[1], units[3], units[0], units[2]}));
}

TEST_F(WorldDisplay, ScriptHighlightsTakeTheTeamColourUnlessTheirEntryNamesOne) {
  start();
  Vrell::Game::Faction &blues = scene->addFaction({0, 0, 255, 255});
  Unit *unit =
      scene->addUnit(blues, scene->addType(2, WorldScene::skillsWithModel("")), Vec2i(16, 16));
  attach();
  // A ring from 3 to 4 world units around the unit: thickness 0.5, radius 2, size 2.
  const auto [x, y] = screenOf(unit->getCurrVectorFlat() + Vec3f(3.5f, 0.0f, 0.0f));
  const auto ground = at(draw(), x, y);
  // The -1 in the first and last component stands for a colour and an alpha that the entry leaves
  // open: the team colour and 0.65 are used.
  scene->game->addUnitHighlight(unit->getId(), 2.0f, 0.5f, Vec4f(-1.0f, 0.0f, 0.0f, -1.0f));
  const auto team = at(draw(), x, y);
  scene->game->addUnitHighlight(unit->getId(), 2.0f, 0.5f, Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
  const auto named = at(draw(), x, y);
  EXPECT_GT(team[2] - team[0], ground[2] - ground[0] + 60) << "the faction's blue";
  EXPECT_GT(team[0], 0) << "at 0.65 the ground still shows through";
  EXPECT_GT(named[1], 2 * named[0]) << "the entry's own green, opaque";
  EXPECT_GT(named[1], 2 * named[2]);
  // Inside the ring the ground stays.
  const auto [ix, iy] = screenOf(unit->getCurrVectorFlat() + Vec3f(2.0f, 0.0f, 0.0f));
  // At 2 units from the centre the point lies inside the inner edge at 3. It is read while the
  // highlight is on and again after its removal, and the two must agree exactly.
  const auto inside = at(draw(), ix, iy);
  scene->game->removeUnitHighlight(unit->getId());
  EXPECT_EQ(inside, at(draw(), ix, iy));
}

TEST_F(WorldDisplay, TheCameraFrustumDecidesWhatIsInView) {
  start();
  Vrell::Game::Faction &side = scene->addFaction({255, 255, 255, 255});
  Vrell::Game::UnitType &type = scene->addType(2, WorldScene::skillsWithModel(""));
  // From (8, 25, 8) straight down the camera sees z from about -6 to 22; the quad holds the map.
  scene->game->getGameCamera()->setPos(Vec3f(8.0f, 25.0f, 8.0f));
  // z = 8 is inside the visible range, while the other unit's 28 lies beyond its end at 22.
  Unit *seen = scene->addUnit(side, type, Vec2i(8, 8));
  Unit *beyond = scene->addUnit(side, type, Vec2i(20, 28));
  attach();
  draw();
  EXPECT_EQ(renderer->getViewContents().viewUnits, std::vector<Unit *>{seen});
  // The unit out of view is still known: the frustum only filters what is drawn, not what the scan
  // collects.
  EXPECT_EQ(renderer->getViewContents().knownUnits, (std::vector<Unit *>{seen, beyond}));

  // The planes follow the loaded matrices: the same camera gives no change, a moved one does.
  Vrell::Game::ViewContentsCache &cache = renderer->getViewContents(false, false);
  renderer->reset3d();
  renderer->loadGameCameraMatrix();
  // The draw above already stored the planes for this camera position.
  EXPECT_FALSE(renderer->computeFrustum(cache));
  scene->game->getGameCamera()->setPos(Vec3f(16.0f, 25.0f, 24.0f));
  renderer->loadGameCameraMatrix();
  EXPECT_TRUE(renderer->computeFrustum(cache));
  // The call before has stored the moved planes, so asking again reports no change.
  EXPECT_FALSE(renderer->computeFrustum(cache));

  // Without the frustum the quad alone decides.
  Renderer::enableFrustrumCalcs = false;
  // The new frame count makes the lists be taken again. The camera now sees z from about 10 to 38,
  // so with the frustum the unit at z = 8 would be missing.
  scene->world->setFrameCount(1);
  EXPECT_EQ(renderer->getViewContents().viewUnits, (std::vector<Unit *>{seen, beyond}));
  // A static switch that TearDown() does not touch, so the test has to restore it.
  Renderer::enableFrustrumCalcs = true;
}

TEST_F(WorldDisplay, ScreenPositionsAreKeptUntilTheListsAreRebuilt) {
  start();
  attach();
  draw();
  // Straight below the camera: the middle of the window.
  const Vec3f below(16.0f, 0.0f, 16.0f);
  const Vec3f middle = renderer->projectToScreen(below);
  EXPECT_NEAR(middle.x, width / 2.0f, 1.0f);
  EXPECT_NEAR(middle.y, height / 2.0f, 1.0f);
  scene->game->getGameCamera()->setPos(Vec3f(20.0f, 25.0f, 16.0f));
  EXPECT_EQ(renderer->projectToScreen(below), middle) << "cached within the world frame";
  // A new world frame is not enough by itself; the call below rebuilds the lists and thereby drops
  // the kept positions.
  scene->world->setFrameCount(1);
  renderer->getViewContents();
  // The window shows about 28 units over 300 pixels, some 10.7 pixels per unit, so moving the
  // camera by 4 shifts the point left by about 43. The margin of 10 only proves the direction.
  EXPECT_LT(renderer->projectToScreen(below).x, middle.x - 10.0f) << "the camera moved right";
}

TEST_F(WorldDisplay, AtTheUnitDetailLevelTheUnitPassRecordsScreenPointsAndTheCameraText) {
  start();
  Vrell::Game::Faction &reds = scene->addFaction({255, 0, 0, 255});
  const std::string cube = scene->cube("title_cube", 1.0f, {{0, 255, 0, 255}});
  Unit *unit =
      scene->addUnit(reds, scene->addType(1, WorldScene::skillsWithModel(cube)), Vec2i(16, 16));
  attach();
  draw();
  EXPECT_TRUE(renderer->getScreenPositionUnits().empty()) << "the debug display is off";
  renderer->setDebugDisplayOn(true);
  draw();
  EXPECT_TRUE(renderer->getScreenPositionUnits().empty()) << "the first level only";
  EXPECT_EQ(renderer->getCameraDescription(), "");

  renderer->cycleDebugDisplayLevels();
  // The level goes from 1 to 3 and with the next step back to 1. The assertion is fatal because
  // the checks below only make sense at this level.
  ASSERT_EQ(renderer->getDebugDisplayLevels(), 3);
  draw();
  EXPECT_EQ(renderer->getScreenPositionUnits(), std::vector<Unit *>{unit});
  // The camera looks straight down at the unit's cell: the middle of the window.
  EXPECT_NEAR(unit->getScreenPos().x, width / 2.0f, 2.0f);
  EXPECT_NEAR(unit->getScreenPos().y, height / 2.0f, 2.0f);
  EXPECT_EQ(renderer->getCameraDescription(), scene->game->getGameCamera()->getDescription());

  renderer->cycleDebugDisplayLevels();
  EXPECT_EQ(renderer->getDebugDisplayLevels(), 1);
  draw();
  EXPECT_TRUE(renderer->getScreenPositionUnits().empty()) << "the next pass forgets the last";
}

// Map markers keyed by their surface cells.
class MarkerState : public Vrell::Game::GameHudState {
 public:
  // Returned by value, so the caller works on a copy and later changes to markers show only at the
  // next call.
  std::map<Vec2i, Vrell::Game::MarkedCell> getMapMarkedCellList() const override { return markers; }
  std::map<Vec2i, Vrell::Game::MarkedCell> markers;
};

TEST_F(WorldDisplay, TheMinimapShowsUnitsAttackMarkersOnceTheyAgedMapMarkersAndTheCameraCone) {
  start();
  Vrell::Game::Faction &reds = scene->addFaction({255, 0, 0, 255});
  Vrell::Game::Faction &blues = scene->addFaction({0, 0, 255, 255});
  // A script's marker, shown to all, in magenta; one of the other team's players, hidden.
  MarkerState state;
  // The key is the surface cell, half the map cell in each direction: (16, 24) gives (8, 12).
  state.markers[Vec2i(8, 12)] = Vrell::Game::MarkedCell(Vec2i(16, 24), -1, "", -1);
  Vrell::Game::MarkedCell blueMark(Vec2i(8, 24), 1, "", 1);
  blueMark.faction = &blues;
  state.markers[Vec2i(4, 12)] = blueMark;
  scene->game->setHudState(&state);
  // The game keeps a pointer to the local state, so it has to be cleared before the state goes. As
  // the later declaration this guard is destroyed first, also when a failed assertion leaves the
  // test early.
  struct Forget {
    KorvaneTest::FakeGame *game;
    ~Forget() { game->setHudState(nullptr); }
  } forget{scene->game.get()};
  const std::string cube = scene->cube("minimap_cube", 1.0f, {{0, 255, 0, 255}});
  scene->addUnit(reds, scene->addType(2, WorldScene::skillsWithModel(cube)), Vec2i(8, 8));
  Vrell::Game::WaterEffects &markers = scene->world->editAttackEffects();
  markers.addWaterSplash(Shared::Graphics::Vec2f(24.0f, 8.0f), 1);
  attach();
  // The minimap (virtual 10, 608, 128 square) in real pixels is 0.4 of it; 16 surface cells
  // make 8 virtual units each.
  const auto minimap = [&] {
    // The world is drawn first and the minimap over it, as both share the frame buffer; the
    // picture is therefore read a second time.
    draw();
    renderer->reset2d();
    renderer->renderMinimap();
    Image pixels(static_cast<std::size_t>(width) * height * 3);
    glFinish();
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return pixels;
  };
  // The size-2 unit on cell (8, 8): x 42 to 52, y 704 down to 688; its middle (47, 696).
  const int unitX = 47 * 2 / 5;
  const int unitY = 696 * 2 / 5;
  // The marker on cell (24, 8): centre (106, 704).
  const int markerX = 106 * 2 / 5;
  const int markerY = 704 * 2 / 5;

  const Image fresh = minimap();
  const auto unitPixel = at(fresh, unitX, unitY);
  EXPECT_GT(unitPixel[0], 200);
  EXPECT_LT(unitPixel[1] + unitPixel[2], 40) << "the faction's red";
  const auto unaged = at(fresh, markerX, markerY);
  EXPECT_EQ(unaged, at(fresh, markerX + 10, markerY)) << "a marker of age 0 is not drawn";
  EXPECT_GT(unaged[2], 100) << "the grey terrain";

  // The match's camera over cell (16, 16) looking north: the view cone rises from (74, 672),
  // white at its apex and fading towards its far corners 16 units higher.
  const auto cone = at(fresh, 74 * 2 / 5, 676 * 2 / 5);
  for (int c = 0; c < 3; ++c) EXPECT_GT(cone[c], 190) << "the cone near its apex";
  // Eight units below the apex, compared with a point 16 units to the side at the same height:
  // both must be plain terrain.
  EXPECT_EQ(at(fresh, 74 * 2 / 5, 664 * 2 / 5), at(fresh, 90 * 2 / 5, 664 * 2 / 5))
      << "nothing below the apex";

  // The script's marker square: x 74 to 82.5, y 640 down to 636; the hidden one's x 42 to 50.5.
  const auto script = at(fresh, 78 * 2 / 5, 638 * 2 / 5);
  EXPECT_GT(script[0], 180);
  EXPECT_LT(script[1], 100);
  EXPECT_GT(script[2], 180) << "magenta over the terrain";
  // The second point is 10 units lower on the same column and outside the square, so it shows what
  // the terrain looks like without a marker.
  EXPECT_EQ(at(fresh, 46 * 2 / 5, 638 * 2 / 5), at(fresh, 46 * 2 / 5, 628 * 2 / 5))
      << "the other team's marker is not shown";

  markers.update(20.0f);  // half its life
  const auto aged = at(minimap(), markerX, markerY);
  EXPECT_GT(aged[0], 150);
  EXPECT_GT(aged[1], 150);
  // Low blue is what tells the marker from the terrain, whose blue was above 100 at the same
  // pixel.
  EXPECT_LT(aged[2], 50) << "yellow at its centre";
}

TEST_F(WorldDisplay, TheTeamColourMarkerModeChoosesRingsAndPlates) {
  start();
  Vrell::Game::Faction &reds = scene->addFaction({255, 0, 0, 255});
  Vrell::Game::UnitType &type = scene->addType(2, WorldScene::skillsWithModel(""));
  Unit *unit = scene->addUnit(reds, type, Vec2i(16, 16));
  scene->addUnit(reds, type, Vec2i(8, 8));
  attach();
  // Inside the plate's square of half-size 2, beside the unit.
  const auto [x, y] = screenOf(unit->getCurrVectorFlat() + Vec3f(1.5f, 0.5f, 1.5f));
  const Image none = draw();
  // The terrain's own triangles are the baseline, so the checks count only what the markers add.
  const int plain = renderer->getTriangleCount();
  // Bit 1 rings of 30 slices (60 triangles) per unit, bit 2 plates of 2.
  const int extra[4] = {0, 2 * 60, 2 * 2, 2 * 62};
  // The modes are visited as 1, 2, 3 and 0, so the last round also shows that the cycle closes
  // with nothing left drawn.
  for (int mode = 1; mode <= 4; ++mode) {
    scene->game->advanceTeamColorMarkerMode();
    const Image image = draw();
    EXPECT_EQ(renderer->getTriangleCount() - plain, extra[mode % 4]) << "mode " << mode % 4;
    const bool plates = (mode % 4 & 2) != 0;
    const auto p = at(image, x, y);
    if (plates) {
      EXPECT_GT(p[0], 2 * p[1] + 20) << "the faction's red plate, mode " << mode % 4;
    } else {
      // The sampled point is not on the ring, so with rings alone the pixel has to be exactly that
      // of the first picture.
      EXPECT_EQ(p, at(none, x, y)) << "mode " << mode % 4;
    }
  }
}

class WorldShadows : public WorldDisplay, public testing::WithParamInterface<const char *> {};

TEST_P(WorldShadows, TheGroundBeyondAUnitFromTheLightIsDarker) {
  start(GetParam());
  scene->setTime(8.0f);
  Vrell::Game::Faction &side = scene->addFaction({255, 255, 255, 255});
  const std::string cube = scene->cube("caster", 3.0f, {{255, 255, 255, 255}});
  Unit *unit =
      scene->addUnit(side, scene->addType(2, WorldScene::skillsWithModel(cube)), Vec2i(16, 16));
  attach();
  ASSERT_EQ(renderer->getShadowMapFrame(), -1) << "a new shadow texture is drawn at once";

  // Three pictures of the same view are taken: with the shadow, with a low frame rate, and without
  // the unit. Comparing them pixel by pixel separates the shadow from the unit itself.
  const Image shadowed = draw();
  ASSERT_EQ(renderer->getShadowMapFrame(), 0);
  lowFrameRate();
  const Image unshadowed = draw();
  EXPECT_EQ(renderer->getShadowMapFrame(), 0) << "held while the frame rate is low";
  goodFrameRate();
  side.removeUnit(unit);
  renderer->invalidateRenderCaches();
  const Image empty = draw();
  side.addUnit(unit);

  // Ground pixels outside the unit's own picture that its shadow darkens.
  int left = width;
  int right = 0;
  int bottom = height;
  int top = 0;
  const Vec3f base = unit->getCurrVectorFlat();
  // The three bits of the number choose the sides of the 3-unit cube: corner 5, binary 101, is
  // (+1.5, 0, +1.5).
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3f offset((corner & 1) != 0 ? 1.5f : -1.5f, (corner & 2) != 0 ? 3.0f : 0.0f,
                       (corner & 4) != 0 ? 1.5f : -1.5f);
    const auto [x, y] = screenOf(base + offset);
    left = std::min(left, x - 2);
    right = std::max(right, x + 2);
    bottom = std::min(bottom, y - 2);
    top = std::max(top, y + 2);
  }
  int darker = 0;
  int notApplied = 0;
  long long sumX = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels in the unit's own rectangle differ because of the cube, so they would falsify the
      // count. The rectangle is 2 pixels wider on each side to take in its edges.
      if (x >= left && x <= right && y >= bottom && y <= top) continue;
      // A drop of less than 20 out of 765 is not counted as shadow.
      if (brightness(at(shadowed, x, y)) + 20 >= brightness(at(empty, x, y))) continue;
      ++darker;
      sumX += x;
      if (brightness(at(unshadowed, x, y)) > brightness(at(shadowed, x, y)) + 20) ++notApplied;
    }
  }
  // Fatal, because the mean below divides by this count.
  ASSERT_GT(darker, 50);
  EXPECT_LT(darker, width * height / 4) << "a shadow, not a darker picture";
  // The morning sun stands at -x: the shadow falls towards +x.
  EXPECT_GT(static_cast<double>(sumX) / darker, static_cast<double>(right));
  EXPECT_EQ(notApplied, darker) << "while the frame rate is low no shadow is applied";
}

// The parameter is passed unchanged to start() as the Shadows setting, so both techniques have to
// meet the same expectations.
INSTANTIATE_TEST_SUITE_P(BothModes, WorldShadows, testing::Values("Projected", "ShadowMapping"));

TEST_F(WorldDisplay, TheShadowTextureIsRedrawnEveryThirdFrameWithAFrameSkipOfTwo) {
  // Replaces the skip of 0 from SetUp(), and has to come before start() initialises the renderer.
  KorvaneTest::overrideGameSettings({{"ShadowFrameSkip", "2"}});
  start("Projected");
  attach();
  std::vector<int> counters;
  std::vector<bool> redrawn;
  for (int i = 0; i < 5; ++i) {
    // A moving camera changes the light box, so a redraw changes the matrix.
    scene->game->getGameCamera()->setPos(Vec3f(10.0f + static_cast<float>(i), 25.0f, 16.0f));
    // A copy, since the matrix is compared with the one after the draw.
    const std::array<float, 16> before = renderer->getShadowMapMatrix();
    draw();
    counters.push_back(renderer->getShadowMapFrame());
    redrawn.push_back(renderer->getShadowMapMatrix() != before);
  }
  // The counter starts at -1, so the first frame draws the texture. It then counts two held frames
  // before it returns to 0, and the matrix changes exactly in the frames where it is 0.
  EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(redrawn, (std::vector<bool>{true, false, false, true, false}));
}

TEST_F(WorldDisplay, AtNightTheLightLooksDownFromAboveTheNearestLitUnit) {
  start("ShadowMapping");
  scene->setTime(22.0f);
  Vrell::Game::Faction &side = scene->addFaction({255, 255, 255, 255});
  const std::string cube = scene->cube("lamp", 2.0f, {{255, 255, 255, 255}});
  Vrell::Game::UnitType &lamp = scene->addType(2, WorldScene::skillsWithModel(cube));
  KorvaneTest::TechTypeBuilder::setLight(lamp, Vec3f(1.0f, 0.8f, 0.5f));
  scene->addUnit(side, lamp, Vec2i(6, 6));
  // The camera is over (16, 16): this unit is 2 cells away, the other about 14. It is added
  // second, so taking simply the first lit unit would fail.
  Unit *nearest = scene->addUnit(side, lamp, Vec2i(14, 16));
  attach();
  draw();
  const Vec3f v = nearest->getCurrVector();
  // The light hangs 4 units above the unit, and the last component of 1 makes it a light with a
  // position and not just a direction.
  EXPECT_EQ(renderer->getLightPosition(), (std::array<float, 4>{v.x, v.y + 4.0f, v.z, 1.0f}));
  // Straight below the light: the middle of the shadow texture.
  const std::array<float, 16> &m = renderer->getShadowMapMatrix();
  // One row of the matrix times the unit's position with w = 1. Each group of four values is a
  // row, so row 3 gives the divisor of the projection.
  auto row = [&](int r) {
    return m[r * 4] * v.x + m[r * 4 + 1] * v.y + m[r * 4 + 2] * v.z + m[r * 4 + 3];
  };
  // Texture coordinates run from 0 to 1, so 0.5 in both directions is the centre.
  EXPECT_NEAR(row(0) / row(3), 0.5f, 1e-4f);
  EXPECT_NEAR(row(1) / row(3), 0.5f, 1e-4f);
}

}  // namespace
