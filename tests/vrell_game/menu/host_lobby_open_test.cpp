// The host lobby opens with a server of its own for each of its callers (or without one when it
// cannot start), hands a joining client its first record, skips what it cannot read, closes the
// server or leaves it to the next screen, and saves and restores the settings of the last match.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_custom_game.h"
#include "network/network_interface.h"
#include "network/network_manager.h"
#include "network/network_message_synch.h"
#include "network/server_interface.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"

namespace {

using namespace Vrell::Game;
using testing::HasSubstr;
using testing::StartsWith;

// Where the lobby's construction names itself in the texts it formats.
const std::string constructionPlace = "In [menu_state_custom_game.cpp::MenuStateCustomGame ";

// The game's network manager, in its place while it lives, that can refuse to start a server and
// notes each end that finds one, with whether the watched lobby still owned it then.
class WatchedNetwork : public NetworkManager {
 public:
  // Construction puts the object in the manager's place and destruction gives that place up, so a
  // lobby must be opened after this object exists for its server to go through init and end below.
  WatchedNetwork() { replaceInstance(this); }
  ~WatchedNetwork() override { replaceInstance(nullptr); }
  void init(NetworkRole role, bool publishEnabled = false) override {
    // The refusal is thrown before the base class is reached, so no server interface comes into
    // being. It applies to the server role alone: the join menu that a refused lobby leads back to
    // takes the client role.
    if (!refusal.empty() && role == nrServer) throw std::runtime_error(refusal);
    NetworkManager::init(role, publishEnabled);
  }
  void end() override {
    // The look at the server comes before the base class's end, which takes the server away. An
    // end that finds no server leaves no entry, so repeated ends do not blur the count.
    if (getServerInterface(false) != nullptr) {
      // An entry is true when the watched lobby still owned the server at that moment. It is false
      // once the lobby has given it up, and also when no lobby is watched.
      serverEnds.push_back(lobby != nullptr && lobby->isOwningNetworkServer());
    }
    NetworkManager::end();
  }

