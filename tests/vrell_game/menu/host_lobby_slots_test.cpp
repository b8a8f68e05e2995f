// The host lobby's slots against the project's own server: the controllers and their multiplier
// lists, the one human slot, the clients' slot-switch requests, the server's connection slots
// following the controllers, a game port held elsewhere, and the UPnP search against a real
// gateway. Each client is the test program again, in this program's network, running a
// ClientInterface that the test drives through files.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "network/client_interface.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "platform/posix/upnp_tools.h"
#include "platform/sdl/runtime_flags.h"
#include "support/child_process.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/host_client.h"
#include "support/lobby_content.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/upnp_gateway.h"
#include "support/wire_client.h"

namespace {

using namespace Vrell::Game;
using namespace std::chrono_literals;
using KorvaneTest::LobbyContent;
using KorvaneTest::UpnpGateway;
using KorvaneTest::UpnpMapping;
using Shared::Platform::UPNP_Tools;
using testing::HasSubstr;

// Apart from the other menu tests' ports; each test takes ten from here on.
constexpr int firstPort = 64400;
// What the client role reads: the host's port and the folder of its command and index files.
constexpr const char *clientPortVariable = "KORVANE_LOBBY_CLIENT_PORT";
// The folder's value has to end in a slash: the role puts "index" and "commands" straight behind
// it.
constexpr const char *clientFolderVariable = "KORVANE_LOBBY_CLIENT_FOLDER";
constexpr const char *clientNameVariable = "KORVANE_LOBBY_CLIENT_NAME";

// Writes beside the target and renames over it. The other process polls these files, and a rename
// within one folder is atomic on POSIX, so a reader sees the whole old text or the whole new one
// and no half-written command line.
void replaceFile(const std::string &path, const std::string &text) {
  KorvaneTest::writeFile(path + ".tmp", text);
  std::filesystem::rename(path + ".tmp", path);
}

// The client role: connects, tells its slot index through the file "index" ("closed" once the
// host let it go) and carries out the lines of the file "commands" as they come: "switch" with
// the request's fields separated by "|", or "quit".
void runLobbyClient(int port, const std::string &folder, const std::string &name) {
  // The id follows from the name ("mover" gives "mover-uuid"), so clients of one test need
  // different names to be different players.
  const std::string uuid = name + "-uuid";
  KorvaneTest::overrideGameSettings({{"NetPlayerName", name.c_str()}, {"PlayerId", uuid.c_str()}});
  ClientInterface client;
  client.connect(Shared::Platform::IpAddress("127.0.0.1"), port);
  // Counts the command lines already carried out. The test rewrites the file with the earlier
  // lines still in front, so with done at 2 and three lines in the file just the third runs.
  std::size_t done = 0;
  std::string told;
  // Ends the process by itself should the test stop sending "quit". It is longer than the 30
  // seconds that serveUntil waits, so the client does not give up before the test does.
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < end) {
    client.updateLobby();
    // Before the introduction nothing is written, which is why an unseated client reads as "" and
    // not as "closed".
    if (client.getIntroDone()) {
      const std::string now =
          client.isConnected() ? std::to_string(client.getHumanPlayerIndex()) : "closed";
      // Written on a change only. The variable told starts empty, so the first index after the
      // introduction goes out too.
      if (now != told) replaceFile(folder + "index", told = now);
      if (now == "closed") return;
    }
    std::vector<std::string> lines;
    std::istringstream commands(KorvaneTest::readFile(folder + "commands"));
    for (std::string line; std::getline(commands, line);) lines.push_back(line);
    for (; done < lines.size(); ++done) {
      const std::string &line = lines[done];
      // Quitting leaves the index file at the last slot told, not at "closed". A test has to watch
      // the server's slot to see the client go, as awaitLeft does.
      if (line == "quit") {
        client.close();
        return;
      }
      std::vector<std::string> f;
      // Any line but "quit" is taken for a switch: the seven characters of its first word and
      // space are cut off unchecked.
      std::istringstream fields(line.substr(std::string("switch ").size()));
      for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
      // getline gives no field for an empty text behind the last separator, so the list is filled
      // up to the eight that are read below. Empty fields in between are kept, but an empty number
      // would make stoi throw.
      f.resize(8);
      client.sendSwitchSetupRequest(
          f[0], static_cast<int8_t>(std::stoi(f[1])), static_cast<int8_t>(std::stoi(f[2])),
          static_cast<int8_t>(std::stoi(f[3])), f[4], static_cast<int8_t>(std::stoi(f[5])),
          static_cast<int8_t>(std::stoi(f[6])), f[7]);
    }
    std::this_thread::sleep_for(5ms);
  }
}

// The port variable alone decides the role. The LobbyClient constructor sets it just while it
// starts a child, so the host's process does not take itself for a client.
bool inClientRole() {
  return std::getenv(clientPortVariable) != nullptr;
}

// What a client asks for; -1 indexes and team mean none.
struct Request {
  // The tests fill this by position, so the order of the members matters: {"Ashen", 1, 3, 4,
  // "Ann", 16} is faction, from, to, team, name and flags. Neither text may hold "|" or a line
  // break, which separate fields and commands.
  std::string faction;
  int from = -1;
  int to = -1;
  int team = -1;
  std::string name;
  // With 16 a request to stay changes the name in its row, with 0 the name is left. A move takes
  // the name along even with 0.
  int flags = 0;
  std::string language = "english";
};

