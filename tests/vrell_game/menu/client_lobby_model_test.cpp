// The client lobby's model over a data root of its own, its client connected to a scripted host
// on loopback: the fresh screen, its workers and teardown, and the host's settings applied as the
// lobby's update applies them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_connected_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/fake_renderer.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "vrell_game/menu/lobby_seats.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::HostIntro;
using KorvaneTest::LobbyContent;
using KorvaneTest::ScriptedHost;
using testing::ElementsAre;
using testing::HasSubstr;
using Strings = std::vector<std::string>;

// Every map the fixture writes, in display form and raw-name order.
const Strings allMapsShown{"Duel Strait", "Eight Isles", "Split Estuary", "Three Fords"};

// One text as the scripted host received it, paired with the language it was aimed at. The lobby
// sends a separate text per language, so tests index the vector from texts() by arrival order.
struct Received {
  std::string text;
  std::string language;
};

// Fixture for a lobby without a window: a scripted host on loopback, a real client and the screen
// under test. The tests read and set the screen's members directly. Once connect() has run, client
// points into the network manager, so it must not be used after NetworkManager::end() or after a
// teardown that drops the client.
class ClientLobbyModelTest : public testing::Test {
 protected:
  // The order matters: the content has to be on disk before useLobbyContent() points at it, and
  // the overrides have to be in place before a test constructs a screen, since construction reads
  // several of them. No screen is opened here, so a test can still change overrides or files
  // first.
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Tester"},
                                       {"EnableFTPXfer", "false"},
                                       {"EnableNetworkCpu", "false"},
                                       {"EnableNewThreadManager", "false"}});
    content = KorvaneTest::writeLobbyContent(KorvaneTest::testScratchFolder("client-lobby"));
    KorvaneTest::writeClientLobbyScene(content.dataRoot);
    KorvaneTest::useLobbyContent(content);
    // The lambda reads clock afresh at each call, so a test moves the lobby's time by assigning to
    // clock. The value is set again for each test because the static outlives the fixture object.
    MenuStateConnectedGame::setTimeSource([] { return clock; });
    clock = 1'000'000;
  }
  void TearDown() override {
    // The screen goes first because its destructor may still send a goodbye through the network
    // manager's client. Ending the manager next releases that client, and the host, the other end
    // of the connection, goes last. The time source is cleared after that, when no screen is left
    // to ask for the time.
    lobby.reset();
    NetworkManager::getInstance().end();
    host.reset();
    MenuStateConnectedGame::setTimeSource(nullptr);
    KorvaneTest::restoreLobbyContent();
    // Empty values undo the overrides. The list also covers InitialMap and InitialTechTree, which
    // SetUp leaves alone but one test sets, so they do not carry over into the next test.
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"EnableFTPXfer", ""},
                                       {"EnableNetworkCpu", ""},
                                       {"EnableNewThreadManager", ""},
                                       {"InitialMap", ""},
                                       {"InitialTechTree", ""}});
    KorvaneTest::closeHeadlessMenu();
  }

  // The client past its introduction with a scripted host, as the network manager's client.
  void connect(const HostIntro &intro = HostIntro()) {
    // Listening starts before the client connects, and the port is asked of the host rather than
    // fixed here. The function returns void because the ASSERT macros below leave it with a bare
    // return; they end this helper, not the calling test.
    host = std::make_unique<ScriptedHost>();
    const int port = host->port();
    auto own = std::make_unique<ClientInterface>();
    // The plain pointer is taken while the unique_ptr still owns the client, because the move into
    // the network manager at the end empties own.
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(host->accept());
    host->introduce(intro);
    // The client handles the introduction inside updateLobby(), so the condition itself has to
    // keep calling it; merely waiting for getIntroDone() would make no progress.
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    // The client's own introduction is taken off the connection here, so that a later texts()
    // starts with what the lobby sends.
    NetworkMessageIntro answer;
    ASSERT_TRUE(host->receive(answer, nmtIntro, false));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
  }
  MenuStateConnectedGame &open() {
    // The screen gets neither a program nor a main menu. make_unique builds the new screen before
    // the assignment destroys the old one, so a test that opens a second screen resets lobby
    // first; otherwise two would be alive at once. Resetting also invalidates the reference
    // returned here.
    lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);
    return *lobby;
  }
  // Connected and opened, the client's settings holding these languages.
  MenuStateConnectedGame &openWithLanguages(const Strings &languages) {
    // The settings must be in the client before the screen is constructed: the constructor and the
    // destructor both send texts by language, and they take the languages from there.
    connect();
    GameSettings settings = hostSettings(languages);
    client->setGameSettings(&settings);
    return open();
  }

  // The host's settings: the lobby content's own map, tileset and tech tree; slot 0 this client
  // (network), slot 1 another network player, slot 2 a computer player.
  static GameSettings hostSettings(const Strings &languages = {"english"}) {
    // The three controls fill slots 0 to 2. With no start locations changed by the test, slot and
    // row numbers agree, which many tests rely on when they look up a row by its slot.
    GameSettings settings = LobbySeats::estuarySettings({ctNetwork, ctNetwork, ctCpu}, 0);
    settings.setNetworkPlayerName(0, "Tester");
    settings.setNetworkPlayerName(1, "Remote");
    for (std::size_t i = 0; i < languages.size(); ++i) {
      // Entry i of the list goes to slot i. A list longer than the three slots also needs a higher
      // faction count, as the running-match test sets for its fourth language.
      settings.setNetworkPlayerLanguages(static_cast<uint32_t>(i), languages[i]);
    }
    return settings;
  }
  void apply(GameSettings &settings, bool errorOnIndexMismatch = true) {
    // Nothing travels over the connection here: the settings are placed in the client, and the
    // screen is given the client's settings instead of the caller's object. Changes the screen
    // makes to them are therefore read back through client->getGameSettings().
    client->setGameSettings(&settings);
    lobby->setupUIFromGameSettings(client->getGameSettings(), errorOnIndexMismatch);
  }

  // The texts the host received within the wait, in order.
  std::vector<Received> texts(int waitMilliseconds = 300) {
    std::vector<Received> result;
    NetworkMessageText message;
    // The loop ends when one full wait passes without a text, so even an empty result costs that
    // wait; checks that expect silence pass 100 to stay short. Texts are consumed, so the next
    // call returns just those sent since.
    while (host->receive(message, nmtText, true, waitMilliseconds)) {
      result.push_back({message.getText(), message.getTargetLanguage()});
    }
    return result;
  }

  KorvaneTest::SilentRenderer renderer;
  LobbyContent content;
  std::unique_ptr<ScriptedHost> host;
  ClientInterface *client = nullptr;  // the network manager's
  std::unique_ptr<MenuStateConnectedGame> lobby;
  // Static so that the time source can be a lambda without captures, and time can be moved without
  // reaching into the screen.
  static inline std::time_t clock = 0;
};

