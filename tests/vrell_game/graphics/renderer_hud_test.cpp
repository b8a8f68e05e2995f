// The in-game HUD: the order of the 2D pass and photo mode, the command panel's cells, the
// resource bar's texts, colours and rows, the minimap's mapping and view cone, the map markers
// in the view, the selection box, the 2D cursor and the frame rate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "facilities/logger.h"
#include "flat_recorder.h"
#include "game/console.h"
#include "game/game_2d_pass.h"
#include "game/game_hud_state.h"
#include "global/lang.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/hud_geometry.h"
#include "gui/gui.h"
#include "renderer_test_support.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "vrell_game/types/tech_data_support.h"

using FlatTest::DrawnText;
using FlatTest::FlatFixture;
using FlatTest::Primitive;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Vrell::Game::MarkedCell;
using Vrell::Game::Renderer;
namespace Hud = Vrell::Game::HudGeometry;

namespace {

// HUD state answered from plain public fields, so a test can change markers, photo mode or mouse
// between two draws. The textures are handed out by address, so the state must outlive each draw.
// The fixed animation value 7 and the mouse at (120, 340) come back in the pass record as "mouse
// 120 340 7".
class HudState : public Vrell::Game::GameHudState {
 public:
  std::map<Vec2i, MarkedCell> getMapMarkedCellList() const override { return markers; }
  const Shared::Graphics::Texture2D *getHudTexture() const override { return &hud; }
  const Shared::Graphics::Texture2D *getMarkerTexture() const override { return &marker; }
  bool getPhotoModeEnabled() const override { return photoMode; }
  Vec2i getMousePosition() const override { return mouse; }
  int getMouse2dAnim() const override { return 7; }

  std::map<Vec2i, MarkedCell> markers;
  Shared::Graphics::Gl::Texture2DGl hud;
  Shared::Graphics::Gl::Texture2DGl marker;
  bool photoMode = false;
  Vec2i mouse{120, 340};
};

// Connects the renderer, the fake game and the HUD state by raw pointers, so that a test can call
// one HUD routine directly and read what it drew from the recorder.
class HudFixture : public FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    Renderer::renderText3DEnabled = false;
    game.setHudState(&state);
    renderer.game = &game;
    // This size fixes both the icon's quad and the area where the mouse brings up its note. With
    // 16 by 24, a marker projected to (300, 200) covers x 300 to 316 and y 210 to 234.
    state.marker.getPixmap()->init(16, 24, 4);
  }
  // Keeps the vertices in the order they were submitted, and that order differs between routines.
  // Index 1 is the lower left corner of a command panel cell but the upper left of a resource
  // icon, so check the routine before indexing the result.
  std::vector<std::pair<float, float>> corners(const Primitive &p) {
    std::vector<std::pair<float, float>> out;
    for (const auto &v : p.vertices) out.emplace_back(v.x, v.y);
    return out;
  }

  FlatTest::FlatCoreData coreData;
  KorvaneTest::FakeGame game;
  HudState state;
};

// Records which of the pass's routines run, in order, drawing nothing but the texts that the
// pass draws itself, which take their places in the record as they are drawn.
class PassRenderer : public FlatTest::FlatRenderer {
 public:
  void reset2d() override { note("reset2d"); }
  void renderHud() override { note("hud"); }
  void renderDisplayPanel() override { note("panel"); }
  void renderMinimap() override { note("minimap"); }
  // The pass calls this twice, once for the icons and once for the notes. The mouse position is
  // recorded for the notes alone, because there it decides what is shown.
  void renderMarkedCells(bool notePass, int x, int y) override {
    note(notePass ? "notes " + std::to_string(x) + " " + std::to_string(y) : "markers");
  }
  void renderSelectionBox() override { note("selection"); }
  void renderHighlightedCellsOnMinimap() override { note("highlights"); }
  // A hidden box leaves no entry even when the pass hands it over, so the record lists the boxes a
  // player would see.
  void renderMessageBox(const Vrell::Game::GraphicMessageBox *box) override {
    if (box->getVisible()) note("box " + box->getHeader());
  }
  void renderPopupMenu(const Vrell::Game::PopupMenu *menu) override {
    note("popup " + menu->getHeader());
  }
  void renderChatManager(const Vrell::Game::ChatManager *) override { note("chat"); }
  // The 2D and 3D variants leave the same entry, so the expected order does not depend on which
  // font family is in use.
  void renderUnitTitles(Shared::Graphics::Font2D *, const Vec3f &) override { note("titles"); }
  void renderUnitTitles3D(Shared::Graphics::Font3D *, const Vec3f &) override { note("titles"); }
  void renderClock() override { note("clock"); }
  void renderResourceBar() override { note("resources"); }
  void renderConsole(const Vrell::Game::Console *, bool, bool, int) override { note("console"); }
  // Brightness is cut to a whole number: 0 stays 0 and 1 stays 1, but 0.5 would be recorded as 0.
  void renderMouse2d(int x, int y, int phase, float bright) override {
    note("mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(phase) +
         " " + std::to_string(static_cast<int>(bright)));
  }
  // The texts drawn since the last step, by their first lines; a shadow's copy counts once.
  void note(const std::string &step) {
    // Pending texts are added before the step itself, which puts a text the pass drew between two
    // routines between their entries. A text drawn after the last routine needs a closing note("")
    // to appear.
    for (; textsNoted < recorder.texts.size(); ++textsNoted) {
      const std::string &text = recorder.texts[textsNoted].text;
      // An entry keeps the text up to its first space, so "Hold the ford" becomes "text Hold".
      // Without a space, find returns npos and the whole text is kept.
      const std::string entry = "text " + text.substr(0, text.find(' '));
      // Only neighbouring equal entries are merged. Two different texts drawn in a row that share
      // their first word would therefore also count as one.
      if (calls.empty() || calls.back() != entry) calls.push_back(entry);
    }
    if (!step.empty()) calls.push_back(step);
  }
  std::vector<std::string> calls;
  // An index into the recorder's texts that outlives a pass. A test that compares calls over
  // several passes clears calls alone; if the recorder were emptied too, new texts below this
  // index would go unrecorded.
  std::size_t textsNoted = 0;
};