  std::string refusal;
  // Borrowed, not owned. A test must set it back to null before the lobby is deleted, because
  // end() calls through it.
  const MenuStateCustomGame *lobby = nullptr;
  std::vector<bool> serverEnds;
};

// A click in the middle of a widget.
void clickOn(MenuState &screen, const GraphicComponent &widget) {
  // The point is the widget's corner plus half its size, in whole numbers: a widget at x 100 with
  // width 25 is clicked at x 112.
  screen.mouseClick(widget.getX() + widget.getW() / 2, widget.getY() + widget.getH() / 2, 1);
}

// Holds either a lobby of its own, made by open(), or a program whose main menu owns the lobby.
// Tests that follow a click to another screen need the second, because open() passes neither a
// program nor a menu.
class HostLobbyOpenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The headless menu is opened first and closed last in TearDown, so content, settings and
    // lobbies exist within its life.
    KorvaneTest::openHeadlessMenu(renderer);
    // The map is fixed because the expected slots follow its player count: with the four players
    // of Split Estuary, a lobby with open slots shows one human, three network and four closed
    // slots.
    KorvaneTest::overrideGameSettings(
        {{"NetPlayerName", "Host"}, {"InitialMap", "Split Estuary"}, {"EnableFTPServer", "false"}});
    content = KorvaneTest::writeLobbyContent(KorvaneTest::testScratchFolder("lobbyopen"));
    KorvaneTest::useLobbyContent(content);
  }
  // The lobby and the program with its screens go before the watched network, since a lobby that
  // still owns its server ends it through the manager in place. Only then is the manager's place
  // given up.
  void TearDown() override {
    lobby.reset();
    program.reset();
    network.reset();
    // With the watched network gone, this reaches the usual manager and ends whatever server or
    // client role a test, possibly one stopped by a failed assertion, has left there.
    NetworkManager::getInstance().end();
    NetworkInterface::setAllowGameDataSynchCheck(false);
    Shared::Platform::RuntimeFlags::gameFlags = 0;
    KorvaneTest::restoreLobbyContent();
    // The list covers each setting overridden in SetUp, in mainMenu() and in the tests of this
    // class. A test that overrides another one has to add it here, or the value reaches the tests
    // that follow.
    KorvaneTest::overrideGameSettings({{"InitialMap", ""},
                                       {"NetPlayerName", ""},
                                       {"EnableFTPServer", ""},
                                       {"EnableNetworkCpu", ""},
                                       {"PortServer", ""},
                                       {"PortExternal", ""},
                                       {"ServerIp", ""},
                                       {"Masterserver", ""},
                                       {"EnableNewThreadManager", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  // Makes a lobby without a program or menu, which is enough for tests that only look at its
  // state. The returned reference is good until the next call, which destroys that lobby.
  MenuStateCustomGame &open(bool openSlots, LobbyParentMenu parent, bool headless = false) {
    // The old lobby has to go before the new one is built: make_unique would otherwise construct
    // the new lobby while the old one still owned its server. It also leaves the pointer null when
    // the constructor throws.
    lobby.reset();
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, openSlots, parent, false,
                                                  nullptr, headless);
    return *lobby;
  }
  // The program's main menu, its earlier screens gone: a replaced screen that goes later takes
  // the registrations of its container with it, the next screen's among them. The screens that
  // a lobby leads back to read these without defaults.
  MainMenu &mainMenu() {
    // The program and its menu are made once for a test. Later calls skip this part and just clear
    // the screens away.
    if (program == nullptr) {
      // The background of the menu, and the cameras of the screens before and after the lobby.
      std::string cameras;
      for (const char *name : {"start", "about", "root", "new-game", "join-game", "masterserver"}) {
        cameras += std::string("<") + name + "-position x=\"0\" y=\"5\" z=\"19\"/><" + name +
                   "-rotation x=\"12\" y=\"0\" z=\"0\"/>";
      }
      // The menu's description is written before the menu is constructed, with one position and
      // one rotation for each of the six screen names listed above.
      KorvaneTest::writeFile(content.dataRoot + "data/core/menu/menu.xml",
                             "<?xml version=\"1.0\"?>\n<menu>\n<water value=\"false\"/>\n"
                             "<fog value=\"false\"/>\n<rain value=\"false\"/>\n<camera>" +
                                 cameras + "</camera>\n</menu>\n");
      program = std::make_unique<Program>();
      // The raw pointer goes to the program through setState. The fixture keeps a borrowed copy,
      // which must not be used after the program is reset.
      menu = new MainMenu(program.get());
      program->setState(menu);
      // Both addresses are on loopback, so a join screen or server browser that tries to reach
      // them stays on this machine.
      KorvaneTest::overrideGameSettings(
          {{"ServerIp", "127.0.0.1"}, {"Masterserver", "http://127.0.0.1:9/"}});
    }
    // Two switches are needed: the first merely sets the current screen aside as the replaced one,
    // and the second deletes it. After one call alone, an old lobby would still be waiting when
    // the next one registers its widgets.
    menu->setState(nullptr);
    menu->setState(nullptr);
    return *menu;
  }
  // Has to be called before the lobby is made, since the lobby starts its server during
  // construction and would otherwise do so through the usual manager.
  WatchedNetwork &watchNetwork() {
    network = std::make_unique<WatchedNetwork>();
    return *network;
  }
  // Gives the selected index of each slot's control list in slot order. The indexes compare
  // directly with the control constants, because the tests select entries by those same constants.
  static std::vector<int> controls(MenuStateCustomGame &host) {
    std::vector<int> result;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      result.push_back(host.getControlList(i).getSelectedItemIndex());
    }
    return result;
  }
  // Where saveGameSettingsToFile puts a record saved under the name of the last settings. The root
  // is joined without a separator, so it has to end in one.
  std::string lastSettingsPath() const {
    return content.userDataRoot + MenuStateCustomGame::lastGameSettingsFile;
  }
  // A file that cannot be opened gives an empty text rather than an error. Callers therefore check
  // the text, or look for a key in it, before they rely on it.
  static std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The parent folder is created first, because opening an output stream does not create folders.
  // Existing text is replaced, and the temporary stream is closed at the end of the statement, so
  // the next lobby reads the complete file.
  static void write(const std::string &path, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }

  // The renderer and the content are declared before the lobby and the program, so they outlive
  // them even without the explicit resets of TearDown.
  KorvaneTest::SilentRenderer renderer;
  KorvaneTest::LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
  std::unique_ptr<Program> program;
  MainMenu *menu = nullptr;  // the program's
  std::unique_ptr<WatchedNetwork> network;
};

// Opens one lobby after another and checks three things for each caller: the slots, the publish
// box and the record that the lobby's new server received during construction.
TEST_F(HostLobbyOpenTest, EachCallerGetsItsSlotsPublishingAndServer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // One caller with its constructor arguments and the expected outcome. The controls are listed by
  // slot; lanOnly comes last with a default, so rows that do not need it leave it out.
  struct Case {
    const char *caller;
    bool openSlots;
    LobbyParentMenu parent;
    bool headless;
    std::vector<int> controls;
    bool published;
    const char *title;
    bool lanOnly = false;
  };
  // The publish box is expected ticked for the server browser and for a headless host, and the
  // LAN-only flag turns it off in both cases. The slots do not change with that flag.
  const std::vector<Case> cases{
      {"new-game menu",
       false,
       lpmNewGame,
       false,
       {ctHuman, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Host's game"},
      {"LAN join menu",
       true,
       lpmLanGame,
       false,
       {ctHuman, ctNetwork, ctNetwork, ctNetwork, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Host's game"},
      {"server browser",
       true,
       lpmMasterServer,
       false,
       {ctHuman, ctNetwork, ctNetwork, ctNetwork, ctClosed, ctClosed, ctClosed, ctClosed},
       true,
       "Host's game"},
      {"headless",
       false,
       lpmNewGame,
       true,
       // The title starts as "headless (Host)"; the record handed to the server names the
       // administrator in it, and without a client that is the host.
       {ctNetwork, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       true,
       "Headless: Host"},
      // A host started for the LAN only never offers its game to the master server.
      {"headless, LAN only",
       false,
       lpmNewGame,
       true,
       {ctNetwork, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Headless: Host",
       true},
      {"server browser, LAN only",
       true,
       lpmMasterServer,
       false,
       {ctHuman, ctNetwork, ctNetwork, ctNetwork, ctClosed, ctClosed, ctClosed, ctClosed},
       false,
       "Host's game",
       true},
  };
  // The flags are cleared at the start of each pass because they belong to the process: a LAN-only
  // row would otherwise decide the publishing of the row after it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caller);
    Shared::Platform::RuntimeFlags::gameFlags = 0;
    if (c.lanOnly) setGameFlag(gameFlagLanOnly);
    // The output is captured around the construction alone, since the waiting message is printed
    // there. The comparison below works both ways: a headless lobby must print it and any other
    // must not.
    testing::internal::CaptureStdout();
    MenuStateCustomGame &host = open(c.openSlots, c.parent, c.headless);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        printed.find("Waiting for players to join and start a game...\n") != std::string::npos,
        c.headless);
    // Stops the test if another map was chosen, as the expected slots would then fail for a reason
    // that has nothing to do with the caller.
    ASSERT_EQ(host.getMapInfo().players, 4);
    EXPECT_EQ(controls(host), c.controls);
    EXPECT_EQ(host.getPublishServerBox().getValue(), c.published);
    EXPECT_EQ(host.getGameNameLabel().getText(), c.title);
    EXPECT_FALSE(host.isServerInitFailed());
    // The slots go round the list of factions. With three entries, for example, slots 0 to 7 would
    // show 0, 1, 2, 0, 1, 2, 0, 1.
    const int factions = host.getFactionList(0).getItemCount();
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      EXPECT_EQ(host.getTeamList(i).getSelectedItemIndex(), i) << i;
      EXPECT_EQ(host.getFactionList(i).getSelectedItemIndex(), i % factions) << i;
      EXPECT_EQ(host.getMultiplierList(i).getSelectedItem(), "1.0") << i;
      EXPECT_EQ(host.getControlList(i).getItemCount(), 8) << i;
    }
    // A headless host takes no slot for itself, so slot 0 is open to the network and has no host
    // name to show.
    if (!c.headless) {
      EXPECT_EQ(host.getPlayerNameLabel(0).getText(), "Host");
    }
    // The record of the widgets went to the lobby's own server.
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->getGameSettings(), nullptr);
    EXPECT_EQ(server->getGameSettings()->getMap(), "split_estuary");
    // Position 1 of the record is slot 1 here because the open slots stand first in the record and
    // slots 0 and 1 are open in each row. With slot 0 closed the two numbers would differ.
    EXPECT_EQ(server->getGameSettings()->getFactionControl(1), c.controls[1]);
  }
  Shared::Platform::RuntimeFlags::gameFlags = 0;
  // Allowing computers played over the network adds four choices to each control list, 12 instead
  // of 8. The setting is read when a lobby is built, hence the new one.
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "true"}});
  EXPECT_EQ(open(false, lpmNewGame).getControlList(3).getItemCount(), 12);
}

