#include "util/checksum.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "support/crc_reference.h"
#include "support/test_support.h"

using Shared::Util::Checksum;
using namespace KorvaneTest;

namespace {

class ChecksumFiles : public ::testing::Test {
 protected:
  void SetUp() override { Checksum::clearFileCache(); }
  void TearDown() override { Checksum::clearFileCache(); }

  static uint32_t fileSum(const std::string &path) {
    Checksum checksum;
    checksum.addFile(path);
    return checksum.getSum();
  }
};

TEST(Checksum, FixedValuesOfTheDefinition) {
  Checksum whole;
  whole.addString("abc");
  EXPECT_EQ(whole.getSum(), 0x352441C2u);

  Checksum split;
  split.addString("ab");
  split.addString("c");
  EXPECT_EQ(split.getSum(), 0x352441C2u);

  Checksum byBytes;
  for (char c : std::string("abc")) byBytes.addByte(static_cast<int8_t>(c));
  EXPECT_EQ(byBytes.getSum(), 0x352441C2u);

  // The standard check value of this CRC.
  Checksum check;
  check.addString("123456789");
  EXPECT_EQ(check.getSum(), 0xCBF43926u);

  EXPECT_EQ(Checksum().getSum(), 0u);
  Checksum empty;
  empty.addString("");
  EXPECT_EQ(empty.getSum(), 0u);
}

TEST(Checksum, Int32IsFedLeastSignificantByteFirst) {
  struct Case {
    int32_t value;
    unsigned char bytes[4];
  } cases[] = {{1, {0x01, 0x00, 0x00, 0x00}},
               {-2, {0xFE, 0xFF, 0xFF, 0xFF}},
               {0x12345678, {0x78, 0x56, 0x34, 0x12}}};
  for (const Case &c : cases) {
    Checksum a, b;
    a.addString("seed");
    b.addString("seed");
    a.addInt32(c.value);
    b.addBytes(c.bytes, 4);
    EXPECT_EQ(a.getSum(), b.getSum()) << c.value;
  }
}

TEST(Checksum, AddSumWrapsWithoutCrcStep) {
  Checksum checksum;
  checksum.addSum(0xFFFFFFF0u);
  EXPECT_EQ(checksum.addSum(0x20u), 0x10u);
}

TEST(Checksum, AgreesWithReferenceAndZlibOverRandomData) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    std::string bytes(random() % 5000, '\0');
    for (char &b : bytes) b = static_cast<char>(random() & 0xFF);
    const uint32_t zlibValue = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(crcReference(bytes), zlibValue);

    // Any split into pieces gives the CRC of the whole.
    Checksum pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t piece = std::min<std::size_t>(bytes.size() - at, random() % 700);
      if (piece == 1) {
        pieces.addByte(static_cast<int8_t>(bytes[at]));
      } else {
        pieces.addBytes(bytes.data() + at, piece);
      }
      at += piece;
    }
    EXPECT_EQ(pieces.getSum(), zlibValue) << "round " << round;
  }
}

TEST_F(ChecksumFiles, BinaryFileIsItsNameThenItsBytes) {
  std::string content("\x00\x01<!-- x -->\r\n \t", 16);
  const std::string path = writeFile(scratchDir() + "bin/unit.g3d", content);
  EXPECT_EQ(fileSum(path), crcReference(content, crcReference("unit.g3d")));
  // The name takes part: the same bytes under another name differ.
  const std::string other = writeFile(scratchDir() + "bin/other.g3d", content);
  EXPECT_NE(fileSum(path), fileSum(other));
}

