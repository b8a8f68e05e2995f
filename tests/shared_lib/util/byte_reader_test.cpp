/*
 * Checks that ByteReader decodes little-endian fields from memory or from an open file and refuses
 * a read that goes past the end. The reader keeps an offset that each successful read moves on,
 * and its error names the source, the offset, the bytes needed and the bytes left. Array sizes are
 * checked in bytes before memory is taken for the items. Most cases read from the sample array
 * above the tests, often through a reader that is told it is shorter.
 */
#include "util/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

using Shared::Util::ByteReader;
using namespace KorvaneTest;

namespace {

// 1, 0x0302, 0x07060504, 0x0f0e0d0c0b0a0908, then the text "ab" in a 4-byte field.
const unsigned char sample[] = {1,  2,  3,  4,  5,  6,   7,   8, 9,  10,
                                11, 12, 13, 14, 15, 'a', 'b', 0, 'z'};

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
  ByteReader reader(sample, sizeof(sample), "sample");
  EXPECT_EQ(reader.u8(), 1u);
  EXPECT_EQ(reader.u16(), 0x0302u);
  EXPECT_EQ(reader.u32(), 0x07060504u);
  EXPECT_EQ(reader.u64(), 0x0f0e0d0c0b0a0908ull);
  // The text ends at the zero byte, but the whole field is consumed, 'z' included: 1 + 2 + 4 + 8 +
  // 4 = 19 bytes, which is why the reader is at its end.
  EXPECT_EQ(reader.text(4), "ab");
  EXPECT_TRUE(reader.atEnd());

  // 1.5 is 0x3fc00000 as a float and -2.5 is 0xc004000000000000 as a double, both stored lowest
  // byte first. Both values are exact in binary, so they can be compared for equality.
  const unsigned char floats[] = {0x00, 0x00, 0xc0, 0x3f, 0, 0, 0, 0, 0, 0, 0x04, 0xc0};
  ByteReader numbers(floats, sizeof(floats), "floats");
  EXPECT_EQ(numbers.f32(), 1.5f);
  EXPECT_EQ(numbers.f64(), -2.5);
}

// One read that must fail on the first size bytes of the sample, with the start of the error it
// must raise.
struct Truncation {
  const char *what;
  std::size_t size;  // bytes of the sample the reader sees
  std::function<void(ByteReader &)> read;
  const char *error;
};

TEST(ByteReader, TruncatedInputsNameTheSourceAndOffset) {
  // The need is counted in bytes, so three 4-byte items need 12. For the huge array (2^63 - 1) * 8
  // does not fit in 64 bits, and the largest value, ending in 615, is reported; a product that
  // wrapped round would end in 608.
  const Truncation cases[] = {
      {"empty u8", 0, [](ByteReader &r) { r.u8(); },
       "Unexpected end of data in [data.bin] at offset 0: 1 bytes needed, 0 left"},
      {"u16 over the end", 1, [](ByteReader &r) { r.u16(); },
       "Unexpected end of data in [data.bin] at offset 0: 2 bytes needed, 1 left"},
      {"u32 after a u8", 4,
       [](ByteReader &r) {
         // Moves the offset to 1, so the error must name that offset and the 3 bytes left of 4.
         r.u8();
         r.u32();
       },
       "Unexpected end of data in [data.bin] at offset 1: 4 bytes needed, 3 left"},
      {"u64", 7, [](ByteReader &r) { r.u64(); },
       "Unexpected end of data in [data.bin] at offset 0: 8 bytes needed, 7 left"},
      {"fixed text", 3, [](ByteReader &r) { r.text(4); },
       "Unexpected end of data in [data.bin] at offset 0: 4 bytes needed, 3 left"},
      {"skip", 5, [](ByteReader &r) { r.skip(6); },
       "Unexpected end of data in [data.bin] at offset 0: 6 bytes needed, 5 left"},
      {"array", 8, [](ByteReader &r) { r.array<std::uint32_t>(3); },
       "Unexpected end of data in [data.bin] at offset 0: 12 bytes needed, 8 left"},
      // A count from hostile data whose byte size overflows 64 bits is refused before allocating.
      {"huge array", 8, [](ByteReader &r) { r.array<std::uint64_t>(UINT64_MAX / 2); },
       "Unexpected end of data in [data.bin] at offset 0: 18446744073709551615 bytes needed, 8 "
       "left"},
      {"require", 2, [](ByteReader &r) { r.require(3); },
       "Unexpected end of data in [data.bin] at offset 0: 3 bytes needed, 2 left"},
  };
  for (const Truncation &c : cases) {
    ByteReader reader(sample, c.size, "data.bin");
    // Only the beginning is compared, because the error text goes on after the message.
    EXPECT_EQ(errorOf([&] { c.read(reader); }).substr(0, std::string(c.error).size()), c.error)
        << c.what;
  }
}

