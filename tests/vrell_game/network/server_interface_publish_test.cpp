// The host's outward reports on loopback: the notices to the project's master server (which logs
// every request line it gets), the status report with the headless log, the in-game status
// lines, and the status port of a headless host.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "global/lang.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/wall_clock.h"
#include "support/content_pack.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/host_client.h"
#include "support/master_server.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/system_flags.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Util::SystemFlags;

// Apart from the other network test files' ports.
constexpr int firstPort = 62800;
// 2026-01-01 00:00:00 UTC.
constexpr int64_t newYear2026 = 1767225600;

// One clock for the host's intervals and its slots' connection times, moved by hand. With
// slotsOnly the wall clock stays the system's: what the slots stamp must be measured by theirs.
class FakeWallClock {
 public:
  explicit FakeWallClock(bool slotsOnly = false) {
    // The time is set before the sources are installed, so a host thread that reads the clock
    // never sees the 0 it is initialised with, nor the time an earlier test left behind.
    now() = newYear2026;
    if (!slotsOnly) Shared::Platform::setWallClockSource(&read);
    ConnectionSlot::setTimeSource(&read);
  }
  // Both sources go back to null even when slotsOnly left the wall clock's alone, so no later test
  // inherits the fixed time.
  ~FakeWallClock() {
    Shared::Platform::setWallClockSource(nullptr);
    ConnectionSlot::setTimeSource(nullptr);
  }
  FakeWallClock(const FakeWallClock &) = delete;
  FakeWallClock &operator=(const FakeWallClock &) = delete;

  void advance(int64_t seconds) { now() += seconds; }
  int64_t seconds() const { return now().load(); }

 private:
  // The sources are plain function pointers without an object to refer to, so the value is static
  // and shared by all instances. It is atomic because the host's threads read it while the test
  // advances it.
  static std::atomic<int64_t> &now() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static int64_t read() { return now().load(); }
};

// A connection to the status port.
class StatusClient {
 public:
  StatusClient(const std::string &address, int port) { socket.connect(IpAddress(address), port); }
  bool connected() { return socket.isConnected(); }
  // What arrives until the host closes the connection, or "(still open)" after what came
  // within waitMillis.
  std::string read(int waitMillis) {
    // The deadline runs on the steady clock, so a wall clock frozen by FakeWallClock cannot
    // stretch or shorten the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
    while (std::chrono::steady_clock::now() < deadline) {
      // Each wait is bounded, so a silent host still lets the loop come back to check the
      // deadline.
      if (!socket.hasDataToReadWithWait(20000)) continue;
      char buffer[1024];
      const int got = socket.receive(buffer, sizeof buffer, false);
      // A closed connection and a failed read both end the reply here. An answer cut short
      // therefore shows up as a text that differs from the expected one.
      if (got <= 0) return received;
      received.append(buffer, got);
    }
    return received + "(still open)";
  }

 private:
  ClientSocket socket;
  // Kept between calls: a second read() returns what the first one got plus what came since. The
  // "(still open)" mark is added to the returned copy and never stored here.
  std::string received;
};

// The query encoding of a value: all but letters, digits and "-._~" as "%" and two hex digits.
std::string percentEncoded(const std::string &value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // The bytes are taken as unsigned because isalnum() is undefined for negative values, and a
  // negative c would also index before the start of hex.
  for (const unsigned char c : value) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      // The high half of the byte comes first: a colon is 0x3A, so hex[3] and hex[10] give "%3A",
      // and a space, 0x20, gives "%20".
      encoded += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return encoded;
}

