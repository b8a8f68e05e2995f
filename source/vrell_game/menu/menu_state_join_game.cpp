/*
 * Drives a client connection from one text field: typed keys, the remembered list, a search result
 * and the constructor's address are written into labelServerIp, and connectToServer reads its
 * target back from there. A connect that no click asked for is only flagged in
 * connectOnNextUpdate, and update carries it out. A search answers on another thread, so its list
 * is parked under discoveryMutex until update takes it out and applies it. Code that replaces this
 * menu stops the search first and afterwards touches no member. Remembered servers change in
 * memory first and reach their file through saveKnownServers.
 */
#include "menu/menu_state_join_game.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/leave_main_menu.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_new_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/path_util.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// The name the widgets are registered under; loading, saving and font reloads reach the same
// widgets through widgetContainer, so both must hold this name.
constexpr const char *container = "JoinGame";

// The address sources, as the server-type list orders them.
enum ServerType : int { stNew = 0, stPrevious = 1, stFound = 2 };

std::vector<std::string> splitAtColons(const std::string &text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
}

ClientInterface *clientInterface() {
  return NetworkManager::getInstance().getClientInterface(false);
}

// A missing client interface counts as not connected, so this test needs no null check before it.
bool clientConnected() {
  ClientInterface *client = clientInterface();
  return client != nullptr && client->isConnected();
}

}  // namespace

MenuStateJoinGame::MenuStateJoinGame(Program *program, MainMenu *mainMenu, bool connect,
                                     const Shared::Platform::IpAddress &serverIp, int port)
    : MenuState(program, mainMenu, "join-game"), discoveryMutex(KORVANE_MUTEX_OWNER_ID) {
  setUpMenu(connect, serverIp, port);
}

MenuStateJoinGame::MenuStateJoinGame(Program *program, MainMenu *mainMenu, bool *autoFindHost)
    : MenuState(program, mainMenu, "join-game"), discoveryMutex(KORVANE_MUTEX_OWNER_ID) {
  // Has to run before the search starts, because it takes the client role, clears discoveryStopped
  // and enables the search button that startDiscovery then disables. The address is only a filler:
  // with connect false the field is filled from the setting "ServerIp", and a port of -1 adds
  // nothing.
  setUpMenu(false, Shared::Platform::IpAddress("0.0.0.0"), -1);
  if (autoFindHost != nullptr && *autoFindHost) startDiscovery();
}

MenuStateJoinGame::~MenuStateJoinGame() {
  {
    // The flag goes up before the thread is stopped, so a listener call that was waiting for the
    // lock finds it set and drops its list instead of storing it in a menu that is being
    // destroyed.
    Shared::Platform::ScopedMutexLock lock(&discoveryMutex, KORVANE_MUTEX_OWNER_ID);
    discoveryStopped = true;
  }
  // Not under the lock: the listener may be waiting for it to hand over its list.
  Shared::Platform::ClientSocket::stopBroadCastClientThread();
}

