// The client lobby's update cycle and its clicks: pings and a silent host, the own content check
// with its announcements and faction report, hostile content names, and the change requests that
// its clicks send, as the project's own host receives them on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "main/program.h"
#include "menu/lobby_content_checksums.h"
#include "menu/main_menu.h"
#include "network/connection_slot.h"
#include "network/file_transfer_socket_thread.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/common/compression_tool.h"
#include "platform/common/path_util.h"
#include "platform/posix/ftp_server/ftp_engine.h"
#include "platform/posix/miniftpserver.h"
#include "platform/sdl/window.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/saved_xml.h"
#include "support/scripted_host.h"
#include "support/sdl_key_event.h"
#include "support/test_support.h"
#include "vrell_game/menu/client_lobby_admin_fixture.h"
#include "vrell_game/menu/lobby_seats.h"
#include "world/map.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;
using testing::ElementsAre;
using Strings = std::vector<std::string>;

// Counts what the lobby computes; the cache's age is the test's to say.
class CountingChecksums : public LobbyContentChecksums {
 public:
  uint32_t folderTree(const std::vector<std::string> &folders, const std::string &pattern,
                      const std::string &filterFileExt, bool force) override {
    ++(force ? forced : cached)[pattern];
    return LobbyContentChecksums::folderTree(folders, pattern, filterFileExt, force);
  }
  std::time_t lastGenerated(const std::vector<std::string> &, const std::string &,
                            const std::string &) override {
    return generatedAt;
  }
  uint32_t file(const std::string &path) override {
    files.push_back(path);
    return LobbyContentChecksums::file(path);
  }
  int total() const {
    int count = static_cast<int>(files.size());
    for (const auto &[pattern, n] : forced) count += n;
    for (const auto &[pattern, n] : cached) count += n;
    return count;
  }
  void reset() {
    forced.clear();
    cached.clear();
    files.clear();
  }
  std::map<std::string, int> forced, cached;
  Strings files;
  std::time_t generatedAt = 0;
};

class ClientLobbyUpdateTest : public KorvaneTest::ClientLobbyAdminFixture {
 protected:
  int firstPort() const override { return 61000; }
  void SetUp() override {
    ClientLobbyAdminFixture::SetUp();
    ClientInterface::setTimeSource([] { return clock; });
    MenuStateConnectedGame::lastReturnScreen.clear();
    LobbyContentChecksums::replace(&checksums);
  }
  void TearDown() override {
    LobbyContentChecksums::replace(nullptr);
    ClientLobbyAdminFixture::TearDown();
    ClientInterface::setTimeSource(nullptr);
  }

  // A player, not the administrator, with a second player who reads German; the host's content
  // checksums are the player's own.
  static GameSettings twoLanguageSettings() {
    GameSettings settings = hostSettings(0);
    settings.setNetworkPlayerLanguages(1, "deutsch");
    withOwnChecksums(settings);
    return settings;
  }
  static void withOwnChecksums(GameSettings &settings) {
    const Config &config = Config::getInstance();
    LobbyContentChecksums engine;
    settings.setMapCRC(engine.file(Map::getMapPath(settings.getMap(), "", false)));
    settings.setTilesetCRC(engine.folderTree(config.getPathListForType(dfTilesets),
                                             "/" + settings.getTileset() + "/*", ".xml", false));
    settings.setTechCRC(engine.folderTree(config.getPathListForType(dfTechs),
                                          "/" + settings.getTech() + "/*", ".xml", false));
  }
  // The texts the host received within the wait, each with its language.
  Strings texts(int waitMilliseconds = 300) { return host->receiveTexts(waitMilliseconds); }
  int pingsReceived() {
    int count = 0;
    for (int8_t type : host->drain(150)) count += type == nmtPing ? 1 : 0;
    return count;
  }
  // The host's ping, stamped now, has reached the client.
  void hostPings() {
    NetworkMessagePing ping(5, clock);
    host->send(ping);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getLastPingInfo().getPingTime() == clock;
    }));
  }
  Strings consoleTexts() {
    Strings lines;
    for (int i = 0; i < lobby->getConsole()->getLineCount(); ++i) {
      lines.push_back(lobby->getConsole()->getLine(i).text);
    }
    return lines;
  }

  CountingChecksums checksums;
};

TEST_F(ClientLobbyUpdateTest, TheFirstUpdatePingsAtOnceAndASilentHostIsGivenUpAtTheFourthPing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  hostPings();
  const std::time_t first = clock;
  const struct {
    int after;  // seconds after the first update
    int pings;
  } steps[] = {{0, 1}, {4, 0}, {5, 1}, {9, 0}, {10, 1}};
  for (const auto &step : steps) {
    clock = first + step.after;
    screen.update();
    EXPECT_EQ(pingsReceived(), step.pings) << step.after;
    EXPECT_TRUE(client->isConnected()) << step.after;
  }
  // The fourth ping, 15 s after the first and after the host's last: the players are told in
  // their languages, shown nowhere here, and the lobby returns to the join menu.
  clock = first + 15;
  screen.update();
  EXPECT_THAT(texts(), ElementsAre("english: The connection to the host timed out",
                                   "deutsch: Die Verbindung zum Host ist abgelaufen"));
  EXPECT_FALSE(client->isConnected());
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "join menu");
  for (const std::string &line : consoleTexts()) {
    EXPECT_THAT(line, testing::Not(testing::HasSubstr("timed out")));
  }
}