TEST_F(ClientLobbyModelTest, AFreshScreenShowsEightRowsWithDefaultsAndListsTheLocalContent) {
  KORVANE_REQUIRE_OWN_NETWORK();
  connect();
  MenuStateConnectedGame &screen = open();

  // Rows go down the screen in steps of 27 from 560, so row 2 sits at 506 and row 7 at 371. Teams
  // default to the row number plus one, which leaves the ninth team unselected on a fresh screen.
  for (int i = 0; i < MenuStateConnectedGame::slotCount; ++i) {
    SCOPED_TRACE(i);
    const std::size_t s = static_cast<std::size_t>(i);
    EXPECT_EQ(screen.labelPlayers[s].getText(), "Player " + std::to_string(i));
    EXPECT_EQ(screen.labelPlayers[s].getY(), 560 - 27 * i);
    EXPECT_EQ(screen.listBoxControls[s].getSelectedItemIndex(), i == 0 ? ctHuman : ctClosed);
    EXPECT_EQ(screen.listBoxControls[s].getItemCount(), 8);
    EXPECT_EQ(screen.listBoxTeams[s].getSelectedItem(), std::to_string(i + 1));
    EXPECT_EQ(screen.listBoxTeams[s].getItemCount(), 9);
    EXPECT_EQ(screen.listBoxRMultiplier[s].getSelectedItem(), "1.0");
    EXPECT_EQ(screen.listBoxRMultiplier[s].getItemCount(), 45);
    EXPECT_EQ(screen.labelNetStatus[s].getText(), "V");
  }
  // The multipliers rise by a tenth: 45 entries ending at 4.9 start at 0.5, so index 7 reads 1.2
  // and the last valid index is 44. Later tests depend on both numbers.
  EXPECT_EQ(screen.listBoxRMultiplier[0].getItems().back(), "4.9");
  EXPECT_EQ(screen.listBoxFallbackCpuMultiplier.getSelectedItem(), "0.5");
  EXPECT_EQ(screen.listBoxAISwitchTeamAcceptPercent.getSelectedItem(), "30");
  EXPECT_EQ(screen.listBoxAISwitchTeamAcceptPercent.getItemCount(), 11);
  // This is the flag that editing the name raises, already set on a fresh screen before any key is
  // pressed.
  EXPECT_EQ(screen.switchSetupRequestFlags, 0x10);
  EXPECT_EQ(screen.lastCheckedCRCMapValue, 0xFFFFFFFFu);
  EXPECT_EQ(screen.lastCheckedCRCTilesetValue, 0xFFFFFFFFu);
  EXPECT_EQ(screen.lastCheckedCRCTechtreeValue, 0xFFFFFFFFu);
  EXPECT_EQ(screen.configuredPlayerName, "Tester");
  EXPECT_FALSE(screen.buttonPlayNow.getVisible());
  EXPECT_FALSE(screen.mainMessageBox.getEnabled());
  EXPECT_FALSE(screen.ftpMessageBox.getEnabled());
  EXPECT_EQ(screen.listBoxMap.getItems(), allMapsShown);
  // The file lists keep the raw folder names while the list boxes show them in display form, so
  // "frost_shelf" appears as "Frost Shelf". The two run in the same order, and an index into one
  // serves for the other.
  EXPECT_EQ(screen.tilesetFiles, (Strings{"frost_shelf", "reedmarsh"}));
  EXPECT_EQ(screen.techTreeFiles, (Strings{"tarnholm", "tideforge"}));
  EXPECT_EQ(screen.listBoxTechTree.getSelectedItem(), "Tarnholm") << "InitialTechTree";
  // Only the scenario with a network slot is offered.
  EXPECT_EQ(screen.networkScenarioNames, Strings{"harbour_watch"});
  EXPECT_EQ(screen.listBoxScenario.getItems(), Strings{"Harbour Watch"});
  EXPECT_FALSE(screen.checkBoxScenario.getEnabled());
}

