// The client that administers a headless host: its clicks on the lobby's widgets, the settings
// built from them, and what reaches the host (a scripted host on loopback reads the wire).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "menu/lobby_content_checksums.h"
#include "network/connection_slot.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "support/network_namespace.h"
#include "vrell_game/menu/client_lobby_admin_fixture.h"

namespace {

using namespace Vrell::Game;
using Strings = std::vector<std::string>;

// Drives the connected lobby as its administrator and checks the widgets, the settings built from
// them and the messages that arrive at the host. A change marks a broadcast as pending;
// broadcastGameSettingsToHeadlessServer(false) sends it once four seconds have passed on the
// fixture's clock, and true sends it without the wait. Time moves only when a test advances that
// clock, so the calls on either side of the limit are exact. Most tests talk to the scripted host,
// while the last one runs a real ServerInterface in its place.
class ClientLobbyAdminTest : public KorvaneTest::ClientLobbyAdminFixture {
 protected:
  // What the lobby's update makes editable for the administrator.
  MenuStateConnectedGame &openAsAdmin(const GameSettings &settings,
                                      const KorvaneTest::HostIntro &intro = {}) {
    MenuStateConnectedGame &screen = openWith(settings, intro);
    // The flags are set directly, so a test can click without first running the screen's update.
    for (GraphicComponent *widget :
         std::vector<GraphicComponent *>{&screen.listBoxFogOfWar, &screen.checkBoxAllowObservers,
                                         &screen.checkBoxEnableSwitchTeamMode, &screen.listBoxMap,
                                         &screen.listBoxTileset, &screen.listBoxTechTree}) {
      widget->setEditable(true);
    }
    for (int r = 0; r < MenuStateConnectedGame::slotCount; ++r) {
      const std::size_t row = static_cast<std::size_t>(r);
      screen.listBoxControls[row].setEditable(true);
      screen.listBoxFactions[row].setEditable(true);
      screen.listBoxTeams[row].setEditable(true);
    }
    return screen;
  }
  // The administrator's clicks land on a list's left or right arrow.
  void clickLeft(GraphicComponent &widget, const std::string &jump = "") {
    // Two pixels inside the widget's upper left corner. For a list at x = 100 with width 200 this
    // is x = 102, while clickRight presses at 298.
    lobby->mouseClickAdmin(widget.getX() + 2, widget.getY() + 2, 1, jump);
  }
  void clickRight(GraphicComponent &widget) {
    lobby->mouseClickAdmin(widget.getX() + widget.getW() - 2, widget.getY() + 2, 1, "");
  }
  // The set-up broadcasts and launches the host received within the wait, by type.
  std::vector<int8_t> received(int waitMilliseconds = 300) {
    // Draining takes the messages off the connection, and types other than these two are dropped.
    // A test that wants a message's content therefore has to call host->receive before this.
    std::vector<int8_t> types;
    for (int8_t type : host->drain(waitMilliseconds)) {
      if (type == nmtBroadCastSetup || type == nmtLaunch) types.push_back(type);
    }
    return types;
  }
  // Starts from a copy of the client's current settings and lets the lobby write its choices over
  // it, as a broadcast does. What the lobby does not replace stays as the host sent it. Building
  // is not free of effects: with content missing, it sends text messages to the host.
  GameSettings built() {
    GameSettings settings = *client->getGameSettings();
    lobby->loadGameSettings(&settings);
    return settings;
  }
};

TEST_F(ClientLobbyAdminTest, ABurstOfChangesGoesOutOnceFourSecondsAfterTheLastAndStopsWithAnother) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  ASSERT_TRUE(screen.isHeadlessAdmin());
  // With the clock starting at T, the changes fall at T, T+1 and T+2, and the loop leaves it at
  // T+3. Each change restarts the wait.
  for (int i = 0; i < 3; ++i) {
    clickRight(screen.listBoxFogOfWar);
    screen.broadcastGameSettingsToHeadlessServer(false);
    ++clock;
  }
  EXPECT_EQ(screen.listBoxFogOfWar.getSelectedItemIndex(), 0) << "three steps round the list";
  // The third change was at clock - 1.
  for (int step = 0; step < 3; ++step) {
    screen.broadcastGameSettingsToHeadlessServer(false);
    ++clock;
  }
  EXPECT_TRUE(received().empty()) << "1, 2 and 3 s after the last change";
  // The clock now stands at T+6, four seconds after the last change. The first call sends and
  // clears the pending mark, so the second finds nothing to send.
  screen.broadcastGameSettingsToHeadlessServer(false);
  screen.broadcastGameSettingsToHeadlessServer(false);
  // Set-up broadcasts and launches share this message class; the type passed to receive tells them
  // apart.
  NetworkMessageLaunch setup;
  ASSERT_TRUE(host->receive(setup, nmtBroadCastSetup));
  GameSettings atHost;
  ASSERT_TRUE(setup.buildGameSettings(&atHost));
  EXPECT_EQ(atHost.getMap(), "split_estuary");
  EXPECT_EQ(atHost.getFactionControl(0), ctNetwork) << "the own slot, seen from the host";
  EXPECT_TRUE(received().empty()) << "one broadcast";

