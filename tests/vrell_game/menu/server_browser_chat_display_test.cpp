// The server browser's lobby chat in the program's window, on the packaged IRC server of the
// tests with other chatters: the people header red with "Connecting" until the channel is joined
// (alone when no chat server is set)
// and green after, the chat line drawn and fed keys only while joined, the people buttons that
// put a nick into the line, the lines sent to the channel, and no deadlock while a chatter
// floods the channel and the browser draws, sends and comes and goes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/lang.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_masterserver.h"
#include "server_browser_chat_support.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using BrowserChat::Chatter;
using MenuTest::changedPixels;
using Pixels = std::vector<unsigned char>;

constexpr int headerW = 140, headerH = 18;
constexpr int peopleLabelY = 412, peopleStatusY = 392;

// Pixels of a text colour: strongly red (red well above green) or strongly green.
int countPixels(const Pixels &area, bool red) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < area.size(); i += 3) {
    const int r = area[i], g = area[i + 1], b = area[i + 2];
    if (red ? (r > 150 && g < 90 && b < 90) : (g > 150 && r < 90 && b < 90)) ++count;
  }
  return count;
}

class ServerBrowserChatDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "server-browser-chat"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"},
                                       {"Masterserver", ""},
                                       {"AnnouncementURL", "http://127.0.0.1:9/"},
                                       {"VersionURL", "http://127.0.0.1:9/"},
                                       {"NetPlayerName", "Tester"},
                                       {"PlayerId", "server-browser-chat-tester"},
                                       {"EnableFTPXfer", "false"}});
    MenuScreenWindowTest::SetUp();
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    BrowserChat::endCachedChatThread();
    server.reset();
    BrowserChat::chatSettingsOut();
    KorvaneTest::overrideGameSettings({{"AnnouncementURL", ""},
                                       {"VersionURL", ""},
                                       {"NetPlayerName", ""},
                                       {"PlayerId", ""},
                                       {"EnableFTPXfer", ""},
                                       {"PortServer", ""},
                                       {"ServerAdminPort", ""},
                                       {"EnableFTPServer", ""}});
  }
  void startServer() {
    server = std::make_unique<KorvaneTest::RealIrcServer>();
    ASSERT_TRUE(server->ready) << server->log();
    BrowserChat::chatOnTestServer();
  }
  MenuStateMasterserver *openBrowser() {
    MenuStateMasterserver *browser = open(new MenuStateMasterserver(program, menu));
    EXPECT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }, 20000));
    stepFrames(30);
    return browser;
  }
  MenuStateMasterserver *browser() const {
    return dynamic_cast<MenuStateMasterserver *>(menu->getState());
  }
  bool joined(MenuStateMasterserver *screen) {
    return stepUntil([screen] { return screen->isIrcChannelJoined(); }, 20000);
  }
  Pixels peopleHeader() {
    return pixels(MenuStateMasterserver::peopleLeft, peopleLabelY, headerW, headerH);
  }
  Pixels peopleStatus() {
    return pixels(MenuStateMasterserver::peopleLeft, peopleStatusY, headerW, headerH);
  }
  Pixels chatLineArea() { return pixels(0, 36, 400, 20); }
  void typeText(const std::string &text) {
    for (const char c : text) type(static_cast<SDLKey>(c), static_cast<Uint16>(c));
  }
  // The middle of the people button of that nick, in virtual pixels; (-1, -1) when there is none.
  std::pair<int, int> peopleButton(MenuStateMasterserver *screen, const std::string &nick) {
    for (const MenuStateMasterserver::PeopleButtonState &button : screen->getPeopleButtons()) {
      if (button.nick == nick) {
        return {button.x + MenuStateMasterserver::peopleButtonWidthDefault / 2,
                button.y + MenuStateMasterserver::peopleButtonHeightDefault / 2};
      }
    }
    return {-1, -1};
  }

  std::unique_ptr<KorvaneTest::RealIrcServer> server;
};

