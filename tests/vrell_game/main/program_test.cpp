// The shell with a clock in the test's hand and fake screens: the frame's timers and their
// catch-up limit, screens that replace themselves, failed switches behind the message box, the
// box's keys and clicks, the headless server's restarts and the sound task.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "content/content_fixture.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/stats.h"
#include "graphics/gl/context_gl.h"
#include "main/battle_end.h"
#include "main/intro.h"
#include "menu/main_menu.h"
#include "menu/menu_state_root.h"
#include "platform/common/base_thread.h"
#include "platform/sdl/window_gl.h"
#include "shared_lib/platform/thread_test_support.h"
#include "support/test_support.h"
#include "vrell_game/main/shell_fakes.h"
#include "vrell_game/menu/menu_fixture.h"
#include "vrell_game/world/pack_settings.h"
#include "world/world.h"

using namespace KorvaneTest;
using Vrell::Game::Program;

namespace {

constexpr uint32_t updatePeriodMs = 25;  // 40 world updates per second
constexpr uint32_t cameraPeriodMs = 10;  // 100 camera updates per second

using ProgramShell = ShellTest;

// Compares whole entries, so "a.update" does not count "a.updated" or another screen's update.
int countOf(const std::vector<std::string> &entries, const std::string &entry) {
  return static_cast<int>(std::count(entries.begin(), entries.end(), entry));
}

TEST_F(ProgramShell, DueUpdatesRunTenPerFrameAndTheRestCarryOverToTheNextFrames) {
  program->setState(newState("a"));
  // Drops the entries of the switch itself, so that the next take holds one frame's calls and
  // nothing else.
  log.take();

  ticks.advance(15 * updatePeriodMs);  // 15 updates and 37 camera steps are due
  program->loop();
  std::vector<std::string> frame = log.take();
  EXPECT_EQ(countOf(frame, "a.render"), 1);
  // Each timer may run ten steps in a frame, so a long stall cannot lock the shell into updates
  // without drawing. Of the 15 due updates 5 are left over, and of the 37 camera steps 27.
  EXPECT_EQ(countOf(frame, "a.update"), 10);
  EXPECT_EQ(countOf(frame, "a.camera"), 10);
  EXPECT_EQ(countOf(frame, "network.update"), 10) << "one after each world update";
  EXPECT_EQ(countOf(frame, "sound.update"), 10) << "without a sound task the frame feeds it";
  EXPECT_EQ(countOf(frame, "a.tick"), 0);

  // The clock has not moved since the last frame, so whatever runs now comes from the backlog
  // alone.
  program->loop();
  frame = log.take();
  EXPECT_EQ(countOf(frame, "a.update"), 5) << "the backlog is worked off, not dropped";
  EXPECT_EQ(countOf(frame, "a.camera"), 10);

  program->loop();
  frame = log.take();
  EXPECT_EQ(countOf(frame, "a.update"), 0);
  // The camera had 17 steps left and runs 10 of them, which leaves 7 for later frames.
  EXPECT_EQ(countOf(frame, "a.camera"), 10);

  // Moves on by 625 ms to a full second since the switch. That makes the one tick due together
  // with 25 more updates, of which this frame may run 10.
  ticks.advance(1000 - 15 * updatePeriodMs);
  program->loop();
  frame = log.take();
  EXPECT_EQ(countOf(frame, "a.tick"), 1);
  EXPECT_EQ(countOf(frame, "a.update"), 10);
}

TEST_F(ProgramShell, EachWorldUpdateIsFollowedBySoundThenNetworkInOrder) {
  program->setState(newState("a"));
  log.take();
  ticks.advance(2 * updatePeriodMs);
  program->loop();
  const std::vector<std::string> expected = {"a.update", "sound.update", "network.update",
                                             "a.update", "sound.update", "network.update"};
  std::vector<std::string> frame;
  for (const std::string &e : log.take()) {
    // Rendering and camera steps run on their own schedule, so they are left out and the order
    // within each world update is compared alone.
    if (e != "a.render" && e != "a.camera") frame.push_back(e);
  }
  EXPECT_EQ(frame, expected);
}

TEST_F(ProgramShell, AScreenThatReplacesItselfEndsTheFramesUpdates) {
  FakeState *first = newState("a");
  // The switch happens inside the screen's own third update, which deletes that screen while the
  // shell is still in its update loop. The loop therefore has to notice the change and touch the
  // old screen no more.
  first->onUpdate = [&](int count) {
    if (count == 3) program->setState(newState("b"));
  };
  program->setState(first);
  log.take();

  ticks.advance(1000);  // 40 updates and a tick are due
  program->loop();
  std::vector<std::string> frame = log.take();
  const std::vector<std::string> expectedTail = {"a.update", "a.deleted", "b.load", "b.init"};
  ASSERT_GE(frame.size(), expectedTail.size());
  // The last four entries are compared, not the whole frame, because render and camera calls come
  // before them.
  EXPECT_EQ(std::vector<std::string>(frame.end() - 4, frame.end()), expectedTail)
      << "no sound, network, update or tick after the switch";
  EXPECT_EQ(countOf(frame, "a.update"), 3);
  // Sound and network follow a finished update. The first two updates got theirs, while the third
  // ended in the switch.
  EXPECT_EQ(countOf(frame, "network.update"), 2);
  EXPECT_EQ(countOf(frame, "sound.update"), 2);

  program->loop();
  frame = log.take();
  // The clock stands still since the 1000 ms step, so a single update here would be a leftover of
  // the old screen's backlog.
  EXPECT_EQ(countOf(frame, "b.update"), 0) << "the new screen's timers start afresh";
  EXPECT_EQ(countOf(frame, "b.tick"), 0);
  EXPECT_EQ(countOf(frame, "b.render"), 1);
}

TEST_F(ProgramShell, AScreenThatAsksToQuitReachesTheBattleEndScreenWithEmptyStatistics) {
  FakeState *first = newState("a");
  program->setState(first);
  log.take();
  // Set after the screen has become current, so that the quit is found by the frame's own check
  // and not during the switch.
  first->quit = true;
  // With a whole second due, updates and a tick would run if the frame went on past the quit
  // check.
  ticks.advance(1000);
  program->loop();
  const std::vector<std::string> frame = log.take();
  EXPECT_EQ(countOf(frame, "a.render"), 0) << "the frame ends at the quit check";
  EXPECT_EQ(countOf(frame, "a.update"), 0);
  EXPECT_EQ(countOf(frame, "a.deleted"), 1) << "a screen that is no match is not kept";
  // Reaching this screen proves that the quit request led to a switch and not to the end of the
  // program.
  auto *screen = dynamic_cast<Vrell::Game::BattleEnd *>(program->getState());
  ASSERT_NE(screen, nullptr);
  // With no match behind it, the screen gets neither an origin state nor settings, and its
  // statistics have no faction. It has to cope with all three.
  EXPECT_EQ(screen->getOriginState(), nullptr);
  EXPECT_EQ(screen->getGameSettings(), nullptr);
  EXPECT_EQ(screen->getStats().getFactionCount(), 0);
}

// A match that fails to load goes before it becomes the state, whatever its load had built: the
// box stands over the root menu (headless: over the first screen) with the error's text alone,
// and no frame reaches the match.
TEST_F(ProgramShell, AMatchThatCannotLoadIsDiscardedAndItsErrorShownOverTheMenu) {
  ContentTest::enterContentRoot("shell-match");
  KorvaneTest::registeredKeyBindings();
  KorvaneTest::overrideGameSettings({{"DayTime", "1000"}});
  program->setState(newState("menu"));
  log.take();
  const Vrell::Game::GameSettings gs = PackWorldTest::packSettings("nowhere_isle", 2);
  // The shell takes over the new match and discards it when its load fails. The pointer is not
  // kept, because nothing may use the match after this call.
  program->setState(new Vrell::Game::Game(program.get(), gs));

  // The current state is read back from the shell, since it is neither the match handed over nor
  // the earlier fake menu.
  auto *menu = dynamic_cast<Vrell::Game::MainMenu *>(program->getState());
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr);
  EXPECT_TRUE(program->isMessageShowing());
  const std::string text = program->getMsgBox().getText();
  EXPECT_THAT(text, testing::HasSubstr("Map not found [nowhere_isle]"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("Stack Trace")));
  // The fake screen is deleted once and gets no further call, so the failed match does not lead
  // back to it.
  EXPECT_EQ(entries("menu."), (std::vector<std::string>{"menu.deleted"}));