TEST_F(ClientLobbyUpdateTest, SilenceNeverEndsTheConnectionWhileADownloadRunsNorAfterAFreshPing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  hostPings();
  const std::time_t first = clock;
  screen.downloadProgress["fenland"] = {10, ""};
  for (int after = 0; after <= 30; after += 5) {
    clock = first + after;
    screen.update();
    ASSERT_TRUE(client->isConnected()) << after;
  }
  screen.downloadProgress.clear();
  // A ping that arrived meanwhile counts: the host is not silent.
  clock = first + 35;
  hostPings();
  screen.update();
  EXPECT_TRUE(client->isConnected());
  // Once it stays silent long enough, the next ping test gives up.
  clock = first + 50;
  screen.update();
  EXPECT_FALSE(client->isConnected());
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "join menu");
}

TEST_F(ClientLobbyUpdateTest,
       TheFactionReportListsMissingExtraAndChangedFactionsInLinesOfBoundLength) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  using List = std::vector<GameSettings::FactionCRC>;
  const std::string longName(30, 'q');
  const struct {
    const char *what;
    List own, host;
    const char *language;
    Strings lines;
  } cases[] = {
      {"missing, then changed: a changed faction starts a new line once one holds 10",
       {{"emberkin", 1}, {"reefguard", 3}},
       {{"saltborn", 7}, {"emberkin", 2}},
       "english",
       {"The following factions are mismatched:  [2][2] - saltborn (missing)",
        "The following factions are mismatched:  [2][2] - emberkin, reefguard (extra)."}},
      {"translated",
       {{"emberkin", 1}, {"reefguard", 3}},
       {{"saltborn", 7}, {"emberkin", 2}},
       "deutsch",
       {"Abweichende Fraktionen: [2][2] - saltborn (fehlt)",
        "Abweichende Fraktionen: [2][2] - emberkin, reefguard (zusätzlich)."}},
      {"equal checksums list nothing, and nothing is sent",
       {{"emberkin", 1}},
       {{"emberkin", 1}},
       "english",
       {}},
      {"a line past 110 characters ends before the next missing faction",
       {},
       {{longName + "1", 1}, {longName + "2", 2}, {"x", 3}},
       "english",
       {"The following factions are mismatched:  [0][3] - " + longName + "1 (missing), " +
            longName + "2 (missing)",
        "The following factions are mismatched:  [0][3] - x (missing)."}},
  };
  for (const auto &c : cases) {
    GameSettings settings = twoLanguageSettings();
    settings.setFactionCRCList(c.host);
    screen.factionCRCList = c.own;
    EXPECT_EQ(screen.factionReport(&settings, c.language), c.lines) << c.what;
  }
}

TEST_F(ClientLobbyUpdateTest, ATechTreeOfAnotherChecksumIsAnnouncedOncePerLanguageWithItsFactions) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::vector<std::string> techFolders = Config::getInstance().getPathListForType(dfTechs);
  const auto sumOf = [&](const std::string &pattern) {
    return LobbyContentChecksums().folderTree(techFolders, pattern, ".xml", false);
  };
  GameSettings settings = twoLanguageSettings();
  settings.setTechCRC(sumOf("/tideforge/*") + 1);
  // The host has emberkin otherwise, and a faction the player lacks; reefguard is the player's
  // alone.
  settings.setFactionCRCList({{"brinefolk", sumOf("/tideforge/factions/brinefolk/*")},
                              {"saltborn", 7},
                              {"emberkin", sumOf("/tideforge/factions/emberkin/*") + 1}});
  MenuStateConnectedGame &screen = openWith(settings);
  checksums.reset();
  checksums.generatedAt = std::time(nullptr) - 10;
  screen.dataSynchReportPending = true;
  screen.update();

  EXPECT_THAT(
      texts(),
      ElementsAre("english: Tech tree data not synchronised: Tideforge",
                  "deutsch: Technologiebaum nicht abgeglichen: Tideforge",
                  "english: The following factions are mismatched:  [3][3] - saltborn (missing)",
                  "english: The following factions are mismatched:  [3][3] - emberkin, "
                  "reefguard (extra).",
                  "deutsch: Abweichende Fraktionen: [3][3] - saltborn (fehlt)",
                  "deutsch: Abweichende Fraktionen: [3][3] - emberkin, reefguard (zusätzlich)."));
  EXPECT_EQ(screen.labelDataSynchInfo.getText(), "Your data differs from the host's: Tech tree");
  // Shown here in the player's own language only.
  const Strings console = consoleTexts();
  EXPECT_THAT(console, testing::Contains(testing::HasSubstr("Tideforge")));
  for (const std::string &line : console)
    EXPECT_THAT(line, testing::Not(testing::HasSubstr("nicht")));
  // A fresh cache of a mismatched tree is believed; the factions of a mismatched tree are counted
  // again, and the one whose sum differs from the host's once more.
  EXPECT_EQ(checksums.forced.count("/tideforge/*"), 0u);
  EXPECT_EQ(checksums.forced["/tideforge/factions/brinefolk/*"], 1);
  EXPECT_EQ(checksums.forced["/tideforge/factions/emberkin/*"], 2);
  EXPECT_EQ(checksums.forced["/tideforge/factions/reefguard/*"], 1);

  // The same mismatch on later updates: nothing computed, nothing said.
  checksums.reset();
  screen.dataSynchReportPending = true;
  clock += 1;
  screen.update();
  EXPECT_EQ(checksums.total(), 0);
  EXPECT_THAT(texts(), testing::IsEmpty());
}

