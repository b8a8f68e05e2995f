/*
 * Plays the client's side of a host connection one message at a time over a real socket. Reading
 * rests on peekMessageType, which looks at the leading type byte without consuming it; the
 * receiving and draining functions then choose the message class to read with. The free functions
 * work on any socket, and WireClient applies them to its own. The host's introduction comes first
 * on the wire, so hostIntro or introduce belongs before other reads.
 */
#include "support/wire_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>

#include "facilities/game_util.h"
#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_factory.h"
#include "network/network_message_launch.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/sdl/ticks.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Clock = std::chrono::steady_clock;

namespace {
// Where the sender's faction byte lies inside a NetworkCommand object; it must follow any change
// to that record's layout.
constexpr std::size_t fromFactionOffset = 19;
}  // namespace

void useLoopbackHostSettings(int gamePort) {
  setPathCache("data", contentRoot());
  const std::string game = std::to_string(gamePort);
  // Game port 6000 gives status port 6009.
  const std::string admin = std::to_string(gamePort + 9);
  registeredGameSettings().setString("PortServer", game, true);
  registeredGameSettings().setString("ServerAdminPort", admin, true);
  overrideGameSettings({{"EnableFTPServer", "false"}, {"EnableNewThreadManager", "false"}});
}

// Only connects; the host's introduction stays unread on the socket until hostIntro asks for it.
WireClient::WireClient(int port, const std::string &address) {
  client.connect(Shared::Platform::IpAddress(address), port);
}

const NetworkMessageIntro &WireClient::hostIntro() {
  if (!introRead) {
    // Set before the read, so a failed attempt is not repeated: later calls return the intro as it
    // is without waiting again. Other messages are not skipped, so the introduction must be the
    // first to arrive.
    introRead = true;
    EXPECT_TRUE(receive(intro, nmtIntro, false)) << "the host sent no introduction";
  }
  return intro;
}

void WireClient::introduce(const WireIntro &fields) {
  const NetworkMessageIntro &host = hostIntro();
  // Any negative id stands for the host's own, so a test that wants a wrong id must pick one of
  // zero or more.
  const int sessionId = fields.sessionId >= 0 ? fields.sessionId : host.getSessionId();
  const std::string version =
      fields.versionString.empty() ? getNetworkVersionWithRevision() : fields.versionString;
  NetworkMessageIntro answer(sessionId, version, fields.name, host.getPlayerIndex(), nmgstOk,
                             fields.externalIp, 0, fields.language, 0, fields.playerUUID);
  send(answer);
}

void WireClient::send(NetworkMessage &message) {
  message.send(&client);
}

// A short write is recorded as a test failure, but the test goes on.
void WireClient::sendBytes(const std::vector<unsigned char> &bytes) {
  EXPECT_EQ(client.send(bytes.data(), static_cast<int>(bytes.size())),
            static_cast<int>(bytes.size()));
}

// A wait of zero or less returns nmtInvalid without looking at the socket, because the deadline is
// tested first.
int8_t peekMessageType(Shared::Platform::Socket &socket, int waitMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (Clock::now() < end) {
    if (socket.hasDataToReadWithWait(10000)) {
      int8_t type = nmtInvalid;
      // A readable socket with nothing to peek has been closed by the peer.
      if (socket.peek(&type, 1, false) != 1) return nmtInvalid;
      return type;
    }
  }
  return nmtInvalid;
}

// One deadline covers the whole call, skipped messages included: with 3000 ms, an unwanted message
// after 1000 ms leaves 2000 ms for the next. The caller must pass the type that belongs to
// message's class, since that byte alone decides whether message reads from the socket.
bool receiveMessageOf(Shared::Platform::Socket &socket, NetworkMessage &message, int8_t type,
                      bool skipOthers, int waitMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (Clock::now() < end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const int8_t next = peekMessageType(socket, static_cast<int>(left.count()));
    if (next == nmtInvalid) return false;
    if (next == type) return message.receive(&socket);
    std::unique_ptr<NetworkMessage> other = WireClient::makeMessage(next);
    // Without skipOthers the unwanted message was only peeked at and stays on the socket for the
    // next read. A type without a class ends the wait too, as nothing here can tell where such a
    // message stops.
    if (!skipOthers || other == nullptr || !other->receive(&socket)) return false;
  }
  return false;
}

