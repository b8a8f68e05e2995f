// The host's lag control against raw clients on loopback, on a clock the test moves: warnings
// once per episode, pauses, drops, the quiet first seconds and the texts per language.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "support/content_pack.h"
#include "support/host_test.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace KorvaneTest {

using namespace Vrell::Game;
using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::Socket;

// Apart from the other network test files' ports.
constexpr int firstLagPort = 63000;
constexpr int hostFrame = 1000;
// Turns frames into the lag count that the limits are compared with: a client 340 frames behind
// has a count of 340 / 20 = 17.
constexpr int framePeriod = 20;

// The name before the comma is empty in the texts these tests expect, and %f prints six decimals.
// The numbers are the two limits, then the client's lag count and, in brackets, the age of its
// last command list in seconds.
const std::string warningText =
    "LAG WARNING for , may exceed max allowed LAG count of 25.000000 [time = 30.000000], "
    "clientLag = 17.000000 [0.000000], WARNING...";

// In seconds. It stands at namespace scope so that the time source's lambda can read it without a
// capture.
int64_t lagClock = 0;

// One check of slot 1 and what it must leave: the first words of the one chat line it sends
// ("" for none), the warning flag, the connection and the stored lag count.
struct LagStep {
  int lagFrames;
  int64_t ageSeconds;
  const char *text;
  bool warningSent;
  bool connected;
  int lagCount;
};

class LagControlTest : public HostTest {
 protected:
  LagControlTest() : HostTest(firstLagPort) {}

  void SetUp() override {
    HostTest::SetUp();
    // The time of the last check starts at 0, so with a clock this far on the first check of a new
    // server is already due.
    lagClock = 500000;
    ConnectionSlot::setTimeSource([] { return lagClock; });
    Lang::getInstance().loadLanguage("english", false);
  }
  void TearDown() override {
    // The time source belongs to the class and not to one slot, so it would outlast this test if
    // it were not taken back.
    ConnectionSlot::setTimeSource(nullptr);
    HostTest::TearDown();
  }

  // A running match, started long ago, at the host's frame 1000.
  std::unique_ptr<ServerInterface> startMatch() {
    auto server = std::make_unique<ServerInterface>(false);
    server->getGameSettings()->setNetworkFramePeriod(framePeriod);
    server->setCurrentFrameCount(hostFrame);
    return server;
  }
  // A client that passed its handshake, seated at the index; the match starts after it.
  std::unique_ptr<ClientSocket> seat(ServerInterface &server, int index,
                                     const std::string &language = "english") {
    // The client is seated as in a lobby, and the match counts as begun only once its slot is
    // ready to be measured.
    server.setGameInitiated(false);
    auto client = seatClient(server, index);
    ConnectionSlot *slot = server.getSlot(index);
    slot->setJoinGameInProgressFlags();
    // The flags must end up cleared: a slot that still has them set counts as joining and is left
    // out of the lag check.
    slot->resetJoinGameInProgressFlags();
    slot->setNetworkPlayerLanguage(language);
    // Level with the host in frames and with a command list received just now, the client has no
    // lag of either kind until a test gives it some.
    slot->setCurrentFrameCount(hostFrame);
    slot->setLastReceiveCommandListTime(lagClock);
    server.setGameInitiated(true);
    // A start 100 seconds back puts the match past its quiet first seconds, in which a check
    // measures nothing.
    server.setGameStartedAt(lagClock - 100);
    return client;
  }
  // One check a full period after the last, the client at the given lag and command list age.
  static void measure(ServerInterface &server, int index, int lagFrames, int64_t ageSeconds,
                      int64_t advance = ServerInterface::lagCheckPeriodSeconds) {
    // The clock moves first, so that the age below counts back from the moment of the check. The
    // default step is exactly one period, which is enough for a check to be due.
    lagClock += advance;
    ConnectionSlot *slot = server.getSlot(index);
    slot->setCurrentFrameCount(hostFrame - lagFrames);
    slot->setLastReceiveCommandListTime(lagClock - ageSeconds);
    std::vector<std::string> errors;
    server.checkForLaggingClients(errors);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
  }
  // Every chat line that reached the client within a short wait.
  static std::vector<NetworkMessageText> textsOf(Socket &client) {
    std::vector<NetworkMessageText> texts;
    Shared::Platform::sleep(50);
    NetworkMessageText text;
    // A message is read only once all its bytes have arrived, so the loop ends at a quiet socket
    // instead of waiting for the rest of a text.
    while (client.isConnected() && client.getDataToRead(false) >= text.getDataSize()) {
      if (!text.receive(&client)) break;
      texts.push_back(text);
    }
    return texts;
  }
  static bool connectionEnded(Socket &client) {
    return eventually([&] {
      char byte;
      // A result of 0 or less may only mean that nothing has arrived yet, so the socket must also
      // have noticed the end. Bytes still waiting are taken off one at a time by the repeated
      // tries.
      return client.receive(&byte, 1, false) <= 0 && !client.isConnected();
    });
  }

