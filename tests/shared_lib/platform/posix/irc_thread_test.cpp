// The chat thread against a server of the test's making, which sends the replies a real server
// gives only on its own terms: names split over several replies, names without their end, a join
// confirmed late, a connection that drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "irc_test_peers.h"
#include "platform/common/object_cache.h"
#include "platform/posix/ircclient.h"
#include "platform/sdl/wall_clock.h"
#include "support/network_namespace.h"
#include "util/system_flags.h"
#include "vrell_game/main/child_run.h"

using namespace KorvaneTest;
using Shared::PlatformCommon::IRCThread;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *botNick = "KV_tester_7";

TEST(IrcNicks, SanitizeRewritesInPlaceAndExtractTakesTheNickOfAnOrigin) {
  // Pairs of input and expected text. Dot, exclamation mark, bar, tilde and space each become a
  // dash, as in "a.b!c|d~e" to "a-b-c-d-e", while underscores, brackets, caret, backquote and
  // braces stay.
  const struct {
    const char *given;
    const char *sanitized;
  } nicks[] = {
      {"KV_Ana Maria_17", "KV_Ana-Maria_17"},
      {"KV_ana_5", "KV_ana_5"},
      {"a.b!c|d~e", "a-b-c-d-e"},
      {"[x]^`{}-9", "[x]^`{}-9"},
  };
  for (const auto &nick : nicks) {
    std::string text = nick.given;
    IRCThread::sanitizeNick(text);
    EXPECT_EQ(text, nick.sanitized) << nick.given;
  }

  // The last origin has 300 characters and no "!", so only the length limit ends it, at
  // maxNickLength - 1 characters. In "@@dave!x@y" just the first sign is taken off.
  const std::string longNick(300, 'n');
  const struct {
    const char *origin;
    std::string nick;
  } origins[] = {
      {"@bob!u@h", "bob"}, {"alice!alice@example.org", "alice"},
      {"carol", "carol"},  {"@@dave!x@y", "@dave"},
      {nullptr, ""},       {longNick.c_str(), std::string(IRCThread::maxNickLength - 1, 'n')},
  };
  for (const auto &origin : origins) {
    EXPECT_EQ(IRCThread::extractRealNick(origin.origin), origin.nick)
        << (origin.origin != nullptr ? origin.origin : "null");
  }
}

TEST(IrcThreadCache, TheDestructorClearsTheEntryStoredUnderTheClassWideKey) {
  using Shared::PlatformCommon::ObjectCache;
  const std::string key = "ircClientCache";
  IRCThread::setGlobalCacheContainerName(key);
  // Four texts: the thread ends at once, opens nothing and leaves its deletion to the owner.
  std::vector<std::string> four = ircTestArguments(botNick);
  // Drops the fifth text, which leaves the thread one argument short.
  four.pop_back();
  auto *thread = new IRCThread(four, nullptr);
  ObjectCache::getItem<IRCThread *>(key, &thread, true);
  thread->start();
  ASSERT_TRUE(eventually([&] { return !thread->getRunningStatus(); }));
  // Checked before the delete; otherwise a cache that never held the pointer would also pass the
  // null check that follows.
  ASSERT_EQ(*ObjectCache::getItem<IRCThread *>(key), thread);
  delete thread;
  EXPECT_EQ(*ObjectCache::getItem<IRCThread *>(key), nullptr);
  // The key is shared by the whole class, so the test's own key must not stay set for tests that
  // run later in the same process.
  IRCThread::setGlobalCacheContainerName("");
}

TEST(IrcThreadArguments, FourTextsEndTheThreadAtOnceWithoutACallbackAndFiveRunIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ScriptedIrcServer server;
  ASSERT_TRUE(server.listening);
  RecordingIrcCallback callback;

  std::vector<std::string> four = ircTestArguments(botNick);
  four.pop_back();
  auto *early = new IRCThread(four, &callback);
  early->start();
  ASSERT_TRUE(eventually([&] { return !early->getRunningStatus(); }));
  // Waits 300 ms for a connection. The thread has already ended by then, so a connection it had
  // opened would be waiting in the listener's queue.
  EXPECT_FALSE(server.acceptClient(300)) << "no connection is opened";
  EXPECT_TRUE(callback.taken().empty()) << "an early end calls nobody back";
  EXPECT_FALSE(IRCThread::isThreadDeleted(early)) << "and leaves the object to its owner";
  delete early;

  RunningChatThread five(ircTestArguments(botNick), &callback);
  EXPECT_TRUE(server.welcome(botNick)) << "registers, then asks to join the channel";
  // This line already came in during welcome(), which waited for "USER "; the search looks back
  // over the received lines.
  EXPECT_NE(server.waitFor("USER kvuser "), "") << "with the fourth text as user name";
  EXPECT_NE(server.waitFor(":korvane"), "") << "and the fixed real name";
}

