// The program-state base: its frame-rate gate, its base frame, the pointer animation and what its
// handlers keep.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "main/frame_pacer.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Vrell::Game::ProgramState;

namespace {

using ProgramStateBase = ShellTest;

// A second in which the state rendered this many frames.
void renderFrames(ProgramState &state, int frames) {
  // Counts the frames without drawing them. The tick has to come last, because it closes the
  // second: it moves the count to the last-second value that canRender judges and starts again
  // from 0.
  for (int i = 0; i < frames; ++i) state.incrementFps();
  state.tick();
}

TEST_F(ProgramStateBase, TheGateAnswersWhetherTheLastWholeSecondStayedWithinTheCap) {
  config.setString("RenderFPSCap", "60", true);
  ProgramState state(program.get());
  EXPECT_TRUE(state.canRender(false)) << "a new state has rendered nothing yet";
  renderFrames(state, 60);
  EXPECT_TRUE(state.canRender(true)) << "exactly the cap is still within it";
  renderFrames(state, 61);
  EXPECT_FALSE(state.canRender(false));
  renderFrames(state, 0);
  EXPECT_TRUE(state.canRender(false)) << "the next tick decides again";
  config.setString("RenderFPSCap", "500", true);
}

// The pauses of frames that come at the given times, at a cap.
std::vector<uint32_t> pausesOf(int cap, const std::vector<uint32_t> &frameTimes) {
  // One pacer serves the whole list, because each pause depends on the frames before it. A new one
  // per call keeps the cases apart.
  Vrell::Game::FramePacer pacer;
  std::vector<uint32_t> pauses;
  for (const uint32_t now : frameTimes) pauses.push_back(pacer.pauseBeforeFrame(now, cap));
  return pauses;
}

TEST(FramePacer, AFrameBeforeItsShareOfTheSecondWaitsForTheRest) {
  struct Case {
    const char *name;
    int cap;
    std::vector<uint32_t> frameTimes;
    std::vector<uint32_t> pauses;
  };
  // Traced for the first row: the frame at 1000 sets the pace, so the next ones are due at
  // 1016.67, 1033.33 and 1050. Arrivals at 1003, 1020 and 1034 are early by 13.67, 13.33 and 16,
  // and whole milliseconds are waited. In the wrap row, 5 stands for 11 ms after the first frame,
  // which leaves 9 of the 20.
  const Case cases[] = {
      {"frames at once wait for their shares of 16.67 ms",
       60,
       {1000, 1003, 1020, 1034},
       {0, 13, 13, 16}},
      {"a pause that ran long shortens the next", 50, {0, 10, 25}, {0, 10, 15}},
      {"frames slower than their share never wait", 50, {0, 30, 60, 90}, {0, 0, 0, 0}},
      {"a frame late by more than a share starts afresh", 100, {0, 50, 51, 61}, {0, 0, 9, 9}},
      {"no cap paces nothing", 0, {0, 0, 0}, {0, 0, 0}},
      {"across the tick counter's wrap", 100, {4294967290u, 4294967295u, 5}, {0, 5, 9}},
      {"a clock that stands still never makes a frame wait more than its share",
       60,
       {0, 0, 0, 0},
       {0, 16, 17, 17}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(pausesOf(c.cap, c.frameTimes), c.pauses) << c.name;
  }
}

TEST(FramePacer, FramesThatTakeNoTimeComeAtTheCapExactly) {
  // At 60 the share is no whole number of milliseconds. Cut to 16 ms it would give about 625
  // frames in 10 s instead of 600, so the fraction has to carry over from frame to frame.
  for (const int cap : {60, 250, 500, 7}) {
    Vrell::Game::FramePacer pacer;
    uint32_t now = 5000;
    int frames = 0;
    // Each frame takes 1 ms of its own, and each pause is slept exactly.
    while (now < 5000 + 10000) {
      now += pacer.pauseBeforeFrame(now, cap);
      ++frames;
      // The frame's own millisecond has to stay below the shortest share, which is 2 ms at a cap
      // of 500; otherwise the cap could not be reached.
      now += 1;
    }
    EXPECT_NEAR(frames, cap * 10, 1) << cap << " frames a second over 10 s";
  }
}

TEST_F(ProgramStateBase, ARenderOverTheCapSleepsTheRestOfItsShare) {
  config.setString("RenderFPSCap", "20", true);
  ProgramState state(program.get());
  // The first frame has nothing to wait for and only sets the pace. The second one, measured below
  // in real time, waits 1000 / 20 = 50 ms.
  state.canRender(true);
  const auto start = std::chrono::steady_clock::now();
  state.canRender(true);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50))
      << "the clock stands still: the frame waits its whole share";
  EXPECT_TRUE(state.canRender(false)) << "without sleeping allowed nothing waits";
  config.setString("RenderFPSCap", "500", true);
}

