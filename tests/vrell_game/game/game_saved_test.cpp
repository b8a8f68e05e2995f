// Saved games of a started match over the game's own pack: the file's name, folder and layout,
// what comes back, and the files that must be refused before a match exists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "platform/common/object_cache.h"
#include "support/test_support.h"
#include "vrell_game/game/match_start_support.h"
#include "world/world.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace {

using namespace MatchStartTest;
using PackWorldTest::packSettings;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;
using testing::ElementsAre;
using testing::HasSubstr;

// 2 March 2024, 09:05:07 local time.
std::tm savedMoment() {
  // The braces zero the fields that are not set below, such as tm_isdst and tm_wday, so that the
  // moment is the same on every run.
  std::tm moment{};
  // A std::tm counts years from 1900, so this stores 124, and it counts months from 0, so month 2
  // below is March and comes out as "03" in file names.
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 2;
  moment.tm_hour = 9;
  moment.tm_min = 5;
  moment.tm_sec = 7;
  return moment;
}

// Lists the direct children in document order and keeps repeated names, so a comparison with the
// result checks order and number as well as presence.
std::vector<std::string> childNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getChildCount(); ++i) {
    names.push_back(node->getChildAt(i)->getName());
  }
  return names;
}

std::vector<std::string> attributeNames(const XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getAttributeCount(); ++i) {
    names.push_back(node->getAttributeAt(i)->getName());
  }
  return names;
}

// The returned tree owns its nodes. A caller has to hold on to it for as long as it uses the root
// or any child pointer taken from it.
std::unique_ptr<XmlTree> readDocument(const std::string &path) {
  auto tree = std::make_unique<XmlTree>(Shared::Xml::xmlEngineRapidXml);
  tree->load(path, {}, false, true);
  return tree;
}

// Sends saves to a scratch folder and stops the clock at savedMoment, so tests can compare whole
// paths and timestamps. Both changes reach state outside the fixture object, which is why TearDown
// has to replace them after each test.
class GameSavedTest : public MatchStartFixture {
 protected:
  void SetUp() override {
    MatchStartFixture::SetUp();
    // The trailing slash matters, because paths are made by plain concatenation: userData +
    // "saved", or userData + "old.xml".
    userData = KorvaneTest::scratchDir() + "saved-user/";
    std::filesystem::create_directories(userData + "saved");
    KorvaneTest::overrideGameSettings({{"UserData_Root", userData.c_str()}});
    // From here on, a timed save is stamped 20240302_090507 in its name and "2024-03-02 09:05:07"
    // in its root node.
    Game::localClock = savedMoment;
  }
  // Puts a real clock back and overwrites both overridden settings before the base fixture is torn
  // down. SaveCommandsForReplay is covered here although a single test turns it on, so that test
  // needs no cleanup of its own, even when it fails half way.
  void TearDown() override {
    Game::localClock = [] {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      return local;
    };
    KorvaneTest::overrideGameSettings({{"UserData_Root", ""}, {"SaveCommandsForReplay", ""}});
    MatchStartFixture::TearDown();
  }

  // A started headless match of two computer players.
  StepGame &startedMatch() {
    // The steps are build, load, init. The joining test further down depends on the gap between
    // the first two, where it hands the new match its saved nodes.
    StepGame &match = newGame(packSettings("split_estuary", 2), true);
    match.load(Game::loadAll);
    match.init(false);
    return match;
  }

  // The saved game with one text replaced, under a name of its own.
  std::string damagedCopy(const std::string &path, const std::string &from, const std::string &to,
                          const std::string &name) {
    std::string text = KorvaneTest::readFile(path);
    // Only the first occurrence is replaced, so a pattern that matches several elements damages
    // just the first of them.
    const std::size_t at = text.find(from);
    // A pattern that is no longer in the save fails the test here; otherwise an undamaged copy
    // would be passed on. It is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return KorvaneTest::writeFile(userData + name, text);
  }