// Gives each test its own ports, game settings and time zone, and undoes the process-wide changes
// afterwards. RuntimeFlags::headless has to be set before a ServerInterface is made, since that
// decides whether its publishing task runs from the start.
class ServerPublishTest : public MessageWireTest {
 protected:
  void SetUp() override {
    MessageWireTest::SetUp();
    setPathCache("data", contentRoot());
    // Each test takes a block of ten ports, so a port still lingering from one test does not
    // trouble the next. The first gets 62800 for the game and 62809 for the status port, the
    // second 62810 and 62819. Port + 8 of the block stays free for a test that needs a port
    // without a listener.
    port = firstPort + 10 * portBlock++;
    gamePort = std::to_string(port);
    adminPort = std::to_string(port + 9);
    overrideGameSettings({{"PortServer", gamePort.c_str()},
                          {"ServerAdminPort", adminPort.c_str()},
                          {"EnableFTPServer", "false"},
                          {"EnableNewThreadManager", "false"},
                          {"NetPlayerName", "Ann"}});
    Lang::getInstance().loadLanguage("english", false);
    // The local times of the reports, whatever zone the runner is in.
    const char *zone = std::getenv("TZ");
    // Copied at once, because the pointer from getenv() may no longer hold once setenv() changes
    // the variable. hadZone tells an unset TZ from an empty one, which mean different things to
    // the C library.
    savedZone = zone != nullptr ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ now, as not every local time conversion rereads it.
    tzset();
  }
  // Flags, settings, path cache and TZ belong to the process and not to the fixture, so whatever a
  // test changed here would otherwise reach the tests after it.
  void TearDown() override {
    Shared::Platform::RuntimeFlags::headless = false;
    overrideGameSettings({{"Masterserver", ""},
                          {"NetPlayerName", ""},
                          {"PlayerId", ""},
                          {"PrivacyPlease", ""},
                          {"UserData_Root", ""},
                          {"HeadlessLogFile", ""}});
    setPathCache("logs", "");
    setPathCache("data", "");
    if (hadZone) {
      setenv("TZ", savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // A client seated at a new slot of the index, its introduction read.
  std::unique_ptr<ClientSocket> seatClient(ServerInterface &server, int index) {
    server.addSlot(index);
    // The qualified name is needed: this member hides the support function of the same name, and
    // an unqualified call would look only at the two-parameter member.
    return KorvaneTest::seatClient(server, port, index);
  }

  // What the status port sends on a new connection until it closes it.
  std::string statusPortReply() {
    // Also serves the tests as a sync point: with a headless host an answer proves that the
    // publishing task is running its passes. If none comes within 15 seconds the text ends in
    // "(still open)", which fails a comparison with a report.
    StatusClient client("127.0.0.1", port + 9);
    return client.read(15000);
  }

  static std::vector<std::string> requestLines(const MasterServer &stub) {
    std::vector<std::string> lines;
    // The log is read afresh on every call, so the tests can poll it while the stub is still
    // writing.
    std::istringstream log(readFile(stub.logPath()));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }

  // Static, so the count goes on from test to test although gtest builds a new fixture object for
  // each.
  static inline int portBlock = 0;
  int port = 0;
  std::string gamePort;
  std::string adminPort;
  std::string savedZone;
  bool hadZone = false;
};

const std::string noSlotReport =
    "=========================================\n"
    "Headless Server Current Game information:\n"
    "=========================================\n"
    "Total Slot Count: 0\n"
    "=========================================\n";

// --- The notice ---

TEST_F(ServerPublishTest, TheQueryCountsSlotsAndClientsAndTheHostsOwnPlayerUnlessHeadless) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  overrideGameSettings({{"PlayerId", "p-1"}, {"PrivacyPlease", "true"}});
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "headless" : "with a player at the host");
    // Set before the host is constructed in the next line; changing it later would not start the
    // task.
    Shared::Platform::RuntimeFlags::headless = headless;
    ServerInterface server(false);
    server.getGameSettings()->setMap("stone_ring");
    server.getGameSettings()->setTech("tideforge");
    server.getGameSettings()->setTileset("reedmere");
    auto first = seatClient(server, 0);
    auto second = seatClient(server, 1);
    server.addSlot(2);
    // Three slots are opened and two of them get a client. The host's own player adds one to both
    // numbers, so 4 slots and 3 clients are expected with a player and 3 and 2 when headless.
    const std::string slots = headless ? "3" : "4";
    std::map<std::string, std::string> expected = {
        {"activeSlots", slots},
        {"binaryCompileDate", getBuildDateTime()},
        {"connectedClients", headless ? "2" : "3"},
        {"externalconnectport", gamePort},
        {"gameStatus", "2"},
        {"map", "stone_ring"},
        {"networkSlots", slots},
        {"platform", getPlatformName() + "-" + getRevisionString()},
        {"privacyPlease", "1"},
        {"serverTitle", "Ann's game"},
        {"tech", "tideforge"},
        {"tileset", "reedmere"},
        {"uuid", "p-1"},
        {"vrellVersion", getGameVersion()}};
    // Only a headless host runs its publishing task from the start; without it the query is the
    // notice that the match is over.
    if (!headless) {
      expected["gameCmd"] = "gameOver";
      expected["gameStatus"] = "3";
    }
    EXPECT_EQ(server.publishToMasterserver(), expected);
  }
  // In the loop the external port was the game port; a PortExternal setting takes its place. The
  // headless flag is still true from the last round, so this host runs its task as well.
  overrideGameSettings({{"PortExternal", "7001"}, {"PrivacyPlease", "false"}});
  ServerInterface server(false);
  const auto query = server.publishToMasterserver();
  EXPECT_EQ(query.at("externalconnectport"), "7001");
  EXPECT_EQ(query.at("privacyPlease"), "0");
  // TearDown() does not clear this setting, so it has to be emptied here or later tests would
  // report 7001 as their port.
  overrideGameSettings({{"PortExternal", ""}});
}

