/*
 * Drives a Lua 5.1 state through LuaScript and compares what scripts report, and what errors reach
 * the C++ caller, with fixed texts. Scripts call back into the C functions registered here, which
 * append to a shared list that the test then reads. The fixture clears that list and the
 * destructor counter before a test and puts the process-wide switches back after it. The sandbox
 * setting is read when a LuaScript is made, so tests set it before constructing one. Functions
 * have to be registered before a chunk that calls them while loading.
 */
#include "lua/lua_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;
using Shared::Platform::korvane_runtime_error;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The message itself, without the stack trace every runtime error carries.
std::string withoutStackTrace(const std::string &text) {
  // Without a trace, find gives npos and substr returns the whole text, so a message that carries
  // none passes through unchanged.
  return text.substr(0, text.find("\nStack Trace:"));
}

// What the registered test functions saw; reset by the fixture.
std::vector<std::string> reported;
// Raised by the destructor of DestructionProbe, so a test can tell whether a C++ frame was unwound
// when its exception left through Lua.
int destroyedGuards = 0;

// Index -1 is the top of the Lua stack, so this stores the last argument. The int handed back
// tells Lua how many results the call has.
int report(LuaHandle *L) {
  LuaArguments args(L);
  reported.push_back(args.getString(-1));
  return args.getReturnCount();
}

// With three arguments on the stack, -3 is the first and -1 the last. They are all read before a
// result is returned, because negative indices count from the top and would shift once a result is
// pushed. The caller receives the sum first and the label second.
int addAndLabel(LuaHandle *L) {
  LuaArguments args(L);
  const int a = args.getInt(-3);
  const int b = args.getInt(-2);
  const std::string label = args.getString(-1);
  args.returnInt(a + b);
  args.returnString(label + "!");
  return args.getReturnCount();
}

// A local of this type makes stack unwinding visible: jumping over the frame, as longjmp would,
// leaves the counter as it was.
struct DestructionProbe {
  ~DestructionProbe() { ++destroyedGuards; }
};

// The probe has to be alive at the throw, otherwise the counter would say nothing about how the
// frame was left.
int throwHostError(LuaHandle *) {
  DestructionProbe probe;
  throw korvane_runtime_error("host failure");
}

int throwLogicError(LuaHandle *) {
  DestructionProbe probe;
  throw std::logic_error("logic failure");
}

// An int has no std::exception base, so carrying it across Lua takes a mechanism that does not
// depend on what() or on a known type.
int throwNonStandard(LuaHandle *) {
  throw 42;
}

// Given a table, getInt throws before returnInt is reached, which makes the argument reader itself
// the source of the host exception.
int badIntArgument(LuaHandle *L) {
  LuaArguments args(L);
  args.returnInt(args.getInt(-1));
  return args.getReturnCount();
}

class LuaScriptTest : public testing::Test {
 protected:
  // The two variables are globals that outlive a test, so leftovers from an earlier one would
  // falsify sizes and counts. Turning the backtrace off applies to the errors raised while the
  // test runs.
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    reported.clear();
    destroyedGuards = 0;
  }
  // GoogleTest runs this even after a failed ASSERT has left the body early, so a test that stops
  // with the sandbox disabled does not pass that setting on to the next.
  void TearDown() override {
    LuaScript::setDisableSandbox(false);
    Shared::Platform::disableBacktrace = false;
  }
  // Catches korvane_runtime_error alone; an exception of another type goes on to the caller. When
  // nothing is thrown the failure is recorded and an empty text returned, so the comparison in the
  // test still runs.
  static std::string thrownText(const std::function<void()> &action) {
    try {
      action();
    } catch (const korvane_runtime_error &e) {
      return withoutStackTrace(e.what());
    }
    ADD_FAILURE() << "no korvane_runtime_error thrown";
    return "";
  }
  // Calls without arguments. Either step may throw, and the exception goes straight to the test.
  static void call(LuaScript &script, const std::string &name) {
    script.beginCall(name);
    script.endCall();
  }
};