// Supplies one of each thing the pass asks the state for: console, boxes, script text, video and
// popup menu. The headers serve as names in the record.
class PassState : public HudState {
 public:
  PassState() {
    for (Vrell::Game::GraphicMessageBox *box : {&confirm, &script}) box->setVisible(true);
    confirm.setHeader("confirm");
    script.setHeader("script");
    hidden.setHeader("hidden");
    hidden.setVisible(false);
    menu.setHeader("menu");
  }
  const Vrell::Game::Console *getConsole() const override { return &console; }
  std::vector<const Vrell::Game::GraphicMessageBox *> getMessageBoxes() const override {
    // The hidden box stands between the two visible ones, so the record shows both that it is left
    // out and that the others keep their order.
    return {&confirm, &hidden, &script};
  }
  std::string getScriptDisplayText() const override { return "Hold the ford"; }
  bool isVideoPlaying() const override { return videoPlaying; }
  void playVideoFrame() const override { renderer->note("video"); }
  std::vector<const Vrell::Game::PopupMenu *> getPopupMenus() const override { return {&menu}; }

  Vrell::Game::Console console;
  Vrell::Game::GraphicMessageBox confirm, hidden, script;
  Vrell::Game::PopupMenu menu;
  bool videoPlaying = true;
  // Must be set before a pass runs while videoPlaying is true, because playVideoFrame records
  // through it without a null check.
  PassRenderer *renderer = nullptr;
};

// The pass on a screen of the virtual size, in the 2D font family.
class Game2dPass : public testing::Test {
 protected:
  Game2dPass() {
    config.setInt("ScreenWidth", 1000, true);
    config.setInt("ScreenHeight", 750, true);
    // Screen and virtual size are both 1000 by 750, so the coordinates the tests expect need no
    // scaling.
    Vrell::Game::Metrics::reload(1000, 750);
    Renderer::renderText3DEnabled = false;
  }
  ~Game2dPass() override { Renderer::renderText3DEnabled = saved3D; }

  // First: the match reads the settings as it is built.
  Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
  // The initialiser runs before the constructor body switches the flag off, so this holds the
  // earlier value, which the destructor puts back for the tests that follow.
  bool saved3D = Renderer::renderText3DEnabled;
  FlatTest::FlatCoreData coreData;
  PassRenderer renderer;
  KorvaneTest::FakeGame game;
};

// The boxes and menus come after the debug text and the chat, so that nothing covers them.
TEST_F(Game2dPass, DrawsInItsOrderAndPhotoModeLeavesOutTheHudParts) {
  PassState state;
  state.renderer = &renderer;
  game.setHudState(&state);
  Vrell::Game::renderGame2dPass(renderer, game);
  renderer.note("");
  EXPECT_EQ(renderer.calls,
            (std::vector<std::string>{"reset2d", "hud", "panel", "minimap", "markers",
                                      "notes 120 340", "selection", "highlights", "text Hold",
                                      "video", "chat", "box confirm", "box script", "popup menu",
                                      "clock", "resources", "console", "mouse 120 340 7 0"}));
  const DrawnText &scriptText = renderer.recorder.texts.at(0);
  // The script text is the first text drawn in the pass, which is why index 0 finds it.
  EXPECT_EQ(std::make_pair(scriptText.x, scriptText.y), std::make_pair(200.0f, 660.0f));
  EXPECT_EQ(scriptText.font, &coreData.menuFont);

  // The same renderer runs a second pass with other settings. Photo mode takes out the HUD image,
  // minimap, clock, resource bar and console, while panel, markers, boxes and cursor stay. The
  // video entry goes because videoPlaying is now false.
  renderer.calls.clear();
  state.photoMode = true;
  state.videoPlaying = false;
  // Waiting for a position raises the cursor's brightness, so the last entry ends in 1 where the
  // first pass ended in 0.
  game.getGui()->setSelectingPos(true);
  renderer.setDebugDisplayOn(true);
  renderer.setDebugDisplayLevels(3);
  Vrell::Game::renderGame2dPass(renderer, game);
  renderer.note("");
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{
                                "reset2d", "panel", "markers", "notes 120 340", "selection",
                                "highlights", "text Hold", "chat", "text MouseXY:", "titles",
                                "box confirm", "box script", "popup menu", "mouse 120 340 7 1"}))
      << "the debug text before the titles; no video once it stopped";
  EXPECT_TRUE(renderer.getAllowRenderUnitTitles());
}

