// The host lobby's match settings record over a data root of its own: the record the widgets
// give, the record put back into the widgets, the content checksums, the headless host's
// administrator and scenario mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/lobby_content_checksums.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/crc_reference.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/checksum.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::LobbyContent;
using testing::HasSubstr;

// The engine's checksum service, with every call written down.
class CountingChecksums : public LobbyContentChecksums {
 public:
  // One request for a tree: the pattern that names the content, and whether the sum was to be
  // taken anew from the files.
  struct Call {
    std::string pattern;
    bool force;
  };
  // Notes the call and passes it on to the real service, so the records in these tests carry real
  // sums.
  uint32_t folderTree(const std::vector<std::string> &folders, const std::string &pattern,
                      const std::string &filterFileExt, bool force) override {
    // Checked at every call, so each test that makes a record also confirms that only XML files
    // enter the tree sums.
    EXPECT_EQ(filterFileExt, ".xml");
    trees.push_back({pattern, force});
    return LobbyContentChecksums::folderTree(folders, pattern, filterFileExt, force);
  }
  uint32_t file(const std::string &path) override {
    files.push_back(path);
    return LobbyContentChecksums::file(path);
  }
  // The patterns in the order of the calls, repeats included, so a comparison checks the order and
  // the number of calls as well as the names.
  std::vector<std::string> patterns() const {
    std::vector<std::string> result;
    for (const Call &call : trees) result.push_back(call.pattern);
    return result;
  }
  // The lobby's constructor already makes a record and asks for sums. Tests clear the lists after
  // that to see only the calls of the step they are about.
  void clear() {
    trees.clear();
    files.clear();
  }

  std::vector<Call> trees;
  std::vector<std::string> files;
};

// Connection times of the server's slots, set by hand.
std::atomic<int64_t> slotClock{1000};
// A plain function, so that its address can be given to the slots as their time source. The value
// is atomic, so a read from another thread would be well defined.
int64_t readSlotClock() {
  return slotClock.load();
}

// A scenario on "split_estuary": slot 0 closed, slot 1 a computer told to watch, slot 2 the
// human, slot 3 a network player; fog as given, other content as given.
std::string hostedScenario(const std::string &fog, const std::string &tileset) {
  // The three default flags are false, true and false, so a reading that mixes them up shows. Slot
  // 1 asks for the observer faction and a multiplier of 1.5, neither of which the lobby grants to
  // a computer.
  return "<scenario>\n<difficulty value=\"2\"/>\n<players>\n"
         "<player control=\"closed\"/>\n"
         "<player control=\"cpu\" team=\"9\" faction=\"*Observer*\" resource_multiplier=\"1.5\"/>\n"
         "<player control=\"human\" team=\"1\" faction=\"emberkin\"/>\n"
         "<player control=\"network\" team=\"2\" faction=\"reefguard\"/>\n"
         "<player control=\"closed\"/>\n<player control=\"closed\"/>\n"
         "<player control=\"closed\"/>\n<player control=\"closed\"/>\n"
         "</players>\n<map value=\"split_estuary\"/><tileset value=\"" +
         tileset +
         "\"/><tech-tree value=\"tideforge\"/>\n"
         "<default-units value=\"false\"/><default-resources value=\"true\"/>"
         "<default-victory-conditions value=\"false\"/>\n<fog-of-war value=\"" +
         fog + "\"/>\n<scripts/>\n</scenario>\n";
}

// A lobby opened for a new game over content written for each test, with a counting checksum
// service in place. Tests that need clients replace the lobby's server with one that listens on a
// known port.
class HostLobbySettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"}, {"PlayerId", "host-uuid"}});
    content = KorvaneTest::writeLobbyContent(KorvaneTest::testScratchFolder("lobbyrec"));
    // One scenario whose content is complete and one that names a tileset which is not installed.
    // Both are written before a lobby is opened, since the lobby lists the scenarios when it is
    // built.
    writeScenario("harbour_duty", hostedScenario("true", "reedmarsh"));
    writeScenario("lost_shore", hostedScenario("true", "nowhere"));
    KorvaneTest::useLobbyContent(content);
    // The service is borrowed from this fixture, so it must be installed before the first lobby
    // takes sums and removed again before the fixture is destroyed.
    LobbyContentChecksums::replace(&checksums);
  }
  void TearDown() override {
    // The lobby goes first, because it works with the server, the clock and the checksum service
    // that are taken away after it.
    lobby.reset();
    NetworkManager::getInstance().end();
    ConnectionSlot::setTimeSource(nullptr);
    LobbyContentChecksums::replace(nullptr);
    KorvaneTest::restoreLobbyContent();
    KorvaneTest::overrideGameSettings({{"InitialMap", ""},
                                       {"InitialTechTree", ""},
                                       {"NetPlayerName", ""},
                                       {"PlayerId", ""},
                                       {"DisableServerLobbyTechtreeCRCCheck", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  void writeScenario(const std::string &name, const std::string &text) {
    KorvaneTest::writeFile(content.dataRoot + "scenarios/" + name + "/" + name + ".xml", text);
  }
  // Opens a lobby without open slots, as from the new-game menu. The earlier lobby and its server
  // are gone before the new one is built, and references to it are no longer good.
  MenuStateCustomGame &open(bool headless = false) {
    lobby.reset();
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, false, lpmNewGame, false,
                                                  nullptr, headless);
    return *lobby;
  }
  // Every slot closed, then the given controls.
  static void setControls(MenuStateCustomGame &host,
                          std::initializer_list<std::pair<int, ControlType>> controls) {
    // Closing everything first makes the given pairs the complete set-up: a slot that is not named
    // is closed, whatever the lobby had put there.
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      host.getControlList(i).setSelectedItemIndex(ctClosed);
    }
    for (const auto &[slot, control] : controls)
      host.getControlList(slot).setSelectedItemIndex(control);
  }
  // Whether each widget that a scenario fixes is editable.
  static constexpr std::size_t lockableCount = 9 + 4 * MenuStateCustomGame::slotCount;
  // Lists nine single widgets and then four for each slot, 9 + 4 * 8 = 41 values. Tests compare it
  // with a vector of lockableCount equal values, so a widget added here needs the constant changed
  // too.
  static std::vector<bool> editables(MenuStateCustomGame &host) {
    std::vector<bool> shown{host.getFogOfWarList().getEditable(),
                            host.getAllowObserversBox().getEditable(),
                            host.getSwitchTeamModeBox().getEditable(),
                            host.getAISwitchTeamAcceptPercentList().getEditable(),
                            host.getFallbackCpuMultiplierList().getEditable(),
                            host.getMapListBox().getEditable(),
                            host.getTilesetList().getEditable(),
                            host.getMapFilterList().getEditable(),
                            host.getTechTreeList().getEditable()};
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      shown.push_back(host.getControlList(i).getEditable());
      shown.push_back(host.getFactionList(i).getEditable());
      shown.push_back(host.getMultiplierList(i).getEditable());
      shown.push_back(host.getTeamList(i).getEditable());
    }
    return shown;
  }
  // A server of the lobby's network manager on loopback, listening for a client at each slot.
  ServerInterface &startServer() {
    // The ports are set before the server is constructed. The administration port lies nine above
    // the game port, 63426 for 63417, so the two do not collide.
    KorvaneTest::registeredGameSettings().setString("PortServer", std::to_string(port), true);
    KorvaneTest::registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9),
                                                    true);
    KorvaneTest::overrideGameSettings(
        {{"EnableFTPServer", "false"}, {"EnableNewThreadManager", "false"}});
    // The time source is set before any slot is added, so each connection gets its time from the
    // clock the test controls.
    ConnectionSlot::setTimeSource(&readSlotClock);
    auto own = std::make_unique<ServerInterface>(false);
    // The reference is taken before the pointer is moved. Moving hands over the ownership and
    // leaves the object where it is, so the reference stays good while the manager keeps the
    // server.
    ServerInterface &server = *own;
    // The manager now holds this server in place of the one the lobby had started. The lobby finds
    // it through the manager the next time it makes a record.
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(own));
    return server;
  }
  // A client introduced at a new slot of the server under the name, connected at the slot
  // clock's time.
  std::unique_ptr<KorvaneTest::WireClient> seat(ServerInterface &server, int slot,
                                                const std::string &name, int64_t connectedAt) {
    // The clock is set before the slot is added and the client connects. This is how a test makes
    // a client early or late without waiting.
    slotClock = connectedAt;
    server.addSlot(slot);
    auto client = std::make_unique<KorvaneTest::WireClient>(port);
    // No thread runs the server here, so the test updates it itself until the connection has been
    // accepted.
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      server.update();
      return server.isClientConnected(slot);
    }));
    // The player id is derived from the name, "uuid-Bo" for "Bo", so a test can tell whose id
    // ended up in a record. The language differs from the host's for the same reason.
    KorvaneTest::WireIntro intro;
    intro.name = name;
    intro.language = "deutsch";
    intro.playerUUID = "uuid-" + name;
    client->introduce(intro);
    // A connected client is not yet a named one. Waiting for the introduction means that a record
    // made afterwards can give the client's name, language and id.
    EXPECT_TRUE(KorvaneTest::eventually([&] {
      server.update();
      return server.getSlot(slot)->getGotIntro();
    }));
    // The caller has to keep the client: dropping it would close the connection, and the slot
    // would count as vacant.
    return client;
  }

  // The server and the clients of seat() share this port, so it has to be free; the tests that
  // listen ask for a network of their own first.
  static constexpr int port = 63417;
  KorvaneTest::SilentRenderer renderer;
  LobbyContent content;
  // Declared before the lobby, so it would outlive the lobby even without TearDown.
  CountingChecksums checksums;
  std::unique_ptr<MenuStateCustomGame> lobby;
};