TEST_F(ServerBrowserChatDisplayTest, TheHeaderTheChatLineAndThePeopleFollowTheChannel) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string connecting = Lang::getInstance().get("Connecting");
  // Without a chat server: the header red, no "Connecting" (nothing connects), no chat line, and
  // keys open nothing.
  ASSERT_EQ(MenuStateMasterserver::getIrcServer(), "");
  MenuStateMasterserver *screen = openBrowser();
  EXPECT_EQ(screen->getPeopleStatusLabel().getText(), "");
  EXPECT_GT(countPixels(peopleHeader(), true), 20);
  EXPECT_EQ(countPixels(peopleHeader(), false), 0);
  EXPECT_EQ(countPixels(peopleStatus(), true), 0);
  const Pixels noChatLine = chatLineArea();
  press(SDLK_RETURN);
  typeText("ab");
  EXPECT_FALSE(screen->isTextInputActive());
  EXPECT_EQ(screen->getChatLine().getText(), "");
  // The menu scene stands still without its rain: the area is as it was.
  EXPECT_TRUE(noChatLine == chatLineArea()) << "no chat line is drawn";

  startServer();
  Chatter anna("KV_anna_12");
  Chatter chanServ("ChanServ");
  ASSERT_TRUE(anna.joined() && chanServ.joined()) << server->log();
  menu->setState(nullptr);
  screen = openBrowser();
  ASSERT_TRUE(joined(screen)) << server->log();
  const std::string nick = screen->getIrcArguments()[1];
  ASSERT_TRUE(stepUntil([&] { return screen->getPeopleButtons().size() == 3; }, 20000));
  stepFrames(3);
  EXPECT_EQ(screen->getPeopleStatusLabel().getText(), "");
  EXPECT_GT(countPixels(peopleHeader(), false), 20) << "green once joined";
  EXPECT_EQ(countPixels(peopleHeader(), true), 0);
  EXPECT_GT(changedPixels(noChatLine, chatLineArea()), 20) << "the chat line is drawn";

  // A disabled button takes no click; the game's nick opens the line with it.
  const auto chanServAt = peopleButton(screen, "ChanServ");
  clickAt(chanServAt.first, chanServAt.second);
  EXPECT_FALSE(screen->isTextInputActive());
  const auto annaAt = peopleButton(screen, "KV_anna_12");
  ASSERT_NE(annaAt.first, -1);
  clickAt(annaAt.first, annaAt.second);
  EXPECT_TRUE(screen->isTextInputActive());
  EXPECT_EQ(screen->getChatLine().getText(), "KV_anna_12 ");
  clickAt(annaAt.first, annaAt.second);
  EXPECT_EQ(screen->getChatLine().getText(), "KV_anna_12 KV_anna_12");
  // Only within the line's length.
  for (int i = 0; i < 6; ++i) clickAt(annaAt.first, annaAt.second);
  const std::string full = screen->getChatLine().getText();
  EXPECT_LT(full.size(), static_cast<std::size_t>(ChatManager::defaultMaxTextLength));
  EXPECT_EQ(full.size() % 10, 1u) << "whole nicks only: " << full;

  // Typed keys reach the open line; Return sends it to the channel.
  for (int i = 0; i < 80 && !screen->getChatLine().getText().empty(); ++i) press(SDLK_BACKSPACE);
  typeText("gg all");
  EXPECT_EQ(screen->getChatLine().getText(), "gg all");
  press(SDLK_RETURN);
  EXPECT_TRUE(anna.hears(nick, "gg all")) << server->log();
  EXPECT_EQ(anna.heardFrom(nick).size(), 1u);

  // The server goes: "Connecting" in red again, the people stay, the chat line goes.
  server.reset();
  ASSERT_TRUE(stepUntil([&] { return screen->getIrcThread() == nullptr; }, 20000));
  stepFrames(3);
  EXPECT_EQ(screen->getPeopleStatusLabel().getText(), connecting);
  EXPECT_GT(countPixels(peopleHeader(), true), 20);
  EXPECT_EQ(screen->getPeopleButtons().size(), 3u);
  // The menu scene stands still without its rain: the area is as it was.
  EXPECT_TRUE(noChatLine == chatLineArea()) << "no chat line is drawn";
}