TEST_F(ProgramStateBase, HeadlessTheGateUsesTheHeadlessCap) {
  config.setString("RenderFPSCap", "1000", true);
  config.setString("RenderFPSCapHeadless", "5", true);
  ProgramState state(program.get());
  // Six frames lie under the cap of 1000 and over the headless cap of 5, so the same count gets
  // opposite answers once the flag changes.
  renderFrames(state, 6);
  EXPECT_TRUE(state.canRender(false));
  Shared::Platform::RuntimeFlags::headless = true;
  EXPECT_FALSE(state.canRender(false));
  config.setString("RenderFPSCap", "500", true);
  config.setString("RenderFPSCapHeadless", "250", true);
}

TEST_F(ProgramStateBase, TheBaseFrameDrawsTheBoxAndThePointerOnAClearedScreen) {
  ProgramState state(program.get());
  state.mouseMove(120, 340, nullptr);
  // Seven updates bring the pointer animation to 7, the last number in the expected renderMouse2d
  // entry.
  for (int i = 0; i < 7; ++i) state.update();
  log.take();
  state.render();
  EXPECT_EQ(log.take(),
            (std::vector<std::string>{"renderer.clearBuffers", "renderer.reset2d",
                                      "renderer.renderMessageBox hidden",
                                      "renderer.renderMouse2d 120 340 7", "renderer.swapBuffers"}));
  EXPECT_EQ(state.getFps(), 1);

  Shared::Platform::RuntimeFlags::headless = true;
  state.render();
  EXPECT_EQ(log.take(), std::vector<std::string>{}) << "headless: nothing is drawn";
  EXPECT_EQ(state.getFps(), 2) << "but the frame is counted";
  state.tick();
  EXPECT_EQ(state.getLastFps(), 2);
  EXPECT_EQ(state.getFps(), 0);
}

TEST_F(ProgramStateBase, ThePointerAnimationRunsFrom0To99AndWraps) {
  ProgramState state(program.get());
  // The animation starts at 0, so 99 updates reach the top value and the hundredth wraps it.
  for (int i = 0; i < 99; ++i) state.update();
  EXPECT_EQ(state.getMouse2dAnim(), 99);
  state.update();
  EXPECT_EQ(state.getMouse2dAnim(), 0);
}

TEST_F(ProgramStateBase, AMouseMoveIsKeptAndReachesTheBoxWhetherShownOrNot) {
  ProgramState state(program.get());
  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  // Two units inside the button's corner, so the same point can be tried first with the box hidden
  // and then with it shown.
  const int overX = ok.getX() + 2;
  const int overY = ok.getY() + 2;

  state.mouseMove(overX, overY, nullptr);
  EXPECT_EQ(state.getMouseX(), overX);
  EXPECT_EQ(state.getMouseY(), overY);
  EXPECT_FALSE(ok.getLighted()) << "a hidden box lights nothing";

  program->showMessage("note");
  state.mouseMove(overX, overY, nullptr);
  EXPECT_TRUE(ok.getLighted());
  // The screen's corner lies far outside the centred box, so the button has to lose its light
  // again.
  state.mouseMove(0, 0, nullptr);
  EXPECT_FALSE(ok.getLighted());
  EXPECT_EQ(state.getMouseX(), 0);
}

}  // namespace
