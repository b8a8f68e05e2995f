// The server browser's lobby chat without a window: the nick and the arguments of the chat
// thread, the channel's lines in the chat console with the highlight sound, the people list, and
// the one chat thread that later browsers take over, replace when the player's name changes and
// forget when it ends. The password goes nowhere but to the chat thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_masterserver.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "server_browser_chat_support.h"
#include "support/content_pack.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/network_namespace.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "util/system_flags.h"
#include "vrell_game/menu/server_browser_support.h"

namespace {

using namespace Vrell::Game;
using BrowserChat::Chatter;
using Shared::PlatformCommon::IRCThread;
using Shared::Util::SystemFlags;

// Runs the server browser without a window against a real IRC server, with other chatters in the
// channel, and checks what arrives on each side. A test starts the server, lets the others join,
// opens a browser and then keeps updating it until the expected state shows or the time runs out.
// The chat thread is kept in a process-wide cache and outlives the browser that started it, and
// the lobby channel, once set, also holds for the process. Tests therefore depend on the order of
// opening, closing and changing settings, and the tear-down ends the cached thread itself.
class ServerBrowserChatTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                       {"AnnouncementURL", "http://127.0.0.1:9/"},
                                       {"VersionURL", "http://127.0.0.1:9/"},
                                       {"NetPlayerName", "Tester"},
                                       {"ConsoleMaxLines", "20"}});
    sound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
  }
  void TearDown() override {
    // The browser goes before the chat thread it points to, and the thread is ended while the
    // server still stands, so that it can quit normally instead of losing its connection.
    screen.reset();
    BrowserChat::endCachedChatThread();
    server.reset();
    sound.reset();
    NetworkManager::getInstance().end();
    BrowserChat::chatSettingsOut();
    KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                       {"AnnouncementURL", ""},
                                       {"VersionURL", ""},
                                       {"NetPlayerName", ""},
                                       {"ConsoleMaxLines", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  // Must run before open(), since a browser that finds no chat server set starts no thread. The
  // setting is made only once the server is ready.
  void startServer() {
    server = std::make_unique<KorvaneTest::RealIrcServer>();
    ASSERT_TRUE(server->ready) << server->log();
    BrowserChat::chatOnTestServer();
  }
  MenuStateMasterserver &open() { return ServerBrowserSupport::reopen(screen); }
  // Works on the current browser and dereferences it, so open() must have run. The browser is
  // updated while waiting.
  template <typename Condition>
  bool updateUntil(Condition condition, int milliseconds = 10000) {
    return ServerBrowserSupport::updateUntil(*screen, condition, milliseconds);
  }
  bool joined() {
    return updateUntil([&] { return screen->isIrcChannelJoined(); });
  }
  std::string newestChatLine() const {
    const Console &console = screen->getChatConsole();
    return console.getLineCount() == 0 ? "(none)" : console.getLine(0).text;
  }
  // Compares pointers, so other sounds do not count. The number is the total since set-up, not
  // since the last call.
  int highlightsPlayed() const {
    int count = 0;
    for (const Shared::Sound::StaticSound *played : sound->played) {
      if (played == CoreData::getInstance().getHighlightSound()) ++count;
    }
    return count;
  }

  // Members are destroyed in reverse order, so a browser still held would go before the server,
  // the sound and the renderer.
  KorvaneTest::SilentRenderer renderer;
  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> sound;
  std::unique_ptr<KorvaneTest::RealIrcServer> server;
  std::unique_ptr<MenuStateMasterserver> screen;
};

TEST_F(ServerBrowserChatTest, TheNickAndTheArgumentsFollowTheSettingsAndNoServerStartsNoThread) {
  // The process-wide server and channel hold from the first browser that set them on.
  ASSERT_TRUE(MenuStateMasterserver::getIrcServer().empty()) << "needs a process of its own";
  ASSERT_EQ(MenuStateMasterserver::getLobbyChannel(), "#korvane-lobby");
  // Déjà vu is nine bytes in UTF-8, since é and à take two each, and Ana Maria is nine as well;
  // what follows is dropped. In the nick every byte of an accented letter and every blank becomes
  // a dash: D, two, j, two and one, vu gives D--j---vu.
  const struct {
    const char *player;
    const char *cut;
    const char *nickStart;
  } names[] = {
      {"Déjà vu 1", "Déjà vu", "KV_D--j---vu_"},
      {"Tester", "Tester", "KV_Tester_"},
      {"Ana Maria Longname", "Ana Maria", "KV_Ana-Maria_"},
  };
  for (const auto &name : names) {
    SCOPED_TRACE(name.player);
    // Set before the browser opens, because the arguments are checked on a browser that was opened
    // under this name.
    KorvaneTest::overrideGameSettings({{"NetPlayerName", name.player}});
    MenuStateMasterserver &browser = open();
    const std::vector<std::string> arguments = browser.getIrcArguments();
    // The order is server, nick, channel, user name and password command; the indexes below rely
    // on all five being there.
    ASSERT_EQ(arguments.size(), 5u);
    const std::string &nick = arguments[1];
    ASSERT_EQ(nick.rfind(name.nickStart, 0), 0u) << nick;
    const std::string number = nick.substr(std::string(name.nickStart).size());
    // The whole rest must be one to three digits, so the conversion below can neither throw nor
    // overflow.
    ASSERT_TRUE(std::regex_match(number, std::regex("[0-9]{1,3}"))) << nick;
    EXPECT_LT(std::stoi(number), 999);
    // Without a connection this is the shortened player name, not the nick from the arguments.
    EXPECT_EQ(browser.getIrcNick(), name.cut);
    EXPECT_EQ(arguments, (std::vector<std::string>{"", nick, "#korvane-lobby", nick, ""}));
    EXPECT_EQ(browser.getIrcThread(), nullptr) << "no server, no chat thread";
    EXPECT_EQ(BrowserChat::cachedChatThread(), nullptr);
    // Update and render must also get through with no chat thread at all.
    browser.update();
    browser.render();
    EXPECT_FALSE(browser.isIrcChannelJoined());
  }

  // The settings in their places; a channel that is set holds for the process.
  KorvaneTest::overrideGameSettings({{"IRCChannel", "#elsewhere"},
                                     {"IRCNick", "SetNick"},
                                     {"IRCUsername", "setuser"},
                                     {"IRCPassword", "pw"}});
  EXPECT_EQ(open().getIrcArguments(),
            (std::vector<std::string>{"", "SetNick", "#elsewhere", "setuser", "identify pw"}));
  BrowserChat::chatSettingsOut();
  // The channel outlives its emptied setting, but the password does not: the argument is then
  // empty, not a bare identify.
  const std::vector<std::string> later = open().getIrcArguments();
  EXPECT_EQ(later[2], "#elsewhere");
  EXPECT_EQ(later[4], "");
}

TEST_F(ServerBrowserChatTest, ChannelLinesReachTheConsoleAndTheOwnNickPlaysTheHighlight) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  Chatter bob("bob");
  ASSERT_TRUE(bob.joined()) << server->log();
  open();
  ASSERT_TRUE(joined()) << server->log();
  const std::string nick = screen->getIrcArguments()[1];
  // Until then the browser may still hold the player's name, and the check for the highlight would
  // run against the wrong text.
  ASSERT_TRUE(updateUntil([&] { return screen->getIrcNick() == nick; }))
      << "the highlight follows the connection's nick";

  bob.say("hello");
  ASSERT_TRUE(updateUntil([&] { return newestChatLine() == "bob: hello"; })) << newestChatLine();
  const ConsoleLine line = screen->getChatConsole().getLine(0);
  EXPECT_EQ(line.color.x, 1.0f);
  EXPECT_EQ(line.color.y, 1.0f);
  EXPECT_EQ(line.color.z, 1.0f);
  // Counted only after the line is in the console; any earlier the count would be 0 in any case.
  EXPECT_EQ(highlightsPlayed(), 0) << "a line without the nick plays nothing";

  bob.say("hi " + nick + ", a game?");
  ASSERT_TRUE(updateUntil([&] { return newestChatLine() == "bob: hi " + nick + ", a game?"; }));
  EXPECT_EQ(highlightsPlayed(), 1);

  // A line without an origin, as a callback may deliver it.
  const char *params[] = {"#korvane-lobby", "from nowhere"};
  screen->IRCClient_CallbackEvent(Shared::PlatformCommon::ChatMessage, nullptr, params, 2);
  screen->update();
  EXPECT_EQ(newestChatLine(), "someone: from nowhere");
  EXPECT_EQ(highlightsPlayed(), 1);
}

