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

// Reads the last argument, index -1, so a call with several values keeps only the final one. A
// value that yields no text is kept as "(none)" instead of building a string from a null pointer.
// Tests hand this function to a Lua state as "record", so the vector shows which script code ran
// and in what order.
int record(LuaHandle *L) {
  LuaArguments args(L);
  const char *text = args.getRawArgument(-1);
  recorded.emplace_back(text != nullptr ? text : "(none)");
  return args.getReturnCount();
}

// A World whose clock, frame count, faction and team can be set directly, so that a test decides
// what the script manager sees without playing a match. The setters write the inherited fields and
// do nothing else; no frame is simulated between two values.
class ScriptWorld : public World {
 public:
  // The day clock at that hour.
  void setHour(float hour) {
    // The clock is set through its own loading path: a small saved node is built and given to
    // loadGame. time and lastTime get the same hour and timeInc is 0, so the node describes a
    // clock standing still at that hour, not one on its way there.
    Shared::Xml::XmlNode saved("World");
    Shared::Xml::XmlNode *clock = saved.addChild("TimeFlow");
    clock->addAttribute("firstTime", "0");
    clock->addAttribute("time", std::to_string(hour));
    clock->addAttribute("lastTime", std::to_string(hour));
    clock->addAttribute("timeInc", "0");
    getTimeFlow()->loadGame(&saved);
  }
  void setThisFactionIndex(int value) { thisFactionIndex = value; }
  void setFrameCount(int value) { frameCount = value; }
  void setThisTeamIndex(int value) { thisTeamIndex = value; }
};

// Base of all the suites here. It holds one world and one manager per test, plus helpers that
// write a scenario to disk, load it, start the manager and run Lua chunks in its state. The
// derived fixtures add frame stepping and saving on top of the same helpers.
class ScriptManagerTest : public testing::Test {
 protected:
  // Runs once for each suite, and the derived fixtures inherit it, so the folder may already exist
  // from an earlier suite or an earlier run. It is removed first because copy_file without options
  // fails when the target file is already there.
  static void SetUpTestSuite() {
    root = scratchDir() + "script-root/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "data/lang");
    std::filesystem::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/english.lng",
                               root + "data/lang/english.lng");
  }
  // The path cache has to point at the copied data folder before the language is loaded, since the
  // English file is the one placed under root. The manager is a member and is therefore
  // constructed before any of this runs; only init, called later by a test, may rely on these
  // settings.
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
  // The settings, the path cache and the backtrace switch are shared by the whole process and not
  // owned by the fixture, so they are put back here; otherwise a later test would still look into
  // this suite's scratch folders.
  void TearDown() override {
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
    Shared::Platform::disableBacktrace = false;
  }

  // A scenario of the given script elements, its English texts, loaded into the world->
  void loadScenario(const std::string &scripts, const std::string &texts = "") {
    // A file of a new name each time: the loaded files of a name are kept.
    static int scenarioCount = 0;
    // The counter is a static local, so it goes on across all tests and fixtures of the process:
    // two loads in one test get, for example, scripted4 and scripted5. The folder, the XML file
    // and the language file all carry that same name.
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

  // The order matters: init runs the global and startup blocks at once, so the scenario must be
  // loaded and "record" registered before it. The null third argument means a new game; restored()
  // passes a saved node there instead. Calling start again in one test restarts the same manager
  // and the same Lua state.
  void start(const std::string &scripts, const std::string &texts = "") {
    loadScenario(scripts, texts);
    manager.getLuaScript()->registerFunction(record, "record");
    manager.init(world.get(), nullptr, nullptr);
  }

  // Runs a chunk in the started state; "" when it ran, else its error.
  std::string run(const std::string &code) { return runIn(manager, code); }
  // Turns the exception of a failed chunk into its text, so that a test can compare with "" for
  // success or search the message. It is static and takes the manager, which lets tests use it on
  // a second, restored manager too. Only korvane_runtime_error is caught; another exception type
  // would end the test.
  static std::string runIn(ScriptManager &in, const std::string &code) {
    try {
      in.getLuaScript()->loadCode(code, "test");
    } catch (const korvane_runtime_error &e) {
      return e.what();
    }
    return "";
  }

  static std::string root;
  // Members are destroyed in reverse order of declaration, so the manager goes before the world it
  // was given as a plain pointer in init. Swapping these two lines would leave the manager holding
  // a dangling pointer during its own destruction.
  std::unique_ptr<ScriptWorld> world;
  ScriptManager manager;
};
std::string ScriptManagerTest::root;

// Two checks in one: the list of names equals the expected one in content and order, and each name
// is really bound in the Lua state. For the second, type(name) is recorded; an unregistered name
// would give "nil" instead of "function", and the failure message names it.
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

// Functions that need the match must raise a readable error when the world has none, while camera
// functions must quietly do nothing. The first group is therefore matched by error text, the
// second by an empty result.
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

// Each name is called with eight argument lists: none, nil, tables, text, too many numbers, and
// format strings with hostile conversions. The outer chunk must return "", which proves that pcall
// caught whatever the function raised. All calls share one Lua state and one manager, so a call
// that damaged them would show up in the later ones.
TEST_F(ScriptManagerTest, EveryFunctionTakesAnyArgumentsWithoutHarm) {
  start("", "Key=%s\n");
  // Errors of bad arguments are the script's to catch; nothing may crash or escape pcall.
  for (const char *name : ScriptManager::getLuaFunctionNames()) {
    for (const char *arguments : {"", "nil", "{}", "'text'", "{1, 2}", "1, 2, 3, 4, 5, 6, 7, 8, 9",
                                  "'%n%s%s%s', nil, nil", "'%999999999d', 5"}) {
      // The comma is added only when there are arguments, because "pcall(showMessage, )" would be
      // a syntax error and the function would never be reached.
      EXPECT_EQ(run(std::string("pcall(") + name + (*arguments ? ", " : "") + arguments + ")"), "")
          << name << "(" << arguments << ")";
    }
  }
}

