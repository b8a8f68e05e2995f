// The client lobby's downloads, mod lists and leaving over a data root of its own, its client
// connected to a scripted host on loopback: the download thread's events as the thread raises
// them, the mod lists from the project's master server, and what the host hears.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/renderer.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "platform/common/compression_tool.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/posix/ftp_server/ftp_engine.h"
#include "platform/posix/miniftpserver.h"
#include "platform/sdl/runtime_flags.h"
#include "support/child_network_namespace.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/fake_renderer.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "util/system_flags.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/menu/lan_host_process.h"
#include "world/map.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::LobbyContent;
using KorvaneTest::requestTargets;
using KorvaneTest::ScriptedHost;
using Shared::PlatformCommon::FTPClientEventKind;
using Shared::PlatformCommon::FTPClientProgress;
using Shared::PlatformCommon::FTPClientResultKind;
using testing::ElementsAre;
using testing::IsEmpty;
using Strings = std::vector<std::string>;

// Adds nothing to Renderer but a default constructor that passes the StandIn argument, so the
// fixture can hold one as a plain member and install it with replaceInstance().
class SilentRenderer : public Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

// The result of every simulated event that does not fail. progress() passes it too, because the
// callback takes a result with each kind of event.
const Shared::PlatformCommon::FTPClientResult success(FTPClientResultKind::Success, "");

// Newest first.
Strings consoleTexts(const MenuStateConnectedGame &screen) {
  Strings texts;
  for (int i = 0; i < screen.getConsole()->getLineCount(); ++i) {
    texts.push_back(screen.getConsole()->getLine(i).text);
  }
  return texts;
}

// The host's file service in a process of its own: the test program again, started with this
// variable naming the host's folder, serves it until the folder holds "stop".
constexpr const char *fileServiceRootVariable = "KORVANE_FILE_SERVICE_ROOT";

// The variable's presence decides, not its value. The child inherits it, and FileServiceProcess
// unsets it right after the start, so the parent goes on answering false.
bool inFileServiceRole() {
  return std::getenv(fileServiceRootVariable) != nullptr;
}

// The host's side of the file service: every client trusted, every file allowed.
class OpenHost : public Shared::Platform::FTPClientValidationInterface {
 public:
  bool isTrustedClient(uint32_t) override { return true; }
  bool isClientAllowedToGetFile(uint32_t, const char *, const char *) override { return true; }
};

