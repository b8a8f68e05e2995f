// The game's two scenarios as a match loads them: their map, tileset, tech tree and factions
// exist, their texts are complete in both languages, and every script block, wrapped as the
// script manager wraps it, compiles in the sandboxed interpreter and runs against stubs of the
// 122 functions the game offers, calling nothing else.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/content_fixture.h"
#include "game/scenario.h"
#include "game/script_manager.h"
#include "lua/lua_arguments.h"
#include "lua/lua_script.h"
#include "map/map_preview.h"
#include "util/properties.h"

using namespace Vrell::Game;

namespace {

namespace fs = std::filesystem;

// The names the script manager registers, in its order.
const std::array<const char *, ScriptManager::luaFunctionCount> &scriptFunctions =
    ScriptManager::getLuaFunctionNames();

// The names the stubs were called by, in order.
std::vector<std::string> stubCalls;

// Stands in for game function number I. The handler gets nothing but the Lua state, so the number
// is a template parameter, which gives each name a function of its own. It notes the name and
// hands Lua a single 0, so scripts that compare or calculate with the result still run.
template <std::size_t I>
int stub(Shared::Lua::LuaHandle *state) {
  stubCalls.emplace_back(scriptFunctions[I]);
  Shared::Lua::LuaArguments arguments(state);
  arguments.returnInt(0);
  return arguments.getReturnCount();
}

template <std::size_t... I>
constexpr std::array<Shared::Lua::LuaFunction, sizeof...(I)> makeStubs(std::index_sequence<I...>) {
  return {&stub<I>...};
}
constexpr auto stubs = makeStubs(std::make_index_sequence<ScriptManager::luaFunctionCount>());

// One row per scenario. The block sets are checked against calls made at run time, uses against
// calls found in the text, so a function behind a condition that a 0 does not meet belongs in
// uses. An empty set asks just that the block compiles and runs.
const struct ScenarioCase {
  const char *name;
  const char *displayName;
  const char *map;
  std::vector<std::string> factions;  // of the open slots, in slot order
  // The blocks in file order, and functions each must call when every stub answers 0.
  std::vector<std::pair<std::string, std::set<std::string>>> blocks;
  // Functions the scenario's code calls somewhere, on some path.
  std::set<std::string> uses;
} scenarioCases[] = {
    {"hold_the_ford",
     "Hold the Ford",
     "split_estuary",
     {"brinefolk", "emberkin"},
     {{"global", {}},
      {"startup", {"humanFaction", "showMessage", "startEfficientTimerEvent", "startTimerEvent"}},
      {"timerTriggerEvent", {"triggeredTimerEventId", "createUnit", "lastCreatedUnit"}},
      {"unitDied", {"lastDeadUnitName"}}},
     {"createUnit", "giveAttackCommand", "setPlayerAsWinner", "endGame", "unitCountOfType"}},
    {"salvage_run",
     "Salvage Run",
     "stone_ring",
     {"emberkin", "brinefolk", "brinefolk", "emberkin"},
     {{"global", {}},
      {"startup",
       {"humanFaction", "showMessage", "startTimerEvent",
        "registerCellAreaTriggerEventForFactionToLocation"}},
      {"timerTriggerEvent", {"triggeredTimerEventId", "resourceAmount"}},
      {"cellTriggerEvent", {"triggeredCellEventId", "giveResource", "unregisterCellTriggerEvent"}}},
     {"resourceAmount", "giveResource", "stopTimerEvent"}},
};

void PrintTo(const ScenarioCase &c, std::ostream *out) {
  *out << c.name;
}

class ScenariosContent : public testing::TestWithParam<ScenarioCase> {
 protected:
  static void SetUpTestSuite() { ContentTest::enterContentRoot("scenarios"); }
  static void TearDownTestSuite() { ContentTest::leaveContentRoot(); }

  void SetUp() override {
    // An empty path means the scenario was not found. The fatal assertions end SetUp, and gtest
    // then skips the test body, so no test reads a scenario that did not load.
    path = Scenario::getScenarioPath({KorvaneTest::contentRoot() + "scenarios"}, GetParam().name);
    ASSERT_NE(path, "");
    ASSERT_NO_THROW(scenario.load(path));
  }

  std::string folder() const { return fs::path(path).parent_path().string() + "/"; }