// A client of the host in a process of its own.
class LobbyClient {
 public:
  // Starts this same program with a filter for the running test, so the child goes through the
  // same SetUp and then turns off into the client loop at clientRole(). The folder and its empty
  // command file are made first, because the child reads them from its first round on. The serial
  // keeps the folders apart when a name comes again.
  LobbyClient(int port, const std::string &name)
      : folder(KorvaneTest::scratchDir() + "client-" + name + "-" + std::to_string(serial++) +
               "/") {
    std::filesystem::create_directories(folder);
    KorvaneTest::writeFile(folder + "commands", "");
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string scratch = KorvaneTest::scratchDir();
    // Takes off the closing slash, which the folder's path above relies on.
    scratch.pop_back();
    // The child inherits the environment as it is at its start, so the variables are set before
    // the process is made and taken back right after.
    setenv(clientPortVariable, std::to_string(port).c_str(), 1);
    setenv(clientFolderVariable, folder.c_str(), 1);
    setenv(clientNameVariable, name.c_str(), 1);
    setenv("KORVANE_TEST_SCRATCH", scratch.c_str(), 1);
    // The mark of a program already inside its network: the client stays in this one.
    setenv("KORVANE_TEST_OWN_NETWORK", "1", 1);
    process = std::make_unique<KorvaneTest::ChildProcess>(
        "/proc/self/exe",
        std::vector<std::string>{std::string("--gtest_filter=") + info->test_suite_name() + "." +
                                 info->name()},
        folder + "log");
    // Left in place, these would make inClientRole() true in the host's own process, and TearDown
    // would skip its cleaning up.
    for (const char *variable : {clientPortVariable, clientFolderVariable, clientNameVariable,
                                 "KORVANE_TEST_SCRATCH", "KORVANE_TEST_OWN_NETWORK"}) {
      unsetenv(variable);
    }
  }
  // The slot index the client was last told; "" before its introduction.
  std::string index() const { return KorvaneTest::readFile(folder + "index"); }
  void send(const Request &r) {
    // Adds to the commands sent before instead of replacing them, since the client counts lines.
    // {"Ashen", 1, 3, 4, "Ann", 16} becomes "switch Ashen|1|3|4|Ann|3|16|english"; the sixth field
    // is the same 3 in every request.
    commands += "switch " + r.faction + "|" + std::to_string(r.from) + "|" + std::to_string(r.to) +
                "|" + std::to_string(r.team) + "|" + r.name + "|3|" + std::to_string(r.flags) +
                "|" + r.language + "\n";
    replaceFile(folder + "commands", commands);
  }
  void quit() {
    commands += "quit\n";
    replaceFile(folder + "commands", commands);
  }
  std::string log() const { return process->output() + process->errors(); }

 private:
  static inline int serial = 0;
  std::string folder;
  std::string commands;
  std::unique_ptr<KorvaneTest::ChildProcess> process;
};