  // Another client becomes the administrator: a pending change is sent no more.
  clickRight(screen.listBoxFogOfWar);
  // The settings now name a session key other than this client's, which takes the administrator's
  // role away while a change is still pending.
  apply(hostSettings(adminKey + 1));
  EXPECT_FALSE(screen.isHeadlessAdmin());
  // Ten seconds are well past the limit, so the lost role is what stops the sending, not the wait.
  // The call with true shows that skipping the wait does not get round it either.
  clock += 10;
  screen.broadcastGameSettingsToHeadlessServer(false);
  screen.broadcastGameSettingsToHeadlessServer(true);
  EXPECT_TRUE(received().empty());
}

TEST_F(ClientLobbyAdminTest, PlayNowSendsThePendingChangeFirstThenTheLaunchAndSavesTheSettings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  screen.buttonPlayNow.setVisible(true);
  // Row 3 holds the computer player, and one step to the right takes it from ctCpu to ctCpuUltra.
  // Rows 0, 2 and 3 are packed into slots 0, 1 and 2, so the host sees this change in slot 2.
  clickRight(screen.listBoxControls[3]);
  ASSERT_EQ(screen.listBoxControls[3].getSelectedItemIndex(), ctCpuUltra);
  // Built before the click, because that click launches the game and leaves the screen.
  const GameSettings expected = built();
  lobby->mouseClickAdmin(screen.buttonPlayNow.getX() + 2, screen.buttonPlayNow.getY() + 2, 1, "");
  EXPECT_TRUE(screen.leavingScreen);
  EXPECT_FALSE(screen.settingsBroadcastPending);

  NetworkMessageLaunch setup;
  // Reading the set-up first and the launch second checks the order on the wire as well as the
  // presence of both.
  ASSERT_TRUE(host->receive(setup, nmtBroadCastSetup, false));
  NetworkMessageLaunch launch;
  ASSERT_TRUE(host->receive(launch, nmtLaunch, false));
  GameSettings atHost;
  ASSERT_TRUE(launch.buildGameSettings(&atHost));
  EXPECT_EQ(atHost.toString(), expected.toString());
  EXPECT_EQ(atHost.getFactionControl(2), ctCpuUltra);
  // Index 10 is the multiplier 1.5 that goes with ctCpuUltra; the click on the controller has
  // moved it along.
  EXPECT_EQ(atHost.getResourceMultiplierIndex(2), 10);

  const std::string saved =
      KorvaneTest::readFile(content.userDataRoot + "lastHeadlessGameSettings.kvg");
  EXPECT_NE(saved.find("AdvancedIndex=1"), std::string::npos);
  EXPECT_NE(saved.find("split_estuary"), std::string::npos);
}

