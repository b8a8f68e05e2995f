// The server browser in the program's window over the repository's data: the rows' columns,
// colours, flag and join button read back from the frame, joining a match that the program
// hosts headless in a second process and publishes to the project's master server, an
// unreachable host, the message box that holds the screen, the way to a host lobby and back,
// and the keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/pixmap.h"
#include "main/exception_handler.h"
#include "main/program.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_masterserver.h"
#include "server_browser_chat_support.h"
#include "support/irc_server.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using MenuTest::changedPixels;
using Pixels = std::vector<unsigned char>;

constexpr const char *refusedUrl = "http://127.0.0.1:9/";
constexpr int hostPort = 63410;
constexpr int closedPort = 63420;
const unsigned char flagColour[3] = {250, 20, 230};

int countLinesWith(const std::string &path, const std::string &text) {
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

// A reply line of a match on loopback.
std::string replyLine(const std::string &version, int networkSlots, int connected,
                      const std::string &country, int port = closedPort) {
  return version + "|linux|2026-01-01|Match|127.0.0.1|tideforge|estuary|forest|2|" +
         std::to_string(networkSlots) + "|" + std::to_string(connected) + "|" +
         std::to_string(port) + "|" + country + "|0";
}

// The pixel of the area that changed most from the frame without the row: the text's colour.
Pixels textPixel(const Pixels &before, const Pixels &after) {
  Pixels best(3, 0);
  int bestChange = -1;
  for (std::size_t i = 0; i + 2 < after.size() && i + 2 < before.size(); i += 3) {
    int change = 0;
    for (std::size_t c = 0; c < 3; ++c) change += std::abs(after[i + c] - before[i + c]);
    if (change > bestChange) {
      bestChange = change;
      best.assign(after.begin() + static_cast<long>(i), after.begin() + static_cast<long>(i) + 3);
    }
  }
  return best;
}

// The menu scene stands still in these tests (no rain): a place where nothing is drawn keeps every
// pixel.
constexpr int sceneNoise = 0;

class ServerBrowserDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "server-browser"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"},
                                       {"AnnouncementURL", refusedUrl},
                                       {"VersionURL", refusedUrl},
                                       {"NetPlayerName", "Tester"},
                                       // A host closes a connection whose player has no id.
                                       {"PlayerId", "server-browser-tester"},
                                       {"EnableFTPXfer", "false"}});
    MenuScreenWindowTest::SetUp();
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    if (host != nullptr && HasFailure()) {
      std::printf("host output:\n%s\nhost errors:\n%s\n", host->output().c_str(),
                  host->errorOutput().c_str());
    }
    host.reset();
    server.reset();
    // After the screens: a browser may still hold the chat thread.
    BrowserChat::endCachedChatThread();
    ircServer.reset();
    BrowserChat::chatSettingsOut();
    KorvaneTest::overrideGameSettings({{"AnnouncementURL", ""},
                                       {"VersionURL", ""},
                                       {"NetPlayerName", ""},
                                       {"PlayerId", ""},
                                       {"EnableFTPXfer", ""},
                                       {"Masterserver", ""},
                                       {"CountryTexturePath", ""}});
  }
  MenuStateMasterserver *openBrowser() {
    MenuStateMasterserver *browser = open(new MenuStateMasterserver(program, menu));
    // Texts and the scene are read back once the fade-in and the camera's way are over.
    EXPECT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }, 20000));
    stepFrames(60);
    // The first run of the task, which the constructor asked for, is over.
    EXPECT_TRUE(stepUntil([browser] { return !browser->isListRequestPending(); }, 20000));
    step();
    return browser;
  }
  MenuStateMasterserver *browser() const {
    return dynamic_cast<MenuStateMasterserver *>(menu->getState());
  }
  // The rows of a reply, as the update would build them, drawn once.
  void showReply(MenuStateMasterserver *screen, const std::string &reply) {
    screen->rebuildServerLines(reply);
    // A pass of the loop may draw without an update; drawing follows the update's count.
    EXPECT_TRUE(stepUntil(
        [&] {
          return screen->getCountedRows() == static_cast<int>(screen->getServerRows().size());
        },
        10000));
    stepFrames(2);
  }

  std::unique_ptr<KorvaneTest::MasterServer> server;
  std::unique_ptr<KorvaneTest::KorvaneProcess> host;
  std::unique_ptr<KorvaneTest::RealIrcServer> ircServer;
};

