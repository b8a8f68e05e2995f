// The first screen as a new user meets it under a real X server (Xvfb with Mesa's software
// renderer): a window too small to use is refused before it opens, and the frame-rate cap holds
// the empty first screen at its rate, where the processor time it took before went to frames
// nobody asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

TEST(KorvaneFirstScreen, AWindowTooSmallToUseIsRefusedBeforeItOpens) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const struct {
    std::vector<std::string> arguments;
    std::string settings;
    std::string message;
  } cases[] = {
      {{"--resolution=0x0"},
       "",
       "\nInvalid missing resolution settings specified on commandline [--resolution=0x0] value "
       "[0x0]\n\n"},
      {{"--resolution=100x50"},
       "",
       "\nInvalid missing resolution settings specified on commandline [--resolution=100x50] value "
       "[100x50]\n\n"},
      {{"--resolution=319x240"}, "", "value [319x240]"},
      {{},
       "ScreenWidth=100\n",
       "\nInvalid resolution settings ScreenWidth [100] ScreenHeight [768]: the window needs at "
       "least 320x240\n\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    KorvaneProcess game(c.arguments, folderWithSettings("too-small", c.settings),
                        displayEnvironment());
    game.closeInput();
    EXPECT_EQ(game.wait(5000), 1) << game.output() << game.errorOutput();
    EXPECT_NE(game.output().find(c.message), std::string::npos) << game.output();
  }
}

// The user and system processor time of a process and its threads, in clock ticks.
long processorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the program's name, which ends with the last ')': state is field 3, user
  // time 14, system time 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stol(field);
    if (number == 15) system = std::stol(field);
  }
  return user + system;
}

long countOf(const std::string &text, const std::string &what) {
  long count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

struct ScreenRun {
  double framesPerSecond = 0;
  long ticks = 0;
};

// The first screen at a cap, watched over a span of seconds (five unless told) once it draws: the
// frames it reports in its performance log and the processor time it takes. An empty cap keeps the
// shipped one.
ScreenRun watchFirstScreen(const std::string &name, const std::string &cap, int spanSeconds = 5) {
  const std::string folder =
      folderWithSettings(name, (cap.empty() ? std::string() : "RenderFPSCap=" + cap + "\n") +
                                   "DebugPerformance=true\nDebugLogFilePerformance=frames.log\n"
                                   "ThreadedLogging=false\n");
  const std::string log = folder + ".korvane/frames.log";
  const std::string frameLine = "MAIN LOOP START";
  KorvaneProcess game({"--resolution=320x240", "--disable-sound"}, folder, displayEnvironment());
  ScreenRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (countOf(readFile(log), frameLine) == 0 && game.running() &&
         std::chrono::steady_clock::now() < deadline) {
    game.waitForOutput("\x01", 100);
  }
  if (!game.running()) {
    ADD_FAILURE() << "the first screen never drew\n" << game.output() << game.errorOutput();
    return run;
  }
  // A second for the start-up to settle.
  game.waitForOutput("\x01", 1000);
  const auto start = std::chrono::steady_clock::now();
  const long framesBefore = countOf(readFile(log), frameLine);
  const long ticksBefore = processorTicks(game.processId());
  game.waitForOutput("\x01", spanSeconds * 1000);
  const long framesAfter = countOf(readFile(log), frameLine);
  run.ticks = processorTicks(game.processId()) - ticksBefore;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.framesPerSecond = static_cast<double>(framesAfter - framesBefore) / seconds;
  return run;
}

TEST(KorvaneFirstScreen, TheFrameCapHoldsTheRateAndSavesTheProcessorTime) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  // A cap the frames never reach draws as fast as the gate of old let them.
  const ScreenRun ungated = watchFirstScreen("ungated", "1000000");
  const ScreenRun capped = watchFirstScreen("capped", "60");
  std::printf(
      "first screen: ungated %.1f frames/s in %ld ticks; RenderFPSCap=60 %.1f frames/s in "
      "%ld ticks (%.2f of the ungated time)\n",
      ungated.framesPerSecond, ungated.ticks, capped.framesPerSecond, capped.ticks,
      ungated.ticks > 0 ? static_cast<double>(capped.ticks) / ungated.ticks : 0.0);
  EXPECT_GE(capped.framesPerSecond, 54.0);
  EXPECT_LE(capped.framesPerSecond, 66.0);
  EXPECT_GT(ungated.framesPerSecond, 66.0) << "the empty screen can draw faster than the cap";
  EXPECT_LT(capped.ticks * 2, ungated.ticks);
}

TEST(KorvaneFirstScreen, TheShippedSettingsHoldTheMenuAtTheDisplaysRate) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const ScreenRun shipped = watchFirstScreen("shipped-cap", "", 10);
  std::printf("first screen with the shipped settings: %.1f frames/s, %ld ticks in 10 s\n",
              shipped.framesPerSecond, shipped.ticks);
  EXPECT_GE(shipped.framesPerSecond, 54.0);
  EXPECT_LE(shipped.framesPerSecond, 66.0);
}

}  // namespace
