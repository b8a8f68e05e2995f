#include "game/script_manager.h"

#include <exception>

#include "game/scenario.h"
#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

ScriptManager *ScriptManager::activeScriptManager = nullptr;

ScriptManager::ScriptManager() : luaScript(std::make_unique<Shared::Lua::LuaScript>()) {
  messageBox.setEnabled(false);
}

ScriptManager::~ScriptManager() {
  // The registered functions of another match's state must not reach a manager that is gone.
  if (activeScriptManager == this) activeScriptManager = nullptr;
}

void ScriptManager::init(World *world, GameCamera *gameCamera,
                         const Shared::Xml::XmlNode *rootNode) {
  KORVANE_TRACE(SystemFlags::debugLUA, "\n");
  resumeNode = rootNode;
  this->world = world;
  this->gameCamera = gameCamera;
  activeScriptManager = this;
  currentEventId = 1;
  CellTriggerEventList.clear();
  TimerTriggerEventList.clear();
  scriptMarkedCells.clear();

  registerLuaFunctions();

  // Each block becomes a global function of its name. A block that does not compile is no
  // error of play: it leaves init.
  const Scenario *scenario = world != nullptr ? world->getScenario() : nullptr;
  for (int i = 0; scenario != nullptr && i < scenario->getScriptCount(); ++i) {
    const Script *script = scenario->getScript(i);
    luaScript->loadCode("function " + script->name + "()" + script->code + "end\n", script->name);
  }

  messageBox.init(Lang::getInstance().get("Ok"));
  messageBox.setEnabled(false);
  messageBox.setAutoWordWrap(true);

  lastCreatedUnitId = -1;
  lastDeadUnitId = -1;
  lastDeadUnitKillerId = -1;
  lastAttackedUnitId = -1;
  lastAttackingUnitId = -1;
  lastDeadUnitName.clear();
  lastDeadUnitKillerName.clear();
  lastAttackedUnitName.clear();
  lastAttackingUnitName.clear();
  lastDeadUnitCauseOfDeath = 0;
  gameOver = false;
  gameWon = false;

  // Left set after a failed restore, the node would silence the match's events, timers and
  // triggers for good: it is cleared on every way out.
  struct ResumeEnd {
    const Shared::Xml::XmlNode *&node;
    ~ResumeEnd() { node = nullptr; }
  } resumeEnd{resumeNode};
  try {
    callScriptFunction("global");
    if (resumeNode != nullptr) {
      loadGame(resumeNode);
      resumeNode = nullptr;
    } else {
      callScriptFunction("startup");
    }
  } catch (const korvane_runtime_error &e) {
    resumeNode = nullptr;
    const std::string text =
        Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT, KORVANE_LOCATION_ARGS) +
        "\nerror [" + e.what() + "]\n";
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    }
    messageQueue.emplace_back(text, "error");
    onMessageBoxOk(false);
  }
}

void ScriptManager::callScriptFunction(const std::string &name) {
  luaScript->beginCall(name);
  luaScript->endCall();
}

}  // namespace Game
}  // namespace Vrell