// The startup block comes after the global one, and a block with a type attribute gets the element
// name and the type joined by an underscore: unitCreatedOfType with "worker" becomes
// unitCreatedOfType_worker. That block is only defined by init, not run, which is why it records
// nothing until the test calls it.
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
  // A block that does not compile makes init throw. This differs from an error raised while global
  // or startup runs, which init turns into a queued message.
  try {
    manager.init(world.get(), nullptr, nullptr);
    ADD_FAILURE() << "the block compiled";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), StartsWith("Error loading lua code: "));
  }
}

// init must not throw when a start-up block fails at run time. It stops at the failing block,
// queues one message and leaves the Lua state usable. The cases cover an error in global, one in
// startup, an endless loop and unbounded memory use.
TEST_F(ScriptManagerTest, AnErrorOfGlobalOrStartupIsOneMessageForEveryoneAndPlayGoesOn) {
  // In the first case global fails, so startup never runs and nothing is recorded; in the second
  // global has already recorded its value. Blocks that end in a word or number have a blank before
  // the closing tag, because "end" is appended directly: without it "end" would become "endend".
  // In the memory case the table keeps every one-megabyte string alive, so the collector can't
  // free them and the memory limit is met before the instruction limit.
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
    // Each case gets its own manager, so the queue can hold only this case's message and the count
    // of 1 is exact.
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
    // -1 for both faction and team addresses the message to everyone, so the error appears
    // whichever player's machine runs the scenario.
    EXPECT_EQ(message.factionIndex, -1);
    EXPECT_EQ(message.teamIndex, -1);
    EXPECT_TRUE(fresh.getMessageBox()->getEnabled());
    // The queue keeps the header's key, "error", while the box shows the text looked up for it.
    // The scenario of this test has no texts, so the box shows the key between question marks.
    EXPECT_EQ(fresh.getMessageBox()->getHeader(), "???error???");
    // The state still runs scripts.
    recorded.clear();
    fresh.getLuaScript()->loadCode("record('after')", "after");
    EXPECT_EQ(recorded, std::vector<std::string>{"after"});
  }
}

// init on a used manager resets the next event id and the records of last units, but not the
// display text, the queued messages or the player modifiers. Slot 3 keeps its disabled AI while
// slot 2 still shows the defaults. Code that expects a wholly clean manager has to create a new
// one, as other tests here do.
TEST_F(ScriptManagerTest, ASecondInitResetsTheIdsAndRecordsButKeepsWhatTheScriptSet) {
  start(
      "<startup>registerDayNightEvent() registerUnitTriggerEvent(7) setDisplayText('Hold') "
      "showMessage('First', 'Head')</startup>",
      "Hold=Hold the ford\nFirst=Raft ahead\nHead=News\n");
  manager.getPlayerModifiers(3)->setAiEnabled(false);
  // Still 1 although the startup registered a day and night event and a unit trigger: neither
  // takes an id from the counter that timers and cell triggers use.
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

// Arguments are counted back from the end: with three given, 'Head' is the last and 'Text' the one
// before it, and 'ignored' is never read. With a single one, it fills the header's place and the
// missing text raises the error.
TEST_F(ScriptManagerTest, ArgumentsAreReadFromTheLastOneAndBadOnesEndTheCall) {
  start("", "Text=The text\nHead=The head\n");
  EXPECT_EQ(run("showMessage('ignored', 'Text', 'Head')"), "");
  EXPECT_EQ(manager.getMessageBox()->getText(), "The text");
  EXPECT_EQ(manager.getMessageBox()->getHeader(), "The head");
  EXPECT_THAT(run("showMessage('Text')"), HasSubstr("Can not get string from Lua state"));
  EXPECT_THAT(run("setDisplayText({})"), HasSubstr("Can not get string from Lua state"));
  EXPECT_THAT(run("registerUnitTriggerEvent('seven')"),
              HasSubstr("Can not get int from Lua state"));
  // Only the first, valid call has queued a message; a call with bad arguments ends before it
  // changes anything in the queue.
  EXPECT_EQ(manager.getMessageQueue().size(), 1u);
}

// The rows are consecutive frames of one manager, so each depends on the status left by those
// before it. Status 0 means nothing reported yet, 1 day and 2 night. The handler runs when the
// hour's state differs from the stored status and the event is registered.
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
  // The script runs before the hour is changed, so a registration already counts in its own row.
  // At 9:00 the event is unregistered and the status stays 2; at 21:00 it is night again, equal to
  // that 2, so the day in between is never reported.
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
  // The world is faction 2 and team index 0. Scripts give factions by index but teams from 1, so
  // team 1 matches index 0 and team 2 does not. In the last case B is for faction 0, so one press
  // goes from First straight to Third.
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
    // The indices have to be set before init, because the startup block queues its messages during
    // init and they are filtered against the world's faction and team.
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
    // A list longer than one entry means something was shown. The box then stays enabled even
    // after the last press has emptied the queue, so the queue and not this flag tells whether a
    // message is left.
    EXPECT_EQ(fresh.getMessageBox()->getEnabled(), c.shown.size() > 1) << "shown once stays on";
  }
}