// Checks the address line for good external ports and the refusal of bad ones, which must undo the
// server that the construction had already started.
TEST_F(HostLobbyOpenTest, TheVersionAndAddressLinesNameTheBuildAndBothPorts) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string lanIp = Lang::getInstance().get("LanIP");
  // Each row fills either the ending or the refusal and leaves the other null; the loop chooses
  // its branch by the refusal.
  struct Case {
    const char *external;
    // The end of the address line, or what refuses the lobby.
    const char *ending;
    const char *refusal;
  };
  const Case cases[] = {
      {"", "  ( 61357 / 61357 )", nullptr},
      {"4000", "  ( 61357 / 4000 )", nullptr},
      {"40x0", nullptr, "PortExternal [40x0] is not a port number"},
      // The gateway would be asked to map another port than the one typed.
      {"70000", nullptr, "PortExternal [70000] is not a port number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.external);
    // The first number of the line is the server port and the second the external one. With 61357
    // and 4000 it ends in "( 61357 / 4000 )"; with no external port given, the server port appears
    // twice.
    KorvaneTest::overrideGameSettings({{"PortServer", "61357"}, {"PortExternal", c.external}});
    if (c.refusal != nullptr) {
      const std::string error = KorvaneTest::errorOf([&] { open(false, lpmNewGame); });
      // The text is checked in two pieces, the place before and the reason after, because the
      // source line number between them may change.
      EXPECT_THAT(error, StartsWith(constructionPlace));
      EXPECT_THAT(error, HasSubstr(std::string("]\nError detected:\n") + c.refusal + "\n"));
      // open() cleared the pointer before it constructed, so null shows that the exception left
      // the constructor and no half-made lobby was stored.
      EXPECT_EQ(lobby, nullptr);
      EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr)
          << "the lobby that failed ends the server it started";
      continue;
    }
    MenuStateCustomGame &host = open(false, lpmNewGame);
    const std::string text = host.getLocalIPLabel().getText();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind(lanIp, 0), 0u) << text;
    // Guards the subtraction below: the sizes are unsigned, so a text shorter than the ending
    // would give a huge start position and make substr throw.
    ASSERT_GE(text.size(), std::string(c.ending).size());
    EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending);
    // Inside the test's own network the machine has no address but loopback.
    EXPECT_EQ(text.substr(lanIp.size(), 4), "none") << text;

    // A development build names its date and revision.
    const std::string version = getGameVersion();
    const std::string build = " [" + getBuildDateTime() + ", " + getRevisionString() + "]";
    EXPECT_EQ(host.getLocalGameVersionLabel().getText(),
              Shared::PlatformCommon::endsWith(version, "-dev") ? version + build : version);
  }
}

