// The client lobby's keys, pointer moves, message boxes and leaving.
#include <SDL/SDL.h>

#include <string>

#include "facilities/graphic_component.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_join_game.h"
#include "menu/menu_state_masterserver.h"
#include "menu/menu_state_new_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"

namespace Vrell {
namespace Game {

namespace {

const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);

// The key is looked up by name in the menu key configuration, so the names passed in must match
// its entries.
bool isBinding(const char *name, const SDL_KeyboardEvent &key) {
  return Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey(name), key, true);
}

}  // namespace

// The null test must come first, as the other two call through the pointer. The three key handlers
// ask this before handing a key to the chat.
bool MenuStateConnectedGame::chatReachable() {
  ClientInterface *client = clientInterface();
  return client != nullptr && client->isConnected() && client->getIntroDone();
}

// A key is offered in a fixed order: the label being edited takes it alone, then the chat, and the
// shortcuts get it only while no chat line is open.
void MenuStateConnectedGame::keyDown(SDL_KeyboardEvent key) {
  if (activeEditLabel != nullptr) {
    // Nothing is sent at this point. The bit waits in switchSetupRequestFlags until
    // sendChangeRequest passes it on and clears it.
    if (handleTextInputKeyDown(key, activeEditLabel)) switchSetupRequestFlags |= 0x10;
    return;
  }
  if (chatReachable()) chatManager.keyDown(key);
  // Tested after the chat has had the key, so a key that opens the chat line does not also fire a
  // shortcut.
  if (chatManager.getEditEnabled()) return;
  // Shift with a key is what mouseClick uses as a prefix for the faction list, so such a key must
  // not trigger a shortcut here.
  if (Shared::Platform::Window::isKeyStateModPressed(Shared::Platform::keyModShift)) return;
  Lang &lang = Lang::getInstance();
  if (isBinding("ShowFullConsole", key)) {
    showFullConsole = true;
  } else if (isBinding("ToggleMusic", key)) {
    toggleMenuMusic();
  } else if (isBinding("SaveGUILayout", key)) {
    const bool saved = GraphicComponent::saveAllCustomProperties(widgetContainer);
    console.addLine(lang.get("GUILayoutSaved") + " [" + lang.get(saved ? "Yes" : "No") + "]", false,
                    -1, white, false, false);
  }
}

// The volume itself holds the on or off state, with no separate flag. The stream is muted, not
// stopped, and a configured 60 brings it back at 0.6.
void MenuStateConnectedGame::toggleMenuMusic() {
  Lang &lang = Lang::getInstance();
  const float configured =
      static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f;
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  if (music->getVolume() > 0.0f) {
    music->setVolume(0.0f);
    console.addLine(lang.get("GameMusic") + " " + lang.get("Off"), false, -1, white, false, false);
  } else {
    music->setVolume(configured);
    console.addLine(lang.get("GameMusic"), false, -1, white, false, false);
  }
}

void MenuStateConnectedGame::keyPress(SDL_KeyboardEvent key) {
  if (activeEditLabel != nullptr) {
    // Passing the pointer's address lets the handler change activeEditLabel, so it must be read
    // afresh after this call.
    if (handleTextInputKeyPress(key, &activeEditLabel)) switchSetupRequestFlags |= 0x10;
    return;
  }
  if (chatReachable()) chatManager.keyPress(key);
}

void MenuStateConnectedGame::keyUp(SDL_KeyboardEvent key) {
  if (activeEditLabel != nullptr) return;
  if (chatReachable()) chatManager.keyUp(key);
  if (chatManager.getEditEnabled()) {
    // The chat line acts only on the release of Escape, so a repeat changes nothing.
    chatManager.keyUp(key);
  } else if (isBinding("ShowFullConsole", key)) {
    // The full console shows while its key is held: keyDown raises the flag and the release lowers
    // it.
    showFullConsole = false;
  }
}

