// What the 3D pass draws over the world and what the input handlers ask of it, under Xvfb and
// Mesa: the water sheet by read-back, and picking after a drawn frame (the cell under a screen
// point from the depth buffer, the three ways of picking units and a resource object).
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/pixmap.h"
#include "gui/gui.h"
#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "renderer_test_support.h"
#include "support/core_data_fixture.h"
#include "support/tileset_fixture.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "util/checksum.h"
#include "world/water_effects.h"
#include "world_scene_support.h"

using Shared::Graphics::rsGame;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Vrell::Game::Object;
using Vrell::Game::Renderer;
using Vrell::Game::Unit;
using WorldSceneTest::WorldScene;

namespace {

class OverlayDisplay : public RendererTest::RendererDisplayFixture {
 protected:
  // Real pixels; the virtual screen is 1000 x 750, 2.5 virtual units a pixel.
  static constexpr int width = 400;
  static constexpr int height = 300;

  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"Shadows", "Disabled"},
                                       {"DayTime", "1000"},
                                       {"SelectionType", "selectbuf"},
                                       {"Textures3D", "false"}});
    openWindow(width, height, "Korvane picking test");
    renderer = std::make_unique<RendererTest::TestRenderer>();
    Renderer::replaceInstance(renderer.get());
    program = std::make_unique<Vrell::Game::Program>();
    renderer->setProgram(program.get());
    renderer->init();
    // 32 x 32 map cells seen from 25 above their middle.
    scene = std::make_unique<WorldScene>(
        *renderer, renderer->getTextureManager(rsGame),
        KorvaneTest::scratchDir() + "picking/" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + "/",
        16, 16);
    scene->game->getGameCamera()->setPos(Vec3f(16.0f, 25.0f, 16.0f));
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
    side = &scene->addFaction({255, 255, 255, 255});
    model = scene->cube("pick", 1.6f, {{200, 200, 200, 255}});
    walker = &scene->addType(1, WorldScene::skillsWithModel(model), true);
  }
  void TearDown() override {
    if (renderer != nullptr) renderer->endGame(true);
    scene.reset();
    RendererDisplayFixture::TearDown();
    KorvaneTest::overrideGameSettings({{"SelectionType", "selectbuf"}, {"Textures3D", "false"}});
  }

  // The frame the picks read: its depth and view lists.
  void draw() {
    // Heights and textures may have changed since the terrain's batches were made.
    renderer->clearSurfaceBufferCache();
    renderer->invalidateRenderCaches();
    scene->renderPass();
    glFinish();
  }
  using Pixel = std::array<int, 3>;
  Pixel pixelAt(const Vec3f &pos) {
    const Vec3f w = renderer->projectToScreen(pos);
    std::array<uint8_t, 3> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<int>(w.x), static_cast<int>(w.y), 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                 p.data());
    return {p[0], p[1], p[2]};
  }
  // The surface cells of the columns sx0 to sx1 (every row) depth below the water level 0, near
  // the water; the rest stays dry at the level.
  void flood(int sx0, int sx1, float depth) {
    for (int y = 0; y < scene->map().getSurfaceH(); ++y) {
      for (int x = sx0; x <= sx1; ++x) {
        Vrell::Game::SurfaceCell *sc = scene->map().getSurfaceCell(x, y);
        Vec3f v = sc->getVertex();
        v.y = -depth;
        sc->setVertex(v);
        sc->setNearWater(true);
      }
    }
  }
  // The state the marks are drawn in: flat colours blended over everything.
  static void markState() {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_BLEND);
  }
  void setWaterLevel(float level) { KorvaneTest::MapBuilder(scene->map()).water(level, 1.0f); }
  // The middle of the sheet's quad from surface column sx to sx + 1, on row sy.
  static Vec3f sheetPoint(int sx, int sy) {
    return Vec3f(static_cast<float>(sx * 2 + 1), 0.0f, static_cast<float>(sy * 2 + 1));
  }

  // The virtual-screen point whose real pixel holds the world point.
  Vec2i virtualOf(const Vec3f &pos) {
    const Vec3f w = renderer->projectToScreen(pos);
    // Rounded up so that the conversion back to pixels lands on the same pixel.
    return Vec2i((static_cast<int>(w.x) * 1000 + width - 1) / width,
                 (static_cast<int>(w.y) * 750 + height - 1) / height);
  }
  // The middle of a unit's cube.
  Vec2i virtualOf(const Unit *unit) {
    return virtualOf(unit->getCurrVectorFlat() + Vec3f(0.0f, 0.8f, 0.0f));
  }

  struct Pick {
    std::set<const Unit *> units;
    const Object *object = nullptr;
  };
  Pick pick(const std::string &mode, const Vec2i &down, const Vec2i &up, bool withObjects = false) {
    Pick result;
    std::vector<Unit *> units;
    if (mode == "selectbuf") {
      renderer->pickBySelectionBuffer(units, result.object, withObjects, down, up);
    } else if (mode == "color") {
      renderer->pickByColour(units, result.object, withObjects, down, up);
    } else {
      renderer->pickByFrustum(units, result.object, withObjects, down, up);
    }
    EXPECT_EQ(std::set<Unit *>(units.begin(), units.end()).size(), units.size())
        << mode << " picked a unit twice";
    result.units.insert(units.begin(), units.end());
    // Each pick leaves the next frame's drawing as it was.
    draw();
    return result;
  }
  // A box from the first point to the second, widened by margin virtual units.
  static std::pair<Vec2i, Vec2i> boxAround(const Vec2i &a, const Vec2i &b, int margin) {
    return {Vec2i(std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin),
            Vec2i(std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin)};
  }

  std::unique_ptr<RendererTest::TestRenderer> renderer;
  std::unique_ptr<WorldScene> scene;
  Vrell::Game::Faction *side = nullptr;
  std::string model;
  Vrell::Game::UnitType *walker = nullptr;
};