TEST_F(Game2dPass, TheDebugTextShowsTheMatchStatisticsBelowTheMinimap) {
  game.getGameCamera()->setPos(Vec3f(12.5f, 30.0f, 7.25f));
  std::map<int, std::string> factionTexts;
  // The text is built once and later compared as a whole with what the pass draws, so nothing that
  // enters the statistics may change between here and the last pass.
  const std::string text = game.buildDebugStatistics(factionTexts);
  EXPECT_THAT(text, testing::HasSubstr("GameCamera pos: 12.50,30.00,7.25\n"));

  Vrell::Game::renderGame2dPass(renderer, game);
  for (const DrawnText &drawn : renderer.recorder.texts) {
    EXPECT_NE(drawn.text, text) << "nothing while the debug display is off";
  }
  renderer.recorder.clear();
  renderer.setDebugDisplayOn(true);
  game.getGui()->getDisplay()->setColor(0, Vec4f(0.2f, 0.9f, 0.4f, 1.0f));
  Vrell::Game::renderGame2dPass(renderer, game);
  const auto drawn = std::find_if(renderer.recorder.texts.begin(), renderer.recorder.texts.end(),
                                  [&](const DrawnText &t) { return t.text == text; });
  ASSERT_NE(drawn, renderer.recorder.texts.end());
  // The expected y is 750 - 128 - 60 = 562, which is 46 below the 608 that the geometry tests use
  // as the minimap's lower edge.
  EXPECT_EQ(std::make_pair(drawn->x, drawn->y), std::make_pair(10.0f, 750.0f - 128 - 60));
  EXPECT_EQ(drawn->color, Vec4f(0.2f, 0.9f, 0.4f, 1.0f)) << "the display colour";
  EXPECT_EQ(drawn->font, &coreData.menuFont);
}

TEST(HudGeometry, TheMinimapPutsRowZeroAtTheTopAndAddsTheUnitSizeUnscaled) {
  // The frame's top is 608 + 128 = 736, and y falls as rows grow. A map cell is halved to a
  // surface cell: (6, 8) becomes (3, 4), so x = 10 + 3 x 2 = 16 and y = 736 - 4 x 4 = 720. The
  // unit's size is added to the width as it is, 2 + 1 = 3, but scaled in the height, 1 x 4 = 4.
  const Hud::MinimapFrame frame{10, 608, 128, 128, 2.0f, 4.0f};
  struct Case {
    Vec2i cell;
    int size;
    Hud::Quad quad;
  } cases[] = {
      {{0, 0}, 2, {10, 736, 10 + 2 + 2, 736 - 2 * 4}},
      {{1, 1}, 1, {10, 736, 13, 732}},  // half cells: still surface cell (0, 0)
      {{6, 8}, 1, {16, 720, 19, 716}},
  };
  for (const Case &c : cases) {
    const Hud::Quad q = Hud::unitQuad(frame, c.cell, c.size);
    EXPECT_EQ(std::vector<float>({q.x0, q.y0, q.x1, q.y1}),
              std::vector<float>({c.quad.x0, c.quad.y0, c.quad.x1, c.quad.y1}))
        << c.cell.x << "," << c.cell.y;
  }
  // The marker starts at the same corner as a unit on that cell and is 2.5 wide and 2 high, the
  // numbers the unit's formula gives for a size of 0.5.
  const Hud::Quad marker = Hud::markerQuad(frame, Vec2i(6, 8));
  EXPECT_EQ(std::vector<float>({marker.x0, marker.y0, marker.x1, marker.y1}),
            std::vector<float>({16, 720, 18.5f, 718}));
}

