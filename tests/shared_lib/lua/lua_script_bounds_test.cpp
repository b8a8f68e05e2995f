// The work bounds of one script run: an endless loop or an endless hoard ends the run with an
// error that pcall cannot hold, and the state stays usable for the next call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "lua/lua_arguments.h"
#include "lua/lua_script.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;
using Shared::Platform::korvane_runtime_error;
using testing::HasSubstr;

namespace {

const char *const instructionError = "script exceeded 100000000 instructions";
const char *const memoryError = "not enough memory";

double reportedNumber = -1;

int reportNumber(LuaHandle *L) {
  LuaArguments args(L);
  // getFloat yields a float, which holds whole numbers exactly up to 16777216, so 41 and 5000000
  // arrive unchanged.
  reportedNumber = args.getFloat(-1);
  return args.getReturnCount();
}

// Each test gets a new fixture and with it a new script state; the cases inside one test share it,
// which is how a damaged state would show up in a later case.
class LuaScriptBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    reportedNumber = -1;
    script.registerFunction(reportNumber, "reportNumber");
  }
  void TearDown() override { Shared::Platform::disableBacktrace = false; }

  // The error text of calling the function, "" when it returns.
  std::string callError(const std::string &name) {
    try {
      script.beginCall(name);
      script.endCall();
    } catch (const korvane_runtime_error &e) {
      return e.what();
    }
    return "";
  }

  LuaScript script;
};

TEST_F(LuaScriptBoundsTest, RunawayCallsEndWithTheBoundsErrorAndTheStateStaysUsable) {
  // Each code string goes in as the body of runaway. The big strings case builds 200 strings of 32
  // MiB and keeps none, so it runs into the instruction bound; the hoard keeps its strings in t
  // and appends i to make each distinct, so it runs into the memory bound.
  const struct {
    const char *name;
    const char *code;
    const char *error;
  } cases[] = {
      {"plain loop", "while true do end", instructionError},
      {"loop in pcall", "pcall(function() while true do end end) finished = 1", instructionError},
      {"pcall after pcall",
       "for i = 1, 1000 do pcall(function() while true do end end) end finished = 1",
       instructionError},
      {"loop in a coroutine",
       "local co = coroutine.create(function() while true do end end) "
       "coroutine.resume(co) finished = 1",
       instructionError},
      // The handler of an error raised by the bound would run with Lua's hooks off.
      {"loop in an xpcall handler",
       "xpcall(function() while true do end end, function() while true do end end) "
       "finished = 1",
       instructionError},
      // Work inside one library call: backtracking patterns and strings built again and again.
      {"quantifiers that backtrack",
       "local n = 40 string.find(('a'):rep(n), ('a?'):rep(n) .. ('a'):rep(n)) finished = 1",
       instructionError},
      {"two lazy items", "string.find(('a'):rep(3000), '.-.-b') finished = 1", instructionError},
      {"three lazy items", "pcall(string.match, ('a'):rep(3000), '.-.-.-b') finished = 1",
       instructionError},
      {"lazy items in gsub", "string.gsub(('a'):rep(3000), '.-.-b', '') finished = 1",
       instructionError},
      {"lazy items in gmatch",
       "for w in string.gmatch(('a'):rep(3000), '.-.-b') do end finished = 1", instructionError},
      {"big strings again and again",
       "for i = 1, 200 do local s = string.rep('x', 33554432) end finished = 1", instructionError},
      {"growing concatenation",
       "local s = '' for i = 1, 100000 do s = s .. string.rep('y', 1000) end finished = 1",
       instructionError},
      {"huge string", "local s = string.rep('x', 2^30) finished = 1", memoryError},
      {"hoard of fresh strings",
       "local t = {} local i = 0 "
       "while true do i = i + 1 t[i] = string.rep('x', 1048576) .. i end",
       memoryError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // finished starts at 0 and only code after the runaway part sets it to 1, so healthy reports
    // 41 if the run was cut off and 42 if pcall or the coroutine had held the error.
    script.loadCode(std::string("finished = 0 function runaway() ") + c.code +
                        " end\n"
                        "function healthy() reportNumber(finished + 41) end\n",
                    c.name);
    EXPECT_THAT(callError("runaway"), HasSubstr(c.error));
    EXPECT_EQ(callError("healthy"), "");
    EXPECT_EQ(reportedNumber, 41.0);
  }
}

TEST_F(LuaScriptBoundsTest, AnXpcallHandlerStillHandlesOrdinaryErrors) {
  // error(5, 0) raises the bare number 5 without a position, the handler returns 6, and ok is
  // false, so v is reported. A success would report -1.
  script.loadCode(
      "function handled() local ok, v = xpcall(function() error(5, 0) end, "
      "function(m) return m + 1 end) reportNumber(ok and -1 or v) end",
      "handled");
  EXPECT_EQ(callError("handled"), "");
  EXPECT_EQ(reportedNumber, 6.0);
}

TEST_F(LuaScriptBoundsTest, ChunkRunsAreBoundedToo) {
  // loadCode runs the chunk's top-level code, so the bound must hold there as well; the same
  // script then loads and runs another chunk.
  try {
    script.loadCode("while true do end", "chunk");
    ADD_FAILURE() << "the endless chunk returned";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr(std::string("Error initializing lua: ")));
    EXPECT_THAT(e.what(), HasSubstr(instructionError));
  }
  EXPECT_NO_THROW(script.loadCode("reportNumber(7)", "after"));
  EXPECT_EQ(reportedNumber, 7.0);
}