// Covers the path in which the lobby keeps the server until its own end. The path on which it
// gives the server away is covered by the test that leaves for a parent menu.
TEST_F(HostLobbyOpenTest, ClosingEndsTheServerOnlyWhileTheLobbyOwnsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(true, lpmLanGame);
  ASSERT_NE(NetworkManager::getInstance().getServerInterface(false), nullptr);
  EXPECT_TRUE(host.isOwningNetworkServer());
  // Cleaned up twice on purpose: the second call finds the task thread and the server already gone
  // and must change nothing. The destructor run by the reset below is a third such pass.
  host.cleanup();
  host.cleanup();
  EXPECT_EQ(host.getTaskThread(), nullptr);
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr)
      << "program exit ends the server";
  lobby.reset();
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr);
}

// Lets a lobby write a set-up, copies it to the place of the default network set-up and shows that
// a lobby with open slots takes it over while one without them does not.
TEST_F(HostLobbyOpenTest, TheDefaultNetworkSetupIsAppliedToALobbyWithOpenSlots) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &first = open(false, lpmNewGame);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    // Opens slots 0 to 3 to the network and closes the rest; slot 0 is then given to the human, so
    // that the saved set-up has a host.
    first.getControlList(i).setSelectedItemIndex(i < 4 ? ctNetwork : ctClosed);
  }
  first.getControlList(0).setSelectedItemIndex(ctHuman);
  // The mark of the set-up. A slot starts on the team of its own number, so team 5 in slot 2 can
  // only come from the file, while team 2 shows the file was not applied.
  first.getTeamList(2).setSelectedItemIndex(5);
  first.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  const std::string setup = read(lastSettingsPath());
  ASSERT_FALSE(setup.empty());
  write(content.dataRoot + MenuStateCustomGame::defaultNetworkGameSetupFile, setup);

  EXPECT_EQ(open(false, lpmNewGame).getTeamList(2).getSelectedItemIndex(), 2)
      << "a lobby without open slots reads the other file, which is not there";
  MenuStateCustomGame &host = open(true, lpmMasterServer);
  EXPECT_EQ(host.getTeamList(2).getSelectedItemIndex(), 5);
  EXPECT_TRUE(host.isRepublishPending()) << "published at once with the set-up";
  EXPECT_TRUE(host.isSettingsChangePending());
  // Checks the server's copy and not just the widget: the set-up must be in the record that was
  // handed over. Slots 0 to 2 are open, so position 2 is slot 2.
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface()->getGameSettings()->getTeam(2), 5);
}