TEST_F(ServerBrowserChatTest, ThePeopleListIsRebuiltWhenTheNickListChanges) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  auto anna = std::make_unique<Chatter>("KV_anna_12");
  Chatter chanServ("ChanServ");
  ASSERT_TRUE(anna->joined() && chanServ.joined()) << server->log();
  open();
  ASSERT_TRUE(joined());
  const std::string nick = screen->getIrcArguments()[1];
  using Button = MenuStateMasterserver::PeopleButtonState;
  // Looks the nick up afresh and returns a copy, since the list is rebuilt during updates and a
  // reference could dangle.
  const auto named = [&](const std::string &who) -> std::optional<Button> {
    for (const Button &button : screen->getPeopleButtons()) {
      if (button.nick == who) return button;
    }
    return std::nullopt;
  };
  // The two chatters and the browser itself.
  ASSERT_TRUE(updateUntil([&] { return screen->getPeopleButtons().size() == 3; }));
  ASSERT_TRUE(named("KV_anna_12"));
  // This nick starts with KV_ like those the game makes, so its button can be clicked; ChanServ
  // lacks that start.
  EXPECT_TRUE(named("KV_anna_12")->enabled);
  EXPECT_FALSE(named("KV_anna_12")->customTexture);
  ASSERT_TRUE(named("ChanServ"));
  EXPECT_FALSE(named("ChanServ")->enabled) << "a nick that is not the game's";
  EXPECT_TRUE(named("ChanServ")->customTexture);
  ASSERT_TRUE(named(nick));
  // In nick-list order, downwards from the top.
  const std::vector<std::string> shown = screen->getShownNickList();
  const std::vector<Button> buttons = screen->getPeopleButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].nick, shown[i]);
    EXPECT_EQ(buttons[i].x, MenuStateMasterserver::peopleLeft);
    // The rows are 22 apart: 390, 368 and 346 for the three.
    EXPECT_EQ(buttons[i].y, 390 - static_cast<int>(i) * 22);
  }

  // Only the channel is left and the connection is not closed by the test; the parting alone must
  // rebuild the list.
  anna->thread->leaveChannel();
  EXPECT_TRUE(updateUntil([&] { return screen->getPeopleButtons().size() == 2; }));
  EXPECT_FALSE(named("KV_anna_12"));
}