void MenuStateJoinGame::setUpMenu(bool connect, const Shared::Platform::IpAddress &serverIp,
                                  int port) {
  widgetContainer = container;
  discoveryStopped = false;
  connectOnNextUpdate = false;

  NetworkManager &network = NetworkManager::getInstance();
  // Has to come before setCaptions, which asks clientConnected for the Connect caption and would
  // otherwise see the earlier role.
  network.end();
  network.init(nrClient);

  const Config &config = Config::getInstance();
  knownServersPath = config.getString("UserData_Root", "");
  // The file name is appended directly, so a root without a final slash gets one: "data" becomes
  // "data/servers.ini". An empty root gets none and leaves the plain file name.
  if (!knownServersPath.empty() && knownServersPath.back() != '/') knownServersPath += '/';
  knownServersPath += "servers.ini";
  // With no file yet, knownServers stays empty and the list of earlier servers has no items.
  if (Shared::PlatformCommon::fileExists(knownServersPath)) knownServers.load(knownServersPath);

  const Shared::Graphics::Vec3f &textColor = GraphicComponent::getCustomMenuTextColor();
  const auto placeButton = [](GraphicButton &button, const char *name, int x, int y, int w) {
    button.registerGraphicComponent(container, name);
    button.init(x, y, w, 22);
  };
  const auto placeLabel = [&textColor](GraphicLabel &label, const char *name, int x, int y) {
    label.registerGraphicComponent(container, name);
    label.init(x, y, 0, 0, false, textColor);
  };
  const auto placeList = [&textColor](GraphicListBox &list, const char *name, int x, int y) {
    list.registerGraphicComponent(container, name);
    list.init(x, y, 150, 22, textColor);
  };
  placeButton(buttonReturn, "buttonReturn", 300, 300, 125);
  placeButton(buttonConnect, "buttonConnect", 450, 300, 125);
  placeButton(buttonCreateGame, "buttonCreateGame", 450, 250, 125);
  placeButton(buttonAutoFindServers, "buttonAutoFindServers", 595, 300, 225);
  placeLabel(labelServerType, "labelServerType", 330, 490);
  placeList(listBoxServerType, "listBoxServerType", 465, 490);
  placeLabel(labelServer, "labelServer", 330, 460);
  // This label and the two server lists below share one place on the screen; render draws only the
  // one that belongs to the chosen source.
  placeLabel(labelServerIp, "labelServerIp", 465, 460);
  placeList(listBoxServers, "listBoxServers", 465, 460);
  placeList(listBoxFoundServers, "listBoxFoundServers", 465, 460);
  placeLabel(labelServerPortLabel, "labelServerPortLabel", 330, 430);
  placeLabel(labelServerPort, "labelServerPort", 465, 430);
  placeLabel(labelStatus, "labelStatus", 330, 400);
  placeLabel(labelInfo, "labelInfo", 330, 370);

  setCaptions();
  buttonAutoFindServers.setEnabled(true);
  std::vector<std::string> names;
  // The names double as keys: mouseClick hands the selected item to knownServers.getString to get
  // its address.
  for (int i = 0; i < knownServers.getPropertyCount(); ++i)
    names.push_back(knownServers.getKeyAt(i));
  listBoxServers.setItems(names);
  labelStatus.setText("");
  labelInfo.setText("");

  std::string field = connect ? serverIp.getString() : config.getString("ServerIp");
  if (port > 0) field.append(":").append(std::to_string(port));
  field += cursorMark;
  labelServerIp.setText(field);
  // Connecting right here would block the constructor and could replace the menu before it is
  // complete, so the first update does it.
  if (connect) connectOnNextUpdate = true;
  updatePortLabel();

  // Comes after the widgets are registered and given their default places, since an init after it
  // would overwrite what was loaded.
  GraphicComponent::loadAllCustomProperties(widgetContainer);
  chatManager.init(&console, -1);
}

void MenuStateJoinGame::setCaptions() {
  Lang &lang = Lang::getInstance();
  buttonReturn.setText(lang.get("Return"));
  buttonConnect.setText(lang.get(clientConnected() ? "Disconnect" : "Connect"));
  buttonCreateGame.setText(lang.get("HostGame"));
  buttonAutoFindServers.setText(lang.get("FindLANGames"));
  labelServerType.setText(lang.get("ServerType") + ":");
  labelServer.setText(lang.get("Server") + ": ");
  labelServerPortLabel.setText(lang.get("ServerPort"));
  listBoxServerType.setItems(
      {lang.get("ServerTypeNew"), lang.get("ServerTypePrevious"), lang.get("ServerTypeFound")});
}

MenuStateJoinGame::FieldAddress MenuStateJoinGame::addressOfField(const std::string &text) {
  FieldAddress address;
  const std::vector<std::string> pieces = splitAtColons(text);
  if (pieces.size() >= 2) {
    address.host = pieces[0];
    address.portText = pieces[1];
    // The mark stands at the end of the field and so lands in the port piece; "61357_" must become
    // "61357" before it is parsed and before portText is stored with a remembered server.
    address.portText.erase(
        std::remove(address.portText.begin(), address.portText.end(), cursorMark),
        address.portText.end());
    address.port = Shared::Util::parseInt(address.portText);
    address.hasPort = true;
  } else {
    address.host = text;
    address.port = Config::getInstance().getInt("PortServer", "61357");
  }
  return address;
}

