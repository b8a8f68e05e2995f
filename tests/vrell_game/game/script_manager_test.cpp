// The script manager's start-up, its functions and its scenario messages, on a world that holds
// only a scenario written by the test.
#include "game/script_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/scenario.h"
#include "global/lang.h"
#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "world/time_flow.h"
#include "world/world.h"
#include "xml/xml_node.h"

using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Platform::korvane_runtime_error;
using testing::HasSubstr;
using testing::StartsWith;
using Vrell::Game::Lang;
using Vrell::Game::ScriptManager;
using Vrell::Game::World;

namespace {

// The order of registration, which scripts and saved games never see but the pack's content
// test and the table of later functions go by.
const std::array<const char *, 122> expectedNames = {
    "networkShowMessageForFaction",
    "networkShowMessageForTeam",
    "networkSetCameraPositionForFaction",
    "networkSetCameraPositionForTeam",
    "showMessage",
    "setDisplayText",
    "addConsoleText",
    "addConsoleLangText",
    "DisplayFormattedText",
    "displayFormattedText",
    "DisplayFormattedLangText",
    "displayFormattedLangText",
    "clearDisplayText",
    "setCameraPosition",
    "createUnit",
    "createUnitNoSpacing",
    "destroyUnit",
    "giveKills",
    "morphToUnit",
    "moveToUnit",
    "playStaticSound",
    "playStreamingSound",
    "stopStreamingSound",
    "stopAllSound",
    "togglePauseGame",
    "playStaticVideo",
    "stopAllVideo",
    "giveResource",
    "givePositionCommand",
    "giveProductionCommand",
    "giveAttackCommand",
    "giveUpgradeCommand",
    "giveAttackStoppedCommand",
    "disableAi",
    "enableAi",
    "getAiEnabled",
    "disableConsume",
    "enableConsume",
    "getConsumeEnabled",
    "setPlayerAsWinner",
    "endGame",
    "startPerformanceTimer",
    "endPerformanceTimer",
    "getPerformanceTimerResults",
    "registerCellTriggerEventForUnitToUnit",
    "registerCellTriggerEventForUnitToLocation",
    "registerCellTriggerEventForFactionToUnit",
    "registerCellTriggerEventForFactionToLocation",
    "registerCellAreaTriggerEventForUnitToLocation",
    "registerCellAreaTriggerEventForFactionToLocation",
    "registerCellAreaTriggerEvent",
    "getCellTriggerEventCount",
    "unregisterCellTriggerEvent",
    "startTimerEvent",
    "startEfficientTimerEvent",
    "resetTimerEvent",
    "stopTimerEvent",
    "timerEventSecondsElapsed",
    "triggeredCellEventId",
    "triggeredTimerEventId",
    "triggeredEventAreaEntryUnitId",
    "triggeredEventAreaExitUnitId",
    "triggeredCellEventUnitId",
    "setRandomGenInit",
    "getRandomGen",
    "getWorldFrameCount",
    "startLocation",
    "isUnitAlive",
    "unitPosition",
    "setUnitPosition",
    "addCellMarker",
    "removeCellMarker",
    "showMarker",
    "unitFaction",
    "unitName",
    "resourceAmount",
    "lastCreatedUnitName",
    "lastCreatedUnit",
    "lastDeadUnitName",
    "lastDeadUnit",
    "lastDeadUnitCauseOfDeath",
    "lastDeadUnitKillerName",
    "lastDeadUnitKiller",
    "lastAttackedUnitName",
    "lastAttackedUnit",
    "lastAttackingUnitName",
    "lastAttackingUnit",
    "unitCount",
    "unitCountOfType",
    "isGameOver",
    "gameWon",
    "getSystemMacroValue",
    "scenarioDir",
    "getPlayerName",
    "playerName",
    "loadScenario",
    "getUnitsForFaction",
    "getUnitCurrentField",
    "isFreeCellsOrHasUnit",
    "isFreeCells",
    "humanFaction",
    "highlightUnit",
    "unhighlightUnit",
    "giveStopCommand",
    "selectUnit",
    "unselectUnit",
    "addUnitToGroupSelection",
    "recallGroupSelection",
    "removeUnitFromGroupSelection",
    "setAttackWarningsEnabled",
    "getAttackWarningsEnabled",
    "getIsDayTime",
    "getIsNightTime",
    "getTimeOfDay",
    "registerDayNightEvent",
    "unregisterDayNightEvent",
    "registerUnitTriggerEvent",
    "unregisterUnitTriggerEvent",
    "lastUnitTriggerEventUnit",
    "lastUnitTriggerEventType",
    "getUnitProperty",
    "getUnitPropertyName",
};

// What the scripts recorded through "record", in order.
std::vector<std::string> recorded;

int record(LuaHandle *L) {
  LuaArguments args(L);
  const char *text = args.getRawArgument(-1);
  recorded.emplace_back(text != nullptr ? text : "(none)");
  return args.getReturnCount();
}

class ScriptWorld : public World {
 public:
  // The day clock at that hour.
  void setHour(float hour) {
    Shared::Xml::XmlNode saved("World");
    Shared::Xml::XmlNode *clock = saved.addChild("TimeFlow");
    clock->addAttribute("firstTime", "0");
    clock->addAttribute("time", std::to_string(hour));
    clock->addAttribute("lastTime", std::to_string(hour));
    clock->addAttribute("timeInc", "0");
    getTimeFlow()->loadGame(&saved);
  }
  void setThisFactionIndex(int value) { thisFactionIndex = value; }
  void setThisTeamIndex(int value) { thisTeamIndex = value; }
};

class ScriptManagerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = scratchDir() + "script-root/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "data/lang");
    std::filesystem::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/english.lng",
                               root + "data/lang/english.lng");
  }
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    recorded.clear();
    KorvaneTest::registeredGameSettings().setString("UserData_Root", scratchDir() + "script-user/",
                                                    true);
    KorvaneTest::setPathCache("data", root);
    KorvaneTest::overrideWindowSettings("1000", "750");
    Lang::getInstance().loadLanguage("english", false);
    world = std::make_unique<ScriptWorld>();
  }
  void TearDown() override {
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
    Shared::Platform::disableBacktrace = false;
  }

  // A scenario of the given script elements, its English texts, loaded into the world->
  void loadScenario(const std::string &scripts, const std::string &texts = "") {
    // A file of a new name each time: the loaded files of a name are kept.
    static int scenarioCount = 0;
    const std::string name = "scripted" + std::to_string(++scenarioCount);
    const std::string folder = scratchDir() + "script-scenarios/" + name + "/";
    writeFile(folder + name + ".xml",
              "<scenario><difficulty value=\"1\"/><players>"
              "<player control=\"human\" faction=\"f\" team=\"1\"/></players>"
              "<map value=\"m\"/><tileset value=\"t\"/><tech-tree value=\"tt\"/>"
              "<default-units value=\"true\"/><default-resources value=\"true\"/>"
              "<default-victory-conditions value=\"true\"/><scripts>" +
                  scripts + "</scripts></scenario>\n");
    writeFile(folder + name + "_english.lng", texts);
    *world->getScenario() = Vrell::Game::Scenario();
    world->getScenario()->load(folder + name + ".xml");
    Lang::getInstance().loadScenarioStrings(folder + name + ".xml", name, false);
  }

  void start(const std::string &scripts, const std::string &texts = "") {
    loadScenario(scripts, texts);
    manager.getLuaScript()->registerFunction(record, "record");
    manager.init(world.get(), nullptr, nullptr);
  }

  // Runs a chunk in the started state; "" when it ran, else its error.
  std::string run(const std::string &code) {
    try {
      manager.getLuaScript()->loadCode(code, "test");
    } catch (const korvane_runtime_error &e) {
      return e.what();
    }
    return "";
  }

  static std::string root;
  std::unique_ptr<ScriptWorld> world;
  ScriptManager manager;
};
std::string ScriptManagerTest::root;

