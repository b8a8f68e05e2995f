// The host's match setup against its own content and its clients on loopback: correcting a
// setup, reverting a replaced one, the content checksums and the wait for their answers, the
// setup broadcast, and the file service's questions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/network_message_launch.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/posix/miniftpserver.h"
#include "platform/posix/socket.h"
#include "support/child_network_namespace.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/stepping_wall_clock.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/checksum.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;

// Apart from the other network test files' ports.
constexpr int firstPort = 63000;

// Runs a real host against a small content folder built for each test, with clients on loopback.
// SetUp writes the folder, points the data path at it, gives the test its own ports and switches
// the content check off; only then may a test construct a host, because the host lists its content
// on construction. Tests hand the host a setup built by hostSetup or proposal, then compare the
// corrected setup, the printed lines, the update count and what the client received.
class ServerSettingsTest : public MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    // The host has the maps alpha, delta and omega, one tileset and one tech tree.
    root = scratchDir() + "settings_host/";
    // The folder's name is the same for every test, so whatever an earlier one added, such as the
    // tileset archive, has to go first.
    std::filesystem::remove_all(root);
    // The three maps are copies of one file, so only their names differ. The correction tests rely
    // on the alphabetical order alpha, delta, omega, with a map on either side of the current one.
    for (const char *map : {"alpha", "delta", "omega"}) {
      std::filesystem::create_directories(root + "maps");
      std::filesystem::copy_file(contentRoot() + "maps/stone_ring.kvq",
                                 root + "maps/" + map + ".kvq");
    }
    // An empty directory is enough for a tileset or a tech tree to be listed by the host; a map
    // needs its file.
    std::filesystem::create_directories(root + "tilesets/reedmere");
    std::filesystem::create_directories(root + "techs/tideforge");
    setPathCache("data", root);
    // The old value of portBlock is used: the first test gets 63000, the next 63010. Within a
    // block the admin port is the base plus 9 and the file service's port the base plus 5, so
    // blocks do not overlap.
    port = firstPort + 10 * portBlock++;
    registeredGameSettings().setString("PortServer", std::to_string(port), true);
    registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9), true);
    overrideGameSettings({{"EnableFTPServer", "false"},
                          {"EnableNewThreadManager", "false"},
                          {"DisableFTPServerXferUncompressedTilesets", "false"}});
    // This switch is static and outlives a host, so it is set here and again in TearDown;
    // otherwise a test that turned it on would change the next one.
    NetworkInterface::setAllowGameDataSynchCheck(false);
  }
  void TearDown() override {
    NetworkInterface::setAllowGameDataSynchCheck(false);
    overrideGameSettings({{"DisableFTPServerXferUncompressedTilesets", "false"}});
    setPathCache("data", "");
  }

  // The host's content, current map delta with filter index 3 and its own checksums.
  static GameSettings hostSetup() {
    GameSettings setup;
    setup.setMap("delta");
    setup.setMapFilterIndex(3);
    // The three checksums are markers, not sums of the files. A test can thus tell a value carried
    // over from the host's setup, 0xD0D0, from one computed from a map file.
    setup.setMapCRC(0xD0D0);
    setup.setTileset("reedmere");
    setup.setTilesetCRC(0x7171);
    setup.setTech("tideforge");
    setup.setTechCRC(0x7E7E);
    return setup;
  }
  // A setup that a client proposes: its own map, filter index and checksums.
  static GameSettings proposal(const std::string &map) {
    // Starts from the host's setup, so the tileset, the tech tree and their checksums agree with
    // the host until a test changes them. Only the map, filter index 7 and checksum 0x1234 differ
    // from the start.
    GameSettings setup = hostSetup();
    setup.setMap(map);
    setup.setMapFilterIndex(7);
    setup.setMapCRC(0x1234);
    return setup;
  }
  static std::unique_ptr<ServerInterface> hostAtDelta() {
    auto server = std::make_unique<ServerInterface>(false);
    GameSettings setup = hostSetup();
    // Passing false asks for no wait. This first call already counts as one settings update, which
    // the tests that check the count have to include.
    server->setGameSettings(&setup, false);
    return server;
  }
  // Sums the file in the test's own folder, independently of the host, to give the value expected
  // after the host has recomputed a map's checksum.
  uint32_t mapFileChecksum(const std::string &map) const {
    Shared::Util::Checksum checksum;
    checksum.addFile(root + "maps/" + map + ".kvq");
    return checksum.getSum();
  }

  // A client seated at the index, its introduction read.
  std::unique_ptr<ClientSocket> seatClient(ServerInterface &server, int index) {
    server.addSlot(index);
    auto client = std::make_unique<ClientSocket>();
    client->connect(IpAddress("127.0.0.1"), port);
    // The host takes the connection only while it is updated, so the update runs inside the retry
    // loop. A failure is recorded without stopping, since a fatal assertion cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(eventually([&] {
      server.update();
      return server.isClientConnected(index);
    }));
    // Draining the introduction here means that the next bytes a test reads come from the call
    // under test.
    receiveIntro(*client);
    return client;
  }

  std::string root;
  // Static because the framework builds a new fixture object for each test; a plain member would
  // give every test port 63000.
  static inline int portBlock = 0;
  int port = 0;
};