TEST_F(ClientLobbyUpdateTest, ForcedRecountsFollowTheCachesAgeAndTheHostsChecksums) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::vector<std::string> techFolders = Config::getInstance().getPathListForType(dfTechs);
  const auto sumOf = [&](const std::string &pattern) {
    return LobbyContentChecksums().folderTree(techFolders, pattern, ".xml", false);
  };
  const uint32_t tech = sumOf("/tideforge/*");
  const std::time_t realNow = std::time(nullptr);
  const struct {
    const char *what;
    uint32_t hostTech;
    std::time_t generatedAt;
    int techForced, brinefolkForced, emberkinForced;
  } cases[] = {
      {"mismatched tree, fresh cache", tech + 1, realNow - 10, 0, 1, 2},
      {"mismatched tree, cache an hour old", tech + 1, realNow - 3600, 1, 1, 2},
      {"mismatched tree, no cache", tech + 1, 0, 1, 1, 2},
      {"matching tree, fresh cache: only the faction the host sums otherwise", tech, realNow - 10,
       0, 0, 1},
      {"matching tree, faction cache a day old", tech, realNow - 86400, 0, 1, 2},
  };
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  for (const auto &c : cases) {
    GameSettings settings = twoLanguageSettings();
    settings.setTechCRC(c.hostTech);
    settings.setFactionCRCList({{"brinefolk", sumOf("/tideforge/factions/brinefolk/*")},
                                {"emberkin", sumOf("/tideforge/factions/emberkin/*") + 1}});
    client->setGameSettings(&settings);
    screen.lastCheckedCRCTechtreeName.clear();
    checksums.reset();
    checksums.generatedAt = c.generatedAt;
    screen.update();
    EXPECT_EQ(checksums.forced["/tideforge/*"], c.techForced) << c.what;
    EXPECT_EQ(checksums.forced["/tideforge/factions/brinefolk/*"], c.brinefolkForced) << c.what;
    EXPECT_EQ(checksums.forced["/tideforge/factions/emberkin/*"], c.emberkinForced) << c.what;
    EXPECT_EQ(screen.lastCheckedCRCTechtreeValue, tech) << c.what;
  }
}

TEST_F(ClientLobbyUpdateTest, HostNamesOutsideTheContentFoldersAreNeverReadNorQueued) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  GameSettings hostile = twoLanguageSettings();
  hostile.setMap("../../x");
  hostile.setTileset("../../x");
  hostile.setTech("../../x");
  hostile.setMapCRC(5);
  hostile.setTilesetCRC(5);
  hostile.setTechCRC(5);
  checksums.reset();
  apply(hostile);
  screen.update();
  EXPECT_EQ(checksums.total(), 0);
  EXPECT_EQ(screen.lastCheckedCRCMapValue, 0u);
  EXPECT_EQ(screen.lastCheckedCRCTilesetValue, 0u);
  EXPECT_EQ(screen.lastCheckedCRCTechtreeValue, 0u);
  EXPECT_EQ(screen.labelDataSynchInfo.getText(), "");
  EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
  EXPECT_TRUE(screen.downloadProgress.empty());
  EXPECT_TRUE(client->isConnected());
}

TEST_F(ClientLobbyUpdateTest, AHostRecordNamingAPathIsRefusedByTheReaderAndTheLobbyEnds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings());
  GameSettings hostile = twoLanguageSettings();
  hostile.setTileset("../../x");
  NetworkMessageLaunch setup(&hostile, nmtBroadCastSetup);
  host->send(setup);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    screen.update();
    return MenuStateConnectedGame::lastReturnScreen == "join menu";
  }));
  EXPECT_FALSE(client->isConnected());
  EXPECT_NE(client->getGameSettings()->getTileset(), "../../x");
}

TEST_F(ClientLobbyUpdateTest, AClientInNoPositionStillSendsItsReadiness) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings settings = twoLanguageSettings();
  settings.setThisFactionIndex(-1);
  MenuStateConnectedGame &screen = openWith(settings);
  GraphicListBox &status = screen.listBoxPlayerStatus;
  screen.mouseClick(status.getX() + status.getW() - 2, status.getY() + 2, 1);
  SwitchSetupRequest request;
  ASSERT_TRUE(host->receive(request, nmtSwitchSetupRequest));
  EXPECT_EQ(request.getNetworkPlayerStatus(), 2);
  EXPECT_EQ(request.getCurrentFactionIndex(), 0);
}

// A host's other copy of an installed file is the lobby's question: "No" keeps the file and the
// next is asked for; "Yes" asks the host for it.
TEST_F(ClientLobbyUpdateTest, AnInstalledFileTheHostHasOtherwiseWaitsForThePlayersAnswer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const GameSettings settings = twoLanguageSettings();
  MenuStateConnectedGame &screen = openWith(settings);
  const std::string tech = settings.getTech();
  std::string installed;
  for (std::string folder : Config::getInstance().getPathListForType(dfTechs)) {
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    const std::string candidate = folder + tech + "/" + tech + ".xml";
    if (installed.empty() && std::filesystem::exists(candidate)) installed = candidate;
  }
  ASSERT_FALSE(installed.empty());
  const std::string before = KorvaneTest::readFile(installed);
  const std::string name = "techs/" + tech + "/" + tech + ".xml";
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    const uint32_t index = answer == 1 ? 1 : 2;
    NetworkMessageSynchNetworkGameDataFileCRCCheck offered(3, index, 1, name);
    host->send(offered);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      screen.update();
      return screen.ftpMessageBox.getEnabled();
    }));
    EXPECT_EQ(screen.missingDataKind, MenuStateConnectedGame::mdkInstalledFile);
    EXPECT_NE(screen.ftpMessageBox.getText().find(installed), std::string::npos)
        << screen.ftpMessageBox.getText();
    for (const int8_t type : host->drain(150)) EXPECT_NE(type, nmtSynchNetworkGameDataFileGet);
    const GraphicButton &button = screen.ftpMessageBox.getButton(answer);
    screen.mouseClick(button.getX() + 2, button.getY() + 2, 1);
    EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
    EXPECT_EQ(client->getContentReplaceQuestion(), "");
    if (answer == 1) {
      NetworkMessageSynchNetworkGameDataFileCRCCheck next;
      ASSERT_TRUE(host->receive(next, nmtSynchNetworkGameDataFileCRCCheck));
      EXPECT_EQ(next.getFileIndex(), 2u);
    } else {
      NetworkMessageSynchNetworkGameDataFileGet request;
      ASSERT_TRUE(host->receive(request, nmtSynchNetworkGameDataFileGet));
      EXPECT_EQ(request.getFileName(), name);
    }
    EXPECT_EQ(KorvaneTest::readFile(installed), before);
  }
  // The fetch asks the host's transfer port, where nobody listens, for its whole wait; a client
  // that ends stops it, and no fetch outlives the client (or the program, whose logs it uses).
  const int transferPort = host->port() + fileTransferPortOffset;
  NetworkManager::getInstance().end();
  client = nullptr;
  Shared::Platform::ServerSocket transfer(true);
  transfer.bind(transferPort);
  transfer.listen(1);
  EXPECT_FALSE(transfer.hasDataToReadWithWait(1'000'000)) << "a fetch still asks the host";
}