TEST_F(OverlayDisplay, WaterShowsOverExploredSubmergedCellsAsATranslucentBlue) {
  // Columns 3 to 5 and 9 to 12 under water; the team explored all but columns 8 to 12, so that
  // every row meets explored water before the unexplored.
  flood(3, 5, 1.0f);
  flood(9, 12, 1.0f);
  for (int y = 0; y < scene->map().getSurfaceH(); ++y) {
    for (int x = 8; x <= 12; ++x) scene->map().getSurfaceCell(x, y)->setExplored(0, false);
  }
  const Vec3f wet = sheetPoint(4, 6);
  const Vec3f hidden = sheetPoint(10, 6);
  const Vec3f dry = sheetPoint(7, 6);
  // The sheet under the ground first: the bare terrain.
  setWaterLevel(-5.0f);
  draw();
  const Pixel wetGround = pixelAt(wet);
  const Pixel hiddenGround = pixelAt(hidden);
  const Pixel dryGround = pixelAt(dry);

  setWaterLevel(0.0f);
  draw();
  EXPECT_NE(pixelAt(wet), wetGround);
  EXPECT_EQ(pixelAt(dry), dryGround);
  EXPECT_EQ(pixelAt(hidden), hiddenGround) << "no water over unexplored ground";
  // The frame's counts hold the sheet: two triangles a wet column of a row in view.
  EXPECT_GE(renderer->getTriangleCount(), 3 * 2 * 14);

  // Unlit and without the tileset's fog, the sheet is the flat (0.5, 0.5, 1) at half opacity
  // over the ground.
  setWaterLevel(-5.0f);
  draw();
  setWaterLevel(0.0f);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  renderer->renderWater();
  glFinish();
  const Pixel flat = pixelAt(wet);
  const Pixel expected = {64 + wetGround[0] / 2, 64 + wetGround[1] / 2, 128 + wetGround[2] / 2};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(flat[c], expected[c], 2) << "channel " << c;
  // The world revealed shows it everywhere.
  scene->world->setFogOfWarOverride(0);
  draw();
  EXPECT_NE(pixelAt(hidden), hiddenGround);
}

TEST_F(OverlayDisplay, TexturedWaterIsOpaqueTwoThirdsBelowTheLevelAndClearAtIt) {
  flood(3, 4, 1.0f);
  setWaterLevel(-5.0f);
  draw();
  setWaterLevel(0.0f);
  KorvaneTest::overrideGameSettings({{"Textures3D", "true"}});
  renderer->loadConfig();
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { renderer->renderWater(); }), "waterTex == NULL")
      << "drawn without the tileset's water texture";

  // The tileset again, now with its water texture.
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  Vrell::Game::LoadedFileList files;
  scene->world->getTileset()->load(KorvaneTest::writeMeadowTileset(scene->folder), &checksum,
                                   &tilesetChecksum, files);
  scene->initNewGraphics();
  ASSERT_NE(scene->world->getTileset()->getWaterTex(), nullptr);
  // Deep water over grey ground and over red ground, mirrored about the camera; water at the
  // level between them.
  Shared::Graphics::Texture2D *red = scene->terrainTexture({220, 30, 30, 255});
  scene->paintTerrain([&](int x, int) { return x >= 12 ? red : scene->plainTerrain; });
  flood(3, 4, 2.0f / 3.0f);
  flood(12, 13, 2.0f / 3.0f);
  flood(7, 8, 0.0f);
  setWaterLevel(-5.0f);
  draw();
  const Pixel levelGround = pixelAt(sheetPoint(7, 6));
  const Pixel redGround = pixelAt(sheetPoint(12, 6));
  setWaterLevel(0.0f);
  draw();
  const Pixel overGrey = pixelAt(sheetPoint(3, 6));
  const Pixel overRed = pixelAt(sheetPoint(12, 6));
  EXPECT_NE(overRed, redGround);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(overGrey[c], overRed[c], 2) << "opaque, channel " << c;
  EXPECT_GT(overGrey[2], overGrey[0] + 50) << "the texture's blue";
  EXPECT_EQ(pixelAt(sheetPoint(7, 6)), levelGround) << "clear at the level";
}