TEST_F(ServerPublishTest, TheTaskPublishesEvery30SecondsAndServesTheStatusPortBetween) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  const std::string root = scratchDir() + "master_root/";
  std::filesystem::create_directories(root);
  MasterServer stub(root);
  const std::string base = stub.baseUrl();
  overrideGameSettings({{"Masterserver", base.c_str()}, {"PlayerId", "a b&c"}});
  // The task must run by itself in this test, on its own thread, while the test only moves the
  // clock and watches the log.
  Shared::Platform::RuntimeFlags::headless = true;
  ServerInterface server(false);
  server.getGameSettings()->setMap("stone_ring");
  server.getGameSettings()->setTech("tideforge");
  server.getGameSettings()->setTileset("reedmere");
  server.addSlot(4);
  // Answered: the task's first pass, before publishing was wanted, began the interval.
  ASSERT_NE(statusPortReply().find("Total Slot Count: 1\n"), std::string::npos);
  // Wanted only after the first pass. Had it been set before, that pass would have published at
  // once and the first 30 seconds could not be observed.
  server.setNeedToRepublishToMasterserver(true);

  // Now 10 seconds into the interval. The answered status connection shows that the task is alive,
  // so the empty log is not merely a task that has stopped.
  clock.advance(10);
  EXPECT_NE(statusPortReply().find("Total Slot Count: 1\n"), std::string::npos);
  EXPECT_TRUE(requestLines(stub).empty()) << "10 seconds into the interval";

  // 10 + 20 makes the 30 seconds. The notice goes out on the task's thread, hence the polling.
  clock.advance(20);
  ASSERT_TRUE(eventually([&] { return requestLines(stub).size() == 1; }));
  // The query is a sorted map, so the keys come in alphabetical order, and each pair is followed
  // by "&", the last one too. The player id "a b&c" has to arrive as "a%20b%26c", or its "&" would
  // split the value in two. The open slot without a client counts as a slot but not as a client.
  const std::string expected =
      "127.0.0.1 GET /addServerInfo.php?activeSlots=1&binaryCompileDate=" +
      percentEncoded(getBuildDateTime()) + "&connectedClients=0&externalconnectport=" + gamePort +
      "&gameStatus=2&map=stone_ring&networkSlots=1&platform=" +
      percentEncoded(getPlatformName() + "-" + getRevisionString()) +
      "&privacyPlease=0&serverTitle=Ann%27s%20game&tech=tideforge&tileset=reedmere&uuid=a%20b%26c"
      "&vrellVersion=" +
      percentEncoded(getGameVersion()) + "& HTTP/1.1";
  EXPECT_EQ(requestLines(stub)[0], expected);

  // 40 seconds on the clock but only 10 since the first notice, so the count must stay at one; the
  // next step reaches 60 and brings the second.
  clock.advance(10);
  EXPECT_NE(statusPortReply().find("Total Slot Count: 1\n"), std::string::npos);
  EXPECT_EQ(requestLines(stub).size(), 1u);
  clock.advance(20);
  EXPECT_TRUE(eventually([&] { return requestLines(stub).size() == 2; }));
  // Switched off before the host is destroyed, since its destruction would otherwise send a final
  // notice to the stub.
  server.setNeedToRepublishToMasterserver(false);
}