// The fixture runs in two roles. The host's process opens a lobby, joins clients and drives the
// server by hand; a client's process gets the settings alone and skips the lobby, the content and
// the cleaning up. A test that joins clients has to open the lobby with a server first, as the
// helpers use the server pointer unchecked.
class HostLobbySlotsTest : public testing::Test {
 protected:
  // The first test of a process gets 64400, the second 64410. A client's process runs a single
  // test and would count from 64400 again, so it takes the host's port from the environment
  // instead.
  HostLobbySlotsTest() : port(firstPort + 10 * portBlock++) {}

  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    if (inClientRole()) {
      KorvaneTest::useLoopbackHostSettings(std::stoi(std::getenv(clientPortVariable)));
      return;
    }
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    Shared::Platform::RuntimeFlags::headless = true;
    Renderer::replaceInstance(&renderer);
    KorvaneTest::useLoopbackHostSettings(port);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"}});
    Lang::getInstance().loadLanguage("english", false);
    // A client's own language comes from the same files, read before the lobby's content root
    // takes the data folder's place.
    EXPECT_EQ(Lang::getInstance().get("DataMissing", "deutsch"), "Daten fehlen");
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    content = KorvaneTest::writeLobbyContent(KorvaneTest::scratchDir() + "lobby/" + name + "/");
    KorvaneTest::useLobbyContent(content);
    // Only the UPnP test searches for a gateway; the others would wait for none in the
    // background.
    UPNP_Tools::isUPNP = false;
  }
  void TearDown() override {
    if (inClientRole()) return;
    // The clients go first, while the host they talk to still stands, then the lobby, then the
    // network below it.
    clients.clear();
    lobby.reset();
    NetworkManager::getInstance().end();
    // Waits before the gateway's data is freed, so that a search still running does not work on it
    // afterwards.
    UPNP_Tools::waitForDiscoveryThread();
    UPNP_Tools::freeGatewayUrls();
    UPNP_Tools::gatewayFound = false;
    UPNP_Tools::isUPNP = true;
    KorvaneTest::restoreLobbyContent();
    // The four keys that SetUp, open and the tests override through this call. A test that
    // overrides another one needs it added here, or the value lasts into the next test.
    KorvaneTest::overrideGameSettings({{"InitialMap", ""},
                                       {"NetPlayerName", ""},
                                       {"EnableNetworkCpu", ""},
                                       {"PortExternal", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  // In a client's process the test's body is the client's.
  bool clientRole() {
    // A test that joins clients calls this before it opens a lobby. A child that ran on past it
    // would become a host itself and start children of its own.
    if (!inClientRole()) return false;
    runLobbyClient(std::stoi(std::getenv(clientPortVariable)), std::getenv(clientFolderVariable),
                   std::getenv(clientNameVariable));
    return true;
  }

  // The lobby on the map of that display name, with a server made first when asked.
  MenuStateCustomGame &open(const char *map, bool withServer, bool openNetworkSlots = false,
                            bool headless = false) {
    // The setting has to stand before the lobby is made, because the constructor picks its map by
    // it.
    KorvaneTest::overrideGameSettings({{"InitialMap", map}});
    // The lobby starts its own server and ends any before it.
    lobby = std::make_unique<MenuStateCustomGame>(nullptr, nullptr, openNetworkSlots, lpmNewGame,
                                                  false, nullptr, headless);
    if (withServer) server = NetworkManager::getInstance().getServerInterface();
    return *lobby;
  }
  // What the map list's click does: the map's summary into the lobby's own.
  void selectMap(const std::string &file) {
    // Takes the file's name without folder or ending and looks in the data folder first, then in
    // the user's. A name in neither goes on with the second path.
    std::string path = content.dataRoot + "maps/" + file + ".kvq";
    if (!std::filesystem::exists(path)) path = content.userDataRoot + "maps/" + file + ".kvq";
    lobby->loadMapInfo(path, const_cast<Shared::Map::MapInfo *>(&lobby->getMapInfo()), true);
  }
  // Runs the server until done holds. A client process starts slowly on a busy machine: the
  // limit is generous, and reached only when something is wrong.
  bool serveUntil(const std::function<bool()> &done) {
    // The server moves on only when updated here, in the test's own thread, so a client waiting
    // for an answer gets it during this loop. Each round updates before it asks, and the last call
    // of done() after the limit gives one more chance; false means the time ran out.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      server->update();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
  // Runs the server until the slot's client has gone.
  bool awaitLeft(LobbyClient &client, int slot) {
    // Asks for the slot anew each round, since the server may have dropped it. No slot counts as
    // gone too.
    client.quit();
    return serveUntil([&] {
      ConnectionSlot *connection = server->getSlot(slot);
      return connection == nullptr || !connection->isConnected();
    });
  }
  int control(int slot) { return lobby->getControlList(slot).getSelectedItemIndex(); }
  // Selects the item and no more. What the lobby makes of it, such as connection slots or the
  // multiplier's state, comes with the test's own calls of updateNetworkSlots or
  // syncResourceMultiplier.
  void setControl(int slot, int value) { lobby->getControlList(slot).setSelectedItemIndex(value); }

  // A client seated at the slot, its introduction done.
  LobbyClient &join(const std::string &name, int slot) {
    // Which free slot takes a newcomer is the server's choice: only this one listens meanwhile.
    std::vector<int> paused;
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      ConnectionSlot *other = server->getSlot(i);
      // Slots that were not listening stay out of the list, so that the end of join does not open
      // one that the lobby had shut on purpose.
      if (i != slot && other != nullptr && !other->isConnected() &&
          other->getCanAcceptConnections()) {
        other->setCanAcceptConnections(false);
        paused.push_back(i);
      }
    }
    clients.push_back(std::make_unique<LobbyClient>(port, name));
    // The vector holds pointers, so this reference stays valid when later joins make it grow.
    LobbyClient &client = *clients.back();
    // Both sides have to agree: the client knows its index and the server has its introduction.
    // Requests sent after this find the client seated.
    const bool seated = serveUntil([&] {
      ConnectionSlot *connection = server->getSlot(slot);
      return client.index() == std::to_string(slot) && connection != nullptr &&
             connection->getGotIntro();
    });
    // An ASSERT cannot stand in a function that returns a value, so a failed join lets the test
    // run on; the message carries the client's log.
    EXPECT_TRUE(seated) << name << " is at [" << client.index() << "]\n" << client.log();
    for (const int i : paused) server->getSlot(i)->setCanAcceptConnections(true);
    return client;
  }
  // Runs the server until the client's request waits in the table under its slot.
  bool awaitRequest(LobbyClient &client, const Request &request) {
    // The table is keyed by the slot the request comes from, so from must be the client's present
    // slot. An entry still waiting there would end the wait at once, so the one before has to be
    // handled first.
    client.send(request);
    return serveUntil([&] { return server->getSwitchSetupRequest(request.from) != nullptr; });
  }
  // The update cycle's two passes.
  void bothPasses() {
    // The split moves with the selected map: on Duel Strait the first pass takes slots 0 and 1 and
    // the second 2 to 7, the upper bound being left out. The second pass sets the restricted flag.
    const int players = lobby->getMapInfo().players;
    lobby->switchSetupForSlots(server->getSwitchSetupRequests(), server, 0, players, false);
    lobby->switchSetupForSlots(server->getSwitchSetupRequests(), server, players,
                               MenuStateCustomGame::slotCount, true);
  }
  bool awaitIndex(LobbyClient &client, const std::string &index) {
    return serveUntil([&] { return client.index() == index; });
  }

  const int port;
  // Stands before the lobby, so that members destroyed in reverse order leave the renderer for
  // last.
  KorvaneTest::SilentRenderer renderer;
  LobbyContent content;
  std::unique_ptr<MenuStateCustomGame> lobby;
  // Belongs to the NetworkManager and is null until open is called with a server. Opening another
  // lobby ends this server, so the pointer has to be fetched again.
  ServerInterface *server = nullptr;
  std::vector<std::unique_ptr<LobbyClient>> clients;

 private:
  static inline int portBlock = 0;
};

// --- Controllers without a server ---

TEST_F(HostLobbySlotsTest, EachControllerGivesItsMultiplierAndItsListState) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"EnableNetworkCpu", "true"}});
  MenuStateCustomGame &host = open("Eight Isles", false);
  ASSERT_EQ(host.getControlList(0).getItemCount(), 12);
  struct Case {
    int control;
    // -1: the selection stays.
    int item;
    bool enabled;
    bool visible;
  };
  // One case for each of the twelve items. Network computers get the same items as the local ones:
  // 0, 5, 10 and 20. Closed, human and network slots fall back to 5 and hide the list.
  const Case cases[] = {
      {ctClosed, 5, false, false},
      {ctCpuEasy, 0, true, true},
      {ctCpu, 5, true, true},
      {ctCpuUltra, 10, true, true},
      {ctCpuMega, 20, true, true},
      {ctNetwork, 5, false, false},
      {ctNetworkUnassigned, -1, true, true},
      {ctHuman, 5, false, false},
      {ctNetworkCpuEasy, 0, true, true},
      {ctNetworkCpu, 5, true, true},
      {ctNetworkCpuUltra, 10, true, true},
      {ctNetworkCpuMega, 20, true, true},
  };
  for (const bool scenario : {false, true}) {
    host.getScenarioBox().setValue(scenario);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.control) + (scenario ? " in a scenario" : ""));
      GraphicListBox &list = host.getMultiplierList(3);
      // Unassigned keeps all it had; the others start disabled, hidden and on the last item.
      const bool unassigned = c.control == ctNetworkUnassigned;
      // Item 44 differs from every item expected below, so a controller that forgets to set the
      // selection shows up.
      list.setSelectedItemIndex(44);
      list.setEnabled(unassigned);
      // The two flags start opposite to each other, yet have to come out equal in every case, so
      // syncResourceMultiplier must set at least one of them each time.
      list.setEditable(!unassigned);
      list.setVisible(false);
      setControl(3, c.control);
      host.syncResourceMultiplier(3);
      EXPECT_EQ(list.getSelectedItemIndex(), c.item < 0 ? 44 : c.item);
      // A scenario takes away the choice but not the sight of it: ctCpu there gives item 5,
      // visible and disabled. Unassigned stays enabled even then.
      const bool enabled = c.enabled && (unassigned || !scenario);
      EXPECT_EQ(list.getEnabled(), enabled);
      EXPECT_EQ(list.getEditable(), enabled);
      EXPECT_EQ(list.getVisible(), c.visible);
    }
  }
  // The slots run from 0 to 7, so 8 is the first index past them.
  EXPECT_THROW(host.syncResourceMultiplier(8), std::out_of_range);
}