std::string MenuStateJoinGame::rememberedName(const std::string &reportedName) {
  std::string name = reportedName;
  for (char &c : name) {
    // Without the cast, bytes above 127 would be negative where char is signed and would pass for
    // control characters, so accented UTF-8 names would turn into underscores. "My=Host" becomes
    // "My_Host".
    const auto code = static_cast<unsigned char>(c);
    if (c == '=' || code < 0x20 || code == 0x7f) c = '_';
  }
  return name;
}

// Goes through addressOfField, so a field without a port shows the configured one that a connect
// would use.
void MenuStateJoinGame::updatePortLabel() {
  labelServerPort.setText(" (" + std::to_string(addressOfField(labelServerIp.getText()).port) +
                          ")");
}

// Both buttons stay disabled until applyDiscoveredServers handles the answer. update also takes
// the disabled search button as the sign that a search is running.
void MenuStateJoinGame::startDiscovery() {
  buttonAutoFindServers.setEnabled(false);
  buttonConnect.setEnabled(false);
  ClientInterface *client = clientInterface();
  if (client != nullptr) client->discoverServers(this);
}

void MenuStateJoinGame::stopDiscovery() {
  {
    // Used when the menu is about to be replaced: after setUpMenu nothing clears discoveryStopped,
    // so this menu accepts no further list. The reset drops a list that has arrived but that
    // update has not taken yet.
    Shared::Platform::ScopedMutexLock lock(&discoveryMutex, KORVANE_MUTEX_OWNER_ID);
    discoveryStopped = true;
    discoveredList.reset();
  }
  ClientInterface *client = clientInterface();
  if (client != nullptr) {
    client->stopServerDiscovery();
  } else {
    // Without a client interface there is nobody to pass the request on, so the listener thread is
    // stopped directly.
    Shared::Platform::ClientSocket::stopBroadCastClientThread();
  }
}

void MenuStateJoinGame::DiscoveredServers(std::vector<std::string> serverList) {
  Shared::Platform::ScopedMutexLock lock(&discoveryMutex, KORVANE_MUTEX_OWNER_ID);
  // Tested under the lock that stopDiscovery and the destructor hold while setting the flag, so no
  // list can be stored after a stop. A second list that arrives before the next update replaces
  // the first.
  if (discoveryStopped) return;
  discoveredList = std::move(serverList);
}

// An empty list is an answer too: it ends the search, frees the buttons and leaves the address
// field as it was. A connect still pending is dropped, so the old address is not joined in place
// of a found one.
void MenuStateJoinGame::applyDiscoveredServers(const std::vector<std::string> &serverList) {
  connectOnNextUpdate = false;
  buttonAutoFindServers.setEnabled(true);
  buttonConnect.setEnabled(true);
  if (serverList.empty()) return;

  const std::vector<std::string> local = Shared::Platform::Socket::getLocalIPAddressList();
  const std::string ownPrefix = local.empty() ? std::string() : local.front().substr(0, 4);
  std::string chosenAddress;
  std::string chosenPort;
  for (const std::string &entry : serverList) {
    const std::vector<std::string> pieces = splitAtColons(entry);
    chosenAddress = pieces[0];
    chosenPort = pieces.size() >= 2 ? pieces[1] : std::string();
    if (!local.empty() && entry.substr(0, 4) == ownPrefix) break;
  }
  // Covers both an entry without a colon and one with nothing after it.
  if (chosenPort.empty()) chosenPort = Config::getInstance().getString("PortServer", "61357");
  labelServerIp.setText(chosenAddress + ":" + chosenPort);

  // A single host is joined without asking, one update later, because update skips the connect in
  // the pass that applies a list. With several hosts the source switches to the found list so the
  // player can pick.
  if (serverList.size() == 1) {
    connectOnNextUpdate = true;
  } else {
    listBoxServerType.setSelectedItemIndex(stFound);
    listBoxFoundServers.setItems(serverList);
  }
}

// update calls this on each pass while the client is connected and introduced. It sets the same
// key again and changes memory only; the file is written when a connect succeeds or a game
// launches.
void MenuStateJoinGame::rememberServer(ClientInterface *client, const std::string &field,
                                       bool withPort) {
  const FieldAddress address = addressOfField(field);
  std::string value = Shared::Platform::IpAddress(address.host).getString();
  if (withPort) value += ":" + address.portText;
  knownServers.setString(rememberedName(client->getConnectedServerName()), value);
}