TEST_F(ServerPublishTest, TheFinalNoticeSaysTheMatchIsOverOnlyWhenPublishingIsWanted) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  const std::string root = scratchDir() + "master_root/";
  std::filesystem::create_directories(root);
  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "wanted" : "not wanted");
    MasterServer stub(root);
    const std::string base = stub.baseUrl();
    overrideGameSettings({{"Masterserver", base.c_str()}});
    {
      // The inner block destroys the host before the log is read, because the final notice is sent
      // by the destruction. This host has a player, so its task was not running from the start and
      // no regular notice gets mixed in.
      ServerInterface server(false);
      auto client = seatClient(server, 0);
      server.addSlot(1);
      server.setNeedToRepublishToMasterserver(wanted);
    }
    const std::vector<std::string> lines = requestLines(stub);
    if (!wanted) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // Stops the test here if the line is missing, as the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u);
    // The slots went first: an empty host with its own player.
    EXPECT_NE(lines[0].find("?activeSlots=1&"), std::string::npos) << lines[0];
    // One client was seated and two slots were open, yet both counts are 1: what is left is the
    // host's own player.
    EXPECT_NE(lines[0].find("&connectedClients=1&"), std::string::npos) << lines[0];
    // The two keys can be matched as one piece because they are neighbours in the sorted query.
    EXPECT_NE(lines[0].find("&gameCmd=gameOver&gameStatus=3&"), std::string::npos) << lines[0];
  }
}

TEST_F(ServerPublishTest, AHeadlessHostServesOneLastStatusConnectionWithItsFinalNotice) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  const std::string root = scratchDir() + "master_root/";
  std::filesystem::create_directories(root);
  Shared::Platform::RuntimeFlags::headless = true;
  for (const bool wanted : {true, false}) {
    SCOPED_TRACE(wanted ? "wanted" : "not wanted");
    MasterServer stub(root);
    const std::string base = stub.baseUrl();
    overrideGameSettings({{"Masterserver", base.c_str()}});
    // Held by pointer so that the test can destroy the host at a chosen moment, while the status
    // connection is already waiting.
    auto server = std::make_unique<ServerInterface>(false);
    server->addSlot(2);
    // Without its task, only the destruction's own pass can answer the connection.
    server->shutdownPublishThread();
    server->setNeedToRepublishToMasterserver(wanted);
    StatusClient waiting("127.0.0.1", port + 9);
    // The connection succeeds although no task accepts it: the system completes it for a listening
    // port and queues it until someone does.
    ASSERT_TRUE(waiting.connected());
    server.reset();
    // The slots went first.
    EXPECT_EQ(waiting.read(3000), wanted ? noSlotReport : "");
    EXPECT_EQ(requestLines(stub).size(), wanted ? 1u : 0u);
  }
}