  // Steps build on each other: the warning flag and the connection carry over from one to the
  // next, and each moves the clock by a full period. The slot is still there after a drop, so its
  // flag and count can be read then too.
  static void runSteps(ServerInterface &server, Socket &client, const std::vector<LagStep> &steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const LagStep &step = steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      measure(server, 1, step.lagFrames, step.ageSeconds);
      const std::vector<NetworkMessageText> texts = textsOf(client);
      if (*step.text == '\0') {
        EXPECT_TRUE(texts.empty()) << texts.front().getText();
      } else {
        // Exactly one line, so a text sent twice fails as well. ASSERT_EQ returns from this
        // function alone; the calling test goes on.
        ASSERT_EQ(texts.size(), 1u);
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(texts[0].getText().rfind(step.text, 0), 0u) << texts[0].getText();
      }
      EXPECT_EQ(server.getSlot(1)->getLagWarningSent(), step.warningSent);
      EXPECT_EQ(server.isClientConnected(1), step.connected);
      EXPECT_EQ(server.getSlot(1)->getCurrentLagCount(), step.lagCount);
    }
  }
};

// Warnings begin at 0.65 of a limit. For the count that is 25 * 0.65 = 16.25, so 340 frames (17)
// warn and 300 frames (15) end the episode, after which the next 340 warn again. 600 frames give
// 30, beyond 25, and drop the client.
TEST_F(LagControlTest, FrameLagWarnsOncePerEpisodeAndDropsBeyondTheLimit) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  auto client = seat(*server, 1);
  {
    // The exact text, once, for the first warning of the episode.
    measure(*server, 1, 340, 0);
    const std::vector<NetworkMessageText> texts = textsOf(*client);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].getText(), warningText);
    EXPECT_EQ(texts[0].getTeamIndex(), -1);
  }
  runSteps(*server, *client,
           {
               {340, 0, "", true, true, 17},   // already warned
               {300, 0, "", false, true, 15},  // recovered: the flag clears
               {340, 0, "LAG WARNING for ", true, true, 17},
               {600, 0, "DROPPING ", true, false, 30},
           });
  EXPECT_TRUE(connectionEnded(*client));
}

// The time limit works alone here, as the client is level in frames. The warning starts at 30 *
// 0.65 = 19.5 seconds: an age of 19 is quiet, 20 warns, and 31 is beyond 30 and drops.
TEST_F(LagControlTest, AnOldCommandListWarnsAndThenDrops) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  auto client = seat(*server, 1);
  runSteps(*server, *client,
           {
               {0, 19, "", false, true, 0},
               {0, 20, "LAG WARNING for ", true, true, 0},
               {0, 31,
                "DROPPING , exceeded max allowed LAG count of 25.000000 [time = 30.000000], "
                "clientLag = 0.000000 [31.000000], disconnecting client.",
                true, false, 0},
           });
  EXPECT_TRUE(connectionEnded(*client));
}

// With pausing on, passing the ordinary limits of 25 and 30 seconds only pauses; a drop takes the
// absolute ones, 35 and 45 seconds. So a count of 30 with an age of 44 still pauses, and 720 / 20
// = 36 drops. The pause text comes at each such check, not once per episode, and leaves the
// warning flag unset.
TEST_F(LagControlTest, APausingMatchKeepsTheClientUntilTheAbsoluteLimit) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  server->getGameSettings()->setNetworkPauseGameForLaggedClients(true);
  auto client = seat(*server, 1);
  runSteps(*server, *client,
           {
               {600, 0,
                "PAUSING GAME TEMPORARILY for , exceeded max allowed LAG count of 25.000000 "
                "[time = 30.000000], clientLag = 30.000000 [0.000000], waiting for client to "
                "catch up...",
                false, true, 30},
               {600, 44, "PAUSING GAME TEMPORARILY for ", false, true, 30},
               {720, 0, "DROPPING ", false, false, 36},
           });
  EXPECT_TRUE(connectionEnded(*client));
}