// A record lists positions, not slots: the open slots come first in slot order and the closed ones
// follow. Each position keeps its slot as the start location, which is how the widgets are found
// again.
TEST_F(HostLobbySettingsTest, TheWidgetsGiveTheGoldenRecordOpenSlotsFirst) {
  MenuStateCustomGame &host = open();
  setControls(host, {{1, ctHuman}, {2, ctCpu}});
  host.getPlayerNameLabel(1).setText("Ann");
  // Names left over from an earlier occupant. Making a record also tidies the widgets, and these
  // two must come out empty below.
  host.getPlayerNameLabel(2).setText("stale");
  host.getPlayerNameLabel(4).setText("stale");
  host.getPlayerStatusList().setSelectedItemIndex(1);
  GameSettings record;
  // A value the lobby has to overwrite: the human in slot 1 is the first open slot, so the host's
  // position becomes 0.
  record.setThisFactionIndex(5);
  host.loadGameSettings(&record);

  EXPECT_EQ(record.getFactionCount(), 2);
  EXPECT_EQ(record.getThisFactionIndex(), 0);
  struct Position {
    ControlType control;
    int startLocation;
    std::string name;
  };
  const std::string ai = Lang::getInstance().get("AI") + "1";
  // Slots 1 and 2 are open and take positions 0 and 1. The closed slots 0, 3, 4, 5, 6 and 7 fill
  // positions 2 to 7 in that order.
  const Position expected[] = {
      {ctHuman, 1, "Ann"},     {ctCpu, 2, ai},          {ctClosed, 0, "Closed"},
      {ctClosed, 3, "Closed"}, {ctClosed, 4, "Closed"}, {ctClosed, 5, "Closed"},
      {ctClosed, 6, "Closed"}, {ctClosed, 7, "Closed"},
  };
  for (uint32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    // From position to slot: position 2, for example, belongs to slot 0, so its team and faction
    // are compared with the widgets of row 0.
    const int slot = expected[k].startLocation;
    EXPECT_EQ(record.getFactionControl(k), expected[k].control);
    EXPECT_EQ(record.getStartLocationIndex(k), slot);
    EXPECT_EQ(record.getNetworkPlayerName(k), expected[k].name);
    EXPECT_EQ(record.getTeam(k), host.getTeamList(slot).getSelectedItemIndex());
    EXPECT_EQ(record.getFactionTypeName(k), host.getFactionFiles()[static_cast<std::size_t>(
                                                host.getFactionList(slot).getSelectedItemIndex())]);
    // A closed position still has a team and a faction, as checked above, but carries multiplier
    // index 10 instead of 5 and no player id.
    if (expected[k].control == ctClosed) {
      EXPECT_EQ(record.getResourceMultiplierIndex(k), 10);
      EXPECT_EQ(record.getNetworkPlayerUUID(k), "");
    } else {
      EXPECT_EQ(record.getResourceMultiplierIndex(k), 5);
    }
  }
  EXPECT_EQ(record.getNetworkPlayerUUID(0), "host-uuid");
  EXPECT_EQ(record.getNetworkPlayerStatuses(0), 2) << "be right back";
  EXPECT_EQ(record.getNetworkPlayerLanguages(0), "english");
  EXPECT_EQ(host.getPlayerNameLabel(2).getText(), "") << "a computer shows no name";
  EXPECT_EQ(host.getPlayerNameLabel(4).getText(), "") << "nor does a closed slot";
  EXPECT_EQ(host.getPlayerNameLabel(1).getText(), "Ann");
  EXPECT_EQ(record.getMap(), host.getCurrentMapFile());
  EXPECT_EQ(record.getDescription(), host.getMapList().getSelectedItem());
  EXPECT_EQ(record.getScenario(), "");
  EXPECT_TRUE(record.getDefaultUnits() && record.getDefaultResources() &&
              record.getDefaultVictoryConditions());
  EXPECT_TRUE(record.getEnableObserverModeAtEndGame());
  EXPECT_TRUE(record.getEnableServerControlledAI());
  EXPECT_EQ(record.getNetworkFramePeriod(), 20);
}

