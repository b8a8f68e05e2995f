// The client's wait for the start of a match against a scripted host on loopback: the host's
// Ready with the same or another checksum, a client joining a running match, the players still
// loading, the host's silence and its Quit, and a broken command list. The clocks are stepped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "game/game_settings.h"
#include "global/lang.h"
#include "network/client_interface.h"
#include "network/network_message_command_list.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "support/client_test.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "util/checksum.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Platform::IpAddress;

// Apart from the other network test files' ports.
constexpr int firstPort = 64200;

namespace {

// The start wait's clock: each reading takes the next value, the last one stays.
std::vector<int64_t> readings;
// Grows with each reading, even past the end of the list, so a test can also check how often the
// wait looked at the clock.
std::size_t readingIndex = 0;
int64_t nextReading() {
  // Without this return an empty list would make size() - 1 wrap round to a huge index.
  if (readings.empty()) return 0;
  const int64_t value = readings[std::min(readingIndex, readings.size() - 1)];
  ++readingIndex;
  return value;
}

}  // namespace

// Puts the client's wait on the stepped clock. waitUntilReady blocks in the test's own thread, so
// whatever the host has to say must be sent before the call, and the results are read after it
// returns.
class ClientReadinessTest : public ClientTest {
 protected:
  ClientReadinessTest() : ClientTest(firstPort) {}

  void SetUp() override {
    ClientTest::SetUp();
    wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    // With a single 0 the clock stands still, so a test that sets no readings of its own cannot
    // end by the time limit.
    readings = {0};
    readingIndex = 0;
    ClientInterface::setMillisecondSource(&nextReading);
    overrideGameSettings({{"NetPlayerName", "joiner"}, {"NetworkConsistencyChecks", "true"}});
    // The texts are the shipped language files' and the player's own language is English.
    Lang::getInstance().loadLanguage("english", false);
  }
  // The millisecond source and the headless flag are static and outlive the client, so both are
  // put back here before the base class cleans up.
  void TearDown() override {
    ClientInterface::setMillisecondSource(nullptr);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    ClientTest::TearDown();
  }

  // The client past its introduction, with two player languages in its settings.
  void joinWithPlayers(ScriptedHost &host, ClientInterface &client, int gameInProgress = 0) {
    HostIntro intro;
    intro.gameInProgress = gameInProgress;
    join(host, client, intro);
    GameSettings settings;
    settings.setFactionCount(4);
    const char *names[] = {"ann", "bob", "cid", "dee"};
    for (int i = 0; i < 4; ++i) {
      settings.setNetworkPlayerName(i, names[i]);
      // Four players but only two different languages: the tests count texts per language, not per
      // player, so they expect two copies of a line and not four.
      settings.setNetworkPlayerLanguages(i, i == 1 ? "deutsch" : "english");
    }
    client.setGameSettings(&settings);
  }
  // The texts the client sent, with their target languages, until none comes.
  static std::vector<std::pair<std::string, std::string>> textsFrom(ScriptedHost &host) {
    std::vector<std::pair<std::string, std::string>> texts;
    // Normally ends at the first receive that gets no text. The limit of 20 keeps a client that
    // never stops sending from hanging the test.
    for (int i = 0; i < 20; ++i) {
      NetworkMessageText text;
      if (!host.receive(text, nmtText, true, 300)) break;
      texts.emplace_back(text.getText(), text.getTargetLanguage());
    }
    return texts;
  }

  bool wasHeadless = false;
};

TEST_F(ClientReadinessTest, TheSameChecksumStartsTheMatchAndArmsTheHeartbeat) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinWithPlayers(host, client);
  Shared::Util::Checksum checksum;
  checksum.addString("the same data");
  NetworkMessageReady ready(checksum.getSum());
  host.send(ready);
  client.waitUntilReady(&checksum);
  EXPECT_FALSE(client.getQuit());
  // A send time other than 0 is the sign that the heartbeat is armed. The other tests read it the
  // same way.
  EXPECT_NE(client.getLastCommandListSendTime(), 0);
  NetworkMessageReady announced;
  ASSERT_TRUE(host.receive(announced, nmtReady, false));
  // The client's own Ready carries 0 and not its sum: the comparison is made on the client,
  // against the sum in the host's Ready.
  EXPECT_EQ(announced.getChecksum(), 0u);
  EXPECT_TRUE(shown.empty());
}

