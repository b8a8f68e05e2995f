/*
 * Tests packing and unpacking of files as zlib streams, both through the two file functions and
 * through the command-line entry point. What the tool writes is inflated by zlib directly, so an
 * error made alike in packing and unpacking cannot cancel itself out. The failure tests check more
 * than the return value: no output may appear, an earlier output must survive, and no file
 * descriptor may stay open.
 */
#include "platform/common/compression_tool.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/system_flags.h"

using Shared::PlatformCommon::compressFileToZip;
using Shared::PlatformCommon::extractFileFromZip;
using Shared::PlatformCommon::runCompressionTool;
using Shared::Util::SystemFlags;

namespace {

std::string path(const std::string &name) {
  return KorvaneTest::scratchDir() + name;
}

bool exists(const std::string &file) {
  return std::filesystem::exists(file);
}

std::size_t openFileCount() {
  std::size_t count = 0;
  // The iterator's own descriptor on this folder is counted too. That happens in every call, so
  // comparing two counts is still exact. The folder exists on Linux only.
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// 2 MiB that deflate cannot shrink, then 1 MiB of text: the compressed file is itself larger
// than one 1 MiB piece.
std::string threeMebibytes() {
  std::string data;
  data.reserve(3 << 20);
  // The fixed seed gives the same data on every call, so a test can build its expected content
  // again. The top byte of the state is used because the low bits of such a generator repeat after
  // short periods.
  uint32_t state = 12345;
  while (data.size() < (2u << 20)) {
    state = state * 1664525u + 1013904223u;
    data += static_cast<char>(state >> 24);
  }
  while (data.size() < (3u << 20)) data += "unit 17 moves to cell (40, 12)\n";
  // The text line has 31 bytes, and 33826 of them make 1048606, which is 30 more than 1 MiB. This
  // cuts the surplus.
  data.resize(3u << 20);
  return data;
}

// An independent inflater for what the tool wrote.
std::string inflateWithZlib(const std::string &stream, std::size_t expectedSize) {
  std::string out(expectedSize, '\0');
  // uncompress takes the buffer's capacity in size and puts the real length there. A stream that
  // holds more than expected fails, and one that holds less is shortened below, so both show up as
  // a mismatch.
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                 reinterpret_cast<const Bytef *>(stream.data()),
                 static_cast<uLong>(stream.size())) != Z_OK) {
    // Equals none of the contents tested here, so a stream that cannot be read fails the caller's
    // comparison.
    return "<not a zlib stream>";
  }
  out.resize(size);
  return out;
}

// A zlib stream of `size` zero bytes, made piecewise: a few hundred kilobytes that expand to far
// more.
std::string zerosStream(std::size_t size) {
  // The zeroed struct matters: deflateInit reads the allocator fields, and null there selects
  // zlib's own allocator.
  z_stream stream{};
  deflateInit(&stream, 9);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::string out;
  std::vector<unsigned char> block(1 << 16);
  std::size_t left = size;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // New input is given only once the last piece is used up, as deflate may fill the output block
    // before it has read everything. The same 1 MiB of zeros serves for each piece, so 64 MiB
    // never have to be in memory.
    if (stream.avail_in == 0 && left > 0) {
      const std::size_t piece = std::min(left, zeros.size());
      stream.next_in = const_cast<unsigned char *>(zeros.data());
      stream.avail_in = static_cast<uInt>(piece);
      left -= piece;
    }
    stream.next_out = block.data();
    stream.avail_out = static_cast<uInt>(block.size());
    // left reaches 0 when the last piece is handed over, and from then on each call must pass
    // Z_FINISH until Z_STREAM_END. A size of 0 finishes at once and still gives a valid stream.
    status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(reinterpret_cast<char *>(block.data()), block.size() - stream.avail_out);
  }
  deflateEnd(&stream);
  return out;
}

TEST(CompressionToolTest, RoundTripsEmptyAndLargeFiles) {
  const struct {
    const char *name;
    std::string content;
  } cases[] = {{"empty", ""}, {"large", threeMebibytes()}};
  for (const auto &c : cases) {
    const std::string in = KorvaneTest::writeFile(path(std::string(c.name) + ".xml"), c.content);
    const std::string packed = path(std::string(c.name) + ".zip");
    const std::string back = path(std::string(c.name) + "-back.xml");
    ASSERT_TRUE(compressFileToZip(in, packed, 5)) << c.name;
    const std::string stream = KorvaneTest::readFile(packed);
    ASSERT_GE(stream.size(), 2u) << c.name;
    // zlib header: deflate method, and the check bits make the first two bytes a multiple of 31.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]) & 0x0F, 8) << c.name;
    // For example, the common header 0x78 0x9C gives 120 * 256 + 156 = 30876 = 31 * 996, and the
    // low four bits of 0x78 are 8.
    EXPECT_EQ(
        (static_cast<unsigned char>(stream[0]) * 256 + static_cast<unsigned char>(stream[1])) % 31,
        0)
        << c.name;
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
    EXPECT_TRUE(inflateWithZlib(stream, c.content.size()) == c.content) << c.name;
    ASSERT_TRUE(extractFileFromZip(packed, back)) << c.name;
    EXPECT_TRUE(KorvaneTest::readFile(back) == c.content) << c.name;
  }
}