// A blank becomes a break only when more bytes than the limit stand before it, and words are never
// cut. With limit 30, 31 letters and a blank break at that blank, while after 30 letters the blank
// is kept and the break comes after "more". Seventy letters without a blank stay whole.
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
  // Each letter takes two bytes in UTF-8, so sixteen make 32 bytes and the blank behind them is
  // past the limit of 30. Counted as letters it would be at 16, and the line would not be broken
  // there.
  for (int i = 0; i < 16; ++i) accents += "\xc3\xa9";
  EXPECT_EQ(ScriptManager::wrapString(accents + " x y", 30), accents + "\nx y");
  EXPECT_EQ(ScriptManager::wrapString(std::string(15, 'e') + " x", 30),
            std::string(15, 'e') + " x");

  std::string hundred;
  // Ten words of nine letters put the blanks at 9, 19 and so on up to 89. The one at 59 is still
  // within the display text's limit of 64, so the one at 69 becomes the only break; the rest of 29
  // bytes is too short for another.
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

// The format string is never handed to a C formatting function: each known conversion is replaced
// by the text of the next value, whatever its letter, width or precision. So %999999999d gives
// plain "5", and %x accepts the text 'b'. Unknown conversions such as %n and %q stay as they are
// and use up no value; a missing value, nil or a boolean gives an empty text.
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

  // The call leaves a value for Lua: record receives 'last', which is here both the formatted text
  // and the call's last argument.
  EXPECT_EQ(run("record(displayFormattedText('%s', 'last'))"), "");
  EXPECT_EQ(recorded, std::vector<std::string>{"last"});
  EXPECT_EQ(run("displayFormattedText(string.rep('ab', 5000))"), "");
  std::string cut;
  for (int i = 0; i < 5000; ++i) cut += "ab";
  // The script passes 10000 bytes and the text is cut to 8095. That is an odd number, so the
  // result ends in the first letter of a pair. The check compares the whole text, so a cut one
  // byte off fails.
  cut.resize(8095);
  EXPECT_EQ(manager.getDisplayText(), cut);
}

// The limit counts the format itself: '%s' with seven values makes eight arguments and passes, one
// value more makes nine and is refused. Both spellings of a function report the same member name
// in the error.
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

namespace {

// Each firing as "id@frame".
const char *const timerLog =
    "<timerTriggerEvent>record(triggeredTimerEventId() .. '@' .. getWorldFrameCount())"
    "</timerTriggerEvent>";

}  // namespace

// Adds a frame loop and a way to read back a function's integer result. Time is nothing but the
// frame count: the numbers in these tests come from 40 frames to the second, with fractions
// dropped.
class ScriptTimerTest : public ScriptManagerTest {
 protected:
  // The world frames from..to, each with its timer pass.
  void frames(int from, int to) {
    // Both ends are included, and the world stays at the frame `to` afterwards. Timers started or
    // reset after the call therefore begin at that frame.
    for (int frame = from; frame <= to; ++frame) {
      world->setFrameCount(frame);
      manager.onTimerTriggerEvent();
    }
  }
  // Evaluates a Lua expression and returns it as an int; -9999 stands for anything but exactly one
  // recorded value. The records are cleared before and after, so what a test finds in them later
  // comes from timer firings only. The expression must give a number, since std::stoi throws on
  // other text.
  int call(const std::string &expression) {
    recorded.clear();
    EXPECT_EQ(run("record(" + expression + ")"), "");
    const std::vector<std::string> value = recorded;
    recorded.clear();
    return value.size() == 1 ? std::stoi(value[0]) : -9999;
  }
};

// Timers and cell triggers take their ids from the same counter, so an id names at most one of
// them: timer 1, cell trigger 2, timer 3, then 4 is next. A restart empties the timer list and
// begins again at 1, which means ids kept from before it are no longer valid.
TEST_F(ScriptTimerTest, IdsComeFromOneCounterSharedWithTheCellTriggers) {
  start(timerLog);
  EXPECT_EQ(call("startTimerEvent()"), 1);
  EXPECT_EQ(call("registerCellAreaTriggerEvent({0, 0, 1, 1})"), 2);
  EXPECT_EQ(call("startEfficientTimerEvent(3)"), 3);
  EXPECT_EQ(manager.getCurrentEventId(), 4);
  // A restart counts from 1 again, with no timers left.
  start(timerLog);
  EXPECT_TRUE(manager.getTimerTriggerEventList().empty());
  EXPECT_EQ(call("startTimerEvent()"), 1);
}

