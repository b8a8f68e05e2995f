/*
 * Carries messages over a loopback connection, in either encoding, so that tests can look at their
 * bytes or feed bytes to a receiver. The sending half collects what arrives at the accepted end,
 * the receiving half writes bytes at the client end, and sendAndReceive chains the two over one
 * pair. The encoding is a process-wide switch, set only around the send or receive itself.
 */
#include "support/message_wire.h"

#include <gtest/gtest.h>

#include "global/process_state.h"
#include "support/game_settings_fixture.h"

namespace KorvaneTest {

void MessageWireTest::SetUp() {
  registeredGameSettings();
  overrideGameSettings({{"DebugNetworkPackets", "false"}});
}

void inEncoding(bool packed, const std::function<void()> &action) {
  Vrell::Game::ProcessSwitches::useOldProtocol = !packed;
  try {
    action();
  } catch (...) {
    // An action that throws must not leave the packed encoding on for later tests.
    Vrell::Game::ProcessSwitches::useOldProtocol = true;
    throw;
  }
  Vrell::Game::ProcessSwitches::useOldProtocol = true;
}

void awaitBytes(Shared::Platform::Socket &socket, unsigned long n) {
  for (int i = 0; i < 300 && socket.getDataToRead(true) < n; ++i) {
    socket.hasDataToReadWithWait(10000);
  }
  // A failed ASSERT returns from this function only; the caller carries on.
  ASSERT_GE(socket.getDataToRead(true), n);
}

std::vector<unsigned char> wireBytesOf(Vrell::Game::NetworkMessage &message, bool packed,
                                       LoopbackPair &pair) {
  inEncoding(packed, [&] { message.send(&pair.client); });
  std::vector<unsigned char> bytes;
  // The sender wrote everything before returning; what loopback holds arrives at once.
  for (int quiet = 0; quiet < 3;) {
    const unsigned long waiting = pair.accepted->getDataToRead(true);
    if (waiting == 0) {
      // Ends after three empty waits in total, since data in between does not reset the count.
      if (!pair.accepted->hasDataToReadWithWait(20000)) ++quiet;
      continue;
    }
    const std::size_t old = bytes.size();
    bytes.resize(old + waiting);
    const int got = pair.accepted->receive(bytes.data() + old, static_cast<int>(waiting), true);
    // Cuts the buffer back to what was really read.
    bytes.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got <= 0) break;
  }
  return bytes;
}

bool receiveBytes(Vrell::Game::NetworkMessage &message, const std::vector<unsigned char> &bytes,
                  bool packed, LoopbackPair &pair) {
  EXPECT_EQ(pair.client.send(bytes.data(), static_cast<int>(bytes.size())),
            static_cast<int>(bytes.size()));
  // The message is received only once all its bytes are waiting.
  awaitBytes(*pair.accepted, bytes.size());
  bool result = false;
  inEncoding(packed, [&] { result = message.receive(pair.accepted.get()); });
  return result;
}

bool sendAndReceive(Vrell::Game::NetworkMessage &sent, Vrell::Game::NetworkMessage &received,
                    bool packed, LoopbackPair &pair) {
  return receiveBytes(received, wireBytesOf(sent, packed, pair), packed, pair);
}

}  // namespace KorvaneTest
