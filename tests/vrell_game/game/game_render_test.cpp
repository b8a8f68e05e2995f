// One frame of a running match as the renderer is asked for it: the 3D pass's steps, the 2D
// pass in and out of photo mode, the match's boxes, the first frame, the key set-up drawn in
// place of the match, the debug statistics and the headless server's dump.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "game/game.h"
#include "game/game_hud_state.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "match_kit/tech_type_builder.h"
#include "menu/main_menu.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "util/system_flags.h"
#include "vrell_game/menu/menu_fixture.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace {

using Shared::Graphics::Vec2i;
using Vrell::Game::GameCamera;
using Vrell::Game::GraphicMessageBox;
using Vrell::Game::Renderer;
using Steps = std::vector<std::string>;

// Notes every step of both passes that the match asks for, and draws nothing.
class PassRecorder : public KorvaneTest::RecordingRenderer {
 public:
  // A step is only noted and the renderer's own method does not run. The two overrides below that
  // also call Renderer, setLastRenderFps and setInGameMenu, are the ones that still change the
  // renderer's state.
  void reset3d() override { steps.push_back("reset3d"); }
  void loadGameCameraMatrix() override { steps.push_back("loadGameCameraMatrix"); }
  void computeVisibleQuad() override { steps.push_back("computeVisibleQuad"); }
  void setupLighting() override { steps.push_back("setupLighting"); }
  void renderShadowsToTexture() override { steps.push_back("renderShadowsToTexture"); }
  void clearBuffers() override { steps.push_back("clearBuffers"); }
  void renderSurface() override { steps.push_back("renderSurface"); }
  void renderSelectionEffects() override { steps.push_back("renderSelectionEffects"); }
  // The text noted is not the method's name here, nor in renderMorphRings and renderTeamPlates.
  // The expected lists compare the text, so a change to it has to be made in both places.
  void renderTeamRings() override { steps.push_back("renderFactionColorCircles"); }
  void renderScriptHighlights(
      const std::map<int, Vrell::Game::UnitHighlightInfo> &highlights) override {
    // The size goes into the step so that a test sees the match's highlights arrive, not merely
    // that the call was made.
    steps.push_back("renderHighlightedUnits " + std::to_string(highlights.size()));
  }
  void renderMorphRings() override { steps.push_back("renderMorphFootprints"); }
  void renderUnits() override { steps.push_back("renderUnits"); }
  void renderTeamPlates() override { steps.push_back("renderFactionColorMarkers"); }
  void renderObjects() override { steps.push_back("renderObjects"); }
  void renderWater() override { steps.push_back("renderWater"); }
  void renderWaterSplashes() override { steps.push_back("renderWaterSplashes"); }
  void renderParticleManager(Shared::Graphics::ResourceScope rs) override {
    steps.push_back("renderParticleManager " + std::to_string(rs));
  }
  void renderMouse3d() override { steps.push_back("renderMouse3d"); }
  void renderUnitsToBuild() override { steps.push_back("renderUnitsToBuild"); }
  void setLastRenderFps(int fps) override {
    steps.push_back("setLastRenderFps " + std::to_string(fps));
    // The qualified call reaches the renderer's own version; an unqualified one would come back to
    // this override and recurse without end.
    Renderer::setLastRenderFps(fps);
  }
  void swapBuffers() override { steps.push_back("swap"); }
  void setInGameMenu(Vrell::Game::MainMenu *menu) override {
    steps.push_back(menu == nullptr ? "in-game menu cleared" : "in-game menu set");
    Renderer::setInGameMenu(menu);
  }