TEST_F(HostLobbySlotsTest, OneHumanSlotComesWithinTheMapAndSlotsBeyondItClose) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *what;
    bool headless;
    std::vector<int> before;
    std::vector<int> after;
    // The slot whose name label gets the default name; -1: none.
    int named;
  };
  // The map has two players, so slots 0 and 1 lie within it. In the second case the human in slot
  // 3 is beyond it and slot 0 belongs to the network, so the computer in slot 1 becomes the human
  // and slots 2 to 4 close. Beyond the map network and unassigned slots are left alone, as the
  // first case shows.
  const Case cases[] = {
      {"the human beyond the map, slot 0 closed",
       false,
       {ctClosed, ctCpu, ctClosed, ctClosed, ctClosed, ctHuman, ctNetwork, ctNetworkUnassigned},
       {ctHuman, ctCpu, ctClosed, ctClosed, ctClosed, ctClosed, ctNetwork, ctNetworkUnassigned},
       0},
      {"no closed slot within the map: the first computer",
       false,
       {ctNetwork, ctCpuUltra, ctCpu, ctHuman, ctCpu, ctClosed, ctClosed, ctClosed},
       {ctNetwork, ctHuman, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       1},
      {"a human within the map stays the one",
       false,
       {ctCpu, ctHuman, ctHuman, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       {ctCpu, ctHuman, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed, ctClosed},
       -1},
      {"headless",
       true,
       {ctNetwork, ctClosed, ctCpu, ctHuman, ctNetwork, ctNetworkUnassigned, ctCpuMega, ctClosed},
       {ctNetwork, ctClosed, ctClosed, ctClosed, ctNetwork, ctNetworkUnassigned, ctClosed,
        ctClosed},
       -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MenuStateCustomGame &host = open("Duel Strait", false, false, c.headless);
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      // Each label gets a text of its own, so a name written into the wrong row is seen.
      setControl(i, c.before[static_cast<std::size_t>(i)]);
      host.getPlayerNameLabel(i).setText("was" + std::to_string(i));
    }
    host.updateControlers();
    for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
      EXPECT_EQ(control(i), c.after[static_cast<std::size_t>(i)]) << "slot " << i;
      EXPECT_EQ(host.getPlayerNameLabel(i).getText(),
                i == c.named ? "Host" : "was" + std::to_string(i));
    }
  }
}

TEST_F(HostLobbySlotsTest, NetworkSlotsCountWithinTheMapAndUnassignedOnesAnywhere) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateCustomGame &host = open("Duel Strait", false);
  struct Case {
    int slot;
    int control;
    bool networked;
  };
  // Slot 5 is beyond the two-player map, so a plain network slot there does not count. An
  // unassigned one in slot 7 does, as it can stand for a client that is still connected.
  const Case cases[] = {
      {1, ctNetwork, true},  {1, ctNetworkUnassigned, true},
      {5, ctNetwork, false}, {7, ctNetworkUnassigned, true},
      {1, ctCpu, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.control));
    for (int i = 1; i < MenuStateCustomGame::slotCount; ++i) setControl(i, ctClosed);
    setControl(0, ctHuman);
    setControl(c.slot, c.control);
    EXPECT_EQ(host.hasNetworkGameSettings(), c.networked);
  }
}