TEST_F(ServerBrowserChatTest, LaterBrowsersTakeTheThreadOverANewNameReplacesItAndAnEndIsForgotten) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  // The channel holds for the process once a browser has set one, so bob joins the current one.
  const std::string channel = MenuStateMasterserver::getLobbyChannel();
  // A plain protocol client, because the checks below are on the JOIN, PART and QUIT lines as the
  // server passes them on.
  KorvaneTest::IrcPeer bob("bob");
  ASSERT_TRUE(bob.registered) << server->log();
  bob.sendLine("JOIN " + channel);
  // 366 ends the list of names after a join. From here on bob is in the channel and sees others
  // come and go.
  ASSERT_NE(bob.waitFor(" 366 "), "");

  open();
  ASSERT_TRUE(joined());
  const std::string firstNick = screen->getIrcArguments()[1];
  Shared::PlatformCommon::IRCThread *first = screen->getIrcThread();
  ASSERT_EQ(BrowserChat::cachedChatThread(), first);
  ASSERT_NE(bob.waitFor(":" + firstNick + "!"), "");

  // Reopened under the same name: the same connection joins again.
  const std::size_t beforeReopen = bob.mark();
  // Closing the browser leaves the channel, but the thread stays connected in the cache.
  screen.reset();
  EXPECT_NE(bob.waitFor(" PART " + channel, beforeReopen).find(firstNick), std::string::npos);
  const std::size_t afterLeaving = bob.mark();
  open();
  EXPECT_EQ(screen->getIrcThread(), first);
  ASSERT_TRUE(joined());
  EXPECT_NE(bob.waitFor(" JOIN ", afterLeaving).find(":" + firstNick + "!"), std::string::npos);
  EXPECT_EQ(bob.count(" QUIT ", beforeReopen), 0) << "one connection throughout";

  // A new name: the old connection leaves and quits, a new one comes with the new nick.
  const std::size_t beforeRename = bob.mark();
  screen.reset();
  // Changed while no browser is open, so the next one finds a cached thread whose nick was made
  // from the old name.
  KorvaneTest::overrideGameSettings({{"NetPlayerName", "Renamed"}});
  open();
  Shared::PlatformCommon::IRCThread *second = screen->getIrcThread();
  EXPECT_NE(second, first);
  EXPECT_EQ(BrowserChat::cachedChatThread(), second);
  const std::string secondNick = screen->getIrcArguments()[1];
  EXPECT_EQ(secondNick.rfind("KV_Renamed_", 0), 0u);
  // Its quit reaches nobody in the channel that it has left; it ends and is deleted.
  const std::string left = bob.waitFor(" PART " + channel, beforeRename);
  EXPECT_EQ(left.rfind(":" + firstNick + "!", 0), 0u) << left;
  // The old thread may be gone already, so its pointer is only looked up and no longer followed.
  EXPECT_TRUE(KorvaneTest::eventually(
      [&] { return Shared::PlatformCommon::BaseThread::isThreadDeleted(first); }));
  ASSERT_TRUE(joined());
  EXPECT_NE(bob.waitFor(" JOIN ", beforeRename).find(":" + secondNick + "!"), std::string::npos);
  // Checked after the old thread's deletion: its clean-up must not clear an entry that now belongs
  // to the new one.
  EXPECT_EQ(BrowserChat::cachedChatThread(), second) << "the old thread's end keeps its successor";

  // The server goes: the browser forgets the thread, keeps the people and sends nothing.
  ASSERT_TRUE(updateUntil([&] { return !screen->getPeopleButtons().empty(); }));
  const std::size_t people = screen->getPeopleButtons().size();
  server.reset();
  EXPECT_TRUE(updateUntil([&] { return screen->getIrcThread() == nullptr; }, 20000));
  EXPECT_FALSE(screen->isIrcChannelJoined());
  screen->update();
  EXPECT_EQ(screen->getPeopleButtons().size(), people);
  // Waits without updating the browser, so the entry must be cleared from the thread's side.
  EXPECT_TRUE(KorvaneTest::eventually([&] { return BrowserChat::cachedChatThread() == nullptr; }))
      << "the ended thread cleared its entry";
}