TEST_F(OverlayDisplay, ArrowsFadeInBelowTwentyFiveAndAreFullAtTwenty) {
  struct Case {
    float length;
    // Of the head's colour, whose alpha is a quarter at full strength.
    float alpha;
    // Given to GL at all, however clear.
    bool drawn;
  };
  const Case cases[] = {{25.1f, 0.0f, false},
                        {25.0f, 0.0f, true},
                        {22.5f, 0.125f, true},
                        {20.0f, 0.25f, true},
                        {12.0f, 0.25f, true}};
  const Vec3f from(4.0f, 0.3f, 16.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    draw();
    const Vec3f to(4.0f + c.length, 0.3f, 16.0f);
    // Inside the head, just beyond the target.
    const Vec3f head = to + Vec3f(0.1f, 0.0f, 0.0f);
    const Pixel ground = pixelAt(head);
    markState();
    // GL's feedback mode sees the primitives before any blending or test, opacity aside.
    std::vector<GLfloat> feedback(1024);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    renderer->drawArrow(from, to, Vec3f(1.0f, 0.0f, 0.0f), 0.3f);
    EXPECT_EQ(glRenderMode(GL_RENDER) > 0, c.drawn);
    // The frame's counts take the shaft's six triangles and the head, eleven vertices.
    const int triangles = renderer->getTriangleCount();
    const int vertices = renderer->getPointCount();
    renderer->drawArrow(from, to, Vec3f(1.0f, 0.0f, 0.0f), 0.3f);
    EXPECT_EQ(renderer->getTriangleCount() - triangles, c.drawn ? 7 : 0);
    EXPECT_EQ(renderer->getPointCount() - vertices, c.drawn ? 11 : 0);
    glFinish();
    const Pixel arrow = pixelAt(head);
    EXPECT_NEAR(arrow[0], ground[0] * (1.0f - c.alpha) + 255.0f * c.alpha, 3);
    EXPECT_NEAR(arrow[1], ground[1] * (1.0f - c.alpha), 3);
  }
}

TEST_F(OverlayDisplay, SelectionRingsOfOwnUnitsAreGreenScaledByHealth) {
  Vrell::Game::UnitType &big = scene->addType(3, WorldScene::skillsWithModel(""), true);
  Unit *own = scene->addUnit(*side, big, Vec2i(8, 16));
  Unit *ownFull = scene->addUnit(*side, big, Vec2i(8, 6));
  ownFull->setHp(100);
  own->setHp(50);
  draw();
  // On the ring, from 2.8 x 0.7 to 3 x 0.7 out from the middle.
  auto onRing = [](const Unit *unit) {
    return unit->getCurrVectorFlat() + Vec3f(2.05f, 0.3f, 0.0f);
  };
  const Pixel before = pixelAt(onRing(own));
  for (Unit *unit : {own, ownFull}) scene->game->fakeSelection->add(unit);
  draw();
  // (0, k, 0) at 0.3 over the ground, under the tileset's fog.
  const Pixel ownRing = pixelAt(onRing(own));
  const Pixel fullRing = pixelAt(onRing(ownFull));
  EXPECT_LT(ownRing[0], before[0] - 30);
  EXPECT_LT(ownRing[2], before[2] - 30);
  EXPECT_GT(ownRing[1], ownRing[0] + 20);
  EXPECT_GT(fullRing[1], ownRing[1] + 15) << "full health is brighter";
  EXPECT_NEAR(fullRing[0], ownRing[0], 2);

  // Recording, no mark at all.
  KorvaneTest::overrideGameSettings({{"RecordMode", "true"}});
  draw();
  const Pixel arrowGround = pixelAt(Vec3f(14.1f, 0.3f, 16.0f));
  markState();
  renderer->renderSelectionEffects();
  renderer->drawArrow(Vec3f(4.0f, 0.3f, 16.0f), Vec3f(14.0f, 0.3f, 16.0f), Vec3f(1.0f, 0.0f, 0.0f),
                      0.3f);
  glFinish();
  KorvaneTest::overrideGameSettings({{"RecordMode", "false"}});
  EXPECT_EQ(pixelAt(onRing(own)), before);
  EXPECT_EQ(pixelAt(Vec3f(14.1f, 0.3f, 16.0f)), arrowGround);
}

TEST_F(OverlayDisplay, TheCursorMarksThePointerCellAndTheGhostShowsWhetherTheBuildingFits) {
  Vrell::Game::Gui &gui = *scene->game->getGui();
  const Vec3f marker(16.0f, 2.5f, 16.0f);
  gui.setPosObjWorld(Vec2i(16, 16), true);
  draw();
  const Pixel ground = pixelAt(marker);
  gui.getMouse3d()->setEnabled(true);
  gui.setPosObjWorld(Vec2i(16, 16), false);
  draw();
  EXPECT_EQ(pixelAt(marker), ground) << "off the map";
  gui.setPosObjWorld(Vec2i(16, 16), true);
  draw();
  const Pixel cursor = pixelAt(marker);
  EXPECT_GT(cursor[0], cursor[1] + 60) << "red";
  // The frame's counts take the marker's two cones and their caps, four sides each.
  const int triangles = renderer->getTriangleCount();
  renderer->renderMouse3d();
  EXPECT_EQ(renderer->getTriangleCount() - triangles, 4 * 8);
  KorvaneTest::overrideGameSettings({{"RecordMode", "true"}});
  draw();
  KorvaneTest::overrideGameSettings({{"RecordMode", "false"}});
  EXPECT_EQ(pixelAt(marker), ground) << "recording";

  // A 2 x 2 house placed on free cells, then over a unit.
  const std::string house = scene->cube("house", 2.0f, {{255, 255, 255, 255}});
  Vrell::Game::UnitType &houseType = scene->addType(2, WorldScene::skillsWithModel(house));
  scene->addUnit(*side, *walker, Vec2i(11, 11));
  gui.setPlacingBuilding(&houseType, 0);
  for (const Vec2i cell : {Vec2i(20, 20), Vec2i(10, 10)}) {
    SCOPED_TRACE(cell.x);
    gui.setPosObjWorld(cell, true);
    draw();
    const Pixel ghost =
        pixelAt(Vec3f(static_cast<float>(cell.x) + 0.5f, 2.0f, static_cast<float>(cell.y) + 0.5f));
    if (cell.x == 20) {
      EXPECT_NEAR(ghost[0], ghost[1], 30) << "white where it fits";
    } else {
      EXPECT_GT(ghost[0], ghost[1] + 60) << "red where it does not";
    }
  }
}

