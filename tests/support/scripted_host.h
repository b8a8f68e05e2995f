// A scripted host for tests of the client: a real listening socket on loopback that accepts one
// client and speaks the wire format through the message classes, step by step as a test says,
// including what no well-behaved host would send. Every wait is bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/network_message.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"

namespace KorvaneTest {

// What the host's introduction says; the defaults are a well-behaved host's.
struct HostIntro {
  int sessionId = 4711;
  // The client's own network version when empty.
  std::string versionString;
  std::string name = "scripted-host";
  int playerIndex = 0;
  int gameState = Vrell::Game::nmgstOk;
  uint32_t ftpPort = 61358;
  int gameInProgress = 0;
};

class ScriptedHost {
 public:
  static constexpr int defaultWaitMilliseconds = 3000;

  // Listens on the port of 127.0.0.1; on one the system picks when it is 0 (port() names it), so
  // that hosts of tests run together never meet on a port.
  explicit ScriptedHost(int port = 0);
  int port() const { return listenPort; }

  // Accepts the client; false when none connected within the wait.
  bool accept(int waitMilliseconds = defaultWaitMilliseconds);
  bool isConnected() { return peer != nullptr && peer->isConnected(); }
  Shared::Platform::Socket &socket() { return *peer; }

  void introduce(const HostIntro &intro = HostIntro());
  void send(Vrell::Game::NetworkMessage &message);
  void sendBytes(const std::vector<unsigned char> &bytes);
  // The next bytes from the client as they stand; fewer when no more came within the wait.
  std::vector<unsigned char> receiveBytes(std::size_t count,
                                          int waitMilliseconds = defaultWaitMilliseconds);

  int8_t peekType(int waitMilliseconds = defaultWaitMilliseconds);
  bool receive(Vrell::Game::NetworkMessage &message, int8_t type, bool skipOthers = true,
               int waitMilliseconds = defaultWaitMilliseconds);
  std::vector<int8_t> drain(int waitMilliseconds = 200);
  // The texts that arrived within the wait of each, in order, as "<language>: <text>"; the
  // client's other messages are passed over.
  std::vector<std::string> receiveTexts(int waitMilliseconds);
  // Closes the connection to the client.
  void close() { peer.reset(); }

 private:
  Shared::Platform::ServerSocket listener{true};
  int listenPort = 0;
  std::unique_ptr<Shared::Platform::Socket> peer;
};

}  // namespace KorvaneTest
