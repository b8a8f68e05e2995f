/*
 * Runs the path-name helpers over small tables of inputs and compares results, error texts and
 * buffer bytes. The tests share no state and can run in any order. They fix the edge cases:
 * trailing and mixed separators, dots in folder names, short buffers and names unfit for a path
 * segment.
 */
#include "util/path_names.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/common/korvane_runtime_error.h"

using namespace Shared::Util;

namespace {

// A separator must remain once trailing ones are dropped: "/x" has one and gives "x", while
// "tarnholm/" shrinks to "tarnholm" and throws.
TEST(PathNames, LastPathComponent) {
  struct Case {
    const char *path, *expected;
  } cases[] = {{"data/techs/tarnholm", "tarnholm"},
               {"data/techs/tarnholm/", "tarnholm"},
               {"data/techs/tarnholm//", "tarnholm"},
               {"a\\b\\c", "c"},
               {"a/b\\c", "c"},
               {"a\\b/c", "c"},
               {"/x", "x"}};
  for (const Case &c : cases) EXPECT_EQ(getLastPathComponent(c.path), c.expected) << c.path;

  // The error names the text left once trailing separators are dropped.
  const struct {
    const char *path, *named;
  } bad[] = {{"tarnholm", "tarnholm"}, {"tarnholm/", "tarnholm"}, {"/", ""}, {"", ""}};
  for (const auto &c : bad) {
    try {
      getLastPathComponent(c.path);
      FAIL() << c.path;
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      const std::string text = e.what();
      // rfind with position 0 can match only at the start, which makes this a prefix check.
      EXPECT_EQ(text.rfind("path_names.cpp line: ", 0), 0u) << text;
      EXPECT_NE(text.find(std::string(" pos == string::npos for [") + c.named + "]\n"),
                std::string::npos)
          << text;
    }
  }
}

TEST(PathNames, EditsAndParts) {
  EXPECT_EQ(removeLastPathComponent("a/b/c.xml"), "a/b");
  EXPECT_EQ(removeLastPathComponent("a/b/"), "a/b");
  EXPECT_EQ(removeLastPathComponent("file.xml"), "file.xml");
  EXPECT_EQ(removeExtension("unit.xml"), "unit");
  EXPECT_EQ(removeExtension("a.b.c"), "a.b");
  // The last dot of the whole text counts, even one in a folder name.
  EXPECT_EQ(removeExtension("dir.v2/file"), "dir");
  EXPECT_EQ(getFileExtension("archive.tar.gz"), "gz");
  EXPECT_EQ(getFileExtension("README"), "");
  EXPECT_EQ(cutBeforeMarker("v3.8-dev-x", "-x"), "v3.8-dev");
  EXPECT_EQ(cutBeforeMarker("v3.8", "-x"), "v3.8");
  EXPECT_EQ(replaceChar("a-b-c", '-', '_'), "a_b_c");
}

TEST(PathNames, CopyToBufferAlwaysTerminates) {
  // Five bytes hold four characters and the terminator, so "abcdefgh" becomes "abcd". The 'z' fill
  // shows that the terminator comes from the call.
  char buffer[5];
  std::memset(buffer, 'z', sizeof buffer);
  copyToBuffer(buffer, sizeof buffer, "abcdefgh");
  EXPECT_STREQ(buffer, "abcd");
  copyToBuffer(buffer, sizeof buffer, "ab");
  EXPECT_STREQ(buffer, "ab");
  // The rest of the buffer is zeroed as well, so the "cd" of the longer text is gone.
  for (std::size_t i = 2; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << i;
}

}  // namespace

// Content names from peers become path segments: a separator, a NUL, "..", or nothing at all
// would reach another folder.
TEST(PathNames, PlainFileAndFolderNames) {
  struct Case {
    std::string name;
    bool plainFile;
    bool plainFolder;
  };
  // Folder names are held to more than file names: empty, "." and any of these with ".." inside,
  // even "x..y", are refused.
  const Case cases[] = {
      {"meadow", true, true}, {"a.b", true, true},    {"", true, false},
      {"..", true, false},    {".", true, false},     {"x..y", true, false},
      {"a/b", false, false},  {"a\\b", false, false}, {std::string("a\0b", 3), false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isPlainFileName(c.name), c.plainFile) << c.name;
    EXPECT_EQ(isPlainFolderName(c.name), c.plainFolder) << c.name;
  }
}
