// The join menu in the program's window over the repository's data: the address typed through
// the window's event pump, the port it connects to, the remembered hosts, the LAN search's
// results, and the roads to the client lobby and the host lobby. Hosts are real: listeners of
// the test on loopback, and the built program as a headless server in a process of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_join_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "support/child_network_namespace.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/set_wall_clock.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/properties.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/menu/lan_host_process.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using MenuTest::widget;
using Pixels = std::vector<unsigned char>;

// A TCP listener on a port of all loopback addresses that takes each connection and closes it at
// once, noting the port it came in on, so that a connect fails fast and tells where it went.
class ClosingListener {
 public:
  explicit ClosingListener(int port) : port(port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0;
    worker = std::thread([this] {
      for (int i = 0; i < 1000 && !stop; ++i) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 10) <= 0) continue;
        const int peer = ::accept(fd, nullptr, nullptr);
        if (peer >= 0) {
          ++accepted;
          ::close(peer);
        }
      }
    });
  }
  ~ClosingListener() {
    stop = true;
    worker.join();
    ::close(fd);
  }
  bool bound = false;
  const int port;
  std::atomic<int> accepted{0};

 private:
  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread worker;
};

class JoinMenuDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "join-menu"; }
  void SetUp() override {
    // A headless host refuses a player without an id.
    MenuTest::useNetworkPlayerSettings("Tester", "join-menu-tester");
    MenuScreenWindowTest::SetUp();
    // The program makes the user data folder at its start.
    std::filesystem::create_directories(std::filesystem::path(knownServersFile()).parent_path());
    std::filesystem::remove(knownServersFile());
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    MenuTest::clearNetworkPlayerSettings();
    std::filesystem::remove(knownServersFile());
  }

  static std::string knownServersFile() {
    std::string root = Config::getInstance().getString("UserData_Root", "");
    if (!root.empty() && root.back() != '/') root += '/';
    return root + "servers.ini";
  }
  MenuStateJoinGame *openJoinMenu() {
    menu->setState(nullptr);
    menu->setState(nullptr);
    return open(
        new MenuStateJoinGame(program, menu, false, Shared::Platform::IpAddress("0.0.0.0"), -1));
  }
  static GraphicLabel &field() { return widget<GraphicLabel>("labelServerIp", "JoinGame"); }
  static std::string text(const char *name) {
    return widget<GraphicComponent>(name, "JoinGame").getText();
  }
  void typeText(const std::string &typed) {
    for (char c : typed) {
      type(c == '.' ? SDLK_PERIOD : static_cast<SDLKey>(SDLK_0 + (c - '0')),
           static_cast<Uint16>(c));
    }
  }
  bool showsClientLobby() const {
    return dynamic_cast<MenuStateConnectedGame *>(menu->getState()) != nullptr;
  }
  static int portBase() {
    static int block = 0;
    return 62300 + 10 * block++;
  }
  // The built program as a headless host at the port in a folder of its own, running; the
  // program's settings then name that port.
  static std::unique_ptr<KorvaneTest::KorvaneProcess> startHeadlessHost(const std::string &name,
                                                                        int port) {
    auto host = std::make_unique<KorvaneTest::KorvaneProcess>(
        std::vector<std::string>{"--headless-server-mode=lan,vps"},
        KorvaneTest::folderWithSettings(name, "PortServer=" + std::to_string(port) +
                                                  "\nServerAdminPort=" + std::to_string(port + 9) +
                                                  "\nEnableFTPServer=false\n"));
    EXPECT_TRUE(host->waitForOutput("Headless server is now running", 60000))
        << host->output() << host->errorOutput();
    KorvaneTest::overrideGameSettings({{"PortServer", std::to_string(port).c_str()}});
    return host;
  }
};