TEST(ByteReader, AnArrayTheRemainingBytesCannotHoldIsRefusedBeforeItsItemsAreAllocated) {
  // As many items as bytes remain: a check of the count alone would let it through and allocate
  // eight times the data.
  const std::vector<unsigned char> data(64 * 1024, 0);
  // 65536 items of 8 bytes need 524288 bytes, but only 65536 are there.
  const std::uint64_t count = data.size();
  ByteReader reader(data.data(), data.size(), "data.bin");
  std::string error;
  const long long largest =
      largestAllocationOf([&] { error = errorOf([&] { reader.array<std::uint64_t>(count); }); });
  EXPECT_EQ(error.substr(0, 69),
            "Unexpected end of data in [data.bin] at offset 0: 524288 bytes needed");
  // A negative result means that allocations cannot be observed here. The error itself has been
  // checked by then, so only the size check and what follows are skipped.
  if (largest < 0) GTEST_SKIP() << "this build shows no allocations";
  // The error's text and stack trace stay far below the items' bytes.
  EXPECT_LT(largest, static_cast<long long>(count * sizeof(std::uint64_t)));
  // A refused read leaves the offset where it was.
  EXPECT_EQ(reader.offset(), 0u);
}

TEST(ByteReader, CallerFailureTextReplacesTheDefault) {
  ByteReader reader(sample, 2, "x");
  reader.setFailureText("Could not parse x");
  // The caller's text has to stand at the very start, where the default message would otherwise
  // be.
  EXPECT_EQ(errorOf([&] { reader.u32(); }).substr(0, 17), "Could not parse x");
}

TEST(ByteReader, ReadSomeStopsAtTheEndLikeFread) {
  ByteReader reader(sample, 5, "x");
  unsigned char out[8] = {};
  // Asking for more than is left is no error here: 5 of the 8 bytes are delivered, and the next
  // call returns 0.
  EXPECT_EQ(reader.readSome(out, 8), 5u);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(reader.readSome(out, 8), 0u);
}

TEST(ByteReader, FileCursorStartsAtTheFilePositionAndStopsAtItsEnd) {
  const std::string path =
      writeFile(scratchDir() + "reader.bin", std::string("\x10\x20\x30\x40\x50", 5));
  std::FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Moves the file past its first byte, so the reader sees the remaining four: u16 takes 20 30,
  // skip passes 40 and u8 reads 50.
  std::fgetc(file);
  {
    ByteReader reader(file, path);
    EXPECT_EQ(reader.size(), 4u);
    EXPECT_EQ(reader.u16(), 0x3020u);
    reader.skip(1);
    EXPECT_EQ(reader.u8(), 0x50u);
    // The offset counts from where the reader started, so it is 4 here although the file position
    // is 5.
    EXPECT_NE(errorOf([&] { reader.u8(); }).find("in [" + path + "] at offset 4"),
              std::string::npos);
  }
  // The test opened the file and closes it itself, after the reader has gone out of scope.
  std::fclose(file);
}

}  // namespace