// Saves a record, changes the widgets, restores and compares the record taken before with the one
// taken after. It then lets a headless host read the same file.
TEST_F(HostLobbyOpenTest, TheLastSettingsComeBackAsTheyWereSaved) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false, lpmNewGame);
  // Two computers of different strength, a team and a multiplier are moved off their starting
  // values, since a restore that did nothing would otherwise look right.
  host.getControlList(1).setSelectedItemIndex(ctCpuUltra);
  host.getControlList(2).setSelectedItemIndex(ctCpuEasy);
  host.getTeamList(1).setSelectedItemIndex(3);
  host.getMultiplierList(1).setSelectedItem("2.0");
  GameSettings saved;
  host.loadGameSettings(&saved);
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);

  // Gives the restore something to undo: slot 1 is closed and moved to another team after the file
  // was written.
  host.getControlList(1).setSelectedItemIndex(ctClosed);
  host.getTeamList(1).setSelectedItemIndex(0);
  host.RestoreLastGameSettings();
  GameSettings restored;
  host.loadGameSettings(&restored);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(restored.getFactionControl(i), saved.getFactionControl(i)) << i;
    EXPECT_EQ(restored.getTeam(i), saved.getTeam(i)) << i;
    EXPECT_EQ(restored.getResourceMultiplierIndex(i), saved.getResourceMultiplierIndex(i)) << i;
    EXPECT_EQ(restored.getFactionTypeName(i), saved.getFactionTypeName(i)) << i;
  }
  EXPECT_EQ(restored.getMap(), saved.getMap());
  EXPECT_FALSE(host.isRepublishPending()) << "the publish box is not ticked";
  EXPECT_FALSE(host.isSettingsChangePending()) << "no network slot";

  // A headless host restoring the file offers the human's slot to the network.
  MenuStateCustomGame &headless = open(false, lpmNewGame, true);
  headless.RestoreLastGameSettings();
  EXPECT_EQ(headless.getControlList(0).getSelectedItemIndex(), ctNetwork);
  // The computer's slot comes back unchanged, so only the human's slot is turned over to the
  // network. The publish box is ticked for a headless host, hence the pending publication below,
  // unlike the first lobby.
  EXPECT_EQ(headless.getControlList(1).getSelectedItemIndex(), ctCpuUltra);
  EXPECT_TRUE(headless.isRepublishPending());
}