TEST(HudGeometry, AnAttackMarkerShrinksAndFadesAsItAgesAndIsNotDrawnBeforeItAged) {
  const Hud::MinimapFrame frame{10, 608, 128, 128, 2.0f, 4.0f};
  using Shared::Graphics::Vec2f;
  // Cell (20, 40) is surface cell (10, 20): (10 + 10 x 2, 736 - 20 x 4).
  EXPECT_EQ(Hud::minimapPoint(frame, Vec2f(20, 40)), Vec2f(30, 656));
  // An odd position keeps its half cell here, unlike in the unit quads: 21 / 2 = 10.5 gives x = 10
  // + 21 = 31, and 41 / 2 = 20.5 gives y = 736 - 82 = 654.
  EXPECT_EQ(Hud::minimapPoint(frame, Vec2f(21, 41)), Vec2f(31, 654)) << "no rounding to cells";

  // The radii follow 5 x size / age: 5 x 1 / 0.5 = 10, 5 x 1 / 1 = 5 and 5 x 2 / 0.25 = 40. The
  // marker thus starts large and shrinks as its age nears 1.
  struct Case {
    int size;
    float age;
    float radius;
  } cases[] = {{1, 0.5f, 10.0f}, {1, 1.0f, 5.0f}, {2, 0.25f, 40.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << c.age);
    const std::optional<Hud::AttackMarker> marker =
        Hud::attackMarker(frame, Vec2f(20, 40), c.size, c.age);
    ASSERT_TRUE(marker.has_value());
    const float r = c.radius;
    const Vec2f low(30 - r, 656 - r), high(30 - r, 656 + r), highR(30 + r, 656 + r),
        lowR(30 + r, 656 - r), centre(30, 656);
    // Four triangles fill the square around the point, each ending in the centre. The centre is
    // therefore vertex 2, 5, 8 and 11, which isAttackMarkerCentre has to agree with for the right
    // vertices to get the centre's colour.
    EXPECT_EQ(std::vector<Vec2f>(marker->vertices.begin(), marker->vertices.end()),
              (std::vector<Vec2f>{low, high, centre, highR, high, centre, highR, lowR, centre, lowR,
                                  low, centre}));
    for (int v = 0; v < 12; ++v) {
      EXPECT_EQ(Hud::isAttackMarkerCentre(v), marker->vertices[v] == centre) << v;
    }
    EXPECT_EQ(marker->centreColor, Vec4f(1, 1, 0, 0.8f));
    // Only the edge fades: its alpha is 0.005 at age 0.5 and 0 at age 1, while the centre keeps
    // 0.8 throughout.
    EXPECT_FLOAT_EQ(marker->edgeColor.w, (1.0f - c.age) * 0.01f);
  }
  // The radius divides by the age, so an age of zero or less has no usable radius and yields no
  // marker.
  EXPECT_FALSE(Hud::attackMarker(frame, Vec2f(20, 40), 1, 0.0f)) << "a radius without bound";
  EXPECT_FALSE(Hud::attackMarker(frame, Vec2f(20, 40), 1, -0.1f));
}

TEST(HudGeometry, TheViewConeReachesTwentyUnitsEitherSideOfTheViewTruncatedTowardsZero) {
  const Hud::MinimapFrame frame{10, 608, 128, 128, 1.0f, 1.0f};
  // 20 sin(36 degrees) = 11.76 and 20 cos(36 degrees) = 16.18.
  const Hud::Cone ahead = Hud::cameraCone(frame, 64.0f, 64.0f, 0.0f, 128, 128);
  // At a scale of 1 the camera at (64, 64) lands on x = 10 + 64 and y = 736 - 64. The offsets are
  // truncated before they are added: 74 - 11 = 63, whereas truncating the sum 74 - 11.76 = 62.24
  // would give 62.
  EXPECT_EQ(ahead.apex, Vec2i(74, 672));
  EXPECT_EQ(ahead.left, Vec2i(74 - 11, 672 + 16));
  EXPECT_EQ(ahead.right, Vec2i(74 + 11, 672 + 16));
  // Turning by 90 degrees swaps the two offsets: the 16 now runs along x and the 11 along y, with
  // the left edge above the right one.
  const Hud::Cone east = Hud::cameraCone(frame, 32.0f, 96.0f, 90.0f, 128, 128);
  EXPECT_EQ(east.apex, Vec2i(42, 640));
  EXPECT_EQ(east.left, Vec2i(42 + 16, 640 + 11));
  EXPECT_EQ(east.right, Vec2i(42 + 16, 640 - 11));
}