TEST_F(ClientLobbyAdminTest, RestoreAppliesTheSavedSettingsAndSendsThemFourSecondsLater) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  screen.buttonRestoreLastSettings.setVisible(true);
  const auto restore = [&] {
    lobby->mouseClickAdmin(screen.buttonRestoreLastSettings.getX() + 2,
                           screen.buttonRestoreLastSettings.getY() + 2, 1, "");
  };

  // Without the file the screen stays as it is, a change not yet sent included.
  clickRight(screen.listBoxFogOfWar);
  // The fog change is made first so that there is something to lose: a restore that reset the
  // screen or dropped the pending mark would be noticed.
  ASSERT_EQ(screen.listBoxFogOfWar.getSelectedItemIndex(), 1);
  const std::string before = built().toString();
  restore();
  EXPECT_EQ(screen.listBoxFogOfWar.getSelectedItemIndex(), 1);
  EXPECT_EQ(built().toString(), before);
  EXPECT_TRUE(screen.settingsBroadcastPending);

  GameSettings last = hostSettings();
  // Map, tileset and player count all differ from the host's settings, so the values found later
  // can only come from the file.
  last.setMap("duel_strait");
  last.setTileset("frost_shelf");
  last.setFactionCount(2);
  last.setFactionControl(2, ctClosed);
  ASSERT_TRUE(CoreData::getInstance().saveGameSettingsToFile(
      MenuStateConnectedGame::lastHeadlessSettingsFile, &last, 1));
  restore();
  // The lists show display names such as "Frost Shelf", while the settings carry the folder name
  // "frost_shelf".
  EXPECT_EQ(screen.listBoxTileset.getSelectedItem(), "Frost Shelf");
  EXPECT_EQ(screen.listBoxMap.getSelectedItem(), "Duel Strait");
  // The clock has not moved since the restore, so this is three seconds after it, and the next
  // tick makes four.
  clock += 3;
  screen.broadcastGameSettingsToHeadlessServer(false);
  EXPECT_TRUE(received().empty());
  ++clock;
  screen.broadcastGameSettingsToHeadlessServer(false);
  NetworkMessageLaunch setup;
  ASSERT_TRUE(host->receive(setup, nmtBroadCastSetup));
  GameSettings atHost;
  ASSERT_TRUE(setup.buildGameSettings(&atHost));
  EXPECT_EQ(atHost.getMap(), "duel_strait");
  EXPECT_EQ(atHost.getTileset(), "frost_shelf");
}

TEST_F(ClientLobbyAdminTest, AClientThatJoinedARunningMatchAsksForItWithoutASetupBroadcast) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::HostIntro intro;
  intro.gameInProgress = 1;
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings(), intro);
  ASSERT_TRUE(client->getJoinedGameInProgress());
  // The flags are set by hand to reach both branches of PlayNow. The pending change is there so
  // that a set-up broadcast sent by mistake would show up.
  screen.savedGameReadyToJoin = true;
  screen.settingsBroadcastPending = true;
  screen.PlayNow(true);
  EXPECT_FALSE(screen.leavingScreen) << "the save has arrived: the update starts the game";
  EXPECT_TRUE(received().empty());

  // Without the saved game the client has to ask for it: it announces itself with a text, requests
  // the launch and leaves the screen.
  screen.savedGameReadyToJoin = false;
  screen.PlayNow(true);
  EXPECT_TRUE(screen.leavingScreen);
  NetworkMessageText notice;
  ASSERT_TRUE(host->receive(notice, nmtText));
  EXPECT_EQ(notice.getText(), "Player: Tester is about to join the game, please wait...");
  // The whole list is compared, so a set-up broadcast next to the launch would fail. The text was
  // read before, since received() would have dropped it.
  EXPECT_EQ(received(), std::vector<int8_t>{nmtLaunch});
}