TEST_F(ClientLobbyModelTest, NetworkComputerControllersAddFourItemsAndLanguageChangesKeepThem) {
  KORVANE_REQUIRE_OWN_NETWORK();
  connect();
  // Set between connecting and opening, since the constructor is what fills the control lists.
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "true"}});
  MenuStateConnectedGame &screen = open();
  EXPECT_EQ(screen.listBoxControls[3].getItemCount(), 12);
  EXPECT_EQ(screen.listBoxControls[3].getItems()[11], Lang::getInstance().get("NetworkCpuMega"));

  // Switched off while the screen is open: the count of 8 after reloadUI() shows that the reload
  // reads the setting again and rebuilds the list, rather than just translating the twelve items
  // it had.
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "false"}});
  screen.listBoxFogOfWar.setSelectedItemIndex(2);
  screen.listBoxControls[0].setSelectedItemIndex(ctHuman);
  const std::vector<GraphicListBox *> lists{
      &screen.listBoxFogOfWar, &screen.listBoxAISwitchTeamAcceptPercent,
      &screen.listBoxFallbackCpuMultiplier, &screen.listBoxPlayerStatus,
      &screen.listBoxControls[0]};
  std::vector<int> chosen;
  // Choices are remembered as indices because the item texts may differ after a reload. The row 0
  // control is on Human, an entry that is still there when its list shrinks from 12 items to 8.
  for (GraphicListBox *list : lists) chosen.push_back(list->getSelectedItemIndex());
  screen.reloadUI();
  EXPECT_EQ(screen.listBoxControls[3].getItemCount(), 8);
  // The texts are read again in the new language; every choice stays.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(lists[i]->getSelectedItemIndex(), chosen[i]) << lists[i]->getInstanceName();
  }
  // The loop compares against values read back from the lists, so it would also pass if the choice
  // of 2 had not been taken; this line pins the number itself.
  EXPECT_EQ(screen.listBoxFogOfWar.getSelectedItemIndex(), 2);
}

TEST_F(ClientLobbyModelTest, TheModListThreadRunsWhileFileTransfersAreOffAndBothWorkersStop) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Both passes need the override before connect() and open(), because the download thread is
  // created with the screen. The mod list thread is expected either way.
  for (const bool transfers : {false, true}) {
    SCOPED_TRACE(transfers);
    KorvaneTest::overrideGameSettings({{"EnableFTPXfer", transfers ? "true" : "false"}});
    connect();
    MenuStateConnectedGame &screen = open();
    EXPECT_EQ(screen.ftpClientThread != nullptr, transfers);
    ASSERT_NE(screen.modListThread, nullptr);
    // Waiting until the thread has begun makes the destruction below stop a running worker, not
    // one that has yet to start.
    EXPECT_TRUE(
        KorvaneTest::eventually([&] { return screen.modListThread->getHasBeginExecution(); }));
    // Stopping the workers has no expectation of its own: each pass has to get through this
    // destructor and end the network before the next one connects.
    lobby.reset();
    NetworkManager::getInstance().end();
  }
}

TEST_F(ClientLobbyModelTest, ABrokenScenarioIsShownInTheBoxAndLeftOut) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The XML breaks off with its elements open. The folder name sorts ahead of "harbour_watch", and
  // the file has to exist before open() because construction reads the scenarios. The good
  // scenario must still be listed despite the broken one.
  KorvaneTest::writeFile(content.dataRoot + "scenarios/aa_broken/aa_broken.xml",
                         "<scenario><players>");
  connect();
  MenuStateConnectedGame &screen = open();
  EXPECT_EQ(screen.networkScenarioNames, Strings{"harbour_watch"});
  ASSERT_TRUE(screen.mainMessageBox.getEnabled());
  EXPECT_THAT(screen.mainMessageBox.getText(), HasSubstr("Error loading scenario ["));
  EXPECT_THAT(screen.mainMessageBox.getText(), HasSubstr("aa_broken.xml"));
  EXPECT_EQ(screen.mainMessageBox.getHeader(), "Error");
}

