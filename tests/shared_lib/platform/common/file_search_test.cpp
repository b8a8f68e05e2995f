/*
 * Checks the folder listing functions against small real trees built under relative paths, with
 * folder names of their own for each test. Nearly every check compares a complete vector, so a
 * missing name, an extra name or a wrong order fails alike. Result vectors are reused or start
 * with a "stale" entry, which shows that a search replaces earlier content instead of adding to
 * it. Order means byte order throughout, and the tests with links and backslashes check that a
 * listing stays inside the folder it was asked for.
 */
#include "platform/common/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "support/test_support.h"

namespace {
using namespace Shared::PlatformCommon;
using Names = std::vector<std::string>;

// The single quotes keep the shell from interpreting backslashes, which one test needs in a folder
// name; a path holding a single quote cannot be passed. The fatal check ends only this helper, not
// the calling test.
void makeDirs(const std::string &path) {
  ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
}

// Searches with the extension kept and the error on an empty result switched on. Only
// korvane_runtime_error becomes text; any other exception escapes and fails the test.
std::string errorOf(const std::string &pattern) {
  Names results;
  try {
    findAll(pattern, results, false, true);
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    return e.what();
  }
  return "no error";
}

TEST(FileSearchTest, FindAllListsBareNamesWithoutSpecialEntries) {
  KorvaneTest::writeFile("fa/a", "");
  KorvaneTest::writeFile("fa/b.txt", "");
  KorvaneTest::writeFile("fa/.svn/entries", "");
  KorvaneTest::writeFile("fa/.hidden", "");
  makeDirs("fa/sub");

  Names results = {"stale"};
  // A closing "*." means every name, with or without a dot. Taken literally it would match only
  // names ending in a dot, and neither "a" nor "b.txt" does.
  findAll("fa/*.", results);
  EXPECT_EQ(results, (Names{"a", "b.txt", "sub"}));
  findAll("fa/*", results);
  EXPECT_EQ(results, (Names{"a", "b.txt", "sub"}));
  // Named explicitly, hidden entries match; ".svn", "." and ".." never come back.
  findAll("fa/.*", results, false, false);
  EXPECT_EQ(results, (Names{".hidden"}));
  findAll("fa/*.txt", results, true);
  EXPECT_EQ(results, (Names{"b"}));
}

TEST(FileSearchTest, CutExtensionKeepsTextBeforeTheLastDot) {
  for (const char *name : {"english.lng", "deutsch.lng", "archive.tar.lng", "readme.txt"}) {
    KorvaneTest::writeFile(std::string("lang/") + name, "");
  }
  Names results;
  // Only the last extension goes: "archive.tar.lng" becomes "archive.tar", not "archive".
  findAll("lang/*.lng", results, true, false);
  EXPECT_EQ(results, (Names{"archive.tar", "deutsch", "english"}));
  // The cut does not depend on the pattern naming an extension: "readme.txt" loses its own.
  findAll("lang/read*", results, true, false);
  EXPECT_EQ(results, (Names{"readme"}));
}

TEST(FileSearchTest, NothingFoundIsEmptyOrTheError) {
  makeDirs("empty");
  // With the error switched off, an absent folder and an empty one look the same to the caller.
  for (const std::string pattern : {"empty/*.", "missing/*.", "empty/*.lng"}) {
    Names results = {"stale"};
    findAll(pattern, results, false, false);
    EXPECT_TRUE(results.empty()) << pattern;
  }
  // Comparing rfind(text, 0) with 0 is a prefix test, which leaves open what the message says
  // after the pattern.
  EXPECT_EQ(errorOf("empty/*.").rfind("No files found in: empty/*", 0), 0u) << errorOf("empty/*.");
  EXPECT_EQ(errorOf("missing/*.lng").rfind("No files found in: missing/*.lng", 0), 0u);
  EXPECT_EQ(errorOf("missing/*.").find("No files found in: missing/*."), std::string::npos);
}

// glob(3) sorts by the locale's collation, which puts "a" before "B" in German; every peer must
// list the same content in the same order, so listings follow the bytes.
TEST(FileSearchTest, OrderIsByBytesWhateverTheLocale) {
  // The first bytes are 0x42, 0x5A, 0x61, 0x63 and 0xC3. The last entry also demands an unsigned
  // comparison: as a signed char 0xC3 is negative and would sort first.
  const Names byteOrder = {"B.lng", "Z.lng", "a.lng", "c.lng", "\xC3\x84pfel.lng"};
  for (const std::string &name : byteOrder) KorvaneTest::writeFile("order/" + name, "");
  Names inC;
  findAll("order/*.lng", inC);
  EXPECT_EQ(inC, byteOrder);

  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    // glibc looks in LOCPATH for locales, so a locale folder supplied by the test support can
    // stand in for one the system lacks. If that fails as well, the test is skipped, as it could
    // not show anything.
    const std::string localeDir = KorvaneTest::germanLocaleFolder();
    if (!localeDir.empty()) setenv("LOCPATH", localeDir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      std::setlocale(LC_ALL, "C");
      GTEST_SKIP() << "no de_DE.UTF-8 locale here (package locales)";
    }
  }
  // Without this guard a locale that happens to collate like the bytes would let the checks below
  // pass without testing anything.
  ASSERT_LT(std::strcoll("a.lng", "B.lng"), 0) << "the German collation must differ from bytes";
  Names inGerman;
  findAll("order/*.lng", inGerman);
  std::vector<std::string> tree = getFolderTreeContentsListRecursively("order/*", "", false);
  Names inGermanDirs;
  findAllInPathList({"order"}, "*.lng", inGermanDirs);
  // The locale belongs to the whole process, so it is put back as soon as the three listings are
  // taken.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(inGerman, byteOrder);
  EXPECT_EQ(inGermanDirs, byteOrder);
  ASSERT_EQ(tree.size(), byteOrder.size());
  // Unlike findAll, the tree listing returns each name with its folder in front.
  for (std::size_t i = 0; i < tree.size(); ++i) EXPECT_EQ(tree[i], "order/" + byteOrder[i]);
}