TEST_F(ServerBrowserDisplayTest, RowsDrawTheirColumnsColoursFlagAndJoinButton) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string flags = KorvaneTest::scratchDir() + "server-browser-flags/";
  std::filesystem::create_directories(flags);
  Shared::Graphics::Pixmap2D flag;
  flag.init(2, 2, 3);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) flag.setPixel(x, y, flagColour);
  }
  flag.savePng(flags + "de.png");
  KorvaneTest::overrideGameSettings({{"CountryTexturePath", flags.c_str()}});
  MenuStateMasterserver *screen = openBrowser();
  const std::string version = getGameVersion();
  const int top = MenuStateMasterserver::serverRowsTopDefault;
  const int step = MenuStateMasterserver::serverRowHeightDefault;
  const Pixels noWhite = pixels(207, top, 70, 20);
  const Pixels noBlue = pixels(207, top - step, 70, 20);
  const Pixels noWrong = pixels(422, top - 2 * step, 70, 20);
  showReply(screen, replyLine(version, 4, 1, "DE") + "\n" + replyLine(version, 4, 0, "xx") + "\n" +
                        replyLine("0.1", 4, 1, "xx") + "\n" + replyLine(version, 4, 4, "xx"));
  const std::vector<ServerLine *> &rows = screen->getServerRows();
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_FALSE(screen->getMessageBox().getVisible()) << screen->getMessageBox().getText();
  ASSERT_EQ(menu->getState(), screen);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->getY(), top - static_cast<int>(i) * step);
    EXPECT_EQ(rows[i]->getVersionLabel().getX(), 7);
    EXPECT_EQ(rows[i]->getCountryLabel().getX(), 357);
    EXPECT_EQ(rows[i]->getStatusLabel().getX(), 772);
    EXPECT_EQ(rows[i]->getJoinButton().getX(), 902);
  }
  EXPECT_EQ(rows[0]->getSlotsLabel().getText(), "2/4/1");
  EXPECT_EQ(rows[0]->getSlotsLabel().getX(), 662);
  EXPECT_EQ(rows[2]->getWrongVersionLabel().getX(), 422);

  // Join buttons: the compatible rows with room have one, the others none.
  EXPECT_TRUE(rows[0]->getJoinButton().getVisible());
  EXPECT_TRUE(rows[1]->getJoinButton().getVisible());
  EXPECT_FALSE(rows[2]->isCompatible());
  EXPECT_FALSE(rows[3]->getJoinButton().getVisible());
  for (int row : {2, 3}) {
    EXPECT_FALSE(rows[static_cast<std::size_t>(row)]->buttonMouseClick(917, top - row * step + 11))
        << row;
  }

  // The flag, blended at 0.7 over what lies beside it.
  ASSERT_NE(rows[0]->getFlagTexture(), nullptr);
  EXPECT_EQ(rows[1]->getFlagTexture(), nullptr);
  const Pixels drawn = pixels(357 + 20, top, 1, 1);
  const Pixels beside = pixels(357 + 26, top, 1, 1);
  for (int c = 0; c < 3; ++c) {
    const double expected = 0.7 * flagColour[c] + 0.3 * beside[static_cast<std::size_t>(c)];
    EXPECT_NEAR(drawn[static_cast<std::size_t>(c)], expected, 14) << c;
  }

  // Text colours: white, light blue for a match nobody joined, red for the wrong version.
  const Pixels white = textPixel(noWhite, pixels(207, top, 70, 20));
  EXPECT_GT(white[0], 150);
  EXPECT_LT(std::abs(white[0] - white[2]), 30) << +white[0] << " " << +white[2];
  const Pixels blue = textPixel(noBlue, pixels(207, top - step, 70, 20));
  EXPECT_GT(blue[2] - blue[0], 50) << +blue[0] << " " << +blue[2];
  const Pixels wrong = textPixel(noWrong, pixels(422, top - 2 * step, 70, 20));
  EXPECT_GT(wrong[0], 150) << +wrong[0] << " " << +wrong[1] << " " << +wrong[2];
  EXPECT_LT(wrong[1], 90);

  // The full match draws none of the tech, map, slots and port columns (the open one above it
  // does), but its status.
  const Pixels withFull = pixels(422, top - 3 * step, 350, 20);
  const Pixels statusWithFull = pixels(772, top - 3 * step, 70, 20);
  const Pixels withOpen = pixels(422, top, 350, 20);
  showReply(screen, replyLine(version, 4, 1, "DE") + "\n" + replyLine(version, 4, 0, "xx") + "\n" +
                        replyLine("0.1", 4, 1, "xx"));
  EXPECT_LE(changedPixels(withFull, pixels(422, top - 3 * step, 350, 20)), sceneNoise);
  EXPECT_GT(changedPixels(statusWithFull, pixels(772, top - 3 * step, 70, 20)), 10)
      << "the status column is drawn";
  showReply(screen,
            replyLine(version, 4, 1, "DE", closedPort) + "\n" + replyLine(version, 4, 4, "xx"));
  EXPECT_LE(changedPixels(withOpen, pixels(422, top, 350, 20)), sceneNoise) << "the same row again";
  showReply(screen, "");
  EXPECT_GT(changedPixels(withOpen, pixels(422, top, 350, 20)), 8 * sceneNoise)
      << "its columns went";

  // setY moves every widget of a row.
  showReply(screen, replyLine("0.1", 4, 1, "DE"));
  ASSERT_EQ(rows.size(), 1u);
  rows[0]->setY(300);
  for (const GraphicComponent *widget : std::initializer_list<const GraphicComponent *>{
           &rows[0]->getJoinButton(), &rows[0]->getVersionLabel(), &rows[0]->getCountryLabel(),
           &rows[0]->getWrongVersionLabel(), &rows[0]->getSlotsLabel(),
           &rows[0]->getStatusLabel()}) {
    EXPECT_EQ(widget->getY(), 300);
  }
}

