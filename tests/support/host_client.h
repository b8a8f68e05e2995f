// A raw client of the host's game port on loopback, for tests inside their own network
// namespace.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "support/fake_slot_server.h"

namespace KorvaneTest {

inline std::unique_ptr<Shared::Platform::ClientSocket> connectToHost(int port) {
  auto client = std::make_unique<Shared::Platform::ClientSocket>();
  client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
  return client;
}

// Runs the host's update until the slot has taken a client.
inline bool updateUntilConnected(Vrell::Game::ServerInterface &server, int index) {
  return eventually([&] {
    server.update();
    return server.isClientConnected(index);
  });
}

// A client seated at the listening slot of the index, its introduction read.
inline std::unique_ptr<Shared::Platform::ClientSocket> seatClient(
    Vrell::Game::ServerInterface &server, int port, int index) {
  auto client = connectToHost(port);
  EXPECT_TRUE(updateUntilConnected(server, index));
  receiveIntro(*client);
  return client;
}

}  // namespace KorvaneTest
