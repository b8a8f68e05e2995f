// Start mode "--load-saved-game" as a user runs it: the game in a window under Xvfb resumes a
// match that the match tool saved, finds names in the user's "saved/" folder, falls back to the
// last saved game, and refuses missing and damaged files with status 1 before any match exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/content_pack.h"
#include "support/saved_xml.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"

namespace {

using KorvaneTest::displayEnvironment;
using KorvaneTest::folderWithSettings;
using KorvaneTest::KorvaneProcess;
using KorvaneTest::readFile;
using KorvaneTest::runKorvane;
using KorvaneTest::writeFile;
using testing::HasSubstr;

using KorvaneTest::matchToolSave;

TEST(KorvaneSavedGame, ANameInTheUsersSavedFolderResumesTheMatchInTheWindow) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_FALSE(matchToolSave().empty());
  const std::string folder = folderWithSettings("resume");
  const std::string saved = folder + ".korvane/saved/duel.xml";
  std::filesystem::create_directories(folder + ".korvane/saved");
  std::filesystem::copy_file(matchToolSave(), saved);

  KorvaneProcess game({"--load-saved-game=duel.xml"}, folder, displayEnvironment());
  // The user-data root is the home folder's ".korvane/", whatever slashes the settings give it.
  EXPECT_TRUE(game.waitForOutput(".korvane/saved/duel.xml]\n", 60000))
      << game.output() << game.errorOutput();
  EXPECT_THAT(game.output(), HasSubstr("Loading saved game from [" + folder));
  // The match runs on: no error ends it or is shown over it.
  EXPECT_FALSE(game.waitForOutput("An error occurred", 8000)) << game.output();
  EXPECT_TRUE(game.running()) << game.output() << game.errorOutput();
  EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
  game.signal(SIGTERM);
  game.wait();
}

TEST(KorvaneSavedGame, WithoutANameTheLastSavedGameElseTheDefaultFileIsLoaded) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  struct Case {
    const char *name;
    std::string settings;
    std::string expected;  // the path's end
  };
  const std::string last = KorvaneTest::scratchDir() + "runs/last-saved.xml";
  for (const Case &c : {Case{"default", "", "/.korvane/korvane-saved.xml"},
                        Case{"last", "LastSavedGame=" + last + "\n", last}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = folderWithSettings(std::string("no-name-") + c.name, c.settings);
    const KorvaneTest::KorvaneResult result =
        runKorvane({"--load-saved-game"}, folder, displayEnvironment());
    EXPECT_THAT(result.out, HasSubstr("Loading saved game from ["));
    EXPECT_THAT(result.out, HasSubstr(c.expected + "]\n"));
    EXPECT_EQ(result.status, 1) << KorvaneTest::both(result) << "there is no such file";
  }
}

TEST(KorvaneSavedGame, MissingAndDamagedSavesEndWithStatus1AndAClearError) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_FALSE(matchToolSave().empty());
  const std::string save = readFile(matchToolSave());
  const auto replaced = [&save](const std::string &from, const std::string &to) {
    std::string text = save;
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string frame =
      "\n\n" + std::string(86, '=') +
      "\nFile specified for loading a saved game cannot be found: [nowhere.xml]\n" +
      std::string(86, '=') + "\n\n\n";
  struct Case {
    const char *name;
    std::string text;  // none: the file is missing
    std::string error;
  };
  for (const Case &c : {Case{"missing", "", frame},
                        Case{"no-settings", replaced("<GameSettings ", "<Other "), "GameSettings"},
                        Case{"tick", replaced("tickCount=\"", "tickCount=\"x"), "tickCount"},
                        Case{"team", replaced("<teams team=\"", "<teams team=\"99"), "team"},
                        Case{"cut", save.substr(0, save.size() / 3), "cut.xml"}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = folderWithSettings(std::string("bad-") + c.name);
    std::string file = "nowhere.xml";
    if (!c.text.empty()) file = writeFile(folder + c.name + ".xml", c.text);
    const KorvaneTest::KorvaneResult result =
        runKorvane({"--load-saved-game=" + file}, folder, displayEnvironment());
    EXPECT_EQ(result.status, 1) << KorvaneTest::both(result);
    EXPECT_THAT(result.out + result.err, HasSubstr(c.error));
    EXPECT_THAT(result.out, testing::Not(HasSubstr("New game has started")));
  }
}

// Saves that read as a document but whose world cannot be restored: the match is built and fails
// in its start. The program shows the error in its box over the menu and runs on, and the match
// tool refuses the same save with status 1.
TEST(KorvaneSavedGame, AWorldThatCannotBeRestoredShowsItsErrorOverTheMenuAndRunsOn) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_FALSE(matchToolSave().empty());
  const std::string save = readFile(matchToolSave());
  const auto emptyWorld = [&save] {
    const std::size_t open = save.find('>', save.find("<World ")) + 1;
    return save.substr(0, open) + save.substr(save.find("</World>"));
  };
  std::vector<KorvaneTest::DamagedSave> cases = KorvaneTest::damagedDuelSaves(save);
  cases.push_back({"faction",
                   KorvaneTest::replacedAfter(save, "<Unit ", "unitTypeFactionIndex=\"0\"",
                                              "unitTypeFactionIndex=\"9\""),
                   "factionIndex >= world->getFactionCount() [9] : [2]"});
  cases.push_back(
      {"world", emptyWorld(), "\"World\" node doesn't have 1 children named \"TimeFlow\""});
  for (const KorvaneTest::DamagedSave &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, save);
    const std::string folder = folderWithSettings(std::string("unrestorable-") + c.name);
    const std::string file = writeFile(folder + c.name + ".xml", c.text);

    KorvaneProcess game({"--load-saved-game=" + file}, folder, displayEnvironment());
    // The box reports its text when it is drawn.
    ASSERT_TRUE(game.waitForErrorOutput(c.error, 90000)) << game.output() << game.errorOutput();
    // A failed match that were kept would be updated and drawn within these frames.
    EXPECT_FALSE(game.waitForOutput("New game has started", 4000));
    EXPECT_TRUE(game.running()) << game.errorOutput();
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(), 0) << game.errorOutput();
    EXPECT_THAT(game.errorOutput(), testing::Not(HasSubstr("Stack Trace")));
    EXPECT_THAT(game.errorOutput(), testing::Not(HasSubstr("Sanitizer")));
    EXPECT_THAT(readFile(folder + ".korvane/error.log"), HasSubstr(c.error));
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
      EXPECT_NE(entry.path().extension(), ".dmp") << entry.path();
    }

    const KorvaneTest::KorvaneResult tool =
        runKorvane({"--data=" + KorvaneTest::contentRoot(), "--resume=" + file, "--frames=300"},
                   folder, {}, KORVANE_BINARY_DIR "/tools/korvane_match_run");
    EXPECT_EQ(tool.status, 1) << KorvaneTest::both(tool);
    EXPECT_THAT(tool.err, HasSubstr("korvane_match_run: " + c.error));
  }
}

}  // namespace
