// The client's lobby against a scripted host on loopback: the host's setups and launch, the
// content checksums and the client's answer, the one-file checksums with the file fetching they
// start, what a lobby must not receive, and the requests the client sends. A hostile host's
// file names and setups are refused without a file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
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

// Fixture for the lobby tests: it seats a client at a chosen player index and supplies one small
// match setup that the tests send, alter or compare against.
class ClientLobbyTest : public ClientTest {
 protected:
  ClientLobbyTest() : ClientTest(firstPort) {}

  // Seated at playerIndex.
  void joinAt(ScriptedHost &host, ClientInterface &client, int playerIndex, int offset = 0) {
    HostIntro intro;
    intro.playerIndex = playerIndex;
    // The offset moves host and client together, for tests that run several pairs one after
    // another.
    join(host, client, intro, offset);
  }
  static GameSettings threeSlots() {
    GameSettings settings;
    settings.setDescription("three slots");
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    // One slot of each kind, a human, a computer player and a network player, so that a test can
    // see which of them the client converts.
    settings.setFactionCount(3);
    settings.setFactionControl(0, ctHuman);
    settings.setFactionControl(1, ctCpu);
    settings.setFactionControl(2, ctNetwork);
    // Slot 2 is tied to start location 3. A client seated at player index 3 must find itself in
    // slot 2, so the two numbers differ on purpose of the lookup.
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
  // Joining leaves the count at 1, so the first setup from the host raises it to 2.
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getGameSettingsReceivedCount() == 2; }));
  EXPECT_TRUE(client.getGameSettingsReceived());
  const GameSettings *copy = client.getGameSettings();
  // The host's human is a remote player from the client's view and becomes a network player. The
  // computer player in slot 1 stays as it was.
  EXPECT_EQ(copy->getFactionControl(0), ctNetwork);
  EXPECT_EQ(copy->getFactionControl(1), ctCpu);
  // The own slot is found by start location: player index 3 equals the start location of slot 2,
  // so the result is 2 and not 3.
  EXPECT_EQ(copy->getThisFactionIndex(), 2);
  EXPECT_EQ(copy->getDescription(), "three slots");
  EXPECT_FALSE(client.getLaunchGame());

  host.send(setup);
  // An identical setup counts again, so the counter tells of arrivals and not of changes.
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getGameSettingsReceivedCount() == 3; }));
  NetworkMessageLaunch launch(&settings, nmtLaunch);
  host.send(launch);
  ASSERT_TRUE(lobbyUntil(client, [&] { return client.getLaunchGame(); }));
  // A launch sets the launch flag without raising the count of setups, which stays at 3.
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
  // Each case spoils one value and keeps the other usable: nine factions with a period of 20, then
  // three factions with a period of 0. The refusal can so be put down to that one value.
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
    // The count is still the 1 left by joining and the faction count still 0: the setup is refused
    // as a whole, before any of it is copied into the client's settings.
    EXPECT_EQ(client.getGameSettingsReceivedCount(), 1);
    EXPECT_EQ(client.getGameSettings()->getFactionCount(), 0);
    NetworkMessageText text;
    ASSERT_TRUE(host.receive(text, nmtText, false));
    // A setup with impossible values is reported in the same words as a message type the lobby
    // does not expect, and the host gets that text before the socket is closed.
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
  // The player's message carries the place in the code in front, while the host received the bare
  // text above.
  EXPECT_EQ(shown[0],
            "client_interface.cpp::Vrell::Game::ClientInterface::updateLobby Unexpected network "
            "message: 15");
  EXPECT_EQ(client.getSocket(), nullptr);
}