// The body of the child process: it serves the folders, says so with a "ready" file and blocks
// until "stop" appears. hostRoot must end in a slash, since the names are appended directly.
void serveHostFolders(const std::string &hostRoot) {
  // Declared before the server, which keeps a pointer to it, so it is destroyed after the server.
  OpenHost validator;
  // This host has one folder per kind of content, so the same path fills both places of each pair.
  Shared::PlatformCommon::FTPServerThread server(
      {hostRoot + "maps", hostRoot + "maps"}, {hostRoot + "tilesets", hostRoot + "tilesets"},
      {hostRoot + "techs", hostRoot + "techs"}, false, false, false,
      static_cast<int>(KorvaneTest::HostIntro().ftpPort), 8, &validator, hostRoot + "temp");
  server.start();
  // "ready" is written once the account "temp" can be found, so the client does not connect to a
  // service that has no accounts yet. If the account never shows up, the file is missing and the
  // parent's ready() turns false.
  if (KorvaneTest::eventually([] { return Shared::Platform::ftpFindAccountId("temp") != 0; })) {
    KorvaneTest::writeFile(hostRoot + "ready", "");
  }
  // 1200 waits of 100 ms make about two minutes. A child whose parent ended without writing "stop"
  // still exits by itself.
  for (int i = 0; i < 1200 && !std::filesystem::exists(hostRoot + "stop"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  server.shutdownAndWait();
}

// Runs serveHostFolders() in a second process and talks to it through files in the host's folder:
// the child writes "ready", this side writes "stop".
class FileServiceProcess {
 public:
  // The filter names the running test, so the child runs that one test again. The test's body must
  // therefore look at inFileServiceRole() before anything else and serve in place of testing.
  explicit FileServiceProcess(const std::string &hostRoot) : root(hostRoot) {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    // The child takes its environment from this process at the start, so the variables are needed
    // just around it. Left set, they would make inFileServiceRole() true here, and TearDown()
    // would skip its cleanup.
    setenv(fileServiceRootVariable, root.c_str(), 1);
    // The mark of a program already inside its network: the service stays in this one.
    setenv("KORVANE_TEST_OWN_NETWORK", "1", 1);
    process = std::make_unique<KorvaneTest::ChildProcess>(
        "/proc/self/exe",
        std::vector<std::string>{std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                 info->name()},
        root + "service");
    unsetenv(fileServiceRootVariable);
    unsetenv("KORVANE_TEST_OWN_NETWORK");
  }
  // The child looks for "stop" every 100 ms, so it normally ends well within the 30 seconds. The
  // folder must still exist at this point.
  ~FileServiceProcess() {
    KorvaneTest::writeFile(root + "stop", "");
    process->wait(std::chrono::seconds(30));
  }
  // Polls for the child's file; false means that the service did not come up in time, and log()
  // then holds what the child printed.
  bool ready() const {
    return KorvaneTest::eventually([&] { return std::filesystem::exists(root + "ready"); });
  }
  std::string log() const { return process->output() + process->errors(); }

 private:
  std::string root;
  std::unique_ptr<KorvaneTest::ChildProcess> process;
};

// Holds both ends of a lobby connection. A test sets its own settings and files first, then calls
// open(), drives the lobby directly and reads with texts() what the host heard. Worker events
// become visible in the lobby's fields only after applyWorkerEffects() or update().
class ClientLobbyDownloadsTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    // The serving child needs the registered settings but no lobby, renderer or content.
    // TearDown() returns at the same condition, so nothing is undone that was not set up.
    if (inFileServiceRole()) return;
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    // File transfer is off by default. A test that needs the lobby's download thread sets
    // EnableFTPXfer to "true" before open(), because the thread is expected as soon as the lobby
    // is built.
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Tester"},
                                       {"EnableFTPXfer", "false"},
                                       {"EnableNetworkCpu", "false"},
                                       {"EnableNewThreadManager", "false"}});
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Lang::getInstance().loadLanguage("english", false);
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name is part of the path, so files that one test downloads or damages are not
    // found by another.
    folder = KorvaneTest::scratchDir() + "client-downloads/" + name + "/";
    content = KorvaneTest::writeLobbyContent(folder + "content/");
    KorvaneTest::writeFile(
        content.dataRoot + "data/core/menu/menu.xml",
        "<?xml version=\"1.0\"?>\n<menu>\n<camera>"
        "<connected-game-position x=\"8\" y=\"6\" z=\"16\"/>"
        "<connected-game-rotation x=\"16\" y=\"26\" z=\"0\"/></camera>\n</menu>\n");
    // Notices are checked in English and German, so both language files must lie in the data root
    // that useLobbyContent() switches to.
    for (const char *language : {"english", "deutsch"}) {
      const std::string file = std::string("data/lang/") + language + ".lng";
      KorvaneTest::writeFile(content.dataRoot + file,
                             KorvaneTest::readFile(KorvaneTest::contentRoot() + file));
    }
    KorvaneTest::useLobbyContent(content);
    // A static field: without the clearing, a test could pass on the screen name that an earlier
    // one left behind.
    MenuStateConnectedGame::lastReturnScreen.clear();
  }
  // Takes things down in the reverse order of their use: the lobby first, since it works over the
  // network interface, then the manager that owns the interface, then the host at the other end.
  void TearDown() override {
    if (inFileServiceRole()) return;
    lobby.reset();
    NetworkManager::getInstance().end();
    host.reset();
    KorvaneTest::restoreLobbyContent();
    // Masterserver and PlayerId are set by single tests but emptied here for all of them, so a
    // test that stops early at an ASSERT leaves nothing to the next.
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"EnableFTPXfer", ""},
                                       {"EnableNetworkCpu", ""},
                                       {"EnableNewThreadManager", ""},
                                       {"Masterserver", ""},
                                       {"PlayerId", ""}});
    // The renderer is a member of the fixture, so the global pointer to it has to go before the
    // fixture does.
    Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    KorvaneTest::setPathCache("data", "");
  }

  // Brings a client through the introduction and hands it to the network manager. One thread plays
  // both ends with the scripted host, so the steps must alternate in just this order.
  void connect() {
    // The unique_ptr is moved to the network manager at the end. The raw pointer stays behind for
    // the tests and is valid until NetworkManager's end().
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    if (realHostPort != 0) {
      // A real host introduces itself.
      client->connect(Shared::Platform::IpAddress(realHostAddress.c_str()), realHostPort);
    } else {
      host = std::make_unique<ScriptedHost>();
      const int port = host->port();
      // The client connects before the host accepts: both run on this thread, and accept() needs a
      // connection to take.
      client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
      ASSERT_TRUE(host->accept());
      host->introduce(KorvaneTest::HostIntro());
    }
    // The introduction is handled inside updateLobby(), so the wait has to keep calling it;
    // waiting alone would change nothing.
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    // The client's answer is read off the scripted connection here, which leaves the later
    // receiving of texts to start behind it. A real host reads the answer itself.
    if (realHostPort == 0) {
      NetworkMessageIntro answer;
      ASSERT_TRUE(host->receive(answer, nmtIntro, false));
    }
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
  }
  // Connected and opened, the client's settings holding these languages.
  MenuStateConnectedGame &open(const Strings &languages = {"english"}, int returnMenu = 0) {
    connect();
    settings.setMap("split_estuary");
    settings.setTileset("reedmarsh");
    settings.setTech("tideforge");
    settings.setFactionCount(2);
    // Both slots are network players. The languages below go by player index and not by slot, so a
    // third language such as "klingon" gets index 2 although there are two factions.
    for (uint32_t i = 0; i < 2; ++i) {
      settings.setFactionControl(i, ctNetwork);
      settings.setFactionTypeName(i, "emberkin");
    }
    for (std::size_t i = 0; i < languages.size(); ++i) {
      settings.setNetworkPlayerLanguages(static_cast<uint32_t>(i), languages[i]);
    }
    // The settings are in place before the lobby is built, so that its constructor already finds a
    // map, a tileset, a tech tree and the players' languages.
    client->setGameSettings(&settings);
    // returnMenu picks the screen that leaving opens: with 0 the tests expect "join menu", with 1
    // "server list".
    lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, returnMenu);
    // The mod catalogue's thread posts its console lines when it ends. Taken in here, they come
    // before whatever a test does, not between its steps when the thread is late.
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      // The quit status is read before the effects are applied. A thread that ends between the two
      // lines costs one more round; in the other order its lines could stay behind and turn up in
      // the middle of a test. A null thread counts as ended.
      const bool ended = lobby->modListThread == nullptr || lobby->modListThread->getQuitStatus();
      lobby->applyWorkerEffects();
      return ended;
    }));
    return *lobby;
  }

  // The texts the host received within the wait, in order, each with its language.
  Strings texts(int waitMilliseconds = 300) { return host->receiveTexts(waitMilliseconds); }

  // Plays one event of the download thread: the item's name with "/part" added is the current
  // file. The record lives on this stack frame and is gone when the call returns, while the
  // effects are applied later.
  void progress(const std::string &item, double now, double total) {
    FTPClientProgress record;
    record.downloadNow = now;
    record.downloadTotal = total;
    record.currentFilename = item + "/part";
    lobby->FTPClient_CallbackEvent(item, FTPClientEventKind::DownloadProgress, success, &record);
  }

  // The folder in which the tests place and look for saved games. If no logs path is set, the user
  // data root takes its place: a root of "/u" gives "/u/temp/".
  static std::string tempFolder() {
    std::string path = getReadWriteDataPath(GameConstants::logsPathKey);
    if (path.empty()) path = Config::getInstance().getString("UserData_Root", "") + "/";
    return path + "temp/";
  }

  SilentRenderer renderer;
  LobbyContent content;
  std::string folder;
  GameSettings settings;
  // Null while a real host is joined, so texts() may be called with the scripted host only.
  std::unique_ptr<ScriptedHost> host;
  ClientInterface *client = nullptr;  // the network manager's
  std::unique_ptr<MenuStateConnectedGame> lobby;
  // Set to join the built program as the host in place of the scripted one.
  std::string realHostAddress;
  // Zero selects the scripted host. Any other value must be set together with the address before
  // open(), as connect() reads both.
  int realHostPort = 0;
};

