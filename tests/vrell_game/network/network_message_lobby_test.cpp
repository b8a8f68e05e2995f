// The handshake, lobby and chat kinds on a real loopback connection: their sizes on the wire,
// what their empty forms hold, fields that survive both encodings and texts cut to their fields.
#include "network/network_message_lobby.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::LoopbackPair;
using KorvaneTest::sendAndReceive;
using KorvaneTest::wireBytesOf;
using namespace Vrell::Game;
using Shared::Util::SystemFlags;

// Apart from the other network test files' ports.
constexpr int firstPort = 61740;

using NetworkMessageLobbyTest = KorvaneTest::MessageWireTest;

// Both ends must agree on how many bytes a kind takes, or the connection loses its place between
// messages. The table therefore gives the numbers outright and doesn't ask the classes for them. A
// deliberate change of a layout has to be entered here too.
TEST_F(NetworkMessageLobbyTest, EveryKindTakesItsSizeOnTheWireInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The maker builds a new message for each encoding, so sending it one way can't influence the
  // other.
  struct Case {
    const char *kind;
    std::function<std::unique_ptr<NetworkMessage>()> make;
    std::size_t raw, packed;
  };
  // The kinds with text grow when packed: the intro by 4 bytes, the chat text by 2 and the switch
  // request by 3. The others keep their size, down to the quit, which is its type byte alone.
  const Case cases[] = {
      {"intro",
       [] {
         return std::make_unique<NetworkMessageIntro>(1, "v", "n", 0, nmgstOk, 0, 0, "en", 0, "u");
       },
       297, 301},
      {"ping", [] { return std::make_unique<NetworkMessagePing>(5, 7); }, 13, 13},
      {"ready", [] { return std::make_unique<NetworkMessageReady>(9u); }, 5, 5},
      {"quit", [] { return std::make_unique<NetworkMessageQuit>(); }, 1, 1},
      {"text", [] { return std::make_unique<NetworkMessageText>("hi", 0, 1, "en"); }, 563, 565},
      {"switch", [] { return std::make_unique<SwitchSetupRequest>(); }, 402, 405},
      {"player index", [] { return std::make_unique<PlayerIndexMessage>(3); }, 3, 3},
      {"loading status", [] { return std::make_unique<NetworkMessageLoadingStatus>(1u); }, 5, 5},
  };
  LoopbackPair pair(firstPort);
  ASSERT_NE(pair.accepted, nullptr);
  for (const Case &c : cases) {
    for (const bool packed : {false, true}) {
      const std::unique_ptr<NetworkMessage> message = c.make();
      EXPECT_EQ(wireBytesOf(*message, packed, pair).size(), packed ? c.packed : c.raw)
          << c.kind << (packed ? " packed" : " raw");
    }
  }
}

// Starts with the empty form, which has type 255, session and player -1 and empty texts, then
// sends a handshake whose values are hard to carry: a negative session, an address with its top
// bit set, a port above 32767 and two texts that are too long.
TEST_F(NetworkMessageLobbyTest, AHandshakeCrossesWholeAndItsTextsAreCutToTheirFields) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const NetworkMessageIntro empty;
  EXPECT_EQ(static_cast<uint8_t>(empty.getMessageType()), 255);
  EXPECT_EQ(empty.getSessionId(), -1);
  EXPECT_EQ(empty.getPlayerIndex(), -1);
  EXPECT_EQ(empty.getVersionString(), "");
  EXPECT_EQ(empty.getName(), "");
  EXPECT_EQ(empty.getLanguage(), "");
  EXPECT_EQ(empty.getPlayerUUID(), "");

  LoopbackPair pair(firstPort + 1);
  ASSERT_NE(pair.accepted, nullptr);
  for (const bool packed : {false, true}) {
    // Of 200 version characters 127 arrive, and of 40 name characters 31. The language and the
    // player id fit and must come through unchanged.
    NetworkMessageIntro sent(-123456, std::string(200, 'v'), std::string(40, 'n'), 6, nmgstNoSlots,
                             0xC0A80102u, 61358, "deutsch", 1, "player-id");
    NetworkMessageIntro received;
    ASSERT_TRUE(sendAndReceive(sent, received, packed, pair));
    EXPECT_EQ(received.getMessageType(), nmtIntro);
    EXPECT_EQ(received.getSessionId(), -123456);
    EXPECT_EQ(received.getVersionString(), std::string(127, 'v'));
    EXPECT_EQ(received.getName(), std::string(31, 'n'));
    EXPECT_EQ(received.getPlayerIndex(), 6);
    EXPECT_EQ(received.getGameState(), nmgstNoSlots);
    EXPECT_EQ(received.getExternalIp(), 0xC0A80102u);
    EXPECT_EQ(received.getFtpPort(), 61358u);
    EXPECT_EQ(received.getLanguage(), "deutsch");
    EXPECT_EQ(received.getGameInProgress(), 1);
    EXPECT_EQ(received.getPlayerUUID(), "player-id");
  }
  const NetworkMessageIntro shown(7, "1.0", "host", 2, nmgstOk, 0, 61358, "en", 0, "id");
  // The type and the game state are printed as numbers, both 1 here. The exact text is compared,
  // so a renamed or reordered field fails.
  EXPECT_EQ(shown.toString(),
            "messageType = 1 sessionId = 7 versionString = 1.0 name = host playerIndex = 2 "
            "gameState = 1 externalIp = 0 ftpPort = 61358 language = en gameInProgress = 0 "
            "playerUUID = id");
}