  void reset2d() override { steps.push_back("reset2d"); }
  void renderHud() override { steps.push_back("hud"); }
  void renderDisplayPanel() override { steps.push_back("panel"); }
  void renderMinimap() override { steps.push_back("minimap"); }
  // One method serves two passes, told apart by the flag. The position is written out for the
  // notes alone, as in "notes 300,420"; the other pass is plain "markers".
  void renderMarkedCells(bool notePass, int x, int y) override {
    steps.push_back(notePass ? "notes " + std::to_string(x) + "," + std::to_string(y) : "markers");
  }
  void renderSelectionBox() override { steps.push_back("selection box"); }
  void renderHighlightedCellsOnMinimap() override { steps.push_back("highlights"); }
  void renderMessageBox(const GraphicMessageBox *box) override {
    steps.push_back("box " + box->getHeader());
  }
  void renderPopupMenu(const Vrell::Game::PopupMenu *menu) override {
    // A menu that is hidden or disabled leaves no step, even though the match asked for it. A test
    // that expects a menu therefore has to set both flags first.
    if (menu->getVisible() && menu->getEnabled()) steps.push_back("menu " + menu->getHeader());
  }
  void renderChatManager(const Vrell::Game::ChatManager *) override { steps.push_back("chat"); }
  void renderClock() override { steps.push_back("clock"); }
  void renderResourceBar() override { steps.push_back("resources"); }
  void renderConsole(const Vrell::Game::Console *, bool full, bool, int) override {
    steps.push_back(full ? "full console" : "console");
  }
  // The brightness is reduced to whether it is above zero, so the tests do not depend on its exact
  // value.
  void renderMouse2d(int x, int y, int, float bright) override {
    steps.push_back("mouse " + std::to_string(x) + "," + std::to_string(y) +
                    (bright > 0.0f ? " bright" : ""));
  }

  // The steps from the first of the name on, up to and without the next one of the other name.
  Steps between(const std::string &first, const std::string &end) const {
    Steps out;
    bool on = false;
    for (const std::string &step : steps) {
      if (step == first) on = true;
      if (on && step == end && !out.empty()) break;
      if (on) out.push_back(step);
    }
    return out;
  }

  // Steps pile up in call order across frames and set-up calls, so a test clears them just before
  // the part it measures.
  Steps steps;
};

// The match with the fields the tests set directly.
class RenderGame : public KorvaneTest::FakeGame {
 public:
  using Game::disconnectPlayerConfirmMessageBox;
  using Game::lastMaxUnitCalcTime;
  using Game::masterserverMode;
  using Game::mouseCellPos;
  using Game::photoModeEnabled;
  using Game::showFullConsole;
  using KorvaneTest::FakeGame::FakeGame;
  // The pointer is held twice in the match, as separate coordinates and as the last position. Both
  // are set here so that no reader of either one sees a stale place.
  void setMouse(int x, int y) {
    mouseX = x;
    mouseY = y;
    lastMousePos = Vec2i(x, y);
  }
};

// Puts the recorder in place of the renderer for the length of one test and keeps at most one
// match. What SetUp changes outside the fixture has to be undone in TearDown, because the
// renderer's instance and the headless flag are shared by all tests of the process.
class GameRenderTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    // The window's size in the settings and the size given to the metrics have to agree, so 1000
    // by 750 stands in both calls.
    KorvaneTest::overrideWindowSettings("1000", "750");
    Vrell::Game::Metrics::reload(1000, 750);
    // Taken before the flag is overwritten, since TearDown puts this value back.
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    // Texts and OpenGL draw nothing: the recorder sees the steps alone.
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&recorder);
  }
  void TearDown() override {
    // The match goes first, while the recorder is still the renderer's instance, so anything its
    // destructor asks of the renderer reaches a live object.
    game.reset();
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
  }
  // Replaces the fixture's match and returns the new one. The new match is fully built before the
  // assignment destroys the old one, so for a moment both exist. References from an earlier call
  // dangle afterwards; a test that calls this in a loop takes the reference anew each time round.
  RenderGame &newGame(const Vrell::Game::GameSettings &settings = Vrell::Game::GameSettings()) {
    game = std::make_unique<RenderGame>(settings);
    // The recorder holds a plain pointer to the match, so it has to be pointed at the new one
    // before a frame is asked for.
    recorder.setGame(game.get());
    return *game;
  }

  PassRecorder recorder;
  std::unique_ptr<RenderGame> game;
  // The flag's value from before the test, kept for TearDown.
  bool wasHeadless = false;
};