TEST_F(ServerPublishTest, WithoutAMasterServerEachIntervalLogsOneError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  ServerInterface server(false);
  server.setNeedToRepublishToMasterserver(true);
  const std::string log = errorLogWhile([&] {
    // The steps put the clock at 0, 10, 30, 40 and 60 seconds. The first pass acts at once and
    // then every 30 seconds, so the passes at 0, 30 and 60 log an error and the other two stay
    // silent: 3 in all.
    for (const int step : {0, 10, 20, 10, 20}) {
      clock.advance(step);
      // Run by hand on the test's thread. Without the headless flag no task of the host's own
      // competes for the interval, so the count is exact.
      server.simpleTask(nullptr);
    }
  });
  size_t count = 0;
  for (size_t at = log.find(" error, no masterserver defined!\n"); at != std::string::npos;
       at = log.find(" error, no masterserver defined!\n", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u) << log;
  EXPECT_NE(log.find("Line "), std::string::npos) << log;
  server.setNeedToRepublishToMasterserver(false);
}

TEST_F(ServerPublishTest, ANoticeThatDoesNotArriveIsLoggedAsAnError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  // Nothing listens there in the test's own network.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(port + 8) + "/";
  overrideGameSettings({{"Masterserver", nowhere.c_str()}});
  ServerInterface server(false);
  server.setNeedToRepublishToMasterserver(true);
  // The first pass publishes without waiting for an interval, so the clock need not be moved.
  const std::string log = errorLogWhile([&] { server.simpleTask(nullptr); });
  EXPECT_NE(log.find(" error during game status update: ["), std::string::npos) << log;
  server.setNeedToRepublishToMasterserver(false);
}

TEST_F(ServerPublishTest, AMasterServerThatNeverAnswersHoldsTheTaskOnlyUpToTheHttpLimit) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  const int savedTimeout = SystemFlags::DEFAULT_HTTP_TIMEOUT;
  // One second keeps the test short; the overall limit computed below is a multiple of this value.
  SystemFlags::DEFAULT_HTTP_TIMEOUT = 1;
  const std::string root = scratchDir() + "master_root/";
  std::filesystem::create_directories(root);
  // The delay is meant to outlast the limit by far, so that the task comes free through the limit
  // and not through a reply.
  MasterServer stub(root, {"--delay=60"});
  const std::string base = stub.baseUrl();
  overrideGameSettings({{"Masterserver", base.c_str()}});
  Shared::Platform::RuntimeFlags::headless = true;
  ServerInterface server(false);
  // Waits for the first pass, which starts the interval while publishing is still off. The request
  // then falls at a known point, after the clock moves 30 seconds.
  ASSERT_EQ(statusPortReply(), noSlotReport);
  server.setNeedToRepublishToMasterserver(true);
  clock.advance(30);
  // Once the line is in the log the request has arrived, and from here on the task is held by the
  // missing reply.
  ASSERT_TRUE(eventually([&] { return requestLines(stub).size() == 1; }));
  const auto asked = std::chrono::steady_clock::now();

  // Opened while the task is held, so the time until its answer shows when the task came free.
  StatusClient waiting("127.0.0.1", port + 9);
  ASSERT_TRUE(waiting.connected());
  const int limitSeconds = SystemFlags::httpOverallLimitFactor * SystemFlags::DEFAULT_HTTP_TIMEOUT;
  EXPECT_EQ(waiting.read(300), "(still open)") << "the task is still waiting for the reply";
  // The wait is 5 seconds longer than the limit, so a task that is held too long fails the time
  // check below with a clear figure or returns "(still open)" here.
  EXPECT_EQ(waiting.read((limitSeconds + 5) * 1000), noSlotReport);
  EXPECT_LE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(limitSeconds + 1));
  // Off before the host goes, or its final notice would be held up by the same silent stub.
  server.setNeedToRepublishToMasterserver(false);
  SystemFlags::DEFAULT_HTTP_TIMEOUT = savedTimeout;
}

// --- The status report ---

TEST_F(ServerPublishTest, TheReportListsEverySlotAndTheConnectedOnesInFull) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock;
  ServerInterface server(false);
  // With true the report is only returned as text; the headless log is left untouched.
  EXPECT_EQ(server.buildStatusReport(true), noSlotReport);

  // Seated before the other listener opens: any listening slot's thread may take a client.
  auto client = seatClient(server, 5);
  server.addSlot(2);
  // This is 93784 seconds, or one day, 2 hours, 3 minutes and 4 seconds. The expected duration
  // shows the hours, minutes and seconds that remain after the whole day.
  clock.advance(((24 + 2) * 60 + 3) * 60 + 4);
  ConnectionSlot *slot = server.getSlot(5);
  // Slots are listed by index and not in the order they were opened, so 2 comes before 5. A slot
  // without a client has just the two state lines. The session and socket ids differ from run to
  // run and are therefore taken from the slot.
  EXPECT_EQ(server.buildStatusReport(true),
            "=========================================\n"
            "Headless Server Current Game information:\n"
            "=========================================\n"
            "Network connection for index: 2\n"
            "------------------------------\n"
            "Connected: 0\n"
            "Handshake received: 0\n"
            "Network connection for index: 5\n"
            "------------------------------\n"
            "Connected: 1\n"
            "Handshake received: 0\n"
            "Connected at: 2026-01-01 00:00:00\n"
            "Connection duration: 2 hours 3 minutes 4 seconds.\n"
            "Player Index: 5\n"
            "IP Address: 127.0.0.1\n"
            "Player name: \n"
            "Player uuid: \n"
            "Language: \n"
            "Game Version: \n"
            "Session id: " +
                std::to_string(slot->getSessionKey()) +
                "\n"
                "Socket id: " +
                std::to_string(slot->getSocketId()) +
                "\n"
                "Total Slot Count: 2\n"
                "=========================================\n");
}