  program->loop();
  int button = -1;
  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  // Confirms that the point hits the button, so that a box left open below cannot come from a
  // missed click. The click that closes the box is the next call.
  ASSERT_TRUE(program->getMsgBox().mouseClick(ok.getX() + 1, ok.getY() + 1, button));
  program->messageBoxClick(ok.getX() + 1, ok.getY() + 1);
  EXPECT_FALSE(program->isMessageShowing());
  EXPECT_EQ(program->getState(), menu) << "Ok leaves the player in the root menu";
  // The shell goes first, and with it the menu, before the settings, the cached data path and the
  // content root it ran on are put back.
  program.reset();
  KorvaneTest::overrideGameSettings({{"DayTime", ""}});
  KorvaneTest::setPathCache("data", "");
  ContentTest::leaveContentRoot();
}

TEST_F(ProgramShell, SwitchingToTheCurrentScreenLoadsItAgainAndDeletesNothing) {
  FakeState *state = newState("a");
  program->setState(state);
  // The old and the new screen are the same object here. Deleting the old one, as a normal switch
  // does, would leave the shell with a dangling state.
  program->setState(state);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a.load", "a.init", "a.load", "a.init"}));
  EXPECT_EQ(program->getState(), state);
}

TEST_F(ProgramShell, AFailedSwitchLeavesTheNewScreenBehindTheBoxUntilTheBoxCloses) {
  // Prepared ahead because the Escape further down ends in a real main menu.
  MenuTest::useMenuFile("failed-switch");
  program->setState(newState("old"));
  FakeState *failing = newState("failing");
  failing->failInit = true;
  // The error does not leave setState. The shell turns it into the box's text, so the test goes on
  // after the call.
  program->setState(failing);

  EXPECT_EQ(program->getState(), failing) << "it became current before its load";
  EXPECT_TRUE(program->isMessageShowing());
  EXPECT_EQ(program->getMsgBox().getText(), "failing failed to init");
  // The old screen is deleted before the new one loads, so there is no way back to it once that
  // load fails.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"old.load", "old.init", "old.deleted",
                                                  "failing.load", "failing.init"}));

  program->loop();
  EXPECT_EQ(entries("failing.render"), (std::vector<std::string>{"failing.render"}))
      << "the frames keep running the failed screen";

  // One key does two things in order: it closes the box, which puts an intro in the failed
  // screen's place, and then it goes to the current screen. The screen has to be looked up after
  // the box closes, because the earlier one is deleted by then.
  program->keyDown(keyEvent(SDLK_ESCAPE));
  EXPECT_FALSE(program->isMessageShowing());
  EXPECT_NE(dynamic_cast<Vrell::Game::MainMenu *>(program->getState()), nullptr)
      << "the failed screen goes and a new intro comes, which the same key leaves";
  EXPECT_EQ(entries("failing."), (std::vector<std::string>{"failing.deleted"}));
  KorvaneTest::setPathCache("data", "");
}