TEST_F(ClientLobbyTest, TheContentAnswerTakesTheScenarioFolderAndGivesZeroForAMissingMap) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string scenarioFolder = scratchDir() + "lobby-scenarios/river/";
  writeFile(scenarioFolder + "river.xml", "<scenario/>");
  // The map exists only in the scenario's folder, so a client can compute its checksum only when
  // its settings name that scenario.
  writeFile(scenarioFolder + "river_map.kvq", "a map only this scenario has");
  GameSettings settings = threeSlots();
  settings.setMap("river_map");
  settings.setScenario("river");
  settings.setScenarioDir(scenarioFolder + "river.xml");
  NetworkMessageSynchNetworkGameData checksums(&settings);
  // A missing map is answered with 0, so a zero on the host's side would make the comparisons
  // below pass without a map having been read.
  ASSERT_NE(checksums.getMapCRC(), 0u);
  ASSERT_NE(checksums.getTechCRC(), 0u);

  for (const bool withScenario : {false, true}) {
    SCOPED_TRACE(withScenario);
    ScriptedHost host(port + (withScenario ? 1 : 2));
    ClientInterface client;
    // The host does not introduce itself in this test. The checksums are the first thing it sends,
    // and the client answers them all the same.
    client.connect(IpAddress("127.0.0.1"), port + (withScenario ? 1 : 2));
    ASSERT_TRUE(host.accept());
    // These settings are the only difference between the rounds. Without them the map is answered
    // with 0 and marked as not matching, while tileset and tech tree still agree.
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
  // The five numbers all differ, so two fields swapped on the way would show in the comparisons
  // below.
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
  // Setup and start travel in the same message class and are told apart by their type alone, which
  // is why each receive names the type it expects.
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

// The one-file checksums, with content folders below the test's working folder: the game's data
// folder at root, the user's folder at root + "user/", and the host's copies under root + "host/"
// (a host names its files as they lie in its own folders).
class ClientFileCheckTest : public ClientLobbyTest {
 protected:
  void SetUp() override {
    ClientLobbyTest::SetUp();
    root = scratchDir() + "filecheck/";
    user = root + "user/";
    // Files left by an earlier test would count as installed content and would spoil the
    // before-and-after comparison.
    fs::remove_all(root);
    fs::create_directories(user + "techs/tideforge");
    fs::create_directories(root + "outside");
    // A link inside the match's own tech folder that leads out of it. A name passing through it
    // looks like the match's content but would be written to the outside folder.
    fs::create_directory_symlink(root + "outside", user + "techs/tideforge/linked");
    writeFile(root + "techs/tideforge/tideforge.xml", "<tech-tree/>");
    writeFile(root + "maps/unused.kvq", "an installed map the match does not use");
    // Root now stands for the game's data folder and user for the player's, so the tests can tell
    // which of the two a file was read from or written to.
    setPathCache("data", root);
    overrideGameSettings({{"UserData_Root", user.c_str()}});
    // Relative names start from here: "vrell.ini" would land in root and "../x" one level above
    // it, both places the tests look at.
    fs::current_path(root);
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
  }
  void TearDown() override {
    // The working folder belongs to the whole process, so it is set back before the base cleans up
    // and before another test starts.
    fs::current_path(scratchDir());
    ClientLobbyTest::TearDown();
  }
  // Every file below folder with its content.
  static std::vector<std::pair<std::string, std::string>> filesBelow(const std::string &folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
      // A link to a file counts as a regular file, so links are left out explicitly. Linked
      // folders are not entered by default, so a file written through one appears once, below its
      // real folder.
      if (entry.is_regular_file() && !entry.is_symlink())
        files.emplace_back(entry.path().string(), readFile(entry.path().string()));
    }
    // Directory order is unspecified, and the lists are compared element by element.
    std::sort(files.begin(), files.end());
    return files;
  }
  // The host's sending side serves one file of its own; true once the client's transfer ended.
  bool serve(ClientInterface &client, const std::string &name) {
    FileTransferInfo info;
    info.hostType = fileTransferSendingSide;
    info.serverPort = port;
    info.fileName = name;
    (new FileTransferSocketThread(info))->start();
    // The client's updates have to go on while the file is sent. The end of the transfer does not
    // say that it succeeded, so callers also compare the content of the file.
    return eventually([&] {
      client.updateLobby();
      return !client.getFileTransferInProgress();
    });
  }
  // Gives the tests the checksum to put into a file check: that of an installed file when it shall
  // count as equal, or of the host's copy when it shall differ.
  static uint32_t sumOf(const std::string &path) {
    Shared::Util::Checksum checksum;
    checksum.addFile(path);
    return checksum.getSum();
  }
  std::string root;
  std::string user;
  GameSettings settings;
};