TEST(HudGeometry, ResourceTextsWarningColoursAndRows) {
  using Vrell::Game::rcConsumable;
  using Vrell::Game::rcStatic;
  using Vrell::Game::rcTech;
  // The class decides the form: a static resource shows its amount alone, a tech resource adds the
  // store, and a consumable also adds the balance. The plus sign is written for positive balances
  // only, so zero appears as (0).
  EXPECT_EQ(Hud::resourceText(rcStatic, 7, 50, 3), "7");
  EXPECT_EQ(Hud::resourceText(rcTech, 120, 500, -4), "120/500");
  EXPECT_EQ(Hud::resourceText(rcConsumable, 30, 60, 5), "30/60(+5)");
  EXPECT_EQ(Hud::resourceText(rcConsumable, 30, 60, -5), "30/60(-5)");
  EXPECT_EQ(Hud::resourceText(rcConsumable, 30, 60, 0), "30/60(0)");

  const Vec4f yellow(1, 1, 0, 1);
  const Vec4f orange(1, 0.7f, 0, 1);
  const Vec4f red(1, 0, 0, 1);
  // The colour depends on how long the amount lasts at the current loss: 100 / 25 = 4 seconds is
  // yellow, 100 / 40 = 2.5 is orange and 100 / 101, under one second, is red. Second 11 gives no
  // colour where second 10 does, and other classes give none even at a loss that turns a
  // consumable red.
  struct Case {
    Vrell::Game::ResourceClass resourceClass;
    int amount;
    int balance;
    long long second;
    std::optional<Vec4f> color;
  } cases[] = {
      {rcConsumable, 100, -25, 10, yellow},       {rcConsumable, 100, -25, 11, std::nullopt},
      {rcConsumable, 100, -40, 10, orange},       {rcConsumable, 100, -101, 10, red},
      {rcConsumable, 100, -20, 10, std::nullopt},  // 5 seconds left exactly
      {rcTech, 100, -101, 10, std::nullopt},      {rcStatic, 0, -1, 10, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Hud::resourceWarningColor(c.resourceClass, c.amount, c.balance, c.second), c.color)
        << c.amount << " " << c.balance << " " << c.second;
  }
  // Slots are 100 apart from x = 200, six to a row, and each row lies 30 lower. Slot 5 is at 200 +
  // 500 = 700, and slot 6 wraps to x = 200 at 750 - 60 = 690.
  EXPECT_EQ(Hud::resourceSlot(0, 750), Vec2i(200, 720));
  EXPECT_EQ(Hud::resourceSlot(5, 750), Vec2i(700, 720));
  EXPECT_EQ(Hud::resourceSlot(6, 750), Vec2i(200, 690)) << "the seventh starts a second row";
}

// The resource bar of the local player's faction "red" of the fixture tree: of its resources
// crystal costs nothing of red's, housing is not displayed, and food (consumable), ore (tech) and
// timber (tileset) are shown in the tree's order.
class ResourceBarFixture : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    KorvaneTest::registeredGameSettings().setString(
        "UserData_Root", KorvaneTest::scratchDir() + "resource-bar-user/", true);
    Vrell::Game::Logger::getInstance().setFile(KorvaneTest::scratchDir() + "resource-bar.log");
    const std::string root = TechDataTest::freshDataRoot("resource-bar");
    KorvaneTest::setPathCache("data", root);
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    // Loaded as a server would, without sounds, images or team textures.
    Shared::Platform::RuntimeFlags::headless = true;
    tree = std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{root + "techs"});
    Shared::Util::Checksum checksum;
    Vrell::Game::LoadedFileList files;
    tree->loadTech("brightmoor", {"red"}, &checksum, files);
    red.init(tree->getTypeByName("red"), Vrell::Game::ctHuman, tree.get(), &game, 0, 0, 0, true,
             true, nullptr);
    // The flag is global and is needed only while the tree and the faction are set up, so it is
    // cleared before anything is drawn.
    Shared::Platform::RuntimeFlags::headless = false;
    game.fakeWorld->useTechTree(tree.get());
    game.fakeWorld->addFaction(&red);
    game.fakeWorld->setThisFactionIndex(0);
  }
  void TearDown() override {
    // The world belongs to the base fixture and outlives the tree and the faction, which are
    // members of this class. It has to let go of both here, or it would keep pointers to destroyed
    // objects.
    game.fakeWorld->clearFactions();
    game.fakeWorld->forgetTechTree();
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
    HudFixture::TearDown();
  }
  const Vrell::Game::ResourceType *type(const char *name) { return tree->getResourceType(name); }

  // Declared before the faction, so it is destroyed after it: red was initialised with pointers to
  // this tree and to a type in it.
  std::unique_ptr<Vrell::Game::TechTree> tree;
  Vrell::Game::Faction red;
};