TEST_F(JoinMenuDisplayTest, TheAddressTakesDigitsAndDotsBeforeItsMarkAndBackspaceTakesThemOut) {
  KORVANE_REQUIRE_OWN_NETWORK();
  openJoinMenu();
  const struct {
    const char *before;
    SDLKey key;
    Uint16 character;
    const char *after;
  } cases[] = {
      {"10.0.0.1_", SDLK_5, '5', "10.0.0.15_"},
      {"10.0.0.1_", SDLK_PERIOD, '.', "10.0.0.1._"},
      {"10.0.0.1_", SDLK_a, 'a', "10.0.0.1_"},
      {"10.0.0.1_", SDLK_SEMICOLON, ':', "10.0.0.1_"},
      {"192.168.100.100_", SDLK_1, '1', "192.168.100.100_"},
      {"10.0.0.1_", SDLK_KP7, 0, "10.0.0.17_"},
      {"10.0.0.1_", SDLK_KP0, '0', "10.0.0.10_"},
      {"10.0.0.5:6135", SDLK_7, '7', "10.0.0.5:61375"},
      {"", SDLK_4, '4', "4"},
      {"12_", SDLK_BACKSPACE, 8, "1_"},
      {"_", SDLK_BACKSPACE, 8, "_"},
      {"192.168.1.5:61357", SDLK_BACKSPACE, 8, "192.168.1.5:6135"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + key " + std::to_string(c.key));
    field().setText(c.before);
    type(c.key, c.character);
    EXPECT_EQ(field().getText(), c.after);
  }
}

TEST_F(JoinMenuDisplayTest, APortInTheFieldIsUsedOnceAndTheSettingsPortAfterIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ClosingListener fieldPort(2000);
  ClosingListener settingsPort(61357);
  ASSERT_TRUE(fieldPort.bound && settingsPort.bound);
  MenuStateJoinGame *join = openJoinMenu();
  EXPECT_EQ(field().getText(), "0.0.0.0_");
  EXPECT_EQ(text("labelServerPort"), " (61357)");

  // A host on another loopback address than the one the settings hold.
  field().setText("127.0.0.5:2000_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  EXPECT_EQ(fieldPort.accepted.load(), 1);
  EXPECT_EQ(settingsPort.accepted.load(), 0);
  EXPECT_EQ(field().getText(), "127.0.0.5_");
  EXPECT_EQ(text("labelServerPort"), " (2000)");
  EXPECT_EQ(MenuTest::stored("ServerIp"), "127.0.0.5");
  EXPECT_EQ(text("labelStatus"), "Not connected");

  EXPECT_FALSE(join->connectToServer());
  EXPECT_EQ(fieldPort.accepted.load(), 1);
  EXPECT_EQ(settingsPort.accepted.load(), 1);
  EXPECT_EQ(text("labelServerPort"), " (2000)")
      << "only a click or a language change recomputes it";
  // A click recomputes the label from the field before it connects.
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  EXPECT_EQ(text("labelServerPort"), " (61357)");
  EXPECT_EQ(settingsPort.accepted.load(), 2);

  // Nothing listens here: the address is kept all the same.
  field().setText("127.0.0.7:2001_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  EXPECT_EQ(MenuTest::stored("ServerIp"), "127.0.0.7");
  stepFrames(2);
  EXPECT_EQ(text("labelStatus"), "Not connected");
  EXPECT_FALSE(std::filesystem::exists(knownServersFile()));
}

TEST_F(JoinMenuDisplayTest, TypingTheAddressOfAHeadlessHostAndConnectingOpensTheClientLobby) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int port = portBase();
  const auto host = startHeadlessHost("join-headless-host", port);
  ASSERT_TRUE(host->running());

  openJoinMenu();
  for (int i = 0; i < 7; ++i) type(SDLK_BACKSPACE, 8);
  ASSERT_EQ(field().getText(), "_");
  typeText("127.0.0.1");
  ASSERT_EQ(field().getText(), "127.0.0.1_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  ASSERT_TRUE(showsClientLobby()) << text("labelStatus");
  EXPECT_EQ(static_cast<MenuStateConnectedGame *>(menu->getState())->returnMenu, 0);
  EXPECT_EQ(MenuTest::stored("ServerIp"), "127.0.0.1");

  ClientInterface *client = NetworkManager::getInstance().getClientInterface(false);
  ASSERT_NE(client, nullptr);
  const std::string name = client->getConnectedServerName();
  ASSERT_FALSE(name.empty());
  Shared::Util::Properties known;
  known.load(knownServersFile());
  ASSERT_EQ(known.getPropertyCount(), 1);
  EXPECT_EQ(known.getKeyAt(0), MenuStateJoinGame::rememberedName(name));
  EXPECT_EQ(known.getValueAt(0), "127.0.0.1");

  // A new join menu lists the host; the type "Previous" puts its address into the field.
  openJoinMenu();
  GraphicListBox &type = widget<GraphicListBox>("listBoxServerType", "JoinGame");
  GraphicListBox &servers = widget<GraphicListBox>("listBoxServers", "JoinGame");
  ASSERT_EQ(servers.getItems(), std::vector<std::string>{known.getKeyAt(0)});
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  const GraphicButton &nextArrow = servers.getButton2();
  const Pixels asField = pixels(nextArrow.getX(), nextArrow.getY(), nextArrow.getW(), 22);
  moveTo(nextArrow.getX() + 5, PlayWindow::screenH - (nextArrow.getY() + 5));
  stepFrames(2);
  EXPECT_FALSE(servers.getButton2().getLighted()) << "a hidden source takes no pointer";
  clickOn(type.getButton2());
  EXPECT_EQ(type.getSelectedItemIndex(), 1);
  EXPECT_EQ(field().getText(), "127.0.0.1_");
  moveTo(nextArrow.getX() + 5, PlayWindow::screenH - (nextArrow.getY() + 5));
  stepFrames(2);
  EXPECT_TRUE(servers.getButton2().getLighted());
  const Pixels asList = pixels(nextArrow.getX(), nextArrow.getY(), nextArrow.getW(), 22);
  EXPECT_GT(differingShare(asField, asList), 0.3) << "the list's arrow is drawn in its place";
}

// The administrator of a headless host switches the language with Ctrl+Shift+L: the lobby keeps
// every choice, and the host, as another player of it sees its broadcasts, still holds them 10 s
// later.
TEST_F(JoinMenuDisplayTest, CtrlShiftLKeepsTheAdministratorsChoicesInTheLobbyAndOnTheHost) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The player status "Ready" as the settings carry it.
  constexpr int readyStatus = 3;
  const int port = portBase();
  const auto host = startHeadlessHost("reload-headless-host", port);
  ASSERT_TRUE(host->running());
  openJoinMenu();
  field().setText("127.0.0.1_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  ASSERT_TRUE(showsClientLobby()) << text("labelStatus");
  auto *lobby = static_cast<MenuStateConnectedGame *>(menu->getState());
  ASSERT_TRUE(stepUntil([&] { return lobby->isHeadlessAdmin(); }, 30000)) << host->output();

  // The other player: what the host broadcasts, the last one kept, while the window runs on.
  KorvaneTest::WireClient watcher(port);
  ASSERT_TRUE(watcher.isConnected());
  KorvaneTest::WireIntro intro;
  intro.name = "Watcher";
  intro.playerUUID = "watcher-id";
  watcher.introduce(intro);
  GameSettings onHost;
  int broadcasts = 0;
  const auto watchFor = [&](int milliseconds) {
    const uint32_t end = Shared::Platform::getTicks() + static_cast<uint32_t>(milliseconds);
    while (static_cast<int32_t>(end - Shared::Platform::getTicks()) > 0) {
      step();
      NetworkMessageLaunch broadcast;
      if (watcher.receive(broadcast, nmtBroadCastSetup, true, 10) &&
          broadcast.buildGameSettings(&onHost)) {
        ++broadcasts;
      }
    }
  };
  for (int i = 0; i < 15 && broadcasts == 0; ++i) watchFor(1000);
  ASSERT_GT(broadcasts, 0) << host->output();

  // A free row to the computer at a higher multiplier, no fog, the fallback multiplier and the
  // team switch acceptance up, and the administrator ready, each through the window.
  int row = -1;
  for (int i = lobby->mapInfo.players - 1; i >= 0 && row < 0; --i) {
    if (onHost.getFactionControl(static_cast<uint32_t>(i)) == ctNetwork &&
        onHost.getNetworkPlayerUUID(static_cast<uint32_t>(i)).empty()) {
      row = onHost.getStartLocationIndex(static_cast<uint32_t>(i));
    }
  }
  ASSERT_GE(row, 0) << onHost.toString();
  const std::size_t r = static_cast<std::size_t>(row);
  clickOn(lobby->listBoxControls[r].getButton1());
  ASSERT_EQ(lobby->listBoxControls[r].getSelectedItemIndex(), ctCpuMega);
  clickOn(lobby->listBoxRMultiplier[r].getButton2());
  clickOn(lobby->listBoxFogOfWar.getButton2());
  clickOn(lobby->listBoxFogOfWar.getButton2());
  clickOn(lobby->listBoxFallbackCpuMultiplier.getButton2());
  clickOn(lobby->listBoxAISwitchTeamAcceptPercent.getButton2());
  clickOn(lobby->listBoxPlayerStatus.getButton2());
  clickOn(lobby->listBoxPlayerStatus.getButton2());
  const auto choices = [&] {
    std::vector<std::string> shown;
    for (const auto *lists : {&lobby->listBoxControls, &lobby->listBoxRMultiplier}) {
      for (const GraphicListBox &list : *lists) {
        shown.push_back(std::to_string(list.getSelectedItemIndex()));
      }
    }
    for (const GraphicListBox *list :
         {&lobby->listBoxFogOfWar, &lobby->listBoxFallbackCpuMultiplier,
          &lobby->listBoxAISwitchTeamAcceptPercent, &lobby->listBoxPlayerStatus}) {
      shown.push_back(std::to_string(list->getSelectedItemIndex()));
    }
    return shown;
  };
  const std::vector<std::string> chosen = choices();
  // The host orders its factions as it likes: each row is found by its start location, the
  // administrator by its id.
  const auto hostHasThem = [&] {
    bool computer = false;
    bool ready = false;
    for (uint32_t i = 0; i < static_cast<uint32_t>(onHost.getFactionCount()); ++i) {
      if (onHost.getStartLocationIndex(i) == row) {
        computer = onHost.getFactionControl(i) == ctCpuMega;
      }
      if (onHost.getNetworkPlayerUUID(i) == "join-menu-tester") {
        ready = onHost.getNetworkPlayerStatuses(i) == readyStatus;
      }
    }
    return computer && ready && !onHost.getFogOfWar();
  };
  for (int i = 0; i < 15 && !hostHasThem(); ++i) watchFor(1000);
  ASSERT_TRUE(hostHasThem()) << onHost.toString();
  // The host fills in what the request left out (the computer's language) as it tells the
  // settings again.
  const int applied = broadcasts;
  for (int i = 0; i < 15 && broadcasts < applied + 2; ++i) watchFor(1000);
  const std::string held = onHost.toString();

  const std::string language = Lang::getInstance().getLanguage();
  type(SDLK_l, 'L', KMOD_LCTRL | KMOD_LSHIFT);
  stepFrames(2);
  ASSERT_NE(Lang::getInstance().getLanguage(), language) << "the language changed";
  EXPECT_EQ(choices(), chosen);
  EXPECT_EQ(lobby->getNetworkPlayerStatus(), readyStatus);

  const int before = broadcasts;
  watchFor(10000);
  EXPECT_GT(broadcasts, before) << "the host went on telling its settings";
  EXPECT_EQ(onHost.toString(), held);
  EXPECT_EQ(choices(), chosen);
}

TEST_F(JoinMenuDisplayTest, HostGameOpensTheLanHostLobbyWhoseReturnComesBack) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"PortServer", std::to_string(portBase()).c_str()}});
  openJoinMenu();
  clickOn(widget<GraphicButton>("buttonCreateGame", "JoinGame"));
  auto *host = dynamic_cast<MenuStateCustomGame *>(menu->getState());
  ASSERT_NE(host, nullptr);
  EXPECT_NE(NetworkManager::getInstance().getServerInterface(false), nullptr);
  EXPECT_EQ(host->getControlList(1).getSelectedItemIndex(), ctNetwork) << "open network slots";
  EXPECT_FALSE(host->getPublishServerBox().getValue()) << "a LAN game is not published";
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }, 20000));
  clickOn(widget<GraphicButton>("buttonReturn", "CustomGame"));
  EXPECT_NE(dynamic_cast<MenuStateJoinGame *>(menu->getState()), nullptr);
  // Coming back ended the host's server: the menu is a client again.
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr);
  EXPECT_NE(NetworkManager::getInstance().getClientInterface(false), nullptr);
}

