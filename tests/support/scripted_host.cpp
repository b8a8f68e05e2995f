/*
 * Plays the server's side of one connection: the constructor binds and listens on loopback, accept
 * stores the client's socket in peer, and sends and reads then go through peer. Messages go out as
 * wire-format objects or as raw bytes; reads use the helpers of wire_client.h, except
 * receiveBytes, which takes bytes straight from the socket. A test calls accept first: without a
 * client the sends fail the test, while the reads return an empty, false or nmtInvalid result.
 */
#include "support/scripted_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "facilities/game_util.h"
#include "support/wire_client.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Clock = std::chrono::steady_clock;

ScriptedHost::ScriptedHost(int port) : listenPort(port) {
  listener.setBindAddress("127.0.0.1");
  listener.bind(port);
  listener.listen(1);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // With port 0 the system picks the number, so it is read back from the bound socket; if that
  // fails, listenPort keeps the requested value.
  if (getsockname(listener.getSocketId(), reinterpret_cast<sockaddr *>(&bound), &length) == 0) {
    listenPort = ntohs(bound.sin_port);
  }
}

bool ScriptedHost::accept(int waitMilliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  // A client already held ends the loop at once, so another one is taken only after close().
  while (peer == nullptr && Clock::now() < end) {
    if (listener.hasDataToReadWithWait(10000)) peer = listener.accept(false);
  }
  return peer != nullptr;
}

void ScriptedHost::introduce(const HostIntro &intro) {
  const std::string version =
      intro.versionString.empty() ? getNetworkVersionWithRevision() : intro.versionString;
  NetworkMessageIntro message(intro.sessionId, version, intro.name, intro.playerIndex,
                              static_cast<NetworkGameStateType>(intro.gameState), 0, intro.ftpPort,
                              "", intro.gameInProgress, "");
  send(message);
}

void ScriptedHost::send(NetworkMessage &message) {
  // ASSERT_NE leaves this function only; the test's later steps still run.
  ASSERT_NE(peer, nullptr) << "no client was accepted";
  message.send(peer.get());
}

void ScriptedHost::sendBytes(const std::vector<unsigned char> &bytes) {
  ASSERT_NE(peer, nullptr) << "no client was accepted";
  EXPECT_EQ(peer->send(bytes.data(), static_cast<int>(bytes.size())),
            static_cast<int>(bytes.size()));
}

std::vector<unsigned char> ScriptedHost::receiveBytes(std::size_t count, int waitMilliseconds) {
  std::vector<unsigned char> bytes;
  const auto end = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (peer != nullptr && bytes.size() < count && Clock::now() < end) {
    if (!peer->hasDataToReadWithWait(10000)) continue;
    unsigned char buffer[512];
    // Bytes beyond count stay in the socket for the next read: with count 600 and 512 already
    // read, the next pass asks for 88.
    const std::size_t wanted = std::min(sizeof(buffer), count - bytes.size());
    const int got = peer->receive(buffer, static_cast<int>(wanted), false);
    // Nothing received or an error ends the read early, and the caller gets the bytes gathered so
    // far.
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

int8_t ScriptedHost::peekType(int waitMilliseconds) {
  if (peer == nullptr) return nmtInvalid;
  return peekMessageType(*peer, waitMilliseconds);
}

bool ScriptedHost::receive(NetworkMessage &message, int8_t type, bool skipOthers,
                           int waitMilliseconds) {
  return peer != nullptr && receiveMessageOf(*peer, message, type, skipOthers, waitMilliseconds);
}

std::vector<int8_t> ScriptedHost::drain(int waitMilliseconds) {
  return peer == nullptr ? std::vector<int8_t>() : drainMessages(*peer, waitMilliseconds);
}

std::vector<std::string> ScriptedHost::receiveTexts(int waitMilliseconds) {
  std::vector<std::string> texts;
  NetworkMessageText message;
  while (receive(message, nmtText, true, waitMilliseconds)) {
    texts.push_back(message.getTargetLanguage() + ": " + message.getText());
  }
  return texts;
}

}  // namespace KorvaneTest