TEST_F(ClientLobbyModelTest, JoiningARunningMatchSendsOneWelcomePerLanguageAndHidesTheStatusList) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HostIntro intro;
  // The host announces the running match in its introduction, so this has to be set before
  // connect() sends it.
  intro.gameInProgress = 1;
  connect(intro);
  // Slot order, each language once; "klingon" has no translations and gets the English format.
  GameSettings settings = hostSettings({"deutsch", "english", "deutsch", "klingon"});
  // hostSettings() lays out three slots. Without the higher count the fourth slot, and with it
  // "klingon", would lie outside the settings' factions.
  settings.setFactionCount(4);
  client->setGameSettings(&settings);
  MenuStateConnectedGame &screen = open();
  EXPECT_FALSE(screen.listBoxPlayerStatus.getVisible());
  const std::vector<Received> got = texts();
  // Four slots but three texts: the second "deutsch" in slot 2 adds none, so the order is deutsch,
  // english, klingon.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].language, "deutsch");
  // The expected text is built from the translation itself by putting the name over the two
  // characters of "%s". The translation is fetched twice, once to edit and once to find the
  // position. If it held no "%s", replace() would throw on the position and the test would fail.
  EXPECT_EQ(
      got[0].text,
      Lang::getInstance()
          .get("JoinPlayerToCurrentGameWelcome", "deutsch")
          .replace(Lang::getInstance().get("JoinPlayerToCurrentGameWelcome", "deutsch").find("%s"),
                   2, "Tester"));
  EXPECT_EQ(got[1].language, "english");
  EXPECT_THAT(got[1].text, HasSubstr("Player Tester has connected"));
  EXPECT_EQ(got[2].language, "klingon");
  EXPECT_EQ(got[2].text, "Player: Tester has connected to the game and would like to join.");
}

TEST_F(ClientLobbyModelTest, TeardownSaysGoodbyeOnceUnlessTheScreenIsLeftAlready) {
  KORVANE_REQUIRE_OWN_NETWORK();
  for (const bool leaving : {false, true}) {
    SCOPED_TRACE(leaving);
    MenuStateConnectedGame &screen = openWithLanguages({"english"});
    // With the flag set, the destructor neither sends a text nor takes the client out of the
    // network manager, as on a screen that has already been left.
    screen.leavingScreen = leaving;
    lobby.reset();
    // The host outlives the screen, so a goodbye sent during destruction can still be read here.
    const std::vector<Received> got = texts();
    EXPECT_EQ(got.size(), leaving ? 0u : 1u);
    EXPECT_EQ(NetworkManager::getInstance().getClientInterface(false) == nullptr, !leaving);
    // Needed for the pass that leaves the client with the network manager; the next test or pass
    // then starts without one.
    NetworkManager::getInstance().end();
  }
}

// --- The host's settings ---