  std::string path;
  Scenario scenario;
};

TEST_P(ScenariosContent, LoadsWithContentThatExistsAndItsEnglishTexts) {
  const ScenarioCase &c = GetParam();
  const ScenarioInfo &info = scenario.getInfo();
  const std::string root = KorvaneTest::contentRoot();
  EXPECT_EQ(info.displayName, c.displayName);
  EXPECT_EQ(info.mapName, c.map);
  EXPECT_NE(Shared::Map::MapPreview::getMapPath({root + "maps"}, info.mapName, "", false), "");
  EXPECT_TRUE(fs::exists(root + "tilesets/" + info.tilesetName + "/" + info.tilesetName + ".xml"));
  const std::string tech = root + "techs/" + info.techTreeName + "/";
  EXPECT_TRUE(fs::exists(tech + info.techTreeName + ".xml"));
  std::vector<std::string> factions;
  // Closed slots are skipped, so the list is compared by the order of the open slots, not by slot
  // number: slots open, closed, open give two entries.
  for (int slot = 0; slot < GameSettings::maxSlots; ++slot) {
    if (info.factionControls[slot] == ctClosed) continue;
    factions.push_back(info.factionTypeNames[slot]);
    EXPECT_TRUE(fs::exists(tech + "factions/" + factions.back() + "/" + factions.back() + ".xml"));
  }
  EXPECT_EQ(factions, c.factions);
  EXPECT_EQ(info.factionControls[0], ctHuman);
  EXPECT_NE(info.description.find("Description: \n"), std::string::npos) << info.description;
  EXPECT_TRUE(fs::exists(folder() + "loading_screen.png"));
}

TEST_P(ScenariosContent, TheGermanTextsHaveEveryKeyOfTheEnglish) {
  const std::string stem = folder() + GetParam().name;
  Shared::Util::Properties english;
  Shared::Util::Properties german;
  english.load(stem + "_english.lng");
  german.load(stem + "_deutsch.lng");
  ASSERT_GE(english.getPropertyCount(), 4);
  for (int i = 0; i < english.getPropertyCount(); ++i) {
    EXPECT_TRUE(german.hasString(english.getKeyAt(i))) << english.getKeyAt(i);
  }
  EXPECT_EQ(german.getPropertyCount(), english.getPropertyCount());
}

TEST_P(ScenariosContent, EveryBlockCompilesAndRunsAgainstTheGamesFunctionsOnly) {
  const ScenarioCase &c = GetParam();
  ASSERT_EQ(scenario.getScriptCount(), static_cast<int>(c.blocks.size()));
  Shared::Lua::LuaScript lua;
  for (std::size_t i = 0; i < scriptFunctions.size(); ++i) {
    lua.registerFunction(stubs[i], scriptFunctions[i]);
  }
  // Collects the blocks with comments and quoted strings replaced by a space; otherwise a message
  // such as "Hold on (for now)" would read as a call of on.
  std::string allCode;
  for (int i = 0; i < scenario.getScriptCount(); ++i) {
    const Script *script = scenario.getScript(i);
    SCOPED_TRACE(script->name);
    EXPECT_EQ(script->name, c.blocks[static_cast<std::size_t>(i)].first);
    // The script manager appends "end" right after the code.
    ASSERT_FALSE(script->code.empty());
    // Without the final newline, code ending in x = 1 would become x = 1end, and a closing comment
    // would swallow the end.
    EXPECT_EQ(script->code.back(), '\n');
    ASSERT_NO_THROW(
        lua.loadCode("function " + script->name + "()" + script->code + "end\n", script->name));
    // Comments and string texts are no calls.
    allCode += std::regex_replace(script->code, std::regex(R"(--[^\n]*|"[^"\n]*")"), " ");
  }

  // The blocks run in one interpreter in table order, so globals set by an earlier block are there
  // for the later ones.
  for (const auto &[block, mustCall] : c.blocks) {
    SCOPED_TRACE(block);
    stubCalls.clear();
    lua.beginCall(block);
    ASSERT_NO_THROW(lua.endCall());
    const std::set<std::string> called(stubCalls.begin(), stubCalls.end());
    for (const std::string &name : mustCall) EXPECT_EQ(called.count(name), 1u) << name;
  }

  // Every call on every path names one of the game's functions, the scenario's own or type.
  std::set<std::string> allowed(scriptFunctions.begin(), scriptFunctions.end());
  allowed.insert("type");
  // Definitions are gathered from the joined text before any call is checked, so a function
  // defined in one block may be called from another.
  const std::regex definition(R"(function\s+([A-Za-z_]\w*)\s*\()");
  for (std::sregex_iterator it(allCode.begin(), allCode.end(), definition), end; it != end; ++it) {
    allowed.insert((*it)[1]);
  }
  // The dot belongs to the name, so string.format( is taken as one name and is not allowed.
  // Keywords match too: if ( reads as a call of if and fails the check.
  const std::regex call(R"(([A-Za-z_][\w.]*)\s*\()");
  std::set<std::string> calls;
  for (std::sregex_iterator it(allCode.begin(), allCode.end(), call), end; it != end; ++it) {
    // Skips the name in a definition: in "function startup(" the match starts at 9, the length of
    // "function ", and the nine characters before it are compared. The first condition keeps the
    // offset from going below zero.
    if (it->position() >= 9 && allCode.compare(it->position() - 9, 9, "function ") == 0) continue;
    calls.insert((*it)[1]);
    EXPECT_EQ(allowed.count((*it)[1]), 1u) << "calls " << (*it)[1];
  }
  for (const std::string &name : c.uses) EXPECT_EQ(calls.count(name), 1u) << name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ScenariosContent, testing::ValuesIn(scenarioCases),
                         [](const testing::TestParamInfo<ScenarioCase> &info) {
                           // gtest builds the test's name from this, so it must be unique per row
                           // and made of letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
