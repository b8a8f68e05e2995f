#include "game/script_manager.h"

#include "global/lang.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

void ScriptManager::init(World *, GameCamera *, const Shared::Xml::XmlNode *) {}

void ScriptManager::saveGame(Shared::Xml::XmlNode *rootNode) const {
  rootNode->addChild("ScriptManager");
}

void ScriptManager::onUnitTriggerEvent(const Unit *, int) {}

void ScriptManager::onUnitDied(const Unit *) {}
void ScriptManager::onUnitAttacked(const Unit *) {}
void ScriptManager::onUnitAttacking(const Unit *) {}

void ScriptManager::onUnitCreated(const Unit *) {}

void ScriptManager::onResourceHarvested() {}

void ScriptManager::showMessage(const std::string &text, const std::string &header) {
  messageQueue.emplace_back(text, header);
  if (messageQueue.size() == 1) showFrontMessage();
}

void ScriptManager::onMessageBoxOk(bool popFront) {
  if (popFront && !messageQueue.empty()) messageQueue.pop_front();
  if (messageQueue.empty()) {
    messageBox.setEnabled(false);
    return;
  }
  showFrontMessage();
}

void ScriptManager::showFrontMessage() {
  messageBox.init(Lang::getInstance().get("Ok"));
  messageBox.setText(messageQueue.front().first);
  messageBox.setHeader(messageQueue.front().second);
  messageBox.setEnabled(true);
}

}  // namespace Game
}  // namespace Vrell