// --- Correcting a setup ---

TEST_F(ServerSettingsTest, AMissingMapBecomesItsNeighbourAwayFromTheCurrentOne) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto host = hostAtDelta();
  ServerInterface &server = *host;
  struct Case {
    const char *requested;
    const char *expected;
    const char *sideLine;
  };
  // The host looks for the requested name's neighbour in the sorted list, moving away from delta
  // and wrapping at the ends. For beta, below delta, the previous name is alpha; for epsilon,
  // above it, the next is omega. Nothing follows zulu, so the search wraps to alpha, and nothing
  // precedes aaa, so it wraps to omega.
  const Case cases[] = {
      {"beta", "alpha", "mapFile<gameSettings [beta] < [delta]\n"},
      {"epsilon", "omega", "mapFile>gameSettings [epsilon] > [delta]\n"},
      {"zulu", "alpha", "mapFile>gameSettings [zulu] > [delta]\n"},
      {"aaa", "omega", "mapFile<gameSettings [aaa] < [delta]\n"},
  };
  for (const Case &c : cases) {
    GameSettings setup = proposal(c.requested);
    testing::internal::CaptureStdout();
    server.validateGameSettings(&setup);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(setup.getMap(), c.expected) << c.requested;
    // The filter index comes from the current setup, 3 instead of the proposed 7, while the
    // checksum is computed from the substitute's file, so neither 0x1234 nor 0xD0D0 remains.
    EXPECT_EQ(setup.getMapFilterIndex(), 3) << c.requested;
    EXPECT_EQ(setup.getMapCRC(), mapFileChecksum(c.expected)) << c.requested;
    EXPECT_EQ(output, std::string("Trying to set map to [") + c.requested +
                          "]. Current map is [delta]\nmap not found on this server\n" + c.sideLine +
                          "switching map from [" + c.requested + "] to [" + c.expected + "]\n");
  }
}

TEST_F(ServerSettingsTest, AHostMapStaysAsProposedAndMissingTilesetAndTechRevert) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto host = hostAtDelta();
  ServerInterface &server = *host;
  // The host has omega, so the map's three fields stay untouched: filter index 7 and even checksum
  // 0x1234 are not recomputed. The tileset and the tech tree are judged separately from the map.
  GameSettings setup = proposal("omega");
  setup.setTileset("marsh");
  // The values 1 and 2 differ from the host's, so the checks below show that a reverted name
  // brings its checksum along and is not left with the proposal's.
  setup.setTilesetCRC(1);
  setup.setTech("ironclad");
  setup.setTechCRC(2);
  testing::internal::CaptureStdout();
  server.validateGameSettings(&setup);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Trying to set map to [omega]. Current map is [delta]\n"
            "Reverting tileset from [marsh] to [reedmere]\n"
            "Reverting tech from [ironclad] to [tideforge]\n");
  EXPECT_EQ(setup.getMap(), "omega");
  EXPECT_EQ(setup.getMapFilterIndex(), 7);
  EXPECT_EQ(setup.getMapCRC(), 0x1234u);
  EXPECT_EQ(setup.getTileset(), "reedmere");
  EXPECT_EQ(setup.getTilesetCRC(), 0x7171u);
  EXPECT_EQ(setup.getTech(), "tideforge");
  EXPECT_EQ(setup.getTechCRC(), 0x7E7Eu);
}

