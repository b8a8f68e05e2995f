// A match over the pack's tree whose host is a real one on loopback, with a scripted client at
// slot 1 that has introduced itself. For tests inside their own network namespace.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "network/server_interface.h"
#include "support/fake_slot_server.h"
#include "support/wire_client.h"
#include "vrell_game/game/commander_support.h"

namespace CommanderTest {

class LoopbackHostFixture : public CommanderFixture {
 protected:
  void TearDown() override {
    client.reset();
    CommanderFixture::TearDown();
  }

  // The host of the fixture's world at the port becomes the network manager's role; the
  // client connects to slot 1 and introduces itself.
  void hostWithIntroducedClient(int port) {
    server = hostOnLoopback(port);
    server->addSlot(1);
    client = std::make_unique<KorvaneTest::WireClient>(port);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return server->isClientConnected(1);
    }));
    client->introduce();
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      return server->getSlot(1)->getGotIntro();
    }));
  }

  ServerInterface *server = nullptr;
  std::unique_ptr<KorvaneTest::WireClient> client;
};

}  // namespace CommanderTest