TEST_F(ResourceBarFixture, ShowsTheCostedDisplayedResourcesWithTheirStoresAndBalances) {
  red.addStore(red.getType()->getUnitType("hall"));
  red.setResourceBalance(type("food"), 3);
  const Vec4f panel(0.6f, 0.7f, 0.8f, 1.0f);
  game.getGui()->getDisplay()->setColor(0, panel);
  renderer.renderResourceBar();

  const struct {
    const char *text;
    // The icon's left edge, one slot of 100 per resource. The text begins 20 further right, past
    // the 16 wide icon. Food is the one consumable, so only its text carries the balance set
    // above.
    float x;
  } shown[] = {{"20/0(+3)", 200}, {"500/1000", 300}, {"300/800", 400}};
  ASSERT_EQ(rec().texts.size(), 3u) << "no shadows in a colour of alpha 1";
  ASSERT_EQ(rec().primitives.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(shown[i].text);
    EXPECT_EQ(rec().texts[i].text, shown[i].text);
    EXPECT_EQ(std::make_pair(rec().texts[i].x, rec().texts[i].y),
              std::make_pair(shown[i].x + 20, 720.0f));
    EXPECT_EQ(rec().texts[i].color, panel);
    EXPECT_EQ(rec().texts[i].font, &coreData.displaySmall);
    const Primitive &icon = rec().primitives[i];
    EXPECT_EQ(
        corners(icon),
        (std::vector<std::pair<float, float>>{
            {shown[i].x, 720}, {shown[i].x, 736}, {shown[i].x + 16, 720}, {shown[i].x + 16, 736}}));
    EXPECT_EQ(icon.vertices[0].color, Vec4f(1, 1, 1, 1)) << "no warning: a white icon";
  }
  EXPECT_TRUE(rec().balanced());

  rec().clear();
  // The world holds a single faction, at index 0, so index 1 names none and the bar must draw
  // nothing instead of reading past the end.
  game.fakeWorld->setThisFactionIndex(1);
  renderer.renderResourceBar();
  EXPECT_TRUE(rec().texts.empty()) << "no faction of that index";
}

TEST_F(HudFixture, TheCommandPanelPlacesItsCellsAndDrawsTheChosenOneLargerOnTop) {
  Shared::Graphics::Gl::Texture2DGl portrait, a, b, c;
  Vrell::Game::Display &display = *game.getGui()->getDisplay();
  display.setUpImage(5, &portrait);
  display.setDownImage(0, &a);
  display.setDownImage(5, &b);
  display.setDownImage(6, &c);
  display.setDownLighted(5, false);
  display.setDownLighted(6, false);
  display.setDownSelectedPos(5);
  display.setTitle("Knight");
  renderer.renderDisplayPanel();

  // One portrait, the three command cells, and the chosen cell a second time.
  ASSERT_EQ(rec().primitives.size(), 5u);
  // Up cell 5 of 4 per side, 32 each: column 1, row 1, from the panel's top (250 + 480).
  EXPECT_EQ(rec().primitives[0].texture, &portrait);
  EXPECT_EQ(corners(rec().primitives[0])[1], std::make_pair(832.0f, 666.0f));
  const struct {
    const Shared::Graphics::Texture *texture;
    float x;
    float y;
    float size;
    float grey;
  } down[] = {{&a, 800, 506, 32, 1.0f},
              {&b, 829, 471, 38, 0.3f},
              {&c, 864, 474, 32, 0.3f},
              {&b, 829, 471, 38, 0.3f}};
  for (int i = 0; i < 4; ++i) {
    const Primitive &p = rec().primitives[i + 1];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.texture, down[i].texture);
    EXPECT_EQ(corners(p)[1], std::make_pair(down[i].x, down[i].y));
    EXPECT_EQ(corners(p)[2].first - corners(p)[1].first, down[i].size);
    EXPECT_EQ(p.vertices[0].color.x, down[i].grey);
  }
  EXPECT_EQ(rec().primitives[4].vertices[0].color.x, 0.3f) << "in the colour the cells left";

  // A panel grown to 5 portraits per side of 25: cell 7 is column 2 of row 1.
  display.setUpImage(16, nullptr);
  // Cell 16, named just above, is the first outside a grid of 4 by 4, so the panel grows even
  // though its image is null. Clearing cell 5 leaves the portrait at cell 7 as the first
  // primitive.
  display.setUpImage(5, nullptr);
  display.setUpImage(7, &portrait);
  rec().clear();
  renderer.renderDisplayPanel();
  ASSERT_EQ(rec().primitives.at(0).texture, &portrait);
  // Each cell is now 25 wide: x = 800 + 2 x 25 = 850, and the lower edge is 730 - 2 x 25 = 680.
  EXPECT_EQ(corners(rec().primitives[0])[1], std::make_pair(850.0f, 680.0f));
  EXPECT_EQ(corners(rec().primitives[0])[2], std::make_pair(875.0f, 705.0f));
}

