// The client's connection and introduction handshake, against the project's host and against a
// scripted one on loopback: the answer it sends, the refusals it shows, the version check, the
// silent host's time-out, closing and leaving, and finding a host on the local network.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "global/lang.h"
#include "network/client_interface.h"
#include "network/server_interface.h"
#include "platform/posix/broadcast_socket_thread.h"
#include "platform/posix/socket.h"
#include "support/child_network_namespace.h"
#include "support/client_test.h"
#include "support/game_settings_fixture.h"
#include "support/loopback_pair.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using namespace std::chrono_literals;
using Shared::Platform::IpAddress;
using Shared::Platform::ServerSocket;

// Apart from the other network test files' ports.
constexpr int firstPort = 63600;

// Fixture for the handshake tests. Its base takes the first port of the file's range, and a test
// that needs more than one host, or a socket pair beside the host, adds a small offset to port so
// that the listeners do not meet.
class ClientHandshakeTest : public ClientTest {
 protected:
  ClientHandshakeTest() : ClientTest(firstPort) {}

  void SetUp() override {
    ClientTest::SetUp();
    // These two values come back in the tests as the name and id the host must receive, so
    // changing one here means changing the expectations too.
    overrideGameSettings({{"NetPlayerName", "joiner"}, {"PlayerId", "joiner-uuid"}});
  }

  // A client connected to the scripted host, which accepted it.
  void connectTo(ScriptedHost &host, ClientInterface &client) {
    // The client connects first and the host accepts after it, both on the test's thread. A failed
    // ASSERT_TRUE leaves only this helper, and the calling test goes on.
    client.connect(IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(host.accept());
  }
  // The chat lines the client sent, in order, until nothing more comes.
  static std::vector<std::string> chatLinesFrom(ScriptedHost &host, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
      NetworkMessageText text;
      // A message of another type or a wait without a message ends the list early, so a caller
      // that compares the whole vector sees the shortfall.
      if (!host.receive(text, nmtText, false)) break;
      lines.push_back(text.getText());
    }
    return lines;
  }
};

TEST_F(ClientHandshakeTest, TheProjectsHostSeatsTheClientAfterItsAnswer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  server.addSlot(0);
  ClientInterface client;
  client.connect(IpAddress("127.0.0.1"), port);
  // Client and server share this thread, so the second lambda has to run the server between the
  // client's updates. Without it neither side would get the other's introduction.
  ASSERT_TRUE(lobbyUntil(
      client, [&] { return client.getIntroDone(); }, [&] { server.update(); }));
  ConnectionSlot *slot = server.getSlot(0);
  ASSERT_NE(slot, nullptr);
  // The client is done as soon as it has answered, while the slot knows of the answer only after a
  // later server update has read it. The slot's values are compared only after that.
  ASSERT_TRUE(eventually([&] {
    server.update();
    return slot->getGotIntro();
  }));
  EXPECT_EQ(client.getSessionKey(), slot->getSessionKey());
  EXPECT_EQ(slot->getName(), "joiner");
  EXPECT_EQ(slot->getPlayerUUID(), "joiner-uuid");
  // The loopback address as one number with its first octet highest: 127 * 16777216 + 1 =
  // 2130706433.
  EXPECT_EQ(slot->getConnectedRemoteIPAddress(), 2130706433u);
  EXPECT_EQ(client.getServerFTPPort(), ServerSocket::getFTPServerPort());
  EXPECT_EQ(client.getConnectedServerName(), Shared::Platform::Socket::getHostName());
  EXPECT_EQ(client.getVersionString(), getNetworkVersionWithRevision());
  EXPECT_TRUE(client.getGotIntro());
  EXPECT_TRUE(shown.empty());
}