TEST_F(HostLobbySlotsTest, AnExternalPortThatIsNoPortStopsTheLobbyWithItsName) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Four ways to be no port: a letter behind the digit, above 65535, below 0, and a number too
  // large for 32 bits. The two texts further down are the ends of the allowed range.
  for (const char *text : {"7a", "70000", "-1", "99999999999"}) {
    SCOPED_TRACE(text);
    KorvaneTest::overrideGameSettings({{"PortExternal", text}});
    try {
      open("Duel Strait", false);
      ADD_FAILURE() << "the lobby opened";
    } catch (const std::exception &e) {
      EXPECT_THAT(e.what(),
                  HasSubstr("PortExternal [" + std::string(text) + "] is not a port number"));
    }
  }
  for (const char *text : {"65535", "0"}) {
    KorvaneTest::overrideGameSettings({{"PortExternal", text}});
    EXPECT_NO_THROW(open("Duel Strait", false)) << text;
  }
}

// --- The server's connection slots ---

TEST_F(HostLobbySlotsTest, ConstructionWithAServerOpensNetworkSlotsThatAcceptClients) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Three Fords", true, true);
  // The map has three players: the host takes slot 0 and the other two open for clients. The
  // host's own slot gets no connection slot.
  const std::vector<int> expected{ctHuman,  ctNetwork, ctNetwork, ctClosed,
                                  ctClosed, ctClosed,  ctClosed,  ctClosed};
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(control(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(server->getSlot(i) != nullptr, i == 1 || i == 2) << i;
    EXPECT_FALSE(host.getMultiplierList(i).getVisible()) << "synchronised at the end";
  }
  EXPECT_EQ(host.getPlayerNameLabel(0).getText(), "Host") << "the host's slot has its name";
  EXPECT_TRUE(server->getSlot(1)->getCanAcceptConnections());
  join("first", 1);
  LobbyClient &second = join("second", 2);

  // Its controller changed under it, the client stays without a slot and the slot takes nobody.
  setControl(2, ctCpu);
  host.updateNetworkSlots();
  EXPECT_EQ(control(2), ctNetworkUnassigned);
  ASSERT_NE(server->getSlot(2), nullptr);
  EXPECT_TRUE(server->getSlot(2)->isConnected());
  EXPECT_FALSE(server->getSlot(2)->getCanAcceptConnections());
  host.updateNetworkSlots();
  EXPECT_EQ(control(2), ctNetworkUnassigned) << "it stays so";

  // Once it leaves, the slot closes and its connection slot goes.
  ASSERT_TRUE(awaitLeft(second, 2));
  host.updateNetworkSlots();
  EXPECT_EQ(control(2), ctClosed);
  EXPECT_EQ(server->getSlot(2), nullptr);

  // A network slot without a client turned to a computer loses its connection slot.
  ASSERT_TRUE(awaitLeft(*clients.front(), 1));
  // Unlike the unassigned slot above, which closed when its client left, a network slot within the
  // map keeps its controller and goes on listening.
  host.updateNetworkSlots();
  ASSERT_NE(server->getSlot(1), nullptr) << "within the map it waits for the next client";
  setControl(1, ctCpu);
  host.updateNetworkSlots();
  EXPECT_EQ(server->getSlot(1), nullptr);
  EXPECT_EQ(control(1), ctCpu);
}

TEST_F(HostLobbySlotsTest, ANetworkSlotBeyondTheMapKeepsOnlyAClientItHas) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true);
  selectMap("duel_strait");
  setControl(5, ctNetwork);
  // The second call shows that the state is settled: the controller stays on network without a
  // connection slot coming up for it.
  for (int call = 0; call < 2; ++call) {
    host.updateNetworkSlots();
    EXPECT_EQ(server->getSlot(5), nullptr);
    EXPECT_EQ(control(5), ctNetwork);
  }

  // A client can be seated in slot 5 only while the map reaches that far, so the larger map comes
  // back for the join and the smaller one after it.
  selectMap("eight_isles");
  host.updateNetworkSlots();
  LobbyClient &client = join("far", 5);
  selectMap("duel_strait");
  EXPECT_EQ(control(5), ctNetworkUnassigned) << "the map change takes its slot";
  setControl(5, ctNetwork);
  host.updateNetworkSlots();
  ASSERT_NE(server->getSlot(5), nullptr);
  EXPECT_TRUE(server->getSlot(5)->isConnected());
  EXPECT_EQ(control(5), ctNetwork);
  ASSERT_TRUE(awaitLeft(client, 5));
  host.updateNetworkSlots();
  EXPECT_EQ(server->getSlot(5), nullptr);
  // Only the connection slot goes with the client. The controller stays on network, where an
  // unassigned one would have closed.
  EXPECT_EQ(control(5), ctNetwork);
}