void MenuStateJoinGame::saveKnownServers() {
  std::string failure;
  // A failed save costs only the remembered entries, so it is logged and the join or launch goes
  // on.
  if (!knownServers.save(knownServersPath, &failure)) {
    SystemFlags::handleDebug(SystemFlags::debugError, "The remembered servers were not saved: %s\n",
                             failure.c_str());
  }
}

// Returns false for a missing client, a lost connection or an expired wait, and the menu then
// stays in use. A connection that is still open after the wait is carried on by update, which
// keeps calling the lobby and waits for the launch there.
bool MenuStateJoinGame::connectToServer() {
  const std::string field = labelServerIp.getText();
  const FieldAddress address = addressOfField(field);
  const Shared::Platform::IpAddress serverAddress(address.host);
  ClientInterface *client = clientInterface();
  if (client == nullptr) return false;
  client->connect(serverAddress, address.port);

  const std::string dotted = serverAddress.getString();
  // Address was parsed before this line drops the port from the field, so the remembered entry
  // below still gets it.
  labelServerIp.setText(dotted + cursorMark);
  labelInfo.setText("");

  Config &config = Config::getInstance();
  // The file is written only when the host differs, so joining the same host again saves nothing.
  // The stored text has no port.
  if (config.getString("ServerIp", "") != dotted) {
    config.setString("ServerIp", dotted);
    config.save();
  }

  const int64_t start = Shared::Platform::wallClockSeconds();
  while (!client->getIntroDone()) {
    if (!client->isConnected()) break;
    // The difference has to exceed 10, so with a clock of whole seconds the loop ends at 11
    // counted seconds, which is between ten and eleven seconds of real time.
    if (Shared::Platform::wallClockSeconds() - start > introWaitSeconds) break;
    // This loop holds the main thread and the menu's update does not run meanwhile, so the lobby
    // has to be served from here.
    client->updateLobby();
    Shared::Platform::sleep(0);
  }

  // The loop also ends on a lost connection or an expired wait, so both conditions are asked again
  // before the server is remembered.
  if (client->isConnected() && client->getIntroDone()) {
    knownServers.setString(rememberedName(client->getConnectedServerName()),
                           dotted + (address.hasPort ? ":" + address.portText : std::string()));
    saveKnownServers();
    // Has to precede setState: the search reports to this object, which must not be called once
    // the menu is replaced.
    stopDiscovery();
    mainMenu->setState(new MenuStateConnectedGame(program, mainMenu, 0));
    return true;
  }
  return false;
}

// Has to pick the same widget as the switch in render, or the mouse would act on one that is not
// drawn. An index without a case falls back to the address field.
GraphicComponent *MenuStateJoinGame::currentSource() {
  switch (listBoxServerType.getSelectedItemIndex()) {
    case stPrevious:
      return &listBoxServers;
    case stFound:
      return &listBoxFoundServers;
    default:
      return &labelServerIp;
  }
}