TEST_F(GameRenderTest, TheThreeDPassRunsItsStepsInOrderWithTheTeamColourBits) {
  RenderGame &match = newGame();
  // One highlight, which is where the 1 in "renderHighlightedUnits 1" comes from.
  match.addUnitHighlight(4, 1.0f, 0.1f, Shared::Graphics::Vec4f(1, 0, 0, 1));
  // The renderer's shadows follow the last whole second's frames, not those of the second begun.
  match.setRenderFps(7);
  // The tick closes the second with 7 frames. The 3 set afterwards belongs to the second just
  // begun, so each pass below has to report "setLastRenderFps 7".
  match.tick();
  match.setRenderFps(3);
  // The mode is read as two bits: 1 adds the circles before the units, 2 adds the markers after
  // them. Mode 0 has neither, mode 1 the circles, mode 2 the markers and mode 3 both.
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    recorder.steps.clear();
    match.render3d();
    Steps expected = {"reset3d",       "loadGameCameraMatrix",   "computeVisibleQuad",
                      "setupLighting", "renderShadowsToTexture", "clearBuffers",
                      "renderSurface", "renderSelectionEffects"};
    if ((mode & 1) != 0) expected.push_back("renderFactionColorCircles");
    expected.insert(expected.end(),
                    {"renderHighlightedUnits 1", "renderMorphFootprints", "renderUnits"});
    if ((mode & 2) != 0) expected.push_back("renderFactionColorMarkers");
    expected.insert(expected.end(), {"renderObjects", "renderWater", "renderWaterSplashes",
                                     "renderParticleManager 2", "renderMouse3d",
                                     "renderUnitsToBuild", "setLastRenderFps 7"});
    EXPECT_EQ(recorder.steps, expected);
    // Cycled after the check, so the match's own mode keeps pace with the loop's counter.
    match.cycleRenderExtraTeamColor();
  }
  // Four cycles from 0 come round to 0 again.
  EXPECT_EQ(match.getTeamColorMarkerMode(), 0);
}

TEST_F(GameRenderTest, PhotoModeLeavesOutTheHudMinimapClockResourcesAndConsoleOnly) {
  RenderGame &match = newGame();
  match.setMouse(300, 420);
  // The header names the menu in the steps, and the recorder notes a menu only when it is both
  // enabled and visible.
  match.getPopupMenu()->setHeader("game");
  match.getPopupMenu()->setEnabled(true);
  match.getPopupMenu()->setVisible(true);
  match.getConfirmMessageBox()->setHeader("quit");
  match.getConfirmMessageBox()->setEnabled(true);
  // The chat before the boxes and menus, which nothing may cover.
  const Steps interface = {"panel",      "markers", "notes 300,420", "selection box",
                           "highlights", "chat",    "box quit",      "menu game"};

  recorder.steps.clear();
  match.render2d();
  Steps expected = {"reset2d", "hud", "panel", "minimap"};
  // The first entry, "panel", is skipped because the usual frame draws it before the minimap, and
  // the list above already has it. In photo mode nothing comes between the panel and the markers,
  // so there the whole list is used.
  expected.insert(expected.end(), interface.begin() + 1, interface.end());
  expected.insert(expected.end(), {"clock", "resources", "console", "mouse 300,420"});
  EXPECT_EQ(recorder.steps, expected);

  match.photoModeEnabled = true;
  // The second frame differs in two ways, photo mode and a position being picked. That is why its
  // pointer step gains "bright" while the first frame's has none.
  match.getGui()->setSelectingPos(true);
  recorder.steps.clear();
  match.render2d();
  expected = {"reset2d"};
  expected.insert(expected.end(), interface.begin(), interface.end());
  expected.push_back("mouse 300,420 bright");
  EXPECT_EQ(recorder.steps, expected);
}

