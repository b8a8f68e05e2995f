// The command list on the wire: 7 + 32 x n bytes in either encoding, fixed header bytes, the
// records in the order sent, and a count that never wraps.
#include "network/network_message_command_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Vrell::Game;
using Bytes = std::vector<unsigned char>;
using Shared::Graphics::Vec2i;

// Sizes the buffer from the list's own helpers, so a wrong size there shows up in the tests that
// compare lengths. The records start right behind the header, at headerSize.
Bytes encoded(const NetworkMessageCommandList &list, bool packed) {
  Bytes bytes(NetworkMessageCommandList::getPackedSizeHeader() +
              NetworkMessageCommandList::getPackedSizeDetail(list.getCommandCount()));
  list.encodeHeader(bytes.data(), packed);
  list.encodeCommands(bytes.data() + NetworkMessageCommandList::headerSize, packed);
  return bytes;
}

// The header has to be decoded first: it brings the command count, which decodeCommands is not
// given as an argument.
NetworkMessageCommandList decoded(const Bytes &bytes, bool packed) {
  NetworkMessageCommandList list;
  list.decodeHeader(bytes.data(), packed);
  list.decodeCommands(bytes.data() + NetworkMessageCommandList::headerSize, packed);
  return list;
}

TEST(NetworkMessageCommandListTest, AnEmptyListIsItsSevenHeaderBytes) {
  const NetworkMessageCommandList list(40);
  EXPECT_EQ(list.getMessageType(), nmtCommandList);
  // Byte 0 is the type, 1 and 2 the count, 3 to 6 the frame. Raw puts the low byte first, so 40
  // stands at index 3; packed puts the high byte first, so it stands at index 6.
  EXPECT_EQ(encoded(list, false), (Bytes{5, 0, 0, 40, 0, 0, 0}));
  EXPECT_EQ(encoded(list, true), (Bytes{5, 0, 0, 0, 0, 0, 40}));
  const NetworkMessageCommandList back = decoded(Bytes{5, 0, 0, 0, 0, 0, 40}, true);
  EXPECT_EQ(back.getFrameCount(), 40);
  EXPECT_EQ(back.getCommandCount(), 0);
}

TEST(NetworkMessageCommandListTest, RecordsArriveWholeAndInTheOrderSent) {
  // Four different bytes, so that a wrong byte order can't go unnoticed.
  NetworkMessageCommandList list(0x01020304);
  const NetworkCommand records[] = {
      NetworkCommand(nullptr, nctGiveCommand, 11, 2, Vec2i(3, 4), -1, 17),
      NetworkCommand(nullptr, nctCancelCommand, 12, -1, Vec2i(0, 0), -1, -1, -1, false, 0, -1, 77),
      NetworkCommand(nullptr, nctPauseResume, 1, 0, Vec2i(0, 0), 1)};
  for (const NetworkCommand &record : records) ASSERT_TRUE(list.addCommand(&record));
  for (const bool packed : {false, true}) {
    const Bytes bytes = encoded(list, packed);
    // 7 header bytes and 3 x 32 for the records.
    ASSERT_EQ(bytes.size(), 103u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (packed ? Bytes{5, 0, 3} : Bytes{5, 3, 0}));
    const NetworkMessageCommandList back = decoded(bytes, packed);
    EXPECT_EQ(back.getFrameCount(), 0x01020304);
    ASSERT_EQ(back.getCommandCount(), 3);
    for (int i = 0; i < 3; ++i) {
      // Compares the whole object in memory, which covers every field of a record without naming
      // it.
      EXPECT_EQ(std::memcmp(back.getCommand(i), &records[i], sizeof(NetworkCommand)), 0)
          << "record " << i << " packed " << packed;
    }
    // Encoding the decoded list again must give the same bytes, so nothing is lost or changed on
    // the way.
    EXPECT_EQ(encoded(back, packed), bytes);
  }
}

// The count travels in two bytes, whose highest value is 65535. One more would wrap it to 0 while
// the records were still there, so addCommand must refuse and leave the count as it was.
TEST(NetworkMessageCommandListTest, TheCountNeverWrapsPastSixteenBits) {
  NetworkMessageCommandList list(1);
  const NetworkCommand record(nullptr, nctCancelCommand, 5);
  for (std::size_t i = 0; i < NetworkMessageCommandList::maxCommandCount; ++i) {
    ASSERT_TRUE(list.addCommand(&record));
  }
  EXPECT_FALSE(list.addCommand(&record));
  EXPECT_EQ(list.getCommandCount(), 65535);
  const Bytes bytes = encoded(list, false);
  EXPECT_EQ(bytes.size(), 7u + 32u * 65535u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{5, 0xFF, 0xFF}));
}

}  // namespace