// The two dialogs get the move only while open. The other widgets get it regardless, in every row
// and not just the player's own.
void MenuStateConnectedGame::mouseMove(int x, int y,
                                       const Shared::Platform::MouseState * /*mouseState*/) {
  if (mainMessageBox.getEnabled()) mainMessageBox.mouseMove(x, y);
  if (ftpMessageBox.getEnabled()) ftpMessageBox.mouseMove(x, y);
  buttonCancelDownloads.mouseMove(x, y);
  buttonDisconnect.mouseMove(x, y);
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    listBoxControls[s].mouseMove(x, y);
    listBoxFactions[s].mouseMove(x, y);
    listBoxTeams[s].mouseMove(x, y);
    grabSlotButton[s].mouseMove(x, y);
  }
  listBoxMap.mouseMove(x, y);
  listBoxFogOfWar.mouseMove(x, y);
  checkBoxAllowObservers.mouseMove(x, y);
  listBoxTileset.mouseMove(x, y);
  listBoxTechTree.mouseMove(x, y);
  listBoxPlayerStatus.mouseMove(x, y);
  checkBoxScenario.mouseMove(x, y);
  listBoxScenario.mouseMove(x, y);
  buttonPlayNow.mouseMove(x, y);
  buttonRestoreLastSettings.mouseMove(x, y);
}

void MenuStateConnectedGame::toggleMessageBox(GraphicMessageBox &box, const std::string &text,
                                              const std::string &header, bool toggle) {
  // With toggle false the box is closed first, so the next test fails and it always ends up open
  // with the new text. With toggle true an open box is closed and its text left alone.
  if (!toggle) box.setEnabled(false);
  if (box.getEnabled()) {
    box.setEnabled(false);
    return;
  }
  box.setText(text);
  box.setHeader(header);
  box.setEnabled(true);
}

void MenuStateConnectedGame::showFTPMessageBox(const std::string &text, const std::string &header,
                                               bool toggle) {
  toggleMessageBox(ftpMessageBox, text, header, toggle);
}

int32_t MenuStateConnectedGame::getNetworkPlayerStatus() {
  switch (listBoxPlayerStatus.getSelectedItemIndex()) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      // Reached when no known status is selected, such as index -1, so 0 stays distinct from the
      // three real choices.
      return 0;
  }
}

// The entries of mapFiles must keep the order of the items in listBoxMap. With three files, index
// 3 or -1 gives an empty string.
std::string MenuStateConnectedGame::getCurrentMapFile() {
  const int index = listBoxMap.getSelectedItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= mapFiles.size()) return "";
  return mapFiles[static_cast<std::size_t>(index)];
}

// The order matters: goodbyes, a pause, close(), then the leave announcement. Without a client
// only the stored faction and map names are cleared.
void MenuStateConnectedGame::disconnectFromServer() {
  ClientInterface *client = NetworkManager::getInstance().getClientInterface(false);
  if (client != nullptr) {
    SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundA());
    if (client->getSocket() != nullptr) {
      if (client->isConnected()) {
        Lang &lang = Lang::getInstance();
        // One message goes out per language in use, already translated and tagged with that
        // language: players using two languages between them cause two messages.
        for (const std::string &language :
             client->getGameSettings()->getUniqueNetworkPlayerLanguages()) {
          client->sendTextMessage(lang.get("QuitGame", language), -1, false, language);
        }
        // Leaves a moment between the last goodbye and the closing of the connection that carries
        // it.
        Shared::Platform::sleep(1);
      }
      client->close();
    }
    // Stands outside the socket test, so it also runs for a client that has no socket.
    client->announceLeaveAndClose();
  }
  currentFactionName.clear();
  currentMapFile.clear();
}

void MenuStateConnectedGame::returnToJoinMenu() {
  // The workers are stopped first, before the connection is closed and the screen replaced.
  stopWorkers();
  leavingScreen = true;
  disconnectFromServer();
  // Recorded before the test for a menu, so the destination is known even when there is no menu to
  // switch.
  lastReturnScreen = returnMenu != 0 ? "server list" : "join menu";
  if (mainMenu == nullptr) return;
  // Zero leads to the join menu and any other value to the server list, matching the text stored
  // above. Setting the new state comes last, with no member used after it.
  if (returnMenu == 0) {
    mainMenu->setState(new MenuStateJoinGame(program, mainMenu, false,
                                             Shared::Platform::IpAddress("0.0.0.0"), -1));
  } else {
    mainMenu->setState(new MenuStateMasterserver(program, mainMenu));
  }
}

}  // namespace Game
}  // namespace Vrell
