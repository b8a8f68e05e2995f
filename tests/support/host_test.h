// Tests of the host against raw clients on loopback: its settings without the file service, a
// game port and status port of the test's own, and clients seated past their introduction.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/test_support.h"

namespace KorvaneTest {

// The five lag limit settings, in the order of their getters, read at construction; "" removes
// them.
inline void setLagLimits(const std::array<const char *, 5> &values) {
  const char *const keys[] = {"MaxFrameCountLagAllowed", "MaxFrameCountLagAllowedEver",
                              "MaxClientLagTimeAllowedEver", "MaxClientLagTimeAllowed",
                              "WarnFrameCountLagPercent"};
  for (std::size_t i = 0; i < values.size(); ++i) {
    registeredGameSettings().setString(keys[i], values[i], true);
  }
}

class HostTest : public MessageWireTest {
 protected:
  // Each test takes ten ports from firstPort on: the game port first, the status port last.
  explicit HostTest(int firstPort) : port(firstPort + 10 * portBlock++) {}

  void SetUp() override {
    MessageWireTest::SetUp();
    setPathCache("data", contentRoot());
    registeredGameSettings().setString("PortServer", std::to_string(port), true);
    registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9), true);
    overrideGameSettings({{"EnableFTPServer", "false"}, {"EnableNewThreadManager", "false"}});
  }
  void TearDown() override { setPathCache("data", ""); }

  // A client seated at the index, its introduction read.
  std::unique_ptr<Shared::Platform::ClientSocket> seatClient(Vrell::Game::ServerInterface &server,
                                                             int index) {
    server.addSlot(index);
    auto client = std::make_unique<Shared::Platform::ClientSocket>();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    EXPECT_TRUE(eventually([&] {
      server.update();
      return server.isClientConnected(index);
    }));
    receiveIntro(*client);
    return client;
  }
  const int port;

 private:
  static inline int portBlock = 0;
};

}  // namespace KorvaneTest
