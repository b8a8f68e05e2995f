// The 3D pass without a display: the visible quad, the frustum planes and their cache, the cube
// test, the lists of what the camera sees with their rebuild rules, the sun and moon, the unit
// lights of the night and the rebuild rules of the terrain batches.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/game_hud_state.h"
#include "graphics/renderer.h"
#include "renderer_test_support.h"
#include "support/fake_renderer.h"
#include "support/game_settings_fixture.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "util/deterministic_math.h"
#include "world/pos_iterators.h"
#include "world_scene_support.h"

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Vrell::Game::FrustumPlanes;
using Vrell::Game::GlMatrix;
using Vrell::Game::Renderer;
using Vrell::Game::Unit;
using Vrell::Game::ViewContentsCache;
using Vrell::Game::ViewQuad;
using WorldSceneTest::WorldScene;

namespace {

ViewQuad quad(Vec2i p0, Vec2i p1, Vec2i p2, Vec2i p3) {
  return ViewQuad{{p0, p1, p2, p3}};
}

// The square from (0, 0) to (10, 10) and a trapezoid as a camera sees the ground: narrow near
// (y 0), wide far (y 10).
const ViewQuad square = quad({0, 0}, {0, 10}, {10, 0}, {10, 10});
const ViewQuad trapezoid = quad({4, 0}, {0, 10}, {6, 0}, {10, 10});

TEST(ViewQuadTest, ContainsStrictlyInsideTheEdgesAndBelowTheUpperBounds) {
  struct Case {
    const ViewQuad &q;
    Vec2i pos;
    bool inside;
  } cases[] = {
      {square, {5, 5}, true},     {square, {1, 1}, true},
      {square, {9, 9}, true},     {square, {0, 5}, false},  // on the left edge
      {square, {5, 0}, false},                              // on the near edge
      {square, {10, 5}, false},                             // at the upper x bound
      {square, {5, 10}, false},                             // at the upper y bound
      {square, {-1, 5}, false},   {trapezoid, {5, 1}, true},
      {trapezoid, {1, 1}, false},  // left of the slanted edge, inside the bounds
      {trapezoid, {9, 1}, false}, {trapezoid, {1, 8}, true},
      {trapezoid, {2, 5}, false},  // on the slanted edge from (4, 0) to (0, 10)
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.q.contains(c.pos), c.inside) << c.pos.x << "," << c.pos.y;
  }
}

TEST(ViewQuadTest, EdgeProductsWrapAs32BitIntegers) {
  // (0, 70000) x 35000 is -2.45e9, which wraps to a positive 32-bit value: every peer's walker
  // computes it so, and the quad agrees with it.
  const ViewQuad huge = quad({0, 0}, {0, 70000}, {70000, 0}, {70000, 70000});
  EXPECT_TRUE(huge.contains(Vec2i(100, 100)));
  EXPECT_FALSE(huge.contains(Vec2i(35000, 35000)));
}

TEST(ViewQuadTest, AgreesWithTheQuadWalker) {
  for (const ViewQuad &q : {square, trapezoid}) {
    std::vector<Vec2i> walked;
    Vrell::Game::QuadPosIterator walker(nullptr, q.p[0], q.p[1], q.p[2], q.p[3], 1);
    while (walker.next()) walked.push_back(walker.getPos());
    std::vector<Vec2i> contained;
    for (int y = -2; y <= 12; ++y) {
      for (int x = -2; x <= 12; ++x) {
        if (q.contains(Vec2i(x, y))) contained.push_back(Vec2i(x, y));
      }
    }
    std::sort(walked.begin(), walked.end());
    std::sort(contained.begin(), contained.end());
    EXPECT_FALSE(contained.empty());
    EXPECT_EQ(walked, contained);
  }
}

// An orthographic projection of the box -half..half on every axis, as OpenGL stores it.
GlMatrix orthographic(float half) {
  GlMatrix m(16, 0.0f);
  m[0] = 1.0f / half;
  m[5] = 1.0f / half;
  m[10] = -1.0f / half;
  m[15] = 1.0f;
  return m;
}

