// The program-state base: its frame-rate gate, its base frame, the pointer animation and what its
// handlers keep.
#include <gtest/gtest.h>

#include <chrono>

#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Vrell::Game::ProgramState;

namespace {

using ProgramStateBase = ShellTest;

// A second in which the state rendered this many frames.
void renderFrames(ProgramState &state, int frames) {
  for (int i = 0; i < frames; ++i) state.incrementFps();
  state.tick();
}

TEST_F(ProgramStateBase, TheGateComparesTheLastWholeSecondWithTheCap) {
  config.setString("RenderFPSCap", "60", true);
  config.setString("RenderFPSCapSleepMillis", "40", true);
  ProgramState state(program.get());
  EXPECT_TRUE(state.canRender(false)) << "a new state's first second is never throttled";

  renderFrames(state, 60);
  EXPECT_TRUE(state.canRender(true)) << "exactly the cap is still allowed";

  renderFrames(state, 61);
  EXPECT_FALSE(state.canRender(false));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(state.canRender(true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40))
      << "over the cap, a render first sleeps the pause";

  renderFrames(state, 0);
  EXPECT_TRUE(state.canRender(false)) << "the next tick decides again";
  config.setString("RenderFPSCap", "500", true);
  config.setString("RenderFPSCapSleepMillis", "1", true);
}

TEST_F(ProgramStateBase, HeadlessTheGateUsesTheHeadlessCap) {
  config.setString("RenderFPSCap", "1000", true);
  config.setString("RenderFPSCapHeadless", "5", true);
  ProgramState state(program.get());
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
  for (int i = 0; i < 99; ++i) state.update();
  EXPECT_EQ(state.getMouse2dAnim(), 99);
  state.update();
  EXPECT_EQ(state.getMouse2dAnim(), 0);
}

TEST_F(ProgramStateBase, AMouseMoveIsKeptAndReachesTheBoxWhetherShownOrNot) {
  ProgramState state(program.get());
  const Vrell::Game::GraphicButton &ok = program->getMsgBox().getButton(0);
  const int overX = ok.getX() + 2;
  const int overY = ok.getY() + 2;

  state.mouseMove(overX, overY, nullptr);
  EXPECT_EQ(state.getMouseX(), overX);
  EXPECT_EQ(state.getMouseY(), overY);
  EXPECT_FALSE(ok.getLighted()) << "a hidden box lights nothing";

  program->showMessage("note");
  state.mouseMove(overX, overY, nullptr);
  EXPECT_TRUE(ok.getLighted());
  state.mouseMove(0, 0, nullptr);
  EXPECT_FALSE(ok.getLighted());
  EXPECT_EQ(state.getMouseX(), 0);
}

}  // namespace