TEST_F(ChecksumFiles, XmlFilesLeaveOutCommentsAndLayoutWhitespace) {
  struct Case {
    const char *content;
    const char *kept;
  } cases[] = {
      {"<unit name=\"x\">\r\n\t<size value=\"2\"/>\n</unit>\n",
       "<unitname=\"x\"><sizevalue=\"2\"/></unit>"},
      {"<a v=\"a b\"/>", "<av=\"ab\"/>"},
      {"<a v=\"ab\"/>", "<av=\"ab\"/>"},
      {"<a>text with blanks</a>", "<a>textwithblanks</a>"},
      {"<a><!-- a comment --></a>", "<a></a>"},
      {"<a/><!---->b", "<a/>b"},
      {"<!-->x", "x"},                         // the opening's dashes close it
      {"<a/><!-- never closed <b/>", "<a/>"},  // runs to the end of the file
      {"<a/><!--", "<a/><!--"},                // no byte after it: not an opening
      {"<a/><!--x", "<a/>"},
      {"<a>--></a>", "<a>--></a>"},  // a closing outside a comment is content
      {"<!-- one --><a/><!-- two -->", "<a/>"},
      {"", ""},
  };
  int index = 0;
  for (const Case &c : cases) {
    EXPECT_EQ(xmlReferenceFilter(c.content), c.kept) << c.content;
    const std::string path =
        writeFile(scratchDir() + "xml" + std::to_string(index++) + "/data.xml", c.content);
    EXPECT_EQ(fileSum(path), crcReference(c.kept, crcReference("data.xml"))) << c.content;
  }
}

// The kept bytes are gathered in groups of sixteen, with comments found by their '!': random
// texts made of the bytes that matter, of lengths on both sides of the group size and with
// comment markers across group edges, must keep exactly what the byte-by-byte rule keeps.
TEST_F(ChecksumFiles, XmlRuleHoldsAcrossGroupEdges) {
  const char alphabet[] = {'<', '!', '-', '>', ' ', '\t', '\n', '\r', 'a', 'x'};
  std::mt19937 random(20241228);
  for (int round = 0; round < 300; ++round) {
    std::string content(random() % 70 + (round % 3) * 40, '\0');
    for (char &b : content) b = alphabet[random() % sizeof(alphabet)];
    // Plant whole markers now and then, so that comments open and close often.
    for (int marker = 0; marker < 3 && !content.empty(); ++marker) {
      const std::string text = random() % 2 ? "<!--" : "-->";
      const std::size_t at = random() % content.size();
      content.replace(at, std::min(text.size(), content.size() - at), text);
    }
    const std::string path = writeFile(scratchDir() + "edges/data.xml", content);
    Checksum::removeFileFromCache(path);
    EXPECT_EQ(fileSum(path), crcReference(xmlReferenceFilter(content), crcReference("data.xml")))
        << "round " << round << " [" << content << "]";
  }
}

TEST_F(ChecksumFiles, XmlTestIsLowercaseOnly) {
  const std::string content = "<a>\n<!-- c -->\n</a>";
  const std::string path = writeFile(scratchDir() + "upper/x.XML", content);
  EXPECT_EQ(fileSum(path), crcReference(content, crcReference("x.XML")));
}

TEST_F(ChecksumFiles, FileListIsAnOrderFreeSumOfCachedFileChecksums) {
  const std::string a = writeFile(scratchDir() + "list/a.txt", "alpha");
  const std::string b = writeFile(scratchDir() + "list/b.xml", "<b> </b>");
  const uint32_t expected =
      fileReferenceChecksum("a.txt", "alpha") + fileReferenceChecksum("b.xml", "<b> </b>");

  Checksum ab, ba;
  ab.addFile(a);
  ab.addFile(b);
  ba.addFile(b);
  ba.addFile(a);
  ba.addFile(a);
  ba.addFile("");
  EXPECT_EQ(ba.getFileCount(), 2u);
  EXPECT_EQ(ab.getSum(), expected);
  EXPECT_EQ(ba.getSum(), expected);

  // Bytes fed directly do not take part once files are listed, and getFileListSum resets them.
  Checksum mixed;
  mixed.addString("ignored");
  mixed.addFile(a);
  mixed.addFile(b);
  EXPECT_EQ(mixed.getSum(), expected);
  EXPECT_EQ(mixed.getFileListSum(), expected);
}

TEST_F(ChecksumFiles, UnreadablePathsCountZero) {
  const std::string a = writeFile(scratchDir() + "zero/a.txt", "alpha");
  const std::string folder = scratchDir() + "zero/folder.xml";
  writeFile(folder + "/inside", "x");
  Checksum checksum;
  checksum.addFile(a);
  checksum.addFile(scratchDir() + "zero/missing.txt");
  checksum.addFile(folder);
  EXPECT_EQ(checksum.getSum(), fileReferenceChecksum("a.txt", "alpha"));

  Checksum onlyMissing;
  onlyMissing.addFile(scratchDir() + "zero/missing.txt");
  EXPECT_EQ(onlyMissing.getSum(), 0u);
  // Cached as 0: the file appearing later does not change the answer until the cache is cleared.
  writeFile(scratchDir() + "zero/missing.txt", "now here");
  EXPECT_EQ(onlyMissing.getSum(), 0u);
  Checksum::clearFileCache();
  EXPECT_EQ(onlyMissing.getSum(), fileReferenceChecksum("missing.txt", "now here"));
}