TEST_F(OverlayDisplay, TheCursorNeedsAMatchWithItsInterface) {
  // The cursor's error for what is missing, located in its own routine.
  const auto cursorError = [&](const std::string &missing) {
    return testing::MatchesRegex(
        "In \\[renderer_marks\\.cpp::Vrell::Game::Renderer::renderMouse3d\\] Line: [0-9]+ " +
        missing);
  };
  const auto renderCursor = [&] {
    return KorvaneTest::errorMessageOf([&] { renderer->renderMouse3d(); });
  };
  std::unique_ptr<Vrell::Game::Gui> gui = scene->game->takeGui();
  EXPECT_THAT(renderCursor(), cursorError("game->getGui\\(\\) == NULL"));
  scene->game->restoreGui(std::move(gui));
  renderer->endGame(true);
  EXPECT_THAT(renderCursor(), cursorError("game == NULL"));
}

int brightness(const std::array<int, 3> &pixel) {
  return pixel[0] + pixel[1] + pixel[2];
}

TEST_F(OverlayDisplay, SplashesShowWhereTheTeamSeesTheirCellOrTheWorldIsRevealed) {
  RendererTest::SplashCoreData coreData(scene->terrainTexture({255, 255, 255, 255}));
  setWaterLevel(0.0f);
  // The second splash falls on surface cell (10, 5), which the team does not see.
  scene->map().getSurfaceCell(10, 5)->setVisible(0, false);
  const Vec3f seen(10.5f, 0.0f, 10.5f);
  const Vec3f unseen(20.5f, 0.0f, 10.5f);
  const Vec3f beyondRing = seen + Vec3f(0.8f, 0.0f, 0.0f);
  draw();
  const Pixel seenGround = pixelAt(seen);
  const Pixel unseenGround = pixelAt(unseen);
  const Pixel beyondGround = pixelAt(beyondRing);

  Vrell::Game::WaterEffects &effects = scene->world->getWaterSplashes();
  effects.addWaterSplash(Vec2f(seen.x, seen.z), 1);
  effects.addWaterSplash(Vec2f(unseen.x, unseen.z), 1);
  // Half their lives: half a unit each way from the middle, half opaque.
  effects.update(20.0f);
  draw();
  EXPECT_GT(brightness(pixelAt(seen)), brightness(seenGround) + 20);
  EXPECT_EQ(pixelAt(beyondRing), beyondGround) << "beyond the half-size";
  EXPECT_EQ(pixelAt(unseen), unseenGround) << "not seen by the team";

  scene->world->setFogOfWarOverride(0);
  draw();
  EXPECT_GT(brightness(pixelAt(unseen)), brightness(unseenGround) + 20) << "revealed";

  // Past the end of their lives they are disabled and drawn no more.
  effects.update(40.0f);
  draw();
  EXPECT_EQ(pixelAt(seen), seenGround);
  EXPECT_EQ(pixelAt(unseen), unseenGround);
}

TEST_F(OverlayDisplay, TheWavesMoveWithTheSplashListsPhase) {
  KorvaneTest::overrideGameSettings({{"Textures3D", "true"}});
  renderer->loadConfig();
  // A tileset whose two water frames differ: blue, then red.
  const std::string tileset = KorvaneTest::writeMeadowTileset(scene->folder);
  Shared::Graphics::Pixmap2D frame;
  frame.load(tileset + "/water/water_0.png");
  const uint8_t red[4] = {220, 30, 30, 255};
  frame.setPixels(red);
  frame.save(tileset + "/water/water_1.png");
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  Vrell::Game::LoadedFileList files;
  scene->world->getTileset()->load(tileset, &checksum, &tilesetChecksum, files);
  scene->initNewGraphics();
  flood(3, 4, 1.0f);
  setWaterLevel(0.0f);

  // The phase advances 0.5 / 40 a frame: a quarter after 20 frames, three quarters after 60,
  // the middles of the two frames.
  Vrell::Game::WaterEffects &effects = scene->world->getWaterSplashes();
  for (int frameIndex = 0; frameIndex < 20; ++frameIndex) effects.update(1.0f);
  draw();
  const Pixel first = pixelAt(sheetPoint(3, 6));
  for (int frameIndex = 0; frameIndex < 40; ++frameIndex) effects.update(1.0f);
  draw();
  const Pixel second = pixelAt(sheetPoint(3, 6));
  EXPECT_GT(first[2], first[0] + 50) << "the blue frame";
  EXPECT_GT(second[0], second[2] + 50) << "the red frame";
}