TEST(CompressionToolTest, LevelChangesSizeNotContent) {
  // Skips the 2 MiB that cannot shrink and keeps the text, on which the level makes a difference.
  const std::string content = threeMebibytes().substr(2u << 20);
  const std::string in = KorvaneTest::writeFile(path("levels.txt"), content);
  std::size_t previousSize = 0;
  // Runs from the strongest level down to none, so each stream must be at least as large as the
  // one before. After the loop previousSize belongs to level 0, and its headers and checksum make
  // it larger than the content.
  for (int level : {10, 5, 0}) {
    const std::string packed = path("levels" + std::to_string(level) + ".zip");
    ASSERT_TRUE(compressFileToZip(in, packed, level)) << level;
    const std::string stream = KorvaneTest::readFile(packed);
    EXPECT_TRUE(inflateWithZlib(stream, content.size()) == content) << level;
    EXPECT_GE(stream.size(), previousSize) << level;
    previousSize = stream.size();
  }
  // Level 0 stores: nothing shrinks.
  EXPECT_GT(previousSize, content.size());
}

TEST(CompressionToolTest, DamagedStreamsFailAndLeaveNoOutput) {
  const std::string content = threeMebibytes();
  const std::string in = KorvaneTest::writeFile(path("whole.xml"), content);
  const std::string packed = path("whole.zip");
  ASSERT_TRUE(compressFileToZip(in, packed, 9));
  const std::string stream = KorvaneTest::readFile(packed);

  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"truncated in the middle", stream.substr(0, stream.size() / 2)},
      {"truncated before the checksum", stream.substr(0, stream.size() - 2)},
      {"header only", stream.substr(0, 2)},
      {"empty", ""},
      {"not a zlib stream", "<?xml version=\"1.0\"?><game/>"},
      {"corrupted checksum",
       stream.substr(0, stream.size() - 1) + static_cast<char>(stream.back() ^ 1)},
  };
  // Counted before the failing runs: a descriptor left open on an error path would raise the later
  // count.
  const std::size_t filesBefore = openFileCount();
  for (const auto &c : cases) {
    const std::string damaged = KorvaneTest::writeFile(path("damaged.zip"), c.bytes);
    // The same output path serves for all cases, so a file left by one of them would be found here
    // at once.
    const std::string out = path("damaged.xml");
    EXPECT_FALSE(extractFileFromZip(damaged, out)) << c.name;
    EXPECT_FALSE(exists(out)) << c.name;
  }
  EXPECT_EQ(openFileCount(), filesBefore);
}