TEST_F(ProgramShell, AFailedSwitchWithoutCleanUpNeverReturnsToTheScreenItWasHanded) {
  FakeState *finished = newState("finished");
  program->setState(finished);
  FakeState *owner = newState("owner");
  // From here on the owner deletes the finished screen, so the shell must not delete it too.
  owner->owned = finished;  // as the battle-end screen owns the finished game
  owner->failLoad = true;
  // With false the shell leaves the old screen alive. Otherwise the owner would hold a deleted
  // screen and delete it a second time.
  program->setState(owner, false);
  EXPECT_EQ(program->getMsgBox().getText(), "owner failed to load");
  log.take();

  int button = -1;
  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  ASSERT_TRUE(program->getMsgBox().mouseClick(ok.getX() + 1, ok.getY() + 1, button));
  program->messageBoxClick(ok.getX() + 1, ok.getY() + 1);
  // A click closes the box but is not passed on as a key, so the intro stays, unlike after the
  // Escape in the test before.
  EXPECT_NE(dynamic_cast<Vrell::Game::Intro *>(program->getState()), nullptr);
  EXPECT_EQ(log.take(),
            (std::vector<std::string>{"renderer.swapBuffers", "owner.deleted", "finished.deleted"}))
      << "each deleted once, and neither made current again (the new intro shows its frame)";
}

TEST_F(ProgramShell, EscapeOrReturnWithoutAltClosesTheBoxAndTheKeyStillReachesTheScreen) {
  struct Case {
    SDLKey key;
    int mod;
    bool closes;
  };
  // Return with either Alt key leaves the box open, and so does Escape with left Ctrl. A plain
  // letter does nothing to the box either.
  const Case cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, true},  {SDLK_RETURN, KMOD_NONE, true},
      {SDLK_RETURN, KMOD_LALT, false}, {SDLK_RETURN, KMOD_RALT, false},
      {SDLK_a, KMOD_NONE, false},      {SDLK_ESCAPE, KMOD_LCTRL, false},
  };
  program->setState(newState("a"));
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " mod " + std::to_string(c.mod));
    // Shown again for each row, because some rows close the box and others leave it open.
    program->showMessage("a note");
    log.take();
    program->keyDown(keyEvent(c.key, c.mod));
    EXPECT_EQ(program->isMessageShowing(), !c.closes);
    // The key reaches the screen exactly once whether or not it closed the box, so the screen must
    // not count on the box to swallow it.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a.keyDown " + std::to_string(c.key)}));
  }
}

