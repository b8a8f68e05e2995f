// Tests of the client against the project's host or a scripted one on loopback: the host's
// settings of a test's own port, the texts the client shows caught, and the client's clock
// stepped by the test.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "network/client_interface.h"
#include "network/connection_slot.h"
#include "network/network_interface.h"
#include "support/fake_slot_server.h"
#include "support/message_wire.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "support/wire_client.h"

namespace KorvaneTest {

class ClientTest : public MessageWireTest {
 protected:
  // Each test takes ten ports from firstPort on: the game port first.
  explicit ClientTest(int firstPort) : port(firstPort + 10 * portBlock++) {}

  void SetUp() override {
    MessageWireTest::SetUp();
    useLoopbackHostSettings(port);
    shown.clear();
    Vrell::Game::NetworkInterface::setDisplayMessageFunction(
        [this](const char *text, bool) { shown.emplace_back(text); });
  }
  void TearDown() override {
    Vrell::Game::NetworkInterface::setDisplayMessageFunction(nullptr);
    Vrell::Game::ClientInterface::setTimeSource(nullptr);
    Vrell::Game::ConnectionSlot::setTimeSource(nullptr);
    setPathCache("data", "");
  }

  // Runs the client's lobby (and whatever else the test steps) until the condition holds, a few
  // seconds at most.
  static bool lobbyUntil(Vrell::Game::ClientInterface &client, const std::function<bool()> &done,
                         const std::function<void()> &alsoStep = nullptr) {
    return eventually([&] {
      if (alsoStep) alsoStep();
      client.updateLobby();
      return done();
    });
  }

  // The client past its introduction with the scripted host on port + offset, the answer read.
  void join(ScriptedHost &host, Vrell::Game::ClientInterface &client,
            const HostIntro &intro = HostIntro(), int offset = 0) {
    client.connect(Shared::Platform::IpAddress("127.0.0.1"), port + offset);
    ASSERT_TRUE(host.accept());
    host.introduce(intro);
    ASSERT_TRUE(lobbyUntil(client, [&] { return client.getIntroDone(); }));
    Vrell::Game::NetworkMessageIntro answer;
    ASSERT_TRUE(host.receive(answer, Vrell::Game::nmtIntro, false));
  }

  const int port;
  std::vector<std::string> shown;
  // The client's clock while a test steps it.
  static inline time_t now = 1'000'000;
  static time_t steppedTime() { return now; }

 private:
  static inline int portBlock = 0;
};

}  // namespace KorvaneTest
