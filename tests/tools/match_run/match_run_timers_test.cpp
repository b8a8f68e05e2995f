// Scenario timers, cell triggers and the script's saved state in whole matches of the match tool:
// a scenario saved mid-match and resumed in a new process goes on exactly as the uninterrupted
// run, each run a process of its own inside the test program's own network namespace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/script_api.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "tools/match_run/match_run_data_root.h"
#include "tools/match_run/match_run_lines.h"

namespace {

using KorvaneTest::ChildProcess;
using KorvaneTest::linesStartingWith;
using testing::HasSubstr;

const std::string tool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
constexpr auto runLimit = std::chrono::seconds(200);

struct ToolRun {
  std::string out;
  std::string savedPath;  // from "saved <path> at frame F"
};

ToolRun runTool(const std::string &name, const std::vector<std::string> &args) {
  const std::string folder = KorvaneTest::scratchDir() + "timers-runs/" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The tool saves into "saved/" of its working folder.
  std::string command = "cd '" + folder + "' && exec '" + tool + "'";
  for (const std::string &arg : args) command += " '" + arg + "'";
  ChildProcess child("/bin/sh", {"-c", command}, folder + "/run");
  ToolRun run;
  EXPECT_EQ(child.wait(runLimit), 0) << name << ": " << child.errors();
  for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    EXPECT_THAT(child.errors(), testing::Not(HasSubstr(report))) << name;
  }
  run.out = child.output();
  const std::regex saved("saved (.*) at frame [0-9]+");
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, saved)) run.savedPath = match[1];
  }
  return run;
}

// The saved game's "ScriptManager" node as written. The Lua bridge writes the script's variables
// (and a table's elements) in the order of Lua's walk over its tables, which follows the
// history of the hash part that a restored state does not share: those lines are compared as a
// sorted list, all others byte for byte.
std::string scriptNode(const std::string &savedPath) {
  const std::string text = KorvaneTest::readFile(savedPath);
  const std::size_t from = text.find("<ScriptManager ");
  const std::size_t to = text.find("</ScriptManager>");
  if (from == std::string::npos || to == std::string::npos) return "(no node)";
  std::istringstream lines(text.substr(from, to - from));
  std::string fixed;
  std::vector<std::string> lua;
  for (std::string line; std::getline(lines, line);) {
    const bool luaLine = line.find("<LuaScript ") != std::string::npos ||
                         line.find("<Table ") != std::string::npos ||
                         line.find("</LuaScript>") != std::string::npos;
    if (luaLine) {
      lua.push_back(line);
    } else {
      fixed += line + "\n";
    }
  }
  std::sort(lua.begin(), lua.end());
  for (const std::string &line : lua) fixed += line + "\n";
  return fixed;
}

// The frame a "... at frame F" line names.
int frameOf(const std::string &line) {
  return std::stoi(line.substr(line.rfind(' ') + 1));
}

std::vector<std::string> scriptLinesAfter(const std::string &out, int after) {
  std::vector<std::string> result;
  for (const std::string &line : linesStartingWith(out, "script ")) {
    if (frameOf(line) > after) result.push_back(line);
  }
  return result;
}

class MatchRunTimersTest : public testing::TestWithParam<const char *> {};

TEST_P(MatchRunTimersTest, AScenarioSavedMidMatchGoesOnInANewProcessAsTheUninterruptedRun) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root =
      KorvaneTest::scenarioDataRoot("timers-root", {"timers_triggers"}, {"salvage_run"});
  const std::string scenario = GetParam();
  const std::vector<std::string> base = {"--data=" + root, "--scenario=" + scenario};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  const ToolRun whole = runTool(scenario + "-whole", with({"--frames=2400", "--save-at=2400"}));
  const ToolRun first = runTool(scenario + "-first", with({"--frames=1200", "--save-at=1200"}));
  ASSERT_FALSE(first.savedPath.empty()) << first.out;
  const ToolRun resumed =
      runTool(scenario + "-resumed",
              {"--data=" + root, "--resume=" + first.savedPath, "--frames=2400", "--save-at=2400"});
  ASSERT_FALSE(whole.savedPath.empty());
  ASSERT_FALSE(resumed.savedPath.empty()) << resumed.out;

  EXPECT_EQ(scriptNode(resumed.savedPath), scriptNode(whole.savedPath));
  EXPECT_NE(scriptNode(whole.savedPath).find("TimerTriggerEvent"), std::string::npos);
  // The worlds agree too, at every printed frame after the save.
  std::vector<std::string> wholeFrames;
  for (const std::string &line : linesStartingWith(whole.out, "frame ")) {
    if (std::stoi(line.substr(6)) > 1200) wholeFrames.push_back(line);
  }
  EXPECT_EQ(linesStartingWith(resumed.out, "frame "), wholeFrames);
  if (scenario != "timers_triggers") return;

  // "global" runs again, "startup" does not, and the restore reports no event to the script.
  EXPECT_EQ(linesStartingWith(resumed.out, "script global"),
            std::vector<std::string>{"script global at frame 1200"});
  EXPECT_EQ(linesStartingWith(resumed.out, "script startup"), std::vector<std::string>{});
  std::vector<std::string> afterGlobal = linesStartingWith(resumed.out, "script ");
  afterGlobal.erase(afterGlobal.begin());
  EXPECT_EQ(afterGlobal, scriptLinesAfter(whole.out, 1200));
  EXPECT_THAT(
      linesStartingWith(resumed.out, "script efficient"),
      testing::ElementsAre("script efficient timer 1 after 45 seconds fired at frame 1800"));
  // The runner stood inside the area when saved: its next move inside is no entry.
  EXPECT_THAT(resumed.out, HasSubstr("script second 31 draw "));
  for (const std::string &line : afterGlobal) {
    if (frameOf(line) == 1240) {
      EXPECT_THAT(line, testing::StartsWith("script second 31")) << line;
    }
  }

  // Every timer and cell trigger function was called, hostile arguments refused with the
  // argument error's text.
  std::set<std::string> expected;
  for (const auto &function : Vrell::Game::getTriggerScriptApi()) {
    expected.insert(std::string("called ") + function.name);
  }
  const std::vector<std::string> called = linesStartingWith(whole.out, "called ");
  EXPECT_EQ(std::set<std::string>(called.begin(), called.end()), expected);
  EXPECT_EQ(called.size(), expected.size());
  EXPECT_EQ(linesStartingWith(whole.out, "failed "), std::vector<std::string>{});
  const std::vector<std::string> refused = linesStartingWith(whole.out, "refused ");
  EXPECT_EQ(refused.size(), 25u);
  for (const char *line :
       {"refused stopTimerEvent: Can not get int from Lua state",
        "refused registerCellTriggerEventForUnitToLocation: Can not get vec2i from Lua state",
        "refused registerCellAreaTriggerEvent: Can not get vec4i from Lua state, array size not 4",
        "refused registerCellAreaTriggerEvent: Can not get vec4i from Lua state, value on the "
        "stack is not a table"}) {
    EXPECT_THAT(refused, testing::Contains(std::string(line)));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MatchRunTimersTest,
                         testing::Values("timers_triggers", "salvage_run"));

}  // namespace
