/*
 * Drives LuaArguments in two ways: directly on a bare Lua state, and from functions that a
 * LuaScript has registered and a script calls. In the direct tests push evaluates an expression
 * and leaves its value on the stack, a getter reads it by negative index, and lua_settop empties
 * the stack between cases. Refusals arrive as korvane_runtime_error, whose text failure returns
 * for comparison. In the script test the callbacks that read scalars hand them to the shared list
 * seen, while returned values are checked by asserts inside the script.
 */
#include "lua/lua_arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

#include "lua/lua_script.h"
#include "platform/common/korvane_runtime_error.h"

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;
using Shared::Platform::korvane_runtime_error;
using testing::StartsWith;

namespace {

// The message itself, without the stack trace every runtime error carries.
std::string withoutStackTrace(const std::string &text) {
  return text.substr(0, text.find("\nStack Trace:"));
}

// A bare state: the getters read whatever a test pushes, as they would a call's arguments.
class LuaArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A process-wide switch, so TearDown has to put it back for the tests that follow.
    Shared::Platform::disableBacktrace = true;
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
  }
  void TearDown() override {
    lua_close(L);
    Shared::Platform::disableBacktrace = false;
  }
  // Pushes the value of a Lua expression.
  void push(const std::string &expression) {
    // The ASSERT leaves only this helper, not the calling test. On failure luaL_dostring has put
    // the error text on top of the stack, which is what the message prints.
    ASSERT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << lua_tostring(L, -1);
  }
  // Gives the error's text, or a marker that matches no expected message, so an action that throws
  // nothing still fails the comparison. Exceptions of other types pass through to gtest.
  static std::string failure(const std::function<void()> &action) {
    try {
      action();
    } catch (const korvane_runtime_error &e) {
      return withoutStackTrace(e.what());
    }
    return "(no error)";
  }
  lua_State *L = nullptr;
};

TEST_F(LuaArgumentsTest, GetIntRoundsToNearestWithHalvesToEven) {
  // 2.5 and 3.5 lie halfway and go to the even neighbours 2 and 4, -2.5 goes to -2, while -3.7
  // simply goes to the nearer -4. Numeric strings count as numbers, surrounding blanks included,
  // and 2147483647 is the largest value a 32-bit int holds.
  const struct {
    const char *expression;
    int expected;
  } cases[] = {{"'12'", 12}, {"2.5", 2},   {"3.5", 4},   {"-2.5", -2},
               {"-3.7", -4}, {"' 7 '", 7}, {"0x10", 16}, {"2147483647", 2147483647}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expression);
    push(c.expression);
    EXPECT_EQ(LuaArguments(L).getInt(-1), c.expected);
    lua_settop(L, 0);
  }
}

TEST_F(LuaArgumentsTest, ScalarGettersRefuseWrongKinds) {
  const struct {
    const char *expression;
    std::function<void(LuaArguments &)> get;
    const char *message;
  } cases[] = {
      {"{}", [](LuaArguments &a) { a.getInt(-1); }, "Can not get int from Lua state"},
      {"'12a'", [](LuaArguments &a) { a.getInt(-1); }, "Can not get int from Lua state"},
      {"1e10", [](LuaArguments &a) { a.getInt(-1); }, "Can not get int from Lua state"},
      {"0/0", [](LuaArguments &a) { a.getInt(-1); }, "Can not get int from Lua state"},
      {"true", [](LuaArguments &a) { a.getFloat(-1); }, "Can not get float from Lua state"},
      {"nil", [](LuaArguments &a) { a.getString(-1); }, "Can not get string from Lua state"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expression);
    push(c.expression);
    LuaArguments args(L);
    EXPECT_THAT(failure([&] { c.get(args); }),
                StartsWith(std::string("Lua error: ") + c.message + "\n\nLua Stack:\n-1: "));
    lua_settop(L, 0);
  }
}