TEST_F(LuaScriptTest, ChunkDefinesFunctionsThatAreCalledByNameAndReachRegisteredFunctions) {
  LuaScript script;
  script.registerFunction(report, "report");
  script.registerFunction(addAndLabel, "addAndLabel");
  script.loadCode(
      "counter = 0\nfunction onTick()\n counter = counter + 1\n"
      " local sum, label = addAndLabel(counter, 40, 'sum')\n"
      " report(label .. sum)\nend\n",
      "scenario");
  // The global counter lives on in the state between calls: the first gives 1 + 40 = 41, the
  // second 2 + 40 = 42, and the label 'sum' comes back as 'sum!'.
  call(script, "onTick");
  call(script, "onTick");
  EXPECT_EQ(reported, (std::vector<std::string>{"sum!41", "sum!42"}));
}

// A name that is undefined and a name bound to something other than a function, here the number 3,
// are treated alike: the call does nothing.
TEST_F(LuaScriptTest, UndefinedEventFunctionIsNotAnError) {
  LuaScript script;
  EXPECT_NO_THROW(call(script, "onUnitDied"));
  script.loadCode("notAFunction = 3", "scenario");
  EXPECT_NO_THROW(call(script, "notAFunction"));
}

TEST_F(LuaScriptTest, ScriptErrorsReachTheCallerWithTheirText) {
  LuaScript script;
  script.registerFunction(report, "report");
  script.loadCode(
      "function onFail()\n  error('boom')\nend\n"
      "function onRaiseTable() error({}) end\n"
      "function onFine() report('fine') end\n",
      "=scenario");
  EXPECT_EQ(thrownText([&] { call(script, "onFail"); }),
            "Error calling lua function [onFail] error: Runtime error: scenario:2: boom");
  // A table raised as an error has no text of its own, so the message names the type of the value.
  EXPECT_EQ(thrownText([&] { call(script, "onRaiseTable"); }),
            "Error calling lua function [onRaiseTable] error: Runtime error: (error object is a "
            "table value)");
  // Running a chunk that fails gives the prefix "Error initializing lua", which differs from that
  // of a failing call and from that of a chunk that does not parse.
  EXPECT_EQ(thrownText([&] { script.loadCode("error('at load')", "=init"); }),
            "Error initializing lua: Runtime error: init:1: at load");
  // The state stays usable, and failed calls leave nothing behind on the stack.
  for (int i = 0; i < 10000; ++i) EXPECT_ANY_THROW(call(script, "onFail"));
  // By default Lua 5.1 lets a C function use at most 8000 stack slots, so even one value left
  // behind per failure would have run into that limit within the 10000 calls.
  call(script, "onFine");
  EXPECT_EQ(reported, std::vector<std::string>{"fine"});
}

TEST_F(LuaScriptTest, SyntaxErrorPrintsTheCodeAndThrowsTheLoadText) {
  LuaScript script;
  // Capturing has to start before the load, since the code is printed while the error is being
  // raised.
  testing::internal::CaptureStdout();
  const std::string text = thrownText([&] { script.loadCode("function broken(", "=piece"); });
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_THAT(text, StartsWith("Error loading lua code: Syntax error: piece:1: "));
  const std::string separator(57, '=');
  // The expected print is built from the thrown text, prefix cut off and put back, so Lua's own
  // wording after "piece:1: " is not fixed here. The chunk name is printed with its "=", unlike in
  // the error position.
  EXPECT_EQ(printed, separator + "\nError loading lua code: " +
                         text.substr(std::string("Error loading lua code: ").size()) +
                         "\nFunction name [=piece]\ncode:\nfunction broken(\n" + separator + "\n");
}

