/*
 * Resolves the script manager and world that a script function acts on, and looks functions up by
 * script name across the three tables. Each script function enters through enterScriptApi,
 * directly or by way of enterScriptWorld, so its failure check covers them all.
 */
#include "game/script_api.h"

#include <string>

#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

ScriptManager &enterScriptApi(const char *luaName) {
  KORVANE_TRACE(SystemFlags::debugLUA, " [%s]\n", luaName);
  ScriptManager *manager = ScriptManager::getActiveScriptManager();
  if (manager == nullptr || manager->getWorld() == nullptr) {
    throw korvane_runtime_error("No script manager is running", true);
  }
  return *manager;
}

World &enterScriptWorld(const char *luaName) {
  return *enterScriptApi(luaName).getWorld();
}

// Compares the text, not the pointers, table by table in the order units, flow, triggers. A name
// entered twice would resolve to its first entry; an unknown one gives nullptr.
Shared::Lua::LuaFunction findScriptApiFunction(const char *name) {
  for (const auto &table : {getUnitScriptApi(), getFlowScriptApi(), getTriggerScriptApi()}) {
    for (const ScriptApiFunction &entry : table) {
      if (std::string(entry.name) == name) return entry.function;
    }
  }
  return nullptr;
}

}  // namespace Game
}  // namespace Vrell
