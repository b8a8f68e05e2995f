// The counted pattern functions against the library's own: every call of a table of subjects,
// patterns and replacements gives the same results and the same errors in a script's state as in
// a bare interpreter with the library's matcher.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <regex>
#include <string>
#include <vector>

#include "lua/lua_arguments.h"
#include "lua/lua_script.h"

namespace {

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;

// Runs every call in the list and joins what each returned (or its error) into one line per call.
const char *const harness = R"lua(
local function show(ok, ...)
  local parts = {ok and "ok" or "error"}
  for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  return table.concat(parts, "|")
end
function runCalls(calls)
  local lines = {}
  for _, call in ipairs(calls) do lines[#lines + 1] = show(pcall(call)) end
  return table.concat(lines, "\n")
end
)lua";

// Each entry is a Lua function of no arguments whose results are compared.
const char *const calls = R"lua({
  function() return string.find("hello world", "o w") end,
  function() return string.find("hello world", "o", 6) end,
  function() return string.find("hello world", "l+") end,
  function() return string.find("hello", "l", -2) end,
  function() return string.find("hello", "", 10) end,
  function() return string.find("hello", "", -10) end,
  function() return string.find("a.b", ".", 1, true) end,
  function() return string.find("a+b", "+", 1, true) end,
  function() return string.find("aaab", "a-b") end,
  function() return string.find("  key = value  ", "^%s*(%w+)%s*=%s*(%w+)%s*$") end,
  function() return string.find("abc", "()b()") end,
  function() return string.match("hello world", "(h)(e)(l)(l)o") end,
  function() return string.match("key=val", "(%w+)=(%w+)") end,
  function() return string.match("[[nested]] x", "%b[]") end,
  function() return string.match("THE (quick) fox", "%f[%a]%a+") end,
  function() return string.match("abcabc", "(abc)%1") end,
  function() return string.match("x = 0x1F", "0[xX](%x+)") end,
  function() return string.match("tab\there", "%c") end,
  function() return string.match("a\0b", "%z") end,
  function() return string.match("hello", "^(h?)(.-)(o?)$") end,
  function() return string.match("price: $42", "%$(%d+)") end,
  function() return string.match("end$", "d%$") end,
  function() return string.match("abc", "[^%a]") end,
  function() return string.match("a-z", "[a%-z]+") end,
  function() return string.match("]x", "[]]") end,
  function() return string.match("hello", "[a-f]+") end,
  function() return string.match("UPPER lower", "%u+ %l+") end,
  function() return string.match("p.,!", "%p+") end,
  function() return string.match("abc", ".-$") end,
  function() return string.match("abc", "b*") end,
  function() return string.match("abc", "(") end,
  function() return string.match("abc", "%") end,
  function() return string.match("abc", "[a") end,
  function() return string.match("abc", "(()") end,
  function() return string.match("abc", "a)") end,
  function() return string.match("abc", "%1") end,
  function() return string.match("abc", "%b") end,
  function() return string.match("abc", "%fx") end,
  function() return string.match("abc", "((((((((((((((((((((((((((((((((((a))))))))))))))))))))))))))))))))") end,
  function() return string.gsub("hello world", "o", "0") end,
  function() return string.gsub("hello world", "(%w+)", "<%1>") end,
  function() return string.gsub("hello world", "%w+", "%0 %0", 1) end,
  function() return string.gsub("abc", "", "-") end,
  function() return string.gsub("abc", "^a", "A") end,
  function() return string.gsub("$name is $age", "%$(%w+)", {name = "Ann", age = 7}) end,
  function() return string.gsub("1 2 3", "%d", function(d) return d * 2 end) end,
  function() return string.gsub("1 2 3", "%d", function(d) if d == "2" then return false end return "x" end) end,
  function() return string.gsub("abc", "b", "%2") end,
  function() return string.gsub("abc", "b", "%%") end,
  function() return string.gsub("abc", "b", {b = {}}) end,
  function() return string.gsub("abc", "(b)", 5) end,
  function() local r = {} for k, v in string.gmatch("a=1, b=2", "(%w+)=(%w+)") do r[#r + 1] = k .. v end return table.concat(r, ";") end,
  function() local r = {} for w in string.gmatch("one two  three", "%a*") do r[#r + 1] = "[" .. w .. "]" end return table.concat(r) end,
  function() local r = {} for w in string.gmatch("^a^b", "^.") do r[#r + 1] = w end return table.concat(r) end,
  function() local r = {} for p in string.gmatch("abc", "()") do r[#r + 1] = p end return table.concat(r, ",") end,
})lua";

// Runs two chunks in one plain interpreter: the harness defines the global runCalls, then the call
// list is spliced in as its argument and the joined lines are the chunk's result. The && keeps the
// second from running when the first fails, and either failure leaves its error text on top of the
// stack.
std::string runInBareState() {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  std::string result;
  if (luaL_dostring(L, harness) == 0 &&
      luaL_dostring(L, (std::string("return runCalls(") + calls + ")").c_str()) == 0) {
    // Results can hold zero bytes (the %z case matches one), so the text is taken with its length.
    // It is copied into result because lua_close frees the Lua string.
    std::size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    result.assign(text, length);
  } else {
    // The harness begins a call's line with ok or error, so this prefix lets the test tell a
    // broken setup from a call that fails as expected.
    result = std::string("bare state failed: ") + lua_tostring(L, -1);
  }
  lua_close(L);
  return result;
}

// Carries the text out of the script: a registered function gets the Lua state and nothing else.
std::string reportedText;

int reportText(LuaHandle *L) {
  LuaArguments args(L);
  reportedText = args.getString(-1);
  return args.getReturnCount();
}

// The library's answers are the expected values, so none is written out here: a new entry in calls
// is compared without further work.
TEST(LuaPatternTest, TheCountedMatchersAnswerAsTheLibrarysOwn) {
  const std::string expected = runInBareState();
  ASSERT_EQ(expected.find("bare state failed"), std::string::npos) << expected;
  LuaScript script;
  script.registerFunction(reportText, "reportText");
  reportedText.clear();
  // loadCode runs the chunk at once, so reportedText is filled when it returns; reportText has to
  // be registered before that.
  script.loadCode(std::string(harness) + "reportText(runCalls(" + calls + "))", "patterns");
  // Line by line, so that a difference names its call.
  const auto lines = [](const std::string &text) {
    // For the text ab, newline, cd the first round finds the newline at 2, stores ab and moves
    // from to 3; cd is then stored as the remainder. Text without a newline gives one entry, so
    // the result is never empty.
    std::vector<std::string> result;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
      result.push_back(text.substr(from, at - from));
    }
    result.push_back(text.substr(from));
    return result;
  };
  // A script's pattern functions are called through the sandbox's guard, a C function: their
  // errors name no line of the script.
  std::vector<std::string> expectedLines = lines(expected);
  // The bare state's errors can start with the chunk name and line, as in error|[string "..."]:3:
  // message; that becomes error|message. The pattern is tied to the start and to error, so lines
  // beginning with ok and errors without a position stay as they are.
  const std::regex location("^error\\|\\[string [^\\]]*\\]:[0-9]+: ");
  for (std::string &line : expectedLines) line = std::regex_replace(line, location, "error|");
  EXPECT_EQ(lines(reportedText), expectedLines);
}

TEST(LuaPatternTest, MatchingWorkCountsAgainstTheRunsBound) {
  LuaScript script;
  // The subject has no b, so each start position and each split between the two lazy items is
  // tried before find gives up, all inside one library call.
  script.loadCode("function scan() string.find(('a'):rep(200), '.-.-b') end", "scan");
  script.beginCall("scan");
  script.endCall();
  // Some 200 * 200 * 200 / 2 steps, far above the few instructions of the call itself.
  EXPECT_GT(script.getInstructionCount(), 1000000);
  // The upper limit shows that the call ended by itself and was not stopped by the bound.
  EXPECT_LT(script.getInstructionCount(), Shared::Lua::maxScriptInstructions);
}

}  // namespace