// Runs the same lobby through an ordinary record, a record for the launch and a record put back,
// with one client present and two network slots vacant.
TEST_F(HostLobbySettingsTest, NetworkSlotsAreNamedByTheirClientsAndVacantOnesMayClose) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open();
  // Takes the place of the lobby's own server, which listened on no port known to the test. It has
  // to come after the lobby is open, or the lobby would replace it.
  ServerInterface &server = startServer();
  const auto client = seat(server, 2, "Bo", 1000);
  // Slot 4 lies beyond the 2-player map: it stays network unassigned; slot 1 becomes network.
  setControls(host,
              {{0, ctHuman}, {1, ctNetworkUnassigned}, {2, ctNetwork}, {4, ctNetworkUnassigned}});
  GameSettings record;
  host.loadGameSettings(&record);
  ASSERT_EQ(host.getMapInfo().players, 2);
  EXPECT_EQ(record.getFactionCount(), 4);
  // Making the record changes the widget too: an unassigned slot within the map becomes a normal
  // network slot, while slot 4 on this two-player map keeps its state.
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(record.getFactionControl(1), ctNetwork);
  EXPECT_EQ(record.getNetworkPlayerName(1), "???");
  EXPECT_EQ(record.getFactionControl(2), ctNetwork);
  EXPECT_EQ(record.getNetworkPlayerName(2), "Bo");
  EXPECT_EQ(record.getNetworkPlayerStatuses(2), server.getSlot(2)->getNetworkPlayerStatus());
  EXPECT_EQ(record.getNetworkPlayerLanguages(2), "deutsch");
  EXPECT_EQ(record.getNetworkPlayerUUID(2), "uuid-Bo");
  EXPECT_EQ(host.getPlayerNameLabel(2).getText(), "Bo");
  EXPECT_EQ(host.getControlList(4).getSelectedItemIndex(), ctNetworkUnassigned);
  // The open slots are 0, 1, 2 and 4, so position 3 is slot 4 and not slot 3.
  EXPECT_EQ(record.getFactionControl(3), ctNetworkUnassigned);

  // For the launch, the slots without a client close and join the closed positions.
  GameSettings launched;
  // The second argument asks for the record of the launch. Slots 1 and 4 have no client and are
  // closed in the widgets as well, which leaves the host and Bo.
  host.loadGameSettings(&launched, true);
  EXPECT_EQ(launched.getFactionCount(), 2);
  // Bo moves up from position 2 to position 1 but keeps start location 2. Slot 1, now closed,
  // follows as the first of the closed positions.
  EXPECT_EQ(launched.getStartLocationIndex(1), 2);
  EXPECT_EQ(launched.getNetworkPlayerName(1), "Bo");
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctClosed);
  EXPECT_EQ(host.getControlList(4).getSelectedItemIndex(), ctClosed);
  EXPECT_EQ(launched.getStartLocationIndex(2), 1);
  EXPECT_EQ(launched.getNetworkPlayerName(2), "Closed");

  // A record put back tells the server whether clients may join a match in progress, and hands
  // the settings on when a network slot is open.
  launched.setFlagTypes1(GameSettings::ft1AllowInGameJoinPlayer);
  // Position 2 is slot 1 by now. Opening it gives the put-back record a network slot, without
  // which no change of settings would be pending for clients.
  launched.setFactionControl(2, ctNetwork);
  // The record still holds the name from before. The label is changed to show that putting the
  // record back does not overwrite the host's own name.
  host.getPlayerNameLabel(0).setText("Ann");
  host.setupUIFromGameSettings(&launched);
  EXPECT_TRUE(server.getInGameJoinAllowed());
  EXPECT_TRUE(host.getAllowInGameJoinPlayerBox().getValue());
  EXPECT_TRUE(host.isSettingsChangePending());
  EXPECT_EQ(host.getPlayerNameLabel(0).getText(), "Ann") << "the host keeps its name";
}

// When a row shows team 9 without the observer faction, making a record moves it back to the team
// it had before, and both the widget and the record must agree on the result.
TEST_F(HostLobbySettingsTest, ASlotLeavingTheObserversGoesBackToItsRememberedTeam) {
  MenuStateCustomGame &host = open();
  setControls(host, {{0, ctHuman}, {1, ctCpu}});
  GameSettings record;
  host.loadGameSettings(&record);
  struct Case {
    int remembered;
    const char *shown;
  };
  // Teams 1 and 8 trade places on the way back; the observer team itself gives team 1.
  const Case cases[] = {{0, "8"}, {3, "4"}, {7, "1"}, {8, "1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.remembered);
    // Putting the record into the widgets is what makes the row remember this team. Selecting "9"
    // afterwards is the change that the next record undoes.
    record.setTeam(1, c.remembered);
    host.setupUIFromGameSettings(&record);
    host.getTeamList(1).setSelectedItem("9");
    GameSettings left;
    host.loadGameSettings(&left);
    EXPECT_EQ(host.getTeamList(1).getSelectedItem(), c.shown);
    // The record counts teams from 0 while the list shows them from 1, so the comparison uses the
    // index: remembered 3 is shown as "4" and recorded as 3.
    EXPECT_EQ(left.getTeam(1), host.getTeamList(1).getSelectedItemIndex());
  }
  host.getAllowObserversBox().setValue(true);
  // The observer entry is added to the faction lists when they are loaded, so the box has to be
  // ticked before the reload and the entry chosen after it.
  host.reloadFactions(true, "");
  host.getFactionList(1).setSelectedItem("*Observer*");
  // An ordinary team that the observer faction must override: the record gets index 8, which the
  // list shows as team 9.
  host.getTeamList(1).setSelectedItem("2");
  GameSettings watching;
  host.loadGameSettings(&watching);
  EXPECT_EQ(watching.getTeam(1), 8) << "an observer watches from team 9";
}

// Three bits of the flag word belong to the lobby's widgets. Any other bit in the record handed in
// must come out as it went in.
TEST_F(HostLobbySettingsTest, FogAndTheOptionFlagsKeepTheOtherBits) {
  MenuStateCustomGame &host = open();
  constexpr uint32_t otherBits = 0x100 | 0x8;
  struct Case {
    const char *fog;
    bool switchTeams;
    bool inGameJoin;
    const char *percent;
    bool fogOfWar;
    uint32_t flags;
  };
  // The bits add up: 1 when the fog list is not on Enabled, 2 for switching teams, 4 for joining a
  // running match. Explored with both boxes ticked gives 1 + 2 + 4 = 7.
  const Case cases[] = {
      {"Enabled", false, false, "0", true, 0},     {"Explored", false, false, "30", true, 1},
      {"Disabled", false, false, "100", false, 1}, {"Enabled", true, false, "70", true, 2},
      {"Enabled", false, true, "10", true, 4},     {"Explored", true, true, "50", true, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fog) + " " + c.percent);
    host.getFogOfWarList().setSelectedItem(c.fog);
    host.getSwitchTeamModeBox().setValue(c.switchTeams);
    host.getAllowInGameJoinPlayerBox().setValue(c.inGameJoin);
    host.getAISwitchTeamAcceptPercentList().setSelectedItem(c.percent);
    // Each case starts once with the three bits clear and once with them set, so both setting and
    // clearing are covered. With Disabled and no box, 0x10f has to become 0x109.
    for (uint32_t before : {otherBits, otherBits | 7u}) {
      GameSettings record;
      record.setFlagTypes1(before);
      host.loadGameSettings(&record);
      // Explored counts as fog being on and differs from Enabled by bit 1 alone. Only Disabled
      // turns the fog itself off.
      EXPECT_EQ(record.getFogOfWar(), c.fogOfWar);
      EXPECT_EQ(record.getFlagTypes1(), otherBits | c.flags);
      EXPECT_EQ(record.getAiAcceptSwitchTeamPercentChance(), std::stoi(c.percent));
    }
  }
}

