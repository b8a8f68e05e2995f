// The process's last clean-up with a chat thread kept in the object cache: it is disconnected
// between the first and the last of the chat client's shutdown lines, and the server sees it go.
#include <gtest/gtest.h>

#include <string>

#include "global/game_constants.h"
#include "irc_test_peers.h"
#include "main/process_cleanup.h"
#include "platform/common/object_cache.h"
#include "platform/posix/ircclient.h"
#include "platform/sdl/runtime_flags.h"
#include "support/network_namespace.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/main/shell_fakes.h"

using namespace KorvaneTest;
using Shared::Platform::RuntimeFlags;
using Shared::PlatformCommon::IRCThread;
using Shared::PlatformCommon::ObjectCache;
using Vrell::Game::GameConstants;

namespace {

class ChatClientCleanup : public ShellTest {};

TEST_F(ChatClientCleanup, ACachedThreadIsDisconnectedBetweenTheOuterLinesAndTheServerSeesItLeave) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The clean-up tears down objects of the whole process, so it runs in a child. Gathering facts
  // there means printing them; the parent checks the text.
  const ChildResult r = runInChild([&] {
    RealIrcServer server;
    IrcPeer bob("bob");
    if (!server.ready || !bob.registered) {
      std::printf("no server: %s\n", server.log().c_str());
      return;
    }
    bob.sendLine(std::string("JOIN ") + ircTestChannel);
    // 366 ends the reply to JOIN. From then on bob is in the channel and sees others come and go.
    bob.waitFor(" 366 ");

    IRCThread::setGlobalCacheContainerName(GameConstants::ircClientCacheKey);
    RecordingIrcCallback callback;
    auto *chat = new IRCThread(ircTestArguments("KV_leaving_3"), &callback);
    ObjectCache::getItem<IRCThread *>(GameConstants::ircClientCacheKey, &chat, true);
    chat->start();
    // The nickname followed by "!" is the sender prefix of the thread's own messages, so seeing it
    // proves that the thread is online before the clean-up.
    if (bob.waitFor("KV_leaving_3!").empty()) std::printf("the thread never joined\n");
    // The search for QUIT starts here, so earlier traffic cannot satisfy it.
    const std::size_t from = bob.mark();

    // Verbose is on only around the clean-up, whose shutdown lines the parent looks for.
    RuntimeFlags::verbose = true;
    RuntimeFlags::headless = true;
    Vrell::Game::cleanupProcessObjects();
    RuntimeFlags::verbose = false;
    std::fflush(stdout);

    const std::string left = bob.waitFor(" QUIT ", from);
    // The leading line break starts a fresh line after whatever the clean-up printed.
    std::printf("\nserver saw [%s]\n", left.c_str());
    std::printf("cache entry %s\n",
                *ObjectCache::getItem<IRCThread *>(GameConstants::ircClientCacheKey) == nullptr
                    ? "cleared"
                    : "kept");
    std::printf("callbacks %d\n", static_cast<int>(callback.taken().size()));
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // The two lines must be adjacent, while #4 is searched for separately because other output may
  // stand in between.
  EXPECT_NE(r.out.find("#1 IRCCLient Cache SHUTDOWN\n#2 IRCCLient Cache SHUTDOWN\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("#4 IRCCLient Cache SHUTDOWN\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("#2 IRCCLient"), r.out.find("#4 IRCCLient")) << r.out;
  EXPECT_NE(r.out.find("server saw [:KV_leaving_3!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cache entry cleared\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("callbacks 0\n"), std::string::npos)
      << "a disconnected thread calls nobody back" << r.out;
}

}  // namespace
