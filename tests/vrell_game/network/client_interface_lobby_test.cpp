// The client's lobby against a scripted host on loopback: the host's setups and launch, the
// content checksums and the client's answer, the one-file checksums with the file fetching they
// start, what a lobby must not receive, and the requests the client sends. A hostile host's
// file names and setups are refused without a file written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "network/client_interface.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "platform/posix/socket.h"
#include "support/client_test.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "util/checksum.h"

namespace KorvaneTest {

namespace fs = std::filesystem;
using namespace Vrell::Game;
using Shared::Platform::IpAddress;

// Apart from the other network test files' ports.
constexpr int firstPort = 63900;

class ClientLobbyTest : public ClientTest {
 protected:
  ClientLobbyTest() : ClientTest(firstPort) {}

  // Seated at playerIndex.
  void joinAt(ScriptedHost &host, ClientInterface &client, int playerIndex, int offset = 0) {
    HostIntro intro;
    intro.playerIndex = playerIndex;
    join(host, client, intro, offset);
  }
  static GameSettings threeSlots() {
    GameSettings settings;
    settings.setDescription("three slots");
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    settings.setFactionCount(3);
    settings.setFactionControl(0, ctHuman);
    settings.setFactionControl(1, ctCpu);
    settings.setFactionControl(2, ctNetwork);
    settings.setStartLocationIndex(2, 3);
    return settings;
  }
};

TEST_F(ClientLobbyTest, SetupsMakeHumansNetworkPlayersAndFindTheOwnSlot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinAt(host, client, 3);
  const GameSettings settings = threeSlots();
  NetworkMessageLaunch setup(&settings, nmtBroadCastSetup);
  host.send(setup);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getGameSettingsReceivedCount() == 2; }));
  EXPECT_TRUE(client.getGameSettingsReceived());
  const GameSettings *copy = client.getGameSettings();
  EXPECT_EQ(copy->getFactionControl(0), ctNetwork);
  EXPECT_EQ(copy->getFactionControl(1), ctCpu);
  EXPECT_EQ(copy->getThisFactionIndex(), 2);
  EXPECT_EQ(copy->getDescription(), "three slots");
  EXPECT_FALSE(client.getLaunchGame());

  host.send(setup);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getGameSettingsReceivedCount() == 3; }));
  NetworkMessageLaunch launch(&settings, nmtLaunch);
  host.send(launch);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getLaunchGame(); }));
  EXPECT_EQ(client.getGameSettingsReceivedCount(), 3);
  EXPECT_FALSE(client.getQuit());
}

TEST_F(ClientLobbyTest, ASetupNoPeerBuildsEndsTheLobby) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *name;
    int factionCount;
    int framePeriod;
  };
  const Case cases[] = {{"factionCount 9", 9, 20}, {"frame period 0", 3, 0}};
  for (int i = 0; i < 2; ++i) {
    const Case &refused = cases[i];
    SCOPED_TRACE(refused.name);
    shown.clear();
    ScriptedHost host(port + i);
    ClientInterface client;
    joinAt(host, client, 0, i);
    GameSettings settings = threeSlots();
    settings.setFactionCount(refused.factionCount);
    settings.setNetworkFramePeriod(refused.framePeriod);
    NetworkMessageLaunch setup(&settings, nmtBroadCastSetup);
    host.send(setup);
    ASSERT_TRUE(lobbyUntil(client, [&] { return client.getQuit(); }));
    EXPECT_EQ(client.getGameSettingsReceivedCount(), 1);
    EXPECT_EQ(client.getGameSettings()->getFactionCount(), 0);
    NetworkMessageText text;
    ASSERT_TRUE(host.receive(text, nmtText, false));
    EXPECT_EQ(text.getText(), "Unexpected network message: 12");
    EXPECT_EQ(client.getSocket(), nullptr);
  }
}

TEST_F(ClientLobbyTest, ALoadingStatusInTheLobbyIsUnexpected) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  NetworkMessageLoadingStatus status(0x101);
  host.send(status);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getQuit(); }));
  NetworkMessageText text;
  ASSERT_TRUE(host.receive(text, nmtText, false));
  EXPECT_EQ(text.getText(), "Unexpected network message: 15");
  EXPECT_EQ(text.getTeamIndex(), -1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "client_interface.cpp::Vrell::Game::ClientInterface::updateLobby Unexpected network "
            "message: 15");
  EXPECT_EQ(client.getSocket(), nullptr);
}

