#include "game/chat_manager.h"

#include "game/custom_input_callback_interface.h"
#include "global/core_data.h"

namespace Vrell {
namespace Game {

ChatManager::ChatManager()
    : font(CoreData::getInstance().getConsoleFont()),
      font3D(CoreData::getInstance().getConsoleFont3D()) {}

void ChatManager::keyDown(SDL_KeyboardEvent key) {
  if (key.keysym.sym != SDLK_RETURN) return;
  if (!editEnabled) {
    editEnabled = true;
    return;
  }
  editEnabled = false;
  CustomInputCallbackInterface *callback = customCallback;
  customCallback = nullptr;
  customInput = false;
  const std::string typed = text;
  text.clear();
  if (callback != nullptr) callback->processInputText(typed, false);
}

void ChatManager::keyUp(SDL_KeyboardEvent key) {
  if (!editEnabled || key.keysym.sym != SDLK_ESCAPE) return;
  editEnabled = false;
  CustomInputCallbackInterface *callback = customCallback;
  customCallback = nullptr;
  customInput = false;
  text.clear();
  if (callback != nullptr) callback->processInputText("", true);
}

void ChatManager::switchOnEdit(CustomInputCallbackInterface *callback, int maxCustomInputLength) {
  editEnabled = true;
  text.clear();
  customCallback = callback;
  customInput = callback != nullptr;
  maxCustomLength = maxCustomInputLength;
}

void ChatManager::setDisableTeamMode(bool value) {
  disableTeamMode = value;
  if (value) teamMode = false;
}

}  // namespace Game
}  // namespace Vrell
