// The cell markers on a real loopback connection: the mark's raw bytes, the removal and the flash
// alike but for their type, and notes cut to their field.
#include "network/network_message_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/loopback_pair.h"
#include "support/message_wire.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::LoopbackPair;
using KorvaneTest::receiveBytes;
using KorvaneTest::sendAndReceive;
using KorvaneTest::wireBytesOf;
using namespace Vrell::Game;
using Shared::Graphics::Vec2i;

// Apart from the other network test files' ports.
constexpr int firstPort = 61800;

using NetworkMessageCellTest = KorvaneTest::MessageWireTest;

// Pins the raw layout byte by byte, because both ends must agree on it, then sends the same mark
// in each encoding and reads every field back. For the packed form only the size is pinned; its
// content is checked by the round trip.
TEST_F(NetworkMessageCellTest, AMarkIsItsFixedBytesAndCrossesInBothEncodings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort);
  ASSERT_NE(pair.accepted, nullptr);
  NetworkMessageMarkCell mark(Vec2i(300, 200), 1, "x", 6);
  // The type 16 comes first, then the target with the low byte first: 300 is 1 x 256 + 44, giving
  // 44, 1, and 200 gives 200, 0. Faction 1, player 6 and the text follow.
  std::vector<unsigned char> expected = {16, 44, 1, 200, 0, 1, 6, 'x'};
  // Seven bytes stand before the text and its field takes 500, which makes 507. The unused rest of
  // the field must be zero.
  expected.resize(507, 0);
  EXPECT_EQ(wireBytesOf(mark, false, pair), expected);
  EXPECT_EQ(wireBytesOf(mark, true, pair).size(), 508u);
  for (const bool packed : {false, true}) {
    NetworkMessageMarkCell received;
    ASSERT_TRUE(sendAndReceive(mark, received, packed, pair));
    EXPECT_EQ(received.getMessageType(), nmtMarkCell);
    EXPECT_EQ(received.getTarget(), Vec2i(300, 200));
    EXPECT_EQ(received.getFactionIndex(), 1);
    EXPECT_EQ(received.getPlayerIndex(), 6);
    EXPECT_EQ(received.getText(), "x");
  }
}

// The note is cut when the message is built, not when it is sent. A field of 500 bytes keeps its
// last one for the terminator, which leaves 499 characters.
TEST_F(NetworkMessageCellTest, ALongNoteArrivesAsItsFirst499CharactersWithAWarning) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 1);
  ASSERT_NE(pair.accepted, nullptr);
  const std::string note(520, 'n');
  std::unique_ptr<NetworkMessageMarkCell> mark;
  const std::string log = KorvaneTest::debugLogWhile(Shared::Util::SystemFlags::debugNetwork, [&] {
    // The message is built inside the logged call to catch the warning, and held by pointer so
    // that it can still be sent afterwards.
    mark = std::make_unique<NetworkMessageMarkCell>(Vec2i(-5, 7), 0, note, 2);
  });
  EXPECT_NE(log.find("length = 520, max = 499"), std::string::npos) << log;
  for (const bool packed : {false, true}) {
    NetworkMessageMarkCell received;
    ASSERT_TRUE(sendAndReceive(*mark, received, packed, pair));
    EXPECT_EQ(received.getText(), std::string(499, 'n'));
    EXPECT_EQ(received.getTarget(), Vec2i(-5, 7));
  }
  // A peer's note without a terminator ends inside its field.
  std::vector<unsigned char> bytes = wireBytesOf(*mark, false, pair);
  // The last raw byte is the terminator of the text field. Overwriting it leaves 500 letters and
  // no zero, and the receiver must still stop at 499.
  bytes.back() = 'n';
  NetworkMessageMarkCell received;
  ASSERT_TRUE(receiveBytes(received, bytes, false, pair));
  EXPECT_EQ(received.getText(), std::string(499, 'n'));
}

// The two kinds share one layout, so only the type tells a receiver whether to remove a mark or
// flash the cell. The negative coordinate also checks that the sign survives.
TEST_F(NetworkMessageCellTest, AnUnmarkAndAHighlightOfOneCellDifferInTheTypeByteOnly) {
  KORVANE_REQUIRE_OWN_NETWORK();
  LoopbackPair pair(firstPort + 2);
  ASSERT_NE(pair.accepted, nullptr);
  NetworkMessageUnMarkCell unmark(Vec2i(-300, 1000), 7);
  NetworkMessageHighlightCell highlight(Vec2i(-300, 1000), 7);
  for (const bool packed : {false, true}) {
    std::vector<unsigned char> unmarkBytes = wireBytesOf(unmark, packed, pair);
    const std::vector<unsigned char> highlightBytes = wireBytesOf(highlight, packed, pair);
    // One byte for the type, two for each coordinate and one for the faction make 6, in both
    // encodings.
    ASSERT_EQ(unmarkBytes.size(), 6u);
    EXPECT_EQ(unmarkBytes[0], nmtUnMarkCell);
    EXPECT_EQ(highlightBytes[0], nmtHighlightCell);
    // With the type byte made equal, any difference left would be in the target or the faction.
    unmarkBytes[0] = nmtHighlightCell;
    EXPECT_EQ(unmarkBytes, highlightBytes);

    NetworkMessageUnMarkCell gotUnmark;
    ASSERT_TRUE(sendAndReceive(unmark, gotUnmark, packed, pair));
    EXPECT_EQ(gotUnmark.getTarget(), Vec2i(-300, 1000));
    EXPECT_EQ(gotUnmark.getFactionIndex(), 7);
    NetworkMessageHighlightCell gotHighlight;
    ASSERT_TRUE(sendAndReceive(highlight, gotHighlight, packed, pair));
    EXPECT_EQ(gotHighlight.getMessageType(), nmtHighlightCell);
    EXPECT_EQ(gotHighlight.getTarget(), Vec2i(-300, 1000));
  }
}

}  // namespace