// Timers and cell triggers have separate bounds. The loop asks for a million, fails on the first
// one past the bound and leaves exactly the permitted number registered. The second kind starts
// while the timers are already full, which shows that one bound does not eat into the other.
TEST_F(ScriptTimerTest, TimersAndCellTriggersStopAtTheirBoundWithAClearError) {
  start(timerLog);
  const struct {
    const char *start;
    std::size_t bound;
    const char *error;
    std::size_t (*count)(const ScriptManager &);
  } kinds[] = {
      {"startTimerEvent()", Vrell::Game::maxScriptTimers, "too many timers (at most 10000)",
       [](const ScriptManager &m) { return m.getTimerTriggerEventList().size(); }},
      {"registerCellAreaTriggerEvent({0, 0, 1, 1})", Vrell::Game::maxScriptCellTriggers,
       "too many cell triggers (at most 10000)",
       [](const ScriptManager &m) { return m.getCellTriggerEventList().size(); }},
  };
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.start);
    // A script that starts them by the million ends at the bound, in one call.
    EXPECT_THAT(run(std::string("for i = 1, 1000000 do ") + kind.start + " end"),
                HasSubstr(kind.error));
    EXPECT_EQ(kind.count(manager), kind.bound);
    EXPECT_EQ(run("record('still running')"), "") << "the script itself goes on";
  }
  // A stopped timer still counts: its seconds can be asked for later.
  EXPECT_THAT(run("stopTimerEvent(1) startTimerEvent()"), HasSubstr("too many timers"));
}

// A plain timer has no due time: it fires in each pass while it runs. Seconds are whole ones from
// its start at frame 0: 79 frames give 1, and 100 frames give 2. Stopping fixes the end frame, so
// at frame 1000 the answer is still 2.
TEST_F(ScriptTimerTest, APlainTimerFiresEveryFrameAndCountsWholeSecondsUntilStopped) {
  start(timerLog);
  EXPECT_EQ(call("startTimerEvent()"), 1);
  frames(1, 3);
  EXPECT_EQ(recorded, (std::vector<std::string>{"1@1", "1@2", "1@3"}));
  world->setFrameCount(79);
  EXPECT_EQ(call("timerEventSecondsElapsed(1)"), 1);
  world->setFrameCount(100);
  EXPECT_EQ(call("stopTimerEvent(1)"), 2);
  frames(101, 1000);
  EXPECT_EQ(recorded, std::vector<std::string>{}) << "a stopped timer never fires";
  EXPECT_EQ(call("timerEventSecondsElapsed(1)"), 2);
  EXPECT_EQ(manager.getTimerTriggerEventList().at(1).endFrame, 100);

  // A reset gives the seconds before it and starts counting again, running.
  EXPECT_EQ(call("resetTimerEvent(1)"), 2);
  EXPECT_EQ(call("timerEventSecondsElapsed(1)"), 0);
  frames(1001, 1001);
  EXPECT_EQ(recorded, std::vector<std::string>{"1@1001"});
  // Ids that name no timer change nothing.
  for (const char *expression : {"stopTimerEvent(7)", "resetTimerEvent(7)",
                                 "timerEventSecondsElapsed(7)", "stopTimerEvent(-1)"}) {
    EXPECT_EQ(call(expression), 0) << expression;
  }
  EXPECT_EQ(manager.getTimerTriggerEventList().size(), 1u);
}

// Five seconds are 200 frames, so a timer started at frame 10 is due at 210 and silent at 209.
// Firing stops it and stores the end frame, which is why the frames up to 400 add nothing. The
// reset at 400 returns the 5 seconds it ran and arms it again for 600.
TEST_F(ScriptTimerTest, AnEfficientTimerFiresOnceWhenItsSecondsHavePassedAndAResetArmsItAgain) {
  start(timerLog);
  world->setFrameCount(10);
  EXPECT_EQ(call("startEfficientTimerEvent(5)"), 1);
  frames(11, 209);
  EXPECT_EQ(recorded, std::vector<std::string>{});
  frames(210, 400);
  EXPECT_EQ(recorded, std::vector<std::string>{"1@210"});
  const Vrell::Game::TimerTriggerEvent &timer = manager.getTimerTriggerEventList().at(1);
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(timer.endFrame, 210);
  EXPECT_EQ(manager.getCurrentTimerTriggeredEventId(), 1);

  recorded.clear();
  EXPECT_EQ(call("resetTimerEvent(1)"), 5);
  frames(401, 700);
  EXPECT_EQ(recorded, std::vector<std::string>{"1@600"});
}

// An efficient timer needs a positive number of seconds to have a due time. With 0 or -3 it
// behaves as a plain one: it fires every frame in order of id and goes on running.
TEST_F(ScriptTimerTest, NoOrNegativeSecondsMakeAPlainTimer) {
  start(timerLog);
  EXPECT_EQ(call("startEfficientTimerEvent(0)"), 1);
  EXPECT_EQ(call("startEfficientTimerEvent(-3)"), 2);
  frames(1, 2);
  EXPECT_EQ(recorded, (std::vector<std::string>{"1@1", "2@1", "1@2", "2@2"}));
  EXPECT_TRUE(manager.getTimerTriggerEventList().at(2).running);
}

// The handler adds to the timer list while the pass is still going through it, so the pass must
// cope with a growing list. Timer 2, started while 1 is handled, already fires in frame 1. The Lua
// global `started` keeps the handler from adding another timer in each frame.
TEST_F(ScriptTimerTest, ATimerStartedByTheHandlerIsVisitedInTheSamePass) {
  start(
      "<timerTriggerEvent>record(triggeredTimerEventId()) "
      "if triggeredTimerEventId() == 1 and not started then started = true "
      "record('new ' .. startTimerEvent())  end\n</timerTriggerEvent>");
  call("startTimerEvent()");
  frames(1, 2);
  EXPECT_EQ(recorded, (std::vector<std::string>{"1", "new 2", "2", "1", "2"}));
}