TEST_F(JoinMenuDisplayTest, TheFoundListFillsTheFieldAndLateResultsAreDropped) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateJoinGame *join = openJoinMenu();
  GraphicButton &find = widget<GraphicButton>("buttonAutoFindServers", "JoinGame");
  clickOn(find);
  EXPECT_FALSE(find.getEnabled());
  EXPECT_FALSE(widget<GraphicButton>("buttonConnect", "JoinGame").getEnabled());
  const std::string searching = " - searching for servers, please wait...";
  // The status is made by the next update, which a frame does not always run.
  const auto showsSearching = [&] {
    const std::string status = text("labelStatus");
    return status.size() > searching.size() &&
           status.compare(status.size() - searching.size(), searching.size(), searching) == 0;
  };
  EXPECT_TRUE(stepUntil(showsSearching)) << text("labelStatus");
  EXPECT_FALSE(find.getEnabled());

  const std::vector<std::string> found{"127.0.0.21:61357", "127.0.0.22:2000", "127.0.0.23"};
  join->DiscoveredServers(found);
  ASSERT_TRUE(stepUntil([&] { return find.getEnabled(); })) << "the next update applies it";
  EXPECT_EQ(widget<GraphicListBox>("listBoxServerType", "JoinGame").getSelectedItemIndex(), 2);
  EXPECT_EQ(widget<GraphicListBox>("listBoxFoundServers", "JoinGame").getItems(), found);
  // No local address shares the entries' first characters: the last one stays chosen, with the
  // settings' port.
  EXPECT_EQ(field().getText(), "127.0.0.23:61357");
  EXPECT_EQ(text("labelStatus"), "Not connected");
  // A language change gives the source list its entries anew, the first one chosen.
  join->reloadUI();
  EXPECT_EQ(widget<GraphicListBox>("listBoxServerType", "JoinGame").getSelectedItemIndex(), 0);
  EXPECT_EQ(text("labelServerPort"), " (61357)");

  clickOn(widget<GraphicButton>("buttonReturn", "JoinGame"));
  ASSERT_TRUE(showsNewGameMenu());
  // The replaced menu waits until the next switch: a list reaching it now changes nothing.
  join->DiscoveredServers({"127.0.0.30:61357"});
  stepFrames(2);
  EXPECT_EQ(field().getText(), "127.0.0.23:61357");
}