  std::string userData;
};

// The moment is passed in, so no fixture or replaced clock is needed. The last case shows that
// "%s" alone is not enough: "mine_%s.xml" keeps its placeholder, because the time goes only into
// the two known names.
TEST(SavedGameNameTest, OnlyTheTwoTimedNamesTakeTheLocalTime) {
  struct Case {
    const char *name;
    const char *expected;
  };
  for (const Case &c :
       {Case{"korvane-saved_%s.xml", "korvane-saved_20240302_090507.xml"},
        Case{"korvane-auto-saved_%s.xml", "korvane-auto-saved_20240302_090507.xml"},
        Case{"korvane-saved.xml", "korvane-saved.xml"}, Case{"mine_%s.xml", "mine_%s.xml"}}) {
    EXPECT_EQ(Game::savedGameFileName(c.name, savedMoment()), c.expected);
  }
}

TEST_F(GameSavedTest, TheSavedDocumentHasTheGameNodesInOrderAndNoPictureHeadless) {
  StepGame &match = startedMatch();
  const std::string path = match.saveGame("korvane-saved_%s.xml", "saved/");
  // The returned path is the user data root, the folder argument and the finished file name joined
  // together, and it is the path the document is read from below.
  EXPECT_EQ(path, userData + "saved/korvane-saved_20240302_090507.xml");
  EXPECT_FALSE(std::filesystem::exists(path + ".jpg")) << "a headless host takes no picture";
  EXPECT_FALSE(std::filesystem::exists(path + ".replay")) << "recording is off";

  const auto tree = readDocument(path);
  const XmlNode *root = tree->getRootNode();
  EXPECT_EQ(root->getName(), "korvane-saved-game");
  EXPECT_EQ(root->getAttribute("version")->getValue(), getGameVersion());
  EXPECT_EQ(root->getAttribute("timestamp")->getValue(), "2024-03-02 09:05:07");
  EXPECT_THAT(childNames(root), ElementsAre("Game"));
  const XmlNode *gameNode = root->getChild("Game");
  // The expected list is built from the running match, because the number of AiInterface nodes
  // depends on its players and empty entries write none. Two interfaces give World, AiInterface,
  // AiInterface, Gui and so on.
  std::vector<std::string> children = {"World"};
  for (const auto &ai : match.getAiInterfaces()) {
    if (ai != nullptr) children.push_back("AiInterface");
  }
  // Without a computer player the loop above adds nothing, and the order of the AiInterface nodes
  // would go unchecked.
  ASSERT_GT(children.size(), 1u) << "the match has computer players";
  for (const char *name : {"Gui", "GameCamera", "ScriptManager"}) children.push_back(name);
  // The weather of the tileset, unless the settings switched it off.
  if (match.getWeatherParticleSystem() != nullptr) children.push_back("ParticleSystem");
  children.push_back("GameSettings");
  children.push_back("unitHighlightList");
  EXPECT_EQ(childNames(gameNode), children);
  EXPECT_THAT(
      attributeNames(gameNode),
      ElementsAre("checksum", "mouse2d", "mouseX", "mouseY", "mouseCellPos", "tickCount", "paused",
                  "gameOver", "scrollSpeed", "speed", "lastMousePos", "lastRenderLog2d",
                  "isFirstRender", "original_updateFps", "original_cameraFps",
                  "captureAvgTestStatus", "updateFpsAvgTest", "renderFpsAvgTest",
                  "renderExtraTeamColor", "photoModeEnabled", "visibleHUD", "timeDisplay",
                  "withRainEffect", "gameStarted", "lastMaxUnitCalcTime",
                  "lastNetworkPlayerConnectionCheck", "lastMasterServerGameStatsDump"));
  EXPECT_EQ(gameNode->getChild("unitHighlightList")->getChildCount(), 0u);
  EXPECT_EQ(gameNode->getAttribute("gameStarted")->getValue(), "1");
  // Floating point values are written with sixteen decimals, so 1.5 becomes "1.5000000000000000";
  // flags such as gameStarted are written as "1".
  EXPECT_EQ(gameNode->getAttribute("scrollSpeed")->getValue(), "1.5000000000000000");

  // The writable data folder wins over "UserData_Root".
  const std::string logs = KorvaneTest::scratchDir() + "saved-logs/";
  std::filesystem::create_directories(logs + "saved");
  // The path cache is shared through ObjectCache, so the entry set here affects later saves as
  // well. It is erased again at the end of the test, or those saves would go to the logs folder
  // too.
  auto &paths = *Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      GameConstants::pathCacheKey);
  paths[GameConstants::logsPathKey] = logs;
  EXPECT_EQ(match.saveGame("plain.xml", "saved/"), logs + "saved/plain.xml");
  paths.erase(GameConstants::logsPathKey);
}