// The exception leaves the pass at timer 1, so the plain timer 2 is not visited in that frame. The
// efficient timer is marked as finished only after its handler has returned, so after the error it
// is still running and still due.
TEST_F(ScriptTimerTest, AHandlersErrorLeavesTheRestOfThePassAndTheEfficientTimerRunning) {
  start(
      "<timerTriggerEvent>record(triggeredTimerEventId()) "
      "if triggeredTimerEventId() == 1 then error('boom')  end\n</timerTriggerEvent>");
  call("startEfficientTimerEvent(1)");
  call("startTimerEvent()");
  world->setFrameCount(40);
  EXPECT_THAT(KorvaneTest::errorMessageOf([&] { manager.onTimerTriggerEvent(); }),
              HasSubstr("Error calling lua function [timerTriggerEvent] error: "));
  EXPECT_EQ(recorded, std::vector<std::string>{"1"});
  EXPECT_EQ(manager.getCurrentTimerTriggeredEventId(), 1);
  EXPECT_TRUE(manager.getTimerTriggerEventList().at(1).running);
}

namespace {

using Shared::Xml::XmlNode;

// The node as text: its name, its attributes in order and its children, nested.
std::string dump(const XmlNode *node) {
  std::string out = "<" + node->getName();
  for (unsigned i = 0; i < node->getAttributeCount(); ++i) {
    out +=
        " " + node->getAttributeAt(i)->getName() + "='" + node->getAttributeAt(i)->getValue() + "'";
  }
  out += ">";
  for (unsigned i = 0; i < node->getChildCount(); ++i) out += dump(node->getChildAt(i));
  return out + "</" + node->getName() + ">";
}

// What a damaged copy does to one attribute.
struct Damage {
  const XmlNode *node = nullptr;  // the node whose attribute is damaged
  std::string attribute;
  bool drop = false;        // else the value becomes replacement
  std::string replacement;  // used when not dropped
};

// Fills an existing node, which the caller has already created with the right name, from another
// one. The attribute named in the damage is either left out or written with the replacement value
// at its old place, so order is kept. The source is never changed and can serve for many copies.
void copyNode(const XmlNode *from, XmlNode *to, const Damage &damage) {
  for (unsigned i = 0; i < from->getAttributeCount(); ++i) {
    const auto *attribute = from->getAttributeAt(i);
    if (from == damage.node && attribute->getName() == damage.attribute) {
      if (!damage.drop) to->addAttribute(attribute->getName(), damage.replacement);
      continue;
    }
    to->addAttribute(attribute->getName(), attribute->getValue());
  }
  for (unsigned i = 0; i < from->getChildCount(); ++i) {
    copyNode(from->getChildAt(i), to->addChild(from->getChildAt(i)->getName()), damage);
  }
}

// Lists the node itself and then its descendants, parents before children. The pointers refer into
// the given tree and are valid only as long as it is left alone.
void collectNodes(const XmlNode *node, std::vector<const XmlNode *> &out) {
  out.push_back(node);
  for (unsigned i = 0; i < node->getChildCount(); ++i) collectNodes(node->getChildAt(i), out);
}

}  // namespace

// Saves a manager to an XML node and restores a second manager from it, in the same world and
// scenario. Tests compare the two, or alter the node in between to see what the loading accepts,
// fills in or refuses.
class ScriptSavedStateTest : public ScriptTimerTest {
 protected:
  // A state with something in every item: messages, the box, the records, timers, triggers,
  // unit triggers, day and night, the generator and Lua variables.
  void fillState() {
    start(std::string("<global>value = 'fresh'</global>") + timerLog,
          "Long=one two three four five six seven eight\n");
    world->setFrameCount(7);
    // Ids are handed out in this order: efficient timer 1, cell trigger 2, plain timer 3, area
    // trigger 4, so 5 is next. Later tests rely on these numbers, and a further call in the middle
    // would shift them. An ASSERT here leaves only this helper, and the calling test would go on.
    ASSERT_EQ(run("showMessage('Long', 'Head') showMessage('Second', 'Head') "
                  "setDisplayText('Shown') startEfficientTimerEvent(5) "
                  "registerCellTriggerEventForUnitToLocation(5, {3, 4}) startTimerEvent() "
                  "stopTimerEvent(3) registerCellAreaTriggerEvent({1, 2, 3, 4}) "
                  "registerUnitTriggerEvent(9) registerDayNightEvent() setRandomGenInit(17) "
                  "getRandomGen(1, 100) value = 'saved' list = {1, 'a', true} _hidden = 1"),
              "");
    manager.getPlayerModifiers(2)->setWinner(true);
    manager.getPlayerModifiers(7)->setAiEnabled(false);
  }
  // A manager of the same scenario restored from the game node.
  std::unique_ptr<ScriptManager> restored(const XmlNode *gameNode) {
    auto other = std::make_unique<ScriptManager>();
    other->getLuaScript()->registerFunction(record, "record");
    other->init(world.get(), nullptr, gameNode);
    return other;
  }
  static std::string saved(const ScriptManager &from) {
    XmlNode game("Game");
    from.saveGame(&game);
    return dump(game.getChild("ScriptManager"));
  }
};

