// The chat thread on a real packaged IRC server, with two users of the test in its channel: bob,
// who opened the channel and is its operator, and alice, who comes, talks and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "irc_test_peers.h"
#include "platform/posix/ircclient.h"
#include "support/network_namespace.h"
#include "vrell_game/main/child_run.h"

using namespace KorvaneTest;
using Shared::PlatformCommon::IRCThread;

namespace {

constexpr const char *botNick = "KV_tester_42";

// Matches whole names, so "@bob" and "bob" are different entries. A result of 1 shows that the
// nick is present and also that it is not listed twice.
int occurrences(const std::vector<std::string> &list, const std::string &nick) {
  return static_cast<int>(std::count(list.begin(), list.end(), nick));
}

TEST(IrcServerChat, JoinsTalksKeepsTheNickListAndQuitsWithItsMessage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  RealIrcServer server;
  ASSERT_TRUE(server.ready) << server.log();
  IrcPeer bob("bob");
  ASSERT_TRUE(bob.registered) << server.log();
  bob.sendLine(std::string("JOIN ") + ircTestChannel);
  // Reply 366 ends the names list that follows a join. Waiting for it puts bob in the channel
  // first, so he becomes its operator and is there to see the thread's user arrive.
  ASSERT_NE(bob.waitFor(" 366 "), "");

  // Verbose prints must be on before the thread starts, because the order of JOIN and MODE is read
  // from them at the end. Destruction runs in reverse, so the thread goes before the callback it
  // was given and before the capture ends.
  VerboseChat verbose;
  CapturedStdout capture;
  RecordingIrcCallback callback;
  RunningChatThread thread(ircTestArguments(botNick), &callback);
  // Only kept here and asserted after the capture is taken, so that a failure can show the
  // thread's prints.
  const bool joined = eventually([&] { return thread->getHasJoinedChannel(); });
  ASSERT_NE(bob.waitFor(std::string(botNick) + "!"), "");

  const std::vector<std::string> names = thread->GetIRCConnectedNickList(ircTestChannel, true);
  EXPECT_EQ(occurrences(names, "bob"), 1) << "the operator without his sign";
  EXPECT_EQ(occurrences(names, "@bob"), 0);
  EXPECT_EQ(occurrences(names, botNick), 1);

  IrcPeer alice("alice");
  ASSERT_TRUE(alice.registered);
  alice.sendLine(std::string("JOIN ") + ircTestChannel);
  EXPECT_TRUE(eventually([&] { return occurrences(thread->getNickList(), "alice") == 1; }));
  alice.sendLine(std::string("PRIVMSG ") + ircTestChannel + " :hello");
  EXPECT_TRUE(
      eventually([&] { return callback.countOf(Shared::PlatformCommon::ChatMessage) == 1; }));

  const std::size_t beforeLine = bob.mark();
  thread->SendIRCCmdMessage(ircTestChannel, "good game");
  EXPECT_NE(bob.waitFor("PRIVMSG #korvane :good game", beforeLine), "");
  // The wait above stops at the first match; counting after a quiet spell would also show a second
  // copy of the line.
  EXPECT_EQ(bob.countAfterQuiet("PRIVMSG", beforeLine, 300), 1);

  alice.sendLine(std::string("PART ") + ircTestChannel);
  EXPECT_TRUE(eventually([&] { return occurrences(thread->getNickList(), "alice") == 0; }));
  EXPECT_EQ(occurrences(thread->getNickList(), "bob"), 1);

  // Marked before the quit is asked for, so the QUIT line cannot slip in ahead of the place the
  // search starts from.
  const std::size_t beforeQuit = bob.mark();
  thread->signalQuit();
  const std::string quit = bob.waitFor(" QUIT ", beforeQuit);
  EXPECT_TRUE(eventually([&] { return thread.gone(); }));
  thread.forget();
  const std::string output = capture.take();

  ASSERT_TRUE(joined) << output << server.log();
  EXPECT_NE(quit.find(std::string(":") + botNick + "!"), std::string::npos) << quit;
  EXPECT_NE(quit.find(IRCThread::quitMessage), std::string::npos) << quit;
  const std::vector<RecordedIrcEvent> events = callback.taken();
  ASSERT_EQ(events.size(), 1u) << "a quit asked for by the owner calls nobody back";
  EXPECT_EQ(events[0].type, Shared::PlatformCommon::ChatMessage);
  EXPECT_EQ(events[0].origin, "alice");
  EXPECT_EQ(events[0].params, (std::vector<std::string>{ircTestChannel, "hello"}));
  // The server confirms the mode it set on the thread's user after the join.
  const std::string own = std::string("origin: \"") + botNick + "!";
  const std::size_t joinAt = output.find("Event \"JOIN\", " + own);
  const std::size_t modeAt = output.find("Event \"MODE\", " + own);
  ASSERT_NE(joinAt, std::string::npos) << output;
  ASSERT_NE(modeAt, std::string::npos) << output;
  EXPECT_LT(joinAt, modeAt);
  // Looks at the last four characters of the MODE line: if its line end is at index 200, indexes
  // 196 to 199 must read "[+i]".
  EXPECT_EQ(output.compare(output.find('\n', modeAt) - 4, 4, "[+i]"), 0) << output;
}

}  // namespace
