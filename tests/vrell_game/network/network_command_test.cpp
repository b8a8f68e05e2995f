// The order record on the wire and in saved games: fixed offsets and bytes in both encodings,
// the facing in place of a missing target, positions narrowed to 16 bits, a saved record that
// loads back to the same 32 bytes, and a record that crossed the wire building the command it
// was made from.
#include "network/network_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "network/network_message_command_list.h"
#include "support/test_support.h"
#include "util/system_flags.h"
#include "vrell_game/world/task_world_support.h"
#include "xml/xml_node.h"

namespace {

using namespace TaskWorldTest;
using Bytes = std::vector<unsigned char>;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;

// Encodes a list that holds just this record and returns the body alone. The header is left out,
// so the offsets in the result are those of the record itself.
Bytes wireBytes(const NetworkCommand &record, bool packed) {
  NetworkMessageCommandList list(0);
  list.addCommand(&record);
  Bytes bytes(NetworkMessageCommandList::commandSize);
  list.encodeCommands(bytes.data(), packed);
  return bytes;
}

// The receiving list takes its command count from a header, and the bytes carry none. A header
// encoded from a list with one placeholder supplies that count, and only then can the body be
// decoded. Header and body must use the same packed flag, and bytes must hold one whole record.
// The result is a copy, since the list ends with the function.
NetworkCommand fromWire(const Bytes &bytes, bool packed) {
  NetworkMessageCommandList one(0);
  const NetworkCommand placeholder;
  one.addCommand(&placeholder);
  unsigned char header[NetworkMessageCommandList::headerSize];
  one.encodeHeader(header, packed);
  NetworkMessageCommandList list;
  list.decodeHeader(header, packed);
  list.decodeCommands(bytes.data(), packed);
  return *list.getCommand(0);
}

// A record whose every field has bytes of its own, made without a world.
NetworkCommand distinctRecord() {
  // The values count up byte by byte, so a swapped or shifted field shows in the expected bytes.
  // The target id 0x0D0E0F10 is present, so the facing of -1 is not carried. With no world to look
  // the unit up in, the faction indexes stay at -1, which is 0xFF on the wire.
  return NetworkCommand(nullptr, nctGiveCommand, 0x01020304, 0x0506, Vec2i(0x0708, 0x090A), 0x0B0C,
                        0x0D0E0F10, -1, true, 0x11, 0x12131415, 0x16171819);
}

TEST(NetworkCommandTest, TheRecordHasItsFixedBytesInBothEncodings) {
  const NetworkCommand record = distinctRecord();
  // Unpacked, each number goes low byte first: the unit id 0x01020304 becomes 04 03 02 01. The
  // unit type 0x0B0C comes before the command type 0x0506, although the constructor takes them the
  // other way round.
  EXPECT_EQ(wireBytes(record, false),
            (Bytes{0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x0C, 0x0B, 0x06, 0x05, 0x08,
                   0x07, 0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D, 0x01, 0xFF, 0x00, 0x00,
                   0xFF, 0x11, 0x15, 0x14, 0x13, 0x12, 0x19, 0x18, 0x17, 0x16}));
  // Packed, the fields keep their offsets and only the byte order within a number turns round, so
  // the unit id reads 01 02 03 04. Single-byte fields are the same in both encodings.
  EXPECT_EQ(wireBytes(record, true),
            (Bytes{0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x0B, 0x0C, 0x05, 0x06, 0x07,
                   0x08, 0x09, 0x0A, 0x0D, 0x0E, 0x0F, 0x10, 0x01, 0xFF, 0x00, 0x00,
                   0xFF, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}));
  for (const bool packed : {false, true}) {
    const NetworkCommand back = fromWire(wireBytes(record, packed), packed);
    // Comparing the raw object covers all fields at once, including those that no getter is called
    // for here.
    EXPECT_EQ(std::memcmp(&back, &record, sizeof(record)), 0) << "packed " << packed;
  }
}

TEST(NetworkCommandTest, AMissingTargetCarriesTheFacingAndPositionsKeepTheirLow16Bits) {
  struct Case {
    int targetId;
    int facing;
    int expected;
  };
  // Zero is a real target id and wins over the facing, as 7 does. Negative ids count as missing,
  // -5 as well as -1, and the facing then takes the field.
  for (const Case c : {Case{-1, 2, 2}, Case{0, 2, 0}, Case{7, 3, 7}, Case{-5, 1, 1}}) {
    const NetworkCommand record(nullptr, nctGiveCommand, 1, 0, Vec2i(0, 0), -1, c.targetId,
                                c.facing);
    EXPECT_EQ(record.getTargetId(), c.expected) << c.targetId << " " << c.facing;
  }
  // 70000 is 65536 + 4464, so x comes back as 4464, while 5 fits and stays as it is.
  const NetworkCommand far(nullptr, nctSetMeetingPoint, 1, -1, Vec2i(70000, 5));
  EXPECT_EQ(far.getPosition(), Vec2i(70000 - 65536, 5));
}

TEST(NetworkCommandTest, ASavedRecordLoadsBackToTheSameBytes) {
  const NetworkCommand record = distinctRecord();
  XmlNode root("root");
  record.saveGame(&root);
  ASSERT_EQ(root.getChildCount(), 1u);
  const XmlNode *node = root.getChild("NetworkCommand");
  // Listed in the order in which the record writes them. The loop below compares by index, so a
  // reordered attribute fails just as a renamed one does.
  const char *names[] = {"networkCommandType", "unitId",
                         "unitTypeId",         "commandTypeId",
                         "positionX",          "positionY",
                         "targetId",           "wantQueue",
                         "fromFactionIndex",   "unitFactionUnitCount",
                         "unitFactionIndex",   "commandStateType",
                         "commandStateValue",  "unitCommandGroupId"};
  ASSERT_EQ(node->getAttributeCount(), std::size(names));
  for (unsigned int i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(node->getAttributeAt(i)->getName(), names[i]);
  }
  // Numbers are saved in decimal: 0x01020304 is stored as 16909060.
  EXPECT_EQ(node->getAttribute("unitId")->getValue(), std::to_string(0x01020304));
  EXPECT_EQ(node->getAttribute("fromFactionIndex")->getValue(), "-1");

  NetworkCommand loaded;
  loaded.loadGame(node);
  EXPECT_EQ(std::memcmp(&loaded, &record, sizeof(record)), 0);

  // Every attribute is required.
  XmlNode partial("NetworkCommand");
  // The bound stops one short, so all attributes but the last, unitCommandGroupId, are copied. It
  // is the only one missing, and the error has to name it.
  for (unsigned int i = 0; i + 1 < std::size(names); ++i) {
    partial.addAttribute(names[i], node->getAttributeAt(i)->getValue());
  }
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { NetworkCommand().loadGame(&partial); }),
            "\"NetworkCommand\" node doesn't have a attribute named \"unitCommandGroupId\"");
}