TEST_F(ProgramShell, AHiddenBoxTakesNoKeyAndNoClick) {
  FakeState *state = newState("a");
  program->setState(state);
  program->keyDown(keyEvent(SDLK_ESCAPE));
  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  // The point lies within the button's area, so it is the hidden state alone that makes the click
  // go nowhere. Had the box reacted, a new screen could have replaced the current one.
  program->messageBoxClick(ok.getX() + 1, ok.getY() + 1);
  EXPECT_EQ(program->getState(), state);
  EXPECT_FALSE(program->isMessageShowing());
}

TEST_F(ProgramShell, TheBoxClosesOnlyWhenItsButtonIsClicked) {
  program->setState(newState("a"));
  program->showMessage("first");
  program->showMessage("second");
  // The messages do not queue: one click below is enough to close the box although two were shown.
  EXPECT_EQ(program->getMsgBox().getText(), "second") << "a second message replaces the first";

  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  // One unit up and left of the button's corner misses it, and the box has to stay.
  program->messageBoxClick(ok.getX() - 1, ok.getY() - 1);
  EXPECT_TRUE(program->isMessageShowing());
  program->messageBoxClick(ok.getX() + ok.getW() / 2, ok.getY() + ok.getH() / 2);
  EXPECT_FALSE(program->isMessageShowing());
}

TEST_F(ProgramShell, TheBoxIsOneButtonOf350By240CentredOnTheVirtualScreen) {
  const Vrell::Game::GraphicMessageBox &box = program->getMsgBox();
  EXPECT_FALSE(box.getVisible()) << "hidden until a message comes";
  EXPECT_EQ(box.getW(), 350);
  EXPECT_EQ(box.getH(), 240);
  // On a virtual screen of 1000 by 750 the box starts at x 325 and y 255.
  EXPECT_EQ(box.getX(), (1000 - 350) / 2);
  EXPECT_EQ(box.getY(), (750 - 240) / 2);
  const Vrell::Game::GraphicButton &ok = box.getButton(0);
  // The button's exact place is left open; what counts is that it lies wholly within the box,
  // where it can be clicked.
  EXPECT_GE(ok.getX(), box.getX());
  EXPECT_LE(ok.getX() + ok.getW(), box.getX() + box.getW());
  EXPECT_GE(ok.getY(), box.getY());
  EXPECT_LE(ok.getY() + ok.getH(), box.getY() + box.getH());
  EXPECT_EQ(box.getButtonCount(), 1);
}

TEST_F(ProgramShell, HeadlessAMessageGoesToStandardOutput) {
  Shared::Platform::RuntimeFlags::headless = true;
  // The capture surrounds this one call, so the text can be compared whole, with its heading and
  // its closing line break.
  testing::internal::CaptureStdout();
  program->showMessage("the text");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message:\nthe text\n");
}

// A headless shell whose first screen fails a set number of times before it loads.
class RestartingProgram : public Program {
 public:
  RestartingProgram(CallLog &log, int failures) : log(log), failures(failures) {}
  int restarts = 0;

 protected:
  // The shell calls this for each restart, so the counter tells how many restarts there were. The
  // screens are named first1, first2 and so on, which lets a test pick one out of the log.
  Vrell::Game::ProgramState *newFirstScreen() override {
    FakeState *screen = new FakeState(this, log, "first" + std::to_string(++restarts));
    // The counter has already gone up for this screen. With 2 failures first1 and first2 fail in
    // their init, and first3 is the first to load.
    screen->failInit = restarts <= failures;
    return screen;
  }

 private:
  CallLog &log;
  int failures;
};