TEST_F(ServerSettingsTest, ACurrentMapMissingOnTheHostIsKeptWithAFreshChecksum) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  // A scenario's setup is stored as it is, so the host's current map may be one it lacks.
  GameSettings host = hostSetup();
  host.setScenario("siege");
  host.setMap("gone");
  server.setGameSettings(&host, false);
  // Neither beta nor gone is in the host's list. The output therefore ends after the not-found
  // line: no side is compared and no neighbour chosen, and the setup falls back to the current map
  // with filter index 3.
  GameSettings setup = proposal("beta");
  testing::internal::CaptureStdout();
  server.validateGameSettings(&setup);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Trying to set map to [beta]. Current map is [gone]\nmap not found on this server\n");
  EXPECT_EQ(setup.getMap(), "gone");
  EXPECT_EQ(setup.getMapFilterIndex(), 3);
  // No file to sum: the proposal's checksum does not survive.
  EXPECT_EQ(setup.getMapCRC(), 0u);
}

// --- Replacing the host's setup ---

TEST_F(ServerSettingsTest, ReplacingRevertsMissingContentOnlyWithoutAScenario) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto host = hostAtDelta();
  ServerInterface &server = *host;
  auto client = seatClient(server, 0);

  GameSettings setup = proposal("nowhere");
  setup.setTileset("marsh");
  setup.setTech("ironclad");
  testing::internal::CaptureStdout();
  // The wait is asked for, but with the content check off it has no effect, so the silent client
  // does not hold up the call.
  server.setGameSettings(&setup, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Reverting map from [nowhere] to [delta]\n"
            "Reverting tileset from [marsh] to [reedmere]\n"
            "Reverting tech from [ironclad] to [tideforge]\n");
  // The correction is written into the caller's object as well as the stored copy, so both are
  // compared. Here the map takes the current setup's checksum 0xD0D0; validateGameSettings would
  // have summed the file instead.
  const GameSettings *const kepts[] = {&setup, server.getGameSettings()};
  for (const GameSettings *kept : kepts) {
    EXPECT_EQ(kept->getMap(), "delta");
    EXPECT_EQ(kept->getMapFilterIndex(), 3);
    EXPECT_EQ(kept->getMapCRC(), 0xD0D0u);
    EXPECT_EQ(kept->getTileset(), "reedmere");
    EXPECT_EQ(kept->getTilesetCRC(), 0x7171u);
    EXPECT_EQ(kept->getTech(), "tideforge");
    EXPECT_EQ(kept->getTechCRC(), 0x7E7Eu);
  }

  // The scenario name alone switches the correction off: the same missing map is now stored with
  // its own checksum 0x1234.
  GameSettings scenario = proposal("nowhere");
  scenario.setScenario("siege");
  server.setGameSettings(&scenario, true);
  EXPECT_EQ(scenario.getMap(), "nowhere");
  EXPECT_EQ(server.getGameSettings()->getMap(), "nowhere");
  EXPECT_EQ(server.getGameSettings()->getMapCRC(), 0x1234u);
  // With the content check off the clients hear nothing and nobody is waited for.
  EXPECT_EQ(server.getGameSettingsUpdateCount(), 3);
  // The pause gives a message sent by mistake time to arrive; reading the count at once could miss
  // it.
  Shared::Platform::sleep(50);
  EXPECT_EQ(client->getDataToRead(), 0u);
}