TEST_F(ServerBrowserChatTest, ThePasswordReachesNoLogAndNoConsoleLine) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string password = "pw-7Zq-unseen";
  const std::string logPath = KorvaneTest::scratchDir() + "browser-chat-network.log";
  // A log from an earlier run could satisfy or spoil the searches at the end.
  std::remove(logPath.c_str());
  SystemFlags::Close();
  SystemFlags::init(true);
  for (SystemFlags::DebugType type :
       {SystemFlags::debugSystem, SystemFlags::debugNetwork, SystemFlags::debugError}) {
    auto &record = SystemFlags::getDebugTypeSettings(type);
    // All three kinds write to one file, so a single read covers them.
    record.logFileName = logPath;
    record.enabled = true;
  }
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  // Capturing starts before the server and the chatters, so that connecting and joining are
  // covered too.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  startServer();
  KorvaneTest::overrideGameSettings({{"IRCPassword", password.c_str()}});
  Chatter bob("bob");
  // Kept and asserted only after the output and the logging are restored. An ASSERT here would
  // return with the capture still running and disturb later tests.
  const bool bobJoined = bob.joined();
  open();
  const bool browserJoined = joined();
  bob.say("hello");
  updateUntil([&] { return newestChatLine() == "bob: hello"; });
  // A copy, since the browser is gone by the time it is compared.
  const std::vector<std::string> arguments = screen->getIrcArguments();
  const Console &console = screen->getChatConsole();
  for (int i = 0; i < console.getLineCount(); ++i) {
    EXPECT_EQ(console.getLine(i).text.find(password), std::string::npos) << i;
  }
  std::vector<std::string> screenTexts{
      screen->getPeopleLabel().getText(), screen->getPeopleStatusLabel().getText(),
      screen->getChatLine().getText(), screen->getTitleLabel().getText()};
  for (const MenuStateMasterserver::PeopleButtonState &button : screen->getPeopleButtons()) {
    screenTexts.push_back(button.nick);
  }
  for (const std::string &text : screenTexts) {
    EXPECT_EQ(text.find(password), std::string::npos) << text;
  }
  screen.reset();
  // The browser's thread ends before the captured output is taken, so what it prints on leaving is
  // searched as well.
  BrowserChat::endCachedChatThread();
  SystemFlags::VERBOSE_MODE_ENABLED = false;
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  for (SystemFlags::DebugType type :
       {SystemFlags::debugSystem, SystemFlags::debugNetwork, SystemFlags::debugError}) {
    SystemFlags::getDebugTypeSettings(type).enabled = false;
  }
  SystemFlags::Close();
  SystemFlags::init(true);

  ASSERT_TRUE(bobJoined && browserJoined) << server->log();
  EXPECT_EQ(arguments[4], "identify " + password) << "the thread is handed it";
  const std::string log = KorvaneTest::readFile(logPath);
  // Proves that the trace was written; without it an empty log would pass the search for the
  // password.
  EXPECT_NE(log.find("sending IRC"), std::string::npos) << "the chat's trace was on";
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_NE(out.find("===> IRC"), std::string::npos) << "the chat's prints were on";
  EXPECT_EQ(out.find(password), std::string::npos);
  EXPECT_EQ(err.find(password), std::string::npos);
  EXPECT_EQ(server->log().find(password), std::string::npos);
}

}  // namespace