TEST_F(GameRenderTest, TheBoxesComeInTheirOrderAndTheScriptBoxNeverWithTheDisplayText) {
  RenderGame &match = newGame();
  Vrell::Game::ScriptManager *script = match.getScriptManager();
  // The text is set before any box is enabled, and the checks on the HUD state below follow when
  // it may show: only once no script message is pending.
  script->DisplayFormattedText("Hold the ford", {});
  struct Box {
    GraphicMessageBox *box;
    const char *header;
  } boxes[] = {{match.getErrorMessageBox(), "error"},
               {match.getConfirmMessageBox(), "confirm"},
               {match.getDisconnectPlayerConfirmMessageBox(), "disconnect"},
               {match.getSwitchTeamConfirmMessageBox(), "switch"}};
  for (const Box &b : boxes) {
    b.box->setHeader(b.header);
    b.box->setEnabled(true);
  }
  // The header is a key of the scenario's texts, which has none of them.
  script->showMessage("A raft comes", "script");
  // Draws one frame and keeps the steps that start with "box ". Searching backwards from position
  // 0 can match only at the very start, so "box quit" would be kept and "selection box" is not.
  const auto drawnBoxes = [&] {
    recorder.steps.clear();
    match.render2d();
    Steps out;
    for (const std::string &step : recorder.steps) {
      if (step.rfind("box ", 0) == 0) out.push_back(step);
    }
    return out;
  };
  const Vrell::Game::GameHudState &hud = *match.getHudState();
  // The drawing order is not the order of the array above, which runs error, confirm, disconnect,
  // switch. A later box is drawn over an earlier one, so the order matters where they overlap.
  EXPECT_EQ(drawnBoxes(), (Steps{"box switch", "box disconnect", "box error", "box confirm"}))
      << "the script box waits while the match's own boxes show";
  EXPECT_EQ(hud.getScriptDisplayText(), "");

  // The disconnect box stays enabled on purpose: the script box appears beside it, so that box
  // alone does not hold the script's message back.
  match.getErrorMessageBox()->setEnabled(false);
  match.getConfirmMessageBox()->setEnabled(false);
  match.getSwitchTeamConfirmMessageBox()->setEnabled(false);
  EXPECT_EQ(drawnBoxes(), (Steps{"box disconnect", "box ???script???"}));
  EXPECT_EQ(hud.getScriptDisplayText(), "") << "the text yields to the pending message";

  // Confirming the only message leaves none pending, so the script box goes and the display text
  // set at the start comes back.
  script->onMessageBoxOk(true);
  EXPECT_EQ(drawnBoxes(), (Steps{"box disconnect"}));
  EXPECT_EQ(hud.getScriptDisplayText(), "Hold the ford");
}

TEST_F(GameRenderTest, OnlyTheFirstFrameOfANewMatchResetsTheCamera) {
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded from a save" : "new match");
    RenderGame &match = newGame();
    Shared::Xml::XmlNode saved("korvane-saved-game");
    if (loaded) match.setLoadedFromSave(&saved);
    GameCamera *camera = match.getGameCamera();
    // The free state makes a reset visible: a new match's first frame turns it into the game
    // state, while a loaded match keeps the view it has.
    camera->setState(GameCamera::csFree);
    match.render();
    EXPECT_EQ(camera->getState(), loaded ? GameCamera::csFree : GameCamera::csGame);
    // Set again because the first frame of a new match has just changed it. Without this the
    // second check could not tell a repeated reset from none.
    camera->setState(GameCamera::csFree);
    match.render();
    EXPECT_EQ(camera->getState(), GameCamera::csFree) << "the second frame leaves it";
    // Both counters go up by one for each frame, and no tick has run in between to start a new
    // second, so two frames give 2 in each.
    EXPECT_EQ(match.getFramesRendered(), 2);
    EXPECT_EQ(match.getRenderFps(), 2);
    // The match outlives this turn of the loop but the node does not, so the pointer is taken back
    // before the node is destroyed.
    if (loaded) match.setLoadedFromSave(nullptr);
  }
}