// The share is cut, not rounded: 2 of 3 is 66.67 and gives 66, and 99.9 of 100 gives 99, so 100
// appears only for a finished transfer. A total of 0 gives 0, even with 50 already loaded.
TEST(ClientLobbyDownloadPercent, IsTheWholePartOfTheShareAndZeroWithoutATotal) {
  const struct {
    double now, total;
    int percent;
  } cases[] = {{0, 0, 0}, {50, 0, 0}, {1, 3, 33}, {2, 3, 66}, {99.9, 100, 99}, {100, 100, 100}};
  for (const auto &c : cases) {
    FTPClientProgress record;
    record.downloadNow = c.now;
    record.downloadTotal = c.total;
    EXPECT_EQ(MenuStateConnectedGame::downloadPercent(record), c.percent)
        << c.now << "/" << c.total;
  }
}

// A notice goes out when the percentage enters a higher quarter than the one remembered for the
// item, once for each language among the players.
TEST_F(ClientLobbyDownloadsTest, ProgressIsToldOncePerCrossedQuarterInEveryLanguage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = open({"english", "deutsch"});
  // The pair holds the last percentage and the current file. Starting at 0, it gives the first
  // event something to be compared with.
  screen.downloadProgress["reedmarsh"] = {0, ""};
  // 10 stays in the first quarter and is silent, 30 passes 25 and is told, 40 is in the same
  // quarter as 30, 60 passes 50 and 100 passes 75. That makes three notices in two languages, six
  // texts.
  for (double now : {10, 30, 40, 60, 100}) progress("reedmarsh", now, 100);
  // No total gives 0 %; an empty item name is never told.
  progress("reedmarsh", 50, 0);
  progress("", 100, 100);
  screen.applyWorkerEffects();
  EXPECT_THAT(texts(),
              ElementsAre("english: Player: Tester download progress for [reedmarsh] is 30 %",
                          "deutsch: Spieler: Tester Fortschritt für [reedmarsh] ist 30 %",
                          "english: Player: Tester download progress for [reedmarsh] is 60 %",
                          "deutsch: Spieler: Tester Fortschritt für [reedmarsh] ist 60 %",
                          "english: Player: Tester download progress for [reedmarsh] is 100 %",
                          "deutsch: Spieler: Tester Fortschritt für [reedmarsh] ist 100 %"));
  // The entry stands at 0 and not at 100: the event without a total was stored although it was not
  // told. The event with the empty name left the entry alone.
  EXPECT_EQ(screen.downloadProgress.at("reedmarsh"),
            std::make_pair(0, std::string("reedmarsh/part")));

  // Without an entry every event compares with 0: each at a quarter or more is told.
  progress("ghost", 10, 100);
  // Here 30 and 40 are both told, though they share a quarter, because no earlier percentage is
  // kept to compare with. The 10 above is below the first quarter.
  progress("ghost", 30, 100);
  progress("ghost", 40, 100);
  screen.applyWorkerEffects();
  EXPECT_THAT(texts(), ElementsAre("english: Player: Tester download progress for [ghost] is 30 %",
                                   "deutsch: Spieler: Tester Fortschritt für [ghost] ist 30 %",
                                   "english: Player: Tester download progress for [ghost] is 40 %",
                                   "deutsch: Spieler: Tester Fortschritt für [ghost] ist 40 %"));
  // A progress event updates an entry that exists but does not create one.
  EXPECT_EQ(screen.downloadProgress.count("ghost"), 0u);
}

TEST_F(ClientLobbyDownloadsTest, AFailureTellsEveryLanguageThenWarnsOfTheHostAndShowsCurlsText) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = open({"english", "deutsch"});
  screen.missingTilesetDownloadInProgress = true;
  screen.downloadProgress["fenland"] = {40, "x"};
  // Called on the test's own thread in place of the download thread. The callback just queues its
  // work, so the flag must still be set afterwards.
  screen.FTPClient_CallbackEvent(
      "fenland", FTPClientEventKind::Tileset,
      {FTPClientResultKind::HostNotAccepting, "Couldn't connect to server"}, nullptr);
  // Posted, not yet applied: the lobby's fields belong to the main thread.
  EXPECT_TRUE(screen.missingTilesetDownloadInProgress);
  screen.applyWorkerEffects();
  EXPECT_FALSE(screen.missingTilesetDownloadInProgress);
  // A failed download loses its progress entry too, even at 40 %.
  EXPECT_EQ(screen.downloadProgress.count("fenland"), 0u);
  const Strings received = texts();
  // Two languages with two texts each: the failure, then the warning. They come grouped by
  // language, so the German pair starts at index 2.
  ASSERT_EQ(received.size(), 4u);
  // Only the beginning is compared, because the curl version that follows depends on the machine.
  EXPECT_THAT(received[0], testing::StartsWith(
                               "english: Player: Tester FAILED to download the tileset: [fenland] "
                               "using CURL version ["));
  EXPECT_EQ(received[1], "english: *Warning* the host is not accepting data connections.");
  EXPECT_THAT(received[2], testing::StartsWith("deutsch: Spieler: Tester konnte das Tileset"));
  EXPECT_EQ(received[3], "deutsch: *Warnung* der Host nimmt keine Datenverbindungen an.");
  // consoleTexts() puts the newest line first, so front() is the line added last: curl's own
  // message, untranslated.
  EXPECT_EQ(consoleTexts(screen).front(), "Couldn't connect to server");

  // Any other failure warns of nothing more.
  screen.FTPClient_CallbackEvent("duel_strait", FTPClientEventKind::Map,
                                 {FTPClientResultKind::PartialFail, "Transferred a partial file"},
                                 nullptr);
  screen.applyWorkerEffects();
  // One failure text for each of the two languages. HostNotAccepting is the kind that adds a
  // warning; PartialFail does not.
  EXPECT_EQ(texts().size(), 2u);
}