TEST_F(GameSavedTest, AResumedMatchGetsItsReadValuesBackAndTheWrittenOnlyOnesHaveNoEffect) {
  StepGame &match = startedMatch();
  match.addUnitHighlight(12, 3.5f, 0.25f, Shared::Graphics::Vec4f(1.0f, 0.5f, 0.0f, 1.0f));
  // Two steps bring the marker mode to 2, the value expected from the resumed match; a fresh match
  // that ignored the attribute would not report it.
  match.cycleRenderExtraTeamColor();
  match.cycleRenderExtraTeamColor();
  // Speed 3 differs from the resumed match's expected 1, which shows that the written speed is not
  // read back.
  match.setSpeed(3);
  const std::string path = match.saveGame("korvane-saved.xml", "saved/");
  const auto tree = readDocument(path);
  const XmlNode *info = tree->getRootNode()->getChild("Game")->getChild("unitHighlightList");
  ASSERT_EQ(info->getChildCount(), 1u);
  EXPECT_EQ(info->getChildAt(0)->getAttribute("unitid")->getValue(), "12");
  EXPECT_EQ(info->getChildAt(0)->getAttribute("radius")->getValue(), "3.5000000000000000");

  const std::unique_ptr<Game> resumed =
      Game::newGameFromSave(path, nullptr, true, nullptr, false, false);
  // Stops the test if the highlight is missing, because at(12) below would throw for an absent
  // key.
  ASSERT_EQ(resumed->getUnitHighlightList().count(12), 1u);
  EXPECT_FLOAT_EQ(resumed->getUnitHighlightList().at(12).radius, 3.5f);
  EXPECT_FLOAT_EQ(resumed->getUnitHighlightList().at(12).thickness, 0.25f);
  EXPECT_FLOAT_EQ(resumed->getUnitHighlightList().at(12).color.y, 0.5f);
  EXPECT_EQ(resumed->getTeamColorMarkerMode(), 2);
  EXPECT_EQ(resumed->getSpeed(), 1) << "the speed is written for inspection only";
  EXPECT_EQ(resumed->getGameSettings()->getFactionCount(), 2);
}