TEST_F(ServerSettingsTest, WithTheContentCheckTheClientsGetTheNewChecksums) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowGameDataSynchCheck(true);
  ServerInterface server(false);
  auto client = seatClient(server, 0);
  // An answer to earlier checksums does not count for these.
  server.getSlot(0)->setReceivedNetworkGameStatus(true);
  GameSettings setup = proposal("omega");
  // No wait is asked for, because this client never answers and the call would last until its
  // time-out.
  server.setGameSettings(&setup, false);
  EXPECT_FALSE(server.getSlot(0)->getReceivedNetworkGameStatus());
  EXPECT_EQ(server.getGameSettingsUpdateCount(), 1);
  NetworkMessageSynchNetworkGameData checksums;
  // One byte shows that the message has begun to arrive; receive then reads it whole.
  awaitBytes(*client, 1);
  ASSERT_TRUE(checksums.receive(client.get()));
  EXPECT_EQ(checksums.getMessageType(), nmtSynchNetworkGameData);
  EXPECT_EQ(checksums.getMap(), "omega");
  EXPECT_EQ(checksums.getTileset(), "reedmere");
  EXPECT_EQ(checksums.getTech(), "tideforge");
}

TEST_F(ServerSettingsTest, ASilentClientIsWaitedForAtMostTheWaitAndTwiceAfterAnEarlierSetup) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowGameDataSynchCheck(true);
  ServerInterface server(false);
  auto client = seatClient(server, 0);
  SteppingWallClock clock(3);
  GameSettings setup = hostSetup();
  int64_t start = SteppingWallClock::peek();
  server.setGameSettings(&setup, true);
  // A silent client must use up the whole wait, hence the strict lower bound. The 2 seconds above
  // it leave room for the clock's steps; the double wait below gets 4 for the same reason.
  EXPECT_GT(SteppingWallClock::peek() - start, ServerInterface::ackWaitSeconds);
  EXPECT_LE(SteppingWallClock::peek() - start, ServerInterface::ackWaitSeconds + 2);
  // Now the answers to the previous checksums are awaited first.
  start = SteppingWallClock::peek();
  // The first call's checksums were never answered, so this call goes through two full waits: one
  // for the old answer and one for the new.
  server.setGameSettings(&setup, true);
  EXPECT_GT(SteppingWallClock::peek() - start, 2 * ServerInterface::ackWaitSeconds);
  EXPECT_LE(SteppingWallClock::peek() - start, 2 * ServerInterface::ackWaitSeconds + 4);
  // Without the wait asked for, none.
  start = SteppingWallClock::peek();
  server.setGameSettings(&setup, false);
  EXPECT_LE(SteppingWallClock::peek() - start, 1);
  EXPECT_EQ(server.getGameSettingsUpdateCount(), 3);
}

TEST_F(ServerSettingsTest, TheWaitEndsOnceEveryConnectedClientAnswered) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  // The client is seated by hand instead of through seatClient, because this test has to read the
  // client's introduction on the host's side and needs a client that can answer checksums.
  server.addSlot(0);
  WireClient client(port);
  ASSERT_TRUE(eventually([&] {
    server.update();
    return server.isClientConnected(0);
  }));
  client.introduce();
  ConnectionSlot *slot = server.getSlot(0);
  // The introduction is read here, so that no slot thread reads the answer meanwhile.
  ASSERT_TRUE(eventually([&] {
    return slot->holdSocket()->getDataToRead(true) >= NetworkMessageIntro().getDataSize();
  }));
  slot->update(false, -1);
  ASSERT_TRUE(slot->getGotIntro());
  // A listening slot has nobody to wait for.
  server.addSlot(1);
  NetworkInterface::setAllowGameDataSynchCheck(true);
  SteppingWallClock clock(1000);
  // The client answers the checksums with its content status, as a client does.
  std::thread answer([&] { client.answerContentChecksums(); });
  GameSettings setup = hostSetup();
  const int64_t start = SteppingWallClock::peek();
  server.setGameSettings(&setup, true);
  answer.join();
  // The bound is one wait, which a listener counted as a silent client would use up.
  EXPECT_LE(SteppingWallClock::peek() - start, ServerInterface::ackWaitSeconds);
  EXPECT_TRUE(slot->getReceivedNetworkGameStatus());
  EXPECT_TRUE(slot->getReceivedDataSynchCheck());
}

