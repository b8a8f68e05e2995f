// The packed encoding is a contract between peers: fixed bytes for fixed values, big-endian
// integers, texts as a 16-bit length and that many bytes, and a reader that never leaves the
// bytes it was given nor the text field it fills.
#include "network/network_pack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "network/network_types.h"
#include "support/test_support.h"

namespace {

using namespace Vrell::Game;
using Bytes = std::vector<unsigned char>;

TEST(NetworkPackTest, IntegersAreBigEndianAndReadBackWithTheirSign) {
  const unsigned char bytes[] = {14, 255, 254};
  int8_t c = 0;
  int16_t h = 0;
  uint16_t H = 0;
  // The byte 14 is the "c" and 255, 254 form the 16-bit value 0xFFFE, which reads as -2 through
  // "h" and, below, as 65534 through "H".
  EXPECT_EQ(unpack(bytes, sizeof(bytes), "ch", &c, &h), 3u);
  EXPECT_EQ(c, 14);
  EXPECT_EQ(h, -2);
  EXPECT_EQ(unpack(bytes, sizeof(bytes), "cH", &c, &H), 3u);
  EXPECT_EQ(H, 65534);

  unsigned char out[32] = {};
  // The widths are 2, 4, 8 and 1 bytes, 15 in all with no padding between them; the single readers
  // below therefore start at offsets 0, 2 and 6.
  const unsigned int written = pack(out, "hLqC", -2, uint32_t{0x01020304}, int64_t{-1}, 0x80);
  EXPECT_EQ(Bytes(out, out + written),
            (Bytes{0xFF, 0xFE, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));
  EXPECT_EQ(unpacki16(out), -2);
  EXPECT_EQ(unpacku32(out + 2), 0x01020304u);
  EXPECT_EQ(unpacki64(out + 6), -1);
  EXPECT_EQ(unpacku64(out + 6), std::numeric_limits<uint64_t>::max());
}

TEST(NetworkPackTest, AFixedTextTakesItsWholeFieldBehindItsLength) {
  char name[32] = {};
  std::strcpy(name, "abc");
  unsigned char out[64];
  // A non-zero fill shows that the padding behind "abc" is really written as zeros and not just
  // left over.
  std::memset(out, 0xAA, sizeof(out));
  ASSERT_EQ(pack(out, "32s", name), 33u);
  // The length is that of the field without its terminator, 31, and not that of the text, 3. A
  // packed record therefore has the same size whatever its texts hold.
  Bytes expected = {0, 31, 'a', 'b', 'c'};
  expected.resize(33, 0);
  EXPECT_EQ(Bytes(out, out + 33), expected);

  // A count binds only the letter right after it.
  EXPECT_EQ(pack(out, "5c", 7), 1u);
  EXPECT_EQ(pack(out, "3l", 7), 4u);
  // The 9 neither repeats nor widens the "h", and it doesn't carry over to the "c": the result is
  // two bytes for 1 and one for 2.
  EXPECT_EQ(pack(out, "9hc", 1, 2), 3u);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0, 1, 2}));
}