TEST_F(LagControlTest, ASilentCheckDecidesAndDropsWithoutSendingAndNoSlotIsNeverMeasured) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  auto client = seat(*server, 1);
  // The pair holds whether the client is beyond a limit, then whether it is in the warning range.
  EXPECT_EQ(server->clientLagCheck(nullptr), (std::pair{false, false}));
  ConnectionSlot *slot = server->getSlot(1);
  struct Case {
    int lagFrames;
    std::pair<bool, bool> result;
    bool connected;
  };
  // The clock stands still between the two cases: the period between checks does not hold back a
  // direct call for one slot.
  for (const Case &c : {Case{340, {false, true}, true}, Case{600, {true, false}, false}}) {
    SCOPED_TRACE(c.lagFrames);
    slot->setCurrentFrameCount(hostFrame - c.lagFrames);
    Shared::Platform::ScopedMutexLock lock(server->getSlotMutex(1));
    EXPECT_EQ(server->clientLagCheck(slot, true), c.result);
    EXPECT_TRUE(textsOf(*client).empty());
    EXPECT_EQ(server->isClientConnected(1), c.connected);
  }
  // The flag was set by the silent check although no text went out.
  EXPECT_TRUE(slot->getLagWarningSent());
}

TEST_F(LagControlTest, NothingIsMeasuredEarlyInTheMatchOrSoonAfterTheLastCheck) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  auto client = seat(*server, 1);
  // Neither a lobby nor a client that is still joining is measured.
  server->setGameInitiated(false);
  measure(*server, 1, 600, 0);
  server->setGameInitiated(true);
  server->getSlot(1)->setJoinGameInProgressFlags();
  measure(*server, 1, 600, 0);
  EXPECT_TRUE(server->isClientConnected(1));
  EXPECT_EQ(server->getSlot(1)->getCurrentLagCount(), 0);
  // Checks in the lobby or of a joining client leave this time at 0, unlike the early check below.
  EXPECT_EQ(server->getLastLagCheckAt(), 0);
  server->getSlot(1)->resetJoinGameInProgressFlags();

  // The start lies ahead of the clock, but measure() first adds a whole period, so the match is 10
  // seconds old when it is checked. The 600 frames would otherwise give a count of 30 and a drop.
  server->setGameStartedAt(lagClock + ServerInterface::lagCheckPeriodSeconds - 10);
  measure(*server, 1, 600, 0);
  EXPECT_TRUE(server->isClientConnected(1));
  EXPECT_EQ(server->getSlot(1)->getCurrentLagCount(), 0);

  // That check counts as one though it measured nothing: the next waits its period.
  measure(*server, 1, 300, 0);
  // 300 / 20 = 15 shows that this check did measure, yet it stays under the warning range and
  // keeps the client for the next steps.
  EXPECT_EQ(server->getSlot(1)->getCurrentLagCount(), 15);
  EXPECT_EQ(server->getLastLagCheckAt(), lagClock);
  // One second short of the period: the 600 frames are ignored and the stored count stays 15. The
  // single second added afterwards makes the check due, and the client is dropped.
  measure(*server, 1, 600, 0, ServerInterface::lagCheckPeriodSeconds - 1);
  EXPECT_TRUE(server->isClientConnected(1));
  EXPECT_EQ(server->getSlot(1)->getCurrentLagCount(), 15);
  measure(*server, 1, 600, 0, 1);
  EXPECT_FALSE(server->isClientConnected(1));
}

TEST_F(LagControlTest, WithoutFrameLimitsOrFramePeriodOnlyTheTimeLimitsAct) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    const char *name;
    std::array<const char *, 5> limits;
    int framePeriod;
  };
  const Case cases[] = {
      {"frame limits 0", {"0", "0", "45", "30", "0.65"}, framePeriod},
      {"frame period 0", {"25", "35", "45", "30", "0.65"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the server is created, so that the server starts with these limits in the
    // configuration.
    setLagLimits(c.limits);
    auto server = startMatch();
    server->getGameSettings()->setNetworkFramePeriod(c.framePeriod);
    auto client = seat(*server, 1);
    // 5000 / 20 = 250 would be far beyond both frame limits, but a limit of 0 switches them off.
    // With a frame period of 0 there is nothing to divide by, and the count stays 0.
    const int lagCount = c.framePeriod > 0 ? 5000 / c.framePeriod : 0;
    runSteps(*server, *client,
             {
                 {5000, 0, "", false, true, lagCount},
                 {5000, 20, "LAG WARNING for ", true, true, lagCount},
                 {5000, 31, "DROPPING ", true, false, lagCount},
             });
  }
  setLagLimits({"25", "35", "45", "30", "0.65"});
  ServerInterface restored(false);
  // The limit is read through the class, so it is shared by the servers of the process and has to
  // be back at its usual value for later tests.
  EXPECT_EQ(ServerInterface::getMaxFrameCountLagAllowed(), 25);
}

TEST_F(LagControlTest, EveryLanguageGetsItsTextAndTheHostShowsItsOwn) {
  KORVANE_REQUIRE_OWN_NETWORK();
  auto server = startMatch();
  GameSettings *settings = server->getGameSettings();
  settings->setNetworkPlayerLanguages(0, "english");
  settings->setNetworkPlayerLanguages(1, "english");
  settings->setNetworkPlayerLanguages(2, "german");
  auto english = seat(*server, 1, "english");
  auto german = seat(*server, 2, "german");
  server->getSlot(2)->setLastReceiveCommandListTime(lagClock + 1000);  // never lags
  measure(*server, 1, 340, 0);
  // One warning about slot 1 goes out once per language, not per player: players 0 and 1 share
  // English, yet the English client gets a single copy. The German client gets the English words,
  // marked as meant for its language.
  for (auto [client, language] : {std::pair{english.get(), "english"}, {german.get(), "german"}}) {
    SCOPED_TRACE(language);
    const std::vector<NetworkMessageText> texts = textsOf(*client);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].getText(), warningText);
    EXPECT_EQ(texts[0].getTargetLanguage(), language);
  }
  // Two messages were sent, but the host's own chat keeps only the one in its language.
  const std::vector<ChatInfo> shown = server->getChatTextList(true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].targetLanguage, "english");
  EXPECT_EQ(shown[0].text, warningText);
}