TEST_F(LuaArgumentsTest, TextsAndFloats) {
  // All five values stay on the stack together, so 5 is at -5, the string at -4, 0.1 at -3, true
  // at -2 and nil at -1.
  push("5");
  push("'a\\0b'");
  push("0.1");
  push("true");
  push("nil");
  LuaArguments args(L);
  EXPECT_EQ(args.getString(-5), "5");
  // lua_tolstring turns a number on the stack into a string in place, so a getter using it
  // directly would alter the caller's argument.
  EXPECT_EQ(lua_type(L, -5), LUA_TNUMBER) << "getString must leave the argument a number";
  EXPECT_EQ(args.getString(-4), std::string("a\0b", 3));
  EXPECT_EQ(args.getFloat(-3), 0.1f);
  EXPECT_EQ(args.getFloat(-5), 5.0f);
  EXPECT_EQ(args.getRawArgument(-2), nullptr);
  EXPECT_EQ(args.getRawArgument(-1), nullptr);
  EXPECT_STREQ(args.getRawArgument(-5), "5");
  EXPECT_STREQ(args.getRawArgument(-4), "a");
}

TEST_F(LuaArgumentsTest, VectorGetters) {
  // The second element is no number: getVec2i reads it as 0 instead of throwing, unlike getVec4i
  // in the script test below.
  push("{1, 'x'}");
  EXPECT_EQ(LuaArguments(L).getVec2i(-1).x, 1);
  EXPECT_EQ(LuaArguments(L).getVec2i(-1).y, 0);
  lua_settop(L, 0);

  push("{2.5, '3.5', -1, 9}");
  const auto v4 = LuaArguments(L).getVec4i(-1);
  EXPECT_EQ((std::vector<int>{v4.x, v4.y, v4.z, v4.w}), (std::vector<int>{2, 4, -1, 9}));
  lua_settop(L, 0);

  push("{0.5, 'q', 2}");
  const auto v3 = LuaArguments(L).getVec3f(-1);
  EXPECT_EQ((std::vector<float>{v3.x, v3.y, v3.z}), (std::vector<float>{0.5f, 0.0f, 2.0f}));
  lua_settop(L, 0);

  push("{1, 2}");
  EXPECT_EQ(LuaArguments(L).getVec2f(-1).y, 2.0f);
  lua_settop(L, 0);
  push("{1, 2, 3, 4}");
  EXPECT_EQ(LuaArguments(L).getVec4f(-1).w, 4.0f);
  EXPECT_EQ(lua_gettop(L), 1) << "elements must be popped again";
  lua_settop(L, 0);
}

TEST_F(LuaArgumentsTest, VectorGettersRefuseWrongShapes) {
  const struct {
    const char *expression;
    std::function<void(LuaArguments &)> get;
    const char *message;
  } cases[] = {
      {"{1, 2, 3}", [](LuaArguments &a) { a.getVec2i(-1); },
       "Can not get vec2i from Lua state, array size not 2"},
      {"7", [](LuaArguments &a) { a.getVec2i(-1); },
       "Can not get vec2i from Lua state, value on the stack is not a table"},
      {"{1, 2, 3}", [](LuaArguments &a) { a.getVec4i(-1); },
       "Can not get vec4i from Lua state, array size not 4"},
      {"'t'", [](LuaArguments &a) { a.getVec4i(-1); },
       "Can not get vec4i from Lua state, value on the stack is not a table"},
      {"{1}", [](LuaArguments &a) { a.getVec2f(-1); },
       "Can not get vec2f from Lua state, array size not 2"},
      {"nil", [](LuaArguments &a) { a.getVec3f(-1); },
       "Can not get vec3f from Lua state, value on the stack is not a table"},
      {"{1, 2, 3, 4, 5}", [](LuaArguments &a) { a.getVec4f(-1); },
       "Can not get vec4f from Lua state, array size not 4"},
      // The size is the raw length: extra keys do not count, a hole may end it.
      {"{1, n = 2}", [](LuaArguments &a) { a.getVec2i(-1); },
       "Can not get vec2i from Lua state, array size not 2"},
      {"{1, 3e9}", [](LuaArguments &a) { a.getVec2i(-1); },
       "Can not get vec2i from Lua state, element out of range"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expression);
    push(c.expression);
    LuaArguments args(L);
    EXPECT_THAT(failure([&] { c.get(args); }),
                StartsWith(std::string("Lua error: ") + c.message + "\n\nLua Stack:\n"));
    lua_settop(L, 0);
  }
}

TEST_F(LuaArgumentsTest, StackTextListsFromTheTop) {
  push("3");
  push("'a'");
  push("{1, 2}");
  push("true");
  push("'2.5'");
  // The listing goes by content as well as type: '2.5' is a string but shows as a number with two
  // decimals, true shows as Unknown, and the table shows its length 2 followed by a blank line.
  EXPECT_EQ(LuaArguments(L).getStackText(),
            "-1: Number: 2.50\n-2: Unknown\n-3: Table (2)\n\n-4: String: a\n-5: Number: 3.00\n");
}

