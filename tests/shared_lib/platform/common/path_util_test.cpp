#include "platform/common/path_util.h"

#include <gtest/gtest.h>

#include "platform/win32/wide_path.h"

using namespace Shared::PlatformCommon;

namespace {

TEST(PathUtil, CollapseDotSegments) {
  struct Case {
    const char *path, *expected;
  } cases[] = {
      {"data/./x", "data/x"},
      {"C:/game/data/../x", "C:/game/x"},
      {"a/b/c/../../d", "a/d"},
      {"./data/../x", "./x"},
      {"/a/../b", "/b"},
      {"../a/../b", "../a/../b"},  // nothing above the start is known
      {"a/b/..", "a"},
      {"a/b/../", "a/"},
      {"b/../c", "c"},  // whole segments: the parent is removed too
      {"data/file..txt", "data/file..txt"},
      {"data/..hidden/x", "data/..hidden/x"},
      {"a\\b\\..\\c", "a\\c"},
      {"a/.", "a/."},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::string path = c.path;
    collapseDotSegments(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

TEST(PathUtil, DirectoryAndFileParts) {
  EXPECT_EQ(getFileNameFromPath("a\\b/c.txt"), "c.txt");
  EXPECT_EQ(getFileNameFromPath("c.txt"), "c.txt");
  EXPECT_EQ(getDirectoryFromPath("a\\b/c.txt"), "a\\b/");
  EXPECT_EQ(getDirectoryFromPath("c.txt"), "");
}

TEST(PathUtil, PathsReachTheSystemNormalised) {
  using Shared::Platform::utf8PathToWide;
  EXPECT_EQ(utf8PathToWide("data/./maps//x.kvq"), "data/maps/x.kvq");
  EXPECT_EQ(utf8PathToWide("data\\maps\\x.kvq"), "data/maps/x.kvq");
  EXPECT_EQ(utf8PathToWide("data///maps/../x"), "data/x");
  EXPECT_EQ(utf8PathToWide("daten/Größe/ü.xml"), "daten/Größe/ü.xml");
  EXPECT_EQ(utf8PathToWide(""), "");
}

}  // namespace