// Each test starts with the join asked for but not yet confirmed, because welcome() returns as
// soon as the JOIN line is seen. Tests that need a joined thread call join() first, and those
// about the pending state don't.
class ScriptedIrcChat : public testing::Test {
 protected:
  void SetUp() override {
    KORVANE_REQUIRE_OWN_NETWORK();
    // The server listens before the thread is made, so the thread's first connection attempt finds
    // it.
    server = std::make_unique<ScriptedIrcServer>();
    ASSERT_TRUE(server->listening);
    thread = std::make_unique<RunningChatThread>(ircTestArguments(botNick), &callback);
    ASSERT_TRUE(server->welcome(botNick));
  }
  void TearDown() override {
    // The thread goes first, while its server and the callback still exist. The verbose flag is
    // cleared here for tests that switch it on without a scope object.
    thread.reset();
    server.reset();
    SystemFlags::VERBOSE_MODE_ENABLED = false;
  }
  // The server confirms the thread's own join; the thread answers with its mode and a names
  // request.
  void join() {
    // The mark keeps the two waits below to lines sent after the confirmation.
    const std::size_t from = server->mark();
    server->confirmJoin(botNick);
    ASSERT_TRUE(eventually([&] { return (*thread)->getHasJoinedChannel(); }));
    ASSERT_NE(server->waitFor(std::string("MODE ") + botNick + " +i", from), "");
    ASSERT_NE(server->waitFor(std::string("NAMES ") + ircTestChannel, from), "");
  }
  void sendNames(const std::vector<std::string> &names) {
    std::string line = std::string(":irc.scripted 353 ") + botNick + " = " + ircTestChannel + " :";
    // Each name is followed by a space, the last one too: "@bob" and "carol" give "@bob carol ".
    for (const std::string &name : names) line += name + " ";
    server->sendLine(line);
  }
  void endNames() {
    server->sendLine(std::string(":irc.scripted 366 ") + botNick + " " + ircTestChannel +
                     " :End of NAMES list");
  }

  std::unique_ptr<ScriptedIrcServer> server;
  RecordingIrcCallback callback;
  std::unique_ptr<RunningChatThread> thread;
};

TEST_F(ScriptedIrcChat, ChatLinesAndNamesRequestsGoOutOnlyOnceTheJoinIsConfirmed) {
  (*thread)->SendIRCCmdMessage(ircTestChannel, "early");
  EXPECT_TRUE((*thread)->GetIRCConnectedNickList(ircTestChannel, true).empty());
  join();
  const std::size_t afterJoin = server->mark();
  (*thread)->SendIRCCmdMessage(ircTestChannel, "late");
  EXPECT_NE(server->waitFor("PRIVMSG #korvane :late", afterJoin), "");
  // Counted from the start of the conversation, so the early line would show up as a second
  // PRIVMSG even if it had only been held back and sent after the join.
  EXPECT_EQ(server->countAfterQuiet("PRIVMSG", 0, 300), 1) << "the early line was dropped";
  EXPECT_EQ(server->count("NAMES"), 1) << "only the join's own names request went out";
}

TEST_F(ScriptedIrcChat, NamesRepliesAddUpUntilTheirEndAndTheReplyAfterAnEndStartsAfresh) {
  join();
  const std::size_t from = server->mark();
  // The call blocks until the names are complete, so it runs on another thread while this one
  // plays the server.
  auto listed = std::async(
      std::launch::async, [&] { return (*thread)->GetIRCConnectedNickList(ircTestChannel, true); });
  // Replies are sent only once this request is seen, so they answer the waiting call and not the
  // request that the join made.
  ASSERT_NE(server->waitFor("NAMES #korvane", from), "");
  std::vector<std::string> expected;
  for (int reply = 0; reply < 3; ++reply) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      // Numbers run on across replies: reply 2 with i = 39 gives "user119", the last of 120. The
      // expected list keeps the order of arrival, and the comparison below checks that order too.
      const std::string nick = "user" + std::to_string(reply * 40 + i);
      names.push_back(reply == 0 && i == 0 ? "@" + nick : nick);
      expected.push_back(nick);
    }
    sendNames(names);
  }
  endNames();
  EXPECT_EQ(listed.get(), expected) << "all 120 users, the operator without his sign";
  EXPECT_TRUE((*thread)->getNickListComplete());

  sendNames({"@bob", "carol"});
  endNames();
  // Polling the size works because the lists differ in length: 120 names, then 2, then 1. Names
  // added to the old list instead of replacing it would never reach these sizes.
  ASSERT_TRUE(eventually([&] { return (*thread)->getNickList().size() == 2; }));
  EXPECT_EQ((*thread)->getNickList(), (std::vector<std::string>{"bob", "carol"}));
  sendNames({"dave"});
  endNames();
  ASSERT_TRUE(eventually([&] { return (*thread)->getNickList().size() == 1; }));
  EXPECT_EQ((*thread)->getNickList(), std::vector<std::string>{"dave"});
}