// The lobby caches the checksum of the content it last compared with the host. A download of that
// same name makes the cached value stale, while other downloads must leave it alone.
TEST_F(ClientLobbyDownloadsTest, ASuccessRecomputesOnlyTheComparedChecksumAndRefreshesTheLists) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = open();
  // The values 1 and 7 are markers, not real checksums. A marker that is still there shows that
  // nothing was recomputed; one that has changed shows that it was.
  screen.lastCheckedCRCMapName = "split_estuary";
  screen.lastCheckedCRCMapValue = 1;
  screen.lastCheckedCRCTechtreeName = "tideforge";
  screen.lastCheckedCRCTechtreeValue = 1;
  screen.lastCheckedCRCTilesetName = "reedmarsh";
  screen.lastCheckedCRCTilesetValue = 7;
  // A map of another name changes no checksum.
  screen.missingMapDownloadInProgress = true;
  screen.FTPClient_CallbackEvent("duel_strait", FTPClientEventKind::Map, success, nullptr);
  screen.applyWorkerEffects();
  // The download still counts as finished although its map is not the compared one, and it is
  // announced like the others in the list at the end.
  EXPECT_FALSE(screen.missingMapDownloadInProgress);
  EXPECT_EQ(screen.lastCheckedCRCMapValue, 1u);

  screen.FTPClient_CallbackEvent("split_estuary", FTPClientEventKind::Map, success, nullptr);
  screen.applyWorkerEffects();
  Shared::Util::Checksum mapSum;
  // The expected value is computed here from the map file itself, independently of the lobby.
  mapSum.addFile(Map::getMapPath("split_estuary", "", true));
  EXPECT_EQ(screen.lastCheckedCRCMapValue, mapSum.getSum());

  // The downloaded tech tree lands in the user's folder: listed and checksummed afresh.
  const std::vector<std::string> techFolders = Config::getInstance().getPathListForType(dfTechs);
  KorvaneTest::writeFile(techFolders.back() + "/tideforge/tideforge.xml", "<tech-tree new=\"1\"/>");
  KorvaneTest::writeFile(techFolders.back() + "/salt_works/salt_works.xml", "<tech-tree/>");
  screen.FTPClient_CallbackEvent("tideforge", FTPClientEventKind::Techtree, success, nullptr);
  screen.applyWorkerEffects();
  // The sum runs over all tech folders, not just the one with the new file, so the data root's
  // copy of the tech tree counts as well.
  EXPECT_EQ(screen.lastCheckedCRCTechtreeValue,
            Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
                techFolders, "/tideforge/*", ".xml", nullptr, true));
  // Makes sure that the expected sum is not by chance the marker 1, which would let the comparison
  // above pass without any recomputing.
  EXPECT_NE(screen.lastCheckedCRCTechtreeValue, 1u);
  EXPECT_THAT(screen.techTreeFiles, testing::Contains("salt_works"));
  // The list box shows a display form of the name, "Salt Works" for "salt_works", while
  // techTreeFiles keeps the folder's name.
  EXPECT_THAT(screen.listBoxTechTree.getItems(), testing::Contains("Salt Works"));
  // No tileset event was raised, so the tileset's marker has to survive both the map and the tech
  // tree downloads.
  EXPECT_EQ(screen.lastCheckedCRCTilesetValue, 7u);
  EXPECT_THAT(texts(),
              ElementsAre("english: Player: Tester SUCCESSFULLY downloaded the map: duel_strait",
                          "english: Player: Tester SUCCESSFULLY downloaded the map: split_estuary",
                          "english: Player: Tester SUCCESSFULLY downloaded the tech tree: "
                          "tideforge"));
}

TEST_F(ClientLobbyDownloadsTest, AJoinedMatchIsReadyOnlyOnceItsSavedGameUnpacked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = open();
  const std::string temp = tempFolder();
  // The packed file is called saved.xml, yet the unpacked one is looked for as
  // korvane-saved-client.xml: the result takes its name from the archive, not from the entry in
  // it.
  const std::string saved = KorvaneTest::writeFile(temp + "saved.xml", "<saved-game turn=\"9\"/>");
  ASSERT_TRUE(
      Shared::PlatformCommon::compressFileToZip(saved, temp + "korvane-saved-client.zip", 9));
  screen.savedGameDownloadInProgress = true;
  // The entry carries the server's file name while the event names the client's. The map must be
  // empty afterwards, so the removal cannot rest on the event's name alone.
  screen.downloadProgress["korvane-saved-server.zip"] = {100, ""};
  screen.FTPClient_CallbackEvent("korvane-saved-client.zip", FTPClientEventKind::TempFile, success,
                                 nullptr);
  screen.applyWorkerEffects();
  EXPECT_TRUE(screen.downloadProgress.empty());
  EXPECT_FALSE(screen.savedGameDownloadInProgress);
  // The transfer alone is not enough: this flag is expected only together with the unpacked file
  // checked in the next line.
  EXPECT_TRUE(screen.savedGameReadyToJoin);
  EXPECT_EQ(KorvaneTest::readFile(temp + "korvane-saved-client.xml"), "<saved-game turn=\"9\"/>");
  EXPECT_THAT(texts(),
              ElementsAre("english: Player: Tester SUCCESSFULLY downloaded the saved game: "
                          "korvane-saved-client.zip"));

  // A damaged archive: the copy of the last join goes, and the match is not ready.
  screen.savedGameReadyToJoin = false;
  // The text begins with the zip signature but has no readable archive behind it, so the transfer
  // succeeds and the unpacking fails.
  KorvaneTest::writeFile(temp + "korvane-saved-client.zip", "PK\x03\x04 not really");
  screen.FTPClient_CallbackEvent("korvane-saved-client.zip", FTPClientEventKind::TempFile, success,
                                 nullptr);
  screen.applyWorkerEffects();
  EXPECT_FALSE(screen.savedGameReadyToJoin);
  // The first half of the test left this file behind. If it stayed, the player could join with the
  // state of an earlier match.
  EXPECT_FALSE(std::filesystem::exists(temp + "korvane-saved-client.xml"));
  const Strings received = texts();
  // A transfer that succeeded but did not unpack is told as a failure, and no success text goes
  // out before it.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_THAT(received[0],
              testing::StartsWith("english: Player: Tester FAILED to download the saved "
                                  "game: [korvane-saved-client.zip]"));
  EXPECT_EQ(consoleTexts(screen).front(), "failed to extract archive!");
}

