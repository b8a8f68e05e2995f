// The scripts' functions on the flow of the match around the units: the per-slot switches, the
// scripted end, the day clock, the camera of the addressed peer only, the scenario's generator,
// the performance timer, sounds, selection, markers and the queued scenario.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_camera.h"
#include "game/game_settings.h"
#include "support/recording_sound_renderer.h"
#include "vrell_game/world/script_api_support.h"
#include "world/time_flow.h"
#include "xml/xml_node.h"

using namespace TaskWorldTest;

namespace {

// Lua chunks return nothing to C++, so the helpers read answers through the fixture's recorded()
// list. A test calls start() first, since the helpers use the script manager and the world that it
// sets up; calling it again in the same test makes another match with a new camera.
class ScriptApiFlowTest : public ScriptApiFixture {
 protected:
  // A flat match of two factions, the local player at that slot, whose scripts run with the
  // camera.
  void start(int localFaction = 0) {
    // The local slot goes into the settings through the callback, so that it is part of the match
    // from the start. The camera and the scripts are then set up over that match.
    flatWorld(16, 16, 2, [&](GameSettings &gs) { gs.setThisFactionIndex(localFaction); });
    // Each peer has a camera of its own; it reads the settings as it is made.
    camera = std::make_unique<GameCamera>();
    // The script manager gets a bare pointer. The fixture's member keeps the camera alive while
    // the scripts use it.
    startScripts(camera.get());
  }
  // What each expression gives, as Lua's tostring writes it ({x,y} for a cell).
  std::vector<std::string> values(const std::string &expressions) {
    // The list is one static shared by all chunks, so findings of an earlier call would otherwise
    // be counted among these.
    recorded().clear();
    // The expressions become the items of one Lua table. ipairs stops at the first nil, so an
    // expression that gives nil shortens the result, and a comparison by size shows it. A table is
    // read as a cell: {10, 20} is recorded as "{10,20}".
    const std::string error =
        run("for _, v in ipairs({" + expressions +
            "}) do if type(v) == 'table' then v = '{' .. v[1] .. ',' .. v[2] .. '}' end "
            "record(tostring(v)) end");
    // An error takes the place of the values, so that a failed comparison prints the Lua message
    // instead of an empty list.
    if (!error.empty()) return {"error: " + error};
    // Returned as a copy, which the next call's clear() does not touch.
    return recorded();
  }
  // An error also arrives here as one element and is returned as its text; "not one value"
  // therefore means that nothing, or more than one value, was recorded.
  std::string value(const std::string &expression) {
    const std::vector<std::string> all = values(expression);
    return all.size() == 1 ? all[0] : "not one value";
  }
  // Sets the clock by loading it as a saved game would. loadGame is given the parent node and
  // finds "TimeFlow" under it, so the clock's attributes must not sit on the root. The time and
  // the last time are equal and the increment is zero, which leaves the clock standing at the
  // hour.
  void setHour(float hour) {
    Shared::Xml::XmlNode saved("World");
    Shared::Xml::XmlNode *clock = saved.addChild("TimeFlow");
    clock->addAttribute("firstTime", "0");
    clock->addAttribute("time", std::to_string(hour));
    clock->addAttribute("lastTime", std::to_string(hour));
    clock->addAttribute("timeInc", "0");
    world->getTimeFlow()->loadGame(&saved);
  }