TEST_F(ScriptManagerTest, RegistersTheGameFunctionsInTheirOrder) {
  const auto &names = ScriptManager::getLuaFunctionNames();
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            std::vector<std::string>(expectedNames.begin(), expectedNames.end()));
  start("");
  for (const char *name : names) {
    recorded.clear();
    run(std::string("record(type(") + name + "))");
    EXPECT_EQ(recorded, std::vector<std::string>{"function"}) << name;
  }
}

TEST_F(ScriptManagerTest, FunctionsNotOfferedYetSayTheyAreNotAvailable) {
  start("");
  for (const char *name : {"startTimerEvent", "registerCellAreaTriggerEvent",
                           "triggeredCellEventUnitId", "getCellTriggerEventCount"}) {
    EXPECT_THAT(run(std::string(name) + "(1, 2)"),
                HasSubstr(std::string(name) + ": this function is not available yet"));
  }
  // The functions on units and on the match are the game's own.
  for (const char *name : {"createUnit", "endGame", "getUnitPropertyName",
                           "networkSetCameraPositionForTeam", "humanFaction"}) {
    EXPECT_THAT(run(std::string(name) + "(1, 2)"),
                testing::Not(HasSubstr("this function is not available yet")))
        << name;
  }
}

TEST_F(ScriptManagerTest, TheMatchsTimerNeedsAMatch) {
  start("");
  // The world of this test belongs to no match.
  for (const char *name :
       {"startPerformanceTimer", "endPerformanceTimer", "getPerformanceTimerResults"}) {
    EXPECT_THAT(run(std::string(name) + "()"), HasSubstr("world->getGame() == NULL")) << name;
  }
  // Nor has it a camera: the camera functions change nothing and raise nothing.
  EXPECT_EQ(run("setCameraPosition({1, 2}) networkSetCameraPositionForFaction(0, {1, 2}) "
                "networkSetCameraPositionForTeam(0, {1, 2})"),
            "");
}