TEST_F(HostLobbySlotsTest, AGamePortHeldElsewhereTurnsTheNetworkSlotIntoAComputer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The port is taken on every address before the lobby exists. Listening on it matters as well:
  // Linux then refuses the port even to a socket that asks to reuse the address.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);

  MenuStateCustomGame &host = open("Three Fords", true);
  setControl(2, ctNetwork);
  // Brings the multiplier into the state of a network slot first. updateNetworkSlots then changes
  // the controller but not the multiplier, which follows at the next sync.
  host.syncResourceMultiplier(2);
  host.updateNetworkSlots();
  EXPECT_EQ(control(2), ctCpu);
  EXPECT_TRUE(host.isGeneralErrorPending());
  EXPECT_EQ(host.getGeneralErrorText(), "The game port cannot be opened : " + std::to_string(port));
  EXPECT_EQ(server->getSlot(2), nullptr);
  GraphicListBox &multiplier = host.getMultiplierList(2);
  EXPECT_FALSE(multiplier.getVisible()) << "as the network slot had it";
  EXPECT_FALSE(multiplier.getEnabled());
  host.syncResourceMultiplier(2);
  EXPECT_TRUE(multiplier.getVisible());
  EXPECT_TRUE(multiplier.getEnabled());
  close(holder);
}

TEST_F(HostLobbySlotsTest, UnusedSlotsCloseBeforeALaunchButNotInAScenario) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Split Estuary", true, true);
  join("ready", 1);
  // A client that never answers the host's introduction, in slot 2.
  server->getSlot(3)->setCanAcceptConnections(false);
  auto silent = KorvaneTest::connectToHost(port);
  ASSERT_TRUE(KorvaneTest::updateUntilConnected(*server, 2));
  ASSERT_FALSE(server->getSlot(2)->getGotIntro());

  host.getScenarioBox().setValue(true);
  setControl(3, ctNetworkUnassigned);
  // A probe: had closeUnusedSlots gone on to updateNetworkSlots in a scenario, slot 0 would now
  // have a connection slot.
  setControl(0, ctNetwork);
  host.closeUnusedSlots();
  EXPECT_EQ(control(3), ctNetworkUnassigned);
  EXPECT_EQ(server->getSlot(0), nullptr) << "the network slots were not followed";
  setControl(0, ctHuman);

  host.getScenarioBox().setValue(false);
  host.closeUnusedSlots();
  // Slot 2 closes although its client is connected, because the introduction is still outstanding;
  // slot 3 was unassigned with nobody in it. Slot 1 has both a client and its introduction and
  // stays.
  const std::vector<int> expected{ctHuman,  ctNetwork, ctClosed, ctClosed,
                                  ctClosed, ctClosed,  ctClosed, ctClosed};
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_EQ(control(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(server->getSlot(i) != nullptr, i == 1) << i;
  }
  EXPECT_TRUE(server->getSlot(1)->isConnected());
}

// Listing the maps reads every header, among them smaller maps than the one selected: none of
// them may take a client's slot or hide rows of the selected map.
TEST_F(HostLobbySlotsTest, ListingTheMapsLeavesTheSlotsAsTheSelectedMapHasThem) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true);
  setControl(5, ctNetwork);
  host.updateNetworkSlots();
  join("far", 5);
  host.setupMapList("");
  EXPECT_EQ(control(5), ctNetwork);
  EXPECT_TRUE(server->getSlot(5)->isConnected());
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_TRUE(host.getControlList(i).getVisible()) << i;
    EXPECT_TRUE(host.getPlayerLabel(i).getVisible()) << i;
  }
  // The lists are indexed by the number of players, so the two-player map is found under 2 and the
  // eight-player map under 8.
  EXPECT_THAT(host.getPlayerSortedMaps()[2], testing::Contains("duel_strait"));
  EXPECT_THAT(host.getPlayerSortedMaps()[8], testing::Contains("eight_isles"));
}

TEST_F(HostLobbySlotsTest, AFourPlayerMapTakesTheSlotsOfTheClientsInRowsFourToSeven) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true);
  for (int i = 4; i < 8; ++i) setControl(i, ctNetwork);
  host.updateNetworkSlots();
  for (int i = 4; i < 8; ++i) join("far" + std::to_string(i), i);
  selectMap("split_estuary");
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    const int expected[] = {ctHuman, ctCpu, ctClosed, ctClosed};
    // The rows within the new map keep their controllers. The clients beyond it lose their rows
    // but not their connections, and wait as unassigned.
    EXPECT_EQ(control(i), i < 4 ? expected[i] : ctNetworkUnassigned) << i;
  }
  for (int i = 4; i < 8; ++i) EXPECT_TRUE(server->getSlot(i)->isConnected()) << i;
}

TEST_F(HostLobbySlotsTest, AHostWithEverySlotNetworkedTakesSlotZeroFromItsClient) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Duel Strait", true, true);
  // Slot 1 is closed meanwhile, so that slot 0 alone takes the first client. With both networked
  // there is no closed slot and no computer left for the host, which has to take slot 0 back.
  setControl(0, ctNetwork);
  setControl(1, ctClosed);
  host.updateNetworkSlots();
  LobbyClient &zero = join("zero", 0);
  setControl(1, ctNetwork);
  host.updateNetworkSlots();
  LobbyClient &one = join("one", 1);
  // Stands for the name of the seated client, so that the host's name replacing it can be seen.
  host.getPlayerNameLabel(0).setText("zero");
  host.updateControlers();
  EXPECT_EQ(control(0), ctHuman);
  EXPECT_EQ(host.getPlayerNameLabel(0).getText(), "Host");
  EXPECT_EQ(server->getSlot(0), nullptr);
  EXPECT_TRUE(awaitIndex(zero, "closed")) << zero.index();
  EXPECT_EQ(one.index(), "1");
  EXPECT_TRUE(server->getSlot(1)->isConnected());
}