TEST_F(ScriptedIrcChat, AWaitForNamesReturnsAfterAboutFiveSecondsWhenTheirEndNeverComes) {
  join();
  const std::size_t from = server->mark();
  const int64_t start = Shared::Platform::wallClockSeconds();
  auto listed = std::async(
      std::launch::async, [&] { return (*thread)->GetIRCConnectedNickList(ircTestChannel, true); });
  ASSERT_NE(server->waitFor("NAMES #korvane", from), "");
  sendNames({"carol"});
  // The names that did arrive are returned although their end was not seen; the list is just not
  // marked complete.
  EXPECT_EQ(listed.get(), std::vector<std::string>{"carol"});
  const int64_t waited = Shared::Platform::wallClockSeconds() - start;
  // The clock is read in whole seconds, so a full wait of n seconds shows as n or n + 1. The three
  // extra seconds above leave room for that and for a loaded machine.
  EXPECT_GE(waited, IRCThread::nickListWaitSeconds);
  EXPECT_LE(waited, IRCThread::nickListWaitSeconds + 3);
  EXPECT_FALSE((*thread)->getNickListComplete());
}

TEST_F(ScriptedIrcChat, ServerTrafficRefreshesTheNickListAtMostOncePerSevenSeconds) {
  join();
  // A notice and a channel line are traffic alike.
  const std::string kinds[] = {std::string(":irc.scripted NOTICE ") + botNick + " :traffic",
                               std::string(":alice!alice@h PRIVMSG ") + ircTestChannel + " :hi"};
  for (const std::string &kind : kinds) {
    SCOPED_TRACE(kind);
    const auto traffic = [&] {
      for (int i = 0; i < 3; ++i) server->sendLine(kind);
    };
    // With a refresh time of 7 and a clock at 1000, the first setting below is 996, due at 1003,
    // and the second is 993, due at once.
    const int64_t now = Shared::Platform::wallClockSeconds();
    const std::size_t from = server->mark();
    // Due in three seconds of the real clock: a margin that a loaded machine does not eat.
    (*thread)->setLastNickListUpdate(now - IRCThread::nickListRefreshSeconds + 3);
    traffic();
    EXPECT_EQ(server->countAfterQuiet("NAMES", from, 400), 0) << "not yet due";

    (*thread)->setLastNickListUpdate(now - IRCThread::nickListRefreshSeconds);
    traffic();
    // The first of the three lines asks for the names and renews the time of the last update, so
    // the other two find nothing due.
    EXPECT_EQ(server->countAfterQuiet("NAMES", from, 400), 1) << "due: once for three events";
    EXPECT_GE((*thread)->getLastNickListUpdate(), now);
  }
}

TEST_F(ScriptedIrcChat, LeavingDuringAPendingJoinPartsAgainOnceTheJoinIsConfirmed) {
  (*thread)->leaveChannel();
  ASSERT_NE(server->waitFor("PART #korvane"), "");
  // Taken after the first PART was seen, so the next wait can only be met by a second one.
  const std::size_t from = server->mark();
  server->confirmJoin(botNick);
  EXPECT_NE(server->waitFor("PART #korvane", from), "");
  EXPECT_EQ(server->countAfterQuiet("PART #korvane", 0, 300), 2);
}

TEST_F(ScriptedIrcChat, PeerTextReachesTheOwnerVerbatimAndIsNeverAFormat) {
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  join();
  // Capturing starts after the join, so the output holds only what the lines below make the thread
  // print.
  CapturedStdout capture;
  server->sendLine(std::string(":%n%n!x@y NOTICE ") + botNick + " :%n%s%n");
  server->sendLine(std::string(":%n%n!x@y PRIVMSG ") + botNick + " :%n%s%n");
  server->sendLine(":%n%n!x@y PRIVMSG #korvane :%n%s%x%n");
  server->sendLine(":alice!alice@example.org PRIVMSG #korvane :hello");
  // The two lines addressed to the nick are expected only in the prints, so two channel messages
  // are awaited. Alice's line is sent last; once it has arrived, the lines before it have been
  // handled.
  const bool arrived =
      eventually([&] { return callback.countOf(Shared::PlatformCommon::ChatMessage) == 2; });
  const std::string output = capture.take();
  ASSERT_TRUE(arrived) << output;
  const std::vector<RecordedIrcEvent> events = callback.taken();
  // The owner gets only the nick, "%n%n", while the prints checked below keep the whole origin,
  // "%n%n!x@y".
  EXPECT_EQ(events[0].origin, "%n%n");
  EXPECT_EQ(events[0].params, (std::vector<std::string>{"#korvane", "%n%s%x%n"}));
  EXPECT_EQ(events[1].origin, "alice");
  EXPECT_EQ(events[1].params, (std::vector<std::string>{"#korvane", "hello"}));
  EXPECT_NE(output.find("NOTICE from '%n%n!x@y': %n%s%n"), std::string::npos) << output;
  EXPECT_NE(output.find("'%n%n!x@y' said me (" + std::string(botNick) + "): %n%s%n"),
            std::string::npos)
      << output;
}