TEST_F(ServerBrowserDisplayTest, AHostOfASecondProcessIsListedAndJoinedAndItsLobbyReturnsHere) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string serverRoot = KorvaneTest::scratchDir() + "server-browser-master/";
  std::filesystem::create_directories(serverRoot);
  server = std::make_unique<KorvaneTest::MasterServer>(serverRoot);
  const std::string base = server->baseUrl();
  const std::string folder = KorvaneTest::folderWithSettings(
      "server-browser-host", "Masterserver=" + base + "\nPortServer=" + std::to_string(hostPort) +
                                 "\nServerAdminPort=" + std::to_string(hostPort + 9) +
                                 "\nEnableFTPServer=false\nNetPlayerName=Host\n");
  host = std::make_unique<KorvaneTest::KorvaneProcess>(
      std::vector<std::string>{"--headless-server-mode=vps"}, folder);
  ASSERT_TRUE(host->waitForOutput("Waiting for players to join and start a game...\n", 120000))
      << host->output() << host->errorOutput();
  ASSERT_TRUE(stepUntil(
      [&] { return countLinesWith(server->logPath(), "GET /addServerInfo.php") > 0; }, 60000));

  // A player in the lobby chat hears where the browser goes.
  ircServer = std::make_unique<KorvaneTest::RealIrcServer>();
  ASSERT_TRUE(ircServer->ready) << ircServer->log();
  BrowserChat::chatOnTestServer();
  BrowserChat::Chatter anna("KV_anna_12");
  ASSERT_TRUE(anna.joined());

  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  MenuStateMasterserver *screen = openBrowser();
  ASSERT_TRUE(stepUntil([&] { return !screen->getServerRows().empty(); }, 20000));
  ASSERT_TRUE(stepUntil([&] { return screen->isIrcChannelJoined(); }, 20000));
  const std::string nick = screen->getIrcArguments()[1];
  const ServerLine &row = *screen->getServerRows()[0];
  const std::string title = row.getEntry().getServerTitle();
  EXPECT_EQ(row.getEntry().getIpAddress(), "127.0.0.1");
  EXPECT_EQ(row.getEntry().getExternalConnectPort(), hostPort);
  ASSERT_TRUE(row.getJoinButton().getVisible());

  clickOn(row.getJoinButton());
  auto *lobby = dynamic_cast<MenuStateConnectedGame *>(menu->getState());
  ASSERT_NE(lobby, nullptr) << "the browser stayed: " << screen->getMessageBox().getText();
  EXPECT_EQ(lobby->returnMenu, 1);
  EXPECT_TRUE(anna.hears(nick, "connecting to '" + title + "'")) << title;
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }, 20000));
  stepFrames(3);
  clickOn(lobby->buttonDisconnect);
  EXPECT_NE(browser(), nullptr) << "the client lobby's Return opens the server browser";
}