// Pins the saved format: names, order and text form of the values. Adding or moving an attribute
// breaks this test on purpose of the comparison being exact, so a change of the format shows up
// here first.
TEST_F(ScriptSavedStateTest, TheNodeHoldsEveryItemInItsOrderAndItsTextForms) {
  fillState();
  XmlNode game("Game");
  manager.saveGame(&game);
  const XmlNode *node = game.getChild("ScriptManager");
  std::vector<std::string> attributes;
  for (unsigned i = 0; i < node->getAttributeCount(); ++i) {
    attributes.push_back(node->getAttributeAt(i)->getName());
  }
  EXPECT_EQ(attributes, (std::vector<std::string>{"code",
                                                  "messageBox_enabled",
                                                  "messageBox_text",
                                                  "messageBox_header",
                                                  "displayText",
                                                  "lastCreatedUnitName",
                                                  "lastCreatedUnitId",
                                                  "lastDeadUnitName",
                                                  "lastDeadUnitId",
                                                  "lastDeadUnitCauseOfDeath",
                                                  "lastDeadUnitKillerName",
                                                  "lastDeadUnitKillerId",
                                                  "lastAttackedUnitName",
                                                  "lastAttackedUnitId",
                                                  "lastAttackingUnitName",
                                                  "lastAttackingUnitId",
                                                  "gameOver",
                                                  "gameWon",
                                                  "currentTimerTriggeredEventId",
                                                  "currentCellTriggeredEventId",
                                                  "currentEventId",
                                                  "inCellTriggerEvent",
                                                  "registeredDayNightEvent",
                                                  "lastDayNightTriggerStatus",
                                                  "lastUnitTriggerEventUnitId",
                                                  "lastUnitTriggerEventType",
                                                  "randomState"}));
  std::vector<std::string> children;
  for (unsigned i = 0; i < node->getChildCount(); ++i) {
    // Neighbours of the same name are folded into one, so the eight PlayerModifiers and the two
    // timers each count once. A kind of child that appeared in two separate places would still be
    // listed twice.
    if (children.empty() || children.back() != node->getChildAt(i)->getName()) {
      children.push_back(node->getChildAt(i)->getName());
    }
  }
  EXPECT_EQ(children, (std::vector<std::string>{"ScriptManagerMessage", "PlayerModifiers",
                                                "CellTriggerEventList", "TimerTriggerEventList",
                                                "UnitTriggerEventList", "LuaScript"}));
  EXPECT_EQ(node->getChildList("PlayerModifiers").size(), 8u);
  EXPECT_EQ(dump(node->getChildList("PlayerModifiers")[2]),
            "<PlayerModifiers winner='1' aiEnabled='1' consumeEnabled='1'></PlayerModifiers>");
  EXPECT_EQ(dump(node->getChild("CellTriggerEventList")),
            "<CellTriggerEventList key='2'><CellTriggerEvent type='1' sourceId='5' destId='0' "
            "destPos='x [3] y [4]' triggerCount='0' destPosEnd='x [0] y [0]'>"
            "</CellTriggerEvent></CellTriggerEventList>");
  // Index 1 is the second timer, id 3. It was started and stopped at frame 7, so both frames are
  // 7, and 0 seconds marks it as a plain timer.
  EXPECT_EQ(dump(node->getChildList("TimerTriggerEventList")[1]),
            "<TimerTriggerEventList key='3'><TimerTriggerEvent running='0' startFrame='7' "
            "endFrame='7' triggerSecondsElapsed='0'></TimerTriggerEvent></TimerTriggerEventList>");
  EXPECT_EQ(dump(node->getChild("UnitTriggerEventList")),
            "<UnitTriggerEventList unitId='9' eventType='0'></UnitTriggerEventList>");
  for (const char *flag : {"messageBox_enabled", "registeredDayNightEvent"}) {
    EXPECT_EQ(node->getAttribute(flag)->getValue(), "1") << flag;
  }
  EXPECT_EQ(node->getAttribute("gameOver")->getValue(), "0");
  EXPECT_EQ(node->getAttribute("currentEventId")->getValue(), "5");
  std::vector<std::string> variables;
  for (const XmlNode *lua : node->getChildList("LuaScript")) {
    variables.push_back(lua->getAttribute("variable")->getValue());
  }
  // Only a superset is required, since other globals of the scenario may be saved too. A global
  // whose name begins with an underscore is left out.
  EXPECT_THAT(variables, testing::IsSupersetOf({"value", "list"}));
  EXPECT_THAT(variables, testing::Not(testing::Contains("_hidden")));
}

TEST_F(ScriptSavedStateTest, ARestoredStateSavesAgainAsItWasAndIdsGoOn) {
  fillState();
  XmlNode game("Game");
  manager.saveGame(&game);
  recorded.clear();
  const auto other = restored(&game);
  // The box's text was wrapped when shown; wrapped again line by line, it stays as it was.
  EXPECT_THAT(manager.getMessageBox()->getText(), HasSubstr("\n"));
  // Saving the restored manager must give the very same text as saving the first. This catches any
  // item that is written but not read back, or that changes a little with each round.
  EXPECT_EQ(saved(*other), saved(manager));
  EXPECT_EQ(other->getRandom()->getLastNumber(), manager.getRandom()->getLastNumber());
  EXPECT_FALSE(other->getPlayerModifiers(7)->getAiEnabled());

  world->setFrameCount(8);
  recorded.clear();
  ASSERT_EQ(runIn(*other, "record(value) record(list[2]) record(startTimerEvent())"), "");
  // The variable holds 'saved' although the global block has set 'fresh' again on restore, so
  // saved values win over it. The new timer gets 5, the id after the four handed out before
  // saving.
  EXPECT_EQ(recorded, (std::vector<std::string>{"saved", "a", "5"}));

  // A text of one line gets its breaks at 30 bytes.
  game.getChild("ScriptManager")
      ->getAttribute("messageBox_text")
      ->setValue("one two three four five six seven eight");
  // The words up to "six" take 27 bytes, still within 30. The next blank, after "seven", has 33
  // before it and becomes the break.
  EXPECT_EQ(restored(&game)->getMessageBox()->getText(),
            "one two three four five six seven\neight");
}