TEST(NetworkPackTest, AReceivedTextEndsInsideItsFieldWhateverLengthItClaims) {
  struct Case {
    uint16_t claimedLength;
    std::size_t expectedText;
  };
  // For an 8-byte field: lengths that just fit, are one too long and far too long, then a short
  // and an empty text. At most 7 characters may be kept, since the last byte is the terminator.
  for (const Case c : {Case{7, 7}, Case{8, 7}, Case{200, 7}, Case{3, 3}, Case{0, 0}}) {
    Bytes data = {static_cast<unsigned char>(c.claimedLength >> 8),
                  static_cast<unsigned char>(c.claimedLength)};
    data.resize(2 + c.claimedLength, 'x');
    // A marker behind the text. Reading it back as 9 shows that the reader skips the full claimed
    // length even when it stores less of it.
    data.push_back(9);
    struct {
      char text[8];
      char guard[8];
    } fields;
    // The guard lies directly behind the text, so a copy that ran past the field would overwrite
    // its "#" characters.
    std::memset(&fields, '#', sizeof(fields));
    int8_t after = 0;
    // The count covers the text's bytes and the marker but not the 2-byte length: a claimed 200
    // gives 201.
    EXPECT_EQ(unpack(data.data(), data.size(), "8sc", fields.text, &after), c.claimedLength + 1u)
        << "length " << c.claimedLength;
    EXPECT_EQ(std::strlen(fields.text), c.expectedText) << "length " << c.claimedLength;
    EXPECT_EQ(std::string(fields.guard, 8), "########") << "length " << c.claimedLength;
    EXPECT_EQ(after, 9) << "the read goes on behind the whole text";
  }
}

TEST(NetworkPackTest, DataThatEndsBeforeItsFormatIsRefused) {
  char text[8];
  int32_t l = 0;
  const Bytes shortInteger = {1, 2, 3};
  EXPECT_NE(KorvaneTest::errorMessageOf([&] { unpack(shortInteger.data(), 3, "l", &l); }),
            "(no error)");
  // The length claims 7 bytes where two are left, so following it would read past the end of the
  // buffer.
  const Bytes textPastTheEnd = {0, 7, 'a', 'b'};
  EXPECT_NE(KorvaneTest::errorMessageOf([&] { unpack(textPastTheEnd.data(), 4, "8s", text); }),
            "(no error)");
  // Without the field's size the copy could not be bounded.
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { unpack(textPastTheEnd.data(), 4, "s", text); }),
            "A packed text needs its field's size before the \"s\"");
}

TEST(NetworkPackTest, FloatingPointFieldsRoundTripAtTheirWidths) {
  struct Case {
    const char *format;
    unsigned bits;
    unsigned expBits;
  };
  for (const Case c : {Case{"f", 16, 5}, Case{"d", 32, 8}, Case{"g", 64, 11}}) {
    // These values have short binary fractions that fit even the 16-bit form exactly, which is why
    // the comparison can ask for equality.
    for (const double value : {0.0, 1.0, -2.25, 96.25, 0.375}) {
      EXPECT_EQ(unpack754(pack754(value, c.bits, c.expBits), c.bits, c.expBits), value)
          << c.format << " " << value;
    }
    // Neither hangs the normalisation nor comes back as a plain number.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(std::isfinite(unpack754(pack754(inf, c.bits, c.expBits), c.bits, c.expBits)));
    EXPECT_FALSE(
        std::isfinite(unpack754(pack754(std::nan(""), c.bits, c.expBits), c.bits, c.expBits)));
  }
  // Sign 0, exponent 0 + 127 and an empty fraction give 0x3F800000. In the 16-bit form below, -2.0
  // has the sign bit set and exponent 1 + 15 = 16, which gives 0xC000.
  EXPECT_EQ(pack754(1.0, 32, 8), 0x3F800000u);
  EXPECT_EQ(pack754(-2.0, 16, 5), 0xC000u);

  unsigned char out[14];
  ASSERT_EQ(pack(out, "fdg", 1.5, -0.5, 3.0), 14u);
  float f = 0;
  // "d" is the 32-bit form here, so its target is a float like that of "f"; only "g" reads into a
  // double.
  float d = 0;
  double g = 0;
  EXPECT_EQ(unpack(out, sizeof(out), "fdg", &f, &d, &g), 14u);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -0.5f);
  EXPECT_EQ(g, 3.0);
}