// The host's side of the file service: every client trusted, every file allowed.
class OpenHost : public Shared::Platform::FTPClientValidationInterface {
 public:
  bool isTrustedClient(uint32_t) override { return true; }
  bool isClientAllowedToGetFile(uint32_t, const char *, const char *) override { return true; }
};

// The host's file service over folders of its own, on the port the host's introduction names.
class HostFileService {
 public:
  explicit HostFileService(const std::string &root)
      : server({root + "maps", root + "maps"}, {root + "tilesets", root + "tilesets"},
               {root + "techs", root + "techs"}, false, false, false,
               static_cast<int>(KorvaneTest::HostIntro().ftpPort), 8, &validator, root + "temp") {
    std::filesystem::create_directories(root + "temp");
    server.start();
    EXPECT_TRUE(
        KorvaneTest::eventually([] { return Shared::Platform::ftpFindAccountId("temp") != 0; }));
  }
  ~HostFileService() { server.shutdownAndWait(); }

 private:
  OpenHost validator;
  Shared::PlatformCommon::FTPServerThread server;
};

class ClientLobbyFetchTest : public ClientLobbyUpdateTest {
 protected:
  // The settings a match loaded inside the test's program reads and the tests' file lacks.
  static constexpr std::pair<const char *, const char *> matchKeys[] = {
      {"ConsoleMaxLines", "10"},     {"ConsoleMaxLinesStored", "200"},    {"ConsoleTimeout", "20"},
      {"FogOfWarSmoothing", "true"}, {"FogOfWarSmoothingFrameSkip", "3"}, {"DayTime", "1000"}};

  void SetUp() override {
    ClientLobbyUpdateTest::SetUp();
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    hostRoot = KorvaneTest::scratchDir() + "client-lobby-fetch/" + name + "/";
    std::filesystem::remove_all(hostRoot);
    KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"}});
  }
  void click(const GraphicButton &button) {
    lobby->mouseClick(button.getX() + 2, button.getY() + 2, 1);
  }
  static std::string clientTempFolder() {
    std::string path = getReadWriteDataPath(GameConstants::logsPathKey);
    if (path.empty()) path = Config::getInstance().getString("UserData_Root", "") + "/";
    return path + "temp/";
  }
  // The lobby of a match in progress inside the program, on the duel's settings, past its launch:
  // what follows is the fetch of the host's save and the match's start.
  void launchIntoTheRunningMatch(Program &program, MenuStateConnectedGame *&screen) {
    auto *menu = new MainMenu(&program);
    program.setState(menu);
    KorvaneTest::HostIntro intro;
    intro.gameInProgress = 1;
    connect(intro);
    screen = new MenuStateConnectedGame(&program, menu, 0);
    menu->setState(screen);
    GameSettings settings = twoLanguageSettings();
    settings.setTileset("reedmere");
    settings.setFactionCount(2);
    settings.setFactionTypeName(0, "brinefolk");
    settings.setFactionTypeName(1, "emberkin");
    settings.setStartLocationIndex(1, 1);
    withOwnChecksums(settings);
    client->setGameSettings(&settings);
    screen->setupUIFromGameSettings(client->getGameSettings(), true);
    screen->update();
    // The first content check reseated the other rows' factions; the host's next broadcast puts
    // them back.
    client->setGameSettings(&settings);
    screen->setupUIFromGameSettings(client->getGameSettings(), true);
    screen->update();
    ASSERT_TRUE(screen->buttonPlayNow.getVisible());
    screen->mouseClick(screen->buttonPlayNow.getX() + 2, screen->buttonPlayNow.getY() + 2, 1);
    NetworkMessageLaunch launch;
    ASSERT_TRUE(host->receive(launch, nmtLaunch)) << screen->mainMessageBox.getText();
    NetworkMessageReady ready(0);
    host->send(ready);
  }
  std::string hostRoot;
};