class NetworkCommandWorldTest : public TaskWorldFixture {
 protected:
  // What the network debug log received while the action ran; the log is off again after.
  std::string networkLogWhile(const std::function<void()> &action) {
    return KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, action);
  }
};

TEST_F(NetworkCommandWorldTest, AGiveOrderForAnUnknownUnitIsLoggedBeforeItRuns) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  // Three records tell the cases apart: a give order for a unit that exists, a give order for an
  // id that no unit here has, and a cancel for that same id. Only the second may be logged, so an
  // unknown unit alone is not enough; the type of the order counts too.
  const NetworkCommand known(world, nctGiveCommand, worker->getId(),
                             command(worker, "repair")->getId());
  const NetworkCommand unknown(nullptr, nctGiveCommand, 12345, 0);
  const NetworkCommand cancel(nullptr, nctCancelCommand, 12345);
  const std::string log = networkLogWhile([&] {
    known.preprocessNetworkCommand(world);
    cancel.preprocessNetworkCommand(world);
    unknown.preprocessNetworkCommand(world);
  });
  EXPECT_NE(log.find("(unit == NULL) " + unknown.toString()), std::string::npos) << log;
  // The first and the last match are at the same place only if the text occurs once, so neither
  // the known order nor the cancel has logged it.
  EXPECT_EQ(log.find("(unit == NULL)"), log.rfind("(unit == NULL)"))
      << "only the give order of an unknown unit: " << log;
  // Nothing is formatted while the log is off.
  EXPECT_EQ(networkLogWhile([] {}), "");
}

TEST_F(NetworkCommandWorldTest, AReceivedRecordBuildsTheCommandOfTheRecordSent) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  Unit *target = placed(0, "lookout", Vec2i(10, 10));
  const Commander commander(world);
  // Between them the records use both meanings of the target field. The first has no target and so
  // carries the facing 2, along with a unit type, a state and a group. The second names a target
  // unit and has no unit type.
  const NetworkCommand sent[] = {
      NetworkCommand(world, nctGiveCommand, worker->getId(), command(worker, "build")->getId(),
                     Vec2i(6, 7), target->getType()->getId(), -1, 2, true, cst_linkedUnit, 42, 9),
      NetworkCommand(world, nctGiveCommand, worker->getId(), command(worker, "repair")->getId(),
                     Vec2i(1, 2), -1, target->getId())};
  for (const bool packed : {false, true}) {
    for (const NetworkCommand &record : sent) {
      const NetworkCommand received = fromWire(wireBytes(record, packed), packed);
      // The expectation is built from the record that was sent, through the same commander, so a
      // difference can only come from the trip over the wire. Both commands belong to the test and
      // are freed at the end of each round.
      std::unique_ptr<Command> expected(commander.buildCommand(&record));
      std::unique_ptr<Command> built(commander.buildCommand(&received));
      EXPECT_EQ(built->getCommandType(), expected->getCommandType());
      EXPECT_EQ(built->getPos(), expected->getPos());
      EXPECT_EQ(built->getUnitType(), expected->getUnitType());
      EXPECT_EQ(built->getUnit(), expected->getUnit());
      EXPECT_EQ(built->getFacing(), expected->getFacing());
      EXPECT_EQ(built->getStateType(), expected->getStateType());
      EXPECT_EQ(built->getStateValue(), expected->getStateValue());
      EXPECT_EQ(built->getUnitCommandGroupId(), expected->getUnitCommandGroupId());
    }
  }
}

}  // namespace