void MenuStateJoinGame::mouseClick(int x, int y, int /*button*/) {
  CoreData &coreData = CoreData::getInstance();
  const int type = listBoxServerType.getSelectedItemIndex();
  // While connected, the source and the address stay fixed, so the field keeps naming the server
  // that update stores through rememberServer.
  if (!clientConnected()) {
    // Counts only a click that moved the selection, so a click that leaves the same item selected
    // does not overwrite a typed address.
    const auto changed = [x, y](GraphicListBox &list) {
      const int before = list.getSelectedItemIndex();
      return list.mouseClick(x, y) && list.getSelectedItemIndex() != before;
    };
    if (changed(listBoxServerType)) {
      const std::string name = listBoxServers.getSelectedItem();
      // With no remembered server selected the name is empty and the field keeps its text.
      if (!name.empty()) labelServerIp.setText(knownServers.getString(name) + cursorMark);
    } else if (type == stPrevious && changed(listBoxServers)) {
      labelServerIp.setText(knownServers.getString(listBoxServers.getSelectedItem()) + cursorMark);
    } else if (type == stFound && changed(listBoxFoundServers)) {
      labelServerIp.setText(listBoxFoundServers.getSelectedItem());
    }
    updatePortLabel();
  }

  if (buttonReturn.mouseClick(x, y)) {
    playClickSound(coreData.getClickSoundA());
    stopDiscovery();
    ClientInterface *client = clientInterface();
    if (client != nullptr && client->getSocket() != nullptr) client->close();
    mainMenu->setState(new MenuStateNewGame(program, mainMenu));
  } else if (buttonConnect.mouseClick(x, y)) {
    playClickSound(coreData.getClickSoundB());
    labelInfo.setText("");
    ClientInterface *client = clientInterface();
    if (client != nullptr && client->isConnected()) {
      // Leaving the server keeps this menu open; the next update finds no connection and shows the
      // Connect caption again.
      client->announceLeaveAndClose();
    } else if (connectToServer()) {
      return;
    }
  } else if (buttonCreateGame.mouseClick(x, y)) {
    playClickSound(coreData.getClickSoundB());
    stopDiscovery();
    ClientInterface *client = clientInterface();
    if (client != nullptr && client->getSocket() != nullptr) client->close();
    mainMenu->setState(
        new MenuStateCustomGame(program, mainMenu, true, lpmLanGame, false, nullptr, false, ""));
  } else if (buttonAutoFindServers.mouseClick(x, y)) {
    playClickSound(coreData.getClickSoundB());
    if (!clientConnected()) startDiscovery();
  }
}

void MenuStateJoinGame::mouseMove(int x, int y,
                                  const Shared::Platform::MouseState * /*mouseState*/) {
  for (GraphicButton *button :
       {&buttonReturn, &buttonConnect, &buttonCreateGame, &buttonAutoFindServers}) {
    button->mouseMove(x, y);
  }
  listBoxServerType.mouseMove(x, y);
  currentSource()->mouseMove(x, y);
}

void MenuStateJoinGame::render() {
  renderWidget(&buttonReturn);
  renderWidgets({&labelServer, &labelServerType, &labelStatus, &labelInfo, &labelServerPort,
                 &labelServerPortLabel});
  renderWidgets({&buttonConnect, &buttonCreateGame, &buttonAutoFindServers});
  renderWidget(&listBoxServerType);
  switch (listBoxServerType.getSelectedItemIndex()) {
    case stPrevious:
      renderWidget(&listBoxServers);
      break;
    case stFound:
      renderWidget(&listBoxFoundServers);
      break;
    default:
      renderWidget(&labelServerIp);
      break;
  }
  Renderer &renderer = Renderer::getInstance();
  renderer.renderChatManager(&chatManager);
  renderer.renderConsole(&console, false, true, -1);
  program->renderMessageBoxAndPopup();
}

