// A scripted client of the host: a real socket that speaks the wire format through the message
// classes, step by step as a test says, including what no well-behaved client would send. For
// tests inside their own network namespace; every wait is bounded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/network_command.h"
#include "network/network_message.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"

namespace Vrell {
namespace Game {
class ServerInterface;
}
}  // namespace Vrell

namespace KorvaneTest {

// The settings of a host on loopback in a test: the repository's content, the game port given
// and the status port 9 above it, no file server, the first slot-thread manager.
void useLoopbackHostSettings(int gamePort);

// What a client's introduction says; the defaults are a well-behaved client's.
struct WireIntro {
  // Taken from the host's introduction when left at -1.
  int sessionId = -1;
  // The host's own network version when empty.
  std::string versionString;
  std::string name = "wire";
  std::string language = "english";
  std::string playerUUID = "wire-client-uuid";
  uint32_t externalIp = 0;
};

// The type of the next message on the socket, not consumed; nmtInvalid when none came in time or
// the peer closed.
int8_t peekMessageType(Shared::Platform::Socket &socket, int waitMilliseconds);
// Receives the next message into message when it is of message's kind; messages of other kinds
// before it are read and dropped when skipOthers is set, otherwise false.
bool receiveMessageOf(Shared::Platform::Socket &socket, Vrell::Game::NetworkMessage &message,
                      int8_t type, bool skipOthers, int waitMilliseconds);
// Reads and drops whatever arrives within the wait; the kinds, in order.
std::vector<int8_t> drainMessages(Shared::Platform::Socket &socket, int waitMilliseconds);

class WireClient {
 public:
  // How long a wait for the host lasts at most, in milliseconds.
  static constexpr int defaultWaitMilliseconds = 3000;

  // Connects to the host's game port on loopback (or the given address).
  explicit WireClient(int port, const std::string &address = "127.0.0.1");

  Shared::Platform::Socket &socket() { return client; }
  bool isConnected() { return client.isConnected(); }
  // The introduction the host sent on accepting; read by the first call.
  const Vrell::Game::NetworkMessageIntro &hostIntro();
  // Reads the host's introduction when not yet read, then answers it.
  void introduce(const WireIntro &intro = WireIntro());

  void send(Vrell::Game::NetworkMessage &message);
  // Bytes as they stand, for what no message class writes.
  void sendBytes(const std::vector<unsigned char> &bytes);

  // The type of the next message from the host, not consumed; nmtInvalid when none came in time
  // or the host closed.
  int8_t peekType(int waitMilliseconds = defaultWaitMilliseconds);
  // Receives the next message into message when it is of message's kind. Messages of other
  // kinds before it are read and dropped when skipOthers is set; otherwise false.
  bool receive(Vrell::Game::NetworkMessage &message, int8_t type, bool skipOthers = true,
               int waitMilliseconds = defaultWaitMilliseconds);
  // Waits for the host's content checksums and answers them as a client with the same content
  // does; false when none came in time.
  bool answerContentChecksums(int waitMilliseconds = defaultWaitMilliseconds);
  // Reads and drops whatever arrives within the wait; the kinds, in order.
  std::vector<int8_t> drain(int waitMilliseconds = 200);
  // Whether the host closed the connection within the wait.
  bool closedByHost(int waitMilliseconds = defaultWaitMilliseconds);

  // An order as a client's world makes it, sent by that faction: the sender's faction lies at
  // byte 19 of the record on every peer.
  static Vrell::Game::NetworkCommand command(int networkCommandType, int unitId,
                                             int fromFactionIndex);

  // An empty message of the kind, to receive into; none for a byte that names no kind.
  static std::unique_ptr<Vrell::Game::NetworkMessage> makeMessage(int8_t type);

 private:
  Shared::Platform::ClientSocket client;
  Vrell::Game::NetworkMessageIntro intro;
  bool introRead = false;
};

// A client accepted by a new slot of the host at the index, the host's introduction read. Seat
// every client before scripting any: seating runs the host's update, which wakes the slot
// threads.
std::unique_ptr<WireClient> seatWireClient(Vrell::Game::ServerInterface &server, int port,
                                           int index);
// Waits (a while at most) until that many bytes from its client wait at the host's slot.
void awaitSlotBytes(Vrell::Game::ServerInterface &server, int index, unsigned long bytes);

}  // namespace KorvaneTest