TEST_F(HostLobbySlotsTest, UpnpSearchesOnceForEachPeriodWithNetworkSlots) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  ASSERT_EQ(gateway.failure(), "") << "the test gateway did not come up";
  MenuStateCustomGame &host = open("Duel Strait", true);
  // Switched on after the lobby is open, so that searches start from the calls below and the count
  // can begin at 0.
  UPNP_Tools::isUPNP = true;
  UPNP_Tools::gatewayFound = false;
  const char *searchLine = "SSDP M-SEARCH from";
  // Waits for the search to end before counting, or a search just begun could be missed. One
  // search may write several such lines, so later counts are compared with the first and not with
  // 1.
  const auto searchesAfter = [&] {
    host.updateNetworkSlots();
    UPNP_Tools::waitForDiscoveryThread();
    return gateway.countInLog(searchLine);
  };
  EXPECT_EQ(searchesAfter(), 0) << "no network slot yet";
  setControl(1, ctNetwork);
  const int first = searchesAfter();
  EXPECT_GT(first, 0) << gateway.log();
  const UpnpMapping toGamePort{port, UpnpGateway::gameAddress, port, "TCP"};
  EXPECT_TRUE(KorvaneTest::eventually([&] {
    const std::vector<UpnpMapping> mappings = gateway.mappings();
    return std::find(mappings.begin(), mappings.end(), toGamePort) != mappings.end();
  })) << gateway.log();
  EXPECT_EQ(searchesAfter(), first) << "while the network slots last";
  EXPECT_EQ(searchesAfter(), first);
  setControl(1, ctCpu);
  // This call is what ends the period. Turning the slot to a computer and back without an update
  // in between would look like one lasting period.
  EXPECT_EQ(searchesAfter(), first) << "without network slots";
  setControl(1, ctNetwork);
  EXPECT_GT(searchesAfter(), first) << "a new period";
}

// --- The clients' slot-switch requests ---

TEST_F(HostLobbySlotsTest, AMoveGoesOnlyToAListeningFreeSlot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true, true);
  LobbyClient &mover = join("mover", 1);
  join("sitter", 2);
  setControl(3, ctClosed);
  host.updateNetworkSlots();
  ASSERT_EQ(server->getSlot(3), nullptr);
  // Three targets that cannot be taken: 2 has a client, 3 has no connection slot and 1 is the
  // mover's own. Row and team index start out equal, so a team of 6 would show in any of these
  // rows.
  for (const int target : {2, 3, 1}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(awaitRequest(mover, {"Ashen", 1, target, 6, "moved"}));
    bothPasses();
    EXPECT_EQ(server->getSwitchSetupRequest(1), nullptr) << "deleted";
    EXPECT_TRUE(server->getSlot(1)->isConnected()) << "the client stays";
    EXPECT_EQ(mover.index(), "1");
    EXPECT_EQ(host.getTeamList(target).getSelectedItemIndex(), target) << "row untouched";
    EXPECT_NE(host.getPlayerNameLabel(target).getText(), "moved");
  }

  // The same kind of request to slot 4, which is free and listening, takes faction, team and name
  // along.
  ASSERT_TRUE(awaitRequest(mover, {"Stonewardens", 1, 4, 6, "moved"}));
  bothPasses();
  EXPECT_EQ(server->getSwitchSetupRequest(1), nullptr);
  EXPECT_TRUE(awaitIndex(mover, "4")) << mover.index();
  EXPECT_TRUE(server->getSlot(4)->isConnected());
  EXPECT_EQ(host.getFactionList(4).getSelectedItem(), "Stonewardens");
  EXPECT_EQ(host.getTeamList(4).getSelectedItemIndex(), 6);
  EXPECT_EQ(host.getPlayerNameLabel(4).getText(), "moved");
  EXPECT_EQ(control(1), ctNetwork) << "a network slot it was, a network slot it stays";

  // A faction the list lacks stops the request there: the client has moved, its team and name
  // are not taken.
  std::string log;
  log = KorvaneTest::errorLogWhile([&] {
    // An ASSERT inside the lambda leaves only the lambda, so the checks after it still run when
    // the request does not arrive.
    ASSERT_TRUE(awaitRequest(mover, {"Nowhere", 4, 5, 7, "lost"}));
    bothPasses();
  });
  EXPECT_THAT(log, testing::ContainsRegex("In \\[menu_state_custom_game_slots\\.cpp::"
                                          "switchSetupForSlots Line: [0-9]+\\] Error \\[.*\\]\n"));
  EXPECT_TRUE(awaitIndex(mover, "5")) << mover.index();
  EXPECT_EQ(host.getTeamList(5).getSelectedItemIndex(), 5);
  EXPECT_NE(host.getPlayerNameLabel(5).getText(), "lost");
  EXPECT_EQ(server->getSwitchSetupRequest(4), nullptr);
}