TEST_F(ClientLobbyFetchTest, AMissingMapIsAskedForAgainOnlyLaterAndComesFromTheHostsFileService) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeModelMap(hostRoot + "maps/far_delta.kvq", 2);
  const HostFileService files(hostRoot);
  GameSettings settings = twoLanguageSettings();
  settings.setMap("far_delta");
  settings.setMapCRC(LobbyContentChecksums().file(hostRoot + "maps/far_delta.kvq"));
  connect();
  lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);
  // The mod centre lists the map too: the question offers both sources.
  ModInfo listed;
  listed.name = "far_delta";
  listed.url = "http://127.0.0.1:9/far_delta.7z";
  lobby->modMapInfo["far_delta"] = listed;
  apply(settings);
  MenuStateConnectedGame &screen = *lobby;
  ASSERT_TRUE(screen.ftpMessageBox.getEnabled());
  ASSERT_EQ(screen.ftpMessageBox.getButtonCount(), 3);
  EXPECT_EQ(screen.missingDataKind, MenuStateConnectedGame::mdkMap);

  // "NoDownload": nothing is fetched, and the same map is asked about only after 7 s.
  click(screen.ftpMessageBox.getButton(2));
  EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
  EXPECT_TRUE(screen.downloadProgress.empty());
  clock += 7;
  apply(settings);
  EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
  clock += 1;
  apply(settings);
  ASSERT_TRUE(screen.ftpMessageBox.getEnabled());

  // "GameHost": from the host's file service, announced in every language, a bar while it runs.
  click(screen.ftpMessageBox.getButton(1));
  EXPECT_TRUE(screen.missingMapDownloadInProgress);
  EXPECT_EQ(screen.downloadProgress.count("far_delta"), 1u);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    screen.update();
    return !screen.missingMapDownloadInProgress;
  }));
  const Strings received = texts();
  EXPECT_THAT(received, testing::IsSupersetOf(
                            {"english: Player: Tester is attempting to download the map: far_delta",
                             "deutsch: Spieler: Tester versucht die Karte zu laden: far_delta"}));
  EXPECT_THAT(received, testing::Contains(
                            "english: Player: Tester SUCCESSFULLY downloaded the map: far_delta"));
  EXPECT_TRUE(screen.downloadProgress.empty());
  // Now the map is the host's: no question, no mismatch.
  apply(settings);
  screen.update();
  EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
  EXPECT_EQ(screen.listBoxMap.getSelectedItem(), formatNameForDisplay("far_delta"));
  EXPECT_EQ(screen.lastCheckedCRCMapValue, settings.getMapCRC());
  EXPECT_EQ(screen.labelDataSynchInfo.getText(), "");

  // Cancel with a download running: a fresh worker, and every language is told. The old worker
  // is told by its name, since the new one may take its freed address.
  ASSERT_NE(screen.ftpClientThread, nullptr);
  screen.ftpClientThread->setUniqueID("the worker before the cancel");
  screen.downloadProgress["reedmarsh"] = {10, ""};
  click(screen.buttonCancelDownloads);
  ASSERT_NE(screen.ftpClientThread, nullptr);
  EXPECT_NE(screen.ftpClientThread->getUniqueID(), "the worker before the cancel");
  EXPECT_THAT(texts(), ElementsAre("english: Player: Tester cancelled all file downloads.",
                                   "deutsch: Spieler: Tester hat alle Downloads abgebrochen."));
}

// The running match as the host saves it: the match tool plays the duel on the repository's data
// and writes its save, which comes back by the path it prints.
std::string savedRunningMatch(const std::string &folder, int frames) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // The lobby's own data root must not become the tool's.
  const std::string home = std::getenv("VRELLHOME") != nullptr ? std::getenv("VRELLHOME") : "";
  unsetenv("VRELLHOME");
  KorvaneTest::ChildProcess tool(
      KORVANE_BINARY_DIR "/tools/korvane_match_run",
      {"--data=" + KorvaneTest::contentRoot(),
       "--settings=" + KorvaneTest::fixturePath("match/cpu_duel.kvg"),
       "--frames=" + std::to_string(frames), "--save-at=" + std::to_string(frames)},
      folder + "tool");
  if (!home.empty()) setenv("VRELLHOME", home.c_str(), 1);
  std::filesystem::current_path(before);
  EXPECT_EQ(tool.wait(std::chrono::seconds(120)), 0) << tool.errors();
  const std::string out = tool.output();
  const std::string mark = "saved ";
  const std::size_t at = out.find(mark);
  const std::size_t until = out.find(" at frame " + std::to_string(frames), at);
  if (at == std::string::npos || until == std::string::npos) {
    ADD_FAILURE() << out;
    return "";
  }
  return out.substr(at + mark.size(), until - at - mark.size());
}

TEST_F(ClientLobbyFetchTest, AJoinerFetchesTheRunningMatchFromTheHostsTempAccountAndItLoads) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int savedFrame = 60;
  const std::string saved = savedRunningMatch(hostRoot + "match/", savedFrame);
  ASSERT_FALSE(saved.empty());
  std::filesystem::create_directories(hostRoot + "temp");
  ASSERT_TRUE(Shared::PlatformCommon::compressFileToZip(
      saved, hostRoot + "temp/korvane-saved-server.zip", 9));
  std::filesystem::remove(clientTempFolder() + "korvane-saved-client.xml");
  const HostFileService files(hostRoot);

  // The match loads over the repository's data, where the duel was played, inside a program.
  unsetenv("VRELLHOME");
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  for (const auto &[key, value] : matchKeys) KorvaneTest::overrideGameSettings({{key, value}});
  auto program = std::make_unique<Program>();
  MenuStateConnectedGame *screen = nullptr;
  ASSERT_NO_FATAL_FAILURE(launchIntoTheRunningMatch(*program, screen));
  // The match's start sends its ready word, which the host answers alike.
  std::atomic<bool> matchReady{false};
  struct Joined {
    std::thread thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } hosting{std::thread([&] {
    NetworkMessageReady started;
    if (host->receive(started, nmtReady, true, 60000)) {
      matchReady = true;
      NetworkMessageReady answer(started.getChecksum());
      host->send(answer);
    }
  })};
  // The lobby's last update hands the program to the match, which retires the lobby.
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    if (dynamic_cast<Game *>(program->getState()) != nullptr) return true;
    screen->update();
    return dynamic_cast<Game *>(program->getState()) != nullptr;
  }));
  hosting.thread.join();
  EXPECT_TRUE(matchReady);
  // The archive arrived under its client name in temp/ and was unpacked.
  EXPECT_EQ(KorvaneTest::readFile(clientTempFolder() + "korvane-saved-client.xml"),
            KorvaneTest::readFile(saved));
  EXPECT_TRUE(std::filesystem::exists(clientTempFolder() + "korvane-saved-client.zip"));

  // The match is the host's, resumed at its saved frame with this player in its slot.
  Game &game = *dynamic_cast<Game *>(program->getState());
  EXPECT_FALSE(program->isMessageShowing()) << program->getMsgBox().getText();
  EXPECT_EQ(game.getWorld()->getFrameCount(), savedFrame);
  EXPECT_EQ(game.getWorld()->getThisFactionIndex(), 0);
  EXPECT_TRUE(client->isConnected());
  program.reset();
  MainMenu::releaseRetired();
  for (const auto &[key, value] : matchKeys) KorvaneTest::overrideGameSettings({{key, ""}});
}