TEST_F(ClientReadinessTest, AnotherChecksumIsToldInEveryLanguageAndEndsTheStartOnlyWithTheCheck) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Both passes run in one test body, so the shown messages are cleared and the second host gets
  // the next port.
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    shown.clear();
    overrideGameSettings({{"NetworkConsistencyChecks", check ? "true" : "false"}});
    ScriptedHost host(port + (check ? 0 : 1));
    ClientInterface client;
    join(host, client, HostIntro(), check ? 0 : 1);
    GameSettings settings;
    settings.setNetworkPlayerLanguages(1, "deutsch");
    client.setGameSettings(&settings);
    Shared::Util::Checksum checksum;
    checksum.addString("client data");
    // One more than the client's own sum, so the two differ whatever the data adds up to.
    NetworkMessageReady ready(checksum.getSum() + 1);
    host.send(ready);
    client.waitUntilReady(&checksum);

    const auto texts = textsFrom(host);
    // Four lines in each of two languages: texts 0 to 3 are English, 4 to 7 German. Within a
    // language, the third line holds the client's sum and the fourth the host's.
    ASSERT_EQ(texts.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(texts[i].second, i < 4 ? "english" : "deutsch") << i;
    }
    Lang &lang = Lang::getInstance();
    const std::string client_line =
        lang.get("CheckSumGameLoadClient", "english") + " " + std::to_string(checksum.getSum());
    EXPECT_EQ(texts[2].first, client_line);
    EXPECT_EQ(texts[3].first, lang.get("CheckSumGameLoadServer", "english") + " " +
                                  std::to_string(checksum.getSum() + 1));
    EXPECT_EQ(client.getQuit(), check);
    // Holds in both passes: even with the check off, a mismatch returns from the wait without
    // arming the heartbeat, though the client neither quits nor disconnects.
    EXPECT_EQ(client.getLastCommandListSendTime(), 0) << "the heartbeat was armed";
    if (check) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], texts[0].first + "\n" + texts[2].first + "\n" + texts[3].first);
      EXPECT_EQ(client.getSocket(), nullptr);
    } else {
      EXPECT_TRUE(shown.empty());
      EXPECT_TRUE(client.isConnected());
    }
  }
}

TEST_F(ClientReadinessTest, AClientJoiningARunningMatchTakesAnyChecksum) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinWithPlayers(host, client, 1);
  ASSERT_TRUE(client.getJoinedGameInProgress());
  // The host's Ready in the lobby: the match runs already.
  NetworkMessageReady running(0);
  host.send(running);
  // The lobby has to take this first Ready before the second one is sent, otherwise the start wait
  // would find two of them on the socket.
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getInGameJoinReadyReceived(); }));
  Shared::Util::Checksum checksum;
  checksum.addString("whatever this client has");
  // Has nothing to do with the client's sum. In an ordinary start such a Ready would count as a
  // mismatch.
  NetworkMessageReady ready(12345);
  host.send(ready);
  client.waitUntilReady(&checksum);
  EXPECT_FALSE(client.getQuit());
  // The wait uses up the joining flag and sets the loaded flag in its place, so the client leaves
  // it as an ordinary player of the match.
  EXPECT_FALSE(client.getJoinedGameInProgress());
  EXPECT_TRUE(client.getInGameJoinLoaded());
  EXPECT_NE(client.getLastCommandListSendTime(), 0);
  EXPECT_TRUE(shown.empty());
  const auto texts = textsFrom(host);
  // One line in two languages. The eight texts of a checksum mismatch would show up here as well.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].first, "Player: " + client.getHumanPlayerName() + " is joining the game now.");
  EXPECT_EQ(texts[1].second, "deutsch");
}