// Builds a node by hand with only the required attributes and checks the default of each one left
// out: -1 for the last trigger's unit, 0 for the timer's seconds and the generator, no units in
// the area. The event ids used, 4 and 9, lie below the next id of 12 as loading demands.
TEST_F(ScriptSavedStateTest, AFragmentWithoutTheOptionalItemsLoadsWithTheirDefaults) {
  start(std::string("<global>value = 'fresh'</global>") + timerLog);
  XmlNode game("Game");
  XmlNode *node = game.addChild("ScriptManager");
  for (const char *name : {"code", "messageBox_header", "messageBox_text", "displayText",
                           "lastCreatedUnitName", "lastDeadUnitName", "lastDeadUnitKillerName",
                           "lastAttackedUnitName", "lastAttackingUnitName"}) {
    node->addAttribute(name, "");
  }
  for (const char *name :
       {"messageBox_enabled", "lastCreatedUnitId", "lastDeadUnitId", "lastDeadUnitCauseOfDeath",
        "lastDeadUnitKillerId", "lastAttackedUnitId", "lastAttackingUnitId", "gameOver", "gameWon",
        "currentTimerTriggeredEventId", "currentCellTriggeredEventId", "inCellTriggerEvent"}) {
    node->addAttribute(name, "0");
  }
  node->addAttribute("currentEventId", "12");
  XmlNode *timer = node->addChild("TimerTriggerEventList");
  timer->addAttribute("key", "4");
  // This local name hides the recording function for the rest of the test. The function is still
  // registered, since restored() refers to it from the fixture's scope.
  XmlNode *record = timer->addChild("TimerTriggerEvent");
  record->addAttribute("running", "1");
  record->addAttribute("startFrame", "0");
  record->addAttribute("endFrame", "0");
  XmlNode *cell = node->addChild("CellTriggerEventList");
  cell->addAttribute("key", "9");
  XmlNode *area = cell->addChild("CellTriggerEvent");
  for (const char *name : {"type", "sourceId", "destId", "triggerCount"}) {
    area->addAttribute(name, "6");
  }
  area->addAttribute("destPos", "x [1] y [2]");

  const auto other = restored(&game);
  EXPECT_TRUE(other->getMessageQueueEmpty()) << "no error";
  EXPECT_EQ(other->getTimerTriggerEventList().at(4).triggerSecondsElapsed, 0);
  EXPECT_TRUE(other->getCellTriggerEventList().at(9).unitsInArea.empty());
  EXPECT_EQ(other->getCellTriggerEventList().at(9).destPos, Shared::Graphics::Vec2i(1, 2));
  EXPECT_EQ(other->getLastUnitTriggerEventUnitId(), -1);
  EXPECT_EQ(other->getRandom()->getLastNumber(), 0);
  recorded.clear();
  ASSERT_EQ(runIn(*other, "record(value) record(registerCellAreaTriggerEvent({0, 0, 1, 1}))"), "");
  EXPECT_EQ(recorded, (std::vector<std::string>{"fresh", "12"}));
  recorded.clear();
  world->setFrameCount(1);
  other->onTimerTriggerEvent();
  EXPECT_EQ(recorded, std::vector<std::string>{"4@1"});
}