// --- The setup broadcast ---

TEST_F(ServerSettingsTest, TheSetupBroadcastNamesUnseatedNetworkPlayersAndStoresWhenAsked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto host = hostAtDelta();
  ServerInterface &server = *host;
  auto client = seatClient(server, 0);
  GameSettings setup = proposal("zulu");
  setup.setFactionCount(3);
  const ControlType controls[] = {ctNetwork, ctCpu, ctNetwork};
  const char *names[] = {"ann", "", "bob"};
  for (int f = 0; f < 3; ++f) {
    setup.setFactionControl(f, controls[f]);
    setup.setStartLocationIndex(f, f);
    setup.setNetworkPlayerName(f, names[f]);
  }

  // Without the second argument the setup goes out as it is: the client receives the missing map
  // zulu, and the host keeps delta and its count of 1 from hostAtDelta. Only the player names are
  // changed, in the caller's object too.
  server.broadcastGameSetup(&setup);
  EXPECT_EQ(setup.getNetworkPlayerName(2), "???");
  EXPECT_EQ(server.getGameSettingsUpdateCount(), 1);
  EXPECT_EQ(server.getGameSettings()->getMap(), "delta");
  NetworkMessageLaunch sent;
  awaitBytes(*client, sent.getDataSize());
  ASSERT_TRUE(sent.receive(client.get()));
  EXPECT_EQ(sent.getMessageType(), nmtBroadCastSetup);
  GameSettings received;
  ASSERT_TRUE(sent.buildGameSettings(&received));
  EXPECT_EQ(received.getNetworkPlayerName(0), "ann");
  EXPECT_EQ(received.getNetworkPlayerName(1), "");
  EXPECT_EQ(received.getNetworkPlayerName(2), "???");
  EXPECT_EQ(received.getMap(), "zulu");

  // With true the setup is corrected before it is stored and sent. From current map delta, zulu
  // wraps round to alpha, and the caller's object, the host and the client all end up with that
  // name.
  server.broadcastGameSetup(&setup, true);
  EXPECT_EQ(setup.getMap(), "alpha");
  EXPECT_EQ(server.getGameSettings()->getMap(), "alpha");
  EXPECT_EQ(server.getGameSettingsUpdateCount(), 2);
  NetworkMessageLaunch stored;
  awaitBytes(*client, stored.getDataSize());
  ASSERT_TRUE(stored.receive(client.get()));
  EXPECT_EQ(stored.getMap(), "alpha");
  EXPECT_EQ(errorMessageOf([&] { server.broadcastGameSetup(nullptr); }), "gameSettings == NULL");
}

// --- The file service's questions ---

TEST_F(ServerSettingsTest, OnlyAnAddressWithAClientSocketIsTrusted) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  constexpr uint32_t loopback = 0x7F000001;
  EXPECT_FALSE(server.isTrustedClient(loopback));
  auto client = seatClient(server, 0);
  // A listener beside it has no socket to match.
  server.addSlot(1);
  EXPECT_TRUE(server.isTrustedClient(loopback));
  EXPECT_FALSE(server.isTrustedClient(0x0A010203));
  // The answer follows the slots as they are now: once the client's slot is gone, its address
  // counts for nothing, although slot 1 still listens.
  server.removeSlot(0);
  EXPECT_FALSE(server.isTrustedClient(loopback));
}