TEST_F(LuaScriptBoundsTest, AScriptWellBelowTheBoundCompletes) {
  // Two instructions per round (the addition and the loop step): ten million in all.
  script.loadCode(
      "function work() local s = 0 for i = 1, 5000000 do s = s + 1 end "
      "reportNumber(s) end",
      "work");
  EXPECT_EQ(callError("work"), "");
  EXPECT_EQ(reportedNumber, 5000000.0);
  // 5000000 rounds of two instructions make 10000000; the accepted range leaves 1000 below that
  // and 100000 above it.
  EXPECT_GE(script.getInstructionCount(), 9999000);
  EXPECT_LE(script.getInstructionCount(), 10100000);
}

// The loop counter at which the bound stopped the script, as a child process saw it.
int64_t stoppedCounterInChild() {
  // The child writes its counter into fds[1] and the parent reads it from fds[0]; a failed pipe or
  // a short read gives -1.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    int64_t counter = -1;
    {
      LuaScript own;
      own.registerFunction(reportNumber, "reportNumber");
      own.loadCode(
          "n = 0 function count() while true do n = n + 1 end end "
          "function tell() reportNumber(n) end",
          "count");
      try {
        // The bound stops count in mid-loop, but the global n keeps its last value, and the second
        // call, tell, reads it.
        own.beginCall("count");
        own.endCall();
      } catch (const korvane_runtime_error &) {
      }
      own.beginCall("tell");
      own.endCall();
      counter = static_cast<int64_t>(reportedNumber);
    }
    const bool written = write(fds[1], &counter, sizeof counter) == sizeof counter;
    // _exit ends the child here: returning would let it carry on with the parent's remaining
    // tests, and exit would flush the buffers copied from the parent.
    _exit(written ? 0 : 1);
  }
  // The parent's copy of the write end has to go first: while it is open, read would wait forever
  // for a child that ended without writing.
  close(fds[1]);
  int64_t counter = -1;
  if (read(fds[0], &counter, sizeof counter) != sizeof counter) counter = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return counter;
}

TEST_F(LuaScriptBoundsTest, EveryProcessStopsTheLoopAtTheSameCount) {
  const int64_t first = stoppedCounterInChild();
  const int64_t second = stoppedCounterInChild();
  // The loop takes a handful of instructions per round.
  EXPECT_GT(first, 10000000);
  // With 100000000 instructions to spend and several per round, the counter stays below that
  // number; above 10000000 means fewer than ten a round. The lower limit also rejects -1, on which
  // two failed children would agree.
  EXPECT_LT(first, 100000000);
  EXPECT_EQ(first, second);
}

}  // namespace
