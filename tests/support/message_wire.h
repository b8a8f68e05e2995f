// A message's bytes on a real loopback connection, and the same message received by another
// object, in the encoding asked for. For tests inside their own network namespace.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "network/network_message.h"
#include "platform/posix/socket.h"
#include "support/loopback_pair.h"

namespace KorvaneTest {

// Tests of message kinds: the registered settings, packets not dumped.
class MessageWireTest : public testing::Test {
 protected:
  void SetUp() override;
};

// Runs the action in the packed encoding when asked, the raw one otherwise, and restores raw.
void inEncoding(bool packed, const std::function<void()> &action);

// Waits until n bytes wait on the socket, a few seconds at most; a failure when they do not come.
void awaitBytes(Shared::Platform::Socket &socket, unsigned long n);

// Everything the sender's send writes, as received on the other end.
std::vector<unsigned char> wireBytesOf(Vrell::Game::NetworkMessage &message, bool packed,
                                       LoopbackPair &pair);

// Writes the bytes on the client end and receives them into the message on the accepted end;
// the receive's result.
bool receiveBytes(Vrell::Game::NetworkMessage &message, const std::vector<unsigned char> &bytes,
                  bool packed, LoopbackPair &pair);

// The sent message received by received; the receive's result.
bool sendAndReceive(Vrell::Game::NetworkMessage &sent, Vrell::Game::NetworkMessage &received,
                    bool packed, LoopbackPair &pair);

}  // namespace KorvaneTest