TEST_F(GameRenderTest, TheKeySetupIsDrawnInsteadOfTheMatchAndTheMenuReferenceGoesAfterIt) {
  // The key set-up's main menu reads its scene.
  MenuTest::useMenuFile("key-setup");
  RenderGame &match = newGame();
  match.setGameStarted(true);
  // With one frame already counted, the frames drawn below are not treated as the match's first.
  match.setFramesRendered(1);
  match.setupPopupMenus(false);
  Vrell::Game::PopupMenu *menu = match.getPopupMenu();
  menu->setEnabled(true);
  menu->setVisible(true);
  const int item = match.getPopupMenuIndex("Keyboardsetup");
  // The index is used to pick the button below, so a missing item has to stop the test here.
  ASSERT_GE(item, 0);
  const Vrell::Game::GraphicButton &button = menu->getMenuItems().at(item);
  recorder.steps.clear();
  // Clicks the middle of the item, its corner plus half its size, so the test holds wherever the
  // layout puts the menu.
  match.mouseDownLeft(button.getX() + button.getW() / 2, button.getY() + button.getH() / 2);
  ASSERT_NE(match.getInGameMenuState(), nullptr);
  EXPECT_FALSE(menu->getVisible()) << "the menu closes on its item";
  EXPECT_EQ(recorder.steps, Steps{"in-game menu set"});

  recorder.steps.clear();
  match.render();
  EXPECT_EQ(recorder.steps, Steps{"console"})
      << "the key set-up's console, nothing of the match while the key set-up is open";

  // The event is zeroed and only its key symbol filled in.
  SDL_KeyboardEvent escape{};
  escape.keysym.sym = SDLK_ESCAPE;
  match.keyDown(escape);
  ASSERT_NE(match.getInGameMenuState(), nullptr) << "every key is for binding";
  EXPECT_FALSE(menu->getVisible()) << "the key went to the screen, not to the game menu";
  // The match gives its in-game menu as a more general type; the cast is needed to reach the
  // menu's current screen.
  auto *overlay = dynamic_cast<Vrell::Game::MainMenu *>(match.getInGameMenuState());
  ASSERT_NE(overlay, nullptr);
  const Vrell::Game::GraphicComponent *leave =
      Vrell::Game::GraphicComponent::getGraphicComponent("KeySetup", "buttonReturn");
  ASSERT_NE(leave, nullptr);
  // The click goes straight to the open screen instead of through the match, so what is checked
  // next is the effect of the screen's own return button.
  overlay->getState()->mouseClick(leave->getX() + leave->getW() / 2,
                                  leave->getY() + leave->getH() / 2, SDL_BUTTON_LEFT);
  EXPECT_EQ(match.getInGameMenuState(), nullptr) << "leaving the screen clears the match's field";

  recorder.steps.clear();
  match.render();
  ASSERT_FALSE(recorder.steps.empty());
  // Leaving the screen clears the match's field at once, but the renderer still holds the menu.
  // The next frame drops that reference before its first drawing step, and the frame after that
  // has nothing left to clear.
  EXPECT_EQ(recorder.steps.front(), "in-game menu cleared");
  EXPECT_EQ(recorder.steps.at(1), "reset3d");
  EXPECT_EQ(recorder.steps.back(), "swap");
  recorder.steps.clear();
  match.render();
  EXPECT_EQ(recorder.steps.front(), "reset3d") << "cleared once";
  KorvaneTest::setPathCache("data", "");
}