TEST(FileSearchTest, FindDirsListsSortedFolderNames) {
  makeDirs("fd/zeta");
  makeDirs("fd/alpha/inner");
  makeDirs("fd/Mid");
  KorvaneTest::writeFile("fd/file.txt", "");
  KorvaneTest::writeFile("fd/.svn/x", "");
  Names results = {"stale"};
  findDirs("fd", results);
  // "Mid" leads because 'M' (0x4D) is below 'a' (0x61). The plain file and ".svn" are left out,
  // and a closing slash on the folder changes nothing.
  EXPECT_EQ(results, (Names{"Mid", "alpha", "zeta"}));
  findDirs("fd/", results);
  EXPECT_EQ(results, (Names{"Mid", "alpha", "zeta"}));
  // The last argument decides whether a folder without subfolders gives an empty list or an
  // exception.
  findDirs("fd/alpha/inner", results, false);
  EXPECT_TRUE(results.empty());
  EXPECT_THROW(findDirs("fd/alpha/inner", results, true), Shared::Platform::korvane_runtime_error);
}

TEST(FileSearchTest, PathListsMergeWithOrWithoutDuplicates) {
  makeDirs("tech1/tarnholm");
  makeDirs("tech1/velmar");
  makeDirs("tech2/tarnholm");
  makeDirs("tech2/agrast");
  Names results;
  // The two flags are the error on finding nothing and the keeping of duplicates. The merged list
  // is sorted as a whole, so "agrast" from the second folder comes first.
  findDirsInPathList({"tech1", "tech2/"}, results, false, false);
  EXPECT_EQ(results, (Names{"agrast", "tarnholm", "velmar"}));
  findDirsInPathList({"tech1", "tech2/"}, results, false, true);
  EXPECT_EQ(results, (Names{"agrast", "tarnholm", "tarnholm", "velmar"}));

  KorvaneTest::writeFile("maps1/duel.kvq", "");
  KorvaneTest::writeFile("maps1/river.kvq", "");
  KorvaneTest::writeFile("maps2/duel.kvq", "");
  KorvaneTest::writeFile("maps2/notes.txt", "");
  // Here a flag for cutting the extension comes before the other two, so the same positions mean
  // something else than in findDirsInPathList.
  findAllInPathList({"maps2", "maps1"}, "*.kvq", results, true, false, false);
  EXPECT_EQ(results, (Names{"duel", "river"}));
  findAllInPathList({"maps2", "maps1"}, "*.kvq", results, false, false, true);
  EXPECT_EQ(results, (Names{"duel.kvq", "duel.kvq", "river.kvq"}));
  makeDirs("maps3");
  // "maps1" does have matches, yet the call throws: with the error on, each folder must
  // contribute, not just the merged result.
  EXPECT_THROW(findAllInPathList({"maps1", "maps3"}, "*.kvq", results, false, true, false),
               Shared::Platform::korvane_runtime_error);
}