// Sets nearly everything away from its starting value in one lobby, carries the record to a fresh
// one and compares the record that lobby gives. The order of the first steps matters, since the
// lists depend on one another.
TEST_F(HostLobbySettingsTest, ARecordGoesIntoASecondLobbyAndComesBackTheSame) {
  MenuStateCustomGame &first = open();
  first.getAllowObserversBox().setValue(true);
  first.getTechTreeList().setSelectedItem("Tideforge");
  // The faction lists follow the tree and the observers box, so they are loaded again after both
  // are set. Without this, Reefguard and the observer entry could not be selected below.
  first.reloadFactions(false, "");
  first.getMapFilterList().setSelectedItem("4");
  // The filter is set through its widget alone, so the matching map list is put in by hand; its
  // single entry is then the selected map.
  first.getMapListBox().setItems({"Split Estuary"});
  first.getTilesetList().setSelectedItem("Frost Shelf");
  setControls(first, {{0, ctCpuUltra}, {1, ctHuman}, {3, ctCpuEasy}});
  first.getFactionList(0).setSelectedItem("Reefguard");
  first.getFactionList(1).setSelectedItem("*Observer*");
  first.getFactionList(3).setSelectedItem("Emberkin");
  first.getTeamList(0).setSelectedItem("3");
  // Slot 2 is closed and still gets a team of its own, to show that closed rows travel with the
  // record too.
  first.getTeamList(2).setSelectedItem("6");
  first.getTeamList(3).setSelectedItem("3");
  first.getMultiplierList(0).setSelectedItem("2.5");
  first.getMultiplierList(3).setSelectedItem("0.7");
  first.getFogOfWarList().setSelectedItem("Explored");
  first.getSwitchTeamModeBox().setValue(true);
  first.getAISwitchTeamAcceptPercentList().setSelectedItem("70");
  first.getFallbackCpuMultiplierList().setSelectedItemIndex(12);
  first.getAllowInGameJoinPlayerBox().setValue(true);
  first.getNetworkPauseBox().setValue(false);
  GameSettings sent;
  first.loadGameSettings(&sent);
  ASSERT_EQ(sent.getMap(), "split_estuary");
  ASSERT_EQ(sent.getTeam(1), 8) << "the observer watches from team 9";

  // Opening the second lobby destroys the first, so from here on the record is the only link
  // between them.
  MenuStateCustomGame &second = open();
  second.setupUIFromGameSettings(&sent);
  GameSettings back;
  second.loadGameSettings(&back);
  EXPECT_EQ(back.getMap(), sent.getMap());
  EXPECT_EQ(back.getTileset(), "frost_shelf");
  EXPECT_EQ(back.getTech(), "tideforge");
  EXPECT_EQ(back.getScenario(), "");
  EXPECT_EQ(back.getMapFilterIndex(), 4);
  EXPECT_EQ(back.getFogOfWar(), sent.getFogOfWar());
  EXPECT_EQ(back.getFlagTypes1(), sent.getFlagTypes1());
  EXPECT_TRUE(back.getAllowObservers());
  EXPECT_EQ(back.getAiAcceptSwitchTeamPercentChance(), 70);
  EXPECT_EQ(back.getFallbackCpuMultiplier(), 12);
  EXPECT_FALSE(back.getNetworkPauseGameForLaggedClients());
  // Slots 0, 1 and 3 are open; the other five are closed positions, which the loop below compares
  // as well.
  EXPECT_EQ(back.getFactionCount(), 3);
  for (uint32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(back.getStartLocationIndex(k), sent.getStartLocationIndex(k));
    EXPECT_EQ(back.getFactionControl(k), sent.getFactionControl(k));
    EXPECT_EQ(back.getResourceMultiplierIndex(k), sent.getResourceMultiplierIndex(k));
    EXPECT_EQ(back.getTeam(k), sent.getTeam(k));
    EXPECT_EQ(back.getFactionTypeName(k), sent.getFactionTypeName(k));
  }
  // The rows themselves, by start location.
  EXPECT_EQ(second.getControlList(0).getSelectedItemIndex(), ctCpuUltra);
  EXPECT_EQ(second.getFactionList(0).getSelectedItem(), "Reefguard");
  EXPECT_EQ(second.getTeamList(2).getSelectedItem(), "6");
  EXPECT_EQ(second.getMultiplierList(3).getSelectedItem(), "0.7");
  EXPECT_EQ(second.getPlayerNameLabel(1).getText(), "Host");
  EXPECT_EQ(second.getMapInfo().players, 4);
  EXPECT_EQ(second.getMapPreview().getLoadedFilePath(),
            content.dataRoot + "maps/split_estuary.kvq");
}

// Puts back records that name things this host lacks. A missing map or faction is replaced by one
// that is present, while the rest of the record is still applied.
TEST_F(HostLobbySettingsTest, MissingContentAndTheFilterAreAppliedAsFarAsTheyGo) {
  MenuStateCustomGame &host = open();
  host.getTechTreeList().setSelectedItem("Tideforge");
  host.reloadFactions(false, "");
  setControls(host, {{0, ctHuman}, {1, ctCpu}});
  GameSettings record;
  host.loadGameSettings(&record);

  // A map not installed here, a faction of the other tree.
  record.setMap("far_away");
  record.setTileset("frost_shelf");
  // The change of tree decides the factions: Tarnholm has the Stonewardens, so position 0 keeps
  // its choice, but not the Emberkin, so position 1 falls back to the random entry.
  record.setTech("tarnholm");
  record.setFactionTypeName(1, "emberkin");
  record.setFactionTypeName(0, "stonewardens");
  host.setupUIFromGameSettings(&record);
  EXPECT_EQ(host.getMapList().getSelectedItem(), "Duel Strait") << "the filter's first map";
  EXPECT_EQ(host.getTilesetList().getSelectedItem(), "Frost Shelf");
  EXPECT_EQ(host.getTechTreeList().getSelectedItem(), "Tarnholm");
  EXPECT_EQ(host.getFactionList(1).getSelectedItem(), "*Random*");
  EXPECT_EQ(host.getFactionList(0).getSelectedItem(), "Stonewardens");
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctCpu);

  // Filter 4 leaves the maps for four players, of which there is one. This time the record names
  // that map, so nothing has to be replaced.
  record.setMapFilterIndex(4);
  record.setMap("split_estuary");
  host.setupUIFromGameSettings(&record);
  EXPECT_EQ(host.getMapFilterList().getSelectedItem(), "4");
  EXPECT_EQ(host.getMapList().getItems(), std::vector<std::string>{"Split Estuary"});
  EXPECT_EQ(host.getCurrentMapFile(), "split_estuary");

  // The same record now names a scenario as well, which brings the scenario's own map and ticks
  // the box.
  record.setScenario("harbour_duty");
  host.setupUIFromGameSettings(&record);
  EXPECT_TRUE(host.getScenarioBox().getValue());
  EXPECT_EQ(host.getScenarioList().getSelectedItem(), "Harbour Duty");
  EXPECT_EQ(host.getMapList().getItems(), std::vector<std::string>{"Split Estuary"});
  EXPECT_EQ(host.getCurrentMapFile(), "split_estuary");
  GameSettings scenarioRecord;
  host.loadGameSettings(&scenarioRecord);
  EXPECT_EQ(scenarioRecord.getScenario(), "harbour_duty");
  EXPECT_EQ(scenarioRecord.getScenarioDir(),
            content.dataRoot + "scenarios/harbour_duty/harbour_duty.xml");
  // The defaults come from the scenario file, which sets units to false and resources to true. A
  // plain record in these tests has both true.
  EXPECT_FALSE(scenarioRecord.getDefaultUnits());
  EXPECT_TRUE(scenarioRecord.getDefaultResources());

  // Putting back a record without a scenario must also take the lobby out of scenario mode, not
  // just leave the name empty.
  record.setScenario("");
  host.setupUIFromGameSettings(&record);
  EXPECT_FALSE(host.getScenarioBox().getValue());
}