// The wait starts anew for each message, so it measures silence and not total time: with 200 ms,
// five messages arriving 150 ms apart take 750 ms, and the call returns at about 950 ms. A
// timeout, a close or an unknown type ends the list.
std::vector<int8_t> drainMessages(Shared::Platform::Socket &socket, int waitMilliseconds) {
  std::vector<int8_t> kinds;
  while (true) {
    const int8_t next = peekMessageType(socket, waitMilliseconds);
    std::unique_ptr<NetworkMessage> message = WireClient::makeMessage(next);
    if (message == nullptr || !message->receive(&socket)) return kinds;
    kinds.push_back(next);
  }
}

int8_t WireClient::peekType(int waitMilliseconds) {
  return peekMessageType(client, waitMilliseconds);
}

bool WireClient::receive(NetworkMessage &message, int8_t type, bool skipOthers,
                         int waitMilliseconds) {
  return receiveMessageOf(client, message, type, skipOthers, waitMilliseconds);
}

bool WireClient::answerContentChecksums(int waitMilliseconds) {
  NetworkMessageSynchNetworkGameData checksums;
  if (!receive(checksums, nmtSynchNetworkGameData, true, waitMilliseconds)) return false;
  // Sends the host's own checksums and file list back, so they match without any content being
  // read here.
  NetworkMessageSynchNetworkGameDataStatus status(checksums.getMapCRC(), checksums.getTilesetCRC(),
                                                  checksums.getTechCRC(), checksums.getFileList());
  send(status);
  return true;
}

std::vector<int8_t> WireClient::drain(int waitMilliseconds) {
  return drainMessages(client, waitMilliseconds);
}

// Consumes pending data while it waits, so messages still wanted must be received before this
// call.
bool WireClient::closedByHost(int waitMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (Clock::now() < end) {
    if (!client.isConnected()) return true;
    // What the host sent before it closed is read and dropped, so that the close shows.
    if (client.hasDataToReadWithWait(10000) && client.getDataToRead() > 0) {
      std::vector<unsigned char> bytes(client.getDataToRead());
      client.receive(bytes.data(), static_cast<int>(bytes.size()), false);
    }
  }
  return !client.isConnected();
}

// The constructor call names no sender, so the faction is copied into the object's bytes
// afterwards. It travels as one signed byte, which limits the index to 127.
NetworkCommand WireClient::command(int networkCommandType, int unitId, int fromFactionIndex) {
  NetworkCommand result(nullptr, networkCommandType, unitId);
  const auto faction = static_cast<int8_t>(fromFactionIndex);
  std::memcpy(reinterpret_cast<unsigned char *>(&result) + fromFactionOffset, &faction, 1);
  return result;
}

std::unique_ptr<NetworkMessage> WireClient::makeMessage(int8_t type) {
  return makeNetworkMessage(type);
}

std::unique_ptr<WireClient> seatWireClient(ServerInterface &server, int port, int index) {
  // The slot is added before the client connects, and the host's update is then repeated until
  // that slot reports the client.
  server.addSlot(index);
  auto client = std::make_unique<WireClient>(port);
  EXPECT_TRUE(eventually([&] {
    server.update();
    return server.isClientConnected(index);
  })) << "slot "
      << index << " took no client";
  client->hostIntro();
  return client;
}

// Counts unread bytes, so anything the slot has already taken no longer adds to the total.
void awaitSlotBytes(ServerInterface &server, int index, unsigned long bytes) {
  ConnectionSlot *slot = server.getSlot(index);
  ASSERT_NE(slot, nullptr);
  eventually([&] {
    const auto held = slot->holdSocket();
    // A slot without a socket ends the wait as well, so returning does not prove that the bytes
    // arrived.
    return held == nullptr || held->getDataToRead(true) >= bytes;
  });
}

}  // namespace KorvaneTest