  // Owned here, because the scripts are handed only its address; start() replaces it.
  std::unique_ptr<GameCamera> camera;
};

// The match has two factions, yet slots 2, 3 and 5 can be switched: the modifiers are kept for
// every slot up to maxSlots, whether or not a faction plays there.
TEST_F(ScriptApiFlowTest, TheSlotSwitchesActOnSlotsZeroToSeven) {
  start();
  EXPECT_EQ(run("disableAi(3) enableAi(3) disableConsume(5) enableConsume(5) "
                "setPlayerAsWinner(2)"),
            "");
  // Without its computer player the slot stops losing units to shortages, and keeps so.
  EXPECT_TRUE(manager()->getPlayerModifiers(3)->getAiEnabled());
  EXPECT_FALSE(manager()->getPlayerModifiers(3)->getConsumeEnabled());
  // Slot 5 went through the same off and on, but by the consume calls themselves, so its switch
  // did come back.
  EXPECT_TRUE(manager()->getPlayerModifiers(5)->getConsumeEnabled());
  EXPECT_TRUE(manager()->getPlayerModifiers(2)->getWinner());
  // Lua sees the switches as 0 and 1. Slot 0 was not touched and shows the starting state, both
  // on.
  EXPECT_EQ(values("getAiEnabled(3), getConsumeEnabled(3), getAiEnabled(0), getConsumeEnabled(0)"),
            (std::vector<std::string>{"1", "0", "1", "1"}));
  // One past the last slot, a negative slot and the largest int: the setters do nothing and raise
  // no error, and the getters answer 0, the same as for a switch that is off.
  for (const char *slot : {"8", "-1", "2147483647"}) {
    const std::string s = slot;
    EXPECT_EQ(run("setPlayerAsWinner(" + s + ") disableAi(" + s + ") enableConsume(" + s +
                  ") disableConsume(" + s + ") enableAi(" + s + ")"),
              "")
        << slot;
    EXPECT_EQ(values("getAiEnabled(" + s + "), getConsumeEnabled(" + s + ")"),
              (std::vector<std::string>{"0", "0"}))
        << slot;
  }
  // Had one of the ignored calls landed on a real slot, a second winner would show up here.
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    EXPECT_EQ(manager()->getPlayerModifiers(i)->getWinner(), i == 2) << i;
  }
}

// endGame() sets the end, not the result: isGameOver() turns 1 within the same script step, while
// gameWon() stays 0 until the game reports the verdict through onGameOver.
TEST_F(ScriptApiFlowTest, TheScriptEndsTheMatchAtOnceAndLearnsTheVerdictFromTheGame) {
  start();
  EXPECT_EQ(values("isGameOver(), gameWon()"), (std::vector<std::string>{"0", "0"}));
  ASSERT_EQ(run("endGame()"), "");
  EXPECT_EQ(values("isGameOver(), gameWon()"), (std::vector<std::string>{"1", "0"}));
  manager()->onGameOver(true);
  EXPECT_EQ(value("gameWon()"), "1");
}

// Both limits belong to the night: 6.0 and 18.0 give {0, 1}, and 6.5 is already day. The two
// functions are checked together because exactly one of them must answer 1 at any hour tried.
TEST_F(ScriptApiFlowTest, DayEndsAtSixAndEighteen) {
  start();
  const struct {
    float hour;
    std::vector<std::string> dayNight;
  } cases[] = {
      {5.5f, {"0", "1"}},  {6.0f, {"0", "1"}},  {6.5f, {"1", "0"}},
      {12.0f, {"1", "0"}}, {18.0f, {"0", "1"}}, {23.0f, {"0", "1"}},
  };
  for (const auto &c : cases) {
    setHour(c.hour);
    EXPECT_EQ(values("getIsDayTime(), getIsNightTime()"), c.dayNight) << c.hour;
  }
  // 7.25 is exact in binary, so it survives the trip through the saved text and Lua's number
  // formatting without a rounding tail.
  setHour(7.25f);
  EXPECT_EQ(value("getTimeOfDay()"), "7.25");
}

TEST_F(ScriptApiFlowTest, TheCameraMovesOnlyOnTheAddressedPeer) {
  // The same script on two peers whose local factions and teams differ.
  for (int local = 0; local < 2; ++local) {
    SCOPED_TRACE(local);
    start(local);
    // Read anew in each round, since start() has made another camera. The script gives only x and
    // z, so the height has to stay.
    const float height = camera->getPos().y;
    ASSERT_EQ(run("setCameraPosition({10, 20})"), "");
    EXPECT_EQ(camera->getPos().x, 10.0f);
    // The camera stands 8 behind the cell it is sent to: 20 becomes 28 here, and 60 becomes 68
    // below.
    EXPECT_EQ(camera->getPos().z, 28.0f);
    EXPECT_EQ(camera->getPos().y, height);

    ASSERT_EQ(run("networkSetCameraPositionForFaction(1, {30, 40})"), "");
    // Addressed to faction 1: the peer playing it goes to 30, while the peer of faction 0 keeps
    // the 10 from the call before.
    EXPECT_EQ(camera->getPos().x, local == 1 ? 30.0f : 10.0f);
    const int team = world->getThisTeamIndex();
    // The second call names a team that is not this peer's. If it were obeyed, x would end at 70
    // instead of 50.
    ASSERT_EQ(run("networkSetCameraPositionForTeam(" + std::to_string(team) +
                  ", {50, 60}) networkSetCameraPositionForTeam(" + std::to_string(team + 1) +
                  ", {70, 80})"),
              "");
    EXPECT_EQ(camera->getPos().x, 50.0f);
    EXPECT_EQ(camera->getPos().z, 68.0f);
  }
  // The two rounds must have had different teams, or the team calls would have been tried from one
  // side only. games.front() is the first round's match and world the second's.
  EXPECT_NE(world->getThisTeamIndex(), games.front()->getWorld()->getThisTeamIndex());
}