// Three files are tried in turn: one with a team out of range, none at all, and one without a map
// name. After each, the widgets and the record on the server must still be usable.
TEST_F(HostLobbyOpenTest, AFileThatIsRefusedOrMissingLeavesTheWidgets) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open(false, lpmNewGame);
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  std::string text = read(lastSettingsPath());
  // Position 1 is on team index 1. It is changed to 9, one past the last index 8, so the reading
  // refuses the file; the assertion makes sure the text to be replaced is really there.
  const std::string team = "FactionTeamForIndex1=1";
  ASSERT_NE(text.find(team), std::string::npos);
  text.replace(text.find(team), team.size(), "FactionTeamForIndex1=9");
  write(lastSettingsPath(), text);

  // A change made after saving. It is not in the file, so it survives only if the refused file
  // touches nothing.
  host.getControlList(3).setSelectedItemIndex(ctCpuMega);
  GameSettings before;
  host.loadGameSettings(&before);
  const std::string log = KorvaneTest::errorLogWhile([&] { host.RestoreLastGameSettings(); });
  // The reading operation names itself with its scopes.
  EXPECT_THAT(log, testing::ContainsRegex(
                       "In \\[menu_state_custom_game_last_settings\\.cpp::Vrell::Game::"
                       "MenuStateCustomGame::loadGameSettingsFromFile Line: [0-9]+\\] Error \\["));
  EXPECT_TRUE(host.getMessageBox().getEnabled());
  EXPECT_EQ(host.getMessageBox().getHeader(), "Error");
  EXPECT_EQ(controls(host)[3], ctCpuMega);
  EXPECT_EQ(host.getTeamList(1).getSelectedItemIndex(), 1);
  const GameSettings *served =
      NetworkManager::getInstance().getServerInterface()->getGameSettings();
  // Three positions are open: the human, the computer the lobby starts with and the one set in
  // slot 3 after saving.
  EXPECT_EQ(served->getFactionCount(), 3) << "the unchanged record reached the server";

  // No file: nothing closes, and the server still gets the widgets' record.
  std::filesystem::remove(lastSettingsPath());
  // One more computer raises the count from three to four, so the check below can tell a newly
  // sent record from the one already on the server.
  host.getControlList(4).setSelectedItemIndex(ctCpu);
  host.RestoreLastGameSettings();
  EXPECT_EQ(controls(host)[4], ctCpu);
  EXPECT_EQ(controls(host)[0], ctHuman);
  served = NetworkManager::getInstance().getServerInterface()->getGameSettings();
  EXPECT_EQ(served->getFactionCount(), 4);

  // A file naming no map keeps the lobby's map.
  host.saveGameSettingsToFile(MenuStateCustomGame::lastGameSettingsFile);
  text = read(lastSettingsPath());
  // The leading line break keeps the search from matching a longer key that happens to end in the
  // same letters.
  const std::size_t map = text.find("\nMap=");
  ASSERT_NE(map, std::string::npos);
  // Erases the value and keeps the key. The searched text is 5 characters long, so with the match
  // at 100 the value starts at 105; "split_estuary" has 13 characters, the line break is at 118,
  // and 118 - 100 - 5 gives 13.
  text.erase(map + 5, text.find('\n', map + 1) - map - 5);
  write(lastSettingsPath(), text);
  host.RestoreLastGameSettings();
  EXPECT_EQ(host.getCurrentMapFile(), "split_estuary");
  served = NetworkManager::getInstance().getServerInterface()->getGameSettings();
  EXPECT_EQ(served->getMap(), "split_estuary");
}

// A failure to start the server must not escape the constructor: it is noted for the update to
// show, logged, and the lobby remains usable enough to be left.
TEST_F(HostLobbyOpenTest, AServerThatCannotStartLeavesALobbyWithoutOneAndTheFirstClickLeadsBack) {
  KORVANE_REQUIRE_OWN_NETWORK();
  WatchedNetwork &watched = watchNetwork();
  // Set before the lobby is made, because the server is started during the construction.
  watched.refusal = "the game port is taken";
  MainMenu &m = mainMenu();
  MenuStateCustomGame *host = nullptr;
  // The lobby is kept as a raw pointer because setState below hands it to the menu. Putting it in
  // the fixture's own pointer as well would delete it twice.
  const std::string log = KorvaneTest::errorLogWhile(
      [&] { host = new MenuStateCustomGame(program.get(), &m, true, lpmLanGame); });
  m.setState(host);

  EXPECT_TRUE(host->isServerInitFailed());
  ASSERT_TRUE(host->isGeneralErrorPending()) << "for the update to show";
  const std::string text = host->getGeneralErrorText();
  EXPECT_THAT(text, testing::MatchesRegex("In \\[menu_state_custom_game\\.cpp::MenuStateCustomGame "
                                          "[0-9]+\\]\nNetwork init error:\nthe game port is "
                                          "taken\n"));
  EXPECT_THAT(log, HasSubstr(text));
  EXPECT_EQ(watched.getGameNetworkInterface(false), nullptr);
  // The rest of the lobby is built; the slots the server would have taken stay closed.
  EXPECT_EQ(controls(*host), std::vector<int>(MenuStateCustomGame::slotCount, ctClosed));
  // Scenarios are still read and the task thread still runs, so the failed server did not cut the
  // construction short.
  EXPECT_EQ(host->getScenarioFiles(), std::vector<std::string>{"harbour_watch"});
  EXPECT_NE(host->getTaskThread(), nullptr);

  // Far from every widget.
  host->mouseClick(1000, 20, 1);
  // The lobby was opened by the LAN join menu, so that is where it returns. No button is needed,
  // as any click leads back once the server has failed.
  EXPECT_STREQ(m.getState()->getWidgetContainer(), "JoinGame");
}