TEST_F(ClientLobbyTest, TheContentAnswerTakesTheScenarioFolderAndGivesZeroForAMissingMap) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string scenarioFolder = scratchDir() + "lobby-scenarios/river/";
  writeFile(scenarioFolder + "river.xml", "<scenario/>");
  writeFile(scenarioFolder + "river_map.kvq", "a map only this scenario has");
  GameSettings settings = threeSlots();
  settings.setMap("river_map");
  settings.setScenario("river");
  settings.setScenarioDir(scenarioFolder + "river.xml");
  NetworkMessageSynchNetworkGameData checksums(&settings);
  ASSERT_NE(checksums.getMapCRC(), 0u);
  ASSERT_NE(checksums.getTechCRC(), 0u);

  for (const bool withScenario : {false, true}) {
    SCOPED_TRACE(withScenario);
    ScriptedHost host(port + (withScenario ? 1 : 2));
    ClientInterface client;
    client.connect(IpAddress("127.0.0.1"), port + (withScenario ? 1 : 2));
    ASSERT_TRUE(host.accept());
    if (withScenario) client.setGameSettings(&settings);
    host.send(checksums);
    ASSERT_TRUE(lobbyUntil(client, [&] { return client.getReceivedDataSynchCheck(); }));
    NetworkMessageSynchNetworkGameDataStatus answer;
    ASSERT_TRUE(host.receive(answer, nmtSynchNetworkGameDataStatus, false));
    EXPECT_EQ(answer.getTilesetCRC(), checksums.getTilesetCRC());
    EXPECT_EQ(answer.getTechCRC(), checksums.getTechCRC());
    EXPECT_EQ(answer.getMapCRC(), withScenario ? checksums.getMapCRC() : 0u);
    EXPECT_EQ(client.getDataSynchCheckOkMap(), withScenario);
    EXPECT_TRUE(client.getDataSynchCheckOkTileset());
    EXPECT_TRUE(client.getDataSynchCheckOkTech());
    // The tech trees agree: no file list.
    EXPECT_EQ(answer.getTechCRCFileCount(), 0u);
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(ClientLobbyTest, TheRequestsReachTheHostAsSent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  joinAt(host, client, 1);
  client.sendSwitchSetupRequest("tide", 1, 4, 2, "joiner", 3, 5, "english");
  SwitchSetupRequest request;
  ASSERT_TRUE(host.receive(request, nmtSwitchSetupRequest, false));
  EXPECT_EQ(request.getSelectedFactionName(), "tide");
  EXPECT_EQ(request.getCurrentFactionIndex(), 1);
  EXPECT_EQ(request.getToFactionIndex(), 4);
  EXPECT_EQ(request.getToTeam(), 2);
  EXPECT_EQ(request.getNetworkPlayerName(), "joiner");
  EXPECT_EQ(request.getNetworkPlayerStatus(), 3);
  EXPECT_EQ(request.getSwitchFlags(), 5);
  EXPECT_EQ(request.getLanguage(), "english");

  const GameSettings settings = threeSlots();
  client.broadcastGameSetup(&settings);
  NetworkMessageLaunch setup;
  ASSERT_TRUE(host.receive(setup, nmtBroadCastSetup, false));
  EXPECT_EQ(setup.getDescription(), "three slots");
  client.broadcastGameStart(&settings);
  NetworkMessageLaunch start;
  ASSERT_TRUE(host.receive(start, nmtLaunch, false));
  EXPECT_EQ(start.getFactionCount(), 3);
  // Only a client that joined a running match records that it asked for the launch.
  EXPECT_FALSE(client.getJoinedGameInProgressLaunched());
}

// The one-file checksums, with content folders below the test's working folder.
class ClientFileCheckTest : public ClientLobbyTest {
 protected:
  void SetUp() override {
    ClientLobbyTest::SetUp();
    root = scratchDir() + "filecheck/";
    fs::remove_all(root);
    fs::create_directories(root + "techs/tideforge");
    fs::create_directories(root + "outside");
    fs::create_directory_symlink(root + "outside", root + "techs/linked");
    writeFile(root + "techs/tideforge/tideforge.xml", "<tech-tree/>");
    setPathCache("data", root);
    fs::current_path(root);
  }
  void TearDown() override {
    fs::current_path(scratchDir());
    ClientLobbyTest::TearDown();
  }
  std::string root;
};

TEST_F(ClientFileCheckTest, NamesOutsideTheOwnContentFoldersAreIgnoredAndWriteNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  // A scenario of the host's choosing that would make the working folder a content folder.
  GameSettings settings;
  settings.setScenario("x");
  settings.setScenarioDir(root + "x.xml");
  client.setGameSettings(&settings);
  const std::string names[] = {"vrell.ini",
                               "../x",
                               root + "techs/tideforge/absolute.xml",
                               "techs/../../x",
                               "techs/tideforge/../../../x",
                               "techs/linked/through.xml",
                               "techs//tideforge/empty.xml",
                               "techs/./tideforge/dot.xml"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    NetworkMessageSynchNetworkGameDataFileCRCCheck check(3, 1, 1234, name);
    host.send(check);
    for (int i = 0; i < 5; ++i) client.updateLobby();
    // Neither a file request nor the request for the next file.
    EXPECT_TRUE(host.drain().empty());
    EXPECT_FALSE(client.getFileTransferInProgress());
  }
  EXPECT_FALSE(fs::exists(root + "vrell.ini"));
  EXPECT_FALSE(fs::exists(scratchDir() + "x"));
  EXPECT_FALSE(fs::exists(root + "x"));
  EXPECT_TRUE(fs::is_empty(root + "outside"));
  EXPECT_FALSE(client.getQuit());
}

TEST_F(ClientFileCheckTest, AnEqualFileAsksForTheNextAndTheLastAsksForNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  // A file of the scenario's own folder, which lies in this client's scenarios.
  writeFile(root + "scenarios/river/river.xml", "<scenario/>");
  GameSettings settings;
  settings.setScenario("river");
  settings.setScenarioDir(root + "scenarios/river/river.xml");
  client.setGameSettings(&settings);
  const std::string name = "scenarios/river/river.xml";
  Shared::Util::Checksum checksum;
  checksum.addFile(name);
  NetworkMessageSynchNetworkGameDataFileCRCCheck first(2, 1, checksum.getSum(), name);
  host.send(first);
  NetworkMessageSynchNetworkGameDataFileCRCCheck next;
  ASSERT_TRUE(lobbyUntil(client, [&] { return host.peekType(10) != nmtInvalid; }));
  ASSERT_TRUE(host.receive(next, nmtSynchNetworkGameDataFileCRCCheck, false));
  EXPECT_EQ(next.getTotalFileCount(), 2u);
  EXPECT_EQ(next.getFileIndex(), 2u);
  EXPECT_EQ(next.getFileCRC(), 0u);
  EXPECT_EQ(next.getFileName(), "");

  NetworkMessageSynchNetworkGameDataFileCRCCheck last(2, 2, checksum.getSum(), name);
  host.send(last);
  for (int i = 0; i < 5; ++i) client.updateLobby();
  EXPECT_TRUE(host.drain().empty());
}

TEST_F(ClientFileCheckTest, TheNextFileIsAskedForOnlyAfterTheRunningTransferEnded) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  const std::string name = "techs/tideforge/tideforge.xml";
  // The host claims another checksum than the client's file has.
  NetworkMessageSynchNetworkGameDataFileCRCCheck first(2, 1, 1, name);
  host.send(first);
  NetworkMessageSynchNetworkGameDataFileGet request;
  ASSERT_TRUE(lobbyUntil(client, [&] { return host.peekType(10) != nmtInvalid; }));
  ASSERT_TRUE(host.receive(request, nmtSynchNetworkGameDataFileGet, false));
  EXPECT_EQ(request.getFileName(), name);
  EXPECT_TRUE(client.getFileTransferInProgress());
  for (int i = 0; i < 10; ++i) client.updateLobby();
  EXPECT_TRUE(host.drain().empty()) << "asked for the next file while the transfer runs";

  // The host's sending side serves the file; its own copy is the client's here.
  FileTransferInfo info;
  info.hostType = fileTransferSendingSide;
  info.serverPort = port;
  info.fileName = name;
  (new FileTransferSocketThread(info))->start();
  NetworkMessageSynchNetworkGameDataFileCRCCheck next;
  ASSERT_TRUE(eventually([&] {
    client.updateLobby();
    return !client.getFileTransferInProgress();
  }));
  client.updateLobby();
  ASSERT_TRUE(host.receive(next, nmtSynchNetworkGameDataFileCRCCheck, false));
  EXPECT_EQ(next.getFileIndex(), 2u);
  EXPECT_EQ(readFile(root + name), "<tech-tree/>");
}

}  // namespace KorvaneTest