TEST_F(LagControlTest, ATranslationReplacesTheTextUnlessItsConversionsDiffer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The project's content beside language files that translate the lag texts.
  const std::string root = scratchDir() + "lag_languages/";
  // Creating a link fails when the name is already there, so what an earlier run left must go
  // first. remove_all deletes the links themselves and does not follow them into the content.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "data/lang");
  for (const char *folder : {"maps", "techs", "tilesets"}) {
    std::filesystem::create_directory_symlink(contentRoot() + folder, root + folder);
  }
  // Languages of this test's own: the process keeps every other language it once looked up for
  // its life, so an earlier test's "english" or "german" would stand in for these files.
  writeFile(root + "data/lang/lag_english.lng",
            readFile(contentRoot() + "data/lang/english.lng") +
                "ClientLagWarning=%s trails by %.0f of %.0f [%.1f / %.1f]\n"
                "ClientLagDropping=%s dropped (%.0f, %.0f, %.0f, %.0f)\n");
  // A translator's slip: a number where the name goes would read past the arguments.
  writeFile(root + "data/lang/lag_german.lng",
            "ClientLagWarning=%s liegt zurück: %.0f %.0f %.0f %.0f\n"
            "ClientLagDropping=%d getrennt %s\n");
  // The path must be switched before the language is loaded, for lag_english.lng exists only in
  // the scratch folder.
  setPathCache("data", root);
  Lang::getInstance().loadLanguage("lag_english", false);

  auto server = startMatch();
  GameSettings *settings = server->getGameSettings();
  settings->setNetworkPlayerLanguages(1, "lag_english");
  settings->setNetworkPlayerLanguages(2, "lag_german");
  auto english = seat(*server, 1, "lag_english");
  auto german = seat(*server, 2, "lag_german");
  server->getSlot(2)->setLastReceiveCommandListTime(lagClock + 1000);
  struct Expected {
    int lagFrames;
    const char *english;
    const char *german;
  };
  // The arguments are the name, the two limits, the count and the age; the empty name leaves the
  // leading blank. "%.0f" is accepted where the English text prints six decimals, so precision
  // does not count as a difference. The German dropping text is refused for its "%d" and "%s", and
  // the built-in English text takes its place, not the one from lag_english.lng.
  const Expected steps[] = {
      {340, " trails by 25 of 30 [17.0 / 0.0]", " liegt zurück: 25 30 17 0"},
      {600, " dropped (25, 30, 30, 0)",
       "DROPPING , exceeded max allowed LAG count of 25.000000 [time = 30.000000], clientLag = "
       "30.000000 [0.000000], disconnecting client."},
  };
  for (const Expected &step : steps) {
    SCOPED_TRACE(step.lagFrames);
    measure(*server, 1, step.lagFrames, 0);
    const std::vector<NetworkMessageText> englishTexts = textsOf(*english);
    const std::vector<NetworkMessageText> germanTexts = textsOf(*german);
    ASSERT_EQ(englishTexts.size(), 1u);
    ASSERT_EQ(germanTexts.size(), 1u);
    EXPECT_EQ(englishTexts[0].getText(), step.english);
    EXPECT_EQ(germanTexts[0].getText(), step.german);
  }
  server.reset();
  // The path goes back before the language, since the scratch folder has no english.lng to load.
  setPathCache("data", contentRoot());
  Lang::getInstance().loadLanguage("english", false);
}

}  // namespace KorvaneTest