// Only what the tool was asked to make may change, and only once it is whole.
TEST(CompressionToolTest, InputAndEarlierOutputSurviveAndLinksAreNotWrittenThrough) {
  const std::string folder = path("keep/");
  const std::string content = threeMebibytes();
  const std::string in = KorvaneTest::writeFile(folder + "save.xml", content);
  // The target is relative and is resolved from the folder of the link, so it names save.xml
  // beside it.
  ASSERT_EQ(symlink("save.xml", (folder + "save-link.xml").c_str()), 0);

  // The output names the input: as it stands, through a link, or spelt another way.
  for (const std::string &out : {in, folder + "save-link.xml", folder + "./save.xml"}) {
    // Only the message of the compression is captured and compared. The extraction after it is
    // judged by its result and by the input staying unchanged.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(compressFileToZip(in, out, 5)) << out;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Output file is the input file!\n");
    EXPECT_FALSE(extractFileFromZip(in, out)) << out;
    EXPECT_TRUE(KorvaneTest::readFile(in) == content) << out;
  }

  // A failed expansion leaves the good file already at the output path.
  const std::string good = KorvaneTest::writeFile(folder + "good.xml", "<game turn=\"40\"/>");
  const std::string damaged = KorvaneTest::writeFile(folder + "damaged.zip", "not a stream");
  const std::string packed = folder + "save.zip";
  ASSERT_TRUE(compressFileToZip(in, packed, 5));
  const std::string stream = KorvaneTest::readFile(packed);
  const std::string truncated =
      KorvaneTest::writeFile(folder + "truncated.zip", stream.substr(0, stream.size() / 2));
  // The two fail at different moments: the first has no valid start, while the second yields over
  // a megabyte of good output before it ends. Writing straight to the output path would destroy
  // the good file in the second case.
  for (const std::string &bad : {damaged, truncated}) {
    EXPECT_FALSE(extractFileFromZip(bad, good)) << bad;
    EXPECT_EQ(KorvaneTest::readFile(good), "<game turn=\"40\"/>") << bad;
  }
  EXPECT_FALSE(extractFileFromZip(packed, good, 1024)) << "past the expansion limit";
  EXPECT_EQ(KorvaneTest::readFile(good), "<game turn=\"40\"/>");
  ASSERT_TRUE(extractFileFromZip(packed, good));
  EXPECT_TRUE(KorvaneTest::readFile(good) == content);

  // An output that is a link: the link is replaced, what it points at is untouched.
  const std::string victim = KorvaneTest::writeFile(path("victim.txt"), "someone else's file");
  const std::string link = folder + "out-link.zip";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  // The link stays when the run fails and is replaced by a regular file when it succeeds. In
  // neither case may the data go through to the victim.
  EXPECT_FALSE(extractFileFromZip(damaged, link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  ASSERT_TRUE(compressFileToZip(in, link, 5));
  EXPECT_EQ(KorvaneTest::readFile(victim), "someone else's file");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(inflateWithZlib(KorvaneTest::readFile(link), content.size()) == content);

  // Nothing of the runs stays behind beside the outputs.
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST(CompressionToolTest, ExpansionLimitRefusesBomb) {
  constexpr std::size_t expanded = 64u << 20;
  const std::string bomb = KorvaneTest::writeFile(path("bomb.zip"), zerosStream(expanded));
  // Makes sure that the input is small, so that a refusal below is due to the expanded size and
  // not to the size of the file.
  ASSERT_LT(KorvaneTest::readFile(bomb).size(), 1u << 20);
  const std::string out = path("bomb.xml");

  const std::size_t filesBefore = openFileCount();
  EXPECT_FALSE(extractFileFromZip(bomb, out, 16 << 20));
  EXPECT_EQ(openFileCount(), filesBefore);
  EXPECT_FALSE(exists(out));
  // The limit is inclusive: one byte less than the content is refused, exactly 64 MiB is accepted.
  EXPECT_FALSE(extractFileFromZip(bomb, out, expanded - 1));
  EXPECT_FALSE(exists(out));

  ASSERT_TRUE(extractFileFromZip(bomb, out, expanded));
  EXPECT_EQ(std::filesystem::file_size(out), expanded);
}

TEST(CompressionToolTest, CommandLineErrors) {
  const std::string in = KorvaneTest::writeFile(path("args.txt"), "some text some text some text");
  const std::string out = path("args.out");
  const std::string missing = path("no-such-file.txt");
  // A run needs at least mode, input and output, so argc must be 4. {"c", in} gives 3 and gets the
  // usage text; {"-l5", "c", in} gives 4 and passes that check, but too little is left once the
  // option is taken off.
  const struct {
    const char *name;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {"too few arguments", {"c", in}, "Usage: example3"},
      {"level above 10", {"-l11", "c", in, out}, "Invalid level!\n"},
      {"negative level", {"-l-1", "c", in, out}, "Invalid level!\n"},
      {"unknown option", {"-q", "c", in, out}, "Invalid option: -q\n"},
      {"bad limit", {"-mx", "d", in, out}, "Invalid option: -mx\n"},
      {"no files after options", {"-l5", "c", in}, "Must specify mode"},
      {"too many files", {"c", in, out, out}, "Too many filenames!\n"},
      {"unknown mode", {"x", in, out}, "Invalid mode!\n"},
      {"missing input", {"c", missing, out}, "Failed opening input file!\n"},
      {"output folder missing",
       {"c", in, path("no-such-folder/x.zip")},
       "Failed opening output file!\n"},
  };
  // The flag is shared by the whole process and is set back after the loop. The loop uses only
  // EXPECT checks, which do not leave the test early, so the reset is reached.
  SystemFlags::VERBOSE_MODE_ENABLED = true;
  for (const auto &c : cases) {
    std::vector<const char *> argv{"compressor"};
    // The pointers borrow from the strings in cases, which outlive the call. No null entry closes
    // the list, so argc alone marks its end.
    for (const std::string &a : c.args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    const int result = runCompressionTool(static_cast<int>(argv.size()), argv.data());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1) << c.name;
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.name << ": " << printed;
    EXPECT_FALSE(exists(out)) << c.name;
  }
  SystemFlags::VERBOSE_MODE_ENABLED = false;
}

TEST(CompressionToolTest, LevelTextThatIsNoNumberReadsAsZero) {
  const std::string content(4096, 'a');
  const std::string in = KorvaneTest::writeFile(path("lx.txt"), content);
  const std::string out = path("lx.zip");
  // Covers two things at once: "x" as the level text counts as 0, and the mode letter is accepted
  // in upper case.
  const char *argv[] = {"compressor", "-lx", "C", in.c_str(), out.c_str()};
  ASSERT_EQ(runCompressionTool(5, argv), 0);
  const std::string stream = KorvaneTest::readFile(out);
  // 4096 equal letters shrink to a few bytes at any compressing level, so a stream larger than the
  // content shows that level 0 was used.
  EXPECT_GT(stream.size(), content.size());
  EXPECT_TRUE(inflateWithZlib(stream, content.size()) == content);
}

}  // namespace
