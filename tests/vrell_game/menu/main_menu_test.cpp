// The main menu on a shell without a window: switching screens with the one-step deferred
// deletion, the screens' cameras, the menu text colour and music volume, the input routing with
// its fade gate, and what a frame draws.
#include "menu/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/core_data.h"
#include "graphics/quaternion.h"
#include "main/auto_test.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_root.h"
#include "vrell_game/main/shell_fakes.h"
#include "vrell_game/menu/menu_fixture.h"
#include "vrell_game/menu/test_screen.h"

namespace {

using MenuTest::TestScreen;
using Shared::Graphics::Vec3f;
using Vrell::Game::GraphicComponent;
using Vrell::Game::MainMenu;

// The shell's recording renderer with the menu's 3D steps logged in place of drawn.
class MenuRenderer : public KorvaneTest::RecordingRenderer {
 public:
  // The parameter hides the member of the same name, so log(log) binds the member to the caller's
  // log. It is a reference: the log must outlive the renderer.
  explicit MenuRenderer(KorvaneTest::CallLog &log) : RecordingRenderer(log), log(log) {}
  void reset3dMenu() override { log.add("renderer.reset3dMenu"); }
  void renderParticleManager(Shared::Graphics::ResourceScope rs) override {
    log.add("renderer.renderParticleManager " + std::to_string(rs));
  }

 private:
  KorvaneTest::CallLog &log;
};

class MainMenuTest : public KorvaneTest::ShellTest {
 protected:
  // The base set-up runs first, so that this renderer is the one in place when a menu opens. The
  // menu file is written here too, because a MainMenu reads it while it is being constructed.
  void SetUp() override {
    ShellTest::SetUp();
    Vrell::Game::Renderer::replaceInstance(&menuRenderer);
    MenuTest::useMenuFile("main-menu");
  }
  // The menu goes first, while the renderer, the settings and the data folder it was opened with
  // are still in place. The rest puts back shared state that single tests change, also when an
  // ASSERT ended the test early.
  void TearDown() override {
    menu.reset();
    KorvaneTest::overrideGameSettings(
        {{"CustomMenuTextColor", ""}, {"SoundVolumeMusic", "90"}, {"AutoTest", "false"}});
    KorvaneTest::setPathCache("data", "");
    Shared::Platform::RuntimeFlags::headless = false;
    ShellTest::TearDown();
  }
  // A new menu is constructed before the assignment deletes an old one, so a test that opens a
  // second menu resets the first beforehand.
  MainMenu &open() {
    menu = std::make_unique<MainMenu>(program.get());
    return *menu;
  }
  // The caller gets a bare pointer and must pass it to setState, through which the menu takes
  // ownership. Needs an open menu, since the screen is given menu.get().
  TestScreen *screen(const std::string &name) {
    return new TestScreen(program.get(), menu.get(), screenLog, name);
  }
  // Looks without emptying the log, so it can be asked repeatedly; take() is the one that clears.
  bool has(const std::string &entry) const {
    return std::find(screenLog.begin(), screenLog.end(), entry) != screenLog.end();
  }
  // The swap leaves screenLog empty, so each call returns just what was logged since the last one.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(screenLog);
    return taken;
  }

  // The order of the members matters: they are destroyed from the last to the first, so the menu
  // and its screens go while screenLog, into which they write their deletion, still exists.
  MenuRenderer menuRenderer{log};
  std::vector<std::string> screenLog;
  std::unique_ptr<MainMenu> menu;
};

