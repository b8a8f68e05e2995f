// The screen from which a player joins a network match: an address typed by hand, a host joined
// before (kept in "servers.ini" under the user data folder) or one found by a LAN broadcast. It
// connects the client, waits for the host's introduction and hands over to the client lobby.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "game/chat_manager.h"
#include "menu/main_menu.h"
#include "platform/posix/broadcast_socket_thread.h"
#include "platform/posix/socket.h"
#include "platform/sdl/mutex.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

class ClientInterface;

class MenuStateJoinGame : public MenuState, public Shared::Platform::DiscoveredServersInterface {
 public:
  // The address field holds the cursor mark at its end while typed into; a text taken from the
  // found list has none.
  static constexpr char cursorMark = '_';
  // 15 characters of a dotted address and the mark.
  static constexpr std::size_t maxFieldLength = 16;
  // The longest wait for the host's introduction inside a connect, in whole seconds; the main
  // thread blocks meanwhile.
  static constexpr double introWaitSeconds = 10;

  // connect: join serverIp at once (on the first update); port > 0 is written into the field.
  // Ends the network role that came before and takes the client role.
  MenuStateJoinGame(Program *program, MainMenu *mainMenu, bool connect,
                    const Shared::Platform::IpAddress &serverIp, int port);
  // With *autoFindHost true the LAN is searched at once and the first host found is joined.
  MenuStateJoinGame(Program *program, MainMenu *mainMenu, bool *autoFindHost);
  // Stops a running discovery before the menu goes.
  ~MenuStateJoinGame() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyDown(SDL_KeyboardEvent key) override;
  void keyPress(SDL_KeyboardEvent key) override;
  bool isTextInputActive() override;
  void reloadUI() override;

  // On the listener's thread: the list waits for the next update on the main thread.
  void DiscoveredServers(std::vector<std::string> serverList) override;

  // True when the menu has been replaced by the client lobby: the caller then touches nothing
  // of it.
  bool connectToServer();

  // The host text and the port of an address field: "host:port" with every mark dropped from the
  // port, else the whole text and the setting "PortServer". A port that is no number throws.
  struct FieldAddress {
    std::string host;
    int port = 0;
    bool hasPort = false;
    std::string portText;
  };
  static FieldAddress addressOfField(const std::string &text);

  // The key under which a host's reported name is remembered: "=" and control characters would
  // split the entry or add lines to the file.
  static std::string rememberedName(const std::string &reportedName);

 private:
  void setUpMenu(bool connect, const Shared::Platform::IpAddress &serverIp, int port);
  void setCaptions();
  void updatePortLabel();
  void startDiscovery();
  void stopDiscovery();
  void applyDiscoveredServers(const std::vector<std::string> &serverList);
  void rememberServer(ClientInterface *client, const std::string &field, bool withPort);
  void saveKnownServers();
  GraphicComponent *currentSource();

  GraphicButton buttonReturn;
  GraphicButton buttonConnect;
  GraphicButton buttonCreateGame;
  GraphicButton buttonAutoFindServers;
  GraphicLabel labelServerType;
  GraphicListBox listBoxServerType;
  GraphicLabel labelServer;
  GraphicLabel labelServerIp;
  GraphicListBox listBoxServers;
  GraphicListBox listBoxFoundServers;
  GraphicLabel labelServerPortLabel;
  GraphicLabel labelServerPort;
  GraphicLabel labelStatus;
  GraphicLabel labelInfo;

  Shared::Util::Properties knownServers;
  std::string knownServersPath;
  ChatManager chatManager;
  bool connectOnNextUpdate = false;

  // Guards what the listener's thread hands over: the flag and the list waiting for update.
  Shared::Platform::Mutex discoveryMutex;
  bool discoveryStopped = false;
  std::optional<std::vector<std::string>> discoveredList;
};

}  // namespace Game
}  // namespace Vrell