GlMatrix translation(float x, float y, float z) {
  GlMatrix m(16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

TEST(FrustumTest, PlanesOfAnOrthographicBox) {
  ViewContentsCache cache;
  ASSERT_TRUE(
      Renderer::computeFrustumPlanes(cache, orthographic(10.0f), translation(0, 0, 0), false));
  // Right, left, bottom, top, far, near, each normalised.
  const FrustumPlanes expected = {{{-1, 0, 0, 10},
                                   {1, 0, 0, 10},
                                   {0, 1, 0, 10},
                                   {0, -1, 0, 10},
                                   {0, 0, 1, 10},
                                   {0, 0, -1, 10}}};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(cache.frustumPlanes[i][c], expected[i][c], 1e-5f) << "plane " << i;
    }
  }
}

TEST(FrustumTest, UnchangedMatricesGiveFalseWithTheCacheOnAndOff) {
  const GlMatrix projection = orthographic(10.0f);
  const GlMatrix here = translation(0, 0, 0);
  const GlMatrix there = translation(5, 0, 0);
  for (const bool useCache : {false, true}) {
    SCOPED_TRACE(useCache ? "cache on" : "cache off");
    ViewContentsCache cache;
    EXPECT_TRUE(Renderer::computeFrustumPlanes(cache, projection, here, useCache));
    const FrustumPlanes atHere = cache.frustumPlanes;
    EXPECT_FALSE(Renderer::computeFrustumPlanes(cache, projection, here, useCache));
    EXPECT_TRUE(Renderer::computeFrustumPlanes(cache, projection, there, useCache));
    EXPECT_NE(cache.frustumPlanes, atHere);
    // Back to the first pose: from the cache when it is on, computed again otherwise.
    EXPECT_TRUE(Renderer::computeFrustumPlanes(cache, projection, here, useCache));
    EXPECT_EQ(cache.frustumPlanes, atHere);
    EXPECT_FALSE(Renderer::computeFrustumPlanes(cache, projection, here, useCache));
    EXPECT_EQ(cache.frustumCache.size(), useCache ? 2u : 0u);
  }
}

TEST(FrustumTest, CubesAreRejectedOnlyWhollyOutsideOnePlane) {
  ViewContentsCache cache;
  Renderer::computeFrustumPlanes(cache, orthographic(10.0f), translation(0, 0, 0), false);
  struct Case {
    Vec3f centre;
    float size;
    bool in;
  } cases[] = {
      {{0, 0, 0}, 1, true},
      {{9.5f, 0, 0}, 1, true},    // straddles the right plane
      {{11.5f, 0, 0}, 1, false},  // wholly right of it
      {{10.0f, 0, 0}, 1, true},
      {{11.0f, 0, 0}, 1, false},  // touching from outside: a corner on the plane is not inside
      {{0, -30, 0}, 5, false},
      {{0, 0, 12}, 3, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        Renderer::isCubeInFrustum(cache.frustumPlanes, c.centre.x, c.centre.y, c.centre.z, c.size),
        c.in)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z;
  }
}

TEST(LightTest, SunAndMoonPositionsFollowTheDeterministicSineAndCosine) {
  namespace DetMath = Shared::Util::DetMath;
  struct Case {
    float time;
    bool sun;
  } cases[] = {{6.0f, false},  {6.5f, true},   {12.0f, true}, {17.9f, true},
               {18.0f, false}, {23.0f, false}, {2.0f, false}};
  for (const Case &c : cases) {
    const float angle =
        c.sun ? Renderer::computeSunAngle(c.time) : Renderer::computeMoonAngle(c.time);
    const std::array<float, 4> expected = {-DetMath::cos(angle) * 10000000.0f,
                                           DetMath::sin(angle) * 10000000.0f, 0.0f, 0.0f};
    EXPECT_EQ(Renderer::celestialLightPosition(c.time), expected) << c.time;
    EXPECT_EQ(c.sun ? Renderer::sunLightPosition(c.time) : Renderer::moonLightPosition(c.time),
              expected);
    EXPECT_GE(angle, 0.39269906f);
    EXPECT_LE(angle, 2.7488935f);
    // Never below the horizon.
    EXPECT_GT(expected[1], 0.0f);
  }
}