TEST_F(ScriptManagerTest, EveryFunctionTakesAnyArgumentsWithoutHarm) {
  start("", "Key=%s\n");
  // Errors of bad arguments are the script's to catch; nothing may crash or escape pcall.
  for (const char *name : ScriptManager::getLuaFunctionNames()) {
    for (const char *arguments : {"", "nil", "{}", "'text'", "{1, 2}", "1, 2, 3, 4, 5, 6, 7, 8, 9",
                                  "'%n%s%s%s', nil, nil", "'%999999999d', 5"}) {
      EXPECT_EQ(run(std::string("pcall(") + name + (*arguments ? ", " : "") + arguments + ")"), "")
          << name << "(" << arguments << ")";
    }
  }
}

TEST_F(ScriptManagerTest, BlocksBecomeFunctionsOfTheirNamesAndGlobalRunsBeforeStartup) {
  start(
      "<global>record('global')</global>"
      "<startup>\nrecord('startup')\n</startup>"
      "<unitCreatedOfType type=\"worker\">record('worker')</unitCreatedOfType>");
  EXPECT_EQ(recorded, (std::vector<std::string>{"global", "startup"}));
  recorded.clear();
  EXPECT_EQ(run("unitCreatedOfType_worker()"), "");
  EXPECT_EQ(recorded, std::vector<std::string>{"worker"});
  EXPECT_TRUE(manager.getMessageQueueEmpty());
  EXPECT_FALSE(manager.getMessageBox()->getEnabled());
  EXPECT_EQ(manager.getMessageBox()->getButtonCount(), 1);
}

TEST_F(ScriptManagerTest, TheBlockEndsRightAfterItsCode) {
  // The code is followed by "end" with nothing between: a trailing comment swallows it.
  loadScenario("<startup>record('x') -- no line break</startup>");
  try {
    manager.init(world.get(), nullptr, nullptr);
    ADD_FAILURE() << "the block compiled";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), StartsWith("Error loading lua code: "));
  }
}