// The menu holds two screens: the current one and one replaced screen that waits. A switch moves
// the current screen into the waiting slot and deletes the screen that stood there.
TEST_F(MainMenuTest, AReplacedScreenLivesUntilTheNextSwitch) {
  MainMenu &m = open();
  ASSERT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(m.getState()), nullptr)
      << "the root menu comes first";
  // The menu's own root screen. It is deleted when b replaces a, but as it is no TestScreen it
  // writes nothing to the log, hence the empty list in that row.
  Vrell::Game::MenuState *first = m.getState();
  TestScreen *a = screen("a");
  TestScreen *b = screen("b");
  TestScreen *c = screen("c");
  struct Step {
    const char *what;
    TestScreen *shown;
    TestScreen *current;
    Vrell::Game::MenuState *waiting;
    std::vector<std::string> deleted;
  };
  const Step steps[] = {
      {"a replaces the first screen", a, a, first, {}},
      {"b replaces a, which waits", b, b, a, {}},
      {"c replaces b; a goes", c, c, b, {"a.deleted"}},
      // The waiting screen passed again is not deleted: the slot takes the current one.
      {"b again", b, b, c, {}},
      // The current screen passed again stays, and is never also the waiting one; the waiting
      // screen goes.
      {"b in its own place", b, b, nullptr, {"c.deleted"}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    m.setState(s.shown);
    EXPECT_EQ(m.getState(), s.current);
    EXPECT_EQ(MainMenu::getReplacedState(), s.waiting);
    EXPECT_EQ(take(), s.deleted);
  }
  menu.reset();
  // After the last step b is current and the slot is empty, so exactly one deletion may follow. A
  // second entry would mean that b had been kept in both places.
  std::vector<std::string> deleted = take();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, std::vector<std::string>{"b.deleted"}) << "once";
  EXPECT_EQ(MainMenu::getReplacedState(), nullptr);

  // The menu's end deletes the current and the waiting screen.
  MainMenu &again = open();
  again.setState(screen("d"));
  again.setState(screen("e"));
  // Drops what the switches logged, so that the next take() holds only the deletions made by the
  // menu's end. They are sorted because the test does not fix which of the two goes first.
  take();
  menu.reset();
  deleted = take();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"d.deleted", "e.deleted"}));
  EXPECT_EQ(MainMenu::getReplacedState(), nullptr);
}

// Two switches to no screen delete the one the scene still glides towards.
TEST_F(MainMenuTest, TheSceneNeverGlidesTowardsADeletedScreen) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  // The first switch to nothing moves a into the waiting slot. Its camera is still alive, so the
  // scene may keep gliding towards it.
  m.setState(nullptr);
  EXPECT_EQ(m.getScene()->getTransitionTarget(), a->getCamera()) << "a still waits";
  m.update();
  // Copied by value, so that the later comparison is with the old position and not with the
  // camera's present one.
  const Vec3f at = m.getScene()->getCamera()->getPosition();
  // The second switch empties the slot and deletes a together with its camera. The scene must drop
  // its target in the same step, or the next update would read a deleted camera.
  m.setState(nullptr);
  ASSERT_TRUE(has("a.deleted"));
  EXPECT_EQ(m.getScene()->getTransitionTarget(), nullptr);
  m.update();
  EXPECT_EQ(m.getScene()->getCamera()->getPosition(), at) << "the camera stops where it was";
}

TEST_F(MainMenuTest, ALabelEmptiedWhileFocusedLosesItsInputFieldWithTheFocus) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  // Focus can leave the label in two ways: to another label or to none. The second round starts
  // with the focus on the other label, left there by the first.
  for (Vrell::Game::GraphicLabel *next :
       {&a->other, static_cast<Vrell::Game::GraphicLabel *>(nullptr)}) {
    a->label.setText("abc");
    a->switchTextInputLabel(&a->label, &a->focused);
    // Emptied only after it took the focus: the case is a label whose text is already gone when
    // the focus leaves it.
    a->label.setText("");
    a->switchTextInputLabel(next, &a->focused);
    EXPECT_EQ(a->focused, next);
    EXPECT_FALSE(a->label.getTextEditable());
    EXPECT_EQ(a->label.getText(), "");
  }
}

TEST_F(MainMenuTest, AScreenThatSwitchesInItsHandlerFinishesIt) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  // Opens the fade gate at once in place of twenty updates. It has to follow setState, which
  // resets the fade to 0 and would keep the click from the screen.
  GraphicComponent::setAnimation(0.0f, 1.0f);
  // Runs inside a's own click handler, so a is replaced while its code is still on the stack. Were
  // it deleted at once, the rest of the handler would work on freed members.
  a->onClick = [&] { m.setState(screen("b")); };
  // The rest of the handler focuses a's label: its members are still there.
  m.mouseDownLeft(150, 110);
  EXPECT_EQ(m.getState()->getCamera(), static_cast<TestScreen *>(m.getState())->getCamera());
  EXPECT_EQ(MainMenu::getReplacedState(), a);
  EXPECT_EQ(a->focused, &a->label);
  EXPECT_FALSE(has("a.deleted"));
  m.setState(screen("c"));
  EXPECT_TRUE(has("a.deleted"));
}

