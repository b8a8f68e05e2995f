/*
 * Exercises creating, removing, renaming, copying and rewriting files and folders on a real file
 * system, mostly under relative paths with different names in each test. Beyond the plain results,
 * the tests look at what must survive: link targets, files outside a removed tree, a destination
 * whose source is missing, and the old content when a rewrite fails. Failures show up in three
 * ways, as exceptions turned into text by errorOf, as false results, or as lines on standard
 * output that the tests capture.
 */
#include "platform/common/folder_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "support/test_support.h"

namespace {
using namespace Shared::PlatformCommon;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;

using KorvaneTest::errorOf;

// Uses lstat, so a link counts as present even when its target is gone. A check that followed
// links could not tell a deleted link from a dangling one.
bool exists(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(FolderOperationsTest, CreateDirectoryPathsMakesEveryFolderAlongThePath) {
  createDirectoryPaths("x/y/z/");
  EXPECT_TRUE(isDirectory("x"));
  EXPECT_TRUE(isDirectory("x/y"));
  EXPECT_TRUE(isDirectory("x/y/z"));
  // Repeating the call on folders that already exist must neither fail nor remove them.
  createDirectoryPaths("x/y/z/");
  EXPECT_TRUE(isDirectory("x/y/z"));

  // Without a closing slash the last part is still a folder to make, not a file name to leave off.
  createDirectoryPaths("p/q/r");
  EXPECT_TRUE(isDirectory("p/q/r"));

  // Each added name has 22 characters, far below the usual limit of 255 for one name, so only the
  // total length, at least 400, is put to the test.
  std::string longPath = KorvaneTest::scratchDir();
  while (longPath.size() < 400) longPath += "segment-of-a-long-path/";
  createDirectoryPaths(longPath);
  EXPECT_TRUE(isDirectory(longPath));
}

TEST(FolderOperationsTest, RemoveFolderDeletesTheWholeTree) {
  writeFile("tree/one.txt", "1");
  writeFile("tree/a/two.txt", "2");
  writeFile("tree/a/b/three.txt", "3");
  writeFile("tree/a/b/c/four", "4");
  mkdir("tree/empty", 0755);
  removeFolder("tree");
  EXPECT_FALSE(exists("tree"));

  writeFile("tree2/a/b/x", "");
  removeFolder("tree2/");
  EXPECT_FALSE(exists("tree2"));

  // Removing something absent is quietly accepted, so callers need no check beforehand.
  removeFolder("never-there");
  EXPECT_FALSE(exists("never-there"));
}

TEST(FolderOperationsTest, RemoveFolderLeavesWhatLinksPointAt) {
  writeFile("keep/precious.txt", "mine");
  writeFile("keep/sub/also.txt", "mine too");
  writeFile("download/map.kvq", "content");
  writeFile("download/inner/data.xml", "content");
  // Link targets are resolved from the folder holding the link: two levels up from
  // "download/inner" lies "keep". The third link points to "download" itself and would trap a
  // removal that followed it.
  ASSERT_EQ(symlink("../../keep", "download/inner/to-folder"), 0);
  ASSERT_EQ(symlink("../keep/precious.txt", "download/to-file"), 0);
  ASSERT_EQ(symlink("..", "download/inner/loop"), 0);

  removeFolder("download");
  EXPECT_FALSE(exists("download"));
  EXPECT_EQ(readFile("keep/precious.txt"), "mine");
  EXPECT_EQ(readFile("keep/sub/also.txt"), "mine too");

  ASSERT_EQ(symlink("keep", "keep-link"), 0);
  // With a closing slash the system resolves the link to the folder behind it, so the slash has to
  // be dropped before the entry is examined. The link goes and "keep" stays whole.
  removeFolder("keep-link/");
  EXPECT_FALSE(exists("keep-link"));
  EXPECT_EQ(readFile("keep/precious.txt"), "mine");
}

TEST(FolderOperationsTest, RemoveFolderKeepsFoldersHoldingHiddenEntries) {
  writeFile("hid/visible.txt", "");
  writeFile("hid/sub/.hidden", "");
  writeFile("hid/sub/shown", "");
  testing::internal::CaptureStdout();
  // Hidden entries are not deleted, so "sub" is not empty when its turn comes and has to stay. Its
  // visible neighbours are removed all the same.
  removeFolder("hid");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(exists("hid/visible.txt"));
  EXPECT_FALSE(exists("hid/sub/shown"));
  EXPECT_TRUE(exists("hid/sub/.hidden"));
  // The message names the folder that stayed first, then the one the caller passed in.
  EXPECT_NE(out.find("CANNOT REMOVE FOLDER [hid/sub] in [hid]"), std::string::npos) << out;
}

TEST(FolderOperationsTest, RemoveFolderReportsEachLeftoverOnceInOnePass) {
  // A leftover at the bottom of a deep chain keeps every folder above it. Retrying each failed
  // folder as a tree of its own would cost 2^22 refusals here.
  constexpr int depth = 22;
  // Both names belong to kinds that removal leaves alone, so each blocks the folder chain from the
  // bottom.
  for (const char *leftover : {".hidden", "back\\slash"}) {
    SCOPED_TRACE(leftover);
    std::string folder = "chain";
    std::vector<std::string> chain;
    // Builds chain/d1/d2 and so on down to d22, with an ordinary file at each level to show that
    // removal still cleans every folder it cannot delete.
    for (int level = 1; level <= depth; ++level) {
      folder += "/d" + std::to_string(level);
      chain.push_back(folder);
      writeFile(folder + "/file", "x");
    }
    writeFile(folder + "/" + leftover, "");

    testing::internal::CaptureStdout();
    removeFolder("chain");
    const std::string out = testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    for (std::size_t at = out.find("CANNOT REMOVE FOLDER"); at != std::string::npos;
         at = out.find("CANNOT REMOVE FOLDER", at + 1)) {
      ++lines;
    }
    // One line for each of the 22 nested folders. "chain" itself stays too, but gets no such line.
    EXPECT_EQ(lines, chain.size()) << out;
    for (const std::string &kept : chain) {
      const std::string line = "CANNOT REMOVE FOLDER [" + kept + "] in [chain]\n";
      // Equal first and last positions mean the line occurs at most once, and the next check adds
      // that it occurs at all. The bracket after the path keeps "chain/d1" from matching the line
      // for "chain/d1/d2".
      EXPECT_EQ(out.find(line), out.rfind(line)) << kept;
      EXPECT_NE(out.find(line), std::string::npos) << kept;
      EXPECT_FALSE(exists(kept + "/file"));
    }
    EXPECT_TRUE(exists(folder + "/" + leftover));

    // Deletes the obstacle by its real name, so the second pass must succeed without output and
    // leave no tree behind for the next kind of leftover.
    ASSERT_EQ(std::remove((folder + "/" + leftover).c_str()), 0);
    testing::internal::CaptureStdout();
    removeFolder("chain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(exists("chain"));
  }
}

TEST(FolderOperationsTest, RemoveFolderNeverReachesOutsideThroughBackslashNames) {
  // As program paths "dl/x\..\..\empty-outside" and its kin lie outside "dl".
  mkdir("empty-outside", 0755);
  // The three baits differ in how they could be lost: an empty folder to a plain folder removal, a
  // full one to a recursive removal, a link to a file deletion.
  writeFile("full-outside/keep.txt", "mine");
  ASSERT_EQ(symlink("full-outside", "link-outside"), 0);
  // These are ordinary files inside "dl" whose names merely contain backslashes.
  writeFile("dl/x\\..\\..\\empty-outside", "");
  writeFile("dl/x\\..\\..\\full-outside", "");
  writeFile("dl/x\\..\\..\\link-outside", "");
  writeFile("dl/plain.txt", "");

  // Captured only to keep the messages out of the test log; this test makes no claim about them.
  testing::internal::CaptureStdout();
  removeFolder("dl");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isDirectory("empty-outside"));
  EXPECT_EQ(readFile("full-outside/keep.txt"), "mine");
  EXPECT_TRUE(exists("link-outside"));
  EXPECT_FALSE(exists("dl/plain.txt"));
}

TEST(FolderOperationsTest, RemoveAndRenameSingleFiles) {
  writeFile("single.txt", "s");
  EXPECT_TRUE(renameFile("single.txt", "renamed.txt"));
  EXPECT_EQ(readFile("renamed.txt"), "s");
  // The source has already moved away, so the call reports false rather than throwing.
  EXPECT_FALSE(renameFile("single.txt", "other.txt"));
  EXPECT_TRUE(removeFile("renamed.txt"));
  EXPECT_FALSE(removeFile("renamed.txt"));
  mkdir("a-folder", 0755);
  // Only files can be removed this way; even an empty folder is refused.
  EXPECT_FALSE(removeFile("a-folder"));
}

TEST(FolderOperationsTest, CopyFileCopiesEveryByte) {
  std::string bytes;
  // The size is 3145728 + 17 bytes, so copying in blocks of a power of two larger than 16 ends
  // with a partial block. As 7 is odd, the values run through all 256 bytes, zero included, which
  // a text-based copy would get wrong.
  for (int i = 0; i < (3 << 20) + 17; ++i) bytes += static_cast<char>((i * 7) & 0xFF);
  writeFile("copy/big.bin", bytes);
  copyFile("copy/big.bin", "copy/big-copy.bin");
  EXPECT_EQ(readFile("copy/big-copy.bin"), bytes);

  writeFile("copy/empty", "");
  writeFile("copy/overwritten", "old content");
  // Nothing is written here, so the old content disappears only if the destination is truncated.
  copyFile("copy/empty", "copy/overwritten");
  EXPECT_TRUE(fileExists("copy/overwritten"));
  EXPECT_EQ(readFile("copy/overwritten"), "");

  // Both spellings mean the same file. Opening the destination for writing first would empty the
  // source before it is read.
  copyFile("copy/big.bin", "copy/./big.bin");
  EXPECT_EQ(readFile("copy/big.bin"), bytes);
}

TEST(FolderOperationsTest, CopyFileChecksTheSourceBeforeTouchingTheDestination) {
  writeFile("copy2/dest", "keep me");
  // The source must be opened before the destination is truncated or created; the other order
  // would lose "keep me" or leave an empty "copy2/new".
  const std::string missing = errorOf([] { copyFile("copy2/missing", "copy2/dest"); });
  EXPECT_EQ(missing.rfind("cannot open input file [copy2/missing]", 0), 0u) << missing;
  EXPECT_EQ(readFile("copy2/dest"), "keep me");
  EXPECT_FALSE(errorOf([] { copyFile("copy2/missing", "copy2/new"); }) == "(no error)");
  EXPECT_FALSE(exists("copy2/new"));

  // On Linux a folder can be opened for reading and fails only at the first read, so it has to be
  // turned down as input explicitly.
  const std::string folder = errorOf([] { copyFile("copy2", "copy2/x"); });
  EXPECT_EQ(folder.rfind("cannot open input file [copy2]", 0), 0u) << folder;

  const std::string output = errorOf([] { copyFile("copy2/dest", "copy2/no/such/dir"); });
  EXPECT_EQ(output.rfind("cannot open output file [copy2/no/such/dir]", 0), 0u) << output;
}

TEST(FolderOperationsTest, ReplaceTextInFileTable) {
  struct Case {
    const char *name;
    std::string content;
    std::string find, with;
    bool simulate;
    bool found;
    std::string result;
  };
  // The match starts at offset 4095, so a reader taking 4096 bytes at a time would get "$" in one
  // piece and "TARGET" in the next and miss it.
  const std::string longLine = std::string(4095, 'x') + "$TARGET" + std::string(5000, 'y');
  // A simulation reports the match but writes nothing. An empty search text counts as not found,
  // though it would fit at every position. When the replacement holds the search text, scanning
  // goes on behind the inserted part: "aa" gives "aaaa" and the search ends.
  const std::vector<Case> cases = {
      {"several per line", "a=$X $X\nb=$X\n", "$X", "1", false, true, "a=1 1\nb=1\n"},
      {"no final line end", "x $X", "$X", "long value", false, true, "x long value"},
      {"simulation", "a=$X\n", "$X", "1", true, true, "a=$X\n"},
      {"not found", "a=b\n", "$X", "1", false, false, "a=b\n"},
      {"empty find", "a=b\n", "", "1", false, false, "a=b\n"},
      {"replacement holds the text", "aa\n", "a", "aa", false, true, "aaaa\n"},
      {"match across the old piece limit", longLine + "\n", "$TARGET", "T", false, true,
       std::string(4095, 'x') + "T" + std::string(5000, 'y') + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile("replace/file.ini", c.content);
    EXPECT_EQ(replaceTextInFile(path, c.find, c.with, c.simulate), c.found);
    EXPECT_EQ(readFile(path), c.result);
    // The temporary neighbour must be gone in every case, also when nothing was found or changed.
    EXPECT_FALSE(exists(path + "_tmp"));
  }
}

TEST(FolderOperationsTest, ReplaceTextInFileErrorsChangeNothing) {
  const std::string missing =
      errorOf([] { replaceTextInFile("replace2/missing.ini", "a", "b", false); });
  EXPECT_EQ(missing.rfind("cannot open input file [replace2/missing.ini]", 0), 0u) << missing;
  EXPECT_FALSE(exists("replace2/missing.ini_tmp"));

  writeFile("replace2/file.ini", "a=1\n");
  // A folder under the temporary name makes opening it for writing fail, which must happen before
  // the original is touched.
  mkdir("replace2/file.ini_tmp", 0755);
  const std::string output =
      errorOf([] { replaceTextInFile("replace2/file.ini", "1", "2", false); });
  EXPECT_EQ(output.rfind("cannot open output file [replace2/file.ini_tmp]", 0), 0u) << output;
  EXPECT_EQ(readFile("replace2/file.ini"), "a=1\n");
}

TEST(FolderOperationsTest, ReplaceTextInFileNeverWritesThroughALeftoverTemporaryName) {
  writeFile("outside.txt", "mine");
  writeFile("replace3/file.ini", "a=1\n");
  ASSERT_EQ(symlink("../outside.txt", "replace3/file.ini_tmp"), 0);
  writeFile("hard/file.ini", "a=1\n");
  // A hard link shares the file's data, so truncating the temporary name would empty "outside.txt"
  // just as writing through the symbolic link would.
  ASSERT_EQ(link("outside.txt", "hard/file.ini_tmp"), 0);

  for (const std::string path : {"replace3/file.ini", "hard/file.ini"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(replaceTextInFile(path, "1", "2", false));
    EXPECT_EQ(readFile("outside.txt"), "mine");
    // lstat looks at the entry itself: had the leftover link been renamed into place, the path
    // would now be a link and not a regular file.
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readFile(path), "a=2\n");
  }
}

TEST(FolderOperationsTest, ReplaceFileContentSwapsWholeFilesAndKeepsTheOldOneOnFailure) {
  const std::string folder = KorvaneTest::scratchDir() + "replace-whole/";
  const std::string path = writeFile(folder + "settings.ini", "old");
  // Differs from the 0644 a new file usually gets, so a replacement that did not carry the mode
  // over would be noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // Starts as a failure, so the later check proves that success resets it to none.
  FileReplaceFailure failure = FileReplaceFailure::write;
  ASSERT_TRUE(replaceFileContent(path, "new content", &failure));
  EXPECT_EQ(failure, FileReplaceFailure::none);
  EXPECT_EQ(readFile(path), "new content");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its permissions";

  std::string reason;
  // The new content cannot even be started in a folder that does not exist, hence the create stage
  // and a reason text.
  EXPECT_FALSE(replaceFileContent(folder + "missing/x.ini", "x", &failure, &reason));
  EXPECT_EQ(failure, FileReplaceFailure::create);
  EXPECT_FALSE(reason.empty());

  // A folder in the file's place cannot be replaced: nothing is left beside it.
  const std::string blocked = folder + "blocked";
  createDirectoryPaths(blocked + "/inside");
  // Here the new content can be written, and only the final step of putting it in place fails.
  EXPECT_FALSE(replaceFileContent(blocked, "x", &failure));
  EXPECT_EQ(failure, FileReplaceFailure::replace);
  std::size_t entries = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++entries;
  }
  // A temporary file left behind would make three, and so would a "missing" folder created by the
  // earlier call.
  EXPECT_EQ(entries, 2u) << "only settings.ini and the blocked folder remain";
}

TEST(FolderOperationsTest, ReadWholeFile) {
  writeFile("whole/text", "line 1\nline 2\n");
  EXPECT_EQ(readWholeFile("whole/text"), "line 1\nline 2\n");
  // The length 12 is given explicitly (6 + 1 + 5), because a string built from the bare literal
  // would already end at the zero byte. Reading stops there too, so this function suits text and
  // not binary data.
  writeFile("whole/zero", std::string("before\0after", 12));
  EXPECT_EQ(readWholeFile("whole/zero"), "before");
  writeFile("whole/empty", "");
  EXPECT_EQ(readWholeFile("whole/empty"), "");
  const std::string missing = errorOf([] { readWholeFile("whole/missing"); });
  EXPECT_EQ(missing.rfind("Can not open file: [whole/missing]", 0), 0u) << missing;
}

}  // namespace
