/*
 * Checks the path helpers of Shared::PlatformCommon against tables of inputs and exact results,
 * and against small files and folders on disk. Most tests loop over a local case table and name
 * the failing input, so a new edge case is usually one more row. Helpers that edit their argument
 * work on a fresh copy of the row's input, because the changed string itself is compared. The
 * tests that touch the disk create what they need under relative paths, so they need a writable
 * working directory.
 */
#include "platform/common/path_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {
using namespace Shared::PlatformCommon;

// One path with the answer expected from each of the four splitting helpers. In every row
// directory + fileName gives back path exactly, with the separators as they were.
struct PartsCase {
  std::string path;
  std::string fileName;
  std::string directory;
  // Same as fileName unless the path ends in a separator. Then it is the last folder with the
  // separators on both sides, as far as they exist: "a/b/c/" gives "/c/", "c/" gives "c/".
  std::string lastSegment;
  // Text after the last dot of the file name, without the dot: "archive.tar.gz" gives "gz". A dot
  // in a folder name does not count, so "dir.x/file" gives an empty extension.
  std::string extension;
};

TEST(PathUtilTest, PathPartsTable) {
  const std::vector<PartsCase> cases = {
      {"a\\b/c.txt", "c.txt", "a\\b/", "c.txt", "txt"},
      {"c.txt", "c.txt", "", "c.txt", "txt"},
      {"archive.tar.gz", "archive.tar.gz", "", "archive.tar.gz", "gz"},
      {"noext", "noext", "", "noext", ""},
      {"dir.x/file", "file", "dir.x/", "file", ""},
      {"dir.x\\file", "file", "dir.x\\", "file", ""},
      {"a/b/c/", "", "a/b/c/", "/c/", ""},
      {"a\\b\\c\\", "", "a\\b\\c\\", "\\c\\", ""},
      {"c/", "", "c/", "c/", ""},
      {"/c/", "", "/c/", "/c/", ""},
      {"/", "", "/", "/", ""},
      {"", "", "", "", ""},
      {"data/maps/x.kvq", "x.kvq", "data/maps/", "x.kvq", "kvq"},
  };
  for (const PartsCase &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(getFileNameFromPath(c.path), c.fileName);
    EXPECT_EQ(getDirectoryFromPath(c.path), c.directory);
    EXPECT_EQ(getLastPathSegment(c.path), c.lastSegment);
    EXPECT_EQ(getFileExtension(c.path), c.extension);
  }
}

TEST(PathUtilTest, StartsAndEndsWith) {
  struct Case {
    std::string text, affix;
    bool starts, ends;
  };
  // An empty affix matches every text, even an empty one. An affix longer than the text matches at
  // neither end.
  const std::vector<Case> cases = {
      {"data/lang", "data", true, false},
      {"x.lng", ".lng", false, true},
      {"abc", "", true, true},
      {"", "", true, true},
      {"ab", "abc", false, false},
      {"abab", "ab", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text + " | " + c.affix);
    EXPECT_EQ(startsWith(c.text, c.affix), c.starts);
    EXPECT_EQ(endsWith(c.text, c.affix), c.ends);
  }
}

TEST(PathUtilTest, PathEdits) {
  // A backslash already counts as a trailing slash and is kept. Only a path ending in neither kind
  // gets a '/', so the empty path becomes "/".
  const std::vector<std::pair<std::string, std::string>> trailing = {
      {"dir/", "dir/"}, {"dir\\", "dir\\"}, {"dir", "dir/"}, {"", "/"}};
  for (const auto &[in, out] : trailing) {
    std::string path = in;
    ensureTrailingSlash(path);
    EXPECT_EQ(path, out) << in;
    // The first call may have changed path, so the second one starts again from the input. With
    // the flag set these rows must come out the same.
    path = in;
    ensureTrailingSlash(path, true);
    EXPECT_EQ(path, out) << in;
  }

  // At most one separator is taken off, so "//a" still starts with a slash afterwards.
  const std::vector<std::pair<std::string, std::string>> leading = {
      {"/a/b", "a/b"}, {"\\a", "a"}, {"//a", "/a"}, {"a", "a"}, {"", ""}};
  for (const auto &[in, out] : leading) {
    std::string path = in;
    stripLeadingSlash(path);
    EXPECT_EQ(path, out) << in;
  }

  // Quotes have to go before double slashes are joined: in the third input the two slashes become
  // neighbours only once the quote between them is gone. Joining is a single pass, so "a///b" ends
  // as "a//b".
  EXPECT_EQ(sanitizePath("\"C:/game//data\""), "C:/game/data");
  EXPECT_EQ(sanitizePath("a///b"), "a//b");
  EXPECT_EQ(sanitizePath("a\"/\"/b"), "a/b");
}