// The marks over the ground with the tileset's fog and the light out of the way: each is its
// colour blended over the ground, ground x (1 - a) + colour x a.
class MarkDisplay : public OverlayDisplay {
 protected:
  void SetUp() override {
    OverlayDisplay::SetUp();
    big = &scene->addType(3, WorldScene::skillsWithModel(""), true);
    KorvaneTest::TechTypeBuilder::setValues(*big,
                                            {.maxHp = 100, .maxEp = 50, .sight = 4, .size = 3});
  }
  void TearDown() override {
    renderer->setDebugDisplayOn(false);
    OverlayDisplay::TearDown();
  }
  // The frame without marks, then the marks alone over it.
  void drawMarks() {
    draw();
    ground.clear();
    for (const Vec3f &p : probes) ground.push_back(pixelAt(p));
    markState();
    renderer->renderSelectionEffects();
    glFinish();
  }
  // Registers a point whose ground drawMarks keeps; returns its index.
  int probe(const Vec3f &point) {
    probes.push_back(point);
    return static_cast<int>(probes.size()) - 1;
  }
  void expectMark(int index, const std::array<float, 3> &color, float alpha,
                  const std::string &what) {
    const Pixel drawn = pixelAt(probes[static_cast<std::size_t>(index)]);
    const Pixel &under = ground[static_cast<std::size_t>(index)];
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(drawn[c], under[c] * (1.0f - alpha) + 255.0f * color[c] * alpha, 3)
          << what << ", channel " << c;
    }
  }
  void expectNoMark(int index, const std::string &what) {
    EXPECT_EQ(pixelAt(probes[static_cast<std::size_t>(index)]),
              ground[static_cast<std::size_t>(index)])
        << what;
  }
  // A point on a ring of the unit's size (3), radius r: its middle radius (3 - 0.1) x r.
  static Vec3f onRing(const Unit *unit, float radius) {
    return unit->getCurrVectorFlat() + Vec3f(2.9f * radius, 0.3f, 0.0f);
  }
  Vrell::Game::Faction &addAlly() {
    scene->factions.push_back(KorvaneTest::TechTypeBuilder::ownedFaction(
        static_cast<int>(scene->factions.size()), 0, scene->terrainTexture({255, 255, 255, 255})));
    scene->world->addFaction(scene->factions.back().get());
    return *scene->factions.back();
  }

  // The orders' types outlive the units, which delete their commands last.
  Vrell::Game::MoveCommandType move;
  Vrell::Game::AttackCommandType attack;
  Vrell::Game::BuildCommandType build;
  Vrell::Game::StopCommandType stop;
  Vrell::Game::UnitType *big = nullptr;
  std::vector<Vec3f> probes;
  std::vector<Pixel> ground;
};

TEST_F(MarkDisplay, SelectionRingsTakeTheSidesColourScaledByHealthAndOwnUnitsShowEnergy) {
  Vrell::Game::Faction &ally = addAlly();
  Vrell::Game::Faction &enemy = scene->addFaction({255, 255, 255, 255});
  struct Case {
    Vrell::Game::Faction *faction;
    int hp;
    std::array<float, 3> ring;
    bool energy;
    const char *what;
  };
  const Case cases[] = {
      {side, 100, {0.0f, 1.0f, 0.0f}, true, "own, full health"},
      {side, 50, {0.0f, 0.5f, 0.0f}, true, "own, half health"},
      {&ally, 100, {1.0f, 1.0f, 0.0f}, false, "ally, full health"},
      {&ally, 50, {0.5f, 0.5f, 0.0f}, false, "ally, half health"},
      {&enemy, 100, {1.0f, 0.0f, 0.0f}, false, "enemy, full health"},
      {&enemy, 50, {0.5f, 0.0f, 0.0f}, false, "enemy, half health"},
  };
  std::vector<std::pair<int, int>> rings;
  int row = 0;
  for (const Case &c : cases) {
    Unit *unit = scene->addUnit(*c.faction, *big, Vec2i(4 + (row % 3) * 9, 6 + (row / 3) * 12));
    ++row;
    unit->setHp(c.hp);
    // Energy at a fifth: (0.1, 0.2, 0.2) at half opacity.
    unit->setEp(10);
    scene->game->fakeSelection->add(unit);
    rings.emplace_back(probe(onRing(unit, 0.7f)), probe(onRing(unit, 1.0f)));
  }
  drawMarks();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    expectMark(rings[i].first, c.ring, 0.3f, c.what);
    if (c.energy) {
      expectMark(rings[i].second, {0.1f, 0.2f, 0.2f}, 0.5f, std::string(c.what) + ", energy");
    } else {
      expectNoMark(rings[i].second, std::string(c.what) + ", no energy ring");
    }
  }
}