// Every kind's record packs to its table size, and back, from a record of zeros and empty texts.
TEST(NetworkPackTest, EveryFormatOfTheTablePacksARecordToItsPackedSize) {
  for (const char *format :
       {NetworkFormat::intro, NetworkFormat::ping, NetworkFormat::ready, NetworkFormat::launch,
        NetworkFormat::commandListHeader, NetworkFormat::networkCommand, NetworkFormat::text,
        NetworkFormat::quit, NetworkFormat::fileCRCCheck, NetworkFormat::fileGet,
        NetworkFormat::switchSetupRequest, NetworkFormat::playerIndex, NetworkFormat::loadingStatus,
        NetworkFormat::markCell, NetworkFormat::unMarkCell, NetworkFormat::highlightCell}) {
    const Bytes zero(rawSizeOfFormat(format), 0);
    Bytes packed(packedSizeOfFormat(format) + 8, 0xAA);
    EXPECT_EQ(packRecord(packed.data(), format, zero.data()), packedSizeOfFormat(format)) << format;
    // The fill differs from the expected zeros, so a byte that unpacking leaves untouched would
    // fail the comparison.
    Bytes back(zero.size(), 0x55);
    EXPECT_TRUE(unpackRecord(packed.data(), packedSizeOfFormat(format), format, back.data()))
        << format;
    EXPECT_EQ(back, zero) << format;
  }
}

#pragma pack(push, 1)
// Must match the format "c8sl" byte for byte. Without the packing, the compiler would put padding
// before value, and the record would no longer have the 13 bytes the format describes.
struct TextRecord {
  int8_t type;
  char name[8];
  int32_t value;
};
#pragma pack(pop)

TEST(NetworkPackTest, ARecordWhoseTextLengthNoSenderWritesIsMalformed) {
  TextRecord record = {3, "abcdefg", 0x11223344};
  Bytes packed(packedSizeOfFormat("c8sl"));
  // 1 byte of type, 2 of length, 7 of text and 4 of value; the text's terminator isn't sent.
  ASSERT_EQ(packRecord(packed.data(), "c8sl", &record), 14u);
  EXPECT_EQ(packed, (Bytes{3, 0, 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x11, 0x22, 0x33, 0x44}));

  TextRecord back;
  std::size_t wellFormed = 0;
  EXPECT_TRUE(unpackRecord(packed.data(), packed.size(), "c8sl", &back, &wellFormed));
  EXPECT_EQ(std::memcmp(&back, &record, sizeof(record)), 0);
  EXPECT_EQ(wellFormed, 14u);

  // A length of 6 (short of its field) or of 8 (past it) is no sender's; a short buffer too.
  for (const unsigned char length : {6, 8}) {
    Bytes bad = packed;
    // The low byte of the text's length, which sits at offsets 1 and 2 behind the type byte.
    bad[2] = length;
    std::memset(&back, '#', sizeof(back));
    EXPECT_FALSE(unpackRecord(bad.data(), bad.size(), "c8sl", &back, &wellFormed));
    EXPECT_EQ(wellFormed, 1u) << "the type byte came before the bad text";
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.name[0], 0) << "what was not read is zero, not old memory";
    EXPECT_EQ(int32_t{back.value}, 0);
  }
  EXPECT_FALSE(unpackRecord(packed.data(), packed.size() - 1, "c8sl", &back, &wellFormed));
  // With the last byte gone, the type and the whole text (1 + 2 + 7) are still well formed, and
  // the name is kept although the record as a whole is refused.
  EXPECT_EQ(wellFormed, 10u);
  EXPECT_STREQ(back.name, "abcdefg");
}

TEST(NetworkPackTest, ReceivedRecordTextsAreTerminatedInsideTheirFields) {
  TextRecord record;
  // Leaves no zero byte in the record, so strlen() finds an end inside the field only if
  // terminateRecordTexts() has put one in the name's last byte. The type must keep its "z", as
  // only texts are touched.
  std::memset(&record, 'z', sizeof(record));
  terminateRecordTexts("c8sl", &record);
  EXPECT_EQ(std::strlen(record.name), 7u);
  EXPECT_EQ(record.type, 'z');
}

}  // namespace