TEST_F(ClientLobbyAdminTest, RowsArePackedIntoSlotsWithClosedRowsLastAndTheOwnSlotAsNetwork) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  // Entry 2 of the status list is "ready", which the settings carry as status 3.
  screen.listBoxPlayerStatus.setSelectedItemIndex(2);
  const GameSettings settings = built();

  EXPECT_EQ(settings.getFactionCount(), 3);
  // The slot is the index and the row the value. Occupied rows 0, 2 and 3 come first in row order,
  // then the closed rows 1 and 4 to 7, so row 1 ends up in slot 3.
  const int rows[] = {0, 2, 3, 1, 4, 5, 6, 7};
  const ControlType controls[] = {ctNetwork, ctNetwork, ctCpu,    ctClosed,
                                  ctClosed,  ctClosed,  ctClosed, ctClosed};
  for (uint32_t s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(settings.getStartLocationIndex(s), rows[s]);
    EXPECT_EQ(settings.getFactionControl(s), controls[s]);
    if (s >= 3) {
      EXPECT_EQ(settings.getNetworkPlayerName(s), "Closed");
      EXPECT_EQ(settings.getResourceMultiplierIndex(s), 10);
      EXPECT_EQ(settings.getNetworkPlayerStatuses(s), 0);
    }
  }
  // Computer players are named by the translated "AI" and a running number; the only one here gets
  // 1.
  EXPECT_EQ(settings.getNetworkPlayerName(2), Lang::getInstance().get("AI") + "1");
  EXPECT_EQ(settings.getNetworkPlayerName(1), "Remote");
  // The administrator's own slot.
  EXPECT_EQ(settings.getThisFactionIndex(), 0);
  EXPECT_EQ(settings.getNetworkPlayerName(0), "Tester");
  EXPECT_EQ(settings.getNetworkPlayerUUID(0), "uuid-of-tester");
  EXPECT_EQ(settings.getNetworkPlayerStatuses(0), 3);
  EXPECT_EQ(settings.getNetworkPlayerLanguages(0), "english");
}

TEST_F(ClientLobbyAdminTest, FogOfWarAndObserversAreSentAsTheirFields) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  struct Case {
    int fogIndex;
    bool fogOfWar;
    bool exploredBit;
  };
  // The list's three entries map to two separate fields: 0 is fog alone, 1 is fog over an explored
  // map, and 2 is no fog, with the explored bit still set.
  for (const Case &c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, true}}) {
    SCOPED_TRACE(c.fogIndex);
    screen.listBoxFogOfWar.setSelectedItemIndex(c.fogIndex);
    const GameSettings settings = built();
    EXPECT_EQ(settings.getFogOfWar(), c.fogOfWar);
    EXPECT_EQ((settings.getFlagTypes1() & GameSettings::ft1ExploredMap) != 0, c.exploredBit);
  }

  screen.checkBoxAllowObservers.setValue(true);
  // The faction lists are rebuilt after the box is ticked, so that the observer entry is there to
  // be selected.
  screen.reloadFactions(true, "");
  screen.listBoxFactions[3].setSelectedItem(
      formatNameForDisplay(MenuStateConnectedGame::observerFaction));
  const GameSettings settings = built();
  EXPECT_TRUE(settings.getAllowObservers());
  // No team is picked in this test: the observer faction brings it along. The list counts from 1
  // and the settings from 0, so "9" is sent as 8. Row 3 is again slot 2.
  EXPECT_EQ(screen.listBoxTeams[3].getSelectedItem(), "9");
  EXPECT_EQ(settings.getTeam(2), 8) << "the observer team's index";
}