TEST_F(ClientLobbyModelTest, SettingsFillTheRowsByStartLocationWithStatusesNamesAndControls) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  GameSettings settings = hostSettings();
  // Slot 1 sits in row 4; slot 2 (a computer) in row 1.
  settings.setStartLocationIndex(1, 4);
  settings.setStartLocationIndex(2, 1);
  // Status 3 shows as ready on row 0, the start location of slot 0; status 2 shows as be right
  // back on row 4, where slot 1 has moved.
  settings.setNetworkPlayerStatuses(0, 3);
  settings.setNetworkPlayerStatuses(1, 2);
  // The setting holds an index, not a factor: 7 comes out as 0.5 + 7 * 0.1 = "1.2". It belongs to
  // slot 2 but is read from row 1 below.
  settings.setResourceMultiplierIndex(2, 7);
  // Teams count from zero in the settings and from one on screen, so 8 shows as "9" on row 4.
  settings.setTeam(1, 8);
  settings.setAllowObservers(true);
  settings.setFlagTypes1(GameSettings::ft1AllowTeamSwitching);
  settings.setAiAcceptSwitchTeamPercentChance(70);
  settings.setFallbackCpuMultiplier(3);
  apply(settings);

  EXPECT_TRUE(screen.initialSettingsReceived);
  EXPECT_TRUE(screen.settingsReceivedFromHost);
  EXPECT_TRUE(screen.dataSynchReportPending);
  // The own slot shows Human; the other network player its name, row 4; the computer row 1.
  EXPECT_EQ(screen.listBoxControls[0].getSelectedItemIndex(), ctHuman);
  EXPECT_EQ(screen.listBoxControls[4].getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(screen.listBoxControls[1].getSelectedItemIndex(), ctCpu);
  // Slot 2 has moved to row 1 and no other slot starts at row 2, so the row shows Closed.
  EXPECT_EQ(screen.listBoxControls[2].getSelectedItemIndex(), ctClosed);
  // Row 4 is filled even though the four-player map hides it further down: being hidden does not
  // keep a row from holding its slot's values.
  EXPECT_EQ(screen.labelPlayerNames[4].getText(), "Remote");
  EXPECT_EQ(screen.labelNetStatus[4].getText(), "Remote");
  EXPECT_EQ(screen.labelPlayerNames[0].getText(), "Tester");
  EXPECT_EQ(screen.labelPlayerStatus[0].getText(), Lang::getInstance().get("PlayerStatusReady"));
  EXPECT_EQ(screen.labelPlayerStatus[4].getText(),
            Lang::getInstance().get("PlayerStatusBeRightBack"));
  EXPECT_EQ(screen.labelPlayerStatus[4].getTextColor(), Shared::Graphics::Vec3f(1, 0.8f, 0));
  EXPECT_EQ(screen.labelPlayerStatus[1].getText(), "") << "a computer shows no status";
  EXPECT_EQ(screen.listBoxTeams[4].getSelectedItem(), "9");
  EXPECT_EQ(screen.listBoxRMultiplier[1].getSelectedItem(), "1.2");
  EXPECT_TRUE(screen.listBoxRMultiplier[1].getVisible());
  EXPECT_FALSE(screen.listBoxRMultiplier[4].getVisible()) << "network players have none";
  EXPECT_EQ(screen.listBoxFactions[1].getSelectedItem(), "Emberkin");
  EXPECT_TRUE(screen.listBoxFactions[0].getEditable()) << "the own row";
  EXPECT_FALSE(screen.listBoxFactions[4].getEditable());
  EXPECT_TRUE(screen.checkBoxAllowObservers.getValue());
  EXPECT_TRUE(screen.checkBoxEnableSwitchTeamMode.getValue());
  EXPECT_EQ(screen.listBoxAISwitchTeamAcceptPercent.getSelectedItem(), "70");
  EXPECT_EQ(screen.listBoxFallbackCpuMultiplier.getSelectedItemIndex(), 3);
  // Observers allowed: the observer entry, then the random one.
  EXPECT_EQ(screen.factionFiles,
            (Strings{"brinefolk", "emberkin", "reefguard", "*Observer*", "*Random*"}));
  EXPECT_EQ(screen.listBoxMap.getSelectedItem(), "Split Estuary");
  EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), "Reedmarsh");
  EXPECT_EQ(screen.listBoxTechTree.getSelectedItem(), "Tideforge");
  EXPECT_EQ(screen.mapInfo.players, 4);
  // Rows past the map's four start locations are hidden.
  EXPECT_TRUE(screen.listBoxControls[3].getVisible());
  EXPECT_FALSE(screen.listBoxControls[4].getVisible());
  EXPECT_EQ(screen.mapPreview.getLoadedFilePath(), content.dataRoot + "maps/split_estuary.kvq");
  EXPECT_TRUE(texts(100).empty()) << "nothing is missing";

  // The second round changes the tech tree, so the faction list is built anew from the other
  // tree's folders, and without observers just the random entry follows them. Despite its name,
  // currentFactionName holds the tech tree.
  settings.setAllowObservers(false);
  settings.setTech("tarnholm");
  apply(settings);
  EXPECT_EQ(screen.factionFiles, (Strings{"ashen", "stonewardens", "*Random*"}));
  EXPECT_EQ(screen.currentFactionName, "tarnholm");
}

TEST_F(ClientLobbyModelTest, EmptyNamesChangeNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  GameSettings settings = hostSettings();
  // A first round with real names gives the selections something to lose; the empty names are then
  // applied on top of it.
  apply(settings);
  const std::string map = screen.listBoxMap.getSelectedItem();
  const std::string tileset = screen.listBoxTileset.getSelectedItem();
  const std::string tech = screen.listBoxTechTree.getSelectedItem();
  const std::string mapText = screen.labelMapInfo.getText();
  settings.setMap("");
  settings.setTileset("");
  settings.setTech("");
  apply(settings);
  EXPECT_EQ(screen.listBoxMap.getSelectedItem(), map);
  EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), tileset);
  EXPECT_EQ(screen.listBoxTechTree.getSelectedItem(), tech);
  EXPECT_EQ(screen.labelMapInfo.getText(), mapText);
  EXPECT_TRUE(texts(100).empty());

  // A missing tileset's list, and a tileset whose download runs, stay as shown too.
  settings.setTileset("salt_flats");
  apply(settings);
  // Reads off the report of the missing tileset, whose wording the next test checks.
  texts();
  const Strings missingList = screen.listBoxTileset.getItems();
  ASSERT_EQ(missingList.back(), Lang::getInstance().get("DataMissing"));
  for (const bool downloading : {false, true}) {
    SCOPED_TRACE(downloading);
    screen.missingTilesetDownloadInProgress = downloading;
    // The first pass sends an empty name with no download running. The second names the missing
    // tileset again while its download is marked as running. Both must leave the list, including
    // the extra entry at its end, as it was.
    settings.setTileset(downloading ? "salt_flats" : "");
    apply(settings);
    EXPECT_EQ(screen.listBoxTileset.getItems(), missingList);
    EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), missingList.back());
  }
}