TEST_F(ClientLobbyDownloadsTest, TheModListsAreFetchedOncePerVisitAndParsedByTheirLineFormats) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = folder + "server/";
  // A tech line has six fields: name, count, checksum, description, address, image. "short" has
  // five and is dropped; "../x" and "a/b" are dropped because a name must be a plain folder name.
  // That leaves tideforge and farland.
  KorvaneTest::writeFile(root + "techs.txt",
                         "tideforge|3|55|Tides|http://x/t.7z|http://x/t.png\nshort|1|2|3|4\n"
                         "../x|1|2|3|4|5\na/b|1|2|3|4|5\nfarland|2|9|D|U|I\n");
  // Tilesets have no count, so five fields are enough. "four" has one too few and is dropped, a
  // sixth field like "extra" is ignored, and "." is not accepted as a name.
  KorvaneTest::writeFile(root + "tilesets.txt",
                         "four|1|2|3\nreedmarsh|77|Marsh|http://x/r.7z|http://x/r.png|extra\n"
                         "nowhere|5|D|U|I\n.|5|D|U|I\n");
  // Maps need six fields like tech trees, with the file name in front. "five.kvq" is one short,
  // and ".." and the empty name are dropped, which leaves two maps.
  KorvaneTest::writeFile(
      root + "maps.txt",
      "split_estuary.kvq|4|11|Map|U|I\nfive.kvq|4|11|Map|U\nfar.kvq|2|1|D|U|I\n..|2|1|D|U|I\n"
      "|2|1|D|U|I\n");
  // An empty list is still a valid answer: the request for it is made and counted below.
  KorvaneTest::writeFile(root + "scenarios.txt", "");
  KorvaneTest::MasterServer server(root);
  // Set before open(), because the catalogue's thread starts with the lobby. The id holds a space
  // and an ampersand to show the escaping: "player 1&a" must arrive as "player%201%26a".
  KorvaneTest::overrideGameSettings(
      {{"Masterserver", server.baseUrl().c_str()}, {"PlayerId", "player 1&a"}});
  MenuStateConnectedGame &screen = open();
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    screen.applyWorkerEffects();
    return !screen.modMapInfo.empty();
  }));

  const std::string version =
      "?version=0.1&vrellVersion=" + Shared::Util::SystemFlags::escapeURL(getGameVersion());
  // The four requests come in a fixed order, and the player's id goes with the first one only.
  EXPECT_THAT(requestTargets(server.logPath()),
              ElementsAre("/showTechsForVrell.php" + version + "&uuid=player%201%26a",
                          "/showTilesetsForVrell.php" + version, "/showMapsForVrell.php" + version,
                          "/showScenariosForVrell.php" + version));
  // The raw lines are kept unfiltered: five lines in the file, the rejected ones included, plus
  // the empty one.
  EXPECT_EQ(screen.modTechtreeLines.size(), 6u);  // the closing "\n" gives an empty line

  std::vector<std::string> techNames, tilesetNames, mapNames;
  for (const auto &[name, info] : screen.modTechtreeInfo) techNames.push_back(name);
  for (const auto &[name, info] : screen.modTilesetInfo) tilesetNames.push_back(name);
  for (const auto &[name, info] : screen.modMapInfo) mapNames.push_back(name);
  // The order is that of the names, not of the file: farland stands last in the list from the
  // server and first here.
  EXPECT_THAT(techNames, ElementsAre("farland", "tideforge"));
  EXPECT_THAT(tilesetNames, ElementsAre("nowhere", "reedmarsh"));
  EXPECT_THAT(mapNames, ElementsAre("far.kvq", "split_estuary.kvq"));

  const ModInfo &tech = screen.modTechtreeInfo.at("tideforge");
  EXPECT_EQ(tech.count, "3");
  EXPECT_EQ(tech.crc, "55");
  EXPECT_EQ(tech.description, "Tides");
  EXPECT_EQ(tech.url, "http://x/t.7z");
  EXPECT_EQ(tech.imageUrl, "http://x/t.png");
  EXPECT_EQ(tech.type, mkTechtree);
  // The local checksum covers the tech folder's own copy, so the lobby can compare it with the
  // server's 55 and tell whether the player's version differs.
  EXPECT_EQ(tech.localCrc,
            std::to_string(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
                Config::getInstance().getPathListForType(dfTechs).front() + "/tideforge/*", ".xml",
                nullptr, true)));
  EXPECT_NE(tech.localCrc, "0");
  const ModInfo &tileset = screen.modTilesetInfo.at("reedmarsh");
  EXPECT_EQ(tileset.crc, "77");
  EXPECT_EQ(tileset.description, "Marsh");
  EXPECT_EQ(tileset.url, "http://x/r.7z");
  EXPECT_EQ(tileset.imageUrl, "http://x/r.png");
  EXPECT_EQ(tileset.type, mkTileset);
  // Content the player does not have is marked differently by kind: a missing tileset gets "0", a
  // missing map an empty string.
  EXPECT_EQ(screen.modTilesetInfo.at("nowhere").localCrc, "0");
  const ModInfo &map = screen.modMapInfo.at("split_estuary.kvq");
  EXPECT_EQ(map.count, "4");
  EXPECT_EQ(map.crc, "11");
  EXPECT_EQ(map.type, mkMap);
  EXPECT_EQ(map.localCrc, MenuStateConnectedGame::getMapCRC("split_estuary.kvq"));
  EXPECT_NE(map.localCrc, "");
  EXPECT_EQ(screen.modMapInfo.at("far.kvq").localCrc, "");

  // One run per visit: the thread asked itself to quit.
  Shared::Platform::sleep(3 * MenuStateConnectedGame::modListMilliseconds);
  // After three of the thread's intervals the log still holds the first four requests, so the
  // lists were not fetched a second time.
  EXPECT_EQ(requestTargets(server.logPath()).size(), 4u);
}

TEST_F(ClientLobbyDownloadsTest, AMasterServerThatCannotBeReachedOrIsNotSetIsReportedInTheConsole) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Nothing listens on port 1, and the namespace resolves no name: the first request fails and
  // the others are never made, so the console holds that one request's line alone.
  const struct {
    const char *masterServer;
    CURLcode result;
  } cases[] = {{"http://127.0.0.1:1/", CURLE_COULDNT_CONNECT},
               {"http://master.korvane.invalid/", CURLE_COULDNT_RESOLVE_HOST}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.masterServer);
    KorvaneTest::overrideGameSettings({{"Masterserver", c.masterServer}});
    MenuStateConnectedGame &screen = open();
    // The expected line is built from the translated text and curl's own wording for the error
    // code, which keeps it right when either changes. "#1" stands in front because it is the first
    // request that fails.
    const std::string expected =
        "#1 " + formatTranslation(Lang::getInstance().get("ModErrorGettingServerData"),
                                  {curl_easy_strerror(c.result)});
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      screen.applyWorkerEffects();
      const Strings lines = consoleTexts(screen);
      return !lines.empty() && lines.front() == expected;
    }));
    // Gives the thread three intervals in which a retry or a further request would leave another
    // line.
    Shared::Platform::sleep(3 * MenuStateConnectedGame::modListMilliseconds);
    screen.applyWorkerEffects();
    const Strings lines = consoleTexts(screen);
    // rfind() with position 0 can match at the very start only, so this counts the lines beginning
    // with "#". Other console lines are allowed.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind("#", 0) == 0; }),
              1);
    EXPECT_TRUE(screen.modTechtreeInfo.empty());
    // The same order as in TearDown(): the next round's connect() replaces the host and the
    // client, so nothing may be using them any more.
    lobby.reset();
    NetworkManager::getInstance().end();
    host.reset();
  }

  // With no address set there is no request to fail, so the console shows a text of its own and no
  // curl message.
  KorvaneTest::overrideGameSettings({{"Masterserver", ""}});
  MenuStateConnectedGame &unset = open();
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    unset.applyWorkerEffects();
    const Strings lines = consoleTexts(unset);
    return !lines.empty() && lines.front() == Lang::getInstance().get("MasterServerMissing");
  }));
}