TEST_F(GameSavedTest, RecordingWritesTheReplayCompanionWhichLoadsAsTheSetupAndItsCommands) {
  // Set before the match is built, so recording is on for its whole life.
  KorvaneTest::overrideGameSettings({{"SaveCommandsForReplay", "true"}});
  StepGame &match = startedMatch();
  const NetworkCommand pause(match.getWorld(), nctPauseResume, 1);
  const NetworkCommand resume(match.getWorld(), nctPauseResume, 0);
  // The number is the world frame the command is filed under. Frames 40 and 80 differ, so the
  // check on the second node also proves that the order was kept.
  match.addNetworkCommandToReplayList(&pause, 40);
  match.addNetworkCommandToReplayList(&resume, 80);
  const std::string path = match.saveGame("recorded.xml", "saved/");

  const auto tree = readDocument(path + ".replay");
  const XmlNode *gameNode = tree->getRootNode()->getChild("Game");
  EXPECT_THAT(childNames(gameNode),
              ElementsAre("GameSettings", "NetworkCommand", "NetworkCommand"));
  EXPECT_EQ(gameNode->getAttribute("LastWorldFrameCount")->getValue(),
            std::to_string(match.getWorld()->getFrameCount()));
  // The index counts from 0 among children of that name, so 1 is the second command, the resume at
  // frame 80.
  EXPECT_EQ(gameNode->getChild("NetworkCommand", 1)->getAttribute("worldFrameCount")->getValue(),
            "80");

  // The path is that of the save, not of its ".replay" companion. The fifth argument, true here
  // and false in the other tests, makes the companion the source.
  const std::unique_ptr<Game> replay =
      Game::newGameFromSave(path, nullptr, true, nullptr, true, false);
  EXPECT_EQ(replay->getCommander()->getReplayCommandListSize(), 2);
  EXPECT_EQ(replay->getLastWorldFrameCount(), match.getWorld()->getFrameCount());
}

TEST_F(GameSavedTest, TheMenusSaveIsToldOnTheConsoleAndRemembered) {
  StepGame &match = startedMatch();
  match.saveGameFromMenu();
  const std::string path = userData + "saved/korvane-saved_20240302_090507.xml";
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Config::getInstance().getString("LastSavedGame"), path);
  // Guards getLine(0) below, which needs at least one line.
  ASSERT_GT(match.getConsole()->getLineCount(), 0);
  EXPECT_EQ(match.getConsole()->getLine(0).text, "Game saved to: " + path);
  // The setting lives in the Config singleton and would otherwise carry this scratch path into
  // later tests.
  Config::getInstance().setString("LastSavedGame", "");
}