// A saved filter whose player count no installed map has (its only map was removed) would leave
// the map list empty and the match without a map: the group of every map stands in.
TEST_F(HostLobbySettingsTest, AFilterGroupWithoutMapsFallsBackToTheGroupOfEveryMap) {
  MenuStateCustomGame &host = open();
  setControls(host, {{0, ctHuman}, {1, ctCpu}});
  GameSettings record;
  host.loadGameSettings(&record);
  // The record's map is the one expected back in each pass, so the test makes sure that there is
  // one.
  ASSERT_FALSE(record.getMap().empty());
  // Filter entries for player counts that no map of this content has. Entry 0 stands for the group
  // of every map.
  for (const int filter : {1, 5, 6, 7}) {
    SCOPED_TRACE(filter);
    record.setMapFilterIndex(filter);
    host.setupUIFromGameSettings(&record);
    EXPECT_EQ(host.getMapFilterList().getSelectedItemIndex(), 0);
    // The list holds as many entries as there are installed maps, so the filter was really dropped
    // and not just shown as 0 over an empty list.
    EXPECT_EQ(host.getMapList().getItems().size(), LobbyContent::mapNames().size());
    GameSettings back;
    host.loadGameSettings(&back);
    // The map itself is kept, because it is found in the larger group; the record made afterwards
    // carries filter 0, so the unusable one is not saved again.
    EXPECT_EQ(back.getMap(), record.getMap());
    EXPECT_EQ(back.getMapFilterIndex(), 0);
  }
}

// The numbers of a record are checked before the first widget is set. If one were found wrong
// halfway, the lobby would be left with a mixture of old and new settings.
TEST_F(HostLobbySettingsTest, HostileRecordsAreRefusedBeforeAnyWidgetChanges) {
  MenuStateCustomGame &host = open();
  setControls(host, {{0, ctHuman}, {1, ctCpu}});
  GameSettings good;
  host.loadGameSettings(&good);
  struct Case {
    const char *field;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. Each one
    // spoils a single field of a good record.
    void (*spoil)(GameSettings &);
    const char *where;
  };
  // The upper limits are tight for the indexed fields: team 8 is the observers' and the last one,
  // and start location 7 is the last of eight slots. The expected text names the value, and for
  // lists the position too.
  const Case cases[] = {
      {"mapFilterIndex", [](GameSettings &r) { r.setMapFilterIndex(9); }, "is 9"},
      {"mapFilterIndex", [](GameSettings &r) { r.setMapFilterIndex(-1); }, "is -1"},
      {"fallbackCpuMultiplier", [](GameSettings &r) { r.setFallbackCpuMultiplier(45); }, "is 45"},
      {"resourceMultiplierIndex", [](GameSettings &r) { r.setResourceMultiplierIndex(3, 45); },
       "at position 3 is 45"},
      {"teams", [](GameSettings &r) { r.setTeam(5, 9); }, "at position 5 is 9"},
      {"startLocationIndex", [](GameSettings &r) { r.setStartLocationIndex(2, 8); },
       "at position 2 is 8"},
  };
  // Everything the record would change, before and after.
  const auto snapshot = [&host] {
    std::vector<std::string> shown{host.getMapFilterList().getSelectedItem(),
                                   host.getMapList().getSelectedItem(),
                                   host.getTilesetList().getSelectedItem(),
                                   host.getTechTreeList().getSelectedItem(),
                                   host.getFogOfWarList().getSelectedItem(),
                                   host.getFallbackCpuMultiplierList().getSelectedItem()};
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      shown.push_back(host.getControlList(i).getSelectedItem());
      shown.push_back(host.getTeamList(i).getSelectedItem());
      shown.push_back(host.getMultiplierList(i).getSelectedItem());
      shown.push_back(host.getFactionList(i).getSelectedItem());
    }
    return shown;
  };
  // Two valid changes that every spoiled copy carries along. If the record were applied before the
  // check, the tileset or the fog would differ in the snapshot.
  good.setTileset("frost_shelf");
  good.setFogOfWar(false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    GameSettings hostile = good;
    c.spoil(hostile);
    const std::vector<std::string> before = snapshot();
    // Stays empty when nothing is thrown, and the search for the field's name below then fails.
    std::string error;
    try {
      host.setupUIFromGameSettings(&hostile);
    } catch (const std::exception &e) {
      error = e.what();
    }
    EXPECT_THAT(error, HasSubstr(std::string(c.field) + " " + c.where));
    EXPECT_EQ(snapshot(), before);
  }
  // A scenario this host does not offer leaves the lobby out of scenario mode.
  GameSettings unknownScenario = good;
  // An unknown scenario is found out by the list box rather than by the check of the numbers, so
  // it is tested apart from the table.
  unknownScenario.setScenario("sunken_keep");
  const std::vector<std::string> before = snapshot();
  EXPECT_THAT([&] { host.setupUIFromGameSettings(&unknownScenario); },
              testing::ThrowsMessage<std::exception>(HasSubstr("Value not found on list box")));
  EXPECT_FALSE(host.getScenarioBox().getValue());
  EXPECT_EQ(snapshot(), before);
  // The same record without a spoiled field goes in, so the refusals above were due to the bad
  // values alone.
  host.setupUIFromGameSettings(&good);
  EXPECT_EQ(host.getTilesetList().getSelectedItem(), "Frost Shelf") << "a sound record applies";
}

