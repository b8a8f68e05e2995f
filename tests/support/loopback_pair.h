// One accepted TCP connection on loopback, for tests inside their own network namespace.
#pragma once

#include <memory>

#include "platform/posix/socket.h"

namespace KorvaneTest {

struct LoopbackPair {
  explicit LoopbackPair(int port) {
    server.setBindAddress("127.0.0.1");
    server.bind(port);
    server.listen(1);
    client.connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    accepted = server.accept(true);
  }
  Shared::Platform::ServerSocket server{true};
  Shared::Platform::ClientSocket client;
  std::unique_ptr<Shared::Platform::Socket> accepted;
};

}  // namespace KorvaneTest
