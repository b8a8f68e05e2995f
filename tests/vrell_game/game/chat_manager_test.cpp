// The chat line: typing to its byte limit, deleting whole UTF-8 characters, Return and Escape
// with and without a prompt, team mode, name completion and the received lines, against the
// game's own console, language file and sound renderer.
#include "game/chat_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/chat_info.h"
#include "game/console.h"
#include "game/custom_input_callback_interface.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/content_pack.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"

using testing::HasSubstr;
using Vrell::Game::ChatInfo;
using Vrell::Game::ChatManager;
using Vrell::Game::Console;
using Vrell::Game::NetworkManager;

namespace {

// The match's interface as the chat sees it: the local player's name and index, and what it sends.
class ChatPeer : public KorvaneTest::FakeEndpoint {
 public:
  // One outgoing message as the chat handed it over. The echo flag and the language are not kept,
  // so no test here can check them.
  struct Sent {
    std::string text;
    int teamIndex;
  };
  std::string getHumanPlayerName(int) override { return "Ada"; }
  int getHumanPlayerIndex() const override { return 0; }
  void sendTextMessage(const std::string &text, int teamIndex, bool, const std::string &) override {
    sent.push_back({text, teamIndex});
  }
  // Grows over a whole test and is not cleared between messages, so a second message is found at
  // index 1.
  std::vector<Sent> sent;
};

// Stands in for a caller that borrows the chat line for its own input, and notes what it is told
// and whether the input was cancelled.
class Prompt : public Vrell::Game::CustomInputCallbackInterface {
 public:
  void processInputText(const std::string &text, bool cancelled) override {
    calls.push_back({text, cancelled});
  }
  std::vector<std::pair<std::string, bool>> calls;
};

// Builds a key event from a zeroed structure. The key and the character are separate fields, so a
// test can send a character under an unrelated key, or a key with no character at all.
SDL_KeyboardEvent keyEvent(SDLKey sym, uint16_t unicode = 0, int mod = KMOD_NONE) {
  SDL_KeyboardEvent event{};
  event.keysym.sym = sym;
  event.keysym.unicode = unicode;
  event.keysym.mod = static_cast<SDLMod>(mod);
  return event;
}

class ChatManagerTest : public testing::Test {
 protected:
  // Settings, data path and language come first, then the network interface, and the chat is
  // initialised last, because it needs the finished console. The 1 given to init is the local
  // team, on which the team mode and filter tests rely.
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::registeredKeyBindings();
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    sound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
    chat = std::make_unique<ChatManager>();
    auto own = std::make_unique<ChatPeer>();
    // Taken before the move below, which leaves `own` empty.
    peer = own.get();
    // Three factions leave slots 1 and 2 free for the names the completion test fills in.
    peer->getGameSettings()->setFactionCount(3);
    peer->getGameSettings()->setStartLocationIndex(0, 0);
    peer->getGameSettings()->setNetworkPlayerName(0, "Ada");
    NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrServer, std::move(own));
    console = std::make_unique<Console>();
    chat->init(console.get(), 1);
  }
  // The chat goes before the console, since it was given a plain pointer to it.
  void TearDown() override {
    chat.reset();
    console.reset();
    sound.reset();
    NetworkManager::getInstance().end();
    KorvaneTest::setPathCache("data", "");
  }
  // Every character travels under the A key, so the text can come right only if the chat reads the
  // unicode field. Characters go through keyPress, control keys through keyDown in press().
  void type(const std::u16string &chars) {
    for (char16_t c : chars) chat->keyPress(keyEvent(SDLK_a, c));
  }
  void press(SDLKey sym, int mod = KMOD_NONE) { chat->keyDown(keyEvent(sym, 0, mod)); }
  // Index 0 is the latest line; a console without lines gives an empty string.
  std::string newestLine() const {
    return console->getLineCount() > 0 ? console->getLine(0).text : "";
  }

  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> sound;
  // Not owned: the network manager took the object over, so this must not be used after its end().
  ChatPeer *peer = nullptr;
  std::unique_ptr<Console> console;
  std::unique_ptr<ChatManager> chat;
};