TEST_F(ServerPublishTest, AnIntroducedClientIsReportedOnEveryLine) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Only the slots get the fake time. If the duration were measured against the wall clock, the
  // result would depend on the day the test runs.
  FakeWallClock clock(true);
  ServerInterface server(false);
  server.addSlot(3);
  WireClient client(port);
  ASSERT_TRUE(updateUntilConnected(server, 3));
  WireIntro intro;
  intro.name = "Bo";
  intro.language = "deutsch";
  intro.playerUUID = "u-7";
  client.introduce(intro);
  ConnectionSlot *slot = server.getSlot(3);
  // update() has to be called repeatedly, because the introduction arrives over the socket at a
  // moment the test does not control.
  ASSERT_TRUE(eventually([&] {
    server.update();
    return slot->getGotIntro();
  }));
  // 12309 seconds, which the report has to split into 3 hours, 25 minutes and 9 seconds.
  clock.advance(3 * 3600 + 25 * 60 + 9);
  // Version and session id are compared with what the host sent in its own introduction, so the
  // report is checked against the wire and not against the slot alone.
  EXPECT_EQ(server.buildStatusReport(true),
            "=========================================\n"
            "Headless Server Current Game information:\n"
            "=========================================\n"
            "Network connection for index: 3\n"
            "------------------------------\n"
            "Connected: 1\n"
            "Handshake received: 1\n"
            "Connected at: 2026-01-01 00:00:00\n"
            "Connection duration: 3 hours 25 minutes 9 seconds.\n"
            "Player Index: 3\n"
            "IP Address: 127.0.0.1\n"
            "Player name: Bo\n"
            "Player uuid: u-7\n"
            "Language: deutsch\n"
            "Game Version: " +
                client.hostIntro().getVersionString() +
                "\nSession id: " + std::to_string(client.hostIntro().getSessionId()) +
                "\nSocket id: " + std::to_string(slot->getSocketId()) +
                "\n"
                "Total Slot Count: 1\n"
                "=========================================\n");
}

// The slot threads write each client's id and version as it connects and introduces itself,
// while other threads read them (run under the thread sanitizer).
TEST_F(ServerPublishTest, TheReportIsReadWhileClientsConnectAndIntroduceThemselves) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  constexpr int slots = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string report = server.buildStatusReport(true);
      // The result does not matter here; the call is made to read the players' ids while the slot
      // threads may be writing them.
      server.findSlotByUuid("u-1", false);
      // Counts the reports, so that the test can show at the end that the reader really ran.
      reports += report.empty() ? 0 : 1;
    }
  });
  // Also when an assertion leaves the test early.
  struct Join {
    std::atomic<bool> &stop;
    std::thread &reader;
    // An ASSERT returns from the test, and destroying a thread that is still joinable ends the
    // process. This object is declared after the reader and the host, so it is destroyed first and
    // the reader stops while both still exist. On the normal path the thread is already joined,
    // hence the check.
    ~Join() {
      stop = true;
      if (reader.joinable()) reader.join();
    }
  } join{stop, reader};
  std::vector<std::unique_ptr<WireClient>> clients;
  for (int index = 0; index < slots; ++index) {
    // Clients are seated one by one, each at the slot just opened, so client 1 is known to sit at
    // slot 1 for the lookup at the end.
    clients.push_back(KorvaneTest::seatWireClient(server, port, index));
    WireIntro intro;
    intro.name = "P" + std::to_string(index);
    intro.playerUUID = "u-" + std::to_string(index);
    clients.back()->introduce(intro);
  }
  ASSERT_TRUE(eventually([&] {
    server.update();
    for (int index = 0; index < slots; ++index)
      if (!server.getSlot(index)->getGotIntro()) return false;
    return true;
  }));
  stop = true;
  reader.join();
  EXPECT_GT(reports.load(), 0);
  // Built after the reader has been joined and every slot has its introduction, so all four ids
  // must be there.
  const std::string report = server.buildStatusReport(true);
  for (int index = 0; index < slots; ++index) {
    EXPECT_NE(report.find("Player uuid: u-" + std::to_string(index) + "\n"), std::string::npos)
        << report;
  }
  EXPECT_EQ(server.findSlotByUuid("u-1", false), server.getSlot(1));
}