TEST(LightTest, TheShadowLightViewTurnsByTheAngleTimes360Over6283185) {
  // Multiplied by 360, then divided by 6.283185, in single precision: one folded factor would
  // give 30.0000038 at 8 h and 157.500015 at 6 h.
  struct Case {
    float time;
    float degrees;
  } cases[] = {{8.0f, 0x1.e00002p+4f}, {12.0f, 90.0f}, {17.5f, 157.5f},
               {22.0f, 120.0f},        {6.0f, 157.5f}, {3.0f, 45.0f}};
  for (const Case &c : cases) {
    EXPECT_EQ(Renderer::celestialLightViewDegrees(c.time), c.degrees) << c.time;
  }
}

// A headless renderer attached to a scene of 20 x 20 surface cells; the camera quad alone decides
// what is in view unless a test computes planes.
class ViewContentsTest : public RendererTest::RendererFixture {
 protected:
  void SetUp() override {
    RendererFixture::SetUp();
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}});
    makeRenderer(true);
    renderer->loadConfig();
    scene = std::make_unique<WorldScene>(
        *renderer, nullptr,
        KorvaneTest::scratchDir() + "view/" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + "/",
        20, 20);
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
    Renderer::enableFrustrumCalcs = false;
    own = &scene->addFaction({255, 0, 0, 255});
    enemy = &scene->addFaction({0, 0, 255, 255});
    building = &scene->addType(2, WorldScene::skillsWithModel(""));
  }
  void TearDown() override {
    renderer->endGame(true);
    scene.reset();
    Renderer::enableFrustrumCalcs = true;
    RendererFixture::TearDown();
  }
  // The quad from cell (x0, y0) to (x1, y1), taken by the renderer.
  void look(int x0, int y0, int x1, int y1) {
    scene->setQuad(x0, y0, x1, y1);
    renderer->computeVisibleQuad();
  }
  ViewContentsCache &contents() { return renderer->getViewContents(true, false); }

  std::unique_ptr<WorldScene> scene;
  Vrell::Game::Faction *own = nullptr;
  Vrell::Game::Faction *enemy = nullptr;
  Vrell::Game::UnitType *building = nullptr;
};

TEST_F(ViewContentsTest, UnitListsOncePerWorldFrameObjectAndCellListsOnlyWhenTheQuadMoves) {
  Unit *unit = scene->addUnit(*own, *building, Vec2i(4, 4));
  look(0, 0, 20, 20);
  EXPECT_EQ(contents().unitScans, 1);
  EXPECT_EQ(contents().cellScans, 1);
  EXPECT_EQ(contents().viewUnits, std::vector<Unit *>{unit});
  // Frames drawn within one world frame share the scan.
  for (int i = 0; i < 3; ++i) renderer->computeVisibleQuad();
  EXPECT_EQ(contents().unitScans, 1);
  EXPECT_EQ(contents().cellScans, 1);

  scene->world->setFrameCount(1);
  EXPECT_EQ(contents().unitScans, 2);
  EXPECT_EQ(contents().cellScans, 1) << "objects and cells follow the quad, not the frame";
  look(10, 10, 30, 30);
  EXPECT_EQ(contents().unitScans, 3);
  EXPECT_EQ(contents().cellScans, 2);
  EXPECT_TRUE(contents().viewUnits.empty());
  EXPECT_EQ(contents().knownUnits, std::vector<Unit *>{unit});

  renderer->invalidateRenderCaches();
  EXPECT_EQ(contents().unitScans, 4);
  EXPECT_EQ(contents().cellScans, 3);
  // Asked not to rebuild, the stale lists stay.
  scene->world->setFrameCount(2);
  EXPECT_EQ(renderer->getViewContents(false, false).unitScans, 4);
  EXPECT_EQ(renderer->getViewContents(false, true).cellScans, 4);
}