TEST_F(ChatManagerTest, TypingStopsAtTheByteLimitWithOneCharacterPassingItByTwoBytes) {
  struct Case {
    const char *name;
    std::u16string typed;
    std::size_t bytes;
  };
  // A character is taken while the line holds fewer than 64 bytes, whatever its own size. Of 33
  // two-byte characters the last is refused at 64, but at 63 bytes a euro sign still fits in and
  // makes 66, after which the second one is refused.
  const Case cases[] = {
      {"64 one-byte characters fill the line", std::u16string(65, u'a'), 64},
      {"32 two-byte characters fill the line", std::u16string(33, u'\u00e9'), 64},
      // U+0111 and U+0142 share their numbers with the Up and Undo keys.
      {"letters from U+0100 on are typed", u"\u0111\u0142", 4},
      {"a three-byte character after 63 bytes", std::u16string(63, u'a') + u"\u20ac\u20ac", 66},
  };
  for (const Case &c : cases) {
    chat->switchOnEdit();
    type(c.typed);
    EXPECT_EQ(chat->getText().size(), c.bytes) << c.name;
  }
}

TEST_F(ChatManagerTest, BackspaceRemovesWholeCharactersAlsoAfterAddText) {
  chat->switchOnEdit();
  type(u"a\u00e9\u20ac");
  ASSERT_EQ(chat->getText(), "a\xc3\xa9\xe2\x82\xac");
  press(SDLK_BACKSPACE);
  EXPECT_EQ(chat->getText(), "a\xc3\xa9");
  press(SDLK_BACKSPACE);
  EXPECT_EQ(chat->getText(), "a");

  // Added in one call, yet deletion must still find the boundary between its two-byte and its
  // three-byte character.
  chat->addText("\xc3\xa9\xe2\x82\xac");
  press(SDLK_BACKSPACE);
  EXPECT_EQ(chat->getText(), "a\xc3\xa9") << "the three bytes of the added euro sign go at once";
  press(SDLK_BACKSPACE);
  press(SDLK_BACKSPACE);
  EXPECT_EQ(chat->getText(), "");
  // One more than there are characters: on an empty line the key does nothing.
  press(SDLK_BACKSPACE);
  EXPECT_EQ(chat->getText(), "");
}

TEST_F(ChatManagerTest, ReturnOpensSendsAndClosesTheLine) {
  press(SDLK_RETURN, KMOD_LALT);
  EXPECT_FALSE(chat->getEditEnabled()) << "Alt+Return belongs to the window";
  press(SDLK_RETURN);
  ASSERT_TRUE(chat->getEditEnabled());
  press(SDLK_RETURN);
  EXPECT_FALSE(chat->getEditEnabled()) << "an empty line closes";
  EXPECT_TRUE(peer->sent.empty());

  press(SDLK_RETURN);
  type(u"hi");
  press(SDLK_RETURN);
  ASSERT_EQ(peer->sent.size(), 1u);
  // The asterisk goes out with typed text, while the local console shows the line without it.
  EXPECT_EQ(peer->sent[0].text, "*hi");
  // -1 addresses everybody.
  EXPECT_EQ(peer->sent[0].teamIndex, -1);
  EXPECT_EQ(newestLine(), "hi");
  EXPECT_FALSE(console->getLine(0).teamOnly);
  EXPECT_FALSE(chat->getEditEnabled());
  EXPECT_EQ(chat->getText(), "");

  chat->setTeamMode(true);
  KorvaneTest::overrideGameSettings({{"ChatStaysActive", "true"}});
  press(SDLK_RETURN);
  type(u"go");
  press(SDLK_RETURN);
  ASSERT_EQ(peer->sent.size(), 2u);
  EXPECT_EQ(peer->sent[1].text, "*go");
  EXPECT_EQ(peer->sent[1].teamIndex, 1) << "to the own team";
  EXPECT_TRUE(console->getLine(0).teamOnly);
  EXPECT_TRUE(chat->getEditEnabled()) << "ChatStaysActive";
  // TearDown does not put this setting back, so it is reset here for the tests that follow.
  KorvaneTest::overrideGameSettings({{"ChatStaysActive", "false"}});
}

TEST_F(ChatManagerTest, APromptHandsItsTextToTheCallbackAndEscapeCancelsIt) {
  Prompt prompt;
  chat->switchOnEdit(&prompt, 500);
  type(u"note");
  press(SDLK_RETURN);
  chat->switchOnEdit(&prompt, 500);
  type(u"gone");
  // Escape acts on release, unlike Return, which acts on keyDown.
  chat->keyUp(keyEvent(SDLK_ESCAPE));
  ASSERT_EQ(prompt.calls.size(), 2u);
  EXPECT_EQ(prompt.calls[0], std::make_pair(std::string("note"), false));
  // The typed "gone" is dropped: a cancelled prompt gets an empty text.
  EXPECT_EQ(prompt.calls[1], std::make_pair(std::string(""), true));
  EXPECT_FALSE(chat->getEditEnabled());
  EXPECT_TRUE(peer->sent.empty()) << "a prompt's text is not chat";
}