TEST_F(ServerPublishTest, TheLogGoesToTheLogsFolderElseTheUserDataRoot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string logs = scratchDir() + "report_logs/";
  const std::string userData = scratchDir() + "report_user";
  std::filesystem::create_directories(logs);
  std::filesystem::create_directories(userData);
  // An empty folder falls back to the user data root and an empty file name to "headless.log". The
  // root is given without a trailing slash and the logs folder with one, so the host has to add
  // the separator in the first case.
  const struct {
    const char *logsFolder;
    const char *fileName;
    std::string written;
  } cases[] = {
      {"", "", userData + "/headless.log"},
      {logs.c_str(), "", logs + "headless.log"},
      {logs.c_str(), "status.txt", logs + "status.txt"},
  };
  const std::string root = userData;
  overrideGameSettings({{"UserData_Root", root.c_str()}});
  ServerInterface server(false);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.written);
    setPathCache("logs", c.logsFolder);
    overrideGameSettings({{"HeadlessLogFile", c.fileName}});
    EXPECT_EQ(ServerInterface::getHeadlessLogPath(), c.written);
    // A file left from an earlier run would make the check that nothing was written fail.
    std::filesystem::remove(c.written);
    server.buildStatusReport(true);
    EXPECT_FALSE(std::filesystem::exists(c.written)) << "the text alone writes nothing";
    // Far longer than the report, so a write that did not replace the whole file would leave some
    // of the "x" behind.
    writeFile(c.written, std::string(4000, 'x'));
    EXPECT_EQ(server.buildStatusReport(false), noSlotReport);
    EXPECT_EQ(readFile(c.written), noSlotReport);
  }
}

TEST_F(ServerPublishTest, TheStatusLinesNameClosedSlotsAndTheLagOfConnectedClients) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FakeWallClock clock(true);
  ServerInterface server(false);
  auto client = seatClient(server, 1);
  server.addSlot(4);
  ConnectionSlot *slot = server.getSlot(1);
  slot->setPlayerUUID("u-1");
  slot->setCurrentLagCount(2);
  // Taken from the fake clock that the slots use, so the time since the last command list is
  // exactly 3 seconds and prints as [3.00].
  slot->setLastReceiveCommandListTime(clock.seconds() - 3);
  const struct {
    const char *language;
    const char *closed;
  } languages[] = {{"deutsch", "Nicht verbunden"}, {"english", "Not connected"}};
  for (const auto &l : languages) {
    Lang::getInstance().loadLanguage(l.language, false);
    const std::string closed = l.closed;
    // Slot 4 is open but has no client, so its line stays empty and is not called closed. The
    // seated client never introduced itself, so its name is empty and two spaces come before the
    // bracket. The text must follow the language loaded at the time of the call.
    EXPECT_EQ(server.getNetworkStatus(),
              "0: " + closed + "\n1:  [u-1] , lag = 2 [3.00]\n2: " + closed + "\n3: " + closed +
                  "\n4: \n5: " + closed + "\n6: " + closed + "\n7: " + closed + "\n");
  }
}

// --- The status port ---

TEST_F(ServerPublishTest, AHeadlessHostAnswersEachStatusConnectionOnLoopbackOnly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  Shared::Platform::RuntimeFlags::headless = true;
  testing::internal::CaptureStdout();
  {
    ServerInterface server(false);
    server.addSlot(3);
    const std::string report = server.buildStatusReport(true);
    EXPECT_NE(report.find("Total Slot Count: 1\n"), std::string::npos);
    // Asked twice, because the task must go back to listening after it has answered and closed a
    // connection.
    EXPECT_EQ(statusPortReply(), report);
    EXPECT_EQ(statusPortReply(), report);
    // The whole 127.x.x.x range is loopback on Linux, so a port bound to all addresses would
    // accept this connection too.
    StatusClient elsewhere("127.0.0.2", port + 9);
    EXPECT_FALSE(elsewhere.connected()) << "bound to 127.0.0.1 alone";
  }
  // Taken after the block has destroyed the host, so its output is complete.
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string line = "Got status request connection, dumping info...\n";
  const size_t first = printed.find(line);
  ASSERT_NE(first, std::string::npos) << printed;
  // The second search starts just past the first hit, which proves one line for each of the two
  // answered connections at least.
  EXPECT_NE(printed.find(line, first + 1), std::string::npos) << printed;
}

TEST_F(ServerPublishTest, AHostWithAPlayerLeavesItsStatusPortUnanswered) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerInterface server(false);
  StatusClient client("127.0.0.1", port + 9);
  ASSERT_TRUE(client.connected()) << "the port listens all the same";
  // Even a pass run by hand leaves the waiting connection alone when the host is not headless:
  // nothing is sent and it is not closed.
  server.simpleTask(nullptr);
  EXPECT_EQ(client.read(200), "(still open)");
}

}  // namespace KorvaneTest
