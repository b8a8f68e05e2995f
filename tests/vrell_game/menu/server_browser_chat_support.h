// The server browser's lobby chat on the packaged IRC server of the tests (support/irc_server.h),
// in the test program's own network namespace; the other people in the channel are chat threads
// of the test with a recording callback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "global/game_constants.h"
#include "menu/menu_state_masterserver.h"
#include "platform/common/object_cache.h"
#include "platform/posix/ircclient.h"
#include "support/game_settings_fixture.h"
#include "support/irc_server.h"

namespace BrowserChat {

using Shared::PlatformCommon::IRCThread;

inline IRCThread *cachedChatThread() {
  return *Shared::PlatformCommon::ObjectCache::getItem<IRCThread *>(
      Vrell::Game::GameConstants::ircClientCacheKey);
}

// Ends a chat thread that the browsers left behind and waits until it is gone, so that no
// connection outlives its test. One that ended early (no server) was never deleted by itself;
// one that has just ended at its normal end is about to be deleted by the thread collector.
inline void endChatThread(IRCThread *thread) {
  if (thread == nullptr || Shared::PlatformCommon::BaseThread::isThreadDeleted(thread)) return;
  if (thread->getRunningStatus()) {
    thread->signalQuit();
  } else if (!thread->deletesItselfAtEnd()) {
    delete thread;
    return;
  }
  EXPECT_TRUE(KorvaneTest::eventually([&] {
    return Shared::PlatformCommon::BaseThread::isThreadDeleted(thread);
  })) << "the chat thread did not end";
}

inline void endCachedChatThread() {
  endChatThread(cachedChatThread());
  IRCThread *const none = nullptr;
  Shared::PlatformCommon::ObjectCache::getItem<IRCThread *>(
      Vrell::Game::GameConstants::ircClientCacheKey, &none, true);
}

// Another player in the lobby channel.
class Chatter {
 public:
  explicit Chatter(const std::string &nick)
      : nick(nick),
        thread({"127.0.0.1", nick, Vrell::Game::MenuStateMasterserver::getLobbyChannel(), nick, ""},
               &callback) {}
  bool joined() {
    return KorvaneTest::eventually([&] { return thread->getHasJoinedChannel(); });
  }
  void say(const std::string &text) {
    thread->SendIRCCmdMessage(Vrell::Game::MenuStateMasterserver::getLobbyChannel(), text);
  }
  // The channel lines of that sender heard so far.
  std::vector<std::string> heardFrom(const std::string &sender) {
    std::vector<std::string> texts;
    for (const KorvaneTest::RecordedIrcEvent &event : callback.taken()) {
      if (event.type == Shared::PlatformCommon::ChatMessage && event.origin == sender &&
          event.params.size() == 2) {
        texts.push_back(event.params[1]);
      }
    }
    return texts;
  }
  bool hears(const std::string &sender, const std::string &text, int millis = 10000) {
    return KorvaneTest::eventually(
        [&] {
          for (const std::string &heard : heardFrom(sender)) {
            if (heard == text) return true;
          }
          return false;
        },
        millis);
  }
  bool sees(const std::string &other) {
    return KorvaneTest::eventually([&] {
      for (const std::string &name : thread->getNickList()) {
        if (name == other) return true;
      }
      return false;
    });
  }

  const std::string nick;
  KorvaneTest::RecordingIrcCallback callback;
  KorvaneTest::RunningChatThread thread;
};

// The chat's settings for a test, and their removal.
inline void chatOnTestServer() {
  IRCThread::setGlobalCacheContainerName(Vrell::Game::GameConstants::ircClientCacheKey);
  KorvaneTest::overrideGameSettings({{"IRCServer", "127.0.0.1"}});
}

inline void chatSettingsOut() {
  KorvaneTest::overrideGameSettings({{"IRCServer", ""},
                                     {"IRCChannel", ""},
                                     {"IRCNick", ""},
                                     {"IRCUsername", ""},
                                     {"IRCPassword", ""}});
}

}  // namespace BrowserChat