// The line is cut when the message is built. The raw bytes are checked first and then the received
// fields, which tells a wrong layout apart from a fault that sending and receiving have in common.
TEST_F(NetworkMessageLobbyTest, ALongChatLineIsSentAsItsFirst499CharactersWithAWarning) {
  KORVANE_REQUIRE_OWN_NETWORK();
  std::string line;
  // Running through the alphabet makes each position recognisable, so a text that is cut or
  // shifted by one differs; a single repeated letter would hide a shift.
  for (int i = 0; i < 600; ++i) line += static_cast<char>('a' + i % 26);
  std::unique_ptr<NetworkMessageText> sent;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    sent = std::make_unique<NetworkMessageText>(line, 2, 5, "en");
  });
  // The warning quotes the whole line and its full length of 600, although only 499 characters are
  // kept.
  EXPECT_NE(log.find("WARNING / ERROR - text [" + line + "] length = 600, max = 499"),
            std::string::npos)
      << log;
  LoopbackPair pair(firstPort + 2);
  ASSERT_NE(pair.accepted, nullptr);
  const std::vector<unsigned char> raw = wireBytesOf(*sent, false, pair);
  ASSERT_EQ(raw.size(), 563u);
  // The text takes bytes 1 to 500, the last of them zero. The team follows at 501 and the player
  // at 502, which leaves 563 - 503 = 60 bytes for the language.
  EXPECT_EQ(std::string(raw.begin() + 1, raw.begin() + 500), line.substr(0, 499));
  EXPECT_EQ(raw[500], 0) << "the text field's last byte";
  EXPECT_EQ(raw[501], 2);
  EXPECT_EQ(raw[502], 5);
  for (const bool packed : {false, true}) {
    NetworkMessageText received;
    ASSERT_TRUE(sendAndReceive(*sent, received, packed, pair));
    EXPECT_EQ(received.getText(), line.substr(0, 499));
    EXPECT_EQ(received.getTeamIndex(), 2);
    EXPECT_EQ(received.getPlayerIndex(), 5);
    EXPECT_EQ(received.getTargetLanguage(), "en");
    // Chat is queued to several receivers as copies.
    const NetworkMessageText copy = received;
    EXPECT_EQ(copy.getText(), received.getText());
  }
}

// The sender's own time is carried and kept, but the time of receipt is taken from the clock when
// the ping is read. Callers can therefore rely on it whatever a peer has sent.
TEST_F(NetworkMessageLobbyTest, APingIsStampedWithTheReceiversClockWhateverItCarries) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 3);
  ASSERT_NE(pair.accepted, nullptr);
  for (const bool packed : {false, true}) {
    NetworkMessagePing sent(5, 12345);
    NetworkMessagePing received;
    // Until a ping has been received, its time of receipt is zero.
    EXPECT_EQ(received.getPingReceivedLocalTime(), 0);
    // The clock is read on both sides of the transfer, and the stamp must lie between the two. It
    // counts whole seconds, so all three may be equal. The carried 12345 is far below a present
    // clock and can't pass for it.
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(sendAndReceive(sent, received, packed, pair));
    const int64_t after = std::time(nullptr);
    EXPECT_EQ(received.getPingFrequency(), 5);
    EXPECT_EQ(received.getPingTime(), 12345);
    EXPECT_GE(received.getPingReceivedLocalTime(), before);
    EXPECT_LE(received.getPingReceivedLocalTime(), after);
  }
}