TEST_F(HostLobbySlotsTest, StayRequestsChangeTheirOwnRow) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Duel Strait", true, true);
  LobbyClient &client = join("stayer", 1);
  struct Case {
    const char *what;
    Request request;
    const char *faction;
    int team;
    const char *name;
  };
  // All of these stay, as their target is -1. A team beyond the list is passed over and the name
  // still taken, whereas an unknown faction ends the request before team and name. The
  // missing-data text is no faction either, but it is recognised in the client's language and
  // leaves the faction alone without stopping the rest.
  const Case cases[] = {
      {"the name flag with the placeholder", {"", 1, -1, -1, "???", 16}, "Stonewardens", 1, ""},
      {"the name without the flag", {"", 1, -1, -1, "Ann", 0}, "Stonewardens", 1, "Kept"},
      {"faction, team and name", {"Ashen", 1, -1, 3, "Ann", 16}, "Ashen", 3, "Ann"},
      {"the missing-data text of the client's language",
       {"Daten fehlen", 1, -1, 4, "Bea", 16, "deutsch"},
       "Stonewardens",
       4,
       "Bea"},
      {"a team beyond the list", {"Ashen", 1, -1, 9, "Cid", 16}, "Ashen", 1, "Cid"},
      {"a missing faction", {"Nowhere", 1, -1, 4, "Dan", 16}, "Stonewardens", 1, "Kept"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the row back to known values, so that each case shows its own changes and not those of
    // the one before.
    host.getFactionList(1).setSelectedItem("Stonewardens");
    host.getTeamList(1).setSelectedItemIndex(1);
    host.getPlayerNameLabel(1).setText("Kept");
    ASSERT_TRUE(awaitRequest(client, c.request));
    bothPasses();
    EXPECT_EQ(server->getSwitchSetupRequest(1), nullptr);
    EXPECT_EQ(host.getFactionList(1).getSelectedItem(), c.faction);
    EXPECT_EQ(host.getTeamList(1).getSelectedItemIndex(), c.team);
    EXPECT_EQ(host.getPlayerNameLabel(1).getText(), c.name);
  }
}

TEST_F(HostLobbySlotsTest, OnlyNetworkSlotsHaveTheirRequestsCarriedOut) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true, true);
  LobbyClient &client = join("asker", 1);
  for (const int other : {ctCpu, ctHuman, ctClosed}) {
    SCOPED_TRACE(other);
    // updateNetworkSlots is left out on purpose: with a client connected it would turn the slot to
    // unassigned, and the controller under test would be gone.
    setControl(1, other);
    host.getPlayerNameLabel(1).setText("Kept");
    ASSERT_TRUE(awaitRequest(client, {"Ashen", 1, 3, 4, "Ann", 16}));
    bothPasses();
    EXPECT_EQ(server->getSwitchSetupRequest(1), nullptr) << "deleted";
    EXPECT_EQ(client.index(), "1");
    EXPECT_EQ(host.getPlayerNameLabel(1).getText(), "Kept");
    EXPECT_EQ(host.getTeamList(3).getSelectedItemIndex(), 3);
  }
}

TEST_F(HostLobbySlotsTest, AMoveOutOfAnUnassignedSlotClosesItAndTheRestrictedPassPicks) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (clientRole()) return;
  MenuStateCustomGame &host = open("Eight Isles", true, true);
  LobbyClient &one = join("one", 1);
  LobbyClient &two = join("two", 2);
  LobbyClient &five = join("five", 5);
  LobbyClient &six = join("six", 6);

  // Within the map: its controller taken, the client moves on and the slot it leaves closes.
  setControl(2, ctCpu);
  host.updateNetworkSlots();
  ASSERT_EQ(control(2), ctNetworkUnassigned);
  ASSERT_TRUE(awaitRequest(two, {"", 2, 3, -1, "two"}));
  bothPasses();
  EXPECT_TRUE(awaitIndex(two, "3"));
  EXPECT_EQ(control(2), ctClosed);
  EXPECT_EQ(server->getSlot(2), nullptr);
  EXPECT_TRUE(host.getControlList(2).getVisible()) << "below the map's players";

  // Beyond the map: slots 5 and 6 lose their rows; 5 is kept a network slot, 6 closed.
  selectMap("duel_strait");
  // The map change has made both slots unassigned, so the controllers are set by hand to give the
  // restricted pass one network slot and one closed slot.
  setControl(5, ctNetwork);
  setControl(6, ctClosed);
  ASSERT_TRUE(awaitRequest(five, {"", 5, -1, -1, "far five", 16}));
  ASSERT_TRUE(awaitRequest(six, {"", 6, -1, -1, "far six", 16}));
  // Called directly for slots 2 to 7 to see one pass at a time. The restricted pass skips the
  // closed slot 6 and leaves its request; the pass without the restriction deletes that request
  // without carrying it out.
  host.switchSetupForSlots(server->getSwitchSetupRequests(), server, 2, 8, true);
  EXPECT_EQ(server->getSwitchSetupRequest(5), nullptr);
  EXPECT_EQ(host.getPlayerNameLabel(5).getText(), "far five");
  EXPECT_NE(server->getSwitchSetupRequest(6), nullptr) << "left in the table";
  host.switchSetupForSlots(server->getSwitchSetupRequests(), server, 2, 8, false);
  EXPECT_EQ(server->getSwitchSetupRequest(6), nullptr);
  EXPECT_NE(host.getPlayerNameLabel(6).getText(), "far six");

  // An unassigned slot beyond the map moves into the map and its row stays hidden.
  ASSERT_TRUE(awaitLeft(one, 1));
  setControl(6, ctNetworkUnassigned);
  host.updateNetworkSlots();
  ASSERT_NE(server->getSlot(1), nullptr);
  ASSERT_TRUE(awaitRequest(six, {"", 6, 1, -1, "six"}));
  // Slot 6 falls to the second pass here, which shows that the restriction lets unassigned slots
  // through as well as network ones.
  bothPasses();
  EXPECT_TRUE(awaitIndex(six, "1"));
  EXPECT_EQ(control(6), ctClosed);
  EXPECT_EQ(server->getSlot(6), nullptr);
  // The same closing as for slot 2 above, but that row lay within the map and stayed visible.
  EXPECT_FALSE(host.getControlList(6).getVisible());
  EXPECT_EQ(host.getPlayerNameLabel(1).getText(), "six");
}

}  // namespace