TEST_F(ViewContentsTest, KnownUnitsAgainstUnitsInViewUnderFog) {
  scene->world->setFogOfWar(true);
  Unit *ownInView = scene->addUnit(*own, *building, Vec2i(2, 2));
  Unit *ownOffScreen = scene->addUnit(*own, *building, Vec2i(30, 30));
  Unit *enemySeen = scene->addUnit(*enemy, *building, Vec2i(6, 2));
  Unit *enemyHidden = scene->addUnit(*enemy, *building, Vec2i(2, 8));
  Unit *enemyHiddenOffScreen = scene->addUnit(*enemy, *building, Vec2i(32, 4));
  for (const Unit *hidden : {enemyHidden, enemyHiddenOffScreen}) {
    const Vec2i sPos = Vrell::Game::Map::toSurfaceCoords(hidden->getCenteredPos());
    scene->map().getSurfaceCell(sPos)->setVisible(0, false);
  }
  for (Unit *unit : {ownInView, ownOffScreen, enemySeen, enemyHidden, enemyHiddenOffScreen}) {
    unit->setVisible(true);
  }
  look(0, 0, 16, 16);
  const ViewContentsCache &cache = contents();
  EXPECT_EQ(cache.viewUnits, (std::vector<Unit *>{ownInView, enemySeen}));
  EXPECT_EQ(cache.knownUnits, (std::vector<Unit *>{ownInView, ownOffScreen, enemySeen}));
  EXPECT_FALSE(ownOffScreen->getVisible()) << "off screen is marked not visible";
  EXPECT_FALSE(enemyHidden->getVisible());
  EXPECT_TRUE(ownInView->getVisible()) << "the unit pass marks drawn units";

  // A deleted unit leaves both lists at once, without a rescan.
  const int64_t scans = cache.unitScans;
  own->removeUnit(ownInView);
  delete ownInView;
  EXPECT_EQ(renderer->getViewContents(false, false).viewUnits, std::vector<Unit *>{enemySeen});
  EXPECT_EQ(renderer->getViewContents(false, false).knownUnits,
            (std::vector<Unit *>{ownOffScreen, enemySeen}));
  EXPECT_EQ(renderer->getViewContents(false, false).unitScans, scans);
}

TEST_F(ViewContentsTest, BuildSitesInViewAndVisibleToThePlayer) {
  Vrell::Game::BuildCommandType build;
  scene->world->setFogOfWar(true);
  Unit *builder = scene->addUnit(*own, *building, Vec2i(2, 2));
  Unit *farBuilder = scene->addUnit(*own, *building, Vec2i(6, 6));
  Unit *enemyBuilder = scene->addUnit(*enemy, *building, Vec2i(10, 10));
  builder->addCommandToQueue(new Vrell::Game::Command(&build, Vec2i(8, 4), building, 1));
  farBuilder->addCommandToQueue(new Vrell::Game::Command(&build, Vec2i(30, 30), building, 0));
  enemyBuilder->addCommandToQueue(new Vrell::Game::Command(&build, Vec2i(12, 4), building, 0));
  look(0, 0, 16, 16);
  const ViewContentsCache &cache = contents();
  ASSERT_EQ(cache.viewBuildSites.size(), 1u) << "the far site is out of view, the enemy's hidden";
  EXPECT_EQ(cache.viewBuildSites[0].builder, builder);
  EXPECT_EQ(cache.viewBuildSites[0].pos, Vec2i(8, 4));
  EXPECT_EQ(cache.viewBuildSites[0].facing, 1);
  EXPECT_EQ(cache.viewBuildSites[0].buildType, building);

  // A deleted builder takes its site along: the ghost pass reads the builder's faction.
  own->removeUnit(builder);
  delete builder;
  EXPECT_TRUE(renderer->getViewContents(false, false).viewBuildSites.empty());
}

TEST_F(ViewContentsTest, ObjectsOnExploredCellsAndTheCellsInsideTheSurfaceGrid) {
  Vrell::Game::Object *seen = scene->addObject("", Vec2i(4, 4));
  Vrell::Game::Object *unexplored = scene->addObject("", Vec2i(8, 4));
  scene->map().getSurfaceCell(4, 2)->setExplored(0, false);
  look(0, 0, 12, 12);
  const ViewContentsCache &cache = contents();
  EXPECT_EQ(cache.viewObjects, std::vector<Vrell::Game::Object *>{seen});
  EXPECT_TRUE(seen->getVisible());
  EXPECT_FALSE(unexplored->getVisible());
  // Surface cells strictly inside the halved quad (0, 0)..(6, 6).
  EXPECT_EQ(cache.viewSurfaceCells.size(), 25u);
  // Beyond the grid's last row and column nothing is listed.
  look(0, 0, 60, 60);
  for (const Vec2i &cell : contents().viewSurfaceCells) {
    EXPECT_LT(cell.x, 19);
    EXPECT_LT(cell.y, 19);
  }
}