// The lobby remembers for which tileset, map and tree it last took sums. The test changes one name
// at a time and reads from the counted calls what was summed again.
TEST_F(HostLobbySettingsTest, ChecksumsAreTakenOnlyForANewNameAndEqualTheServices) {
  MenuStateCustomGame &host = open();
  // Construction handed a record to its server: its sums are of other names than the test's.
  host.getTilesetList().setSelectedItem("Frost Shelf");
  // Together with the tileset chosen above, this makes the next record remember Frost Shelf and
  // Three Fords. Reedmarsh and Duel Strait are then new names whatever the lobby opened with.
  ASSERT_TRUE(host.selectMap("three_fords"));
  GameSettings construction;
  host.loadGameSettings(&construction);
  ASSERT_TRUE(host.selectMap("duel_strait"));
  // Cleared after the preparing record and before the one under test, so its calls do not count.
  checksums.clear();
  host.getTilesetList().setSelectedItem("Reedmarsh");
  host.getTechTreeList().setSelectedItem("Tideforge");
  host.reloadFactions(false, "");
  host.getAllowObserversBox().setValue(true);
  host.reloadFactions(true, "");
  host.getFactionList(3).setSelectedItem("Brinefolk");
  GameSettings record;
  host.loadGameSettings(&record);
  // The expected order: the tileset, the tree as a whole and then each of its factions by name.
  // The random and observer entries have no folder and are not summed.
  const std::vector<std::string> firstPatterns{
      "/reedmarsh/*", "/tideforge/*", "/tideforge/factions/brinefolk/*",
      "/tideforge/factions/emberkin/*", "/tideforge/factions/reefguard/*"};
  EXPECT_EQ(checksums.patterns(), firstPatterns);
  ASSERT_EQ(checksums.files.size(), 1u);
  EXPECT_EQ(checksums.files[0], content.dataRoot + "maps/duel_strait.kvq");

  const Config &config = Config::getInstance();
  // Asks the platform's function directly, with the last argument set to true as for a forced sum,
  // so the comparison does not go through the counting service.
  const auto serviceSum = [&config](DataFolderKind type, const std::string &pattern) {
    return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
        config.getPathListForType(type), pattern, ".xml", nullptr, true);
  };
  EXPECT_EQ(record.getTilesetCRC(), serviceSum(dfTilesets, "/reedmarsh/*"));
  // A second, independent reference worked out from the name and the text of the tileset's single
  // file.
  EXPECT_EQ(record.getTilesetCRC(),
            KorvaneTest::fileReferenceChecksum("reedmarsh.xml", "<tileset/>\n"));
  EXPECT_EQ(record.getTechCRC(), serviceSum(dfTechs, "/tideforge/*"));
  ASSERT_EQ(record.getFactionCRCList().size(), 3u);
  for (const auto &[faction, sum] : record.getFactionCRCList()) {
    SCOPED_TRACE(faction);
    EXPECT_EQ(sum, serviceSum(dfTechs, "/tideforge/factions/" + faction + "/*"));
  }
  Shared::Util::Checksum mapSum;
  mapSum.addFile(content.dataRoot + "maps/duel_strait.kvq");
  EXPECT_EQ(record.getMapCRC(), mapSum.getSum());
  EXPECT_NE(record.getMapCRC(), 0u);

  // With no name changed, making the record again asks for nothing, neither trees nor files.
  checksums.clear();
  host.loadGameSettings(&record);
  EXPECT_TRUE(checksums.trees.empty());
  EXPECT_TRUE(checksums.files.empty());

  // A new tileset costs one tree sum; the map and the tree of the factions are not summed again.
  // The new map below likewise costs one file and no tree.
  host.getTilesetList().setSelectedItem("Frost Shelf");
  host.loadGameSettings(&record);
  EXPECT_EQ(checksums.patterns(), std::vector<std::string>{"/frost_shelf/*"});
  EXPECT_TRUE(checksums.files.empty());

  checksums.clear();
  host.getMapListBox().setSelectedItem("Three Fords");
  host.loadGameSettings(&record);
  EXPECT_TRUE(checksums.trees.empty());
  EXPECT_EQ(checksums.files, std::vector<std::string>{content.dataRoot + "maps/three_fords.kvq"});

  // A new tree: its factions are listed again, the slots keep their place in the list (a reset
  // would give slot 3 the fourth faction).
  checksums.clear();
  host.getTechTreeList().setSelectedItem("Tarnholm");
  // No reload is called here: making the record notices the new tree by itself and lists its
  // factions.
  host.loadGameSettings(&record);
  EXPECT_EQ(checksums.patterns(),
            (std::vector<std::string>{"/tarnholm/*", "/tarnholm/factions/ashen/*",
                                      "/tarnholm/factions/stonewardens/*"}));
  EXPECT_EQ(host.getFactionFiles(),
            (std::vector<std::string>{"ashen", "stonewardens", "*Random*", "*Observer*"}));
  // Slot 3 was on Brinefolk, the first entry of the old tree, and so stands on the first entry of
  // the new one.
  EXPECT_EQ(host.getFactionList(3).getSelectedItem(), "Ashen");
  EXPECT_EQ(record.getFactionCRCList().size(), 2u);
  EXPECT_EQ(record.getTechCRC(), serviceSum(dfTechs, "/tarnholm/*"));
}

// A sum of 0 may come from a remembered value, so the lobby asks a second time with the forced
// reading. It accepts 0 if the files give it again, and does not go on asking.
TEST_F(HostLobbySettingsTest, AZeroSumIsTakenOnceMoreFromTheFiles) {
  // A tileset without definitions sums to 0.
  KorvaneTest::writeFile(content.dataRoot + "tilesets/bare_ground/readme.txt", "nothing");
  MenuStateCustomGame &host = open();
  // Construction handed a record to its server: its tree sums are of another tree than the test's.
  // Both named: what the list selects first depends on what earlier tests of the process left in
  // the content folders (a downloaded tree without factions, say).
  // The tileset named too: one the lobby already checked would not be summed again, and the
  // lobby may open on the bare tileset, the first in the list.
  host.getTechTreeList().setSelectedItem("Tarnholm");
  host.reloadFactions(false, "");
  host.getTilesetList().setSelectedItem("Reedmarsh");
  GameSettings construction;
  // This record makes Reedmarsh and Tarnholm the names last summed, so Bare Ground and Tideforge
  // below are both new and will be asked for.
  host.loadGameSettings(&construction);
  ASSERT_EQ(construction.getTileset(), "reedmarsh");
  host.getTechTreeList().setSelectedItem("Tideforge");
  host.reloadFactions(false, "");
  checksums.clear();
  host.getTilesetList().setSelectedItem("Bare Ground");
  GameSettings record;
  host.loadGameSettings(&record);
  // Keeps the indexes up to 3 within the list: two calls for the tileset, one for the tree and one
  // for its first faction.
  ASSERT_GE(checksums.trees.size(), 4u);
  EXPECT_EQ(checksums.trees[0].pattern, "/bare_ground/*");
  EXPECT_FALSE(checksums.trees[0].force);
  // The repeat names the same tileset but is forced, which is the difference between the two
  // calls.
  EXPECT_EQ(checksums.trees[1].pattern, "/bare_ground/*");
  EXPECT_TRUE(checksums.trees[1].force);
  EXPECT_NE(checksums.trees[2].pattern, "/bare_ground/*") << "once only";
  EXPECT_EQ(record.getTilesetCRC(), 0u);
  EXPECT_FALSE(checksums.trees[3].force) << "a sum that is not 0 is not taken again";
}

