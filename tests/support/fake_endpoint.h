// A match endpoint over a socket that the test hands it: the interface base and the game network
// interface (or an interface built on it) without a host or a client behind them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "network/game_network_interface.h"
#include "platform/posix/socket.h"

namespace KorvaneTest {

template <class Interface>
class FakeEndpointOf : public Interface {
 public:
  // With a server mutex the endpoint plays the host, without one a client.
  explicit FakeEndpointOf(Shared::Platform::Mutex *serverMutex = nullptr)
      : serverMutex(serverMutex) {}

  std::unique_ptr<Shared::Platform::Socket> socket;
  bool gotIntro = false;
  int closeCount = 0;
  std::vector<Vrell::Game::NetworkCommand> requested() {
    Shared::Platform::ScopedMutexLock lock(this->getRequestedCommandsMutex());
    return this->requestedCommands;
  }

  Shared::Platform::Mutex *getServerMutex() override { return serverMutex; }
  Shared::Platform::Socket *getSocket(bool) override { return socket.get(); }
  void close() override {
    ++closeCount;
    socket.reset();
  }
  std::string getHumanPlayerName(int) override { return ""; }
  int getHumanPlayerIndex() const override { return 0; }
  bool getGotIntro() override { return gotIntro; }
  void saveGame(Shared::Xml::XmlNode *) override {}
  void update() override {}
  void updateLobby() override {}
  void updateKeyframe(int) override {}
  void setCurrentFrameCount(int) override {}
  void waitUntilReady(Shared::Util::Checksum *) override {}
  void sendTextMessage(const std::string &, int, bool, const std::string &) override {}
  void quitGame(bool) override {}
  void sendMarkCellMessage(const Shared::Graphics::Vec2i &, int, const std::string &,
                           int) override {}
  void sendUnMarkCellMessage(const Shared::Graphics::Vec2i &, int) override {}
  void sendHighlightCellMessage(const Shared::Graphics::Vec2i &, int) override {}
  std::string getNetworkStatus() override { return ""; }

 private:
  Shared::Platform::Mutex *serverMutex;
};

using FakeEndpoint = FakeEndpointOf<Vrell::Game::GameNetworkInterface>;

}  // namespace KorvaneTest