TEST_F(ClientFileCheckTest, NamesBeyondTheMatchsOwnContentAreRefusedAndWriteNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  client.setGameSettings(&settings);
  const auto before = filesBelow(root);
  // The first group tries to leave the content folders: a file at the root, parent steps, an
  // absolute path, a link, and empty or dot segments. For example, "techs/tideforge/../../../x"
  // goes down two levels and up three, ending one above its start.
  const std::string names[] = {
      "vrell.ini", "../x", root + "techs/tideforge/absolute.xml", "techs/../../x",
      "techs/tideforge/../../../x", "techs/tideforge/linked/through.xml",
      "techs//tideforge/empty.xml", "techs/./tideforge/dot.xml",
      // A map, a tech tree and a tileset the match does not use.
      "maps/unused.kvq", "techs/victim/victim.xml", "tilesets/other/other.xml",
      // The match's own names in the wrong shape.
      "techs/tideforge", "maps/stone_ring.kvq/x.xml", "maps/stone_ring.txt",
      "scenarios/tideforge/tideforge.xml"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    // File 1 of 3, so a client that merely skipped the name would ask for file 2. Silence
    // therefore shows a refusal and not a match.
    NetworkMessageSynchNetworkGameDataFileCRCCheck check(3, 1, 1234, name);
    host.send(check);
    for (int i = 0; i < 5; ++i) client.updateLobby();
    // Neither a file request nor the request for the next file.
    EXPECT_TRUE(host.drain().empty());
    EXPECT_FALSE(client.getFileTransferInProgress());
    EXPECT_EQ(client.getContentReplaceQuestion(), "");
  }
  // Paths and contents are both compared, so an overwritten file is noticed as well as a new one.
  EXPECT_EQ(filesBelow(root), before);
  // "../x" from the working folder ends in the scratch folder, outside the tree compared above, so
  // it needs a check of its own.
  EXPECT_FALSE(fs::exists(scratchDir() + "x"));
  // A refused name is ignored without ending the lobby.
  EXPECT_FALSE(client.getQuit());
}

TEST_F(ClientFileCheckTest, AnEqualFileAsksForTheNextAndTheLastAsksForNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  client.setGameSettings(&settings);
  // The host's copy lies elsewhere in its folders; the client's installed one is equal.
  const std::string name = "host/techs/tideforge/tideforge.xml";
  // The sum is taken from the client's installed copy, so the check matches although the name
  // carries the host's own folder in front.
  const uint32_t sum = sumOf(root + "techs/tideforge/tideforge.xml");
  NetworkMessageSynchNetworkGameDataFileCRCCheck first(2, 1, sum, name);
  host.send(first);
  NetworkMessageSynchNetworkGameDataFileCRCCheck next;
  // Waits for some message without naming its type. The message is still there for the receive
  // below, which then checks that it is the right one.
  ASSERT_TRUE(lobbyUntil(client, [&] { return host.peekType(10) != nmtInvalid; }));
  ASSERT_TRUE(host.receive(next, nmtSynchNetworkGameDataFileCRCCheck, false));
  EXPECT_EQ(next.getTotalFileCount(), 2u);
  // The request for the next file reuses the check message: the total stays 2, the index moves
  // from 1 to 2, and the empty name with a sum of 0 marks that it describes no file.
  EXPECT_EQ(next.getFileIndex(), 2u);
  EXPECT_EQ(next.getFileCRC(), 0u);
  EXPECT_EQ(next.getFileName(), "");

  // Index 2 of 2: the index has reached the total, so there is no further file to ask for.
  NetworkMessageSynchNetworkGameDataFileCRCCheck last(2, 2, sum, name);
  host.send(last);
  for (int i = 0; i < 5; ++i) client.updateLobby();
  EXPECT_TRUE(host.drain().empty());
  EXPECT_EQ(client.getContentReplaceQuestion(), "");
}