TEST(PathUtilTest, CollapseDotSegmentsTable) {
  // A ".." takes away the named segment before it: "a/b/c/../../d" loses c, then b, and leaves
  // "a/d". Dots count only as a whole segment, so "file..txt" and "..hidden" stay. A leading "./",
  // a final "/." and the whole of "../a/../b" are kept too, so a result may still hold dot
  // segments.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data/./x", "data/x"},
      {"C:/game/data/../x", "C:/game/x"},
      {"a/b/c/../../d", "a/d"},
      {"./data/../x", "./x"},
      {"/a/../b", "/b"},
      {"../a/../b", "../a/../b"},
      {"data\\.\\x", "data\\x"},
      {"C:\\game\\data\\..\\x", "C:\\game\\x"},
      {"data/file..txt", "data/file..txt"},
      {"data/.hidden/x", "data/.hidden/x"},
      {"a/./././b/", "a/b/"},
      {"a/b/..", "a"},
      {"a/b/../", "a/"},
      {"b/../c", "c"},
      {"data/..hidden/x", "data/..hidden/x"},
      {"a/.", "a/."},
      {"plain/path", "plain/path"},
      {"", ""},
  };
  for (const auto &[in, out] : cases) {
    std::string path = in;
    collapseDotSegments(path);
    EXPECT_EQ(path, out) << in;
  }
}