TEST_F(MarkDisplay, TheDebugDisplayShowsBuildersInGreyAndTheBoostsRings) {
  // The stop skill emits a boost over allies 2 cells around.
  Vrell::Game::UnitType &emitterType = scene->addType(
      3,
      "<skill><type value=\"stop\"/><name value=\"stand\"/><attack-boost name=\"rally\">"
      "<target value=\"ally\"></target><radius value=\"2\"/><max-hp value=\"10\"/>"
      "</attack-boost></skill><skill><type value=\"die\"/><name value=\"fall\"/>"
      "<fade value=\"false\"/></skill>");
  Unit *builder = scene->addUnit(*side, *big, Vec2i(6, 6));
  builder->setHp(100);
  builder->addCommandToQueue(new Vrell::Game::Command(&build, Vec2i(10, 6)));
  Unit *emitter = scene->addUnit(*side, emitterType, Vec2i(12, 20));
  // Two cells from the emitter's centre, within the boost's reach.
  Unit *boosted = scene->addUnit(*side, *walker, Vec2i(15, 21));
  auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
  updater->unitsInRange = {boosted};
  scene->world->setUnitUpdater(std::move(updater));
  emitter->updateAttackBoostProgress();
  ASSERT_EQ(emitter->getAttackBoostOriginator().currentAttackBoostUnits,
            std::vector<int>{boosted->getId()});
  for (Unit *unit : {builder, emitter}) scene->game->fakeSelection->add(unit);
  const int builderRing = probe(onRing(builder, 0.7f));
  // The boost's radius, 2: from 2.8 x 2 to 3 x 2 out.
  const int boostRing = probe(emitter->getCurrVectorFlat() + Vec3f(5.8f, 0.3f, 0.0f));
  // A ring of the boosted unit's size, 1, and radius 1: from 0.8 to 1 out.
  const int boostedRing = probe(boosted->getCurrVectorFlat() + Vec3f(0.9f, 0.3f, 0.0f));

  drawMarks();
  expectMark(builderRing, {0.0f, 1.0f, 0.0f}, 0.3f, "debug display off");
  expectNoMark(boostRing, "debug display off");
  expectNoMark(boostedRing, "debug display off");

  renderer->setDebugDisplayOn(true);
  renderer->setDebugDisplayLevels(1);
  drawMarks();
  expectMark(builderRing, {0.0f, 1.0f, 0.0f}, 0.3f, "without the unit details");
  expectMark(boostRing, {1.0f, 0.0f, 1.0f}, 1.0f, "the boost's reach");
  expectMark(boostedRing, {1.0f, 0.0f, 1.0f}, 1.0f, "the boosted unit");

  renderer->setDebugDisplayLevels(2);
  drawMarks();
  expectMark(builderRing, {1.0f, 1.0f, 1.0f}, 0.3f, "building, with the unit details");
}

TEST_F(MarkDisplay, ResourcesAndHighlightedUnitsAndResourcesGetTheirRings) {
  Vrell::Game::ResourceType wood;
  KorvaneTest::TechTypeBuilder::setDefaultAmount(wood, 400);
  Object *tree = scene->addObject(model, Vec2i(10, 10));
  tree->setResource(&wood, Vec2i(10, 10));
  tree->getResource()->setAmount(100);
  Vrell::Game::Gui &gui = *scene->game->getGui();
  gui.setSelectedResourceObject(tree);
  // A ring of size 2, radius 0.7 around the object: from 1.26 to 1.4 out.
  const int selectedRing = probe(tree->getPos() + Vec3f(1.33f, 0.0f, 0.0f));
  drawMarks();
  expectMark(selectedRing, {0.1f, 0.1f, 0.25f}, 0.4f, "a quarter left");

  // Only while no unit is selected.
  Unit *own = scene->addUnit(*side, *big, Vec2i(20, 10));
  scene->game->fakeSelection->add(own);
  drawMarks();
  expectNoMark(selectedRing, "a unit selected");

  // Highlights at half strength: radius 0.7 for the unit, 0.6 for the resource.
  Vrell::Game::Faction &enemy = scene->addFaction({255, 255, 255, 255});
  Unit *foe = scene->addUnit(enemy, *big, Vec2i(20, 24));
  const int ownHighlight = probe(onRing(own, 0.7f));
  const int foeHighlight = probe(onRing(foe, 0.7f));
  const int resourceHighlight = probe(tree->getPos() + Vec3f(1.14f, 0.3f, 0.0f));
  scene->game->fakeSelection->clear();
  gui.setSelectedResourceObject(nullptr);
  tree->setHighlight(0.5f);
  gui.setHighlightedResourceObject(tree);
  struct Case {
    Unit *unit;
    int probeIndex;
    std::array<float, 3> color;
  };
  for (const Case &c :
       {Case{own, ownHighlight, {0.0f, 1.0f, 0.0f}}, Case{foe, foeHighlight, {1.0f, 0.0f, 0.0f}}}) {
    c.unit->setHighlight(0.5f);
    gui.setHighlightedUnit(c.unit);
    drawMarks();
    expectMark(c.probeIndex, c.color, 0.5f, c.unit == own ? "own unit" : "enemy unit");
    expectMark(resourceHighlight, {0.1f, 0.1f, 1.0f}, 0.5f, "highlighted resource");
  }
  // A spent highlight shows nothing.
  foe->setHighlight(0.0f);
  tree->setHighlight(0.0f);
  drawMarks();
  expectNoMark(foeHighlight, "spent unit highlight");
  expectNoMark(resourceHighlight, "spent resource highlight");
}