TEST_F(ClientLobbyAdminTest, ControllerClicksNeverStopOnAnUnassignedSlotOrHuman) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *networkCpu;
    int from;
    bool forwards;
    int expected;
  };
  // Forwards from ctNetwork the next stop is ctNetworkCpuEasy if network computers are enabled,
  // otherwise the click runs on to ctClosed. The two backward cases return to ctNetwork, passing
  // over the entries the test's name rules out.
  const Case cases[] = {
      {"true", ctNetwork, true, ctNetworkCpuEasy},
      {"false", ctNetwork, true, ctClosed},
      {"true", ctNetworkCpuEasy, false, ctNetwork},
      {"false", ctClosed, false, ctNetwork},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.networkCpu) + " from " + std::to_string(c.from));
    // Set before the lobby opens, so its construction and the click work with the same value.
    KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", c.networkCpu}});
    MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
    GraphicListBox &controls = screen.listBoxControls[2];
    controls.setSelectedItemIndex(c.from);
    if (c.forwards) {
      clickRight(controls);
    } else {
      clickLeft(controls);
    }
    EXPECT_EQ(controls.getSelectedItemIndex(), c.expected);
    EXPECT_TRUE(screen.settingsBroadcastPending);
    // The same order as in TearDown: the lobby goes first, then the network manager ends the
    // client it owns, then the host. The next case connects afresh.
    lobby.reset();
    NetworkManager::getInstance().end();
    host.reset();
  }
}

TEST_F(ClientLobbyAdminTest, AChangeOfLanguageKeepsEveryChoiceAndSendsNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  clickRight(screen.listBoxControls[3]);
  clickRight(screen.listBoxFogOfWar);
  screen.listBoxFallbackCpuMultiplier.setSelectedItemIndex(6);
  screen.listBoxAISwitchTeamAcceptPercent.setSelectedItem("70");
  screen.listBoxPlayerStatus.setSelectedItemIndex(2);
  // Sends the clicks' changes without the wait, and the drain throws the messages away. From here
  // on, anything the host receives stems from the change of language.
  screen.broadcastGameSettingsToHeadlessServer(true);
  host->drain(300);
  ASSERT_FALSE(screen.settingsBroadcastPending);
  // Indexes are recorded, not texts, because the texts may change with the language while the
  // choice must not.
  const auto choices = [&] {
    std::vector<int> shown;
    for (const GraphicListBox &list : screen.listBoxControls) {
      shown.push_back(list.getSelectedItemIndex());
    }
    for (const GraphicListBox &list : screen.listBoxRMultiplier) {
      shown.push_back(list.getSelectedItemIndex());
    }
    for (const GraphicListBox *list :
         {&screen.listBoxFogOfWar, &screen.listBoxFallbackCpuMultiplier,
          &screen.listBoxAISwitchTeamAcceptPercent, &screen.listBoxPlayerStatus}) {
      shown.push_back(list->getSelectedItemIndex());
    }
    return shown;
  };
  const std::vector<int> before = choices();
  const std::string sent = built().toString();
  const int32_t status = screen.getNetworkPlayerStatus();
  ASSERT_EQ(status, 3) << "ready";

  screen.reloadUI();
  EXPECT_EQ(choices(), before);
  EXPECT_EQ(built().toString(), sent) << "what the next change request would carry";
  EXPECT_EQ(screen.getNetworkPlayerStatus(), status);
  EXPECT_FALSE(screen.settingsBroadcastPending);
  // Past the four seconds, so a change wrongly marked as pending would be sent by the next call.
  clock += 10;
  screen.broadcastGameSettingsToHeadlessServer(false);
  // Looks at the raw drain, not at received(), so a message of another type fails the test too.
  EXPECT_TRUE(host->drain(300).empty());
}

TEST_F(ClientLobbyAdminTest, MultipliersFollowTheController) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "true"}});
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  struct Case {
    int control;
    const char *shown;
    bool enabled;
  };
  const Case cases[] = {{ctCpuEasy, "0.5", true},        {ctCpu, "1.0", true},
                        {ctCpuUltra, "1.5", true},       {ctCpuMega, "2.5", true},
                        {ctNetworkCpuMega, "2.5", true}, {ctClosed, "1.0", false},
                        {ctNetwork, "1.0", false},       {ctHuman, "1.0", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.control);
    // Index 30 matches no expected value (ctCpuUltra goes with 10 and ctCpuMega with 20), so a
    // list that was left alone fails the case.
    screen.listBoxRMultiplier[3].setSelectedItemIndex(30);
    screen.listBoxControls[3].setSelectedItemIndex(c.control);
    // Selecting an entry by index is not a click, so the step that makes the multiplier follow the
    // controller is called directly.
    screen.updateResourceMultiplier(3);
    EXPECT_EQ(screen.listBoxRMultiplier[3].getSelectedItem(), c.shown);
    EXPECT_EQ(screen.listBoxRMultiplier[3].getEnabled(), c.enabled);
    EXPECT_EQ(screen.listBoxRMultiplier[3].getVisible(), c.enabled);
  }
  // An unassigned network slot keeps its multiplier.
  screen.listBoxControls[3].setSelectedItemIndex(ctNetworkUnassigned);
  screen.listBoxRMultiplier[3].setSelectedItemIndex(7);
  screen.updateResourceMultiplier(3);
  EXPECT_EQ(screen.listBoxRMultiplier[3].getSelectedItemIndex(), 7);
}