TEST_F(ChatManagerTest, TheTeamModeKeyFlipsTheModeWhileTheLineIsClosed) {
  const SDLKey teamKey = SDLK_h;  // "ChatTeamMode" of the shipped bindings
  chat->keyDown(keyEvent(teamKey, 'h'));
  EXPECT_TRUE(chat->getTeamMode());
  EXPECT_EQ(newestLine(), "Chat mode: Team");
  chat->keyDown(keyEvent(teamKey, 'h'));
  EXPECT_EQ(newestLine(), "Chat mode: All");
  // The mode is All at this point, so without the lock the next press would turn team mode on.
  chat->setDisableTeamMode(true);
  chat->keyDown(keyEvent(teamKey, 'h'));
  EXPECT_FALSE(chat->getTeamMode());
}

TEST_F(ChatManagerTest, TabCyclesThroughTheNamesOfThePrefixAndBack) {
  struct Case {
    const char *name;
    std::string first, second;
    std::u16string typed;
    std::string completedFirst, completedSecond;
  };
  // Only the last word is completed, and the typed letters keep their case: "an" plus "na" gives
  // "anna". In the second case the step from the first name to the next takes back one two-byte
  // character and puts in two one-byte ones.
  const Case cases[] = {
      {"one-byte names", "Anna", "Andrew", u"an", "anna", "andrew"},
      {"a two-byte name", "Zo\xc3\xab", "Zora", u"hi zo", "hi zo\xc3\xab", "hi zora"},
  };
  for (const Case &c : cases) {
    peer->getGameSettings()->setNetworkPlayerName(1, c.first);
    peer->getGameSettings()->setNetworkPlayerName(2, c.second);
    chat->switchOnEdit();
    type(c.typed);
    press(SDLK_TAB);
    EXPECT_EQ(chat->getText(), c.completedFirst) << c.name;
    press(SDLK_TAB);
    EXPECT_EQ(chat->getText(), c.completedSecond) << c.name;
    press(SDLK_TAB);
    EXPECT_EQ(chat->getText(), c.completedFirst) << c.name;
  }
}

TEST_F(ChatManagerTest, ReceivedLinesAreFilteredByTeamAndLanguage) {
  peer->addChatInfo(ChatInfo("*hello Ada", -1, 2, ""));
  peer->addChatInfo(ChatInfo("*for team two", 2, 2, ""));
  peer->addChatInfo(ChatInfo("*for us", 1, 2, ""));
  peer->addChatInfo(ChatInfo("auf Deutsch", -1, 2, "deutsch"));
  peer->addChatInfo(ChatInfo("Player left", -1, 2, "english"));
  peer->addChatInfo(ChatInfo("*plain", -1, 2, ""));
  // Counts when called, so it has to be called after the update to see the sounds played by it.
  const auto highlight = [&] {
    int count = 0;
    for (const auto *s : sound->played)
      count += s == Vrell::Game::CoreData::getInstance().getHighlightSound();
    return count;
  };
  chat->updateNetwork();
  std::vector<std::string> shown;
  // Walks from the highest index down, which lists the lines oldest first.
  for (int i = console->getLineCount() - 1; i >= 0; --i) shown.push_back(console->getLine(i).text);
  EXPECT_EQ(shown, (std::vector<std::string>{"hello Ada", "for us", "Player left", "plain"}));
  // With four lines shown, index 0 is "plain" and 3 is "hello Ada", so 2 is "for us".
  EXPECT_TRUE(console->getLine(2).teamOnly) << "the line for the own team";
  EXPECT_EQ(highlight(), 1) << "only the line naming the player";
  // The filtered lines must leave the queue too, or they would be looked at again on each update.
  EXPECT_TRUE(peer->getChatTextList(false).empty());
}

TEST_F(ChatManagerTest, ErrorsAreLoggedAndRaisedAgainWithThePlace) {
  NetworkManager::getInstance().end();
  try {
    chat->updateNetwork();
    FAIL() << "no interface";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_THAT(e.what(),
                HasSubstr("In [chat_manager.cpp::Vrell::Game::ChatManager::updateNetwork"));
    EXPECT_THAT(e.what(), HasSubstr("gameNetworkInterface==NULL"));
  }
  chat->switchOnEdit();
  // Some text is needed, as Return on an empty line just closes it and would never reach the
  // network.
  type(u"x");
  EXPECT_THROW(press(SDLK_RETURN), Shared::Platform::korvane_runtime_error);
}

}  // namespace