TEST_F(ClientHandshakeTest, TheAnswerEchoesTheHostByteForByte) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  connectTo(host, client);
  HostIntro intro;
  // Session id, file port and the running-match flag have to come back unchanged in the answer, so
  // they are set to values the test can recognise in the expected message below.
  intro.sessionId = 918273;
  intro.ftpPort = 61412;
  intro.gameInProgress = 1;
  host.introduce(intro);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getIntroDone(); }));
  EXPECT_TRUE(client.getJoinedGameInProgress());

  NetworkMessageIntro expected(918273, getNetworkVersionWithRevision(), "joiner", -1, nmgstOk,
                               2130706433u, 61412, Lang::getInstance().getLanguage(), 1,
                               "joiner-uuid");
  // The expected message is turned into wire bytes over a socket pair of its own, on a port apart
  // from the host's. Comparing bytes also shows a change of field order or width, which reading
  // the answer with the same message class could hide.
  LoopbackPair pair(port + 5);
  const std::vector<unsigned char> wanted = wireBytesOf(expected, false, pair);
  // An empty expectation would ask the host for zero bytes and so prove nothing.
  ASSERT_FALSE(wanted.empty());
  EXPECT_EQ(host.receiveBytes(wanted.size()), wanted);
}

// One refusal: the state the host puts into its introduction, and the one message the player is
// then shown.
struct RefusalCase {
  int gameState;
  const char *text;
};

TEST_F(ClientHandshakeTest, AHostThatDoesNotAcceptEndsTheConnectionWithItsText) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A host without open slots has a text of its own. Other states that are not an acceptance fall
  // to the general text with the number at its end, and 0 is treated no differently from 3.
  const RefusalCase cases[] = {
      {nmgstNoSlots, "Cannot join the server because there are no open slots for new players."},
      {3, "Unknown response from server: 3"},
      {0, "Unknown response from server: 0"},
  };
  for (const RefusalCase &refusal : cases) {
    SCOPED_TRACE(refusal.gameState);
    // The messages gather in the fixture, and the comparison below takes the whole list, so each
    // round has to start with an empty one.
    shown.clear();
    ScriptedHost host(port + 1);
    ClientInterface client;
    client.connect(IpAddress("127.0.0.1"), port + 1);
    ASSERT_TRUE(host.accept());
    HostIntro intro;
    intro.gameState = refusal.gameState;
    host.introduce(intro);
    // A refusal sets the quit flag as well as closing the socket. The time-out of a silent host,
    // tested further down, closes the socket but leaves that flag unset.
    ASSERT_TRUE(lobbyUntil(client, [&] { return client.getQuit(); }));
    EXPECT_EQ(shown, std::vector<std::string>{refusal.text});
    EXPECT_EQ(client.getSocket(), nullptr);
    EXPECT_FALSE(client.getIntroDone());
    // Nothing was answered.
    EXPECT_TRUE(host.drain().empty());
  }
}

TEST_F(ClientHandshakeTest, AnotherBinaryIsToldToEveryoneAndRefusedOnlyWithTheCheck) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string hostVersion = "v99.1-other-build";
  // The lines are compared with their leading spaces and in this order, the way they arrive as
  // separate chat messages.
  const std::vector<std::string> lines = {
      "Server and client binary mismatch!!", " Server:" + hostVersion,
      " Client: " + getNetworkVersionWithRevision(), " Client player [joiner]"};
  // With the check on, the mismatch ends the connection. With it off, the same four lines go out
  // and the handshake still completes. Each round has its own port, port + 1 and then port + 2.
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    shown.clear();
    overrideGameSettings({{"PlatformConsistencyChecks", check ? "true" : "false"}});
    ScriptedHost host(port + (check ? 1 : 2));
    ClientInterface client;
    client.connect(IpAddress("127.0.0.1"), port + (check ? 1 : 2));
    ASSERT_TRUE(host.accept());
    HostIntro intro;
    intro.versionString = hostVersion;
    host.introduce(intro);
    // Either outcome ends the wait, so a client that takes the wrong one fails at the expectation
    // that names it and not by running out of time here.
    ASSERT_TRUE(lobbyUntil(client, [&] { return client.getQuit() || client.getIntroDone(); }));
    // These are read first because the client sends them ahead of its introduction. In the round
    // without the check, the answer is the next message behind them.
    EXPECT_EQ(chatLinesFrom(host, 4), lines);
    if (check) {
      EXPECT_TRUE(client.getQuit());
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0],
                "Server and client binary mismatch!\nYou have to use the exactly same "
                "binaries!\n\nServer: " +
                    hostVersion + "\nClient: " + getNetworkVersionWithRevision() +
                    " player [joiner]");
      EXPECT_TRUE(host.drain().empty());
    } else {
      EXPECT_TRUE(client.getIntroDone());
      EXPECT_TRUE(shown.empty());
      NetworkMessageIntro answer;
      EXPECT_TRUE(host.receive(answer, nmtIntro, false));
    }
  }
}