// A missing file of the match comes at once, into the user's folder; an installed one that
// differs waits for the player, who may keep it or take the host's copy, which then lands in the
// user's folder and leaves the game's data folder as it was.
TEST_F(ClientFileCheckTest, FilesLandInTheUserFolderAndInstalledOnesWaitForThePlayer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedHost host(port);
  ClientInterface client;
  join(host, client);
  client.setGameSettings(&settings);
  const std::string missing = "host/techs/tideforge/units/new.xml";
  const std::string installed = "host/techs/tideforge/tideforge.xml";
  const std::string map = "host/maps/stone_ring.kvq";
  // The host's copies lie below host/ under the same root, apart from the data and user folders,
  // so each of the three can be looked at separately.
  writeFile(root + missing, "<unit/>");
  writeFile(root + installed, "<tech-tree of='host'/>");
  writeFile(root + map, "the host's map");

  // The next file is asked for only once the transfer ended.
  NetworkMessageSynchNetworkGameDataFileCRCCheck first(4, 1, sumOf(root + missing), missing);
  host.send(first);
  NetworkMessageSynchNetworkGameDataFileGet request;
  ASSERT_TRUE(lobbyUntil(client, [&] { return host.peekType(10) != nmtInvalid; }));
  ASSERT_TRUE(host.receive(request, nmtSynchNetworkGameDataFileGet, false));
  // The request repeats the name as the host gave it, host/ included, since the host looks the
  // file up in its own folders.
  EXPECT_EQ(request.getFileName(), missing);
  EXPECT_TRUE(client.getFileTransferInProgress());
  for (int i = 0; i < 10; ++i) client.updateLobby();
  EXPECT_TRUE(host.drain().empty()) << "asked for the next file while the transfer runs";
  ASSERT_TRUE(serve(client, missing));
  // One more update after the transfer ended lets the client ask for the next file.
  client.updateLobby();
  NetworkMessageSynchNetworkGameDataFileCRCCheck next;
  ASSERT_TRUE(host.receive(next, nmtSynchNetworkGameDataFileCRCCheck, false));
  EXPECT_EQ(next.getFileIndex(), 2u);
  // The host/ in front is dropped on the client's side: the rest of the name is placed below the
  // user's folder.
  EXPECT_EQ(readFile(user + "techs/tideforge/units/new.xml"), "<unit/>");
  EXPECT_EQ(client.getContentReplaceQuestion(), "");

  const std::string dataCopy = root + "techs/tideforge/tideforge.xml";
  // Refusing has to come first. Once the player agrees, the host's copy lies in the user's folder,
  // and the check that no such file exists after a refusal could not hold.
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree);
    // The refusal is file 2 and the agreement file 3, so the client must go on with index + 1:
    // first 3, then 4.
    const uint32_t index = agree ? 3 : 2;
    NetworkMessageSynchNetworkGameDataFileCRCCheck differing(4, index, sumOf(root + installed),
                                                             installed);
    host.send(differing);
    ASSERT_TRUE(lobbyUntil(client, [&] { return !client.getContentReplaceQuestion().empty(); }));
    EXPECT_EQ(client.getContentReplaceQuestion(), dataCopy);
    for (int i = 0; i < 5; ++i) client.updateLobby();
    EXPECT_TRUE(host.drain().empty()) << "fetched or went on before the player answered";
    client.answerContentReplace(agree);
    EXPECT_EQ(client.getContentReplaceQuestion(), "");
    // Only an agreement leads to a file request and a transfer. After a refusal the client goes
    // straight on to the next file.
    if (agree) {
      ASSERT_TRUE(host.receive(request, nmtSynchNetworkGameDataFileGet, false));
      EXPECT_EQ(request.getFileName(), installed);
      ASSERT_TRUE(serve(client, installed));
      client.updateLobby();
    }
    ASSERT_TRUE(host.receive(next, nmtSynchNetworkGameDataFileCRCCheck, false));
    EXPECT_EQ(next.getFileIndex(), index + 1);
    EXPECT_EQ(fs::exists(user + "techs/tideforge/tideforge.xml"), agree);
    EXPECT_EQ(readFile(dataCopy), "<tech-tree/>");
  }
  EXPECT_EQ(readFile(user + "techs/tideforge/tideforge.xml"), "<tech-tree of='host'/>");

  // The match's map, missing here, comes as the match's one map file.
  NetworkMessageSynchNetworkGameDataFileCRCCheck last(4, 4, sumOf(root + map), map);
  host.send(last);
  ASSERT_TRUE(lobbyUntil(client, [&] { return host.peekType(10) != nmtInvalid; }));
  ASSERT_TRUE(host.receive(request, nmtSynchNetworkGameDataFileGet, false));
  ASSERT_TRUE(serve(client, map));
  EXPECT_EQ(readFile(user + "maps/stone_ring.kvq"), "the host's map");
  EXPECT_TRUE(host.drain().empty());
  EXPECT_EQ(readFile(root + "maps/unused.kvq"), "an installed map the match does not use");
}

}  // namespace KorvaneTest