TEST_F(MarkDisplay, OneSelectedUnitPointsAtItsOrdersTargetAndItsMeetingPoint) {
  Unit *unit = scene->addUnit(*side, *walker, Vec2i(6, 16));
  scene->game->fakeSelection->add(unit);
  const Vec3f from = unit->getCurrVectorFlat();
  const Vec2i target(16, 16);
  // Inside the head, just beyond the target.
  const Vec3f to(16.0f, 0.0f, 16.0f);
  const Vec3f ahead = to + (to - from) * (0.1f / (to - from).length());
  const int head = probe(ahead);
  struct Case {
    const Vrell::Game::CommandType *type;
    bool arrow;
    std::array<float, 3> color;
    const char *what;
  };
  const Case cases[] = {
      {&move, true, {0.0f, 1.0f, 0.0f}, "move"},
      {&attack, true, {1.0f, 0.0f, 0.0f}, "attack"},
      {&build, true, {1.0f, 1.0f, 0.0f}, "any other two-click order"},
      {&stop, false, {}, "a one-click order"},
  };
  for (const Case &c : cases) {
    unit->clearCommands();
    if (c.type == &build) {
      unit->addCommandToQueue(new Vrell::Game::Command(&build, target, walker, 0));
    } else {
      unit->addCommandToQueue(new Vrell::Game::Command(c.type, target));
    }
    drawMarks();
    if (c.arrow) {
      // The head is drawn at a quarter of the colour's strength, 10 cells being short enough.
      expectMark(head, c.color, 0.25f, c.what);
    } else {
      expectNoMark(head, c.what);
    }
  }

  // A building that gathers its units elsewhere points there in blue.
  unit->clearCommands();
  KorvaneTest::TechTypeBuilder::setMeetingPoint(*walker, true);
  unit->setMeetingPos(Vec2i(6, 26));
  const int meeting = probe(Vec3f(6.0f, 0.0f, 26.1f));
  drawMarks();
  KorvaneTest::TechTypeBuilder::setMeetingPoint(*walker, false);
  expectMark(meeting, {0.0f, 0.0f, 1.0f}, 0.25f, "meeting point");
  expectNoMark(head, "no order");
  // Two units selected: no arrows.
  scene->game->fakeSelection->add(scene->addUnit(*side, *walker, Vec2i(26, 6)));
  KorvaneTest::TechTypeBuilder::setMeetingPoint(*walker, true);
  drawMarks();
  KorvaneTest::TechTypeBuilder::setMeetingPoint(*walker, false);
  expectNoMark(meeting, "two units selected");
}

const char *const modes[] = {"selectbuf", "color", "frustum"};

TEST_F(OverlayDisplay, TheThreeWaysPickTheSameLiveUnitsForAClickAndABox) {
  Unit *a = scene->addUnit(*side, *walker, Vec2i(8, 10));
  Unit *b = scene->addUnit(*side, *walker, Vec2i(14, 12));
  Unit *c = scene->addUnit(*side, *walker, Vec2i(24, 22));
  Unit *dead = scene->addUnit(*side, *walker, Vec2i(16, 16));
  dead->setAlive(false);
  draw();
  const auto box = boxAround(virtualOf(a), virtualOf(dead), 20);
  for (const char *mode : modes) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(pick(mode, virtualOf(b), virtualOf(b)).units, (std::set<const Unit *>{b}));
    EXPECT_EQ(pick(mode, virtualOf(c), virtualOf(c)).units, (std::set<const Unit *>{c}));
    EXPECT_TRUE(pick(mode, virtualOf(dead), virtualOf(dead)).units.empty());
    // The corners in either order.
    EXPECT_EQ(pick(mode, box.first, box.second).units, (std::set<const Unit *>{a, b}));
    EXPECT_EQ(pick(mode, box.second, box.first).units, (std::set<const Unit *>{a, b}));
    // Bare ground.
    EXPECT_TRUE(pick(mode, virtualOf(Vec3f(20.0f, 0.0f, 6.0f)), virtualOf(Vec3f(20.0f, 0.0f, 6.0f)))
                    .units.empty());
  }
}

TEST_F(OverlayDisplay, AResourceObjectIsPickedOnlyWhenNoUnitIsByColour) {
  Unit *unit = scene->addUnit(*side, *walker, Vec2i(12, 12));
  Object *tree = scene->addObject(model, Vec2i(18, 12));
  Vrell::Game::ResourceType wood;
  tree->setResource(&wood, Vec2i(18, 12));
  // Scenery without a resource is never picked.
  scene->addObject(model, Vec2i(18, 18));
  draw();
  const auto box = boxAround(virtualOf(unit), virtualOf(Vec3f(18.0f, 0.8f, 18.0f)), 20);

  // Units are named first and the object ends the walk only when it is met.
  Pick both = pick("selectbuf", box.first, box.second, true);
  EXPECT_EQ(both.units, (std::set<const Unit *>{unit}));
  EXPECT_EQ(both.object, tree);
  Pick byColour = pick("color", box.first, box.second, true);
  EXPECT_EQ(byColour.units, (std::set<const Unit *>{unit}));
  EXPECT_EQ(byColour.object, nullptr);
  const Vec2i onTree = virtualOf(Vec3f(18.0f, 0.8f, 12.0f));
  for (const char *mode : modes) {
    SCOPED_TRACE(mode);
    const Pick treeOnly = pick(mode, onTree, onTree, true);
    EXPECT_TRUE(treeOnly.units.empty());
    EXPECT_EQ(treeOnly.object, tree);
    EXPECT_EQ(pick(mode, onTree, onTree, false).object, nullptr);
  }
}