TEST(FileSearchTest, TreeListingIsDepthFirstWithFoldersBeforeTheirContent) {
  KorvaneTest::writeFile("root/b.xml", "");
  KorvaneTest::writeFile("root/a.txt", "");
  KorvaneTest::writeFile("root/z.xml", "");
  KorvaneTest::writeFile("root/m/deep/d.xml", "");
  KorvaneTest::writeFile("root/m/c.xml", "");
  KorvaneTest::writeFile("root/b/x.xml", "");
  KorvaneTest::writeFile("root/.hidden/h.xml", "");
  KorvaneTest::writeFile("root/readme.", "");

  // The brace pattern asks for hidden names too, but ".hidden/h.xml" still stays out. Within each
  // folder the matching files come first, then each subfolder with its content, so "root/z.xml"
  // precedes "root/b/x.xml".
  EXPECT_EQ(
      getFolderTreeContentsListRecursively("root/{,.}*", ".xml", false),
      (Names{"root/b.xml", "root/z.xml", "root/b/x.xml", "root/m/c.xml", "root/m/deep/d.xml"}));
  // An empty extension lets every file through, and the last flag adds the folders themselves,
  // each just before its content.
  EXPECT_EQ(getFolderTreeContentsListRecursively("root/*.", "", true),
            (Names{"root/a.txt", "root/b.xml", "root/readme.", "root/z.xml", "root/b",
                   "root/b/x.xml", "root/m", "root/m/c.xml", "root/m/deep", "root/m/deep/d.xml"}));

  // The listing is added behind a copy of the seed, which itself stays unchanged.
  const Names seed = {"seeded"};
  EXPECT_EQ(getFolderTreeContentsListRecursively("root/b/*", "", false, &seed),
            (Names{"seeded", "root/b/x.xml"}));
  EXPECT_TRUE(getFolderTreeContentsListRecursively("nowhere/*", "", true).empty());
}

TEST(FileSearchTest, TreeListingNeverFollowsLinks) {
  KorvaneTest::writeFile("outside/secret.xml", "");
  KorvaneTest::writeFile("linked/own.xml", "");
  ASSERT_EQ(symlink("../outside", "linked/out"), 0);
  // This link leads back to the folder that holds "linked", so a listing that followed it would
  // keep meeting "linked" again.
  ASSERT_EQ(symlink("..", "linked/loop"), 0);
  // A folder named like a wildcard is read as itself: "?" must not reach "linked/out".
  KorvaneTest::writeFile("linked/?/q.xml", "");
  // Used as a pattern, "[o]ut" matches "out", the link, and would bring in "secret.xml" from
  // outside.
  KorvaneTest::writeFile("linked/[o]ut/w.xml", "");

  EXPECT_EQ(getFolderTreeContentsListRecursively("linked/*", ".xml", false),
            (Names{"linked/own.xml", "linked/?/q.xml", "linked/[o]ut/w.xml"}));
  // Links are listed as entries when folders are asked for, but they stand among the files and
  // nothing below them appears.
  EXPECT_EQ(getFolderTreeContentsListRecursively("linked/*", "", true),
            (Names{"linked/loop", "linked/out", "linked/own.xml", "linked/?", "linked/?/q.xml",
                   "linked/[o]ut", "linked/[o]ut/w.xml"}));
}

TEST(FileSearchTest, NamesHoldingBackslashesAreNotListed) {
  // Read as a program path, "dl/x\..\..\victim" is "victim", a folder outside "dl".
  makeDirs("victim/inner");
  // Bait: if the backslash name were taken as a path, this file or "inner" would turn up in the
  // listings of "dl".
  KorvaneTest::writeFile("victim/keep.xml", "");
  // On a POSIX system a backslash is an ordinary character, so this makes one folder with a long
  // name directly inside "dl".
  makeDirs("dl/x\\..\\..\\victim");
  KorvaneTest::writeFile("dl/a\\b.xml", "");
  KorvaneTest::writeFile("dl/own.xml", "");

  Names results;
  findAll("dl/*", results, false, false);
  EXPECT_EQ(results, (Names{"own.xml"}));
  findDirs("dl", results);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(getFolderTreeContentsListRecursively("dl/*", "", true), (Names{"dl/own.xml"}));
}

}  // namespace