TEST_F(ChecksumFiles, PathWithoutSeparatorRaises) {
  writeFile("plain.txt", "x");
  Checksum checksum;
  checksum.addFile("plain.txt");
  EXPECT_THROW(checksum.getSum(), Shared::Platform::korvane_runtime_error);
  // One that does not open never reaches the name.
  Checksum missing;
  missing.addFile("absent.txt");
  EXPECT_EQ(missing.getSum(), 0u);
}

TEST_F(ChecksumFiles, ChangedFileKeepsItsCachedChecksumUntilCleared) {
  const std::string path = writeFile(scratchDir() + "stale/u.txt", "first");
  const uint32_t first = fileSum(path);
  writeFile(path, "second");
  EXPECT_EQ(fileSum(path), first);
  Checksum::removeFileFromCache(path);
  const uint32_t second = fileReferenceChecksum("u.txt", "second");
  EXPECT_EQ(fileSum(path), second);
  writeFile(path, "third");
  EXPECT_EQ(fileSum(path), second);
  Checksum::clearFileCache();
  EXPECT_EQ(fileSum(path), fileReferenceChecksum("u.txt", "third"));
}

// A checksum that was being computed when the cache was cleared may have read the content the
// clear was meant to forget (a download replacing the file under it): it must not be kept. The
// file is a FIFO, so the computing thread waits in its open, past its cache lookup, until this
// thread has cleared the cache and opens the other end.
TEST_F(ChecksumFiles, ClearDuringAComputationKeepsNothingFromIt) {
  const std::string path = scratchDir() + "racing/late.xml";
  std::filesystem::create_directories(scratchDir() + "racing");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::atomic<pid_t> computingThread{0};
  std::thread computing([&] {
    computingThread = ::gettid();
    fileSum(path);
  });
  while (computingThread == 0) std::this_thread::yield();
  const std::string syscallFile =
      "/proc/self/task/" + std::to_string(computingThread.load()) + "/syscall";
  const std::string openingFifo = std::to_string(SYS_openat) + " ";
  bool waitingInOpen = false;
  for (int i = 0; i < 1000 && !waitingInOpen; ++i) {
    std::ifstream status(syscallFile);
    std::string line;
    std::getline(status, line);
    waitingInOpen = line.compare(0, openingFifo.size(), openingFifo) == 0;
    if (!waitingInOpen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitingInOpen) Checksum::clearFileCache();
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ::close(writer);
  computing.join();
  if (!waitingInOpen) GTEST_SKIP() << "cannot see the computing thread wait in " << syscallFile;

  ASSERT_EQ(::unlink(path.c_str()), 0);
  writeFile(path, "<unit/>");
  EXPECT_EQ(fileSum(path), fileReferenceChecksum("late.xml", "<unit/>"));
}

TEST_F(ChecksumFiles, ThreadsSharingTheCacheAgree) {
  std::vector<std::string> paths;
  uint32_t expected = 0;
  for (int i = 0; i < 40; ++i) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) on a literal + to_string chain.
    std::string name = std::to_string(i);
    name.insert(0, 1, 'f');
    name += i % 2 ? ".xml" : ".bin";
    const std::string content = "<x n=\"" + std::string(static_cast<std::size_t>(i) * 97, 'q') +
                                "\"/>\n<!-- " + std::to_string(i) + " -->";
    paths.push_back(writeFile(scratchDir() + "threads/" + name, content));
    expected += fileReferenceChecksum(name, content);
  }
  std::vector<uint32_t> results(6);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      Checksum checksum;
      // Different orders, so that threads race on different files first.
      for (std::size_t i = 0; i < paths.size(); ++i) {
        checksum.addFile(paths[(i + t * 7) % paths.size()]);
      }
      results[t] = checksum.getSum();
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (uint32_t result : results) EXPECT_EQ(result, expected);
}

}  // namespace