// A match whose map markers stand on these surface cells.
class MarkerState : public Vrell::Game::GameHudState {
 public:
  std::map<Vec2i, Vrell::Game::MarkedCell> getMapMarkedCellList() const override { return markers; }
  std::map<Vec2i, Vrell::Game::MarkedCell> markers;
};

TEST_F(ViewContentsTest, TheCellRebuildRecordsTheScreenPositionsOfTheMarkersInView) {
  MarkerState state;
  state.markers[Vec2i(2, 2)].targetPos = Vec2i(4, 4);
  state.markers[Vec2i(15, 15)].targetPos = Vec2i(30, 30);
  scene->game->setHudState(&state);
  look(0, 0, 12, 12);
  const ViewContentsCache &cache = contents();
  EXPECT_EQ(cache.markedCellScreenPositions.size(), 1u);
  EXPECT_EQ(cache.markedCellScreenPositions.count(Vec2i(2, 2)), 1u) << "the marker in view";
  // Kept when the view moves away; the other marker comes in.
  look(20, 20, 36, 36);
  EXPECT_EQ(contents().markedCellScreenPositions.size(), 2u);
  scene->game->setHudState(nullptr);
}

TEST_F(ViewContentsTest, AnObjectBeyondTheSurfaceGridRaisesItsIndexError) {
  // A cell grid larger than its surface grid, as a tampered map could make.
  // Row by row, cell (30, 4) is the first whose surface cell's index lies beyond the grid.
  KorvaneTest::MapBuilder(scene->map()).grids(40, 40, 5, 5);
  look(0, 0, 40, 40);
  EXPECT_EQ(RendererTest::withoutTrace(KorvaneTest::errorOf([&] { contents(); })),
            "arrayIndex >= getSurfaceCellArraySize(), arrayIndex = 25 surfaceW = 5 surfaceH = 5 "
            "sx: 15 sy: 2");
}

