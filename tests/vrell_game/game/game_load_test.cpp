/*
 * Runs Game::load on real content and checks what ends up in the world, which error stops a load,
 * and where the match's messages go. Most tests build a GameSettings with packSettings, hand it to
 * newGame, call load with a set of flags and then read the world, the Logger or the error text.
 * Faulty host input, such as a scenario path outside the content folders, is paired with decoy
 * files in a scratch folder, so that reading the wrong file would change the result. Locale, path
 * cache, language, Logger hints and the network message hook are process-wide, so tests that
 * change them clear them or put them back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "game/game.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "network/network_interface.h"
#include "platform/common/object_cache.h"
#include "support/test_support.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "util/system_flags.h"
#include "vrell_game/game/match_start_support.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"

namespace {

using namespace MatchStartTest;
using KorvaneTest::contentRoot;
using PackWorldTest::packSettings;
using testing::HasSubstr;

class GameLoadTest : public MatchStartFixture {};

// The checksum of the pack's content as the match names it, built by a world of its own.
uint32_t packChecksum(const std::vector<std::string> &factions) {
  // One Checksum object goes through the tileset, tech and map loads, so the returned sum covers
  // the three together. Leaving one of them out here would break the comparison with a match's own
  // sum.
  World world;
  Shared::Util::Checksum checksum;
  LoadedFileList files;
  world.loadTileset({contentRoot() + "tilesets"}, "reedmere", &checksum, files);
  // The set drops repeated names, so a faction type listed twice would still be loaded once, as
  // the match is expected to do.
  world.loadTech({contentRoot() + "techs"}, "tideforge",
                 std::set<std::string>(factions.begin(), factions.end()), &checksum, files);
  world.loadMap(contentRoot() + "maps/split_estuary.kvq", &checksum);
  return checksum.getSum();
}

// Names come in the tree's own order, which the caller ignores by comparing them unordered.
std::vector<std::string> factionTypeNames(const World &world) {
  std::vector<std::string> names;
  for (int i = 0; i < world.getTechTree()->getTypeCount(); ++i) {
    names.push_back(world.getTechTree()->getType(i)->getName());
  }
  return names;
}

TEST_F(GameLoadTest, LoadingEverythingReadsTheSetupsContentOnceAndSumsItsFiles) {
  // Three slots are asked for, and index 2, the third, is set to a type another slot already has.
  // Two types must therefore remain: brinefolk and emberkin.
  GameSettings gs = packSettings("split_estuary", 3);
  // One faction type in two slots is loaded once; a scenario folder without a name runs none.
  gs.setFactionTypeName(2, "brinefolk");
  gs.setScenarioDir(contentRoot() + "scenarios/salvage_run/salvage_run.xml");
  StepGame &game = newGame(gs);
  game.load(Game::loadAll);

  const World &world = *game.getWorld();
  EXPECT_EQ(world.getTileset()->getName(), "reedmere");
  EXPECT_EQ(world.getTechTree()->getName(), "tideforge");
  EXPECT_THAT(factionTypeNames(world), testing::UnorderedElementsAre("brinefolk", "emberkin"));
  EXPECT_GT(world.getMap()->getW(), 0);
  EXPECT_EQ(world.getScenario()->getScriptCount(), 0) << "no scenario without a name";
  Shared::Util::Checksum sum = game.ownChecksum();
  // The number is kept apart from the game because a second match is built below and compared with
  // it.
  const uint32_t loaded = sum.getSum();
  EXPECT_NE(loaded, 0u);
  EXPECT_EQ(loaded, packChecksum({"brinefolk", "emberkin"}));
  // Guards the equality above: if the faction types were left out of the sum, both calls of
  // packChecksum would give one number and that check would prove little.
  EXPECT_NE(loaded, packChecksum({"brinefolk"})) << "the checksum covers the faction types";

  // The same bytes in a locale that sorts and prints otherwise.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const std::string locales = KorvaneTest::germanLocaleFolder();
  // LOCPATH is where glibc's setlocale looks for locales, so it has to be set before the call
  // below. With an empty folder name the environment stays as it is and an installed German locale
  // can still serve.
  if (!locales.empty()) setenv("LOCPATH", locales.c_str(), 1);
  // setlocale returns null and leaves the locale unchanged when the name is unknown. The else
  // branch then fails the test, since a second load in the old locale would prove nothing.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
    StepGame &german = newGame(gs);
    german.load(Game::loadAll);
    Shared::Util::Checksum germanSum = german.ownChecksum();
    EXPECT_EQ(germanSum.getSum(), loaded);
  } else {
    ADD_FAILURE() << "no de_DE.UTF-8 locale could be made";
  }
  // The locale holds for the whole process, so later tests would otherwise run in German. The name
  // was copied into a std::string because later setlocale calls may overwrite the buffer the first
  // one returned.
  std::setlocale(LC_ALL, before.c_str());
}

TEST_F(GameLoadTest, AScenarioRestartKeepsTheTechTreeAndTheOtherLoadsRunAgain) {
  StepGame &game = newGame(packSettings("split_estuary", 2));
  game.load(Game::loadAll);
  const TechTree *tree = game.getWorld()->getTechTree();
  // The loading screen tells a new tree from a kept one: a new tree may well take the address
  // of the one freed before it.
  const std::string unloading = Lang::getInstance().get("LogScreenGameUnLoadingTechtree");
  // Counts the log lines that begin with the unloading text; find returns 0 just for a match at
  // the start. The log is read anew at each call, so the result covers what was written since the
  // last clearLoadingLog.
  const auto unloads = [&] {
    const std::vector<std::string> lines = loadingLogLines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string &line) { return line.find(unloading) == 0; });
  };
  // Drops the lines of the first load, so that the count below belongs to the restart alone.
  clearLoadingLog();
  // The mask takes the tech tree bit out of loadAll and leaves the other steps in, which is the
  // restart under test.
  game.load(Game::loadAll & ~Game::loadTechTree);
  EXPECT_EQ(game.getWorld()->getTechTree(), tree);
  EXPECT_EQ(unloads(), 0) << "the tree is kept";
  EXPECT_EQ(game.getWorld()->getTileset()->getName(), "reedmere");
  clearLoadingLog();
  game.load(Game::loadAll);
  EXPECT_EQ(unloads(), 1) << "a full load makes a new tree";
  EXPECT_EQ(game.getWorld()->getTechTree()->getName(), "tideforge");
}

TEST_F(GameLoadTest, AScenarioOfTheSetupIsLoadedAndOneOutsideTheScenarioFoldersIsNot) {
  GameSettings gs = packSettings("stone_ring", 4);
  // The name stays salvage_run while the loop changes the folder given with it, so the result
  // shows which of the two decides what is read.
  gs.setScenario("salvage_run");
  // A host's folder outside the configured ones, with a scenario file of the same name that
  // must not be read.
  const std::string outside = KorvaneTest::scratchDir() + "outside/salvage_run/";
  KorvaneTest::writeFile(outside + "salvage_run.xml", "<not-a-scenario/>");
  // The third path climbs out and back: from outside/salvage_run/ two steps up reach the scratch
  // folder, and outside/salvage_run/ leads down to the same decoy. The decoy holds no scripts, so
  // a script count above 0 means the pack's own file was read in all three rounds.
  for (const std::string &given :
       {contentRoot() + "scenarios/salvage_run/salvage_run.xml", outside + "salvage_run.xml",
        outside + "../../outside/salvage_run/salvage_run.xml"}) {
    SCOPED_TRACE(given);
    gs.setScenarioDir(given);
    StepGame &game = newGame(gs);
    game.load(Game::loadAll);
    EXPECT_GT(game.getWorld()->getScenario()->getScriptCount(), 0);
  }

  gs.setScenario("no_such_scenario");
  gs.setScenarioDir(outside + "salvage_run.xml");
  StepGame &game = newGame(gs);
  // The error names a path built from the scenario's name under the content root, although the
  // folder given points to an existing file elsewhere. That file must not stand in for the missing
  // scenario.
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { game.load(Game::loadAll); }),
              HasSubstr("Error loading scenario [" + contentRoot() +
                        "scenarios/no_such_scenario/no_such_scenario.xml]"));
}

// A folder D outside the scenario folders with a scenario file D.xml beside it, and a file in
// it named as a map.
std::string outsideScenarioFolder() {
  const std::string outside = KorvaneTest::scratchDir() + "climb/";
  std::filesystem::create_directories(outside + "salvage_run");
  // The copy is a working scenario, so a load that did reach it would succeed and be noticed.
  // Without overwrite_existing, copy_file reports an error when the target is already there, and
  // two tests call this function.
  std::filesystem::copy_file(contentRoot() + "scenarios/salvage_run/salvage_run.xml",
                             outside + "salvage_run.xml",
                             std::filesystem::copy_options::overwrite_existing);
  KorvaneTest::writeFile(outside + "outside_map.kvq", "not a map");
  // The path ends in a slash, and both callers rely on that when they append a name to it.
  return outside;
}

TEST_F(GameLoadTest, AHostsScenarioNameThatClimbsOutOfTheScenarioFoldersIsRefused) {
  // Climbing from the scenario folder to D and back reaches D.xml.
  std::string climb;
  // Forty steps are more than the content folder is deep, and ".." at the root stays at the root,
  // so the exact depth does not matter.
  for (int i = 0; i < 40; ++i) climb += "../";
  // substr(1) drops the leading slash, as the climb already ends in one: "/tmp/t/climb/" becomes
  // "../../tmp/t/climb/salvage_run", with forty climbs in front. This needs scratchDir to be an
  // absolute path.
  climb += outsideScenarioFolder().substr(1) + "salvage_run";
  GameSettings gs = packSettings("stone_ring", 4);
  gs.setScenario(climb);
  gs.setScenarioDir(contentRoot() + "scenarios/salvage_run/salvage_run.xml");
  StepGame &game = newGame(gs);
  // The message quotes the name as the host gave it, whereas an unknown plain name is reported
  // with the full path of its file.
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { game.load(Game::loadAll); }),
              HasSubstr("Error loading scenario [" + climb + "]"));
  EXPECT_EQ(game.getWorld()->getScenario()->getScriptCount(), 0);
}

TEST_F(GameLoadTest, AHostsNamelessScenarioFolderOutsideTheScenarioFoldersIsNotSearched) {
  GameSettings gs = packSettings("outside_map", 2);
  // With no scenario name set, the path has the form folder/name.xml with an empty name, here
  // "climb/.xml", which makes climb/ the scenario folder. The map file does lie there, so "Map not
  // found" shows that the folder was not searched; a file that was found but is no map would be a
  // different failure.
  gs.setScenarioDir(outsideScenarioFolder() + ".xml");
  StepGame &game = newGame(gs);
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { game.load(Game::loadAll); }),
              HasSubstr("Map not found [outside_map]"));
}

// The paths the renderer's file-name cache was asked for (headless it keeps a null for each).
bool looked(const std::string &path) {
  // Asks for the key and not for the texture: an entry whose texture is null still counts as
  // looked up.
  return Shared::PlatformCommon::ObjectCache::getItem<FactionPreviewTextureCache>(
             GameConstants::factionPreviewTextureCacheKey)
             ->count(path) == 1;
}

TEST_F(GameLoadTest, ThePicturesComeFromTheScenarioReadNeverFromAHostsOtherFolder) {
  GameSettings gs = packSettings("split_estuary", 2);
  gs.setScenario("salvage_run");
  // The same scenario with a picture of its own, outside the configured folders.
  const std::string outside = KorvaneTest::scratchDir() + "pictured/salvage_run/";
  // The folders repeat the layout tech/factions/faction inside the scenario's folder, so that a
  // picture lookup starting from the host's path would find a hud.png there.
  std::filesystem::create_directories(outside + "tideforge/factions/brinefolk");
  std::filesystem::copy_file(contentRoot() + "scenarios/salvage_run/salvage_run.xml",
                             outside + "salvage_run.xml",
                             std::filesystem::copy_options::overwrite_existing);
  KorvaneTest::writeFile(outside + "loading_screen.png", "not read");
  KorvaneTest::writeFile(outside + "tideforge/factions/brinefolk/hud.png", "not read");
  for (const std::string &given :
       {contentRoot() + "scenarios/salvage_run/salvage_run.xml", outside + "salvage_run.xml"}) {
    SCOPED_TRACE(given);
    gs.setScenarioDir(given);
    StepGame &game = newGame(gs);
    game.load(Game::loadAll);
    // The two positive checks show that pictures were asked for at all; without them the two
    // negative ones would also pass if the load looked up nothing.
    EXPECT_TRUE(looked(contentRoot() + "scenarios/salvage_run/loading_screen.png"));
    EXPECT_TRUE(looked(contentRoot() + "techs/tideforge/factions/brinefolk/hud.png"));
    EXPECT_FALSE(looked(outside + "loading_screen.png"));
    EXPECT_FALSE(looked(outside + "tideforge/factions/brinefolk/hud.png"));
    EXPECT_EQ(Logger::getInstance().getSubtitle(), "Salvage Run");
  }
}

TEST_F(GameLoadTest, AMissingMapStopsTheLoadWithTheMapsErrorBeforeTheScenario) {
  // Just the map is wrong here. The scenario is valid, so a script count of 0 at the end means the
  // load stopped before reaching it, while the loaded tech tree shows that the tree comes before
  // the map.
  GameSettings gs = packSettings("no_such_map", 2);
  gs.setScenario("salvage_run");
  gs.setScenarioDir(contentRoot() + "scenarios/salvage_run/salvage_run.xml");
  StepGame &game = newGame(gs);
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { game.load(Game::loadAll); }),
              HasSubstr("Map not found [no_such_map]"));
  EXPECT_EQ(game.getWorld()->getTechTree()->getName(), "tideforge") << "what came before ran";
  EXPECT_EQ(game.getWorld()->getScenario()->getScriptCount(), 0);
}

TEST_F(GameLoadTest, ANetworkFramePeriodBelowOneIsRefusedByName) {
  GameSettings gs = packSettings("split_estuary", 2);
  // Zero is the nearest value below the limit and -20 stands for the negative ones. The tech tree
  // is still null afterwards, so the check has to run before the first content step.
  for (const int period : {0, -20}) {
    gs.setNetworkFramePeriod(period);
    StepGame &game = newGame(gs);
    EXPECT_THAT(KorvaneTest::errorMessageOf([&] { game.load(Game::loadAll); }),
                HasSubstr("Invalid networkFramePeriod = " + std::to_string(period)));
    EXPECT_EQ(game.getWorld()->getTechTree(), nullptr) << "nothing was loaded";
  }
}

TEST_F(GameLoadTest, TheMatchTakesTheNetworkErrorHookForItsLengthAndGivesTheOldOneBack) {
  std::vector<std::string> shown;
  // Puts a recording hook in place as the one there before the match. It holds a reference to
  // shown, so it must be removed before that vector goes out of scope.
  NetworkInterface::setDisplayMessageFunction(
      [&shown](const char *text, bool) { shown.push_back(text); });
  StepGame &match = newGame(packSettings("split_estuary", 2));
  // No content flag is set, yet load still installs the match's hook; that is all this test needs.
  match.load(0);
  NetworkInterface::getDisplayMessageFunction()("Timeout waiting for clients.", false);
  EXPECT_TRUE(match.getErrorMessageBox()->getEnabled());
  EXPECT_EQ(match.getErrorMessageBox()->getText(), "Timeout waiting for clients.");
  EXPECT_TRUE(shown.empty());
  // A second load (a scenario restart) keeps the hook that was there before the match.
  match.load(0);
  // Destroying the match gives the hook back. Had the second load saved the current hook, which
  // was then the match's own, "after" would not arrive in shown.
  game.reset();
  NetworkInterface::getDisplayMessageFunction()("after", false);
  EXPECT_EQ(shown, std::vector<std::string>{"after"});
  NetworkInterface::setDisplayMessageFunction(nullptr);
}

// The hint files the load picks, by which folders hold which copies.
TEST_F(GameLoadTest, HintsComeFromTheUsersCopyThenTheLanguagesThenTheEnglishFile) {
  const std::string data = KorvaneTest::scratchDir() + "hint-data/";
  const std::string user = KorvaneTest::scratchDir() + "hint-user/";
  const std::string hints = "data/lang/hint/hint_";
  // Each flag says whether that copy of the hint file exists. The language is German in all four
  // cases, so "only English" tests the fallback.
  struct Case {
    const char *name;
    bool english;
    bool german;
    bool userGerman;
    const char *shown;  // part of the hint shown; "" none
  };
  // The language's own texts come from the pack before its folder is swapped.
  Lang::getInstance().loadLanguage("deutsch", false);
  for (const Case c : {Case{"only English", true, false, false, "english hint"},
                       Case{"German", true, true, false, "deutscher Tipp"},
                       Case{"user's copy first", true, true, true, "Tipp des Nutzers"},
                       Case{"none", false, false, false, ""}}) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied per case, or a file written for an earlier one would still be
    // found.
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(user);
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(user);
    if (c.english) KorvaneTest::writeFile(data + hints + "english.lng", "One=english hint\n");
    if (c.german) KorvaneTest::writeFile(data + hints + "deutsch.lng", "One=deutscher Tipp\n");
    if (c.userGerman) {
      KorvaneTest::writeFile(user + hints + "deutsch.lng", "One=Tipp des Nutzers\n");
    }
    KorvaneTest::setPathCache("data", data);
    KorvaneTest::registeredGameSettings().setString("UserData_Root", user, true);
    // The Logger outlives the match, so hints of the previous case would hide that the last case
    // loads none.
    Logger::getInstance().clearHints();
    StepGame &game = newGame(packSettings("split_estuary", 2));
    const std::string errors = KorvaneTest::errorLogWhile([&] { game.load(0); });
    if (*c.shown != '\0') {
      EXPECT_THAT(Logger::getInstance().getGameHintToShow(), HasSubstr(c.shown));
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_EQ(Logger::getInstance().getGameHintToShow(), "");
      // Although the language is German, the error names the English file, the last one tried. The
      // missing user and German copies cause no line of their own, which the next check pins: the
      // first and last "In [" are at one position.
      EXPECT_THAT(errors, testing::ContainsRegex("In \\[game_load\\.cpp::.* file \\[" + data +
                                                 "data/lang/hint/hint_english\\.lng\\] not found"));
      EXPECT_EQ(errors.find("In ["), errors.rfind("In [")) << "one error line: " << errors;
    }
  }
  // Later tests need the real content folder and the English texts again.
  KorvaneTest::setPathCache("data", contentRoot());
  Lang::getInstance().loadLanguage("english", false);
}

TEST_F(GameLoadTest, ErrorsReachTheRunningMatchsBoxANewOneReplacingTheShownOne) {
  // Without a running match there is no box to show the message in, so the text goes to the debug
  // log.
  Game::activeGame = nullptr;
  const std::string trace = KorvaneTest::debugLogWhile(
      Shared::Util::SystemFlags::debugSystem, [] { Game::ErrorDisplayMessage("no match", false); });
  EXPECT_THAT(trace, HasSubstr("no match"));

  StepGame &game = newGame(packSettings("split_estuary", 2));
  GraphicMessageBox *box = game.getErrorMessageBox();
  Game::ErrorDisplayMessage("first", false);
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getHeader(), "Error detected");
  EXPECT_EQ(box->getText(), "first");
  // The box is already open here, and the message must replace its text and leave it open,
  // whichever value the second argument has.
  Game::ErrorDisplayMessage("second", true);
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(), "second");

  // Only a toggle closes an open box.
  game.showErrorMessageBox("third", "Header", true);
  EXPECT_FALSE(box->getEnabled());
  EXPECT_EQ(box->getText(), "second");
  // On a closed box the same call opens it and takes the new text, while the closing call before
  // it left "second" in place.
  game.showErrorMessageBox("third", "Header", true);
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(), "third");
}

}  // namespace