TEST_F(LuaScriptTest, BinaryChunksAreRefused) {
  std::string bytecode;
  {
    // string.dump is needed to make real bytecode and the sandbox removes it, so the switch is set
    // before this state is constructed.
    LuaScript::setDisableSandbox(true);
    LuaScript unsandboxed;
    // A real precompiled chunk, made by a state that may dump one.
    unsandboxed.registerFunction(report, "report");
    unsandboxed.loadCode("report(string.dump(function() return 1 end))", "dump");
    ASSERT_EQ(reported.size(), 1u);
    bytecode = reported[0];
    // Octal 33 is the escape character, the first byte of a precompiled Lua chunk. The check
    // confirms that the dump reached C++ as binary data.
    ASSERT_EQ(bytecode[0], '\033');
    reported.clear();
    LuaScript::setDisableSandbox(false);
  }
  for (const bool sandboxed : {true, false}) {
    LuaScript::setDisableSandbox(!sandboxed);
    LuaScript script;
    EXPECT_EQ(thrownText([&] { script.loadCode(bytecode, "chunk"); }),
              "Error loading lua code: Syntax error: binary chunks are not accepted");
    // Text that merely starts with the escape byte is refused with the same message, so the
    // refusal does not depend on the rest being valid bytecode.
    EXPECT_EQ(thrownText([&] { script.loadCode("\033garbage", "chunk"); }),
              "Error loading lua code: Syntax error: binary chunks are not accepted");
  }

  // Without the sandbox the script's own loaders stay, but refuse bytecode too.
  LuaScript::setDisableSandbox(true);
  LuaScript script;
  script.registerFunction(report, "report");
  // Lua's file loader skips a first line that starts with "#", so the bytecode behind such a line
  // has to be recognised as well.
  KorvaneTest::writeFile("binary.luac", "#!/usr/bin/lua\n" + bytecode);
  KorvaneTest::writeFile("text.lua", "return 5");
  // The reader given to load returns the bytes once and then nil, which ends the input. For
  // dofile, tostring takes just the first result of pcall, so its report is the bare "false".
  script.loadCode(R"(
    local bytes = string.dump(function() return 1 end)
    report(tostring(loadstring(bytes)) .. ' ' .. select(2, loadstring(bytes)))
    local given = false
    local f, err = load(function() if given then return nil end given = true return bytes end)
    report(tostring(f) .. ' ' .. err)
    report(tostring(loadfile('binary.luac')) .. ' ' .. select(2, loadfile('binary.luac')))
    report(tostring(pcall(dofile, 'binary.luac')))
    report(tostring(loadstring('return 2')()) .. ' ' .. loadfile('text.lua')() .. ' ' ..
           dofile('text.lua'))
  )",
                  "loaders");
  ASSERT_EQ(reported.size(), 5u);
  EXPECT_EQ(reported[0], "nil binary chunks are not accepted");
  // The text from load with a reader function is matched loosely: it must contain the refusal, but
  // other words may stand around it.
  EXPECT_THAT(reported[1], StartsWith("nil "));
  EXPECT_THAT(reported[1], HasSubstr("binary chunks are not accepted"));
  EXPECT_EQ(reported[2], "nil binary chunks are not accepted");
  EXPECT_EQ(reported[3], "false");
  // Source text still loads by all three ways: 2 from loadstring, 5 from loadfile and 5 from
  // dofile.
  EXPECT_EQ(reported[4], "2 5 5");
}

// Each of these reaches files, processes, native code, the environment or the interpreter's
// internals when present; in the sandbox each must fail as a call or index of nil.
const char *const sandboxEscapes[] = {
    "os.execute('true')",
    "os.remove('victim')",
    "os.rename('victim', 'moved')",
    "os.getenv('HOME')",
    "os.tmpname()",
    "io.open('victim')",
    "io.popen('echo escaped')",
    "io.lines('victim')",
    "io.input('victim')",
    "io.output('victim')",
    "io.write('x')",
    "require('os')",
    "package.loadlib('libc.so.6', 'system')",
    "loadfile('victim')",
    "dofile('victim')",
    "load(function() return nil end)",
    "loadstring('return 1')",
    "debug.getinfo(1)",
    "getfenv(1)",
    "setfenv(1, {})",
    "getmetatable('').__index.dump(print)",
    "setmetatable({}, {})",
    "rawget(_G, 'x')",
    "rawset(_G, 'x', 1)",
    "rawequal(1, 1)",
    "string.dump(print)",
    "(''):dump()",
    "collectgarbage('stop')",
    "newproxy(true)",
    "module('escape')",
};

TEST_F(LuaScriptTest, SandboxBlocksEveryEscape) {
  // The file exists, so an escape that did reach the file system would have something to read,
  // move or delete.
  KorvaneTest::writeFile("victim", "return 1");
  LuaScript script;
  for (const char *escape : sandboxEscapes) {
    SCOPED_TRACE(escape);
    // Both parts matter: the position shows that the chunk compiled and failed while running, and
    // "(a nil value)" shows that the function is absent. A function that exists but rejects its
    // arguments would give another text and fail here.
    EXPECT_THAT(thrownText([&] { script.loadCode(escape, "=escape"); }),
                testing::AllOf(StartsWith("Error initializing lua: Runtime error: escape:1: "),
                               HasSubstr("(a nil value)")));
  }
  EXPECT_EQ(KorvaneTest::readFile("victim"), "return 1");
}