TEST_F(ScriptManagerTest, AnErrorOfGlobalOrStartupIsOneMessageForEveryoneAndPlayGoesOn) {
  const struct {
    const char *scripts;
    const char *error;
    std::vector<std::string> recorded;
  } cases[] = {
      {"<global>error('broken global')</global><startup>record('startup')</startup>",
       "Error calling lua function [global] error: Runtime error: [string \"global\"]:1: "
       "broken global",
       {}},
      {"<global>record('global')</global><startup>local x = nil + 1 </startup>",
       "Error calling lua function [startup] error: Runtime error: ",
       {"global"}},
      {"<startup>while true do end </startup>", "script exceeded 100000000 instructions", {}},
      {"<startup>local t = {} local i = 0 while true do i = i + 1 "
       "t[i] = string.rep('x', 1048576) .. i end </startup>",
       "not enough memory",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scripts);
    recorded.clear();
    ScriptManager fresh;
    loadScenario(c.scripts);
    fresh.getLuaScript()->registerFunction(record, "record");
    ASSERT_NO_THROW(fresh.init(world.get(), nullptr, nullptr));
    EXPECT_EQ(recorded, c.recorded);
    ASSERT_EQ(fresh.getMessageQueue().size(), 1u);
    const Vrell::Game::ScriptManagerMessage &message = fresh.getMessageQueue().front();
    EXPECT_THAT(message.text,
                StartsWith("In [script_manager.cpp::Vrell::Game::ScriptManager::init "));
    EXPECT_THAT(message.text, HasSubstr("]\nerror [" + std::string("")));
    EXPECT_THAT(message.text, HasSubstr(c.error));
    EXPECT_EQ(message.text.substr(message.text.size() - 2), "]\n");
    EXPECT_EQ(message.header, "error");
    EXPECT_EQ(message.factionIndex, -1);
    EXPECT_EQ(message.teamIndex, -1);
    EXPECT_TRUE(fresh.getMessageBox()->getEnabled());
    EXPECT_EQ(fresh.getMessageBox()->getHeader(), "???error???");
    // The state still runs scripts.
    recorded.clear();
    fresh.getLuaScript()->loadCode("record('after')", "after");
    EXPECT_EQ(recorded, std::vector<std::string>{"after"});
  }
}

TEST_F(ScriptManagerTest, ASecondInitResetsTheIdsAndRecordsButKeepsWhatTheScriptSet) {
  start(
      "<startup>registerDayNightEvent() registerUnitTriggerEvent(7) setDisplayText('Hold') "
      "showMessage('First', 'Head')</startup>",
      "Hold=Hold the ford\nFirst=Raft ahead\nHead=News\n");
  manager.getPlayerModifiers(3)->setAiEnabled(false);
  EXPECT_EQ(manager.getCurrentEventId(), 1);
  // The new startup replaces the old one; the old blocks' other globals stay defined.
  loadScenario(
      "<startup>record(lastDeadUnit()) record(lastCreatedUnit()) "
      "record(lastUnitTriggerEventUnit()) record(lastDeadUnitKillerName())</startup>");
  manager.init(world.get(), nullptr, nullptr);
  EXPECT_EQ(manager.getCurrentEventId(), 1);
  EXPECT_EQ(recorded, (std::vector<std::string>{"-1", "-1", "-1", ""}));
  EXPECT_EQ(manager.getDisplayText(), "Hold the ford");
  EXPECT_EQ(manager.getMessageQueue().size(), 1u);
  EXPECT_FALSE(manager.getPlayerModifiers(3)->getAiEnabled());
  EXPECT_TRUE(manager.getPlayerModifiers(2)->getAiEnabled());
  EXPECT_TRUE(manager.getPlayerModifiers(2)->getConsumeEnabled());
  EXPECT_FALSE(manager.getPlayerModifiers(2)->getWinner());
}

TEST_F(ScriptManagerTest, ArgumentsAreReadFromTheLastOneAndBadOnesEndTheCall) {
  start("", "Text=The text\nHead=The head\n");
  EXPECT_EQ(run("showMessage('ignored', 'Text', 'Head')"), "");
  EXPECT_EQ(manager.getMessageBox()->getText(), "The text");
  EXPECT_EQ(manager.getMessageBox()->getHeader(), "The head");
  EXPECT_THAT(run("showMessage('Text')"), HasSubstr("Can not get string from Lua state"));
  EXPECT_THAT(run("setDisplayText({})"), HasSubstr("Can not get string from Lua state"));
  EXPECT_THAT(run("registerUnitTriggerEvent('seven')"),
              HasSubstr("Can not get int from Lua state"));
  EXPECT_EQ(manager.getMessageQueue().size(), 1u);
}

