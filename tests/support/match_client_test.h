// Tests of a joined client in a running match against a scripted host on loopback: the client is
// past its introduction, its clocks can be moved forward by the test while its receive thread
// reads, and the host sends command lists of marked orders.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "game/game_settings.h"
#include "global/lang.h"
#include "network/client_interface.h"
#include "network/network_command.h"
#include "network/network_message_command_list.h"
#include "support/client_test.h"
#include "support/game_settings_fixture.h"
#include "support/scripted_host.h"

namespace KorvaneTest {

class MatchClientTest : public ClientTest {
 protected:
  explicit MatchClientTest(int firstPort) : ClientTest(firstPort) {}

  void SetUp() override {
    ClientTest::SetUp();
    clockOffsetMilliseconds = 0;
    now = 1'000'000;
    Vrell::Game::ClientInterface::setMillisecondSource(&shiftedMilliseconds);
    Vrell::Game::ClientInterface::setTimeSource(&steppedTime);
    overrideGameSettings({{"NetPlayerName", "joiner"}});
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
  }
  void TearDown() override {
    Vrell::Game::ClientInterface::setMillisecondSource(nullptr);
    ClientTest::TearDown();
  }

  // The client joined, with an English and a German player in its settings.
  void joinMatch(ScriptedHost &host, Vrell::Game::ClientInterface &client, int offset = 0) {
    join(host, client, HostIntro(), offset);
    Vrell::Game::GameSettings settings;
    settings.setFactionCount(2);
    settings.setNetworkPlayerName(0, "host");
    settings.setNetworkPlayerName(1, "joiner");
    settings.setNetworkPlayerLanguages(0, "english");
    settings.setNetworkPlayerLanguages(1, "deutsch");
    settings.setThisFactionIndex(1);
    client.setGameSettings(&settings);
  }

  // An order told apart by its unit.
  static Vrell::Game::NetworkCommand order(int unitId) {
    return Vrell::Game::NetworkCommand(nullptr, Vrell::Game::nctGiveCommand, unitId);
  }
  static Vrell::Game::NetworkMessageCommandList listOf(int frame, const std::vector<int> &units) {
    Vrell::Game::NetworkMessageCommandList list(frame);
    for (const int unit : units) {
      const Vrell::Game::NetworkCommand command = order(unit);
      list.addCommand(&command);
    }
    return list;
  }
  static std::vector<int> unitsOf(const std::vector<Vrell::Game::NetworkCommand> &commands) {
    std::vector<int> units;
    for (const Vrell::Game::NetworkCommand &command : commands)
      units.push_back(command.getUnitId());
    return units;
  }

  // The client's steady clock runs with the real one, moved forward by the test.
  static inline std::atomic<int64_t> clockOffsetMilliseconds{0};
  static int64_t shiftedMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() +
           clockOffsetMilliseconds.load();
  }
};

}  // namespace KorvaneTest