TEST_F(ClientReadinessTest, TheStatusListsThePlayersConnectedButNotLoaded) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    uint32_t status;
    const char *waitingFor;
  };
  // In the first case ann has 0x01 and also 0x100, so she counts as loaded, while bob has only
  // 0x02 and is left. In the second, 0x800 does not clear dee, whose connected bit is 0x08: the
  // loaded bits are not simply the connected bits shifted left by eight.
  const Case cases[] = {{0x01 | 0x02 | 0x100, "bob"}, {0x08 | 0x800, "dee"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].status);
    ScriptedHost host(port + i);
    ClientInterface client;
    join(host, client, HostIntro(), i);
    GameSettings settings;
    const char *names[] = {"ann", "bob", "cid", "dee"};
    for (int slot = 0; slot < 4; ++slot) settings.setNetworkPlayerName(slot, names[slot]);
    client.setGameSettings(&settings);
    NetworkMessageLoadingStatus status(cases[i].status);
    host.send(status);
    // The start, then a quiet pass at 100 ms that shows the status, then the end of the wait.
    readings = {0, 100, ClientInterface::readyWaitMilliseconds + 1};
    readingIndex = 0;
    client.waitUntilReady(nullptr);
    EXPECT_EQ(client.getLastLoadingStatus(), cases[i].status);
    // The expected text is the first 21 characters of the language file's line followed by the
    // name, so rewording that line can move the cut.
    EXPECT_EQ(
        Logger::getInstance().getStatusText(),
        Lang::getInstance().get("NetworkGameStatusWaiting").substr(0, 21) + cases[i].waitingFor);
  }
}

TEST_F(ClientReadinessTest, TheHostsSilenceEndsTheWaitOnlyAfterOneHundredEightySeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinWithPlayers(host, client);
  // The first reading is the start, so the waiting times are the limit, the limit again and the
  // limit plus 1. Ending at the limit itself would stop after two readings instead of four. The
  // count also relies on nothing reading the clock before the wait.
  readings = {0, ClientInterface::readyWaitMilliseconds, ClientInterface::readyWaitMilliseconds,
              ClientInterface::readyWaitMilliseconds + 1};
  client.waitUntilReady(nullptr);
  EXPECT_EQ(readingIndex, 4u) << "the wait did not go on at exactly 180 s";
  EXPECT_TRUE(client.getQuit());
  const auto texts = textsFrom(host);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].first, Lang::getInstance().get("TimeoutWaitingForServer", "english"));
  EXPECT_EQ(texts[1].second, "deutsch");
  // The host gets the line once per language, the player sees it once in the own language.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Lang::getInstance().get("TimeoutWaitingForServer"));
}

TEST_F(ClientReadinessTest, TheHostsQuitCancelsTheStart) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinWithPlayers(host, client);
  NetworkMessageQuit quit;
  host.send(quit);
  client.waitUntilReady(nullptr);
  EXPECT_TRUE(client.getQuit());
  EXPECT_EQ(shown, std::vector<std::string>{Lang::getInstance().get("GameCancelledByUser")});
  EXPECT_EQ(client.getSocket(), nullptr);
}

TEST_F(ClientReadinessTest, ABrokenCommandListRaisesItsErrorAndNothingElse) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinWithPlayers(host, client);
  // A list that announces 65535 records, three bytes of them, and the end of the connection.
  host.sendBytes({nmtCommandList, 0xff, 0xff, 0, 0, 0, 0, 1, 2, 3});
  // With the connection closed the missing records can no longer arrive, so the read has to fail
  // instead of waiting for them.
  host.close();
  EXPECT_EQ(errorMessageOf([&] { client.waitUntilReady(nullptr); }),
            "error retrieving nmtCommandList returned false!");
  // The error goes to the caller of waitUntilReady alone: no message is shown and no chat line is
  // left that would report it a second time.
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(client.getChatTextList(false).empty());
}

}  // namespace KorvaneTest