TEST_F(ScriptApiFlowTest, TheScenariosGeneratorGivesTheSameNumbersForTheSameSeed) {
  start();
  // Fixed by the generator's constants: every peer draws these.
  const std::vector<std::string> drawn = {"23", "17", "24", "97", "7",
                                          "40", "97", "95", "65", "55"};
  const std::string draw =
      "getRandomGen(1, 100), getRandomGen(1, 100), getRandomGen(1, 100), "
      "getRandomGen(1, 100), getRandomGen(1, 100), getRandomGen(1, 100), "
      "getRandomGen(1, 100), getRandomGen(1, 100), getRandomGen(1, 100), "
      "getRandomGen(1, 100)";
  ASSERT_EQ(run("setRandomGenInit(7)"), "");
  EXPECT_EQ(values(draw), drawn);
  // Seeding again after ten draws must restart the sequence; a generator that merely went on would
  // give other numbers.
  ASSERT_EQ(run("setRandomGenInit(7)"), "");
  EXPECT_EQ(values(draw), drawn);
  // A reversed range is refused, not swapped. Only the end of the text is compared, as a prefix
  // closed by "]" stands before it.
  EXPECT_THAT(refusal("getRandomGen(5, 4)"), testing::EndsWith("] min > max, min = 5, max = 4"));
}

TEST_F(ScriptApiFlowTest, TheMatchAnswersWhatTheScriptAsks) {
  start();
  EXPECT_EQ(run("startPerformanceTimer()"), "");
  // The timer was started but not yet ended, and the pair -1, -1 stands for no result.
  EXPECT_EQ(value("getPerformanceTimerResults()"), "{-1,-1}");
  EXPECT_EQ(run("endPerformanceTimer()"), "");
  EXPECT_EQ(values("getWorldFrameCount(), humanFaction(), getAttackWarningsEnabled()"),
            (std::vector<std::string>{std::to_string(world->getFrameCount()), "0", "1"}));
  EXPECT_EQ(run("setAttackWarningsEnabled(0)"), "");
  EXPECT_EQ(value("getAttackWarningsEnabled()"), "0");
  EXPECT_FALSE(world->getAttackWarningsEnabled());
  EXPECT_EQ(value("getPlayerName(1)"), world->getGameSettings()->getNetworkPlayerName(1));
  EXPECT_EQ(value("playerName(0)"), world->getGameSettings()->getNetworkPlayerName(0));
  // Unlike the slot switches, which ignore slot 8, the name lookup raises an error, and it comes
  // from the settings themselves.
  EXPECT_THAT(refusal("getPlayerName(8)"),
              testing::StartsWith("In [Vrell::Game::GameSettings::getNetworkPlayerName] Invalid "
                                  "factionIndex = 8"));
  EXPECT_EQ(value("getSystemMacroValue('no tag here')"), "");
  // Set as the path of a file, read back by both functions as its directory with the closing
  // slash.
  world->getGameSettings()->setScenarioDir("scenarios/ford/ford.xml");
  EXPECT_EQ(values("scenarioDir(), getSystemMacroValue('$SCENARIO_PATH')"),
            (std::vector<std::string>{"scenarios/ford/", "scenarios/ford/"}));

  // The call only queues: the world notes the name and whether to keep the factions, and a later
  // call overwrites the flag of the earlier one.
  EXPECT_EQ(run("loadScenario('salvage_run', 1)"), "");
  EXPECT_EQ(world->getQueuedScenario(), "salvage_run");
  EXPECT_TRUE(world->getQueuedScenarioKeepFactions());
  EXPECT_EQ(run("loadScenario('hold_the_ford', 0)"), "");
  EXPECT_FALSE(world->getQueuedScenarioKeepFactions());
}

