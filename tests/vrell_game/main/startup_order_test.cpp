// The order of the start-up steps of a headless server, recorded as the main routine reaches
// them.
#include "vrell_game/main/startup_order.h"

#include <gtest/gtest.h>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

TEST(StartupOrder, HeadlessTheFoldersComeBeforeTheLogChannelsAndNoLanguageNameTaskRuns) {
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"}, folderWithSettings("order_headless"));
  EXPECT_EQ(record.status, 0);
  const std::vector<std::string> expected = {"user data folders",  "debug logging",
                                             "language loaded",    "main window",
                                             "checksum pre-cache", "main loop"};
  EXPECT_EQ(record.steps, expected);
}

TEST(StartupOrder, WithoutThePreCacheSettingNoChecksumThreadStarts) {
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"},
                    folderWithSettings("order_nocache", "PreCacheCRCThread=false\n"));
  EXPECT_EQ(record.status, 0);
  const std::vector<std::string> expected = {"user data folders", "debug logging",
                                             "language loaded", "main window", "main loop"};
  EXPECT_EQ(record.steps, expected);
}

}  // namespace
