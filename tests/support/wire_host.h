// A host on loopback for tests with scripted clients: a match setup of four positions (the host's
// own human player at 0, network players at 1 to 3, all English), the repository's content, and
// the error texts it shows collected in shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "global/lang.h"
#include "network/network_interface.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/test_support.h"
#include "support/wire_client.h"

namespace KorvaneTest {

class WireHostTest : public MessageWireTest {
 protected:
  // Each test takes a block of ten ports from firstPort on.
  explicit WireHostTest(int firstPort) : basePort(firstPort) {}

  void SetUp() override {
    MessageWireTest::SetUp();
    port = basePort + 10 * portBlock++;
    useLoopbackHostSettings(port);
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    Vrell::Game::NetworkInterface::setDisplayMessageFunction(
        [this](const char *text, bool) { shown.push_back(text); });
    server = std::make_unique<Vrell::Game::ServerInterface>(false);
    Vrell::Game::GameSettings &settings = *server->getGameSettings();
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    settings.setFactionCount(4);
    for (int i = 0; i < 4; ++i) {
      settings.setStartLocationIndex(i, i);
      settings.setFactionControl(i, i == 0 ? Vrell::Game::ctHuman : Vrell::Game::ctNetwork);
      settings.setNetworkPlayerLanguages(i, "english");
    }
  }
  void TearDown() override {
    server.reset();
    Vrell::Game::NetworkInterface::setDisplayMessageFunction(nullptr);
    setPathCache("data", "");
  }

  // A client seated at the index that introduced itself, its introduction handled.
  std::unique_ptr<WireClient> seatIntroduced(int index, const std::string &name,
                                             const std::string &language = "english") {
    auto client = seatWireClient(*server, port, index);
    WireIntro intro;
    intro.name = name;
    intro.playerUUID = name + "-uuid";
    intro.language = language;
    client->introduce(intro);
    awaitSlotBytes(*server, index, Vrell::Game::NetworkMessageIntro().getDataSize());
    server->getSlot(index)->update(false, -1);
    EXPECT_TRUE(server->getSlot(index)->getGotIntro());
    return client;
  }

  const int basePort;
  static inline int portBlock = 0;
  int port = 0;
  std::unique_ptr<Vrell::Game::ServerInterface> server;
  std::vector<std::string> shown;
};

}  // namespace KorvaneTest