TEST_F(ScriptApiFlowTest, AStreamPlaysOnceUnderItsNameAndHostileNamesAreRefused) {
  start();
  KorvaneTest::RecordingSoundRenderer sound;
  EXPECT_EQ(run("playStreamingSound('music/tide.ogg') playStreamingSound('music/tide.ogg') "
                "stopStreamingSound('music/never.ogg') stopStreamingSound('music/tide.ogg') "
                "stopAllSound() stopAllVideo()"),
            "");
  // Two plays of one name leave one stream in the world, though the renderer was asked twice.
  // Stopping it does not take it out of the count, and stopping a name that was never played is no
  // error.
  EXPECT_EQ(world->getStreamingSoundCount(), 1u);
  ASSERT_EQ(sound.streamed.size(), 2u);
  EXPECT_EQ(sound.streamed[0], sound.streamed[1]);
  // An absolute path, a URL, a climb to the parent directory and a name with a scheme in front are
  // each refused by the same check.
  for (const char *call : {"playStaticSound('/etc/passwd')", "playStaticVideo('/etc/passwd')",
                           "playStaticVideo('http://127.0.0.1:8/x.ogv')",
                           "playStreamingSound('../x.ogg')", "playStaticSound('file:x.wav')"}) {
    EXPECT_THAT(refusal(call), testing::StartsWith("Invalid file name from a script (")) << call;
  }
  // The refusal comes before anything is stored: no static sound was added, and the one stream is
  // still that of the first chunk.
  EXPECT_EQ(world->getStaticSoundCount(), 0u);
  EXPECT_EQ(world->getStreamingSoundCount(), 1u);
}

TEST_F(ScriptApiFlowTest, SelectionHighlightsAndMarkersNameUnitsAndCellsOfTheMap) {
  start();
  const Unit *tinker = placed(0, "tinker", Vec2i(4, 4));
  const std::string t = std::to_string(tinker->getId());
  // No unit has the id 77. Selection answers 0 for it and the group calls below pass over it,
  // whereas highlighting it is an error.
  EXPECT_EQ(values("selectUnit(" + t + "), selectUnit(77)"), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(run("unselectUnit(77) unselectUnit(" + t +
                ") addUnitToGroupSelection(77, 1) "
                "addUnitToGroupSelection(" +
                t + ", 1) removeUnitFromGroupSelection(" + t + ", 1) recallGroupSelection(1)"),
            "");
  EXPECT_EQ(run("highlightUnit(" + t + ", 2.5, 0.5, {1, 0, 0, 1})"), "");
  EXPECT_EQ(run("unhighlightUnit(" + t + ")"), "");
  EXPECT_EQ(refusal("highlightUnit(77, 1, 1, {1, 1, 1, 1})"),
            "Can not find unit to set highlight unitId = 77");
  EXPECT_EQ(refusal("unhighlightUnit(77)"), "Can not find unit to set highlight unitId = 77");
  // The colour needs four numbers; three are refused while the arguments are read.
  EXPECT_EQ(refusal("highlightUnit(" + t + ", 1, 1, {1, 1, 1})"),
            "Can not get vec4f from Lua state, array size not 4");
  // Markers look up the surface cell, at half the cell's position. In C++ -3 / 2 is -1, still off
  // the map, but -1 / 2 is 0, which would pass for the first column or row if the range were
  // checked only after halving.
  for (const char *call :
       {"addCellMarker(0, 'here', '', {400, 4})", "showMarker(3, 0, 'here', '', {4, -3})",
        // One cell off the top or left edge: halving must not round it onto the map.
        "addCellMarker(0, 'here', '', {-1, 4})", "showMarker(3, 0, 'here', '', {4, -1})"}) {
    EXPECT_EQ(refusal(call), "sc == NULL") << call;
  }
  // The cell is valid here, so the refusal comes from the table given where the note's text
  // belongs.
  EXPECT_EQ(refusal("addCellMarker(0, 'here', {}, {4, 4})"), "Can not get string from Lua state");
}

}  // namespace