// The host's save, damaged so that it reads but its world cannot be restored, reaches the joiner
// as a good one does: the failed match is dropped, and the player is back in a menu with the
// error's text, without its trace, in the program's box.
TEST_F(ClientLobbyFetchTest, ADamagedSaveFromTheHostLeavesTheJoinerInAMenuWithTheError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string saved = savedRunningMatch(hostRoot + "match/", 60);
  ASSERT_FALSE(saved.empty());
  const std::string save = KorvaneTest::readFile(saved);
  const std::vector<KorvaneTest::DamagedSave> cases = KorvaneTest::damagedDuelSaves(save);
  std::filesystem::create_directories(hostRoot + "temp");
  unsetenv("VRELLHOME");
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  for (const auto &[key, value] : matchKeys) KorvaneTest::overrideGameSettings({{key, value}});
  for (const KorvaneTest::DamagedSave &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, save);
    const std::string damaged =
        KorvaneTest::writeFile(hostRoot + "match/" + c.name + ".xml", c.text);
    ASSERT_TRUE(Shared::PlatformCommon::compressFileToZip(
        damaged, hostRoot + "temp/korvane-saved-server.zip", 9));
    std::filesystem::remove(clientTempFolder() + "korvane-saved-client.xml");
    std::filesystem::remove(clientTempFolder() + "korvane-saved-client.zip");
    const HostFileService files(hostRoot);

    auto program = std::make_unique<Program>();
    MenuStateConnectedGame *screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(launchIntoTheRunningMatch(*program, screen));
    // The lobby's update that hands over the match retires it: it is not updated after that.
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      if (program->isMessageShowing() || dynamic_cast<Game *>(program->getState()) != nullptr) {
        return true;
      }
      screen->update();
      return program->isMessageShowing() || dynamic_cast<Game *>(program->getState()) != nullptr;
    }));
    EXPECT_EQ(KorvaneTest::readFile(clientTempFolder() + "korvane-saved-client.xml"), c.text)
        << "the damaged save is the one fetched";
    ASSERT_NE(dynamic_cast<MainMenu *>(program->getState()), nullptr) << "no match is kept";
    ASSERT_TRUE(program->isMessageShowing());
    const std::string text = program->getMsgBox().getText();
    EXPECT_THAT(text, testing::HasSubstr(c.error));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("Stack Trace")));
    program.reset();
    MainMenu::releaseRetired();
    NetworkManager::getInstance().end();
    host.reset();
  }
  for (const auto &[key, value] : matchKeys) KorvaneTest::overrideGameSettings({{key, ""}});
}

TEST_F(ClientLobbyFetchTest, CancellingTheRunningMatchsFetchLeavesTheHost) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A file service that takes the connection and never answers: the fetch stays pending.
  const KorvaneTest::ScriptedHost silentFiles(static_cast<int>(KorvaneTest::HostIntro().ftpPort));
  KorvaneTest::HostIntro intro;
  intro.gameInProgress = 1;
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings(), intro);
  screen.update();
  click(screen.buttonPlayNow);
  NetworkMessageReady ready(0);
  host->send(ready);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    screen.update();
    return screen.savedGameDownloadInProgress;
  }));
  EXPECT_EQ(screen.downloadProgress.count("korvane-saved-server.zip"), 1u);
  click(screen.buttonCancelDownloads);
  EXPECT_FALSE(client->isConnected());
  screen.update();
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "join menu");
}

