// The order of the start-up steps of a headless server, recorded as the main routine reaches
// them.
#include "vrell_game/main/startup_order.h"

#include <gtest/gtest.h>

#include "global/game_constants.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

// Runs the start-up through recordStartup with given switches and a settings folder, then reads
// the exit status and the step names from the StartupRecord. Where a whole list is compared, an
// added, lost or swapped step fails the test, so a change to the start-up sequence has to be
// repeated in these lists. The headless cases vary one switch or setting at a time against the
// plain sequence expected here.
TEST(StartupOrder, HeadlessTheFoldersComeBeforeTheLogChannelsAndNoLanguageNameTaskRuns) {
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"}, folderWithSettings("order_headless"));
  EXPECT_EQ(record.status, 0);
  const std::vector<std::string> expected = {
      "user data folders", "debug logging",      "language loaded", "main window",
      "content check",     "checksum pre-cache", "main loop"};
  EXPECT_EQ(record.steps, expected);
}

TEST(StartupOrder, TheShutdownForgetsEveryRegisteredWidget) {
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"}, folderWithSettings("order_registry"), true);
  EXPECT_EQ(record.status, 0);
  // Passing true as the third argument is expected to end the record with two probe steps after
  // the main loop: registered first, then no longer registered.
  const std::vector<std::string> tail = {"main loop", "probe registered", "probe not registered"};
  // With fewer than three steps, end() - 3 below would point before the first element, so the size
  // check has to stop the test.
  ASSERT_GE(record.steps.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(record.steps.end() - 3, record.steps.end()), tail);
}

TEST(StartupOrder, WithoutThePreCacheSettingNoChecksumThreadStarts) {
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"},
                    folderWithSettings("order_nocache", "PreCacheCRCThread=false\n"));
  EXPECT_EQ(record.status, 0);
  // The plain headless sequence without "checksum pre-cache"; the other steps keep their places.
  const std::vector<std::string> expected = {"user data folders", "debug logging",
                                             "language loaded",   "main window",
                                             "content check",     "main loop"};
  EXPECT_EQ(record.steps, expected);
}

TEST(StartupOrder, TheChatClientsCacheKeyIsSetBeforeTheMainRoutineRuns) {
  // The chat thread's destructor clears the entry under this key, which the server browser keeps
  // it in and the process clean-up looks it up by.
  const StartupRecord record =
      recordStartup({"--headless-server-mode=vps"},
                    folderWithSettings("order_chat_key", "PreCacheCRCThread=false\n"));
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.chatCacheKey, Vrell::Game::GameConstants::ircClientCacheKey);
}

TEST(StartupOrder, VideoPlaybackGoesOffForTheSwitchTheSettingAndTheInformationModes) {
  // The video step belongs between the logging and the language. These runs also turn the
  // pre-cache off, so no checksum step appears in the list.
  const std::vector<std::string> offAtTheSwitches = {
      "user data folders", "debug logging", "video playback off", "language loaded",
      "main window",       "content check", "main loop"};
  const StartupRecord bySwitch =
      recordStartup({"--headless-server-mode=vps", "--disable-videos"},
                    folderWithSettings("order_novideo", "PreCacheCRCThread=false\n"));
  EXPECT_EQ(bySwitch.status, 0);
  EXPECT_EQ(bySwitch.steps, offAtTheSwitches);
  const StartupRecord bySetting = recordStartup(
      {"--headless-server-mode=vps"},
      folderWithSettings("order_videosetting", "PreCacheCRCThread=false\nEnableVideos=false\n"));
  EXPECT_EQ(bySetting.steps, offAtTheSwitches);

  // A listing mode switches it off before anything else.
  const StartupRecord listing =
      recordStartup({"--list-tilesets"}, folderWithSettings("order_listing"));
  // Both indexes below need two recorded steps, hence an ASSERT. The rest of a listing run is left
  // open.
  ASSERT_GE(listing.steps.size(), 2u);
  EXPECT_EQ(listing.steps[0], "user data folders");
  EXPECT_EQ(listing.steps[1], "video playback off");
}

}  // namespace