// Two factions of the settings' names, with faction types and controls of their own.
class StatisticsTest : public GameRenderTest {
 protected:
  // Builds the match from the settings first and then adds the factions to its world by hand. The
  // fixture's two vectors own the types and the factions; the world is given plain pointers to
  // them.
  RenderGame &matchWithFactions() {
    Vrell::Game::GameSettings settings;
    settings.setMap("split_estuary");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    settings.setFactionCount(2);
    const char *names[] = {"Ada", "Bo"};
    const char *uuids[] = {"u-0", "u-1"};
    for (uint32_t i = 0; i < 2; ++i) {
      settings.setNetworkPlayerName(i, names[i]);
      settings.setNetworkPlayerUUID(i, uuids[i]);
    }
    RenderGame &match = newGame(settings);
    // The texts checked below show how each field is worded: "ember_kin" becomes "Ember Kin", an
    // ultra computer player adds "CPU Ultra", and a human player adds no word for its control.
    const struct {
      const char *type;
      Vrell::Game::ControlType control;
      int team;
    } slots[] = {{"brine_folk", Vrell::Game::ctHuman, 0},
                 {"ember_kin", Vrell::Game::ctCpuUltra, 3}};
    for (int i = 0; i < 2; ++i) {
      types.push_back(std::make_unique<Vrell::Game::FactionType>());
      KorvaneTest::TechTypeBuilder::nameFaction(*types.back(), slots[i].type, {});
      factions.push_back(KorvaneTest::TechTypeBuilder::ownedFaction(i, slots[i].team));
      KorvaneTest::TechTypeBuilder::setFactionType(*factions.back(), types.back().get());
      KorvaneTest::TechTypeBuilder::setControlType(*factions.back(), slots[i].control);
      match.fakeWorld->addFaction(factions.back().get());
    }
    match.fakeWorld->setFrameCount(123);
    return match;
  }
  void TearDown() override {
    // The world must let go of the factions before the match is destroyed, because the fixture
    // owns them and frees them later. The pointer is null when a test ended before it made a
    // match.
    if (game != nullptr) game->fakeWorld->clearFactions();
    GameRenderTest::TearDown();
  }
  // The log writer's line when it runs, and the caches' texts as the world words them.
  std::string cacheLines() const {
    const Vrell::Game::World &world = *game->getWorld();
    std::string text;
    // Whether the log writer runs depends on the test process, so the expected text asks at the
    // moment of the check instead of fixing the line.
    if (Shared::Util::SystemFlags::isLogThreadRunning()) {
      text += "Log buffer count: " +
              std::to_string(Shared::Util::SystemFlags::getQueuedLogEntryCount()) + "\n";
    }
    if (world.getUnitUpdater() != nullptr) {
      text +=
          "UnitRangeCellsLookupItemCache: " + world.getUnitUpdater()->getRangeCellsCacheReport() +
          "\n";
    }
    return text + "ExploredCellsLookupItemCache: " + world.getExploredCellsCacheReport() + "\n" +
           "FowAlphaCellsLookupItemCache: " + world.getFowAlphaCacheReport() + "\n";
  }

  // Declared before the factions because members are destroyed in reverse order: the factions,
  // which point at these types, go first.
  std::vector<std::unique_ptr<Vrell::Game::FactionType>> types;
  std::vector<std::unique_ptr<Vrell::Game::Faction>> factions;
};