TEST_F(LuaScriptTest, SandboxKeepsThePureLibraries) {
  LuaScript script;
  script.registerFunction(report, "report");
  script.loadCode(R"(
    local parts = {}
    for i, v in ipairs({3, 1, 2}) do parts[#parts + 1] = v end
    table.sort(parts)
    local co = coroutine.wrap(function() coroutine.yield(7) end)
    local ok, err = pcall(error, 'caught', 0)
    assert(type(os.time()) == 'number' and type(os.clock()) == 'number')
    assert(os.difftime(5, 2) == 3 and #os.date('%Y') == 4)
    report(string.format('%s %d %s %s %s', table.concat(parts, ','), math.floor(2.7), co(),
                         tostring(ok), err) .. (('x'):rep(2)) .. select('#', 1, 2) ..
                         tonumber('8') .. type(_G) .. _VERSION)
  )",
                  "pure");
  // Traced: the sorted list is "1,2,3", floor(2.7) is 2, the coroutine yields 7, and pcall gives
  // false with "caught", which has no position because the level is 0. Then follow "xx", the count
  // 2, the number 8, the type of _G and the version, run together.
  EXPECT_EQ(reported, std::vector<std::string>{"1,2,3 2 7 false caughtxx28tableLua 5.1"});
}

// Arguments that make Lua 5.1's own unpack and pattern matcher write past the interpreter's
// stacks and kill the process, inside pcall too. In the sandbox each ends in a Lua error.
TEST_F(LuaScriptTest, SandboxTurnsStackOverrunsIntoLuaErrors) {
  // The first two ranges hold 2^31 + 1 and 2^31 values, more than a 32-bit int can count, and 8001
  // is one above the default C stack limit of 8000. The pattern of 800000 characters is refused
  // for its length, the shorter ones for the depth of matching they need.
  const struct {
    const char *script;
    const char *message;
  } hostile[] = {
      {"x = unpack({}, -2^31, 0)", "too many results to unpack"},
      {"x = unpack({}, 0, 2^31 - 1)", "too many results to unpack"},
      {"x = unpack({}, 1, 8001)", "too many results to unpack"},
      {"x = unpack({}, -2^62, 2^62)", "too many results to unpack"},
      {"string.find(string.rep('a', 4e5), string.rep('a?', 4e5))", "pattern too long"},
      {"string.find(string.rep('a', 300), string.rep('a?', 300))", "pattern too complex"},
      {"string.match(string.rep('a', 300), string.rep('a*', 300))", "pattern too complex"},
      {"for w in string.gmatch('aaa', string.rep('(a)', 300)) do end", "pattern too complex"},
      {"for w in string.gfind('aaa', string.rep('(a)', 300)) do end", "pattern too complex"},
      {"string.gsub('aaa', string.rep('a-', 300), '')", "pattern too complex"},
      {"x = (string.rep('a', 1000)):match(string.rep('a?', 1000))", "pattern too complex"},
  };
  LuaScript script;
  script.registerFunction(report, "report");
  for (const auto &h : hostile) {
    SCOPED_TRACE(h.script);
    EXPECT_THAT(thrownText([&] { script.loadCode(h.script, "=hostile"); }),
                testing::AllOf(StartsWith("Error initializing lua: Runtime error: "),
                               HasSubstr(h.message)));
    // The same script runs again inside pcall, which must return false: the failure has to be an
    // ordinary Lua error that a script can catch.
    script.loadCode(std::string("report(tostring(pcall(function() ") + h.script + " end)))",
                    "=caught");
  }
  EXPECT_EQ(reported, std::vector<std::string>(std::size(hostile), "false"));
  reported.clear();

  // The state stays usable, and ordinary arguments behave as Lua's own functions do.
  script.loadCode(R"(
    local t = {1, 2, 3, n = 'x'}
    report(table.concat({unpack(t)}, ',') .. ' ' .. table.concat({unpack(t, 2)}, ',') .. ' ' ..
           select('#', unpack(t, 1, 0)) .. ' ' .. select('#', unpack(t, -1, 1)) .. ' ' ..
           tostring((unpack(t, 1.9, 2.5))) .. ' ' .. select('#', unpack({}, 1, 7000)))
    local big = {}
    for i = 1, 7990 do big[i] = i end
    report(select('#', unpack(big)) .. ' ' .. select(7990, unpack(big)))
    local words = {}
    for w in ('one two  three'):gmatch('%a+') do words[#words + 1] = w end
    report(table.concat(words, '|') .. ' ' .. string.find('key = value', '(%w+)%s*=%s*(%w+)') ..
           ' ' .. select(2, string.gsub('a-b-c', '%-', '+')) .. ' ' ..
           string.match('[x]', '%b[]') .. ' ' .. tostring(string.find('a?a?', 'a?a?', 1, true)) ..
           ' ' .. tostring(string.find(string.rep('a?', 4e5), string.rep('a?', 4e5), 1, true)) ..
           ' ' .. string.match(string.rep('a', 250), string.rep('a?', 200)):len() .. ' ' ..
           string.gsub('hello', 'l+', function(m) return '<' .. m .. '>' end))
  )",
                  "ordinary");
  // In the first report unpack(t, 1, 0) is an empty range, -1 to 1 gives three values, and 1.9 and
  // 2.5 are cut to 1 and 2. The second shows 7990 values, close under the limit, still passing. In
  // the third, a plain find takes a pattern of 800000 characters, since no matching is involved,
  // and 200 optional items match 200 of the 250 letters.
  EXPECT_EQ(reported, (std::vector<std::string>{"1,2,3 2,3 0 3 1 7000", "7990 7990",
                                                "one|two|three 1 2 [x] 1 1 200 he<ll>o"}));
}

TEST_F(LuaScriptTest, DisabledSandboxKeepsTheFullLibraries) {
  LuaScript::setDisableSandbox(true);
  LuaScript script;
  // Affects states created afterwards only.
  LuaScript::setDisableSandbox(false);
  script.registerFunction(report, "report");
  script.loadCode(
      "report(type(os.execute) .. type(io.open) .. type(loadstring) .. "
      "type(io.popen) .. type(debug.getinfo) .. type(require))",
      "full");
  EXPECT_EQ(reported, std::vector<std::string>{"functionfunctionfunctionfunctionfunctionfunction"});
}

TEST_F(LuaScriptTest, ExceptionsOfRegisteredFunctionsReachTheCallerUnchanged) {
  LuaScript script;
  script.registerFunction(report, "report");
  script.registerFunction(throwHostError, "hostError");
  script.registerFunction(throwLogicError, "logicError");
  script.registerFunction(throwNonStandard, "nonStandard");
  script.registerFunction(badIntArgument, "needsInt");
  // In onReplaced the host error is swallowed by pcall and a new error follows; level 0 keeps a
  // position out of its text.
  script.loadCode(
      "function onHost() hostError() end\n"
      "function onLogic() logicError() end\n"
      "function onOther() nonStandard() end\n"
      "function onBadArgument() needsInt({}) end\n"
      "function onCaught() local ok, msg = pcall(hostError) report(msg) end\n"
      "function onReplaced() pcall(hostError) error('other', 0) end\n",
      "=host");

  // The text has no "Error calling lua function" prefix, which shows that the host exception
  // itself arrives, not a Lua error made from it.
  EXPECT_EQ(thrownText([&] { call(script, "onHost"); }), "host failure");
  EXPECT_EQ(destroyedGuards, 1) << "the throwing function's frame was not unwound";
  // Written out because thrownText would let a std::logic_error pass. The exact type has to
  // survive the way through Lua.
  try {
    call(script, "onLogic");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::logic_error &e) {
    EXPECT_STREQ(e.what(), "logic failure");
  }
  EXPECT_EQ(destroyedGuards, 2);
  EXPECT_THROW(call(script, "onOther"), int);
  // The stack listing is part of the message: the table passed by the script is the one value on
  // the function's stack, at -1.
  EXPECT_EQ(thrownText([&] { call(script, "onBadArgument"); }),
            "Lua error: Can not get int from Lua state\n\nLua Stack:\n-1: Table (0)\n\n");
  EXPECT_EQ(thrownText([&] { script.loadCode("hostError()", "=load"); }), "host failure");

  // A script that catches the error handles it; a later, different error is the script's own.
  EXPECT_NO_THROW(call(script, "onCaught"));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(withoutStackTrace(reported[0]), "host failure");
  // The host exception caught by the script must not come back here; if it were still pending, the
  // text would be "host failure".
  EXPECT_EQ(thrownText([&] { call(script, "onReplaced"); }),
            "Error calling lua function [onReplaced] error: Runtime error: other");
  EXPECT_NO_THROW(call(script, "onCaught"));
}

}  // namespace