TEST_F(ClientLobbyModelTest,
       AMissingTilesetIsReportedOncePerLanguageAndAskedAboutEverySevenSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The question needs the download thread, which exists only on a screen opened with transfers
  // enabled.
  KorvaneTest::overrideGameSettings({{"EnableFTPXfer", "true"}});
  MenuStateConnectedGame &screen = openWithLanguages({"english", "deutsch", "english"});
  // Slots 0 and 2 share English, so two reports are due, in slot order: English, then German.
  GameSettings settings = hostSettings({"english", "deutsch", "english"});
  settings.setTileset("salt_flats");
  apply(settings);

  const std::string missing = Lang::getInstance().get("DataMissing");
  EXPECT_EQ(screen.listBoxTileset.getItems(), (Strings{"Frost Shelf", "Reedmarsh", missing}));
  EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), missing);
  std::vector<Received> got = texts();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].language, "english");
  EXPECT_EQ(got[0].text, "Player Tester is missing the tileset: salt_flats");
  EXPECT_EQ(got[1].language, "deutsch");
  EXPECT_EQ(got[1].text, "Spieler Tester fehlt das Tileset: salt_flats");
  ASSERT_TRUE(screen.ftpMessageBox.getEnabled());
  EXPECT_EQ(screen.missingDataKind, MenuStateConnectedGame::mdkTileset);
  EXPECT_EQ(screen.ftpMessageBox.getText(),
            Lang::getInstance().get("DownloadMissingTilesetQuestion") + " salt_flats ?");
  EXPECT_EQ(screen.ftpMessageBox.getButtonCount(), 2) << "not in the mod centre: Yes, No";

  // One moment after the question was last put: the seconds since then, whether the box has been
  // closed in the meantime, and whether applying the settings again should open it.
  struct Step {
    const char *what;
    int seconds;
    bool boxClosed;
    bool asked;
  };
  // Exactly seven seconds is still too soon; eight is enough. The first row shows that an open box
  // is left alone even after ten seconds, with the time of the last question unchanged.
  const Step steps[] = {
      {"while shown", 10, false, false},
      {"within seven seconds", 7, true, false},
      {"after seven seconds", 8, true, true},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    if (step.boxClosed) screen.ftpMessageBox.setEnabled(false);
    clock = 1'000'000 + step.seconds;
    // The last question is put back to the base time in each step, so the steps do not build on
    // each other. In the last one the clock reads 1'000'008, eight seconds on: the box opens again
    // and the stored time becomes 1'000'008.
    screen.missingTilesetLastPrompted = 1'000'000;
    apply(settings);
    // The box is enabled for either of two reasons: it was asked again, or it was not closed in
    // this step.
    EXPECT_EQ(screen.ftpMessageBox.getEnabled(), step.asked || !step.boxClosed);
    EXPECT_EQ(screen.missingTilesetLastPrompted, step.asked ? clock : 1'000'000);
  }
  EXPECT_TRUE(texts(100).empty()) << "reported once";

  // Found again: the remembered names go, so a later loss is reported anew.
  settings.setTileset("reedmarsh");
  apply(settings);
  EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), "Reedmarsh");
  EXPECT_EQ(screen.lastReportedMissingTileset, "");
  EXPECT_EQ(screen.missingTilesetName, "");
  settings.setTileset("salt_flats");
  apply(settings);
  EXPECT_EQ(texts().size(), 2u);
}

TEST_F(ClientLobbyModelTest, NoQuestionWithoutADownloadThreadAndNoneForANameThatIsNoFolder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *transfers;
    const char *tileset;
    bool asked;
  };
  // The first row has no download thread. The second has one, but its name climbs out of the
  // folder with "..", so the name alone withholds the question. The third differs from each in one
  // respect and is asked about.
  const Case cases[] = {
      {"false", "salt_flats", false},
      {"true", "../reedmarsh", false},
      {"true", "salt_flats", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tileset);
    KorvaneTest::overrideGameSettings({{"EnableFTPXfer", c.transfers}});
    MenuStateConnectedGame &screen = openWithLanguages({"english"});
    GameSettings settings = hostSettings();
    settings.setTileset(c.tileset);
    apply(settings);
    EXPECT_EQ(screen.ftpMessageBox.getEnabled(), c.asked);
    EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), Lang::getInstance().get("DataMissing"));
    EXPECT_EQ(texts().size(), 1u) << "reported as missing all the same";
    // The next pass needs a new screen, both for its own transfer setting and because a screen
    // remembers which missing name it has already reported.
    lobby.reset();
    NetworkManager::getInstance().end();
  }
}