TEST_F(ViewContentsTest, UnitLightsAtNightNearTheCamera) {
  KorvaneTest::TechTypeBuilder::setLight(*building, Vec3f(1.0f, 0.5f, 0.25f));
  Vrell::Game::UnitType &dark = scene->addType(2, WorldScene::skillsWithModel(""));
  // The camera stands at (20, 40, 20); MaxLights 4 leaves lights 1 to 3 for units.
  Unit *unlit = scene->addUnit(*own, dark, Vec2i(20, 20));
  Unit *near = scene->addUnit(*own, *building, Vec2i(18, 18));
  Unit *notBuilt = scene->addUnit(*own, *building, Vec2i(16, 16));
  notBuilt->setAlive(false);
  Unit *second = scene->addUnit(*own, *building, Vec2i(4, 4));
  Unit *third = scene->addUnit(*own, *building, Vec2i(34, 34));
  Unit *fourth = scene->addUnit(*own, *building, Vec2i(36, 2));
  const std::vector<Unit *> units = {unlit, near, notBuilt, second, third, fourth};
  struct Case {
    float time;
    std::size_t lights;
  } cases[] = {{7.0f, 0}, {17.0f, 0}, {12.0f, 0}, {6.9f, 3}, {17.1f, 3}, {22.0f, 3}};
  for (const Case &c : cases) {
    std::array<float, 4> lightPosition = Renderer::moonLightPosition(c.time);
    const auto lights = renderer->computeUnitLights(units, c.time, lightPosition);
    ASSERT_EQ(lights.size(), c.lights) << c.time;
    if (c.lights == 0) {
      EXPECT_EQ(lightPosition, Renderer::moonLightPosition(c.time));
      continue;
    }
    const Vec3f v = near->getCurrVector();
    EXPECT_EQ(lights[0].position, (std::array<float, 4>{v.x, v.y + 4.0f, v.z, 1.0f}));
    EXPECT_EQ(lights[0].color, Vec3f(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(lights[1].position[0], second->getCurrVector().x);
    EXPECT_EQ(lights[2].position[0], third->getCurrVector().x) << "the fourth has no light left";
    EXPECT_EQ(lightPosition, lights[0].position) << "the one nearest the camera";
  }
  // Beyond 100 world units of the camera no unit lights.
  scene->game->getGameCamera()->setPos(Vec3f(200.0f, 40.0f, 200.0f));
  std::array<float, 4> lightPosition = Renderer::moonLightPosition(22.0f);
  EXPECT_TRUE(renderer->computeUnitLights(units, 22.0f, lightPosition).empty());
}

TEST_F(ViewContentsTest, OneLightLeavesNoneForUnits) {
  SCOPED_TRACE("MaxLights 1");
  KorvaneTest::overrideGameSettings({{"MaxLights", "1"}});
  renderer->loadConfig();
  KorvaneTest::TechTypeBuilder::setLight(*building, Vec3f(1, 1, 1));
  Unit *lit = scene->addUnit(*own, *building, Vec2i(18, 18));
  std::array<float, 4> lightPosition = Renderer::moonLightPosition(22.0f);
  EXPECT_TRUE(renderer->computeUnitLights({lit}, 22.0f, lightPosition).empty());
  KorvaneTest::overrideGameSettings({{"MaxLights", "4"}});
}

TEST(SurfaceBatchCacheTest, RebuiltOnlyWhenTheQuadOrTheMapChanges) {
  // A map announces its unloading on the loading screen, which reads the settings.
  KorvaneTest::registeredGameSettings();
  Shared::Platform::RuntimeFlags::headless = true;
  Vrell::Game::Map first;
  Vrell::Game::Map second;
  KorvaneTest::FakeTexture2D grass;
  for (Vrell::Game::Map *map : {&first, &second}) {
    KorvaneTest::MapBuilder(*map).surface(4, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) map->getSurfaceCell(x, y)->setSurfaceTexture(&grass);
    }
  }
  ViewContentsCache cells;
  cells.viewSurfaceCells = {Vec2i(0, 0), Vec2i(1, 0), Vec2i(2, 2)};
  Vrell::Game::SurfaceBatchCache batches;
  batches.renderVisible(&first, 1.0f, cells, square);
  batches.renderVisible(&first, 1.0f, cells, square);
  EXPECT_EQ(batches.getBuildCount(), 1);
  ASSERT_EQ(batches.getBatches().size(), 1u);
  EXPECT_EQ(batches.getBatches()[0]->indexCount, 18);
  batches.renderVisible(&first, 1.0f, cells, trapezoid);
  EXPECT_EQ(batches.getBuildCount(), 2);
  batches.renderVisible(&second, 1.0f, cells, trapezoid);
  EXPECT_EQ(batches.getBuildCount(), 3);
  EXPECT_EQ(batches.getMap(), &second);
  // Four vertices per cell in the order (x, y + 1), (x, y), (x + 1, y + 1), (x + 1, y), and two
  // triangles over them.
  const Vrell::Game::SurfaceBatch &batch = *batches.getBatches()[0];
  EXPECT_EQ(batch.getVertexCount(), 12);
  EXPECT_EQ(std::vector<uint32_t>(batch.indices.begin(), batch.indices.begin() + 12),
            (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));

  // A cell without a terrain texture is refused.
  second.getSurfaceCell(2, 2)->setSurfaceTexture(nullptr);
  batches.clear();
  batches.setMap(&second);
  EXPECT_EQ(RendererTest::withoutTrace(KorvaneTest::errorOf([&] { batches.build(1.0f, cells); })),
            "tc00->getSurfaceTexture() == NULL");
  Shared::Platform::RuntimeFlags::headless = false;
}

TEST(TeamPlateTest, TwentyFivePlatesRiseAndTheTwentySixthIsBackAtTheBase) {
  for (int i = 0; i < 25; ++i) {
    EXPECT_FLOAT_EQ(Renderer::teamPlateHeight(1.0f, i), 1.5f + 0.004f * static_cast<float>(i));
  }
  EXPECT_EQ(Renderer::teamPlateHeight(1.0f, 25), Renderer::teamPlateHeight(1.0f, 0));
}

}  // namespace