TEST_F(JoinMenuDisplayTest, ASearchThatHearsOneHostFillsTheFieldAndConnectsAtTheNextUpdate) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The host is on the far side of the link, as on another machine of the LAN, at the default
  // port.
  KorvaneTest::ChildNetworkNamespace child("198.18.1.21/24", "198.18.1.20/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  const std::string hostFolder =
      KorvaneTest::folderWithSettings("join-lan-host", "EnableFTPServer=false\n");
  const pid_t host = KorvaneTest::spawnKorvane(
      child, hostFolder, {"--headless-server-mode=lan,vps"}, hostFolder + "out.txt");
  ASSERT_GT(host, 0);
  struct EndHost {
    pid_t pid;
    ~EndHost() {
      kill(pid, SIGKILL);
      KorvaneTest::waitForProcess(pid, 5000);
    }
  } endHost{host};
  ASSERT_TRUE(
      KorvaneTest::fileComesToHold(hostFolder + "out.txt", "Headless server is now running"))
      << KorvaneTest::readFile(hostFolder + "out.txt");

  menu->setState(nullptr);
  menu->setState(nullptr);
  bool autoFind = true;
  auto *join = new MenuStateJoinGame(program, menu, &autoFind);
  menu->setState(join);
  GraphicButton &find = widget<GraphicButton>("buttonAutoFindServers", "JoinGame");
  EXPECT_FALSE(find.getEnabled());
  EXPECT_FALSE(widget<GraphicButton>("buttonConnect", "JoinGame").getEnabled());
  // The menu's updates one at a time (a frame of the window may run several): the list reaches
  // the menu in one, the connect is the next one's.
  for (int i = 0; i < 300 && !find.getEnabled(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    join->update();
  }
  ASSERT_TRUE(find.getEnabled()) << text("labelStatus");
  EXPECT_EQ(field().getText(), "198.18.1.20:61357");
  EXPECT_EQ(widget<GraphicListBox>("listBoxServerType", "JoinGame").getSelectedItemIndex(), 0)
      << "one host is joined, not listed";
  ASSERT_EQ(menu->getState(), join);
  join->update();
  ASSERT_TRUE(showsClientLobby()) << text("labelStatus");
  Shared::Util::Properties known;
  known.load(knownServersFile());
  ASSERT_EQ(known.getPropertyCount(), 1);
  EXPECT_EQ(known.getValueAt(0), "198.18.1.20:61357");
}

TEST_F(JoinMenuDisplayTest, AHostNameIsRememberedWithoutEqualsSignsOrLineBreaks) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const struct {
    const char *reported;
    const char *key;
  } cases[] = {{"a=b\nc", "a_b_c"},
               {"x\nServerIp=9.9.9.9", "x_ServerIp_9.9.9.9"},
               {"host\r\t1", "host__1"},
               {"plain host", "plain host"}};
  for (const auto &c : cases) {
    EXPECT_EQ(MenuStateJoinGame::rememberedName(c.reported), c.key) << c.reported;
  }

  const int port = portBase();
  KorvaneTest::overrideGameSettings({{"PortServer", std::to_string(port).c_str()}});
  KorvaneTest::ScriptedHost host(port);
  std::thread hosting([&] {
    ASSERT_TRUE(host.accept(10000));
    KorvaneTest::HostIntro intro;
    intro.name = "a=b\nc";
    intro.playerIndex = 1;
    host.introduce(intro);
  });
  openJoinMenu();
  field().setText("127.0.0.1_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  hosting.join();
  EXPECT_TRUE(showsClientLobby()) << text("labelStatus");
  EXPECT_EQ(KorvaneTest::readFile(knownServersFile()).find("a=b"), std::string::npos);
  Shared::Util::Properties back;
  back.load(knownServersFile());
  ASSERT_EQ(back.getPropertyCount(), 1);
  EXPECT_EQ(back.getKeyAt(0), "a_b_c");
  EXPECT_EQ(back.getValueAt(0), "127.0.0.1");
}

TEST_F(JoinMenuDisplayTest, AHostThatIntroducesItselfLateKeepsTheMenuWhichStartsTheMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int port = portBase();
  KorvaneTest::overrideGameSettings({{"PortServer", std::to_string(port).c_str()}});
  KorvaneTest::ScriptedHost host(port);
  // The menu saves the address it connects to just before its wait begins; the file tells the
  // host when the menu is inside it.
  Config &config = Config::getInstance();
  config.setString("ServerIp", "0.0.0.0");
  config.save();
  const std::string settingsFile = config.getFilePath(true);
  // The menu's wait is counted on the wall clock, which the host moves past it before it speaks.
  KorvaneTest::SetWallClock::install();
  std::atomic<bool> launch{false};
  std::atomic<bool> abandoned{false};
  std::atomic<bool> clientReady{false};
  std::thread hosting([&] {
    ASSERT_TRUE(host.accept(10000));
    const auto addressSaved = [&] {
      Shared::Util::Properties saved;
      saved.load(settingsFile);
      return saved.getString("ServerIp", "") == "127.0.0.1";
    };
    for (int i = 0; i < 1000 && !addressSaved(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    KorvaneTest::SetWallClock::set(KorvaneTest::SetWallClock::start + 11);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    KorvaneTest::HostIntro intro;
    intro.name = "late-host";
    intro.playerIndex = 1;
    host.introduce(intro);
    for (int i = 0; i < 6000 && !launch; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (abandoned) return;
    GameSettings settings;
    ASSERT_TRUE(CoreData::getInstance().loadGameSettingsFromFile(
        KorvaneTest::contentRoot() + "data/defaultNetworkGameSetup.kvg", &settings));
    settings.setFactionControl(0, ctHuman);
    settings.setFactionControl(2, ctCpu);
    settings.setFactionControl(3, ctCpu);
    NetworkMessageLaunch setup(&settings, nmtBroadCastSetup);
    host.send(setup);
    NetworkMessageLaunch start(&settings, nmtLaunch);
    host.send(start);
    // The match's start on the client sends its ready word, which the host answers alike.
    NetworkMessageReady ready;
    if (host.receive(ready, nmtReady, true, 120000)) {
      clientReady = true;
      NetworkMessageReady answer(ready.getChecksum());
      host.send(answer);
    }
  });
  // A failed assertion leaves the test with the host still scripted: it stops at its next step.
  struct Restore {
    std::atomic<bool> &launch;
    std::atomic<bool> &abandoned;
    std::thread &hosting;
    ~Restore() {
      abandoned = true;
      launch = true;
      if (hosting.joinable()) hosting.join();
      KorvaneTest::SetWallClock::uninstall();
    }
  } restore{launch, abandoned, hosting};

  MenuStateJoinGame *join = openJoinMenu();
  field().setText("127.0.0.1_");
  clickOn(widget<GraphicButton>("buttonConnect", "JoinGame"));
  ASSERT_EQ(menu->getState(), join) << "the wait ended before the introduction";
  // The status is made before the frame's lobby pump, so it names the host one frame after the
  // introduction.
  ASSERT_TRUE(stepUntil([] { return text("labelStatus") == "Connected to host late-host"; }, 20000))
      << text("labelStatus");
  EXPECT_EQ(text("labelInfo"), "Waiting for the host to start the game");
  EXPECT_EQ(text("buttonConnect"), "Disconnect");
  EXPECT_EQ(menu->getState(), join);

  launch = true;
  const bool started =
      stepUntil([&] { return dynamic_cast<Game *>(program->getState()) != nullptr; }, 120000);
  if (hosting.joinable()) hosting.join();
  EXPECT_TRUE(started);
  EXPECT_TRUE(clientReady);
}

}  // namespace