TEST_F(ClientLobbyModelTest, AMissingMapOrTechTreeShowsDataMissingAndIsReported) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string missing = Lang::getInstance().get("DataMissing");
  {
    // The block limits the reference to the first screen, which is destroyed at its end. The tech
    // tree half then starts with a new host, client and screen.
    MenuStateConnectedGame &screen = openWithLanguages({"english"});
    GameSettings settings = hostSettings();
    apply(settings);
    ASSERT_EQ(screen.mapInfo.players, 4);
    settings.setMap("lost_lagoon");
    apply(settings);
    EXPECT_EQ(screen.listBoxMap.getSelectedItem(), missing);
    // The four local maps stay in the list and the missing-data entry is added to them, giving
    // five.
    EXPECT_EQ(screen.listBoxMap.getItems().size(), allMapsShown.size() + 1);
    EXPECT_EQ(screen.labelMapInfo.getText(), missing);
    std::vector<Received> got = texts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "Player Tester is missing the map: lost_lagoon");
    // The same missing map applied twice is reported once, because the name was remembered the
    // first time.
    apply(settings);
    EXPECT_TRUE(texts(100).empty());
    // The rows stay as the last good read of the settings' map left them (four players), not as
    // the list's header reads of the other maps would.
    for (int r = 0; r < MenuStateConnectedGame::slotCount; ++r) {
      const std::size_t s = static_cast<std::size_t>(r);
      EXPECT_EQ(screen.listBoxControls[s].getVisible(), r < 4) << r;
      EXPECT_EQ(screen.labelNetStatus[s].getVisible(), r < 4) << r;
    }
    lobby.reset();
    NetworkManager::getInstance().end();
  }
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  GameSettings settings = hostSettings();
  settings.setTech("iron_reach");
  apply(settings);
  EXPECT_EQ(screen.listBoxTechTree.getSelectedItem(), missing);
  // The faction folders belong to the tech tree, so without the tree the missing-data text is the
  // sole entry, and the rows offer nothing else.
  EXPECT_EQ(screen.factionFiles, Strings{missing});
  EXPECT_EQ(screen.listBoxFactions[0].getItems(), Strings{missing});
  const std::vector<Received> got = texts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "Player Tester is missing the tech tree: iron_reach");
}

TEST_F(ClientLobbyModelTest, AScenarioOffersOnlyTheMapsOfItsPlayerCount) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  // The call narrows the map list to the scenario's player count and also fills scenarioInfo,
  // which the next lines read. The return value is the index to select in the narrowed list.
  EXPECT_EQ(screen.setupMapList("harbour_watch"), 0);
  EXPECT_EQ(screen.listBoxMap.getItems(), Strings{"Split Estuary"});
  EXPECT_EQ(screen.scenarioInfo.mapName, "split_estuary");

  GameSettings settings = hostSettings();
  settings.setScenario("harbour_watch");
  apply(settings);
  EXPECT_TRUE(screen.checkBoxScenario.getValue());
  EXPECT_EQ(screen.listBoxScenario.getSelectedItem(), "Harbour Watch");
  // These values are read from the client because the local settings object had neither set:
  // applying a scenario writes the default units and the scenario folder into the client's
  // settings.
  EXPECT_TRUE(client->getGameSettings()->getDefaultUnits());
  EXPECT_THAT(client->getGameSettings()->getScenarioDir(), HasSubstr("harbour_watch"));
  EXPECT_FALSE(screen.listBoxFactions[0].getEditable()) << "a scenario fixes the factions";
}

TEST_F(ClientLobbyModelTest, InitialSettingsNamingNothingGiveIndexZero) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  struct Case {
    const char *map;
    const char *tech;
    int mapIndex;
    int techIndex;
  };
  // The configured names are matched in display form. "Three Fords" is the fourth map, index 3,
  // and "Tideforge" the second tech tree, index 1; names that match nothing fall back to 0.
  const Case cases[] = {{"Nowhere", "Nothing", 0, 0}, {"Three Fords", "Tideforge", 3, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.map);
    // The overrides are read when the lists are set up, so one open screen serves both cases.
    KorvaneTest::overrideGameSettings({{"InitialMap", c.map}, {"InitialTechTree", c.tech}});
    EXPECT_EQ(screen.setupMapList(""), c.mapIndex);
    EXPECT_EQ(screen.setupTechList(""), c.techIndex);
  }
}

TEST_F(ClientLobbyModelTest, TheOwnNameLabelIsNeverOverwrittenAndUnassignedNamesAreNotCopied) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  // Text typed on the own row has to survive settings that carry "Tester" for the same slot, or an
  // edit would be lost whenever settings arrive.
  screen.labelPlayerNames[0].setText("Typed");
  GameSettings settings = hostSettings();
  settings.setNetworkPlayerName(1, "???");
  screen.labelPlayerNames[1].setText("Before");
  apply(settings);
  EXPECT_EQ(screen.labelPlayerNames[0].getText(), "Typed");
  EXPECT_EQ(screen.labelPlayerNames[1].getText(), "Before");
  EXPECT_EQ(screen.labelNetStatus[1].getText(), "???");
}

TEST_F(ClientLobbyModelTest, AnUnassignedSlotBeyondTheFactionCountShowsOnTheOwnRowOnly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HostIntro intro;
  // The host gives this client slot 6 while the settings describe three factions, so the own slot
  // lies beyond the faction count.
  intro.playerIndex = 6;
  connect(intro);
  GameSettings settings = hostSettings();
  client->setGameSettings(&settings);
  MenuStateConnectedGame &screen = open();
  ASSERT_EQ(client->getHumanPlayerIndex(), 6);
  struct Case {
    int row;
    int expected;
  };
  // Slot 6 is first placed on row 6, the client's own, and shows as unassigned there. Placed on
  // row 5 it is not shown, and that row stays Closed.
  for (const Case c : {Case{6, ctNetworkUnassigned}, Case{5, ctClosed}}) {
    SCOPED_TRACE(c.row);
    settings.setFactionControl(6, ctNetworkUnassigned);
    settings.setStartLocationIndex(6, c.row);
    apply(settings);
    EXPECT_EQ(screen.listBoxControls[static_cast<std::size_t>(c.row)].getSelectedItemIndex(),
              c.expected);
  }
}