TEST_F(ScriptManagerTest, DayAndNightAreReportedOncePerChangeWhileRegistered) {
  start("<dayNightTriggerEvent>record('report')</dayNightTriggerEvent>");
  const struct {
    float hour;
    const char *script;  // run before the frame
    std::vector<std::string> reported;
    int status;
  } frames[] = {
      {12.0f, "", {}, 0},
      {12.0f, "registerDayNightEvent()", {"report"}, 1},
      {13.0f, "", {}, 1},
      {20.0f, "", {"report"}, 2},
      {2.0f, "", {}, 2},
      {9.0f, "unregisterDayNightEvent()", {}, 2},
      // Registered again: only a change against the last report is told.
      {21.0f, "registerDayNightEvent()", {}, 2},
      {7.0f, "", {"report"}, 1},
  };
  for (const auto &f : frames) {
    SCOPED_TRACE(std::to_string(f.hour) + " " + f.script);
    recorded.clear();
    EXPECT_EQ(run(f.script), "");
    world->setHour(f.hour);
    manager.onDayNightTriggerEvent();
    EXPECT_EQ(recorded, f.reported);
    EXPECT_EQ(manager.getLastDayNightTriggerStatus(), f.status);
  }
}

// --- Scenario messages and texts ---

TEST_F(ScriptManagerTest, MessagesShowOneAtATimeForThisPlayerOnly) {
  const std::string texts = "A=First\nB=Second\nC=Third\nH=Head\n";
  const struct {
    const char *name;
    const char *queued;
    std::vector<std::string> shown;  // the box's text after queueing, then after each press
  } cases[] = {
      {"two for everyone",
       "showMessage('A', 'H') showMessage('B', 'H')",
       {"First", "Second", "(empty)"}},
      {"team 1 is team index 0", "networkShowMessageForTeam('A', 'H', 1)", {"First", "(empty)"}},
      {"another team", "networkShowMessageForTeam('A', 'H', 2)", {"(empty)"}},
      {"this faction", "networkShowMessageForFaction('A', 'H', 2)", {"First", "(empty)"}},
      {"another faction into an empty queue",
       "networkShowMessageForFaction('A', 'H', 1)",
       {"(empty)"}},
      {"another faction behind one for everyone",
       "showMessage('A', 'H') networkShowMessageForFaction('B', 'H', 0) showMessage('C', 'H')",
       {"First", "Third", "(empty)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptManager fresh;
    world->setThisFactionIndex(2);
    world->setThisTeamIndex(0);
    loadScenario(std::string("<startup>") + c.queued + "</startup>", texts);
    fresh.init(world.get(), nullptr, nullptr);
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      if (i > 0) fresh.onMessageBoxOk(true);
      shown.push_back(fresh.getMessageQueueEmpty() ? "(empty)" : fresh.getMessageBox()->getText());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fresh.getMessageBox()->getEnabled(), c.shown.size() > 1) << "shown once stays on";
  }
}

TEST_F(ScriptManagerTest, TextsWrapAtTheFirstBlankPastTheirLimitCountingBytes) {
  const std::string thirty(30, 'a');
  const std::string seventy(70, 'b');
  const struct {
    std::string text;
    int limit;
    std::string wrapped;
  } cases[] = {
      {seventy, 30, seventy},
      {thirty + "a more words", 30, thirty + "a\nmore words"},
      {thirty + " more words", 30, thirty + " more\nwords"},
      // Each later line breaks at the first blank at least the limit after the last break.
      {"aaaa bb cc dddd e", 3, "aaaa\nbb cc\ndddd\ne"},
      {"line\nbreaks do not count aaaaaaaaaaaaaaaaaaaaa b", 30,
       "line\nbreaks do not count aaaaaaaaaaaaaaaaaaaaa\nb"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ScriptManager::wrapString(c.text, c.limit), c.wrapped) << c.text;
  }
  // Bytes are counted: sixteen two-byte letters are past the limit, fifteen one-byte ones not.
  std::string accents;
  for (int i = 0; i < 16; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(ScriptManager::wrapString(accents + " x y", 30), accents + "\nx y");
  EXPECT_EQ(ScriptManager::wrapString(std::string(15, 'e') + " x", 30),
            std::string(15, 'e') + " x");

  std::string hundred;
  for (int word = 0; word < 10; ++word) hundred += (word > 0 ? " " : "") + std::string(9, 'w');
  start("", "Long=" + hundred + "\n");
  EXPECT_EQ(run("setDisplayText('Long')"), "");
  std::string expected = hundred;
  expected[69] = '\n';  // the first blank with more than 64 bytes before it
  EXPECT_EQ(manager.getDisplayText(), expected);
  EXPECT_EQ(run("setDisplayText('Missing')"), "");
  EXPECT_EQ(manager.getDisplayText(), "???Missing???");
  EXPECT_EQ(run("clearDisplayText()"), "");
  EXPECT_EQ(manager.getDisplayText(), "");
}

TEST_F(ScriptManagerTest, FormattedTextsReplaceConversionsByTheValuesTexts) {
  start("", "Fmt=%s of %d\nPlain=no values\n");
  const struct {
    const char *call;
    std::string shown;
  } cases[] = {
      {"displayFormattedText('%s and %s', 3, 'ten')", "3 and ten"},
      {"DisplayFormattedText('%s and %s', 3, 'ten')", "3 and ten"},
      {"displayFormattedText('%s|%s', true, 2.5)", "|2.5"},
      {"displayFormattedText('100%% sure')", "100% sure"},
      {"displayFormattedText('%s%s%s', nil, nil, nil)", ""},
      {"displayFormattedText('%n%s', 'x')", "%nx"},
      {"displayFormattedText('[%999999999d]', 5)", "[5]"},
      {"displayFormattedText('[%-08.3f|%x|%c|%q]', 'a', 'b', 'c')", "[a|b|c|%q]"},
      {"displayFormattedText('%s and %s', 'one')", "one and "},
      {"displayFormattedText('trailing %')", "trailing %"},
      {"displayFormattedLangText('Fmt', 'seven', 8)", "seven of 8"},
      {"DisplayFormattedLangText('Plain')", "no values"},
      {"displayFormattedLangText('Gone', 1)", "???Gone???"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.call), "") << c.call;
    EXPECT_EQ(manager.getDisplayText(), c.shown) << c.call;
  }

  EXPECT_EQ(run("record(displayFormattedText('%s', 'last'))"), "");
  EXPECT_EQ(recorded, std::vector<std::string>{"last"});
  EXPECT_EQ(run("displayFormattedText(string.rep('ab', 5000))"), "");
  std::string cut;
  for (int i = 0; i < 5000; ++i) cut += "ab";
  cut.resize(8095);
  EXPECT_EQ(manager.getDisplayText(), cut);
}

TEST_F(ScriptManagerTest, FormattedTextsTakeOneToEightArguments) {
  start("");
  const struct {
    const char *function;
    const char *member;
  } functions[] = {
      {"DisplayFormattedText", "Vrell::Game::ScriptManager::DisplayFormattedText"},
      {"displayFormattedText", "Vrell::Game::ScriptManager::DisplayFormattedText"},
      {"DisplayFormattedLangText", "Vrell::Game::ScriptManager::DisplayFormattedLangText"},
      {"displayFormattedLangText", "Vrell::Game::ScriptManager::DisplayFormattedLangText"},
      {"addConsoleLangText", "Vrell::Game::ScriptManager::addConsoleLangText"},
  };
  for (const auto &f : functions) {
    SCOPED_TRACE(f.function);
    EXPECT_EQ(run(std::string(f.function) + "('%s', 1, 2, 3, 4, 5, 6, 7)"), "");
    for (const char *arguments : {"('%s', 1, 2, 3, 4, 5, 6, 7, 8)", "()"}) {
      const std::string count = arguments[1] == ')' ? "0" : "9";
      EXPECT_THAT(run(std::string(f.function) + arguments),
                  HasSubstr(std::string("Invalid parameter count in method [") + f.member +
                            "] args = " + count + " [argument count must be between 1 and 8]"));
    }
  }
}

}  // namespace