TEST_F(MainMenuTest, EachScreenSeesTheSceneFromItsOwnCamera) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  EXPECT_EQ(a->getCamera()->getPosition(), Vec3f(1, 2, 3));
  // Half of 180 degrees is 90, so the expected y part is about 1 in size and w about 0.
  const Shared::Graphics::Quaternion turned(
      Shared::Graphics::EulerAngles(0, Vrell::Game::menuDegreesToRadians(180), 0));
  EXPECT_FLOAT_EQ(a->getCamera()->getOrientation().getV().y, turned.getV().y);
  EXPECT_FLOAT_EQ(a->getCamera()->getOrientation().getW(), turned.getW());
  m.setState(a);
  EXPECT_EQ(m.getScene()->getTransitionTarget(), a->getCamera());

  // A missing attribute or child raises the XML layer's error from the screen's constructor.
  for (const char *name : {"half", "absent"}) {
    const std::string error = KorvaneTest::errorMessageOf(
        [&] { TestScreen broken(program.get(), &m, screenLog, "broken", name); });
    EXPECT_NE(error.find(name == std::string("half") ? "attribute named \"z\""
                                                     : "named  \"absent-position\""),
              std::string::npos)
        << error;
  }
}

TEST_F(MainMenuTest, TheCustomMenuTextColourHoldsWhileTheMenuLives) {
  const struct {
    const char *setting;
    Vec3f whileOpen;
  } cases[] = {{"", Vec3f(1, 1, 1)}, {"x [1] y [0] z [0]", Vec3f(1, 0, 0)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    KorvaneTest::overrideGameSettings({{"CustomMenuTextColor", c.setting}});
    // The setting is overridden before this call, so the menu finds the colour in place when it
    // opens. Resetting the menu must bring white back, or the first menu's colour would leak into
    // the next.
    open();
    EXPECT_EQ(GraphicComponent::getCustomMenuTextColor(), c.whileOpen);
    menu.reset();
    EXPECT_EQ(GraphicComponent::getCustomMenuTextColor(), Vec3f(1, 1, 1));
  }
}

TEST_F(MainMenuTest, EveryScreenSetsTheMenuMusicVolume) {
  MainMenu &m = open();
  // Changed after the menu has opened, so the new volume can only come from the switch below: 50
  // percent gives 0.5.
  KorvaneTest::overrideGameSettings({{"SoundVolumeMusic", "50"}});
  m.setState(screen("a"));
  EXPECT_FLOAT_EQ(Vrell::Game::CoreData::getInstance().getMenuMusic()->getVolume(), 0.5f);
}

TEST_F(MainMenuTest, InputReachesTheScreenAsTheTableSaysClicksOnlyOnceTheFadeRose) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  EXPECT_EQ(GraphicComponent::getFade(), 0.0f) << "a switch resets the fade";
  const SDL_KeyboardEvent key = KorvaneTest::keyEvent(SDLK_F5);
  // Sends one event of each kind. The first seven carry arguments by which their log entries are
  // told apart; the last four appear in no expected list, because they do not reach the screen.
  const auto all = [&] {
    m.mouseDownLeft(1, 2);
    m.mouseDownRight(3, 4);
    m.mouseUpLeft(5, 6);
    m.mouseMove(7, 8, nullptr);
    m.keyDown(key);
    m.keyUp(key);
    m.keyPress(key);
    m.mouseDownCenter(9, 9);
    m.mouseUpRight(9, 9);
    m.mouseDoubleClickLeft(9, 9);
    m.eventMouseWheel(9, 9, 1);
  };
  const std::vector<std::string> ungated{"a.mouseMove 7 8 0", "a.keyDown 286", "a.keyUp 286",
                                         "a.keyPress 286"};
  all();
  EXPECT_EQ(take(), ungated) << "fade 0";
  // Nineteen updates leave the fade just short and the twentieth opens the gate. Checking both
  // sides catches a gate that opens one update early or late.
  for (int i = 0; i < 19; ++i) GraphicComponent::update();
  all();
  EXPECT_EQ(take(), ungated) << "after 19 updates";
  GraphicComponent::update();
  all();
  EXPECT_EQ(take(), (std::vector<std::string>{"a.mouseClick 1 2 1", "a.mouseClick 3 4 3",
                                              "a.mouseUp 5 6 1", "a.mouseMove 7 8 0",
                                              "a.keyDown 286", "a.keyUp 286", "a.keyPress 286"}))
      << "after 20 updates";
  // The pointer keeps the place of the last mouseMove, although other mouse events at (9, 9) came
  // after it.
  EXPECT_EQ(m.getPointerX(), 7);
  EXPECT_EQ(m.getPointerY(), 8);

  EXPECT_FALSE(m.isTextInputActive());
  m.mouseDownLeft(150, 110);
  EXPECT_TRUE(m.isTextInputActive()) << "follows the screen's focus";
  m.mouseDownRight(150, 110);
  EXPECT_FALSE(m.isTextInputActive());

  m.reloadUI();
  // The console normally stores only players' lines. The menu has to lift that switch for this
  // line and then restore it, which the last two checks cover.
  m.consoleAddLine("joined");
  EXPECT_TRUE(has("a.reloadUI"));
  ASSERT_EQ(a->getConsole()->getLineCount(), 1);
  EXPECT_EQ(a->getConsole()->getLine(0).text, "joined");
  EXPECT_EQ(a->getConsole()->getLine(0).color, Vec3f(1, 1, 1));
  ASSERT_EQ(a->getConsole()->getStoredLineCount(), 1) << "the line reaches the history too";
  EXPECT_TRUE(a->getConsole()->getStoreOnlyPlayerLines()) << "and the console's switch is back";
}

