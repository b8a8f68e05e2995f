// The screens between the root menu and a match on a program without a window, over the
// repository's content: the new-game menu's buttons and the network role it ends, and the custom
// game's map list, Play and Return.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_root.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using namespace Vrell::Game;

constexpr int serverPort = 62940;
// The host's status socket, which listens from the host's construction on.
constexpr int adminPort = 62949;

// The renderer's stand-in for a headless program: it draws nothing.
// Whether something accepts connections on the loopback port.
bool portOpen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

// A click in the middle of a widget, in virtual-screen units.
void clickOn(MenuState *screen, const GraphicComponent &widget) {
  screen->mouseClick(widget.getX() + widget.getW() / 2, widget.getY() + widget.getH() / 2, 1);
}

const GraphicComponent &widget(const char *container, const char *name) {
  const GraphicComponent *found = GraphicComponent::getGraphicComponent(container, name);
  if (found == nullptr) throw std::runtime_error(std::string("no widget ") + name);
  return *found;
}

class MenuRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // The captions of the repository's language file, whichever data folder an earlier test read.
    KorvaneTest::openHeadlessMenu(renderer);
    // A match started from the menus flows its time by DayTime, which the tests' settings lack.
    KorvaneTest::overrideGameSettings({{"EnableFTPServer", "false"},
                                       {"PortServer", std::to_string(serverPort).c_str()},
                                       {"ServerAdminPort", std::to_string(adminPort).c_str()},
                                       {"DayTime", "1000"}});
    program = std::make_unique<Program>();
    menu = new MainMenu(program.get());
    program->setState(menu);
  }
  void TearDown() override {
    program.reset();
    NetworkManager::getInstance().end();
    KorvaneTest::closeHeadlessMenu();
    KorvaneTest::overrideGameSettings(
        {{"EnableFTPServer", ""}, {"PortServer", ""}, {"ServerAdminPort", ""}, {"DayTime", ""}});
  }
  template <typename T>
  T *shown() {
    return dynamic_cast<T *>(menu->getState());
  }
  // A fresh new-game menu. The screens before it go first: a replaced screen that goes later
  // takes the registrations of its container with it, the new screen's among them.
  MenuStateNewGame *openNewGame() {
    menu->setState(nullptr);
    menu->setState(nullptr);
    menu->setState(new MenuStateNewGame(program.get(), menu));
    return shown<MenuStateNewGame>();
  }

  KorvaneTest::SilentRenderer renderer;
  std::unique_ptr<Program> program;
  MainMenu *menu = nullptr;  // owned by the program
};

TEST_F(MenuRoadTest, TheNewGameMenuOpensEachOfItsScreens) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *button;
    const char *caption;
    // The screen that follows.
    const char *next;
  };
  const Case cases[] = {
      {"buttonTutorial", "Tutorial", "Scenario"},
      {"buttonScenario", "Scenario", "Scenario"},
      {"buttonMasterserverGame", "Internet game", "MasterServer"},
      {"buttonJoinGame", "LAN game", "JoinGame"},
      {"buttonCustomGame", "Custom game", "CustomGame"},
      {"buttonReturn", "Return", "MainMenu"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    MenuStateNewGame *newGame = openNewGame();
    // The join menu reads it without a default (a screen before may have reloaded the settings).
    KorvaneTest::overrideGameSettings({{"ServerIp", "10.0.0.1"}});
    const GraphicComponent &button = widget("NewGame", c.button);
    EXPECT_EQ(button.getText(), c.caption);
    clickOn(newGame, button);
    EXPECT_STREQ(menu->getState()->getWidgetContainer(), c.next);
  }
  EXPECT_NE(shown<MenuStateRoot>(), nullptr);
}

TEST_F(MenuRoadTest, TheRootOpensEachOfItsScreens) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The options tab reads these without a default; the shipped settings file gives them.
  KorvaneTest::overrideGameSettings({{"Lang", "english"}, {"FontSizeAdjustment", "0"}});
  struct Case {
    const char *button;
    const char *next;
  };
  const Case cases[] = {{"buttonNewGame", "NewGame"},
                        {"buttonLoadGame", "LoadGame"},
                        {"buttonOptions", "Options"},
                        {"buttonAbout", "About"},
                        {"buttonMods", "Mods"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button);
    menu->setState(nullptr);
    menu->setState(nullptr);
    menu->setState(new MenuStateRoot(program.get(), menu));
    MenuStateRoot *root = shown<MenuStateRoot>();
    const GraphicComponent &button = widget("MainMenu", c.button);
    clickOn(root, button);
    // The replaced root lives until the next switch: its box tells why it stayed.
    EXPECT_STREQ(menu->getState()->getWidgetContainer(), c.next)
        << root->getErrorMessageBox().getText();
  }
}