// First the empty switch request: the indexes and the team are -1, meaning none chosen, while the
// status and the flags are 0. Then each remaining kind crosses in both encodings, into a receiver
// that starts out with other values than those sent.
TEST_F(NetworkMessageLobbyTest, LobbyRequestsAndStatusesCrossInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const SwitchSetupRequest empty;
  EXPECT_EQ(empty.getMessageType(), nmtSwitchSetupRequest);
  EXPECT_EQ(empty.getSelectedFactionName(), "");
  EXPECT_EQ(empty.getCurrentFactionIndex(), -1);
  EXPECT_EQ(empty.getToFactionIndex(), -1);
  EXPECT_EQ(empty.getToTeam(), -1);
  EXPECT_EQ(empty.getNetworkPlayerName(), "");
  EXPECT_EQ(empty.getNetworkPlayerStatus(), 0);
  EXPECT_EQ(empty.getSwitchFlags(), 0);
  EXPECT_EQ(empty.getLanguage(), "");

  // Each call gives one bit of its own: together they are bits 0, 3 and 12, or 1 + 8 + 4096 =
  // 0x1009. Index 3 is both connected and loaded, index 0 only connected, so the two kinds of bit
  // must not overlap.
  const uint32_t status = NetworkMessageLoadingStatus::connectedBit(0) |
                          NetworkMessageLoadingStatus::connectedBit(3) |
                          NetworkMessageLoadingStatus::loadedBit(3);
  EXPECT_EQ(status, 0x1009u);

  LoopbackPair pair(firstPort + 4);
  ASSERT_NE(pair.accepted, nullptr);
  for (const bool packed : {false, true}) {
    // The faction name is cut to 255 characters, while the short player name and language arrive
    // whole.
    SwitchSetupRequest request(std::string(300, 'f'), 2, 5, 8, "player", 3, 0x41, "fr");
    SwitchSetupRequest gotRequest;
    ASSERT_TRUE(sendAndReceive(request, gotRequest, packed, pair));
    EXPECT_EQ(gotRequest.getSelectedFactionName(), std::string(255, 'f'));
    EXPECT_EQ(gotRequest.getCurrentFactionIndex(), 2);
    EXPECT_EQ(gotRequest.getToFactionIndex(), 5);
    EXPECT_EQ(gotRequest.getToTeam(), 8);
    EXPECT_EQ(gotRequest.getNetworkPlayerName(), "player");
    EXPECT_EQ(gotRequest.getNetworkPlayerStatus(), 3);
    EXPECT_EQ(gotRequest.getSwitchFlags(), 0x41);
    EXPECT_EQ(gotRequest.getLanguage(), "fr");

    NetworkMessageLoadingStatus loading(status);
    NetworkMessageLoadingStatus gotLoading;
    ASSERT_TRUE(sendAndReceive(loading, gotLoading, packed, pair));
    EXPECT_EQ(gotLoading.getStatus(), 0x1009u);

    PlayerIndexMessage index(-2);
    // Starts with 7 so that the -2 can only have come from the wire. It also shows that a negative
    // index keeps its sign.
    PlayerIndexMessage gotIndex(7);
    ASSERT_TRUE(sendAndReceive(index, gotIndex, packed, pair));
    EXPECT_EQ(gotIndex.getPlayerIndex(), -2);

    // The top bit is set, which a checksum passed through a signed type could lose or change.
    NetworkMessageReady ready(0xDEADBEEFu);
    NetworkMessageReady gotReady;
    EXPECT_EQ(gotReady.getChecksum(), 0u);
    ASSERT_TRUE(sendAndReceive(ready, gotReady, packed, pair));
    EXPECT_EQ(gotReady.getChecksum(), 0xDEADBEEFu);

    NetworkMessageQuit quit;
    // The type is the whole message, so raw and packed are the same single byte.
    const std::vector<unsigned char> quitBytes = wireBytesOf(quit, packed, pair);
    EXPECT_EQ(quitBytes, std::vector<unsigned char>{nmtQuit});
  }
}

}  // namespace