// With the check switched off, the lobby leaves the tree's sums in the record as they were handed
// in and takes none itself.
TEST_F(HostLobbySettingsTest, WithTheTechTreeCheckOffTheRecordKeepsItsTreeSums) {
  KorvaneTest::overrideGameSettings({{"DisableServerLobbyTechtreeCRCCheck", "true"}});
  MenuStateCustomGame &host = open();
  GameSettings record;
  // Made-up values that no real sum is expected to equal, so the test can see whether they were
  // kept.
  record.setTechCRC(1234);
  record.setFactionCRCList({{"kept", 99}});
  host.loadGameSettings(&record);
  EXPECT_EQ(record.getTechCRC(), 1234u);
  ASSERT_EQ(record.getFactionCRCList().size(), 1u);
  EXPECT_EQ(record.getFactionCRCList()[0].first, "kept");
  // One call in all: the construction summed the tileset, the record here names the same one, and
  // neither asked for the tree or its factions.
  EXPECT_EQ(checksums.patterns(), std::vector<std::string>{"/" + record.getTileset() + "/*"});
}

// A headless host has no position of its own, so some client has to administer the match. The test
// goes through the choice of that client and then through a change of settings it makes.
TEST_F(HostLobbySettingsTest, AHeadlessHostHasNoPlayerAndNamesItsAdministrator) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true);
  // The record construction handed to its own server is taken over once.
  GameSettings construction;
  // Taking over puts the server's record into the widgets. It is done here, so that it cannot undo
  // the controls set on the next line.
  host.loadGameSettings(&construction);
  setControls(host, {{1, ctHuman}, {3, ctCpu}});
  GameSettings record;
  // No position belongs to a headless host, so this number must be left alone, unlike in the lobby
  // with a player, where it is set.
  record.setThisFactionIndex(6);
  host.loadGameSettings(&record);
  // The human of slot 1 is turned into a network slot, since nobody plays at a headless host. It
  // is the first open slot and so takes position 0.
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(record.getFactionControl(0), ctNetwork);
  EXPECT_EQ(record.getThisFactionIndex(), 6) << "no position is the host's";
  EXPECT_EQ(host.getGameNameLabel().getText(), "Headless: Host");

  // Within the 4-player map the earliest client administers, whatever its slot; an earlier one
  // beyond the map does not.
  record.setMap("split_estuary");
  host.setupUIFromGameSettings(&record);
  ASSERT_EQ(host.getMapInfo().players, 4);
  ServerInterface &server = startServer();
  // The connection times are 2000 for slot 1, 1500 for slot 2 and 1000 for slot 5. The smallest
  // belongs to slot 5, but the map ends at slot 3, so slot 2 is chosen.
  const auto late = seat(server, 1, "Late", 2000);
  const auto early = seat(server, 2, "Early", 1500);
  const auto beyond = seat(server, 5, "Beyond", 1000);
  setControls(host, {{1, ctNetwork}, {2, ctNetwork}, {5, ctNetworkUnassigned}});
  GameSettings admin;
  host.loadGameSettings(&admin);
  EXPECT_EQ(admin.getMasterserver_admin(), server.getSlot(2)->getSessionKey());
  // The number given is the slot of the administrator, 2, and the title of the match names the
  // same client.
  EXPECT_EQ(admin.getMasterserver_admin_factionIndex(), 2);
  EXPECT_EQ(host.getGameNameLabel().getText(), "Early controls");

  // No network slot within the map: the search goes beyond it, whatever the control there.
  setControls(host, {{1, ctCpu}, {2, ctCpu}});
  // Slots 1 and 2 are computers now and slot 5 is closed. The client sitting at slot 5 is still
  // found, because beyond the map its control is not asked for.
  GameSettings beyondAdmin;
  host.loadGameSettings(&beyondAdmin);
  EXPECT_EQ(beyondAdmin.getMasterserver_admin(), server.getSlot(5)->getSessionKey());
  EXPECT_EQ(beyondAdmin.getMasterserver_admin_factionIndex(), 5);
  EXPECT_EQ(host.getGameNameLabel().getText(), "Beyond controls");

  // The administrator's settings reach the server: the lobby takes them over once.
  GameSettings changed = beyondAdmin;
  // Two values that differ from the widgets, so the record made afterwards shows whether the lobby
  // took the administrator's settings over.
  changed.setFogOfWar(false);
  changed.setAiAcceptSwitchTeamPercentChance(90);
  // The adopted server counts its records from 0, as the lobby's own did, whose first record
  // the lobby has taken over: one record more makes the administrator's a new one.
  server.setGameSettings(&beyondAdmin, false);
  server.setGameSettings(&changed, false);
  GameSettings applied;
  // The lobby first takes over the newer record of the server and then reads its widgets, so the
  // changes are already in the result of this call.
  host.loadGameSettings(&applied);
  EXPECT_FALSE(applied.getFogOfWar());
  EXPECT_EQ(applied.getAiAcceptSwitchTeamPercentChance(), 90);
  // The host changes the fog back. If the same server record were applied a second time, this
  // change would be lost.
  host.getFogOfWarList().setSelectedItem("Enabled");
  GameSettings later;
  host.loadGameSettings(&later);
  EXPECT_TRUE(later.getFogOfWar()) << "an applied change is not applied again";
}

