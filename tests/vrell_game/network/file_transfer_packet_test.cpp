// The transfer packets are a contract between a host and its clients of other builds: fixed
// bytes, and the reader's answer to whatever a stranger on the port may send.
#include "network/file_transfer_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using Vrell::Game::FileInfo;
using Vrell::Game::maxTransferFileNameLength;
using Vrell::Game::TransferPacket;

TEST(FileTransferPacket, DescriptionHasItsFixedBytes) {
  const TransferPacket packet =
      Vrell::Game::packDescription(FileInfo{"maps/a.kvq", 0x0102030405060708ull, 0x11223344u});
  const std::vector<uint8_t> head(packet.begin(), packet.begin() + 25);
  // One type byte, the name length with its low byte first (10, 0), the ten characters, then the
  // 64-bit and the 32-bit value, also low byte first: 1 + 2 + 10 + 8 + 4 = 25 bytes.
  const std::vector<uint8_t> expected = {0x20, 10,   0,    'm',  'a',  'p',  's',  '/',  'a',
                                         '.',  'k',  'v',  'q',  0x08, 0x07, 0x06, 0x05, 0x04,
                                         0x03, 0x02, 0x01, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(head, expected);
  for (std::size_t i = head.size(); i < packet.size(); ++i) EXPECT_EQ(packet[i], 0) << i;

  // An acknowledgement starts with 0x47 instead of 0x20, and the reader must not take it for a
  // description.
  const TransferPacket acknowledgement = Vrell::Game::packAcknowledgement();
  EXPECT_EQ(acknowledgement[0], 0x47);
  EXPECT_FALSE(Vrell::Game::readDescription(acknowledgement));
}

TEST(FileTransferPacket, NamesUpToTheRoomLeftRoundTripAndLongerOnesAreRefused) {
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, maxTransferFileNameLength}) {
    const FileInfo info{std::string(length, 'n'), 64ull * 1024 * 1024, 0xFFFFFFFFu};
    EXPECT_EQ(Vrell::Game::readDescription(Vrell::Game::packDescription(info)), info) << length;
  }
  // One character over the limit of 241: the name is refused with an error, not cut short.
  const std::string tooLong(maxTransferFileNameLength + 1, 'n');
  EXPECT_NE(KorvaneTest::errorMessageOf([&] {
              Vrell::Game::packDescription(FileInfo{tooLong});
            }).find("file name too long for a transfer (242 characters, at most 241)"),
            std::string::npos);
}

TEST(FileTransferPacket, ReaderRefusesNameLengthsPastThePacket) {
  for (const uint16_t length : {uint16_t{242}, uint16_t{255}, uint16_t{0xFFFF}}) {
    // Built by hand, since packDescription refuses such names. 242 is the first length past the
    // limit and goes in as 0xF2, 0x00.
    TransferPacket packet{};
    packet[0] = 0x20;
    packet[1] = static_cast<uint8_t>(length & 0xFF);
    packet[2] = static_cast<uint8_t>(length >> 8);
    EXPECT_FALSE(Vrell::Game::readDescription(packet)) << length;
  }
}

// The two checks are not opposites: "maps/.", "maps//a" and the empty name are neither climbing
// nor plain. Dots within a component, as in "a..b/c..", are allowed, and a backslash separates
// components just as a slash does.
TEST(FileTransferPacket, NamesAreJudgedByTheirComponents) {
  struct Case {
    const char *name;
    bool absoluteOrClimbing;
    bool plainRelative;
  };
  const Case cases[] = {
      {"maps/a.kvq", false, true},
      {"techs/tideforge/factions/brinefolk/brinefolk.xml", false, true},
      {"a..b/c..", false, true},
      {"/etc/passwd", true, false},
      {"\\windows\\file", true, false},
      {"..", true, false},
      {"maps/../../x", true, false},
      {"maps\\..\\x", true, false},
      {"maps/.", false, false},
      {"./maps/a", false, false},
      {"maps//a", false, false},
      {"maps/", false, false},
      {"", false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Vrell::Game::isAbsoluteOrClimbing(c.name), c.absoluteOrClimbing) << c.name;
    EXPECT_EQ(Vrell::Game::isPlainRelativePath(c.name), c.plainRelative) << c.name;
  }
  // The length 8 is given because the literal would otherwise end at its zero byte and leave
  // "maps/a", a name that passes.
  EXPECT_FALSE(Vrell::Game::isPlainRelativePath(std::string("maps/a\0b", 8)));

  EXPECT_TRUE(Vrell::Game::isServableRequest("maps/a.kvq", "maps/a.kvq"));
  EXPECT_FALSE(Vrell::Game::isServableRequest("maps/b.kvq", "maps/a.kvq"));
  // Equal names are not enough: an absolute or climbing name is refused even when both arguments
  // agree.
  EXPECT_FALSE(Vrell::Game::isServableRequest("/tmp/a.kvq", "/tmp/a.kvq"));
  EXPECT_FALSE(Vrell::Game::isServableRequest("maps/../a.kvq", "maps/../a.kvq"));
}

}  // namespace