TEST_F(GameSavedTest, ForeignVersionsAndDamagedFilesAreRefusedBeforeAMatchExists) {
  StepGame &match = startedMatch();
  const std::string path = match.saveGame("korvane-saved.xml", "saved/");
  const std::string version = getGameVersion();
  struct Case {
    std::string file;
    std::string error;
  };
  std::string cut = KorvaneTest::readFile(path);
  // Half of the text leaves elements open, so the parser meets the end of the file inside the
  // document.
  cut.resize(cut.size() / 2);
  // Each copy starts from the intact save and carries one fault. The tick count gets an "x" in
  // front of its digits and is no longer a number; the first team gets "99" in front, so that team
  // 1 would read 991, far past the highest slot.
  const std::vector<Case> cases = {
      {damagedCopy(path, "version=\"" + version + "\"", "version=\"v1.0\"", "old.xml"),
       "made by version [v1.0] and cannot be loaded by version [" + version + "]"},
      {damagedCopy(path, "<GameSettings ", "<OtherSettings ", "no_settings.xml"), "GameSettings"},
      {damagedCopy(path, "tickCount=\"", "tickCount=\"x", "bad_tick.xml"), "tickCount"},
      {damagedCopy(path, "<teams team=\"", "<teams team=\"99", "team.xml"), "team"},
      {KorvaneTest::writeFile(userData + "cut.xml", cut), ""},
      {userData + "missing.xml", "missing.xml"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Taken anew for each case and compared after the refusal, so a match that was built and then
    // dropped with the pointer moved would show.
    Game *before = Game::activeGame;
    try {
      Game::newGameFromSave(c.file, nullptr, true, nullptr, false, false);
      ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
    EXPECT_EQ(Game::activeGame, before) << "no match was built";
  }
}

TEST_F(GameSavedTest, AJoiningClientPlaysTheFactionAtItsPlayerIndex) {
  StepGame &match = startedMatch();
  const std::string path = match.saveGame("korvane-saved.xml", "saved/");
  auto tree = readDocument(path);
  XmlNode *gameNode = tree->getRootNode()->getChild("Game");
  // Added by hand so that the rewrite has an explored map to remove.
  gameNode->getChild("World")->getChild("Minimap")->addChild("fowPixmap1");

  // The joiner is player 2, which plays faction 0; faction 1 was the saving player's.
  GameSettings settings = *match.getGameSettings();
  settings.setFactionControl(0, ctHuman);
  settings.setStartLocationIndex(0, 2);
  settings.setFactionControl(1, ctHuman);
  settings.setStartLocationIndex(1, 1);
  // Names the saving player's faction on purpose. The rewrite must go by the player index instead:
  // player 2 sits on start location 2, which belongs to faction 0.
  settings.setThisFactionIndex(1);
  Game::rewriteSavedGameForJoin(gameNode, settings, 2);
  EXPECT_FALSE(gameNode->getChild("World")->getChild("Minimap")->hasOwnChild("fowPixmap1"))
      << "the saving player's explored map is not the joiner's";

  // The joiner's match, resumed from what the rewrite left.
  StepGame &joiner = newGame(settings);
  // Both saved nodes must be set before load and init run. They point into the tree, which stays
  // alive to the end of the test.
  joiner.setLoadedFromSave(gameNode);
  joiner.getWorld()->setLoadWorldNode(gameNode->getChild("World"));
  joiner.load(Game::loadAll);
  joiner.init(false);
  const World &world = *joiner.getWorld();
  ASSERT_EQ(world.getFactionCount(), 2);
  EXPECT_EQ(world.getThisFactionIndex(), 0);
  EXPECT_TRUE(world.getFaction(0)->getThisFaction());
  EXPECT_FALSE(world.getFaction(1)->getThisFaction());
  EXPECT_EQ(world.getStats()->getThisFactionIndex(), 0);
  EXPECT_EQ(world.getFaction(0)->getControlType(), ctNetwork) << "a peer's slot, played here";
  // Its orders go to faction 0's units, never to the other side's.
  Selection *selection = joiner.getGui()->getSelection();
  ASSERT_GT(world.getFaction(0)->getUnitCount(), 0);
  ASSERT_GT(world.getFaction(1)->getUnitCount(), 0);
  ASSERT_TRUE(selection->select(world.getFaction(0)->getUnit(0)));
  EXPECT_TRUE(selection->isCommandable());
  // Empties the selection first, so the next check concerns the other side's unit alone.
  selection->clear();
  ASSERT_TRUE(selection->select(world.getFaction(1)->getUnit(0)));
  EXPECT_FALSE(selection->isCommandable()) << "the other side's unit is only looked at";
}

TEST_F(GameSavedTest, AJoinersSaveWithAFactionTooFewIsRefusedBeforeItIsRewritten) {
  StepGame &match = startedMatch();
  const std::string path = match.saveGame("korvane-saved.xml", "saved/");
  auto tree = readDocument(path);
  XmlNode *gameNode = tree->getRootNode()->getChild("Game");
  ASSERT_EQ(gameNode->getChild("World")->getChildList("Faction").size(), 2u);

  GameSettings settings = *match.getGameSettings();
  settings.setFactionCount(3);
  // Player 2 now resolves to faction 2, for which the save has no node, since it holds factions 0
  // and 1 only.
  settings.setStartLocationIndex(2, 2);
  try {
    Game::rewriteSavedGameForJoin(gameNode, settings, 2);
    ADD_FAILURE() << "a save of 2 factions was taken for settings of 3";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("The saved game holds fewer factions than its settings name"));
  }
  // The index is read from the node after the refusal, so a rewrite that began before counting the
  // factions would be noticed.
  EXPECT_EQ(gameNode->getChild("World")->getAttribute("thisFactionIndex")->getValue(),
            std::to_string(match.getWorld()->getThisFactionIndex()))
      << "nothing of the save was rewritten";
}

}  // namespace