TEST_F(HudFixture, ThePanelsTextsAndBarStandAtTheirPlacesInTheDisplayColour) {
  Vrell::Game::Display &display = *game.getGui()->getDisplay();
  display.setColor(0, Vec4f(0.9f, 0.8f, 0.1f, 0.7f));
  display.setInfoText("info");
  display.setTitle("Knight");
  display.setText("Hp 10");
  display.setProgressBar(30);
  renderer.renderDisplayPanel();
  ASSERT_EQ(rec().texts.size(), 4u) << "no shadow at 0.7, and the bar's label";
  const struct {
    const char *text;
    float x;
    float y;
  } expected[] = {{"Info", 800, 378}, {"Knight", 840, 710}, {"Hp 10", 799, 674}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rec().texts[i].text, expected[i].text);
    EXPECT_EQ(std::make_pair(rec().texts[i].x, rec().texts[i].y),
              std::make_pair(expected[i].x, expected[i].y));
    // The display colour's alpha of 0.7 does not reach these texts, which are drawn opaque. The
    // first one is also capitalised, from "info" to "Info".
    EXPECT_EQ(rec().texts[i].color, Vec4f(0.9f, 0.8f, 0.1f, 1.0f));
    EXPECT_EQ(rec().texts[i].font, &coreData.display);
  }
  EXPECT_EQ(rec().texts[3].text, "30%");
  EXPECT_EQ(rec().texts[3].font, &coreData.displaySmall);
  EXPECT_EQ(corners(rec().primitives.at(0))[0], std::make_pair(800.0f, 680.0f));
  // An index beyond the colours must end in an error and not in a read past them. This comes last
  // because the error breaks off the panel's drawing.
  display.setCurrentColor(9);
  EXPECT_EQ(
      RendererTest::withoutTrace(KorvaneTest::errorOf([&] { renderer.renderDisplayPanel(); })),
      "currentColor >= colorCount");
}

TEST_F(HudFixture, MarkersInViewShowTheirIconAndTheirNoteUnderTheMouseToTheirTeamOnly) {
  KorvaneTest::FakeFaction local;
  game.fakeWorld->addFaction(&local);
  // Takes the faction out of the world on every way out, including the early return of a failed
  // ASSERT. It is declared after the faction and so runs before the faction is destroyed, while
  // the fixture's world lives on.
  struct Forget {
    KorvaneTest::FakeWorld *world;
    ~Forget() { world->clearFactions(); }
  } forget{game.fakeWorld};
  game.fakeWorld->setThisFactionIndex(0);
  // A marker as the HUD reads it: its cell, owner, player, note and remaining life.
  auto marker = [](Vec2i cell, const Vrell::Game::Faction *faction, int factionIndex,
                   int playerIndex, const std::string &note, int aliveCount) {
    MarkedCell made(cell, factionIndex, note, playerIndex);
    made.faction = faction;
    made.aliveCount = aliveCount;
    return made;
  };
  // Each marker tests one rule: no owner at all is shown to everybody, the local team's is shown,
  // and one of faction index 1 is not. The fourth has a screen position but lies outside the
  // view's cells.
  MarkedCell script = marker(Vec2i(10, 20), nullptr, -1, -1, "ford", 100);
  MarkedCell own = marker(Vec2i(30, 40), &local, 0, 0, "", 100);
  MarkedCell stranger = marker(Vec2i(50, 60), nullptr, 1, 1, "theirs", 100);
  MarkedCell outOfView = marker(Vec2i(70, 80), nullptr, -1, -1, "far", 100);
  // The keys are surface cells, half the marker's own cell: (10, 20) is stored under (5, 10). The
  // view's cells and the screen positions below use the same keys.
  state.markers = {{Vec2i(5, 10), script},
                   {Vec2i(15, 20), own},
                   {Vec2i(25, 30), stranger},
                   {Vec2i(35, 40), outOfView}};
  MarkedCell unprojected = marker(Vec2i(90, 90), nullptr, -1, -1, "new", 100);
  // In view but without a screen position, so there is nowhere to draw it and it must be skipped.
  state.markers[Vec2i(45, 45)] = unprojected;
  renderer.setViewSurfaceCells({Vec2i(5, 10), Vec2i(15, 20), Vec2i(25, 30), Vec2i(45, 45)});
  renderer.setMarkedCellScreenPosition(Vec2i(5, 10), Vec3f(300, 200, 0.5f));
  renderer.setMarkedCellScreenPosition(Vec2i(15, 20), Vec3f(400, 100, 0.5f));
  renderer.setMarkedCellScreenPosition(Vec2i(25, 30), Vec3f(500, 100, 0.5f));
  renderer.setMarkedCellScreenPosition(Vec2i(35, 40), Vec3f(600, 100, 0.5f));

  renderer.renderMarkedCells(false, -1, -1);
  ASSERT_EQ(rec().primitives.size(), 2u)
      << "the script's marker and the own team's; not the one out of view, nor the one placed "
         "since the view's cells were collected";
  EXPECT_EQ(rec().primitives[0].texture, &state.marker);
  // The icon starts 10 above the projected point: y runs from 200 + 10 = 210 to 210 + 24 = 234.
  EXPECT_EQ(corners(rec().primitives[0]),
            (std::vector<std::pair<float, float>>{{300, 234}, {300, 210}, {316, 234}, {316, 210}}));
  EXPECT_EQ(rec().primitives[0].vertices[0].color, Vec4f(1, 0, 1, 0.8f)) << "magenta";

  rec().clear();
  renderer.renderMarkedCells(true, 305, 215);
  ASSERT_EQ(rec().texts.size(), 2u) << "the note with its shadow";
  EXPECT_EQ(rec().texts[1].text, "ford");
  EXPECT_EQ(std::make_pair(rec().texts[1].x, rec().texts[1].y), std::make_pair(300.0f, 200.0f));
  rec().clear();
  // One unit under the icon's lower edge at 210. The mouse has to be over the icon itself, not
  // over the projected point at y = 200.
  renderer.renderMarkedCells(true, 305, 209);
  EXPECT_TRUE(rec().texts.empty()) << "below the icon";
}