// Follows the server through the change of screen: the lobby gives it up, the next screen ends it
// exactly once, and the later deletion of the lobby must not disturb the network role that screen
// has taken.
TEST_F(HostLobbyOpenTest, LeavingForAParentLeavesTheServerToTheNextMenuWhichEndsItOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  WatchedNetwork &watched = watchNetwork();
  // The role expected afterwards belongs to the next screen: the new-game menu leaves the network
  // without a role, while the join menu and the server browser become clients.
  struct Case {
    const char *parentName;
    bool openSlots;
    LobbyParentMenu parent;
    const char *next;
    NetworkRole roleAfter;
  };
  const Case cases[] = {
      {"new-game menu", false, lpmNewGame, "NewGame", nrNone},
      {"LAN join menu", true, lpmLanGame, "JoinGame", nrClient},
      {"server browser", true, lpmMasterServer, "MasterServer", nrClient},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.parentName);
    // Clears away the screens of the previous row, so an old lobby cannot take the widget
    // registrations of the new one with it.
    MainMenu &m = mainMenu();
    auto *host = new MenuStateCustomGame(program.get(), &m, c.openSlots, c.parent);
    m.setState(host);
    ASSERT_NE(watched.getServerInterface(false), nullptr);
    watched.lobby = host;
    // Building the lobby and clearing the earlier screens may have ended servers too. From here on
    // the list holds only what leaving causes.
    watched.serverEnds.clear();

    clickOn(*host, host->getReturnButton());
    ASSERT_STREQ(m.getState()->getWidgetContainer(), c.next);
    // The lobby waits to be deleted at the next switch.
    ASSERT_EQ(MainMenu::getReplacedState(), host);
    EXPECT_FALSE(host->isOwningNetworkServer());
    EXPECT_EQ(host->getTaskThread(), nullptr);
    // One entry means a single end found a server, and false means the lobby had given it up by
    // then. A true here would mean the lobby ended the server itself.
    EXPECT_EQ(watched.serverEnds, std::vector<bool>{false})
        << "ended once, after the lobby gave it up: by the next menu, not by the lobby";
    EXPECT_EQ(watched.getServerInterface(false), nullptr);
    EXPECT_EQ(watched.getNetworkRole(), c.roleAfter);

    // The lobby's own end leaves the next menu's network role alone.
    watched.lobby = nullptr;
    // Setting the current screen again is the next switch, which deletes the waiting lobby. The
    // watched pointer was cleared just before, so an end during that deletion does not reach into
    // a lobby that is going away.
    m.setState(m.getState());
    ASSERT_EQ(MainMenu::getReplacedState(), nullptr);
    EXPECT_EQ(watched.getNetworkRole(), c.roleAfter);
  }
}