TEST_F(ScriptedIrcChat, ALostConnectionEndsTheRemainingAttemptsAtOnceAndTellsTheOwnerOnce) {
  join();
  CapturedStdout capture;
  server->closeNow();
  const bool exited = eventually([&] { return thread->gone(); });
  const std::string output = capture.take();
  ASSERT_TRUE(exited) << output;
  thread->forget();
  EXPECT_EQ(callback.countOf(Shared::PlatformCommon::ThreadExited), 1);
  // The attempts after the one that lost the connection find it closed and return at once.
  EXPECT_EQ(countOf(output, "===> IRC Could not run the session: "), IRCThread::eventLoopAttempts)
      << output;
  // One count fewer than the failures: the attempt during which the connection dropped ends with
  // another result. With three attempts there would be three failure lines and two with this
  // result.
  EXPECT_EQ(countOf(output, "run_result = 1\n"), IRCThread::eventLoopAttempts - 1) << output;
}

TEST_F(ScriptedIrcChat, NamesRepliesThatNeverEndFillTheListOnlyUpToItsBound) {
  join();
  std::vector<std::string> first;
  // Forty names keep each reply within a chat line; seventy-five replies name 3,000 people.
  for (int reply = 0; reply < 75; ++reply) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("user" + std::to_string(reply * 40 + i));
    // Whole groups of 40 are added until the bound is reached. This matches the thread's list
    // exactly because the bound of 1,000 is a multiple of 40, met after 25 replies.
    if (first.size() < IRCThread::maxNickListSize) {
      first.insert(first.end(), names.begin(), names.end());
    }
    sendNames(names);
  }
  // The last reply's names are the last to arrive; the list is full long before.
  server->sendLine(std::string(":latecomer!l@h JOIN ") + ircTestChannel);
  // The chat line marks the end: it is sent last on the same connection, so once its event arrives
  // the names and the latecomer's join have been processed and the list can be compared.
  server->sendLine(std::string(":alice!alice@h PRIVMSG ") + ircTestChannel + " :after");
  ASSERT_TRUE(
      eventually([&] { return callback.countOf(Shared::PlatformCommon::ChatMessage) == 1; }));
  EXPECT_EQ((*thread)->getNickList(), first) << "the first thousand, no one beyond";
}

TEST_F(ScriptedIrcChat, AnOverLongLineIsDroppedAndTheChatGoesOn) {
  join();
  for (const std::size_t length : {std::size_t{3600}, std::size_t{100 * 1024}}) {
    SCOPED_TRACE(length);
    // Taken in each round because the callback's record goes on growing; exactly one new message,
    // alice's, may follow the dropped line.
    const int before = callback.countOf(Shared::PlatformCommon::ChatMessage);
    server->sendLine(std::string(":bob!bob@h PRIVMSG ") + ircTestChannel + " :" +
                     std::string(length, 'x'));
    server->sendLine(std::string(":alice!alice@h PRIVMSG ") + ircTestChannel + " :still here");
    ASSERT_TRUE(eventually(
        [&] { return callback.countOf(Shared::PlatformCommon::ChatMessage) == before + 1; }));
    const std::vector<RecordedIrcEvent> events = callback.taken();
    // Searches from the newest event backwards, so the second round does not find the message of
    // the first.
    const auto said = std::find_if(events.rbegin(), events.rend(), [](const RecordedIrcEvent &e) {
      return e.type == Shared::PlatformCommon::ChatMessage;
    });
    EXPECT_EQ(said->params, (std::vector<std::string>{"#korvane", "still here"}));
    EXPECT_TRUE((*thread)->getHasJoinedChannel());
  }
  // One per round: the line of 100 KiB counts as a single dropped line however many reads it took.
  EXPECT_EQ((*thread)->droppedServerLines(), 2u);
}

}  // namespace