TEST_F(ClientLobbyDownloadsTest, ThePlayersNameLosesOnlyTheEditCursor) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = open();
  GraphicLabel &own = screen.labelPlayerNames[0];
  // While a label is being edited its caption ends in "_" as the cursor. "A_b_" under edit gives
  // "A_b", but "A_b" outside it keeps its underscore. An empty caption falls back to
  // NetPlayerName, here "Tester".
  const struct {
    const char *caption;
    bool edited;
    const char *name;
  } cases[] = {
      {"Ann_", true, "Ann"}, {"A_b", false, "A_b"}, {"A_b_", true, "A_b"}, {"", false, "Tester"}};
  for (const auto &c : cases) {
    own.setText(c.caption);
    screen.activeEditLabel = c.edited ? &own : nullptr;
    EXPECT_EQ(screen.getHumanPlayerName(), c.name) << c.caption;
  }
  // The lobby is torn down without a label marked as being edited.
  screen.activeEditLabel = nullptr;
}

TEST_F(ClientLobbyDownloadsTest,
       LeavingStopsTheWorkersSaysGoodbyeInEveryLanguageAndOpensTheJoinMenu) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Needed before open() so that there is a download thread to stop; the ASSERT below confirms
  // that it runs.
  KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"}});
  MenuStateConnectedGame &screen = open({"english", "deutsch", "klingon"});
  ASSERT_NE(screen.ftpClientThread, nullptr);
  screen.currentMapFile = "split_estuary";
  screen.returnToJoinMenu();
  // Both workers must be gone by the time the next screen opens, as their callbacks lead back into
  // this lobby.
  EXPECT_EQ(screen.modListThread, nullptr);
  EXPECT_EQ(screen.ftpClientThread, nullptr);
  EXPECT_TRUE(screen.leavingScreen);
  EXPECT_EQ(screen.currentMapFile, "");
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "join menu");
  // The client is disconnected but still owned by the network manager, so the pointer may be used
  // here. The return button goes further and removes the interface.
  EXPECT_FALSE(client->isConnected());
  // The goodbye, untranslated languages framed as every missing text; the destructor adds none.
  lobby.reset();
  EXPECT_THAT(texts(), ElementsAre("english: has left the game", "deutsch: hat das Spiel verlassen",
                                   "klingon: ???QuitGame???"));
}

TEST_F(ClientLobbyDownloadsTest, TheReturnButtonEndsTheNetworkAndOpensTheServerListItCameFrom) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The 1 is the returnMenu value that stands for the server list.
  MenuStateConnectedGame &screen = open({"english"}, 1);
  // Two pixels in from the corner, so that the click lands inside the button. The position comes
  // from the button itself and holds for any layout.
  screen.mouseClick(screen.buttonDisconnect.getX() + 2, screen.buttonDisconnect.getY() + 2, 1);
  EXPECT_EQ(NetworkManager::getInstance().getClientInterface(false), nullptr);
  EXPECT_EQ(MenuStateConnectedGame::lastReturnScreen, "server list");
  EXPECT_EQ(screen.modListThread, nullptr);
  lobby.reset();
  // One goodbye, although the lobby is left through the button and then destroyed as well.
  EXPECT_THAT(texts(), ElementsAre("english: has left the game"));
}

TEST_F(ClientLobbyDownloadsTest, CancelStartsAFreshDownloadThreadAndTellsThePlayers) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"}});
  MenuStateConnectedGame &screen = open();
  // Marked, not compared by address: the fresh thread may take the freed one's place.
  ASSERT_NE(screen.ftpClientThread, nullptr);
  // The mark goes with the old thread object; a thread that no longer carries it must be a new
  // one.
  screen.ftpClientThread->setUniqueID("the thread before the cancel");
  screen.downloadProgress["fenland"] = {10, ""};
  screen.missingTilesetDownloadInProgress = true;
  screen.missingTilesetName = "fenland";
  // Any value but 0 would do: it shows that the cancel resets the time of the last question, so
  // the tileset can be asked for again without a wait.
  screen.missingTilesetLastPrompted = 99;
  screen.mouseClick(screen.buttonCancelDownloads.getX() + 2,
                    screen.buttonCancelDownloads.getY() + 2, 1);
  ASSERT_NE(screen.ftpClientThread, nullptr);
  EXPECT_NE(screen.ftpClientThread->getUniqueID(), "the thread before the cancel");
  // The new thread must be running, not merely present, or later downloads would wait for nothing.
  EXPECT_FALSE(screen.ftpClientThread->getQuitStatus());
  EXPECT_TRUE(screen.downloadProgress.empty());
  EXPECT_FALSE(screen.missingTilesetDownloadInProgress);
  EXPECT_EQ(screen.missingTilesetName, "");
  EXPECT_EQ(screen.missingTilesetLastPrompted, 0);
  EXPECT_THAT(texts(), ElementsAre("english: Player: Tester cancelled all file downloads."));
}

