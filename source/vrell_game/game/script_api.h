// The game's functions on units, orders, resources and queries (script_api_units.cpp), on the
// flow of the match, players, camera, sound, video, selection and markers (script_api_flow.cpp)
// and on timers and cell triggers (script_api_triggers.cpp), by the names the scripts call them.
// The script manager registers each in place of its stand-in.
#pragma once

#include <span>

#include "lua/lua_script.h"

namespace Vrell {
namespace Game {

struct ScriptApiFunction {
  const char *name;
  Shared::Lua::LuaFunction function;
};

std::span<const ScriptApiFunction> getUnitScriptApi();
std::span<const ScriptApiFunction> getFlowScriptApi();
// The timers and cell triggers (script_api_triggers.cpp).
std::span<const ScriptApiFunction> getTriggerScriptApi();
// The function of that name of either table, or none.
Shared::Lua::LuaFunction findScriptApiFunction(const char *name);

class ScriptManager;
class World;

// The manager the functions act on and its world, with the entry trace of the function of that
// name; throws while no script manager runs a world.
ScriptManager &enterScriptApi(const char *luaName);
World &enterScriptWorld(const char *luaName);

// Kills a script may hand out in one call: each is a level check on every peer, unseen by the
// script's instruction bound.
constexpr int maxScriptKillsPerCall = 1000000;

}  // namespace Game
}  // namespace Vrell