TEST_F(ClientHandshakeTest, TheSameReleaseOnAnotherPlatformPassesSilently) {
  KORVANE_REQUIRE_OWN_NETWORK();
  overrideGameSettings({{"PlatformConsistencyChecks", "true"}});
  ScriptedHost host(port);
  ClientInterface client;
  connectTo(host, client);
  HostIntro intro;
  // Only the part behind the game version differs. That is enough to pass even with the check
  // switched on, where a different version is refused.
  intro.versionString = getGameVersion() + "-another-compiler-r1";
  host.introduce(intro);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getIntroDone(); }));
  EXPECT_TRUE(shown.empty());
  NetworkMessageIntro answer;
  // The answer is the first thing the host hears: no chat went before it.
  EXPECT_TRUE(host.receive(answer, nmtIntro, false));
}

TEST_F(ClientHandshakeTest, AHostThatNeverIntroducesItselfIsDroppedAfterTenSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The client's time now comes from steppedTime, so the ten seconds pass by setting now and
  // without a real wait. It has to be set before connecting, because the connection time is taken
  // from it.
  ClientInterface::setTimeSource(&steppedTime);
  const time_t start = now;
  ScriptedHost host(port);
  ClientInterface client;
  connectTo(host, client);
  EXPECT_EQ(client.getConnectedTime(), start);
  // The limit has to be exceeded: a difference of 10 keeps the connection, and 11 drops it at the
  // next updateLobby.
  now = start + 10;
  client.updateLobby();
  EXPECT_TRUE(client.isConnected()) << "dropped at exactly ten seconds";
  now = start + 11;
  client.updateLobby();
  EXPECT_EQ(client.getSocket(), nullptr);
  // The drop is silent: no message is shown and quit stays unset, unlike after a refusal.
  EXPECT_FALSE(client.getQuit());
  EXPECT_TRUE(shown.empty());
}

TEST_F(ClientHandshakeTest, CloseStartsANewIntroductionWindowAndAPlainQuitSendsNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);

  // With false the call neither tells the host anything nor closes the connection. Closing is the
  // separate step below.
  client.quitGame(false);
  EXPECT_TRUE(client.isConnected());
  EXPECT_TRUE(host.drain().empty());

  client.close();
  EXPECT_FALSE(client.getGotIntro());
  // The connection time goes back to zero together with the introduction flag, so a later
  // connection is not measured against the old start.
  EXPECT_EQ(client.getConnectedTime(), 0);
  EXPECT_EQ(client.getSocket(), nullptr);
}

TEST_F(ClientHandshakeTest, LeavingTellsEveryPlayerLanguageOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  GameSettings settings;
  // Three seats but two languages: the second "english" must not lead to a second message.
  settings.setNetworkPlayerLanguages(0, "english");
  settings.setNetworkPlayerLanguages(1, "klingon");
  settings.setNetworkPlayerLanguages(2, "english");
  client.setGameSettings(&settings);

  client.quitGame(true);
  EXPECT_EQ(client.getSocket(), nullptr);
  std::vector<std::string> languages;
  // One read more than the two messages expected, so that a repeated language would show up in the
  // list. The host can still read them after the client closed, as they were sent before that.
  for (int i = 0; i < 3; ++i) {
    NetworkMessageText text;
    if (!host.receive(text, nmtText, false)) break;
    languages.push_back(text.getTargetLanguage());
    EXPECT_FALSE(text.getText().empty());
  }
  EXPECT_EQ(languages, (std::vector<std::string>{"english", "klingon"}));
  // The own language is echoed, the other is not.
  const std::vector<ChatInfo> echoed = client.getChatTextList(true);
  // The expected count follows the language the test runs with: one echoed line when it is
  // English, none otherwise.
  const bool englishCurrent = Lang::getInstance().isCurrentLanguage("english");
  EXPECT_EQ(echoed.size(), englishCurrent ? 1u : 0u);
}