TEST_F(OverlayDisplay, MoreHitsThanTheSelectionBufferHoldsSelectNothing) {
  for (int i = 0; i < 160; ++i) {
    scene->addUnit(*side, *walker, Vec2i(2 + (i % 14) * 2, 4 + (i / 14) * 2));
  }
  draw();
  const Vec2i low(0, 0);
  const Vec2i high(999, 749);
  EXPECT_EQ(pick("selectbuf", low, high).units.size(), 160u);
  scene->addUnit(*side, *walker, Vec2i(30, 28));
  draw();
  ASSERT_EQ(renderer->getViewContents().viewUnits.size(), 161u);
  testing::internal::CaptureStdout();
  const bool overflowed = pick("selectbuf", low, high).units.empty();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(overflowed);
  // The overflow is told on standard output, where the pick was made.
  EXPECT_THAT(printed,
              testing::MatchesRegex("OpenGL error #[0-9]+ \\[0x[0-9A-F]+\\] : \\[.*\\] "
                                    "at file: \\[renderer_picking\\.cpp\\], line: [0-9]+\n"));
  // The other ways have no such bound.
  EXPECT_EQ(pick("color", low, high).units.size(), 161u);
  EXPECT_EQ(pick("frustum", low, high).units.size(), 161u);
}

TEST_F(OverlayDisplay, TheSettingChoosesTheWayInAnyLetterCase) {
  // A model-less unit is drawn by neither drawing way, and found by the frustum alone.
  Vrell::Game::UnitType &bare = scene->addType(1, WorldScene::skillsWithModel(""), true);
  Unit *unit = scene->addUnit(*side, *walker, Vec2i(12, 12));
  Unit *ghost = scene->addUnit(*side, bare, Vec2i(14, 12));
  Object *tree = scene->addObject(model, Vec2i(18, 12));
  Vrell::Game::ResourceType wood;
  tree->setResource(&wood, Vec2i(18, 12));
  draw();
  const auto box = boxAround(virtualOf(unit), virtualOf(Vec3f(18.0f, 0.8f, 12.0f)), 20);
  struct Case {
    const char *setting;
    std::set<const Unit *> units;
    const Object *object;
  };
  const Case cases[] = {
      {"selectbuf", {unit}, tree},      {"color", {unit}, nullptr},      {"COLOR", {unit}, nullptr},
      {"Frustum", {unit, ghost}, tree}, {"anything else", {unit}, tree},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting);
    KorvaneTest::overrideGameSettings({{"SelectionType", c.setting}});
    std::vector<Unit *> units;
    const Object *object = nullptr;
    renderer->computeSelected(units, object, true, box.first, box.second);
    EXPECT_EQ(std::set<const Unit *>(units.begin(), units.end()), c.units);
    EXPECT_EQ(object, c.object);
    draw();
  }
}

TEST_F(OverlayDisplay, ThePositionUnderAPointIsTheCellOfTheDepthBuffersWorldPoint) {
  draw();
  Vec2i cell;
  // Rounded to the nearest cell, or truncated when exact.
  EXPECT_TRUE(renderer->computePosition(virtualOf(Vec3f(10.0f, 0.0f, 20.0f)), cell));
  EXPECT_EQ(cell, Vec2i(10, 20));
  EXPECT_TRUE(renderer->computePosition(virtualOf(Vec3f(7.7f, 0.0f, 3.7f)), cell, false));
  EXPECT_EQ(cell, Vec2i(8, 4));
  EXPECT_TRUE(renderer->computePosition(virtualOf(Vec3f(7.7f, 0.0f, 3.7f)), cell, true));
  EXPECT_EQ(cell, Vec2i(7, 3));

  // Beyond the terrain the depth buffer holds the far plane: a cell far off the map, still
  // filled in.
  cell = Vec2i(-7777, -7777);
  EXPECT_FALSE(renderer->computePosition(Vec2i(0, 375), cell));
  EXPECT_NE(cell, Vec2i(-7777, -7777));
  EXPECT_TRUE(cell.x < 0 || cell.x >= 32 || cell.y < 0 || cell.y >= 32);
}

TEST(PickingCell, RoundsToTheNearestCellUnlessExactTowardsZero) {
  struct Case {
    double x, z;
    bool exact;
    Vec2i cell;
  };
  const Case cases[] = {
      {3.5, 3.0, false, Vec2i(4, 3)},   {3.5, 3.0, true, Vec2i(3, 3)},
      {3.49, 7.99, false, Vec2i(3, 8)}, {3.49, 7.99, true, Vec2i(3, 7)},
      {-0.4, -0.6, false, Vec2i(0, 0)}, {-0.6, -1.2, true, Vec2i(0, -1)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Renderer::cellOfWorldPoint(c.x, c.z, c.exact), c.cell)
        << c.x << ", " << c.z << (c.exact ? " exact" : "");
  }
}

}  // namespace