TEST_F(ClientLobbyUpdateTest, ALateJoinerMayTakeAComputerSlotAndStartsOnlyWithTheHostsContent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::HostIntro intro;
  intro.gameInProgress = 1;
  MenuStateConnectedGame &screen = openWith(twoLanguageSettings(), intro);
  screen.update();
  SwitchSetupRequest request;
  ASSERT_TRUE(host->receive(request, nmtSwitchSetupRequest));
  ASSERT_EQ(request.getSwitchFlags(), 16) << "the name of the lobby's opening";
  // Row 3 holds a computer player: a match in progress lets the newcomer take it.
  const GraphicButton &grab = screen.grabSlotButton[3];
  screen.mouseClick(grab.getX() + 2, grab.getY() + 2, 1);
  ASSERT_TRUE(host->receive(request, nmtSwitchSetupRequest));
  EXPECT_EQ(request.getCurrentFactionIndex(), 0);
  EXPECT_EQ(request.getToFactionIndex(), 3);

  // Content of another checksum refuses the start; content not found here (0) does not.
  const struct {
    uint32_t ownTech;
    bool refused;
  } cases[] = {{screen.lastCheckedCRCTechtreeValue + 1, true}, {0, false}};
  for (const auto &c : cases) {
    screen.lastCheckedCRCTechtreeValue = c.ownTech;
    screen.mainMessageBox.setEnabled(false);
    screen.mouseClick(screen.buttonPlayNow.getX() + 2, screen.buttonPlayNow.getY() + 2, 1);
    EXPECT_EQ(screen.mainMessageBox.getEnabled(), c.refused) << c.ownTech;
    if (c.refused) {
      EXPECT_EQ(screen.mainMessageBox.getHeader(), "Data Mismatch Error");
    }
    NetworkMessageLaunch launch;
    EXPECT_EQ(host->receive(launch, nmtLaunch, true, 300), !c.refused) << c.ownTech;
  }
}

// The lobby's client seated at slot 1 of the project's own host.
class ClientLobbyClicksTest : public ClientLobbyUpdateTest {
 protected:
  void SetUp() override {
    ClientLobbyUpdateTest::SetUp();
    port = firstPort() + 10 * portBlock++;
    // The host's ports, its file service off; the lobby content stays the data root.
    KorvaneTest::registeredGameSettings().setString("PortServer", std::to_string(port), true);
    KorvaneTest::registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9),
                                                    true);
    KorvaneTest::overrideGameSettings({{"EnableFTPServer", "false"}, {"ServerIp", "127.0.0.1"}});
    server = std::make_unique<ServerInterface>(false);
  }
  void TearDown() override {
    lobby.reset();
    NetworkManager::getInstance().end();
    server.reset();
    ClientLobbyUpdateTest::TearDown();
  }

  // Slot 0 the host, 1 this player, 2 a free network slot, 3 a computer.
  static GameSettings seatedSettings() {
    GameSettings settings = LobbySeats::estuarySettings({ctHuman, ctNetwork, ctNetwork, ctCpu}, 1);
    const char *names[] = {"Host", "Tester", "???", "AI1"};
    for (uint32_t i = 0; i < 4; ++i) {
      settings.setNetworkPlayerName(i, names[i]);
      settings.setNetworkPlayerLanguages(i, "english");
    }
    withOwnChecksums(settings);
    return settings;
  }

  MenuStateConnectedGame &openSeated() {
    server->addSlot(1);
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      server->update();
      client->updateLobby();
      return client->getIntroDone() && server->getSlot(1) != nullptr &&
             server->getSlot(1)->getGotIntro();
    }));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
    lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);
    apply(seatedSettings());
    return *lobby;
  }

  // The request the host holds for slot 1 once its update read one, taken from it.
  std::unique_ptr<SwitchSetupRequest> hostRequest(int waitMilliseconds = 2000) {
    std::unique_ptr<SwitchSetupRequest> taken;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    do {
      server->update();
      if (SwitchSetupRequest *held = server->getSwitchSetupRequest(1); held != nullptr) {
        taken.reset(held);
        server->setSwitchSetupRequest(1, nullptr);
        break;
      }
      Shared::Platform::sleep(5);
    } while (std::chrono::steady_clock::now() < end);
    return taken;
  }

  int port = 0;
  std::unique_ptr<ServerInterface> server;
};

TEST_F(ClientLobbyClicksTest, OwnRowClicksBecomeTheRequestsTheHostReceives) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openSeated();
  const auto left = [](GraphicComponent &widget) {
    return std::make_pair(widget.getX() + 2, widget.getY() + 2);
  };
  const auto right = [](GraphicComponent &widget) {
    return std::make_pair(widget.getX() + widget.getW() - 2, widget.getY() + 2);
  };
  const auto at = [](GraphicComponent &widget) {
    return std::make_pair(widget.getX() + 2, widget.getY() + 2);
  };
  const std::string faction = screen.listBoxFactions[1].getSelectedItem();
  ASSERT_EQ(faction, formatNameForDisplay("emberkin"));
  const struct {
    const char *what;
    std::pair<int, int> click;
    bool sent;
    std::string faction;
    int to, team, status, flags;
  } cases[] = {
      {"own faction list: the next faction, with the pending name flag",
       right(screen.listBoxFactions[1]), true, formatNameForDisplay("reefguard"), -1, 1, 1, 16},
      {"own team list", right(screen.listBoxTeams[1]), true, formatNameForDisplay("reefguard"), -1,
       2, 1, 0},
      {"another row's faction list", right(screen.listBoxFactions[0]), false, "", 0, 0, 0, 0},
      {"another row's team list", left(screen.listBoxTeams[3]), false, "", 0, 0, 0, 0},
      {"'>' on the named slot", at(screen.grabSlotButton[0]), false, "", 0, 0, 0, 0},
      {"'>' on a computer slot, not joining a running match", at(screen.grabSlotButton[3]), false,
       "", 0, 0, 0, 0},
      {"readiness: be right back", right(screen.listBoxPlayerStatus), true,
       formatNameForDisplay("reefguard"), -1, 2, 2, 0},
      {"readiness: ready", right(screen.listBoxPlayerStatus), true,
       formatNameForDisplay("reefguard"), -1, 2, 3, 0},
      {"'>' on the free network slot", at(screen.grabSlotButton[2]), true,
       formatNameForDisplay("reefguard"), 2, 2, 3, 0},
  };
  for (const auto &c : cases) {
    screen.mouseClick(c.click.first, c.click.second, 1);
    const std::unique_ptr<SwitchSetupRequest> request = hostRequest(c.sent ? 2000 : 300);
    ASSERT_EQ(request != nullptr, c.sent) << c.what;
    if (!c.sent) continue;
    EXPECT_EQ(request->getSelectedFactionName(), c.faction) << c.what;
    EXPECT_EQ(request->getCurrentFactionIndex(), 1) << c.what;
    EXPECT_EQ(request->getToFactionIndex(), c.to) << c.what;
    EXPECT_EQ(request->getToTeam(), c.team) << c.what;
    EXPECT_EQ(request->getNetworkPlayerName(), "Tester") << c.what;
    EXPECT_EQ(request->getNetworkPlayerStatus(), c.status) << c.what;
    EXPECT_EQ(request->getSwitchFlags(), c.flags) << c.what;
    EXPECT_EQ(request->getLanguage(), "english") << c.what;
    // The client keeps the player's choice until the host broadcasts again.
    EXPECT_FALSE(client->getGameSettingsReceived()) << c.what;
  }
  // Taking the slot empties both name labels until the host's next settings.
  EXPECT_EQ(screen.labelPlayerNames[1].getText(), "");
  EXPECT_EQ(screen.labelPlayerNames[2].getText(), "");
  // The readiness colour: green, no longer lit.
  EXPECT_EQ(screen.listBoxPlayerStatus.getTextColor(), Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
  EXPECT_FALSE(screen.listBoxPlayerStatus.getLighted());
}