TEST_F(MainMenuTest, AFrameDrawsTheSceneThenTheScreenThenTheCursorUnlessHeadless) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  // Discards the calls made while the menu opened, so the list below is that of one frame.
  log.take();
  m.render();
  EXPECT_EQ(entries("renderer."),
            (std::vector<std::string>{"renderer.clearBuffers", "renderer.reset3dMenu",
                                      "renderer.clearZBuffer", "renderer.renderParticleManager 1",
                                      "renderer.reset2d", "renderer.renderMouse2d 100 100 0",
                                      "renderer.swapBuffers"}));
  EXPECT_EQ(take(), std::vector<std::string>{"a.render"});
  EXPECT_EQ(m.getFps(), 1);

  Shared::Platform::RuntimeFlags::headless = true;
  m.render();
  EXPECT_TRUE(entries("renderer.").empty()) << "headless nothing is drawn";
  EXPECT_EQ(take(), std::vector<std::string>{"a.render"}) << "but the screen's render runs";
  a->headlessMenu = true;
  m.render();
  EXPECT_TRUE(take().empty()) << "a headless screen is not even rendered";
  // Three calls to render, three frames counted: the headless ones count as well, even the one in
  // which the screen was skipped.
  EXPECT_EQ(m.getFps(), 3);
}

TEST_F(MainMenuTest, AnUpdateStepsTheCursorTheSceneAndTheScreen) {
  MainMenu &m = open();
  TestScreen *a = screen("a");
  m.setState(a);
  // Enough for the brightness, which gains 0.6 / 40 = 0.015 an update and is full after 67, yet
  // too few for the glide to arrive, which would set its progress back to 0.
  for (int i = 0; i < 101; ++i) m.update();
  EXPECT_EQ(m.getCursorAnim(), 1);
  EXPECT_EQ(a->updates, 101);
  EXPECT_GT(m.getScene()->getFade(), 0.99f);
  EXPECT_GT(m.getScene()->getTransitionProgress(), 0.0f);
}

// Under the automatic test the root menu hands over to the new-game menu, whose update asks the
// driver; the driver reads its settings file, and once it failed the road raises no more.
TEST_F(MainMenuTest, UnderTheAutomaticTestTheRootLeadsToTheNewGameMenuWhoseDriverReadsTheFile) {
  Vrell::Game::AutoTest::reset();
  KorvaneTest::overrideGameSettings({{"AutoTest", "true"}});
  Vrell::Game::AutoTest::setLoadGameSettingsFile("missing.kvg");
  // Owned by the program through setState, so the fixture's own menu pointer stays empty and must
  // not be given this one.
  auto *m = new MainMenu(program.get());
  program->setState(m);
  // The first update only switches from the root to the new-game menu. The driver is not asked
  // until the second, so the error is expected there.
  m->update();
  ASSERT_NE(dynamic_cast<Vrell::Game::MenuStateNewGame *>(m->getState()), nullptr);
  // Caught by hand to check the text: rfind with position 0 matches only at the start, so whatever
  // follows the first sentence is left open.
  try {
    m->update();
    ADD_FAILURE() << "the missing file is told";
  } catch (const std::exception &e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Specified game settings file [missing.kvg] was NOT found!", 0),
        0u);
  }
  EXPECT_NO_THROW(m->update()) << "the error is raised once";
  EXPECT_EQ(program->getState(), m);
  Vrell::Game::AutoTest::reset();
}

}  // namespace