TEST_F(ServerBrowserChatDisplayTest, LeavingTellsTheChannelOnlyWhileJoined) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"PortServer", "63450"},
                                     {"ServerAdminPort", "63459"},
                                     {"EnableFTPServer", "false"},
                                     {"ServerIp", "127.0.0.1"}});
  startServer();
  Chatter anna("KV_anna_12");
  ASSERT_TRUE(anna.joined()) << server->log();

  MenuStateMasterserver *screen = openBrowser();
  ASSERT_TRUE(joined(screen));
  const std::string nick = screen->getIrcArguments()[1];
  clickOn(MenuTest::widget<GraphicButton>("buttonReturn", "MasterServer"));
  EXPECT_TRUE(showsNewGameMenu());
  EXPECT_TRUE(anna.hears(nick, "left the lobby"));

  screen = openBrowser();
  ASSERT_TRUE(joined(screen));
  // The lobby publishes at once: to a master server that refuses, which it forgives a while.
  KorvaneTest::overrideGameSettings({{"Masterserver", "http://127.0.0.1:9/"}});
  pressOn(MenuTest::widget<GraphicButton>("buttonCreateGame", "MasterServer"));
  EXPECT_NE(dynamic_cast<MenuStateCustomGame *>(menu->getState()), nullptr);
  EXPECT_TRUE(anna.hears(nick, "tries to create a game"));
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }, 20000));
  step();
  clickOn(MenuTest::widget<GraphicButton>("buttonReturn", "CustomGame"));
  KorvaneTest::overrideGameSettings({{"Masterserver", ""}});
  ASSERT_NE(browser(), nullptr);

  // Not joined (the server is gone): nothing is sent.
  screen = browser();
  ASSERT_TRUE(joined(screen));
  const std::size_t heard = anna.heardFrom(nick).size();
  server.reset();
  ASSERT_TRUE(stepUntil([&] { return screen->getIrcThread() == nullptr; }, 20000));
  clickOn(MenuTest::widget<GraphicButton>("buttonReturn", "MasterServer"));
  EXPECT_TRUE(showsNewGameMenu());
  EXPECT_EQ(anna.heardFrom(nick).size(), heard);
}

TEST_F(ServerBrowserChatDisplayTest,
       AFloodingChatterDeadlocksNothingWhileTheBrowserDrawsSendsAndComesAndGoes) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  Chatter bob("bob");
  ASSERT_TRUE(bob.joined()) << server->log();
  MenuStateMasterserver *screen = openBrowser();
  ASSERT_TRUE(joined(screen));
  const std::string nick = screen->getIrcArguments()[1];

  std::atomic<bool> flooded{false};
  std::thread flood([&] {
    for (int i = 0; i < 200; ++i) {
      bob.say("line " + std::to_string(i) + " for " + nick);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    flooded = true;
  });
  int sent = 0;
  int floodLinesSeen = 0;
  for (int opening = 0; opening < 10; ++opening) {
    if (opening > 0) {
      // Left as the player leaves it, and opened again before the new-game menu runs.
      pressOn(MenuTest::widget<GraphicButton>("buttonReturn", "MasterServer"));
      ASSERT_TRUE(showsNewGameMenu());
      screen = open(new MenuStateMasterserver(program, menu));
    }
    stepFrames(5);
    if (screen->isIrcChannelJoined()) {
      press(SDLK_RETURN);
      typeText("hi");
      press(SDLK_RETURN);
      ++sent;
    }
    stepFrames(5);
    const Console &console = screen->getChatConsole();
    for (int i = 0; i < console.getLineCount(); ++i) {
      if (console.getLine(i).text.rfind("bob: line ", 0) == 0) ++floodLinesSeen;
    }
  }
  flood.join();
  ASSERT_TRUE(flooded);
  ASSERT_TRUE(joined(screen));
  EXPECT_GT(floodLinesSeen, 0) << "the flood reached the browsers while they came and went";
  // Lines came through both ways (a server may still be pacing the rest of the flood).
  EXPECT_TRUE(stepUntil(
      [&] {
        const Console &console = screen->getChatConsole();
        return console.getLineCount() > 0 && console.getLine(0).text.rfind("bob: line ", 0) == 0;
      },
      20000));
  ASSERT_GT(sent, 0) << "the browser joined in at least one opening";
  EXPECT_TRUE(bob.hears(nick, "hi"));
}

}  // namespace