// The key state the lobby reads is the event pump's: SDL's dummy video driver gives it a queue.
class ClientLobbyLetterJumpTest : public ClientLobbyClicksTest {
 protected:
  void SetUp() override {
    ClientLobbyClicksTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    // The pump's key state outlives the test: the next one must not find Shift held.
    press(SDLK_UNKNOWN, 0, KMOD_NONE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ClientLobbyClicksTest::TearDown();
  }
  static void press(SDLKey sym, Uint16 unicode, SDLMod mod) {
    SDL_SetModState(mod);
    SDL_Event event = KorvaneTest::sdlKeyEvent(sym, unicode);
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
    ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  }
};

TEST_F(ClientLobbyLetterJumpTest, ShiftAndALetterStepTheOwnFactionToTheNextOfThatInitial) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openSeated();
  GraphicListBox &factions = screen.listBoxFactions[1];
  ASSERT_EQ(factions.getItemCount(), 4) << "Brinefolk, Emberkin, Reefguard, *Random*";
  ASSERT_EQ(factions.getSelectedItem(), formatNameForDisplay("emberkin"));
  const GraphicButton &previous = factions.getButton1();
  const GraphicButton &next = factions.getButton2();
  const struct {
    const char *what;
    SDLKey key;
    Uint16 unicode;
    SDLMod mod;
    const GraphicButton &arrow;
    const char *faction;
  } cases[] = {
      {"a letter without Shift steps one", SDLK_b, 'b', KMOD_NONE, next, "reefguard"},
      {"Shift+E forwards past the end", SDLK_e, 'E', KMOD_LSHIFT, next, "emberkin"},
      {"Shift+B forwards, wrapping to the start", SDLK_b, 'B', KMOD_RSHIFT, next, "brinefolk"},
      {"Shift+R backwards, wrapping past *Random*", SDLK_r, 'R', KMOD_LSHIFT, previous,
       "reefguard"},
      {"Shift+Z matches nothing and steps one", SDLK_z, 'Z', KMOD_LSHIFT, previous, "emberkin"},
  };
  for (const auto &c : cases) {
    press(c.key, c.unicode, c.mod);
    screen.mouseClick(c.arrow.getX() + 2, c.arrow.getY() + 2, 1);
    const std::unique_ptr<SwitchSetupRequest> request = hostRequest();
    ASSERT_NE(request, nullptr) << c.what;
    EXPECT_EQ(request->getSelectedFactionName(), formatNameForDisplay(c.faction)) << c.what;
    EXPECT_EQ(request->getCurrentFactionIndex(), 1) << c.what;
    EXPECT_EQ(request->getToFactionIndex(), -1) << c.what;
  }
}

TEST_F(ClientLobbyClicksTest, AnEditedNameGoesToTheHostInOneRequestAndDisconnectLeaves) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openSeated();
  // The pending name of the lobby's opening goes out with the first update.
  screen.update();
  std::unique_ptr<SwitchSetupRequest> request = hostRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->getSwitchFlags(), 16);

  GraphicLabel &name = screen.labelPlayerNames[1];
  screen.mouseClick(name.getX() + 2, name.getY() + 2, 1);
  ASSERT_EQ(screen.activeEditLabel, &name);
  SDL_KeyboardEvent key{};
  key.keysym.sym = SDLK_z;
  key.keysym.unicode = 'z';
  screen.keyPress(key);
  screen.update();
  screen.update();
  request = hostRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->getSwitchFlags(), 16);
  EXPECT_EQ(request->getSelectedFactionName(), "");
  EXPECT_EQ(request->getToFactionIndex(), -1);
  EXPECT_EQ(request->getToTeam(), -1);
  EXPECT_EQ(request->getNetworkPlayerName(), "Testerz");
  EXPECT_EQ(hostRequest(300), nullptr);

  screen.mouseClick(screen.buttonDisconnect.getX() + 2, screen.buttonDisconnect.getY() + 2, 1);
  EXPECT_EQ(NetworkManager::getInstance().getClientInterface(false), nullptr);
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "join menu");
  EXPECT_TRUE(KorvaneTest::eventually([&] {
    server->update();
    return !server->isClientConnected(1);
  }));
}

}  // namespace