void MenuStateJoinGame::update() {
  std::optional<std::vector<std::string>> found;
  {
    // The swap leaves discoveredList empty, so a list is applied once. The lock ends before the
    // list is applied, so the listener is not held up by the widget work.
    Shared::Platform::ScopedMutexLock lock(&discoveryMutex, KORVANE_MUTEX_OWNER_ID);
    found.swap(discoveredList);
  }
  // The list stands for the listener's own call: the connect it asks for is the next update's.
  const bool listApplied = found.has_value();
  if (listApplied) applyDiscoveredServers(*found);

  Lang &lang = Lang::getInstance();
  ClientInterface *client = clientInterface();
  if (client != nullptr && client->isConnected()) {
    buttonConnect.setText(lang.get("Disconnect"));
    std::string status = lang.get("ConnectedToServer");
    if (!client->getConnectedServerName().empty()) {
      status.append(" ").append(client->getConnectedServerName());
    }
    // With only the map in order and downloads allowed, the status ends in " - waiting to synch:
    // tile techtree".
    if (NetworkInterface::getAllowGameDataSynchCheck()) {
      const bool mapOk = client->getDataSynchCheckOkMap();
      const bool tileOk = client->getDataSynchCheckOkTileset();
      const bool techOk = client->getDataSynchCheckOkTech();
      if (mapOk && tileOk && techOk) {
        status += " - data synch is ok";
      } else {
        status += NetworkInterface::getAllowDownloadDataSynch() ? " - waiting to synch:"
                                                                : " - warning synch mismatch for:";
        if (!mapOk) status += " map";
        if (!tileOk) status += " tile";
        if (!techOk) status += " techtree";
      }
    }
    labelStatus.setText(status);
  } else {
    buttonConnect.setText(lang.get("Connect"));
    std::string status = lang.get("NotConnected");
    if (!buttonAutoFindServers.getEnabled()) status += " - searching for servers, please wait...";
    labelStatus.setText(status);
    labelInfo.setText("");
  }

  if (client != nullptr && client->isConnected()) {
    client->updateLobby();
    // updateLobby may end the connection, so the interface is fetched again and both the pointer
    // and the connection are tested before further use.
    client = clientInterface();
    if (client == nullptr) return;
    if (client->isConnected()) {
      chatManager.updateNetwork();
      console.update();
      if (client->getIntroDone()) {
        labelInfo.setText(lang.get("WaitingHost"));
        const std::string field = labelServerIp.getText();
        rememberServer(client, field, addressOfField(field).hasPort);
      }
      if (client->getLaunchGame()) {
        // Remembered entries have only been changed in memory so far, so they are saved before the
        // menu is left. The return matters: the menu must not be used after leaveMainMenu.
        saveKnownServers();
        stopDiscovery();
        leaveMainMenu(program, mainMenu, new Game(program, *client->getGameSettings(), false));
        return;
      }
    }
  } else if (connectOnNextUpdate && !listApplied) {
    connectOnNextUpdate = false;
    if (connectToServer()) return;
  }
}

void MenuStateJoinGame::keyPress(SDL_KeyboardEvent key) {
  if (clientConnected()) {
    chatManager.keyPress(key);
    return;
  }
  const int pressed = Shared::Platform::extractKeyPressed(key);
  const int sym = key.keysym.sym;
  char added = 0;
  // Keypad digits have key codes of their own and are mapped by their distance from SDLK_KP0, so
  // keypad 7 becomes '0' + 7. A colon is not accepted, so a port cannot be typed.
  if (sym >= SDLK_KP0 && sym <= SDLK_KP9) {
    added = static_cast<char>('0' + (sym - SDLK_KP0));
  } else if ((pressed >= '0' && pressed <= '9') || pressed == '.') {
    added = static_cast<char>(pressed);
  }
  if (added == 0) return;
  std::string text = labelServerIp.getText();
  if (text.size() >= maxFieldLength) return;
  if (text.empty()) {
    text = std::string(1, added);
  } else {
    text.insert(text.size() - 1, 1, added);
  }
  labelServerIp.setText(text);
}

void MenuStateJoinGame::keyDown(SDL_KeyboardEvent key) {
  bool hotKeyTest = true;
  if (clientConnected()) {
    chatManager.keyDown(key);
    // While the player is writing a chat line, its keys must not set off the layout hot key below.
    hotKeyTest = !chatManager.getEditEnabled();
  } else if (Shared::Platform::isKeyPressed(SDLK_BACKSPACE, key, false)) {
    std::string text = labelServerIp.getText();
    if (!text.empty()) {
      // A text from the found list has no mark and loses its last character. With a mark, the
      // character before it goes: "10.0_" becomes "10._", and a mark standing alone stays.
      if (text.find(cursorMark) == std::string::npos) {
        text.pop_back();
      } else if (text.size() > 1) {
        text.erase(text.size() - 2, 1);
      }
      labelServerIp.setText(text);
    }
    return;
  }
  if (!hotKeyTest) return;
  if (Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey("SaveGUILayout"), key, true)) {
    const bool saved = GraphicComponent::saveAllCustomProperties(widgetContainer);
    Lang &lang = Lang::getInstance();
    console.addLine(lang.get("GUILayoutSaved") + " [" + lang.get(saved ? "Yes" : "No") + "]", false,
                    -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false, false);
  }
}

bool MenuStateJoinGame::isTextInputActive() {
  return chatManager.getEditEnabled();
}

void MenuStateJoinGame::reloadUI() {
  MenuState::reloadUI();
  setCaptions();
  updatePortLabel();
  chatManager.init(&console, -1);
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

}  // namespace Game
}  // namespace Vrell