TEST_F(ServerSettingsTest, LooseTilesetFilesGoOnlyToPeersThatLookLocal) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  std::vector<std::string> hostAddresses = {"192.168.0.5"};
  // The source captures the vector by reference, so the later changes to hostAddresses reach the
  // host without setting the source again.
  server.setLocalAddressSource([&] { return hostAddresses; });
  constexpr uint32_t far = 0x0A010203;   // 10.1.2.3: no part in common
  constexpr uint32_t near = 0x0AA80707;  // 10.168.7.7: the second parts match
  const char *model = "reedmere/models/tree.g3d";
  struct Case {
    uint32_t client;
    const char *account;
    const char *file;
    bool allowed;
    bool allowedWhenDisabled;
  };
  const Case cases[] = {
      {far, "tilesets", model, false, false},
      {near, "tilesets", model, true, false},
      {near, "tilesets_custom", model, true, false},
      {0xC0A80009, "tilesets", model, true, false},
      {far, "tilesets", "reedmere.7z", true, true},
      {far, "maps", "alpha.kvq", true, true},
      {far, "techtrees", "tideforge/units.xml", true, true},
      {far, "", model, true, true},
      {far, nullptr, model, true, true},
      {far, "tilesets", "", true, true},
  };
  for (const bool disabled : {false, true}) {
    overrideGameSettings(
        {{"DisableFTPServerXferUncompressedTilesets", disabled ? "true" : "false"}});
    for (const Case &c : cases) {
      EXPECT_EQ(server.isClientAllowedToGetFile(c.client, c.account, c.file),
                disabled ? c.allowedWhenDisabled : c.allowed)
          << std::hex << c.client << " " << (c.account ? c.account : "(none)") << " " << c.file
          << (disabled ? " disabled" : "");
    }
  }
  overrideGameSettings({{"DisableFTPServerXferUncompressedTilesets", "false"}});
  // Neither entry is a full dotted address of four parts, so neither counts, although 10.9.9
  // begins with the same 10 as the peer. The transfer was enabled again just above, so the refusal
  // comes from the addresses.
  hostAddresses = {"fe80::1", "10.9.9"};
  EXPECT_FALSE(server.isClientAllowedToGetFile(near, "tilesets", model));
  hostAddresses.clear();
  EXPECT_FALSE(server.isClientAllowedToGetFile(near, "tilesets", model));
}

// The real file service asks the host: curl fetches as a game client would.
TEST_F(ServerSettingsTest, TheFileServiceServesOnlySeatedClientsAndKeepsLooseTilesetFilesLocal) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The port is kept for the whole process and a host with the service on changes it, so it is
  // saved here and put back at the end.
  const int ftpPort = Shared::Platform::ServerSocket::getFTPServerPort();
  writeFile(root + "tilesets/reedmere/models/tree.g3d", "tree");
  writeFile(root + "tilesets/reedmere.7z", "archive");
  registeredGameSettings().setString("FTPServerPort", std::to_string(port + 5), true);
  overrideGameSettings({{"EnableFTPServer", "true"}});
  // Read on the file service's thread.
  std::mutex addressesMutex;
  std::vector<std::string> hostAddresses = {"10.9.9.1"};
  {
    ServerInterface server(false);
    server.setLocalAddressSource([&] {
      std::lock_guard<std::mutex> lock(addressesMutex);
      return hostAddresses;
    });
    // Any non-zero status from curl counts as refused, including a failed login and a time-out. A
    // served file is recognised by its content, tree or archive.
    auto fetch = [&](const std::string &file) {
      std::string output;
      const int status = runCommand(
          "curl -s --max-time 20 'ftp://tilesets:" +
              std::string(Shared::PlatformCommon::FTPServerThread::defaultAccountPassword) +
              "@127.0.0.1:" + std::to_string(port + 5) + "/" + file + "'",
          &output);
      return status == 0 ? output : "refused";
    };
    EXPECT_EQ(fetch("reedmere.7z"), "refused");
    auto client = seatClient(server, 0);
    EXPECT_EQ(fetch("reedmere.7z"), "archive");
    EXPECT_EQ(fetch("reedmere/models/tree.g3d"), "refused");
    {
      std::lock_guard<std::mutex> lock(addressesMutex);
      hostAddresses = {"127.8.8.8"};
    }
    EXPECT_EQ(fetch("reedmere/models/tree.g3d"), "tree");
  }
  overrideGameSettings({{"EnableFTPServer", "false"}, {"FTPServerPort", ""}});
  Shared::Platform::ServerSocket::setFTPServerPort(ftpPort);
}

}  // namespace KorvaneTest