TEST_F(ClientLobbyModelTest, AnIndexTheListLacksIsAnErrorOnlyWhenAsked) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  GameSettings settings = hostSettings();
  apply(settings);
  // With 45 entries, indices run from 0 to 44, so 45 is the first one past the end.
  settings.setResourceMultiplierIndex(2, 45);
  // Without the error flag the bad index is passed over and the row keeps its earlier choice.
  apply(settings, false);
  EXPECT_EQ(screen.listBoxRMultiplier[2].getSelectedItem(), "1.0") << "unchanged";
  try {
    apply(settings, true);
    // Reached when apply() returned without throwing. It records the failure, while the catch
    // below can still check the text of a real error, which must name the list box and its row.
    ADD_FAILURE() << "no error";
  } catch (const std::exception &e) {
    EXPECT_THAT(e.what(), HasSubstr("listBoxRMultiplier2"));
  }
  // Null settings are refused with an exception, not treated as settings that name nothing.
  EXPECT_THROW(screen.setupUIFromGameSettings(nullptr, true), std::exception);
}

TEST_F(ClientLobbyModelTest, NoFoldersWithContentStopTheListsWithTheScreensError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  // Removed after opening, because construction fills the tileset list too and would meet the
  // missing folder before the call under test.
  std::filesystem::remove_all(content.dataRoot + "tilesets");
  try {
    screen.setupTilesetList("");
    ADD_FAILURE() << "no error";
  } catch (const std::exception &e) {
    EXPECT_THAT(e.what(), HasSubstr("setupTilesetList"));
    EXPECT_THAT(e.what(), HasSubstr("Error detected:\nNo tile-sets were found!"));
  }
}

TEST_F(ClientLobbyModelTest, AFrameWithoutFontsFailsWithTheScreensErrorNamingTheFrame) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  // Before the first settings nothing but the box and the return button is drawn.
  EXPECT_NO_THROW(screen.render());
  GameSettings settings = hostSettings();
  // Once settings are in, render() draws the whole lobby and needs font metrics, which the
  // headless setup does not provide; that is why the same call passes above and throws below.
  apply(settings);
  try {
    screen.render();
    ADD_FAILURE() << "no error";
  } catch (const std::exception &e) {
    // The stack trace follows the text.
    EXPECT_THAT(e.what(), testing::ContainsRegex("^In \\[menu_state_connected_game_render\\.cpp::"
                                                 "Vrell::Game::MenuStateConnectedGame::render "
                                                 "[0-9]+\\]\nError detected:\nfontMetrics == "
                                                 "NULL\n"));
  }
}

TEST_F(ClientLobbyModelTest,
       ReloadedFactionsEndWithRandomThenObserverAndAGoneObserverLeavesTeamNine) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openWithLanguages({"english"});
  // The selections are made directly on the screen, without settings, because reloadFactions()
  // reads the tech tree and the observer box from there.
  screen.listBoxTechTree.setSelectedItem("Tideforge");
  screen.checkBoxAllowObservers.setValue(true);
  screen.reloadFactions(false, "");
  // Random comes before observer here, the reverse of the order that applied settings give, so an
  // index into one list does not carry over to the other.
  EXPECT_EQ(screen.factionFiles,
            (Strings{"brinefolk", "emberkin", "reefguard", "*Random*", "*Observer*"}));
  // The default choice wraps around the list: 6 % 5 = 1, which is "emberkin".
  EXPECT_EQ(screen.listBoxFactions[6].getSelectedItemIndex(), 1) << "row 6 of five entries";

  // Index 4 is the observer entry, and team 9 goes with it. Row 1 takes index 2, "reefguard", as
  // the choice that must survive.
  screen.listBoxFactions[0].setSelectedItemIndex(4);
  screen.listBoxTeams[0].setSelectedItem("9");
  screen.listBoxFactions[1].setSelectedItemIndex(2);
  screen.checkBoxAllowObservers.setValue(false);
  // True asks to keep the choices. The list shrinks to four entries, so index 4 on row 0 no longer
  // exists: the row returns to faction 0 and to its own team, "1". Index 2 on row 1 is still valid
  // and stays.
  screen.reloadFactions(true, "");
  EXPECT_EQ(screen.listBoxFactions[0].getSelectedItemIndex(), 0);
  EXPECT_EQ(screen.listBoxTeams[0].getSelectedItem(), "1");
  EXPECT_EQ(screen.listBoxFactions[1].getSelectedItemIndex(), 2) << "kept";
}

}  // namespace