TEST_F(HudFixture, TheSelectionBoxIsAGreenLoopWhileSelectingOutsideRecordMode) {
  renderer.renderSelectionBox();
  EXPECT_TRUE(rec().primitives.empty());
  game.getGui()->setSelectionBox(true, Vec2i(100, 200), Vec2i(300, 50));
  renderer.renderSelectionBox();
  ASSERT_EQ(rec().primitives.size(), 1u);
  EXPECT_EQ(rec().primitives[0].mode, static_cast<GLenum>(GL_LINE_LOOP));
  // The corners run round the box, not in strip order, because a line loop joins each vertex to
  // the next and the last to the first.
  EXPECT_EQ(corners(rec().primitives[0]),
            (std::vector<std::pair<float, float>>{{100, 200}, {300, 200}, {300, 50}, {100, 50}}));
  EXPECT_EQ(rec().primitives[0].vertices[0].color, Vec4f(0, 1, 0, 1));
  rec().clear();
  KorvaneTest::overrideGameSettings({{"RecordMode", "true"}});
  renderer.renderSelectionBox();
  // The settings are shared with other tests, so the override is undone straight after the draw.
  KorvaneTest::overrideGameSettings({{"RecordMode", "false"}});
  EXPECT_TRUE(rec().primitives.empty());
}

TEST_F(HudFixture, TheCursorBrightensWhileAPositionIsAwaitedAndItsOutlinePulses) {
  // The cases fit a tip alpha of 0.8 + |2 x phase - 100| / 200 x (1 + bright). Phase 25 gives 0.8
  // + 0.25 = 1.05, and phase 75 at full brightness gives 0.8 + 0.25 x 2 = 1.3. The pulse is
  // weakest at phase 50, and values above 1 reach the vertices unclamped.
  struct Case {
    int phase;
    float bright;
    float fillRed;
    float tipAlpha;
  } cases[] = {{0, 0.0f, 0.4f, 1.3f},
               {50, 0.0f, 0.4f, 0.8f},
               {0, 1.0f, 0.8f, 1.8f},
               {75, 1.0f, 0.8f, 1.3f},
               {25, 0.0f, 0.4f, 1.05f}};
  for (const Case &c : cases) {
    rec().clear();
    renderer.renderMouse2d(100, 200, c.phase, c.bright);
    ASSERT_EQ(rec().primitives.size(), 2u);
    SCOPED_TRACE(testing::Message() << c.phase << " " << c.bright);
    EXPECT_EQ(corners(rec().primitives[0]),
              (std::vector<std::pair<float, float>>{{100, 200}, {120, 190}, {110, 180}}));
    EXPECT_FLOAT_EQ(rec().primitives[0].vertices[0].color.x, c.fillRed);
    EXPECT_FLOAT_EQ(rec().primitives[1].vertices[0].color.w, c.tipAlpha);
    EXPECT_FLOAT_EQ(rec().primitives[1].vertices[1].color.w, c.tipAlpha - 0.4f);
  }
}

TEST_F(HudFixture, TheFrameRateShowsOnlyWithTheDebugDisplay) {
  renderer.renderFPSWhenEnabled(42);
  EXPECT_TRUE(rec().texts.empty());
  renderer.setDebugDisplayOn(true);
  renderer.renderFPSWhenEnabled(42);
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(rec().texts[0].text, "FPS: 42");
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y), std::make_pair(10.0f, 10.0f));
}

TEST_F(HudFixture, TheHudImageCoversTheScreenUnlessTheMatchHasNone) {
  renderer.renderHud();
  ASSERT_EQ(rec().primitives.size(), 1u);
  EXPECT_EQ(rec().primitives[0].texture, &state.hud);
  EXPECT_EQ(corners(rec().primitives[0])[2], std::make_pair(1000.0f, 750.0f));
  rec().clear();
  // Without a match there is no state to ask for a texture, so the routine has to return before it
  // draws.
  renderer.game = nullptr;
  renderer.renderHud();
  EXPECT_TRUE(rec().primitives.empty());
}

}  // namespace