TEST_F(ClientLobbyAdminTest, ObserversAreForPeopleAndTheOwnRowIsLeftToSlotRequests) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings settings = hostSettings();
  // With observers allowed, the faction lists hold the observer entry that the search below relies
  // on.
  settings.setAllowObservers(true);
  MenuStateConnectedGame &screen = openAsAdmin(settings);
  const std::string observer = formatNameForDisplay(MenuStateConnectedGame::observerFaction);
  const Strings &factions = screen.listBoxFactions[3].getItems();
  const int observerIndex =
      static_cast<int>(std::find(factions.begin(), factions.end(), observer) - factions.begin());
  // A failed search gives the size of the list as its index; the test must stop there before using
  // it for a selection.
  ASSERT_LT(observerIndex, static_cast<int>(factions.size()));
  // Row 3 holds the computer, row 2 the other network player.
  struct Case {
    int row;
    bool staysObserver;
  };
  for (const Case &c : {Case{3, false}, Case{2, true}}) {
    SCOPED_TRACE(c.row);
    GraphicListBox &list = screen.listBoxFactions[static_cast<std::size_t>(c.row)];
    // One entry before the observer, so a single click to the right would land on it. For the
    // computer the click moves on to the first faction instead.
    list.setSelectedItemIndex(observerIndex - 1);
    clickRight(list);
    EXPECT_EQ(list.getSelectedItem(), c.staysObserver ? observer : factions[0]);
    EXPECT_TRUE(screen.settingsBroadcastPending);
  }

  // The clicks above left a pending change. Clearing it lets the final check show that clicks on
  // the own row mark nothing.
  screen.settingsBroadcastPending = false;
  const int control = screen.listBoxControls[0].getSelectedItemIndex();
  const int faction = screen.listBoxFactions[0].getSelectedItemIndex();
  const int team = screen.listBoxTeams[0].getSelectedItemIndex();
  clickRight(screen.listBoxControls[0]);
  clickRight(screen.listBoxFactions[0]);
  clickRight(screen.listBoxTeams[0]);
  EXPECT_EQ(screen.listBoxControls[0].getSelectedItemIndex(), control);
  EXPECT_EQ(screen.listBoxFactions[0].getSelectedItemIndex(), faction);
  EXPECT_EQ(screen.listBoxTeams[0].getSelectedItemIndex(), team);
  EXPECT_FALSE(screen.settingsBroadcastPending);
}

// Counts the sums asked for and answers 0 from the caches, as a stale cache entry would.
class StaleCacheChecksums : public LobbyContentChecksums {
 public:
  // Records the pattern, and whether caches were bypassed, in the order of the calls. An ordinary
  // request gets 0 and a forced one 0x1234, so a sum other than 0 proves that the second request
  // was made.
  uint32_t folderTree(const std::vector<std::string> & /*folders*/, const std::string &pattern,
                      const std::string & /*filterFileExt*/, bool force) override {
    calls.push_back(pattern + (force ? " forced" : ""));
    return force ? 0x1234u : 0u;
  }
  // Not recorded, so the map's sum never appears in calls.
  uint32_t file(const std::string & /*path*/) override { return 0x77u; }
  Strings calls;
};

