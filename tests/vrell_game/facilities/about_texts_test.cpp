/*
 * Pins down the exact strings the about-text functions return for each index: version and build
 * lines, contact lines, and the names and roles of nine team members. Roles pass through the
 * language table, so a role test first points the "data" path at a folder with language files,
 * then loads a language, then reads the rows. The path cache and the Lang instance are shared by
 * the whole process, which is why those tests set the path back to empty at the end. Indexes just
 * outside the valid range must give empty strings.
 */
#include "facilities/about_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "facilities/game_util.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"


namespace Game = Vrell::Game;

namespace {

using KorvaneTest::registeredGameSettings;
using KorvaneTest::setPathCache;

TEST(AboutTextsTest, VersionBuildAndContactLines) {
  EXPECT_EQ(Game::getAboutText(0), "Korvane v3.8-dev (Shared Library v0.4.1)");
  const std::string built = Game::getAboutText(1);
  // The day is padded with a space, as in "Jun  6 2013", so its first character may be a blank or
  // 1 to 3.
  EXPECT_TRUE(std::regex_match(built, std::regex("Built: [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} "
                                                 "Rev: 4394")))
      << built;
  // "Built: " is 7 characters and a date such as "Jun  6 2013" is 11, so both sides compare the
  // date alone.
  EXPECT_EQ(built.substr(7, 11), Game::getBuildDateTime().substr(0, 11)) << "no build time";
  EXPECT_FALSE(Game::getAboutText(2).empty());

  EXPECT_EQ(Game::getAboutContactText(0), "") << "no web site to send a player to";
  const std::string address = Game::GameConstants::bugReportAddress;
  EXPECT_EQ(Game::getAboutContactText(1), address.empty() ? "" : "Bug reports:  " + address)
      << "a bug-report line only with an address to send a player to";
  EXPECT_EQ(Game::getAboutContactText(2), "") << "no chat channel to send a player to";
  for (int index : {-1, 3}) {
    EXPECT_EQ(Game::getAboutText(index), "") << index;
    EXPECT_EQ(Game::getAboutContactText(index), "") << index;
  }
}

TEST(AboutTextsTest, TeamRowsWithTranslatedRoles) {
  // The translations read the user-data folder through the registered game settings.
  registeredGameSettings();
  setPathCache("data", std::string(KORVANE_SOURCE_DIR) + "/");
  Game::Lang &lang = Game::Lang::getInstance();

  lang.loadLanguage("english", false);
  const char *const englishRoles[] = {
      "Programming",         "Sound and music", "3D and 2D art", "2D art and web site",
      "Animation",           "3D art",          "Linux port",    "Korvane 3D and 2D programming",
      "Korvane programming",
  };
  // A set drops duplicates: nine distinct entries, none of them empty, prove that each row has its
  // own name.
  std::set<std::string> names;
  for (int row = 0; row < 9; ++row) {
    EXPECT_EQ(Game::getTeamMemberRole(row), englishRoles[row]) << row;
    names.insert(Game::getTeamMemberName(row));
  }
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(names.count(""), 0u);

  lang.loadLanguage("deutsch", false);
  const char *const germanRoles[] = {
      "Programmierung",
      "Klang und Musik",
      "3D- und 2D-Grafik",
      "2D-Grafik und Netzauftritt",
      "Animation",
      "3D-Grafik",
      "Linux-Portierung",
      "Korvane-3D- und 2D-Programmierung",
      "Korvane-Programmierung",
  };
  // The same rows are read again after the second load, so a role text kept from the English pass
  // would fail here.
  for (int row = 0; row < 9; ++row)
    EXPECT_EQ(Game::getTeamMemberRole(row), germanRoles[row]) << row;

  for (int row : {-1, 9}) {
    EXPECT_EQ(Game::getTeamMemberName(row), "") << row;
    EXPECT_EQ(Game::getTeamMemberRole(row), "") << row;
  }
  setPathCache("data", "");
}

TEST(AboutTextsTest, RoleMissingInEnglishShowsItsKey) {
  registeredGameSettings();
  const std::string root = KorvaneTest::scratchDir() + "about-root/";
  // The language file holds a single key, so row 0 finds its text while row 6 has no translation
  // and shows its key between question marks.
  KorvaneTest::writeFile(root + "data/lang/english.lng", "Programming=Programming\n");
  setPathCache("data", root);
  Game::Lang::getInstance().loadLanguage("english", false);
  EXPECT_EQ(Game::getTeamMemberRole(0), "Programming");
  EXPECT_EQ(Game::getTeamMemberRole(6), "???LinuxPort???");
  setPathCache("data", "");
}

}  // namespace
