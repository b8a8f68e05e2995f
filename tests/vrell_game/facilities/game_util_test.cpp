/*
 * Checks the game's version strings, the display form of content names and the lookup of writable
 * and core data paths. The path functions draw on process-wide state: the path cache, the
 * VRELLHOME environment variable, the customSettings map and the registered game settings. Each
 * test therefore puts back what it changed, since a leftover value would alter the fallback order
 * the next test expects. Core data files resolve through the mod folder, then the user-data
 * folder, then the given base path.
 */
#include "facilities/game_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "global/config.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace Game = Vrell::Game;

namespace {

using KorvaneTest::setPathCache;

TEST(GameVersionTest, VersionTextsAndTheNetworkVersion) {
  Game::precomputeVersionTexts();
  EXPECT_EQ(Game::getGameVersion(), "v3.8-dev");
  EXPECT_EQ(Game::sharedLibraryVersion, "v0.4.1");
  EXPECT_EQ(Game::getRevisionString(), "Rev: 4394");
  EXPECT_EQ(Game::getCompilerVersionText(), "GCC: 12");
  EXPECT_EQ(Game::getPlatformName(), "Linux");
  EXPECT_EQ(Game::getCrashDumpFileName(), "korvanev3.8-dev.dmp");
  // The handshake compares this text byte for byte.
  EXPECT_EQ(Game::getNetworkVersionWithRevision(), "v3.8-dev-GCC: 12-Rev: 4394");

  // The compiler's forms: "Jun  6 2013 15:34:44".
  const std::regex dateTime(R"([A-Z][a-z]{2} [ 123]\d \d{4} \d\d:\d\d:\d\d)");
  EXPECT_TRUE(std::regex_match(Game::getBuildDateTime(), dateTime)) << Game::getBuildDateTime();
  EXPECT_EQ(Game::getNetworkVersionWithBuildDate(), "v3.8-dev-GCC: 12-" + Game::getBuildDateTime());
}

TEST(GameNameTest, DisplayFormOfContentNames) {
  // Underscores become spaces, and an ASCII letter is raised at the start or after a space, line
  // break or bracket. Bytes outside ASCII pass through unchanged and do not start a word: in the
  // last word of the accented case the "t" after the two-byte letter stays small.
  const std::pair<std::string, std::string> cases[] = {
      {"my_map_name", "My Map Name"},
      {"tech(new)", "Tech(New)"},
      {"", ""},
      {"__a", "  A"},
      {"two\nlines x", "Two\nLines X"},
      {"already Up", "Already Up"},
      {"caf\xC3\xA9_\xC3\xA9t\xC3\xA9", "Caf\xC3\xA9 \xC3\xA9t\xC3\xA9"},
      {"1st_place", "1st Place"},
  };
  for (const auto &[name, shown] : cases)
    EXPECT_EQ(Game::formatNameForDisplay(name), shown) << name;
}

TEST(GamePathTest, ReadWriteDataPathFromThePathCacheElseVrellHome) {
  EXPECT_EQ(Game::getReadWriteDataPath("logs"), "");
  setPathCache("logs", "C:\\logs\\");
  EXPECT_EQ(Game::getReadWriteDataPath("logs"), "C:\\logs\\");
  // A path without a closing separator gains a slash; the one above, ending in a backslash, is
  // left as it is.
  setPathCache("logs", "/var/k");
  EXPECT_EQ(Game::getReadWriteDataPath("logs"), "/var/k/");
  // An empty cache entry counts as unset, which lets the steps below reach the environment
  // variable.
  setPathCache("logs", "");

  setenv("VRELLHOME", "/home/k", 1);
  EXPECT_EQ(Game::getReadWriteDataPath("logs"), "/home/k/");
  EXPECT_EQ(Game::getReadWriteDataPath(""), "/home/k/");
  // An empty variable gives an empty path, not a lone "/".
  setenv("VRELLHOME", "", 1);
  EXPECT_EQ(Game::getReadWriteDataPath("logs"), "");
  unsetenv("VRELLHOME");
}

TEST(GamePathTest, CustomSettingsReadWithoutInserting) {
  EXPECT_EQ(Game::getCustomSetting("current_mod_name"), "");
  // Reading through operator[] would add an empty entry to the map, so the count must still be
  // zero after the lookup.
  EXPECT_EQ(Game::customSettings.count("current_mod_name"), 0u);
  Game::customSettings["k"] = "v";
  EXPECT_EQ(Game::getCustomSetting("k"), "v");
  Game::customSettings.clear();
}

// resolveCoreDataPath reads "UserData_Root" through the registered game settings, which live for
// the whole process: one set of files for every case.
class CoreDataPathTest : public testing::Test {
 protected:
  // Strips the closing slashes once for the suite, so the tests can join folder and file with a
  // single "/".
  static void SetUpTestSuite() {
    userData = KorvaneTest::registeredGameSettings().getString("UserData_Root");
    while (!userData.empty() && userData.back() == '/') userData.pop_back();
  }
  void TearDown() override { Game::customSettings.clear(); }
  static std::string userData;
};
std::string CoreDataPathTest::userData;

TEST_F(CoreDataPathTest, ModThenUserDataThenBase) {
  const std::string mod = KorvaneTest::scratchDir() + "mod";
  std::filesystem::create_directories(mod);
  // The mod is set from the start, yet has no such file at first, so the first lookup falls
  // through to the base path. Each file written afterwards moves the result one step up the order.
  Game::customSettings["current_mod_name"] = mod;
  const std::string file = "core/menu/x.xml";

  EXPECT_EQ(Game::resolveCoreDataPath("data", file), "data/" + file);
  KorvaneTest::writeFile(userData + "/" + file, "user");
  EXPECT_EQ(Game::resolveCoreDataPath("data", file), userData + "/" + file);
  KorvaneTest::writeFile(mod + "/" + file, "mod");
  EXPECT_EQ(Game::resolveCoreDataPath("data", file), mod + "/" + file);
  // With an empty base path the name comes back without a leading slash, which would have made it
  // absolute.
  EXPECT_EQ(Game::resolveCoreDataPath("", "other.xml"), "other.xml");
}

TEST_F(CoreDataPathTest, EmptyFileNameGivesTheFirstFolderThatIsSet) {
  EXPECT_EQ(Game::resolveCoreDataPath("data", ""), userData + "/");
  // The test does not create this folder: with an empty file name, being set is enough for it to
  // be chosen.
  Game::customSettings["current_mod_name"] = "mods/m";
  EXPECT_EQ(Game::resolveCoreDataPath("data", ""), "mods/m/");
}

}  // namespace