// One broken scenario file must neither stop the others from being listed nor stop the
// construction; the second half checks the state when no scenario suits the lobby at all.
TEST_F(HostLobbyOpenTest, AnUnreadableScenarioIsReportedAndSkippedAndNoneLeavesTheBoxOff) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Sorted before the readable ones, so that the list shows the reading went on after it.
  KorvaneTest::writeFile(content.dataRoot + "scenarios/broken_tide/broken_tide.xml",
                         "<scenario>\n<players>\n");
  // The file breaks off inside its players element, so it is not well-formed XML and cannot be
  // read. The lobby is opened inside the call to catch what it logs.
  const std::string log = KorvaneTest::errorLogWhile([&] { open(true, lpmLanGame); });
  MenuStateCustomGame &host = *lobby;
  EXPECT_TRUE(host.isGeneralErrorPending());
  EXPECT_THAT(host.getGeneralErrorText(), StartsWith(constructionPlace));
  EXPECT_THAT(host.getGeneralErrorText(), HasSubstr("]\nError loading scenario [broken_tide]:\n"));
  EXPECT_THAT(log, HasSubstr("Error loading scenario [broken_tide]:\n"));
  EXPECT_EQ(host.getScenarioFiles(), std::vector<std::string>{"harbour_watch"});
  // The widget shows a readable form of the folder name, while the file list just above keeps the
  // name itself. The two lists have to stay in the same order.
  EXPECT_EQ(host.getScenarioList().getItems(), std::vector<std::string>{"Harbour Watch"});
  EXPECT_TRUE(host.getScenarioBox().getEnabled());

  // What is left has no slot for a network player.
  std::filesystem::remove_all(content.dataRoot + "scenarios/broken_tide");
  std::filesystem::remove_all(content.dataRoot + "scenarios/harbour_watch");
  // Opening destroys the first lobby, so the reference taken from it above must not be used from
  // here on.
  MenuStateCustomGame &bare = open(true, lpmLanGame);
  EXPECT_FALSE(bare.isGeneralErrorPending()) << bare.getGeneralErrorText();
  EXPECT_TRUE(bare.getScenarioFiles().empty());
  EXPECT_EQ(bare.getScenarioList().getItemCount(), 0);
  // With an empty list there is nothing to choose, so the box is disabled, and the empty list is
  // not reported as an error.
  EXPECT_FALSE(bare.getScenarioBox().getEnabled());
}

// Connects a real client over loopback and reads the first game data message, which must carry the
// record the constructor gave to the server, since the test sends none itself.
TEST_F(HostLobbyOpenTest, AClientOnLoopbackIsSentTheRecordOfTheConstruction) {
  KORVANE_REQUIRE_OWN_NETWORK();
  constexpr int port = 63410;
  KorvaneTest::overrideGameSettings(
      {{"PortServer", std::to_string(port).c_str()}, {"EnableNewThreadManager", "false"}});
  // An introduced client is sent the names and checksums of the host's record.
  NetworkInterface::setAllowGameDataSynchCheck(true);
  MenuStateCustomGame &host = open(true, lpmLanGame);
  ServerInterface *server = NetworkManager::getInstance().getServerInterface();
  // The count shows that the construction handed over exactly one record. Nothing below sends
  // another, so whatever the client receives must come from it.
  EXPECT_EQ(server->getGameSettingsUpdateCount(), 1) << "one record so far";

  // The host accepts and answers while the client waits for it; stopped however the wait ends.
  struct Serving {
    // The update loop runs on a thread of its own because the client's receive call blocks the
    // test. While this object lives the test itself does not call the server.
    explicit Serving(ServerInterface *server)
        : thread([this, server] {
            while (!done) {
              server->update();
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
          }) {}
    // The flag is raised before the join, which would otherwise wait for ever. After the join the
    // server is no longer used by the loop, so the test may go on with it.
    ~Serving() {
      done = true;
      thread.join();
    }
    // Declared before the thread, because members are initialised in this order and the loop reads
    // the flag as soon as the thread starts.
    std::atomic<bool> done{false};
    std::thread thread;
  };
  NetworkMessageSynchNetworkGameData record;
  bool received = false;
  {
    // Made before the client and therefore destroyed after it: the server is still being updated
    // while the client closes. The checks on the record come after the block, when the thread has
    // ended.
    const Serving serving(server);
    KorvaneTest::WireClient client(port);
    client.introduce();
    received = client.receive(record, nmtSynchNetworkGameData, true, 10000);
  }
  ASSERT_TRUE(received);
  EXPECT_EQ(record.getMap(), "split_estuary");
  // The tileset was drawn at random.
  EXPECT_EQ(record.getTileset(), host.getTilesetFiles().at(static_cast<std::size_t>(
                                     host.getTilesetList().getSelectedItemIndex())));
  EXPECT_EQ(record.getTech(), host.getTechTreeFiles().at(static_cast<std::size_t>(
                                  host.getTechTreeList().getSelectedItemIndex())));
  // A sum of 0 would mean that the map's file was not summed, so the client could not compare its
  // own copy.
  EXPECT_NE(record.getMapCRC(), 0u);
}

}  // namespace