TEST_F(MenuRoadTest, ArrivingAtTheNewGameMenuEndsTheHostAndClosesItsSocket) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkManager::getInstance().init(nrServer, false);
  ASSERT_TRUE(portOpen(adminPort)) << "the host listens";
  openNewGame();
  EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), nrNone);
  EXPECT_EQ(NetworkManager::getInstance().getServerInterface(false), nullptr);
  EXPECT_FALSE(portOpen(adminPort)) << "its socket is closed";
}

TEST_F(MenuRoadTest, TheCustomGameStartsTheDefaultSetUpOnEachMapItListsAndReturnsToTheNewGame) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::vector<std::string> maps{"drill_square", "eight_shoals", "split_estuary",
                                      "stone_ring"};
  for (const std::string &map : maps) {
    SCOPED_TRACE(map);
    if (menu == nullptr) {
      menu = new MainMenu(program.get());
      program->setState(menu);
    }
    MenuStateNewGame *newGame = openNewGame();
    clickOn(newGame, widget("NewGame", "buttonCustomGame"));
    MenuStateCustomGame *custom = shown<MenuStateCustomGame>();
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(custom->getMapFiles(), maps);
    EXPECT_EQ(
        custom->getMapList().getItems(),
        (std::vector<std::string>{"Drill Square", "Eight Shoals", "Split Estuary", "Stone Ring"}));
    ASSERT_TRUE(custom->selectMap(map));
    clickOn(custom, widget("CustomGame", "buttonPlayNow"));
    Game *game = dynamic_cast<Game *>(program->getState());
    ASSERT_NE(game, nullptr) << (program->isMessageShowing() ? program->getMsgBox().getText()
                                                             : "no message");
    const GameSettings *settings = game->getGameSettings();
    EXPECT_EQ(settings->getMap(), map);
    EXPECT_EQ(settings->getFactionTypeName(0), "brinefolk");
    EXPECT_EQ(settings->getFactionControl(0), ctHuman);
    EXPECT_EQ(settings->getFactionTypeName(1), "emberkin");
    EXPECT_EQ(settings->getFactionControl(1), ctCpu);
    EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), nrServer) << "this program hosts";
    menu = nullptr;
  }
  menu = new MainMenu(program.get());
  program->setState(menu);
  MenuStateNewGame *newGame = openNewGame();
  clickOn(newGame, widget("NewGame", "buttonCustomGame"));
  MenuStateCustomGame *custom = shown<MenuStateCustomGame>();
  ASSERT_NE(custom, nullptr);
  clickOn(custom, widget("CustomGame", "buttonReturn"));
  EXPECT_NE(shown<MenuStateNewGame>(), nullptr);
}

TEST(MenuStateRootVersion, ADevelopmentVersionNamesItsBuildAndStandsFurtherLeft) {
  struct Case {
    const char *version;
    int x;
    std::string text;
  };
  const std::string build = " [" + getBuildDateTime() + ", " + getRevisionString() + "]";
  for (const Case &c : {Case{"v3.8-dev", 405, "v3.8-dev" + build}, Case{"v3.8", 525, "v3.8"},
                        Case{"v3.8-devel", 525, "v3.8-devel"}, Case{"-dev", 405, "-dev" + build}}) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(MenuStateRoot::versionLabelX(c.version), c.x);
    EXPECT_EQ(MenuStateRoot::versionLabelText(c.version), c.text);
  }
}

TEST_F(MenuRoadTest, TheRootDrawsNothingHeadlessAndReadsItsCaptionsAgainOnReload) {
  menu->setState(new MenuStateRoot(program.get(), menu));
  MenuStateRoot *root = shown<MenuStateRoot>();
  EXPECT_TRUE(root->isHeadlessMenu());
  Shared::Platform::RuntimeFlags::headless = false;
  EXPECT_FALSE(root->isHeadlessMenu());
  Shared::Platform::RuntimeFlags::headless = true;

  Lang::getInstance().loadLanguage("deutsch", false);
  menu->reloadUI();
  Lang::getInstance().loadLanguage("english", false);
  EXPECT_EQ(widget("MainMenu", "buttonNewGame").getText(), "Neues Spiel");
  EXPECT_EQ(widget("MainMenu", "buttonExit").getText(), "Beenden");
  EXPECT_EQ(root->getMessageBox().getButton(0).getText(), "Ja");
  EXPECT_EQ(root->getErrorMessageBox().getButtonCount(), 1);
}

}  // namespace