// Restoring is all or nothing. For each single damage the new manager must look like a fresh start
// with one error message: no saved timers, triggers, texts or modifiers, and ids from 1. The
// scenario's own global block still counts, so `value` is 'fresh' and new timers work.
TEST_F(ScriptSavedStateTest, ADamagedNodeChangesNothingShowsTheErrorAndPlayGoesOn) {
  fillState();
  XmlNode game("Game");
  manager.saveGame(&game);
  const XmlNode *golden = game.getChild("ScriptManager");
  std::vector<const XmlNode *> nodes;
  collectNodes(golden, nodes);
  const std::set<std::string> optional = {"destPosEnd",
                                          "triggerSecondsElapsed",
                                          "registeredDayNightEvent",
                                          "randomState",
                                          "lastDayNightTriggerStatus",
                                          "lastUnitTriggerEventUnitId",
                                          "lastUnitTriggerEventType"};
  std::vector<Damage> damages;
  for (const XmlNode *node : nodes) {
    for (unsigned i = 0; i < node->getAttributeCount(); ++i) {
      const std::string name = node->getAttributeAt(i)->getName();
      const bool lua = node->getName() == "LuaScript" || node->getName() == "Table";
      // An optional attribute may be missing, so it is not dropped here. The exemption ends there:
      // when such an attribute is present but is no number, the lines below still list it as
      // damage that must be refused.
      if (optional.count(name) == 0) damages.push_back({node, name, true, ""});
      const std::string value = node->getAttributeAt(i)->getValue();
      const bool number =
          !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
      if (!lua && number) {
        damages.push_back({node, name, false, "abc"});
      }
      // A cell whose coordinate is no number.
      if (value.rfind("x [", 0) == 0) damages.push_back({node, name, false, "x [abc] y [4]"});
    }
  }
  // Event ids that do not fit the next id to give.
  const XmlNode *firstCell = golden->getChild("CellTriggerEventList");
  // Four ids are in use, so the next one must be above 4. With 3 the following timer would get an
  // id that is already taken, and 0 lies below the first id.
  for (const char *next : {"0", "3"}) damages.push_back({golden, "currentEventId", false, next});
  ASSERT_NE(firstCell, nullptr);
  // A key has to be at least 1 and below the next id. -1 and 0 are too low, and 5 is itself the
  // next id to be given out.
  for (const char *key : {"-1", "0", "5"}) damages.push_back({firstCell, "key", false, key});
  // Guards the loop below: if saving wrote far fewer attributes, the test would otherwise pass
  // while checking next to nothing.
  ASSERT_GT(damages.size(), 60u);
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.node->getName() + " " + damage.attribute +
                 (damage.drop ? " missing" : " " + damage.replacement));
    XmlNode copy("Game");
    copyNode(golden, copy.addChild("ScriptManager"), damage);
    world->setFrameCount(100);
    const auto other = restored(&copy);
    // Exactly one message, the error, so neither of the two messages in the saved queue may have
    // been taken over before the damage was met.
    ASSERT_EQ(other->getMessageQueue().size(), 1u);
    EXPECT_EQ(other->getMessageQueue().front().header, "error");
    EXPECT_TRUE(other->getMessageBox()->getEnabled());
    EXPECT_EQ(other->getDisplayText(), "");
    EXPECT_TRUE(other->getTimerTriggerEventList().empty());
    EXPECT_TRUE(other->getCellTriggerEventList().empty());
    EXPECT_FALSE(other->getPlayerModifiers(2)->getWinner());
    EXPECT_EQ(other->getRandom()->getLastNumber(), 0);
    EXPECT_EQ(other->getCurrentEventId(), 1);
    recorded.clear();
    ASSERT_EQ(runIn(*other, "record(value) startTimerEvent()"), "");
    other->onTimerTriggerEvent();
    EXPECT_EQ(recorded, (std::vector<std::string>{"fresh", "1@100"})) << "the restore ended";
  }

  // A ninth slot is more than a match has: ignored.
  XmlNode ninth("Game");
  // An undamaged copy with one more slot added. Its value 'abc' would be refused in the first
  // eight slots, but here the load succeeds and slot 2 is restored as the winner.
  copyNode(golden, ninth.addChild("ScriptManager"), Damage());
  ninth.getChild("ScriptManager")->addChild("PlayerModifiers")->addAttribute("winner", "abc");
  const auto other = restored(&ninth);
  EXPECT_TRUE(other->getMessageQueueEmpty() || other->getMessageQueue().front().header != "error");
  EXPECT_TRUE(other->getPlayerModifiers(2)->getWinner());
}

// The timer is number 1, due after 5 seconds. Frame 100 minus the lowest int is 2147483748, more
// than an int can hold, so the difference needs a wider type. Divided by 40 it gives 53687093
// seconds, and the timer fires. For the highest int the difference is -2147483547, which gives
// -53687088 rounded towards zero, and the timer isn't due.
TEST_F(ScriptSavedStateTest, SavedStartFramesAtTheEndsOfTheIntRangeCountWithoutOverflow) {
  fillState();
  XmlNode game("Game");
  manager.saveGame(&game);
  XmlNode *timer = game.getChild("ScriptManager")
                       ->getChild("TimerTriggerEventList")
                       ->getChild("TimerTriggerEvent");
  const struct {
    const char *startFrame;
    std::vector<std::string> fired;
    int elapsed;
  } cases[] = {
      {"-2147483648", {"1@100"}, 53687093},
      {"2147483647", {}, -53687088},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.startFrame);
    timer->getAttribute("startFrame")->setValue(c.startFrame);
    world->setFrameCount(100);
    const auto other = restored(&game);
    ASSERT_EQ(other->getTimerTriggerEventList().at(1).startFrame, std::stoi(c.startFrame));
    recorded.clear();
    other->onTimerTriggerEvent();
    EXPECT_EQ(recorded, c.fired);
    recorded.clear();
    ASSERT_EQ(runIn(*other, "record(timerEventSecondsElapsed(1))"), "");
    EXPECT_EQ(recorded, std::vector<std::string>{std::to_string(c.elapsed)});
  }
}

// The saved next id is one below the largest int. It is still handed out, which leaves the counter
// at 2147483647; from then on each registration raises an error instead of letting the counter
// overflow.
TEST_F(ScriptSavedStateTest, WhenTheEventIdsRunOutRegistrationsAreRefused) {
  fillState();
  XmlNode game("Game");
  manager.saveGame(&game);
  game.getChild("ScriptManager")->getAttribute("currentEventId")->setValue("2147483646");
  const auto other = restored(&game);
  ASSERT_EQ(other->getCurrentEventId(), 2147483646);
  recorded.clear();
  ASSERT_EQ(runIn(*other, "record(startTimerEvent())"), "");
  EXPECT_EQ(recorded, std::vector<std::string>{"2147483646"});
  for (const char *call : {"startTimerEvent()", "startEfficientTimerEvent(2)",
                           "registerCellAreaTriggerEvent({0, 0, 1, 1})"}) {
    EXPECT_THAT(runIn(*other, call), HasSubstr("no event ids are left")) << call;
  }
  // Two restored timers and the one just started make three, and the stopped timer is among them.
  // The two cell triggers are those restored, so none of the refused calls left an entry behind.
  EXPECT_EQ(other->getTimerTriggerEventList().size(), 3u);
  EXPECT_EQ(other->getCellTriggerEventList().size(), 2u);
}