TEST_F(ProgramShell, HeadlessASwitchingErrorRestartsTheFirstScreenOnTheNextFrame) {
  Shared::Platform::RuntimeFlags::headless = true;
  auto *restarting = new RestartingProgram(log, 2);
  // The fixture takes over the new shell and deletes the one it made before; the plain pointer is
  // kept to reach the added counter.
  program.reset(restarting);
  FakeState *failing = new FakeState(restarting, log, "lobby");
  failing->failLoad = true;

  testing::internal::CaptureStdout();
  restarting->setState(failing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message:\nlobby failed to load\n");
  // The failed switch only leaves the restart to the next frame. Restarting on the spot would nest
  // one switch in another, again and again while the first screen keeps failing.
  EXPECT_EQ(restarting->restarts, 0) << "never inside the switch that failed";
  EXPECT_FALSE(restarting->isMessageShowing()) << "nobody is there to close it";

  testing::internal::CaptureStdout();
  // Frames one and two fail with first1 and first2. Frame three loads first3 and also renders it,
  // as the single render entry below shows.
  for (int frame = 0; frame < 3; ++frame) restarting->loop();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(restarting->restarts, 3) << "one restart per frame until one succeeds";
  EXPECT_EQ(restarting->getState()->getProgram(), restarting);
  EXPECT_EQ(entries("first3.render"), (std::vector<std::string>{"first3.render"}));
  // A further frame makes no new screen, so one success ends the series of restarts.
  restarting->loop();
  EXPECT_EQ(restarting->restarts, 3);
  EXPECT_FALSE(restarting->isQuitRequested());
  EXPECT_EQ(restarting->getExitStatus(), 0);
}

TEST_F(ProgramShell, HeadlessTenFailedRestartsInARowEndTheServerWithStatus1) {
  Shared::Platform::RuntimeFlags::headless = true;
  // More failures than the shell accepts, so no first screen ever loads and the limit is what ends
  // the loop.
  auto *restarting = new RestartingProgram(log, 1000);
  program.reset(restarting);
  FakeState *failing = new FakeState(restarting, log, "lobby");
  failing->failInit = true;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  restarting->setState(failing);
  // The bound of 20 frames keeps the test from running forever should the shell never ask to quit.
  for (int frame = 0; frame < 20 && !restarting->isQuitRequested(); ++frame) restarting->loop();
  testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  // The lobby's own failure does not count: the limit covers the restarts that follow it, one per
  // frame.
  EXPECT_EQ(restarting->restarts, Program::maxFailedFirstScreenRestarts);
  EXPECT_TRUE(restarting->isQuitRequested());
  // The status differs from 0 so that whatever started the server can tell this end from a normal
  // one.
  EXPECT_EQ(restarting->getExitStatus(), 1);
  EXPECT_NE(errors.find("could not start its first screen 10 times in a row"), std::string::npos)
      << errors;
}

TEST_F(ProgramShell, InitOpensTheWindowNamesTheLogAndLoadsInOrder) {
  Shared::Platform::RuntimeFlags::headless = true;
  // Has to be set before init, which opens the sound and turns the refusal into a message.
  sound.initResult = false;
  Shared::Platform::WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
  program->init(&window);

  EXPECT_EQ(window.getText(), "Korvane");
  EXPECT_EQ(window.getWidth(), 2000);
  EXPECT_EQ(window.getHeight(), 1500);
  const std::string logFile = config.getString("UserData_Root") + "vrell.log";
  EXPECT_EQ(Vrell::Game::Logger::getInstance().getFile(), logFile);
  EXPECT_EQ(readFile(logFile), "Log file\n\n");
  EXPECT_EQ(entries("coreData"), (std::vector<std::string>{"coreData.load"}));
  // Headless, a failed switch leaves the box hidden, yet this start-up message keeps it up.
  EXPECT_TRUE(program->isMessageShowing());
  EXPECT_EQ(program->getMsgBox().getText(), "Sound System could not be initialized!")
      << "start-up goes on without sound";
  // The sound task is started even when the sound system refused to open.
  EXPECT_NE(program->getSoundThread(false), nullptr);
}

TEST_F(ProgramShell, InitLoadsTheCoreDataBeforeTheRendererStartsAndTheSoundLast) {
  Shared::Platform::RuntimeFlags::headless = true;
  Shared::Platform::WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
  program->init(&window);
  // Ends the task on its other thread first, so that it adds nothing more while the log is read.
  program->stopSoundThread();
  const std::vector<std::string> calls = log.take();
  std::vector<std::string> startUp;
  for (const std::string &e : calls) {
    // Keeps the three steps whose order matters and drops the other calls start-up makes.
    if (e == "coreData.load" || e == "renderer.init" || e == "sound.init") startUp.push_back(e);
  }
  EXPECT_EQ(startUp, (std::vector<std::string>{"coreData.load", "renderer.init", "sound.init"}));
  EXPECT_FALSE(program->isMessageShowing());
}

TEST_F(ProgramShell, TheSoundTaskRunsEvery25MsAndTheFrameFeedsTheSoundOnlyWhenItLags) {
  Shared::Platform::RuntimeFlags::headless = true;
  FakeWallClock wallClock;
  std::vector<std::chrono::steady_clock::time_point> passes;
  std::atomic<bool> hold{false};
  std::atomic<bool> holding{false};
  // Guards the list of passes, which the sound task's thread fills while the test's thread reads
  // it.
  Shared::Platform::Mutex passesMutex;
  sound.task = [&] {
    {
      // The inner block gives up the lock before the waiting loop. Held longer, it would block the
      // test's thread at its next look at the list.
      Shared::Platform::ScopedMutexLock lock(&passesMutex);
      passes.push_back(std::chrono::steady_clock::now());
    }
    // Keeps the task inside a single pass for as long as the test wants, which is how a stalled
    // sound task looks to the shell.
    while (hold) {
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    holding = false;
  };
  Shared::Platform::WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
  program->init(&window);
  ASSERT_NE(program->getSoundThread(false), nullptr);
  // Four passes give three gaps to measure.
  ASSERT_TRUE(waitUntil([&] {
    Shared::Platform::ScopedMutexLock lock(&passesMutex);
    return passes.size() >= 4;
  }));
  {
    Shared::Platform::ScopedMutexLock lock(&passesMutex);
    for (size_t i = 1; i < passes.size(); ++i) {
      // Real time is measured, so one millisecond is allowed for rounding. There is no upper
      // bound, because a busy machine may delay a pass at will.
      EXPECT_GE(passes[i] - passes[i - 1], std::chrono::milliseconds(24)) << i;
    }
  }

  program->setState(newState("a"));
  log.take();
  ticks.advance(updatePeriodMs);
  program->loop();
  EXPECT_EQ(countOf(log.take(), "sound.update"), 0) << "the task feeds the sound";

  hold = true;
  // The clock may jump only once the task is known to be stuck. Before that, a fresh pass could
  // start after the jump and the task would not count as lagging.
  ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
  wallClock.advance(5);  // seconds: the task has not run for 5 s
  ticks.advance(updatePeriodMs);
  program->loop();
  EXPECT_EQ(countOf(log.take(), "sound.update"), 1) << "a lagging task is helped by the frame";
  // The task has to be let go before the stop, which would otherwise wait for a pass that does not
  // end.
  hold = false;
  program->stopSoundThread();
  // The task refers to local variables of this test, so it is cleared before they go, and after
  // the thread has stopped using it.
  sound.task = nullptr;
}

TEST_F(ProgramShell, ASoundTaskThatDoesNotStopGoesToTheCollector) {
  Shared::Platform::RuntimeFlags::headless = true;
  std::atomic<bool> release{false};
  std::atomic<bool> inTask{false};
  sound.task = [&] {
    inTask = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Shared::Platform::WindowGl window{std::make_unique<Shared::Graphics::Gl::ContextGl>()};
  program->init(&window);
  // Kept to identify the thread later. After the stop the object may be deleted at any moment, so
  // the test asks whether it still exists and does not look into it.
  Shared::PlatformCommon::SimpleTaskThread *thread = program->getSoundThread(false);
  ASSERT_NE(thread, nullptr);
  // Stopping earlier could catch the thread between two passes, where it would end at once and the
  // collector would not be needed.
  ASSERT_TRUE(waitUntil([&] { return inTask.load(); }));

  {
    FakeWallClock wallClock;
    // Each look at the clock from this thread moves it on, so the stop runs into its time limit
    // without a real wait. The block ends the fake clock before the real waiting below.
    wallClock.tickOnReadsFromThisThread();  // the stop limit passes at once
    program->stopSoundThread();
  }
  // The shell has let go of the thread although it still runs; from here the collector alone
  // answers for it.
  EXPECT_EQ(program->getSoundThread(false), nullptr);
  EXPECT_FALSE(Shared::PlatformCommon::BaseThread::isThreadDeleted(thread))
      << "still in its task: not deleted under it";
  // Lets the task return, after which the thread can end and be deleted.
  release = true;
  EXPECT_TRUE(waitUntil([&] {
    return Shared::PlatformCommon::BaseThread::isThreadDeleted(thread);
  })) << "the collector deletes it once its task returns";
  // Cleared after the thread is gone, because the task refers to the two flags above, which end
  // with this test.
  sound.task = nullptr;
}

}  // namespace