// Follows processScenario into scenario mode and out again: the host's name moves with the human
// slot, the scenario's values override the rows, and the fixed widgets are locked until the mode
// is left.
TEST_F(HostLobbySettingsTest, AScenarioMovesTheHostToItsHumanSlotAndLocksWhatItFixes) {
  MenuStateCustomGame &host = open();
  host.getAllowObserversBox().setValue(true);
  host.reloadFactions(false, "");
  // Starts with the host in slot 0 and a computer in slot 5, beyond the scenario's map, each with
  // recognisable values, to show which of them move, change or remain.
  setControls(host, {{0, ctHuman}, {5, ctCpu}});
  host.getPlayerNameLabel(0).setText("Ann");
  host.getFactionList(5).setSelectedItemIndex(1);
  host.getTeamList(5).setSelectedItem("7");
  ASSERT_EQ(host.getScenarioFiles(),
            (std::vector<std::string>{"harbour_duty", "harbour_watch", "lost_shore"}));

  struct FogCase {
    const char *value;
    const char *shown;
  };
  // The value "true" comes last, so the checks after the loop see the lobby with the fog Enabled.
  const FogCase fogs[] = {{"false", "Disabled"}, {"explored", "Explored"}, {"true", "Enabled"}};
  for (const FogCase &fog : fogs) {
    SCOPED_TRACE(fog.value);
    // The file is written anew for each pass, and processScenario has to read it again; a
    // remembered copy would show the fog of the pass before.
    writeScenario("harbour_duty", hostedScenario(fog.value, "reedmarsh"));
    host.getScenarioBox().setValue(true);
    host.getScenarioList().setSelectedItem("Harbour Duty");
    host.processScenario();
    ASSERT_FALSE(host.getMessageBox().getEnabled()) << host.getMessageBox().getText();
    EXPECT_EQ(host.getFogOfWarList().getSelectedItem(), fog.shown);
  }
  EXPECT_EQ(host.getControlList(0).getSelectedItemIndex(), ctClosed);
  EXPECT_EQ(host.getControlList(2).getSelectedItemIndex(), ctHuman);
  // The human slot of the scenario is 2, so the name typed in slot 0 goes there, while slot 0 is
  // closed as the scenario asks.
  EXPECT_EQ(host.getPlayerNameLabel(2).getText(), "Ann");
  EXPECT_EQ(host.getControlList(1).getSelectedItemIndex(), ctCpu);
  EXPECT_EQ(host.getFactionList(1).getSelectedItemIndex(), 0) << "a computer cannot watch";
  // The computer loses the observer faction but keeps team 9, which the scenario wrote for it.
  EXPECT_EQ(host.getTeamList(1).getSelectedItem(), "9");
  // The computer's strength decides its multiplier, whatever the scenario wrote.
  EXPECT_EQ(host.getMultiplierList(1).getSelectedItem(), "1.0");
  EXPECT_EQ(host.getFactionList(2).getSelectedItem(), "Emberkin");
  EXPECT_EQ(host.getControlList(3).getSelectedItemIndex(), ctNetwork);
  EXPECT_EQ(host.getTeamList(3).getSelectedItem(), "2");
  // Beyond the map the slot loop changes nothing (the faction lists are listed anew for all);
  // the controller rules close the computer there.
  EXPECT_EQ(host.getControlList(5).getSelectedItemIndex(), ctClosed);
  EXPECT_EQ(host.getTeamList(5).getSelectedItem(), "7");
  EXPECT_EQ(host.getMultiplierList(5).getSelectedItem(), "1.0");
  EXPECT_EQ(host.getCurrentMapFile(), "split_estuary");
  EXPECT_EQ(host.getTilesetList().getSelectedItem(), "Reedmarsh");
  EXPECT_EQ(host.getTechTreeList().getSelectedItem(), "Tideforge");
  EXPECT_EQ(host.getMapInfoLabel().getText(), host.getMapInfo().description);
  EXPECT_TRUE(host.isSettingsChangePending()) << "a network slot is open";
  // The nine single widgets and the four of each slot are locked, including those of slots beyond
  // the map. The next two checks name boxes that are not part of this set.
  EXPECT_EQ(editables(host), std::vector<bool>(lockableCount, false));
  EXPECT_TRUE(host.getNetworkPauseBox().getEditable()) << "left as it was";
  EXPECT_TRUE(host.getAllowInGameJoinPlayerBox().getEditable());

  // The record carries the scenario, and a scenario keeps its empty network slot.
  GameSettings record;
  // Asks for the record of the launch, which would close a vacant network slot in an ordinary
  // lobby. Here slot 3 stays, so slots 1, 2 and 3 make three positions.
  host.loadGameSettings(&record, true);
  EXPECT_EQ(record.getScenario(), "harbour_duty");
  EXPECT_EQ(record.getFactionCount(), 3);
  // Slot 0 is closed, so the computer of slot 1 takes position 0 and the host in slot 2 position
  // 1.
  EXPECT_EQ(record.getThisFactionIndex(), 1);
  // Outside a scenario, a row on team 9 without the observer faction is sent back to its earlier
  // team. That rule must not apply to teams that a scenario has fixed.
  EXPECT_EQ(record.getTeam(0), 8) << "the computer stays on the scenario's observer team";

  // Leaving the mode lists maps and trees in full again and starts from the first map for filter
  // 0, which is for two players.
  host.getScenarioBox().setValue(false);
  host.processScenario();
  EXPECT_FALSE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMapFilterList().getSelectedItemIndex(), 0);
  EXPECT_EQ(host.getCurrentMapFile(), "duel_strait");
  EXPECT_EQ(host.getMapInfo().players, 2);
  EXPECT_EQ(host.getTechTreeList().getItems(), (std::vector<std::string>{"Tarnholm", "Tideforge"}));
  EXPECT_EQ(editables(host), std::vector<bool>(lockableCount, true));
}

// The locks have to follow the record that is put back, whichever mode the lobby was in before.
// Both directions are tried with records taken from the lobby itself.
TEST_F(HostLobbySettingsTest, APutBackRecordLocksExactlyWhatItsScenarioFixes) {
  MenuStateCustomGame &host = open();
  host.getAllowObserversBox().setValue(true);
  host.reloadFactions(false, "");
  setControls(host, {{0, ctHuman}, {1, ctCpu}});
  // Taken before the scenario is chosen, so it is the record without a scenario; its counterpart
  // is taken after processScenario.
  GameSettings plain;
  host.loadGameSettings(&plain);
  host.getScenarioBox().setValue(true);
  host.getScenarioList().setSelectedItem("Harbour Duty");
  host.processScenario();
  ASSERT_FALSE(host.getMessageBox().getEnabled()) << host.getMessageBox().getText();
  GameSettings scenario;
  host.loadGameSettings(&scenario);
  ASSERT_EQ(editables(host), std::vector<bool>(lockableCount, false));

  // Restoring a plain record leaves the scenario: its lists are the host's to change again.
  host.setupUIFromGameSettings(&plain);
  EXPECT_FALSE(host.getScenarioBox().getValue());
  EXPECT_EQ(editables(host), std::vector<bool>(lockableCount, true));

  // The way back without a call of processScenario from the test: putting the record in has to
  // lock the same widgets as choosing the scenario by hand did.
  host.setupUIFromGameSettings(&scenario);
  EXPECT_TRUE(host.getScenarioBox().getValue());
  EXPECT_EQ(editables(host), std::vector<bool>(lockableCount, false));
}

// The scenario names a tileset this host lacks. The error is shown in the message box instead of
// being thrown, and the steps done before it are not undone.
TEST_F(HostLobbySettingsTest, AScenarioWithMissingContentSaysSoAndKeepsWhatItApplied) {
  MenuStateCustomGame &host = open();
  // The starting tree must differ from the scenario's, or the check below could not tell that the
  // tree had been changed before the error.
  ASSERT_EQ(host.getTechTreeList().getSelectedItem(), "Tarnholm");
  host.getScenarioBox().setValue(true);
  host.getScenarioList().setSelectedItem("Lost Shore");
  host.processScenario();
  ASSERT_TRUE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMessageBox().getHeader(), "Error detected");
  EXPECT_THAT(host.getMessageBox().getText(),
              testing::StartsWith("In [menu_state_custom_game_scenario.cpp::processScenario "));
  EXPECT_THAT(host.getMessageBox().getText(), HasSubstr("Error detected:\n"));
  // The missing tileset appears in the form the list shows, with a capital letter, although the
  // file writes "nowhere".
  EXPECT_THAT(host.getMessageBox().getText(), HasSubstr("Nowhere"));
  EXPECT_EQ(host.getTechTreeList().getSelectedItem(), "Tideforge") << "applied before the error";
  // The widgets are locked only after the content has been applied, so an error on the way leaves
  // the host free to choose something else.
  EXPECT_TRUE(host.getMapListBox().getEditable()) << "not locked";
}

}  // namespace
