#include <benchmark/benchmark.h>

#include "lua/lua_arguments.h"
#include "lua/lua_script.h"

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;

namespace {

int addNumbers(LuaHandle *state) {
  LuaArguments args(state);
  args.returnInt(args.getInt(-2) + args.getInt(-1));
  return args.getReturnCount();
}

// An event call into a script that does nothing: the cost of beginCall/endCall itself.
void BM_LuaEventCallEmpty(benchmark::State &state) {
  LuaScript script;
  script.loadCode("function onEvent() end", "bench");
  for (auto _ : state) {
    script.beginCall("onEvent");
    script.endCall();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuaEventCallEmpty);

// The full round trip of a scripted event: C++ calls Lua, which calls a registered C++ function
// with arguments and uses its result.
void BM_LuaEventCallRoundTrip(benchmark::State &state) {
  LuaScript script;
  script.registerFunction(addNumbers, "addNumbers");
  script.loadCode("total = 0\nfunction onEvent() total = addNumbers(total, 1) end", "bench");
  for (auto _ : state) {
    script.beginCall("onEvent");
    script.endCall();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuaEventCallRoundTrip);

}  // namespace