TEST_F(ClientLobbyAdminTest, AZeroChecksumIsComputedAgainWithoutCachesAndKeptForTheSameName) {
  KORVANE_REQUIRE_OWN_NETWORK();
  StaleCacheChecksums checksums;
  // Installed before the lobby opens, so its sums come from this object from the start. It is a
  // local variable, so the replacement has to be undone before the test returns.
  LobbyContentChecksums::replace(&checksums);
  MenuStateConnectedGame &screen = openAsAdmin(hostSettings());
  // Opening the lobby may already have asked for sums. Forgetting those calls and the three
  // remembered names makes the next build ask for all of them again.
  checksums.calls.clear();
  screen.lastCheckedCRCTilesetName.clear();
  screen.lastCheckedCRCTechtreeName.clear();
  screen.lastCheckedCRCMapName.clear();
  GameSettings settings = built();
  // Undone before the checks, since a failing ASSERT leaves the function and would keep a pointer
  // to a destroyed object installed.
  LobbyContentChecksums::replace(nullptr);

  EXPECT_EQ(settings.getTilesetCRC(), 0x1234u);
  EXPECT_EQ(settings.getTechCRC(), 0x1234u);
  EXPECT_EQ(settings.getMapCRC(), 0x77u);
  // Each pattern comes twice, because the plain request answers 0 and is repeated with force. The
  // order is the tileset, the tech tree, then its factions by name.
  const Strings expected{"/reedmarsh/*",
                         "/reedmarsh/* forced",
                         "/tideforge/*",
                         "/tideforge/* forced",
                         "/tideforge/factions/brinefolk/*",
                         "/tideforge/factions/brinefolk/* forced",
                         "/tideforge/factions/emberkin/*",
                         "/tideforge/factions/emberkin/* forced",
                         "/tideforge/factions/reefguard/*",
                         "/tideforge/factions/reefguard/* forced"};
  EXPECT_EQ(checksums.calls, expected);
  ASSERT_EQ(settings.getFactionCRCList().size(), 3u);
  EXPECT_EQ(settings.getFactionCRCList()[0].first, "brinefolk");

  checksums.calls.clear();
  LobbyContentChecksums::replace(&checksums);
  // Only the calls matter here. The names are those of the last build, so no sum is requested,
  // forced or not.
  built();
  LobbyContentChecksums::replace(nullptr);
  EXPECT_TRUE(checksums.calls.empty()) << "the same names reuse their sums";
}

TEST_F(ClientLobbyAdminTest, MissingContentIsReportedOnEveryBuildInEveryPlayersLanguage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings settings = hostSettings();
  settings.setNetworkPlayerLanguages(1, "deutsch");
  MenuStateConnectedGame &screen = openAsAdmin(settings);
  // A name the host sent that is no local tileset stands after the local ones.
  screen.listBoxTileset.setItems({"Frost Shelf", "Reedmarsh", "Unknown Marsh"});
  screen.listBoxTileset.setSelectedItemIndex(2);
  // Slot 0 speaks English and slot 1 German, so a build sends two notices, and two builds make
  // four. The second pass shows that a notice already sent does not silence the next build.
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE(build);
    const GameSettings sent = built();
    EXPECT_EQ(sent.getTileset(), "reedmarsh") << "the host's tileset stays";
    for (const char *expected : {"Player Tester is missing the tileset: Unknown Marsh",
                                 "Spieler Tester fehlt das Tileset: Unknown Marsh"}) {
      NetworkMessageText notice;
      ASSERT_TRUE(host->receive(notice, nmtText));
      EXPECT_EQ(notice.getText(), expected);
    }
  }
}

