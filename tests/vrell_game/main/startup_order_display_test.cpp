// The order of the start-up steps of a windowed start, recorded as the main routine reaches
// them: the language is loaded before the window exists, and the language-name task starts.
#include <gtest/gtest.h>

#include "vrell_game/main/korvane_process.h"
#include "vrell_game/main/startup_order.h"

using namespace KorvaneTest;

namespace {

TEST(StartupOrder, WindowedTheLanguageComesBeforeTheWindowAndTheLanguageNameTaskRunsOnce) {
  const StartupRecord record =
      recordStartup({"--disable-sound"}, folderWithSettings("order_window"));
  EXPECT_EQ(record.status, 0);
  const std::vector<std::string> expected = {
      "user data folders", "debug logging",      "language loaded", "main window",
      "content check",     "checksum pre-cache", "language names",  "main loop"};
  EXPECT_EQ(record.steps, expected);
}

}  // namespace