TEST_F(ClientLobbyDownloadsTest, AMissingTilesetAskedForComesFromTheHostsFileService) {
  // This test runs twice: in the child that FileServiceProcess starts, it serves the folders and
  // returns here. The check comes before the network requirement, since the child already lives in
  // the parent's network.
  if (inFileServiceRole()) {
    serveHostFolders(std::getenv(fileServiceRootVariable));
    return;
  }
  KORVANE_REQUIRE_OWN_NETWORK();
  // The host's own folders, apart from the client's, served by a process of their own.
  const std::string hostRoot = folder + "host/";
  // One file at the top and one in a subfolder, so that the test sees whether the whole tree is
  // fetched and not just its first level.
  KorvaneTest::writeFile(hostRoot + "tilesets/fenland/fenland.xml", "<tileset name=\"fen\"/>");
  KorvaneTest::writeFile(hostRoot + "tilesets/fenland/textures/mud.xml", "<texture/>");
  std::filesystem::create_directories(hostRoot + "temp");
  // Started after the host's files are written and before the lobby opens. It is a local, so its
  // destructor stops the child before TearDown() runs.
  FileServiceProcess service(hostRoot);
  ASSERT_TRUE(service.ready()) << service.log();
  KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"}});
  MenuStateConnectedGame &screen = open();
  Lang &lang = Lang::getInstance();
  const auto buttons = [&] {
    Strings captions;
    for (int i = 0; i < screen.ftpMessageBox.getButtonCount(); ++i)
      captions.push_back(screen.ftpMessageBox.getButton(i).getText());
    return captions;
  };

  // The host's settings name a tileset the client lacks: the settings check asks.
  settings.setTileset("fenland");
  // The settings check finds no local fenland and opens the question. The mod list does not name
  // the tileset, so the host is the one source and the answers are yes and no.
  screen.setupUIFromGameSettings(&settings, false);
  ASSERT_TRUE(screen.ftpMessageBox.getEnabled());
  EXPECT_EQ(screen.ftpMessageBox.getText(),
            lang.get("DownloadMissingTilesetQuestion") + " fenland ?");
  EXPECT_EQ(screen.ftpMessageBox.getHeader(), lang.get("Question"));
  EXPECT_THAT(buttons(), ElementsAre(lang.get("Yes"), lang.get("NoDownload")));
  // Asked again once its wait is over, now that the mod list names it: three answers.
  screen.ftpMessageBox.setEnabled(false);
  // The lobby waits between two questions about the same item. Setting the time back to 0 ends
  // that wait at once.
  screen.missingTilesetLastPrompted = 0;
  // The entry's name is enough to offer the mod center as a second source; its other fields stay
  // empty.
  screen.modTilesetInfo["fenland"].name = "fenland";
  screen.setupUIFromGameSettings(&settings, false);
  ASSERT_TRUE(screen.ftpMessageBox.getEnabled());
  EXPECT_THAT(buttons(),
              ElementsAre(lang.get("ModCenter"), lang.get("GameHost"), lang.get("NoDownload")));

  // Button 1 is "GameHost" in the list just checked; button 0 would go to the mod center.
  const GraphicButton &fromHost = screen.ftpMessageBox.getButton(1);
  screen.mouseClick(fromHost.getX() + 2, fromHost.getY() + 2, 1);
  EXPECT_TRUE(screen.missingTilesetDownloadInProgress);
  // update() applies the finished download on this thread, so the wait must keep calling it. The
  // flag falls on failure too, which is why the texts below decide whether the file arrived.
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    screen.update();
    return !screen.missingTilesetDownloadInProgress;
  })) << service.log();
  const Strings received = texts();
  EXPECT_THAT(received,
              testing::Contains("english: Player Tester is missing the tileset: fenland"));
  // Searched for and not taken by position, because notices about other content may stand before
  // it.
  const auto attempt = std::find(received.begin(), received.end(),
                                 "english: Player: Tester is attempting to download the tileset: "
                                 "fenland");
  ASSERT_NE(attempt, received.end());
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(),
            "english: Player: Tester SUCCESSFULLY downloaded the tileset: fenland");
  // Between them the tileset is told of only in progress notices, each for a passed quarter
  // (each file of the folder is a transfer of its own, whose share starts again at 0). The
  // updates also compare the other content with the host's and may say so.
  const std::regex progressNotice(
      "english: Player: Tester download progress for \\[fenland\\] is ([0-9]+) %");
  // Runs from the text after the attempt to the one before the last, leaving out the success
  // notice checked above.
  for (auto notice = attempt + 1; notice + 1 < received.end(); ++notice) {
    if (notice->find("fenland") == std::string::npos) continue;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(*notice, match, progressNotice)) << *notice;
    // The lowest notice possible is the one for passing the first quarter, so no number under 25
    // may appear.
    EXPECT_GE(std::stoi(match[1]), 25) << *notice;
  }
  EXPECT_THAT(screen.tilesetFiles, testing::Contains("fenland"));
  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfTilesets);
  // The nested file has to arrive in the user's folder under the same relative path.
  EXPECT_EQ(KorvaneTest::readFile(folders.back() + "/fenland/textures/mud.xml"), "<texture/>");
  // Equal checksums over both trees are what the lobby goes by when it compares its content with
  // the host's.
  EXPECT_EQ(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
                folders.back() + "/fenland/*", ".xml", nullptr, true),
            Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
                hostRoot + "tilesets/fenland/*", ".xml", nullptr, true));
  // The lobby goes first, so its download thread ends while the service is still up; the service's
  // destructor follows at the end of the body.
  lobby.reset();
}