TEST_F(ClientHandshakeTest, ThePlayerNameWithoutAnOwnSlotIsTheSetting) {
  ClientInterface client;
  // An index of -1 asks for the own seat. Without settings there is none, and the name comes from
  // the player's own setting.
  EXPECT_EQ(client.getHumanPlayerName(-1), "joiner");
  GameSettings settings;
  settings.setNetworkPlayerName(2, "seat two");
  settings.setThisFactionIndex(2);
  client.setGameSettings(&settings);
  EXPECT_EQ(client.getHumanPlayerName(-1), "seat two");
  // Slot 1 has no name in these settings, so the lookup falls back to the setting again and does
  // not take the name of the own seat.
  EXPECT_EQ(client.getHumanPlayerName(1), "joiner");
  EXPECT_EQ(client.getGameSettingsReceivedCount(), 1);
}

namespace {

// Hands the list from the discovery callback to the waiting test. The optional keeps "not called
// yet" apart from "called with an empty list".
class FoundServers : public Shared::Platform::DiscoveredServersInterface {
 public:
  void DiscoveredServers(std::vector<std::string> serverList) override {
    std::lock_guard<std::mutex> lock(mutex);
    list = serverList;
    heard.notify_all();
  }
  std::optional<std::vector<std::string>> waitForList(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a callback that came before the wait began, whose notification would
    // otherwise be missed, and a wake-up without a list.
    if (!heard.wait_for(lock, limit, [&] { return list.has_value(); })) return std::nullopt;
    return list;
  }

 private:
  std::mutex mutex;
  std::condition_variable heard;
  std::optional<std::vector<std::string>> list;
};

}  // namespace

TEST_F(ClientHandshakeTest, DiscoveryFindsAHostAnnouncingOverTheLink) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ChildNetworkNamespace child("198.18.3.20/24", "198.18.3.21/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  // The announcer is another process and cannot see this one's variables, so a file tells it to
  // stop. One left from an earlier run would end it at once, hence the removal.
  const std::string stop = scratchDir() + "discovery-done";
  std::filesystem::remove(stop);
  const int gamePort = port;
  // The host is a process of its own on the other side of the link, as on another machine.
  const pid_t announcer = child.spawn([&] {
    ServerSocket hostSocket;
    // Binding and listening are the host's only steps here, so the announcement the client finds
    // has to come from them.
    hostSocket.bind(gamePort);
    hostSocket.listen(1);
    // At least 900 * 10 ms = 9 s, longer than the 8 s the test waits for the list. The bound also
    // ends the process when the file never appears.
    for (int i = 0; i < 900 && !std::filesystem::exists(stop); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  });
  ASSERT_GT(announcer, 0);
  ClientInterface client;
  FoundServers joinScreen;
  client.discoverServers(&joinScreen);
  const auto found = joinScreen.waitForList(8s);
  // Discovery was given a pointer to joinScreen, which is destroyed before client, so it is
  // stopped here. The check of the result waits until the announcer has ended too, so a failed
  // search leaves no process behind.
  client.stopServerDiscovery();
  writeFile(stop, "");
  EXPECT_EQ(waitForProcess(announcer, 3000), 0);
  ASSERT_TRUE(found.has_value());
  // The expected address is that of the far end of the link, the second one given to the child
  // network, with the game port behind it.
  EXPECT_EQ(*found, std::vector<std::string>{"198.18.3.21:" + std::to_string(gamePort)});
}

}  // namespace KorvaneTest