TEST_F(ClientLobbyAdminTest, AnErrorInAClickIsShownInTheMessageBox) {
  KORVANE_REQUIRE_OWN_NETWORK();
  GameSettings settings = hostSettings();
  MenuStateConnectedGame &screen = openAsAdmin(settings);
  // Slots run from 0 to 7, so 9 makes the build fail. It is given to the client only and not
  // applied to the lobby, so the error first arises in the click.
  settings.setThisFactionIndex(9);
  client->setGameSettings(&settings);
  // The click handler has to catch the error itself: one that escaped would end the test before
  // the message box is looked at.
  clickRight(screen.listBoxTeams[3]);
  EXPECT_TRUE(screen.mainMessageBox.getEnabled());
  EXPECT_EQ(screen.mainMessageBox.getHeader(), "Error");
  EXPECT_NE(screen.mainMessageBox.getText().find("Invalid factionIndex = 9"), std::string::npos);
}

// The project's host: it takes the administrator's settings and sends them back to the client.
TEST_F(ClientLobbyAdminTest, TheHostAppliesWhatTheAdministratorBuilt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Above the system's own port range, which ends at 60999, and below the block at 61100 that the
  // fixture hands out. The admin port becomes 61059.
  const int port = 61050;
  KorvaneTest::registeredGameSettings().setString("PortServer", std::to_string(port), true);
  KorvaneTest::registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9),
                                                  true);
  KorvaneTest::overrideGameSettings({{"EnableFTPServer", "false"}});
  ServerInterface server(false);
  // The client's session key exists only once it is connected, so the host starts with 0 as
  // administrator and the real key is filled in later.
  GameSettings setup = hostSettings(0);
  server.setGameSettings(&setup, false);
  server.addSlot(0);
  auto own = std::make_unique<ClientInterface>();
  client = own.get();
  client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
  // Host and client share this thread, so both have to be updated in turn; waiting on one alone
  // would never finish the introduction.
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server.update();
    client->updateLobby();
    return client->getIntroDone() && server.isClientConnected(0);
  }));
  // The network manager owns the client from here on, and the plain pointer stays valid until its
  // end() is called.
  NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
  setup.setMasterserver_admin(server.getSlot(0)->getSessionKey());
  server.broadcastGameSetup(&setup, true);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server.update();
    client->updateLobby();
    // The administrator's key matching the client's own key is what the lobby goes by, so it is
    // opened only after this has arrived.
    return client->getGameSettings()->getMasterserver_admin() == client->getSessionKey();
  }));
  lobby = std::make_unique<MenuStateConnectedGame>(nullptr, nullptr, 0);
  lobby->setupUIFromGameSettings(client->getGameSettings(), true);
  ASSERT_TRUE(lobby->isHeadlessAdmin());

  lobby->listBoxFogOfWar.setSelectedItemIndex(2);
  lobby->listBoxControls[3].setSelectedItemIndex(ctCpuMega);
  lobby->updateResourceMultiplier(3);
  // The widgets were set by index and not by clicks, so the change has to be marked as pending by
  // hand for the broadcast to go out.
  lobby->settingsBroadcastPending = true;
  GameSettings expected = built();
  // Read before the broadcast, so the loop below waits for an update that came after it.
  const int updates = server.getGameSettingsUpdateCount();
  lobby->broadcastGameSettingsToHeadlessServer(true);
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server.update();
    return server.getGameSettingsUpdateCount() > updates;
  }));
  const GameSettings &atHost = *server.getGameSettings();
  EXPECT_FALSE(atHost.getFogOfWar());
  EXPECT_EQ(atHost.getFactionControl(2), ctCpuMega);
  // ctCpuMega brings the multiplier 2.5, which is index 20.
  EXPECT_EQ(atHost.getResourceMultiplierIndex(2), 20);
  EXPECT_EQ(atHost.getFactionCount(), expected.getFactionCount());
  EXPECT_EQ(atHost.getMap(), expected.getMap());
  // What the host sends back reaches the lobby.
  ASSERT_TRUE(KorvaneTest::eventually([&] {
    server.update();
    client->updateLobby();
    return !client->getGameSettings()->getFogOfWar() &&
           client->getGameSettings()->getFactionControl(2) == ctCpuMega;
  }));
  // The client is taken down while the local server still exists. TearDown would do it too, but
  // only after the server is gone.
  lobby.reset();
  NetworkManager::getInstance().end();
}

}  // namespace