TEST_F(StatisticsTest, TheTextsWithAndWithoutADisplay) {
  RenderGame &match = matchWithFactions();
  match.setMouse(412, 233);
  // A cell off the map; the expected text has no line for it.
  match.mouseCellPos = Vec2i(-4, -4);
  match.getGui()->setPosObjWorld(Vec2i(5, 6), true);
  match.getGameCamera()->setPos(Shared::Graphics::Vec3f(12.5f, 30.0f, 7.25f));
  // The corners span 20 cells by 10, which gives the visible quad area of 200.00 in the text.
  match.placedQuadCamera->place(
      Vrell::Game::ViewQuad{{Vec2i(0, 0), Vec2i(0, 10), Vec2i(20, 0), Vec2i(20, 10)}});
  recorder.initGame(&match, match.getGameCamera());
  // Calls the renderer's own version. The recorder's override would only note the step and leave
  // the placed camera's quad out of the statistics.
  recorder.Renderer::computeVisibleQuad();

  std::map<int, std::string> factionTexts;
  const std::string shown = match.buildDebugStatistics(factionTexts);
  EXPECT_EQ(shown,
            "MouseXY: 412,233\n"
            "PosObjWord: 5,6\n"
            "Render FPS: -1[-1]\n"
            "Update FPS: 0[-1]\n"
            "GameCamera pos: 12.50,30.00,7.25\n"
            "Time: 0.00 [0.00]\n" +
                cacheLines() +
                "Selection type: selectbuf\n"
                "Map: split_estuary\n"
                "Tileset: reedmere\n"
                "Techtree: tideforge\n"
                "Triangle count: 0\n"
                "Vertex count: 0\n"
                "Frame count:123\n"
                "Visible quad:        (0,0) (0,10) (20,0) (20,10) \n"
                "Visible quad area:        200.00\n"
                "Visible unit count: 0 total: 0\n"
                "Visible object count: 0\n")
      << "a pointer cell off the map gives no cell line";
  EXPECT_EQ(factionTexts,
            (std::map<int, std::string>{{0, "Ada [u-0] [Brine Folk team: 0]"},
                                        {1, "Bo [u-1] CPU Ultra [Ember Kin team: 3]"}}));

  // In this mode the text leaves out the pointer, the camera, the triangle and vertex counts and
  // all that is visible, and ends with the total unit count.
  match.masterserverMode = true;
  EXPECT_EQ(match.buildDebugStatistics(factionTexts),
            "Render FPS: -1[-1]\n"
            "Update FPS: 0[-1]\n"
            "Time: 0.00 [0.00]\n" +
                cacheLines() +
                "Selection type: selectbuf\n"
                "Map: split_estuary\n"
                "Tileset: reedmere\n"
                "Techtree: tideforge\n"
                "Frame count:123\n"
                "Total unit count: 0\n");
  match.masterserverMode = false;
  recorder.endGame(true);
}

TEST_F(StatisticsTest, AHeadlessServerWithoutClientsQuitsWithoutPrintingStatistics) {
  RenderGame &match = matchWithFactions();
  match.masterserverMode = true;
  // Only the frame itself is captured, so output from building the match cannot reach the check.
  testing::internal::CaptureStdout();
  match.render();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(match.isQuitRequested());
  EXPECT_THAT(printed, testing::Not(testing::HasSubstr("== Current in-game stats")));
  EXPECT_EQ(recorder.steps, Steps{}) << "a headless server draws nothing";
  match.masterserverMode = false;
}

TEST_F(StatisticsTest, TheWorldFiguresRefreshOnceAWallSecond) {
  RenderGame &match = matchWithFactions();
  Vrell::Game::Stats *stats = match.getStats();
  match.updateWorldStatistics();
  EXPECT_EQ(stats->getFramesPlayed(), 123);
  match.fakeWorld->setFrameCount(200);
  // The frame count has changed, but the figures were refreshed a moment ago, so the old 123 has
  // to stay.
  match.updateWorldStatistics();
  EXPECT_EQ(stats->getFramesPlayed(), 123) << "within the same second";
  // Moves the stored time back by one second instead of waiting for the clock, so the next call
  // finds its second over and takes the 200.
  match.lastMaxUnitCalcTime -= 1;
  match.updateWorldStatistics();
  EXPECT_EQ(stats->getFramesPlayed(), 200);
}

}  // namespace