TEST(PathUtilTest, ReplaceAllTable) {
  struct Case {
    std::string text, find, with, result;
  };
  // The search goes on behind the inserted text, so "a" to "aa" ends after three replacements and
  // "///" gives "//" without a second look. An empty search text changes nothing.
  const std::vector<Case> cases = {
      {"a/b/c", "/", "\\", "a\\b\\c"},
      {"///", "//", "/", "//"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "", "x", "abc"},
      {"abcabc", "bc", "", "aa"},
      {"", "a", "b", ""},
      {"$HOME/x $HOME", "$HOME", "/home/u", "/home/u/x /home/u"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(replaceAll(text, c.find, c.with), c.result) << c.text;
    EXPECT_EQ(text, c.result) << "the caller's text holds the result: " << c.text;
  }
}

TEST(PathUtilTest, ReplaceAllBetweenTokens) {
  struct Case {
    std::string text, with;
    bool removeTokens;
    std::string result;
  };
  // The end token is searched only behind the complete start token. In "a<!-->b-->c" the "-->"
  // that overlaps the start does not count, so the match runs to the second one and leaves "ac". A
  // start without an end stays untouched.
  const std::vector<Case> cases = {
      {"a<!--x-->b", "", true, "ab"},
      {"a<!--x-->b", "", false, "a<!---->b"},
      {"<!--1-->a<!--2-->b<!--3-->", "", true, "ab"},
      {"a<!--x-->b<!--y-->c", "Z", false, "a<!--Z-->b<!--Z-->c"},
      {"a<!--x-->b<!--open", "", true, "ab<!--open"},
      {"a<!-->b-->c", "", true, "ac"},
      {"no comment", "", true, "no comment"},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(replaceAllBetweenTokens(text, "<!--", "-->", c.with, c.removeTokens), c.result)
        << c.text;
    EXPECT_EQ(text, c.result) << c.text;
  }

  // The overload for bytes also edits the caller's buffer and returns the same content.
  const std::string xml = "<a><!-- note --><b/></a>";
  std::vector<char> bytes(xml.begin(), xml.end());
  const std::vector<char> copy = replaceAllBetweenTokens(bytes, "<!--", "-->", "", true);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<a><b/></a>");
  EXPECT_EQ(copy, bytes);
}

TEST(PathUtilTest, SplitByDelimiterTable) {
  struct Case {
    std::string text, delimiter;
    std::vector<std::string> pieces;
  };
  // Empty pieces are kept, so n delimiters give n + 1 pieces: "," gives two empty ones and an
  // empty text gives one. An empty delimiter leaves the text whole.
  const std::vector<Case> cases = {
      {"a,,b", ",", {"a", "", "b"}},
      {"", ",", {""}},
      {"x::y", "::", {"x", "y"}},
      {"key=value=more", "=", {"key", "value", "more"}},
      {",", ",", {"", ""}},
      {"techs/x/factions/a/factions/b", "factions/", {"techs/x/", "a/", "b"}},
      {"no delimiter", "|", {"no delimiter"}},
      {"abc", "", {"abc"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> pieces;
    splitByDelimiter(c.text, pieces, c.delimiter);
    EXPECT_EQ(pieces, c.pieces) << c.text;
  }

  // Pieces are appended, so a caller that reuses a vector must clear it first.
  std::vector<std::string> kept = {"old"};
  splitByDelimiter("a b", kept, " ");
  EXPECT_EQ(kept, (std::vector<std::string>{"old", "a", "b"}));
}

TEST(PathUtilTest, FileSystemQueries) {
  KorvaneTest::writeFile("q/file.txt", "12345");
  ASSERT_EQ(mkdir("q/dir", 0755), 0);

  EXPECT_TRUE(fileExists("q/file.txt"));
  EXPECT_TRUE(fileExists("q//./file.txt"));
  // A folder is not a file here, so false does not mean that the path is free.
  EXPECT_FALSE(fileExists("q/dir"));
  EXPECT_FALSE(fileExists("q/missing"));
  EXPECT_FALSE(fileExists(""));

  EXPECT_TRUE(isDirectory("q/dir"));
  EXPECT_TRUE(isDirectory("q/dir/"));
  EXPECT_TRUE(isDirectory("q\\dir\\"));
  // The root must survive any handling of its trailing separator, since an empty path counts as no
  // directory.
  EXPECT_TRUE(isDirectory("/"));
  EXPECT_FALSE(isDirectory("q/file.txt"));
  EXPECT_FALSE(isDirectory("q/missing/"));
  EXPECT_FALSE(isDirectory(""));

  EXPECT_EQ(getFileSize("q/file.txt"), 5);
  // A missing file and an empty one both give 0; fileExists tells them apart.
  EXPECT_EQ(getFileSize("q/missing"), 0);
}

TEST(PathUtilTest, ValidUtf8FilesTable) {
  struct Case {
    const char *name;
    std::string bytes;
    bool valid;
  };
  // C0 AF and E0 80 AF both carry the bits of 0x2F, which fits in one byte, so the longer forms
  // are invalid. F4 8F BF BF is U+10FFFF, while F4 90 80 80 would be U+110000, one too high.
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ascii", "plain text\n", true},
      {"latin letters", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"latin-1 byte", "caf\xE9", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"surrogate half", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short at the end", "ok\xE2\x82", false},
      {"stray continuation", "\x80", false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
  };
  for (const Case &c : cases) {
    // The case name is also the file name, so names must stay unique and free of slashes.
    const std::string path = std::string("utf8/") + c.name;
    KorvaneTest::writeFile(path, c.bytes);
    EXPECT_EQ(isValidUtf8File(path), c.valid) << c.name;
  }
  // What cannot be read as a file, a folder included, gives false, while an empty file is valid.
  EXPECT_FALSE(isValidUtf8File("utf8/missing"));
  EXPECT_FALSE(isValidUtf8File("utf8"));
}

TEST(PathUtilTest, ExecutablePathIsThisProgram) {
  // The fallback is relative, so returning it would fail the check for a leading '/' below.
  const std::string file = getExecutablePath("fallback/prog", true);
  const std::string folder = getExecutablePath("fallback/prog", false);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), '/');
  EXPECT_TRUE(fileExists(file));
  // This is the name of the test program itself; renaming the build target means changing it here.
  EXPECT_EQ(getFileNameFromPath(file), "test_shared_lib_platform_common");
  EXPECT_EQ(folder, getDirectoryFromPath(file));
  EXPECT_EQ(folder.back(), '/');
}

}  // namespace