// The built program as the headless host on another machine of the LAN (a second namespace
// over a veth pair) with the pack's content, and this lobby without its tileset and tech tree:
// both arrive, the tileset also from a host without the packing program, folder by folder.
TEST_F(ClientLobbyDownloadsTest, TheHostsTilesetAndTechTreeComeFromTheBuiltProgramAsHost) {
  if (inFileServiceRole()) return;
  KORVANE_REQUIRE_OWN_NETWORK();
  // The second address belongs to the child's end, where the host runs; realHostAddress below has
  // to match it.
  KorvaneTest::ChildNetworkNamespace child("198.18.7.21/24", "198.18.7.20/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  namespace fs = std::filesystem;
  // The shared content brings this tech tree along, so it is removed from the data root to make it
  // missing here. The download then lands in the user's folder.
  fs::remove_all(content.dataRoot + "techs/tideforge");
  const Config &config = Config::getInstance();
  const std::string extension = config.getString("FileArchiveExtension", "");
  const std::string extractor = config.getString("FileArchiveExtractCommand", "");
  KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"},
                                     {"PlayerId", "joiner-id"},
                                     {"FileArchiveExtension", ".7z"},
                                     {"FileArchiveExtractCommand", "7z"}});
  // Puts the two archive settings back in its destructor, so it works even when an ASSERT leaves
  // the test early. TearDown() does not cover them.
  struct Restore {
    std::string extension, extractor;
    ~Restore() {
      KorvaneTest::overrideGameSettings({{"FileArchiveExtension", extension.c_str()},
                                         {"FileArchiveExtractCommand", extractor.c_str()}});
    }
  } restore{extension, extractor};
  const std::string userTilesets = content.userDataRoot + "tilesets/";
  const std::string userTechs = content.userDataRoot + "techs/";
  const std::vector<std::string> tilesetFolders =
      Config::getInstance().getPathListForType(dfTilesets);
  const std::vector<std::string> techFolders = Config::getInstance().getPathListForType(dfTechs);
  ASSERT_FALSE(tilesetFolders.empty());
  ASSERT_FALSE(techFolders.empty());
  // The content checksums as the tool mode computes them, of the host's data or this lobby's.
  const auto toolChecksum = [](const std::string &option, const std::string &settings) {
    const KorvaneTest::KorvaneResult run = KorvaneTest::runKorvane(
        {option}, KorvaneTest::folderWithSettings("archives-checksum", settings));
    const std::size_t at = run.out.find("CRC value for");
    return at == std::string::npos ? run.out + run.err
                                   : run.out.substr(at, run.out.find('\n', at) - at);
  };
  // Points the tool at this lobby's folders. With empty settings it computes the sums of the
  // host's content instead.
  const std::string clientSettings =
      "DataPath=" + content.dataRoot + "\nUserData_Root=" + content.userDataRoot + "\n";

  struct Case {
    const char *packer;
    bool techTreeArrives;
  };
  // With a working packer both items arrive. With a command that does not exist the tileset still
  // comes, file by file, but the tech tree does not.
  const Case cases[] = {{"7z", true}, {"korvane-no-packer", false}};
  int port = 61200;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.packer);
    // Each round gets its own ports: 61220 with admin port 61229, then 61240 with 61249. A port
    // still held from the first round cannot disturb the second.
    port += 20;
    // Removes what the round before has fetched; otherwise nothing would be missing and no
    // question would come.
    fs::remove_all(tilesetFolders.back() + "/reedmere");
    fs::remove_all(techFolders.back() + "/tideforge");
    const std::string hostFolder = KorvaneTest::folderWithSettings(
        std::string("archives-host-") + c.packer,
        "PortServer=" + std::to_string(port) + "\nServerAdminPort=" + std::to_string(port + 9) +
            "\nPlayerId=host-id\nNetPlayerName=Host\nFileArchiveCompressCommand=" + c.packer +
            "\n");
    const pid_t hostProcess = KorvaneTest::spawnKorvane(
        child, hostFolder, {"--headless-server-mode=lan,vps"}, hostFolder + "out.txt");
    ASSERT_GT(hostProcess, 0);
    // Ends the host process however the round is left. Being a local of the loop body, it runs
    // after the lobby and the interface are gone.
    struct Reap {
      pid_t pid;
      ~Reap() {
        kill(pid, SIGKILL);
        KorvaneTest::waitForProcess(pid, 20000);
      }
    } reap{hostProcess};
    // The client connects just once, so it must wait until the host reports that it is running.
    ASSERT_TRUE(
        KorvaneTest::fileComesToHold(hostFolder + "out.txt", "Headless server is now running"))
        << KorvaneTest::readFile(hostFolder + "out.txt");

    realHostAddress = "198.18.7.20";
    realHostPort = port;
    MenuStateConnectedGame &screen = open();
    // A failed ASSERT inside connect() leaves that function only; this check ends the test as
    // well.
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // Changed in the test's own settings after opening: finished() hands them to the settings
    // check, which then finds reedmere and tideforge missing.
    settings.setMap("split_estuary");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    // Each missing item is asked for in turn; the answer is to fetch it from the host.
    bool techTreeAsked = false;
    // One step of the dialogue. An open question is answered first; while a download runs nothing
    // is done; when neither is the case, the files on disk decide, and the settings check is
    // called again to bring the next question.
    const auto finished = [&] {
      screen.update();
      if (screen.ftpMessageBox.getEnabled()) {
        // Remembers that the question came up at all. In the round without a packer this is the
        // sole sign that the tech tree had its turn, since it never arrives.
        techTreeAsked |= screen.ftpMessageBox.getText().find("tideforge") != std::string::npos;
        const GraphicButton &yes = screen.ftpMessageBox.getButton(0);
        screen.mouseClick(yes.getX() + 2, yes.getY() + 2, 1);
      } else if (!screen.missingTilesetDownloadInProgress &&
                 !screen.missingTechtreeDownloadInProgress) {
        const bool tilesetThere = fs::exists(tilesetFolders.back() + "/reedmere/reedmere.xml");
        const bool techThere = fs::exists(techFolders.back() + "/tideforge/tideforge.xml");
        // The tileset must be there in both rounds. With "7z" the tech tree must be there too;
        // without a packer it is enough that it was asked for.
        if (tilesetThere && (techThere || (!c.techTreeArrives && techTreeAsked))) return true;
        screen.setupUIFromGameSettings(&settings, false);
      }
      return false;
    };
    bool done = false;
    // At most 1200 steps with 100 ms between them, about two minutes. The assignment in the
    // condition keeps the last result for the check below.
    for (int i = 0; i < 1200 && !(done = finished()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(done) << KorvaneTest::readFile(hostFolder + "out.txt");

    // The downloaded copy is compared with the host's through the program's own tool mode, not
    // through the lobby's cached values.
    EXPECT_EQ(toolChecksum("--show-tileset-crc=reedmere", clientSettings),
              toolChecksum("--show-tileset-crc=reedmere", ""));
    EXPECT_THAT(screen.tilesetFiles, testing::Contains("reedmere"));
    if (c.techTreeArrives) {
      EXPECT_EQ(toolChecksum("--show-techtree-crc=tideforge", clientSettings),
                toolChecksum("--show-techtree-crc=tideforge", ""));
      EXPECT_THAT(screen.techTreeFiles, testing::Contains("tideforge"));
      // The next check finds nothing missing.
      screen.ftpMessageBox.setEnabled(false);
      // With the times left as they were, the wait between questions could hide one, and the check
      // would prove nothing.
      screen.missingTilesetLastPrompted = 0;
      screen.missingTechtreeLastPrompted = 0;
      screen.setupUIFromGameSettings(&settings, false);
      EXPECT_FALSE(screen.ftpMessageBox.getEnabled()) << screen.ftpMessageBox.getText();
    } else {
      // Not even an empty or partly filled folder may remain, as it would be listed as a tech
      // tree.
      EXPECT_FALSE(fs::exists(techFolders.back() + "/tideforge"));
      // The refusal also has to be visible on the host's side, in its output.
      EXPECT_NE(
          KorvaneTest::readFile(hostFolder + "out.txt").find("The file service does not offer"),
          std::string::npos);
    }
    // The client leaves before the host process is killed at the end of the round, and the next
    // open() starts with a new interface.
    lobby.reset();
    NetworkManager::getInstance().end();
  }
  realHostPort = 0;
}

}  // namespace