// Through a script: every argument kind read and every result kind returned.
std::vector<std::string> seen;

// The negative indexes count back from the last argument: for (3.5, '0.5', 12, 'raw') index -4 is
// 3.5, which rounds to 4, and to_string gives 0.5 six decimals, so the entry is 4|0.500000|12|raw.
int readScalars(LuaHandle *state) {
  LuaArguments args(state);
  seen.push_back(std::to_string(args.getInt(-4)) + "|" + std::to_string(args.getFloat(-3)) + "|" +
                 args.getString(-2) + "|" + args.getRawArgument(-1));
  return args.getReturnCount();
}

int readVec2i(LuaHandle *state) {
  LuaArguments args(state);
  // Read before anything is returned: a pushed result would become the new top, and index -1 would
  // no longer mean the argument.
  const auto v = args.getVec2i(-1);
  args.returnVec2i(v);
  return args.getReturnCount();
}

int readVec4i(LuaHandle *state) {
  LuaArguments args(state);
  const auto v = args.getVec4i(-1);
  args.returnVec4i(v);
  return args.getReturnCount();
}

// Lua takes the returned count of values from the top of the stack, in pushing order, so the seven
// calls here must match the seven names on the script's left-hand side.
int makeResults(LuaHandle *state) {
  LuaArguments args(state);
  args.returnInt(-7);
  args.returnFloat(0.25f);
  args.returnString("text");
  args.returnVec2i({3, -4});
  args.returnVec4i({1, 2, 3, 4});
  args.returnVectorInt({5, 6, 7});
  args.returnVectorInt({});
  return args.getReturnCount();
}

int countResults(LuaHandle *state) {
  LuaArguments args(state);
  args.returnInt(1);
  args.returnString("two");
  EXPECT_EQ(args.getReturnCount(), 2);
  return args.getReturnCount();
}

TEST(LuaArgumentsScriptTest, RegisteredFunctionsReadAndReturnEveryKind) {
  Shared::Platform::disableBacktrace = true;
  seen.clear();
  LuaScript script;
  script.registerFunction(readScalars, "readScalars");
  script.registerFunction(readVec2i, "readVec2i");
  script.registerFunction(readVec4i, "readVec4i");
  script.registerFunction(makeResults, "makeResults");
  script.registerFunction(countResults, "countResults");
  script.loadCode(R"(
    function onEvent()
      readScalars(3.5, '0.5', 12, 'raw')
      readScalars('4', 2, 'name', 9)
      local v = readVec2i({'1', 2.5})
      assert(#v == 2 and v[1] == 1 and v[2] == 2)
      local w = readVec4i({1, 2, 3, 4})
      assert(#w == 4 and w[1] == 1 and w[4] == 4)
      local i, f, s, v2, v4, list, empty = makeResults()
      assert(i == -7 and f == 0.25 and s == 'text', 'scalars')
      assert(#v2 == 2 and v2[1] == 3 and v2[2] == -4, 'vec2i')
      assert(#v4 == 4 and v4[1] == 1 and v4[2] == 2 and v4[3] == 3 and v4[4] == 4, 'vec4i')
      assert(#list == 3 and list[1] == 5 and list[3] == 7, 'list')
      assert(type(empty) == 'table' and next(empty) == nil, 'empty list')
      assert(select('#', countResults()) == 2, 'count')
    end
    function onBadVec4i() readVec4i({1, 2, 'x', 4}) end
  )",
                  "=cursor");
  script.beginCall("onEvent");
  script.endCall();
  EXPECT_EQ(seen, (std::vector<std::string>{"4|0.500000|12|raw", "4|2.000000|name|9"}));

  // A non-number element of a vec4i is the script's own argument error.
  try {
    script.beginCall("onBadVec4i");
    script.endCall();
    ADD_FAILURE() << "nothing thrown";
  } catch (const korvane_runtime_error &e) {
    EXPECT_EQ(withoutStackTrace(e.what()),
              "Error calling lua function [onBadVec4i] error: Runtime error: cursor:17: bad "
              "argument #-1 to 'readVec4i' (number expected, got string)");
  }
  Shared::Platform::disableBacktrace = false;
}

}  // namespace