TEST_F(ServerBrowserDisplayTest, AnUnreachableHostShowsTheBoxWhichHoldsTheScreenUntilOk) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateMasterserver *screen = openBrowser();
  showReply(screen, replyLine(getGameVersion(), 4, 1, "xx"));
  ASSERT_EQ(screen->getServerRows().size(), 1u);
  clickOn(screen->getServerRows()[0]->getJoinButton());
  Lang &lang = Lang::getInstance();
  const GraphicMessageBox &box = screen->getMessageBox();
  ASSERT_TRUE(box.getVisible());
  EXPECT_EQ(box.getHeader(), lang.get("ConnectionFailed"));
  EXPECT_EQ(box.getText(), lang.get("CouldNotConnect"));
  EXPECT_EQ(screen->getServerRows().size(), 1u);

  // Nothing but the box takes a click.
  for (const char *name : {"buttonRefresh", "buttonCreateGame", "buttonReturn"}) {
    clickOn(MenuTest::widget<GraphicButton>(name, "MasterServer"));
    EXPECT_EQ(browser(), screen) << name;
    EXPECT_FALSE(screen->isListRequestPending()) << name;
  }
  clickOn(screen->getServerRows()[0]->getJoinButton());
  EXPECT_TRUE(box.getVisible());
  clickOn(box.getButton(0));
  EXPECT_FALSE(box.getVisible());
  EXPECT_EQ(screen->getServerRows().size(), 1u);
}

TEST_F(ServerBrowserDisplayTest, HostGameOpensALobbyWhoseReturnComesBackHere) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"PortServer", std::to_string(hostPort + 1).c_str()},
                                     {"ServerAdminPort", std::to_string(hostPort + 8).c_str()},
                                     {"EnableFTPServer", "false"}});
  MenuStateMasterserver *screen = openBrowser();
  screen->setListRequestPending(true);
  // The lobby publishes at once: to a master server that refuses, which it forgives a while.
  KorvaneTest::overrideGameSettings({{"Masterserver", "http://127.0.0.1:9/"}});
  pressOn(MenuTest::widget<GraphicButton>("buttonCreateGame", "MasterServer"));
  auto *lobby = dynamic_cast<MenuStateCustomGame *>(menu->getState());
  ASSERT_NE(lobby, nullptr);
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }, 20000));
  step();
  clickOn(MenuTest::widget<GraphicButton>("buttonReturn", "CustomGame"));
  EXPECT_NE(browser(), nullptr) << "a lobby opened from the browser returns to it";
  KorvaneTest::overrideGameSettings(
      {{"PortServer", ""}, {"ServerAdminPort", ""}, {"EnableFTPServer", ""}});
}

TEST_F(ServerBrowserDisplayTest, AnUnsetPlayerNameIsAskedForAtEveryOpening) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"NetPlayerName", "newbie"}});
  for (int opening = 0; opening < 2; ++opening) {
    MenuStateMasterserver *screen = openBrowser();
    EXPECT_TRUE(screen->getMessageBox().getVisible());
    EXPECT_EQ(screen->getMessageBox().getHeader(),
              Lang::getInstance().get("PlayerNameNotSetTitle"));
    menu->setState(nullptr);
  }
  KorvaneTest::overrideGameSettings({{"NetPlayerName", "Player"}});
  EXPECT_FALSE(openBrowser()->getMessageBox().getVisible());
}

TEST_F(ServerBrowserDisplayTest, TheMusicAndLayoutKeysAnswerInTheConsole) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateMasterserver *screen = openBrowser();
  Lang &lang = Lang::getInstance();
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  music->setVolume(0.5f);
  // The answers go to the chat console, under the list.
  const auto lastChatLine = [screen] { return screen->getChatConsole().getLine(0).text; };
  press(SDLK_m);
  EXPECT_EQ(lastChatLine(), lang.get("GameMusic") + " " + lang.get("Off"));
  EXPECT_EQ(music->getVolume(), 0.0f);
  press(SDLK_m);
  EXPECT_EQ(lastChatLine(), lang.get("GameMusic"));
  EXPECT_GT(music->getVolume(), 0.0f);
  press(SDLK_F11);
  EXPECT_EQ(lastChatLine(), lang.get("GUILayoutSaved") + " [" + lang.get("Yes") + "]");
  EXPECT_NE(MenuTest::stored("MasterServer_buttonRefresh_x"), "(absent)");
}

TEST_F(ServerBrowserDisplayTest, ATaskErrorReachesTheProgramsErrorDisplay) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The program as the shell runs it: its error display installed, its screen up.
  ExceptionHandler handler;
  handler.install(KorvaneTest::scratchDir() + "server-browser.dmp");
  mainProgram = program;
  gameInitialized = true;
  // The settings store's error for a setting that is missing, raised in the task's first run.
  KorvaneTest::overrideGameSettings({{"AnnouncementURL", ""}});
  open(new MenuStateMasterserver(program, menu));
  EXPECT_TRUE(stepUntil([&] { return program->isMessageShowing(); }, 20000));
  EXPECT_THAT(program->getMsgBox().getText(), testing::HasSubstr("AnnouncementURL"));
  EXPECT_NE(browser(), nullptr) << "the program goes on";
  mainProgram = nullptr;
  gameInitialized = false;
}

}  // namespace
