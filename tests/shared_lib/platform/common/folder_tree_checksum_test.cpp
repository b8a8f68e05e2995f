/*
 * Runs the folder tree checksum against real files in a scratch folder and compares it with a sum
 * worked out here from the reference checksum of each file. An answer can come from three stores,
 * a memory entry per tree, a cache file per tree and Checksum's own cache per file, so a test that
 * changes files first has to empty the stores it does not mean to test. File and folder times
 * decide whether a cache file may still answer, which is why trees are often set an hour back
 * before the first checksum. The fixture gives each test its own tree and cache folder and points
 * the process-wide cache path there.
 */
#include "platform/common/folder_tree_checksum.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "platform/common/path_util.h"
#include "support/crc_reference.h"
#include "support/test_support.h"
#include "util/checksum.h"
#include "util/conversion.h"

using namespace Shared::PlatformCommon;
using Shared::Util::Checksum;
using namespace KorvaneTest;
namespace fs = std::filesystem;

namespace {

// A small tech tree: XML data with comments and layout, models that the ".xml" filter leaves
// out, a ".svn" file and a nested faction.
const std::map<std::string, std::string> kTechTree = {
    {"forge.xml",
     "<?xml version=\"1.0\"?>\n<tech-tree>\n\t<description value=\"Forge\"/>\n"
     "<!-- balance pass 3 -->\n</tech-tree>\n"},
    {"attack_types/blade.xml", "<attack-type name=\"blade\" />"},
    {"factions/north/north.xml", "<faction>\r\n  <starting-units count=\"2\"/>\r\n</faction>"},
    {"factions/north/units/guard/guard.xml", "<unit><size value=\"1\"/></unit>"},
    {"factions/north/units/guard/models/guard.g3d", std::string("G3D\0\x01\x02", 6)},
    {"factions/south/south.xml", "<faction><!-- empty --></faction>"},
    {"readme.txt", "not data"},
    {"notes.svn", "version control"},
};

// Keys are paths relative to root. No caller creates the folders first, so this relies on
// writeFile making them. Files that are already in the tree but not in the map stay as they are.
void writeTree(const std::string &root, const std::map<std::string, std::string> &files) {
  for (const auto &file : files) writeFile(root + "/" + file.first, file.second);
}

// Sets the time of every file and folder of the tree (the root included).
void setTreeTime(const std::string &root, time_t moment) {
  // The two values are the access time and the modification time, both set to the same moment.
  struct utimbuf times = {moment, moment};
  // Has to run after the last write to the tree, because a write moves times to the present again.
  // An ASSERT that fails in here leaves only this helper, and the calling test goes on.
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(utime(entry.path().c_str(), &times), 0);
  }
  ASSERT_EQ(utime(root.c_str(), &times), 0);
}

// Moves one file's time without changing its content, so a test can change content and time
// independently.
void touch(const std::string &path, time_t moment) {
  struct utimbuf times = {moment, moment};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The tree checksum by definition, recomputed without the engine.
uint32_t referenceTreeSum(const std::string &root, const std::string &ext) {
  // Unsigned addition wraps at 32 bits and does not depend on order, so the directory iterator's
  // unspecified order cannot change the result.
  uint32_t total = 0;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    // An empty ext matches every path, so the ".svn" files need a check of their own. For
    // kTechTree, ".xml" selects five files and "" selects seven of the eight.
    if (!endsWith(path, ext) || endsWith(path, ".svn")) continue;
    // Only the bare file name goes into the checksum, not the folder, so the same file gives the
    // same amount wherever it lies in the tree.
    total += fileReferenceChecksum(entry.path().filename().string(), readFile(path));
  }
  return total;
}

// The three numbers of a cache file in their written order: valid until, checksum, time of
// writing. They are long long so that a checksum above 2147483647 stays positive when compared.
struct CacheFileFields {
  long long refresh = 0, crc = 0, written = 0;
};

// The whole content has to match, so a trailing newline or a missing field fails the expectation
// and leaves all three fields at 0. The content is held in a named string because the match
// results point into it.
CacheFileFields readCacheFile(const std::string &path) {
  const std::string content = readFile(path);
  std::smatch match;
  CacheFileFields fields;
  const bool matched = std::regex_match(content, match, std::regex("(\\d+),(\\d+),(\\d+)"));
  EXPECT_TRUE(matched) << "[" << content << "]";
  if (matched) {
    fields.refresh = std::stoll(match[1]);
    fields.crc = std::stoll(match[2]);
    fields.written = std::stoll(match[3]);
  }
  return fields;
}

// Isolates each test from the process-wide cache path and from checksums that earlier tests left
// in memory.
class FolderTreeChecksum : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The test's name is part of the path, so trees and cache keys of different tests never meet.
    // The trailing slash matters: tests append relative paths directly to base.
    base = scratchDir() + "tree_" + test + "/";
    cacheDir = base + "cache/";
    fs::create_directories(cacheDir);
    // The path is used as a plain prefix of the cache file names, so it has to end in a slash.
    setCRCCacheFilePath(cacheDir);
    Checksum::clearFileCache();
  }
  void TearDown() override {
    // The path is global to the process and would otherwise still point at this test's folder in
    // the next one.
    setCRCCacheFilePath("");
    Checksum::clearFileCache();
  }

  // What a later run of the program sees: no memory entry, the cache file as it was written.
  void forgetMemoryCaches(const std::string &path, const std::string &ext) {
    // The content has to be read before the clear, since clearing deletes the cache file together
    // with the memory entry. Writing it back changes the file's own time but not the write time
    // recorded inside it.
    const std::string file =
        getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(path, ext));
    const std::string content = readFile(file);
    clearFolderTreeContentsCheckSum(path, ext);
    // Nothing is put back when there was nothing to read, so a tree without a cache file does not
    // gain an empty one.
    if (!content.empty()) writeFile(file, content);
    // File checksums are remembered apart from the tree sums. Left in place, they could hide new
    // content from the next computation.
    Checksum::clearFileCache();
  }

  std::string base, cacheDir;
};

// Cache files outlive a run, so a change of key or file name makes the existing ones unreachable.
// The digit in the first part separates a single path (2) from a list of roots (1), and the second
// part joins the path and the extension with "_".
TEST_F(FolderTreeChecksum, CacheKeysAndFileNames) {
  EXPECT_EQ(getFolderTreeContentsCheckSumCacheKey("techs/x/*", ".xml"),
            std::make_pair(std::string("CRC_Cache_FileTree2"), std::string("techs/x/*_.xml")));
  EXPECT_EQ(getFolderTreeContentsCheckSumListCacheKey("techs/x/*", ""),
            std::make_pair(std::string("CRC_Cache_FileTreeList2"), std::string("techs/x/*_")));
  const std::vector<std::string> roots = {"data/techs", "user/techs"};
  const std::string listKey = "data/techs/x/*_.xml_user/techs/x/*_.xml_";
  EXPECT_EQ(getFolderTreeContentsCheckSumCacheKey(roots, "/x/*", ".xml"),
            std::make_pair(std::string("CRC_Cache_FileTree1"), listKey));
  EXPECT_EQ(getFolderTreeContentsCheckSumListCacheKey(roots, "/x/*", ".xml"),
            std::make_pair(std::string("CRC_Cache_FileTreeList1"), listKey));

  EXPECT_EQ(getCRCCacheFilePath(), cacheDir);
  EXPECT_EQ(
      getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey("techs/x/*", ".xml")),
      cacheDir + "CRC_CACHE_" +
          Shared::Util::formatUInt(crcReference("CRC_Cache_FileTree2techs/x/*_.xml")));
}

TEST_F(FolderTreeChecksum, TreeChecksumIsTheSumOfItsFileChecksums) {
  const std::string root = base + "techs/forge";
  writeTree(root, kTechTree);
  const uint32_t expectedXml = referenceTreeSum(root, ".xml");
  // Guards the comparisons below: two sums that are both 0 would agree without any file having
  // been read.
  EXPECT_NE(expectedXml, 0u);
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/*", ".xml", nullptr), expectedXml);
  // "*." lists the same entries as "*".
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/*.", ".xml", nullptr, true),
            expectedXml);
  // Every file but the ".svn" one, models included.
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/*", "", nullptr),
            referenceTreeSum(root, ""));
  // A faction alone.
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/factions/north/*", ".xml", nullptr),
            referenceTreeSum(root + "/factions/north", ".xml"));

  // Spread over two data folders: the files of both count, as one sum.
  const std::string userRoot = base + "user/techs/forge";
  // Neither of these files exists under the first root, so the joint result is a plain addition of
  // the two reference sums.
  writeTree(userRoot, {{"extra.xml", "<extra/>"}, {"factions/east/east.xml", "<faction/>"}});
  const uint32_t both = expectedXml + referenceTreeSum(userRoot, ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively({base + "techs", base + "user/techs"},
                                                     "/forge/*", ".xml", nullptr),
            both);

  // An outer accumulator collects the files instead of a result.
  Checksum outer;
  // The first call of this test already stored a result for the same pattern, yet the files must
  // still reach outer. The return value is 0 because the sum is left to the accumulator.
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/*", ".xml", &outer), 0u);
  EXPECT_EQ(outer.getFileListSum(), expectedXml);
}

// For XML the checksum has to depend on the data and not on layout, so players with differently
// formatted copies of the same data still agree.
TEST_F(FolderTreeChecksum, ReformattedXmlKeepsTheChecksum) {
  const std::string root = base + "techs/forge";
  writeTree(root, kTechTree);
  const uint32_t before = getFolderTreeContentsCheckSumRecursively(root + "/*", ".xml", nullptr);

  // Adds a comment, replaces the CRLF line ends and breaks up the whitespace inside a tag, while
  // element, attribute and value stay the same.
  writeFile(
      root + "/factions/north/north.xml",
      "<!-- reformatted -->\n<faction>\n\t<starting-units\n\t\tcount=\"2\"\n\t/>\n</faction>\n");
  // Without clearing both stores the old sum could simply be returned, and the equality would
  // prove nothing.
  clearFolderTreeContentsCheckSum(root + "/*", ".xml");
  Checksum::clearFileCache();
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(root + "/*", ".xml", nullptr), before);

  // The counterpart: a single changed attribute value, 2 to 3, must show, so the equality above
  // cannot come from ignoring the file.
  writeFile(root + "/factions/north/north.xml", "<faction><starting-units count=\"3\"/></faction>");
  clearFolderTreeContentsCheckSum(root + "/*", ".xml");
  Checksum::clearFileCache();
  EXPECT_NE(getFolderTreeContentsCheckSumRecursively(root + "/*", ".xml", nullptr), before);
}

TEST_F(FolderTreeChecksum, CacheFileAnswersALaterRunUntilTheTreeChanges) {
  const std::string root = base + "techs/forge";
  const std::string pattern = root + "/*";
  writeTree(root, kTechTree);
  // Files written just now would share a second with the cache file or come close to it. An hour's
  // distance makes the tree clearly older than the cache.
  const time_t longAgo = time(nullptr) - 3600;
  setTreeTime(root, longAgo);

  // The two clock readings enclose the computation, so the recorded write time can be checked
  // without knowing the exact second.
  const time_t before = time(nullptr);
  const uint32_t first = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  const time_t after = time(nullptr);
  EXPECT_EQ(first, referenceTreeSum(root, ".xml"));

  const std::string cacheFile =
      getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(pattern, ".xml"));
  ASSERT_TRUE(fs::exists(cacheFile));
  CacheFileFields fields = readCacheFile(cacheFile);
  EXPECT_EQ(fields.crc, first);
  EXPECT_GE(fields.written, before);
  EXPECT_LE(fields.written, after);
  // The validity is a whole number of days from 1 to 14. Written at 1000 and valid until 260200,
  // the difference of 259200 gives 3 days with remainder 0, while a difference of 90000 would
  // leave 3600 and fail.
  const long long days = (fields.refresh - fields.written) / 86400;
  EXPECT_EQ((fields.refresh - fields.written) % 86400, 0);
  EXPECT_GE(days, 1);
  EXPECT_LE(days, 14);

  // A later run: new content under the old file times. Any file read would now give another
  // sum, so the old one can only come from the cache file.
  const std::string guard = root + "/factions/north/units/guard/guard.xml";
  writeFile(guard, "<unit><size value=\"7\"/></unit>");
  // Has to follow the write, which sets the file's time to the present.
  touch(guard, longAgo);
  forgetMemoryCaches(pattern, ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), first);

  // Touching the file: the next run computes again and rewrites the cache file.
  touch(guard, time(nullptr));
  forgetMemoryCaches(pattern, ".xml");
  const uint32_t second = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  EXPECT_EQ(second, referenceTreeSum(root, ".xml"));
  EXPECT_NE(second, first);
  // Checks the stored number as well as the returned one, so the run after this one would not fall
  // back to the old sum.
  EXPECT_EQ(readCacheFile(cacheFile).crc, second);
}

TEST_F(FolderTreeChecksum, FutureDatedCacheFileIsComputedAgain) {
  const std::string root = base + "techs/forge";
  const std::string pattern = root + "/*";
  writeTree(root, kTechTree);
  setTreeTime(root, time(nullptr) - 3600);
  const uint32_t first = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  const std::string cacheFile =
      getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(pattern, ".xml"));

  // The cache file claims a write time a day ahead: every change made until then would look
  // older than it. A change made now must still be noticed by a later run.
  const time_t now = time(nullptr);
  // The end of validity is two days ahead, later than the write time and well within the 14-day
  // limit, so the write time in the future is the only reason to reject this content.
  const std::string futureDated = std::to_string(now + 2 * 86400) + "," + std::to_string(first) +
                                  "," + std::to_string(now + 86400);
  const std::string guard = root + "/factions/north/units/guard/guard.xml";
  writeFile(guard, "<unit><size value=\"7\"/></unit>");
  // Puts the genuine cache file back, so the forged content has to be written after it and not
  // before.
  forgetMemoryCaches(pattern, ".xml");
  writeFile(cacheFile, futureDated);
  const uint32_t second = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  EXPECT_EQ(second, referenceTreeSum(root, ".xml"));
  EXPECT_NE(second, first);
  const CacheFileFields rewritten = readCacheFile(cacheFile);
  EXPECT_EQ(rewritten.crc, second);
  // The forged time must be gone too. If it survived, changes of the next day would still look
  // older than the cache.
  EXPECT_LE(rewritten.written, time(nullptr));
}

TEST_F(FolderTreeChecksum, ClearAfterAnInPlaceReplacementWithOldTimesGivesTheNewSum) {
  // A download that unpacks over a tree and restores the archive's old file times changes no
  // time the cache could notice; the download code clears the tree's entries afterwards.
  const std::string root = base + "techs/forge";
  const std::string pattern = root + "/*";
  writeTree(root, kTechTree);
  const time_t archiveTime = time(nullptr) - 7 * 86400;
  setTreeTime(root, archiveTime);
  const uint32_t before = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);

  // Both files are overwritten under their old names, so neither the set of files nor, after the
  // next reset, their times tell the trees apart.
  writeFile(root + "/forge.xml", "<tech-tree version=\"2\"/>");
  writeFile(root + "/attack_types/blade.xml", "<attack-type name=\"sharper blade\"/>");
  // Repeated because the two writes above moved times to the present.
  setTreeTime(root, archiveTime);
  clearFolderTreeContentsCheckSum(pattern, ".xml");
  Checksum::clearFileCache();
  const uint32_t after = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  EXPECT_EQ(after, referenceTreeSum(root, ".xml"));
  EXPECT_NE(after, before);
  // A later run reads the rewritten cache file, which holds the new sum.
  forgetMemoryCaches(pattern, ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), after);
}

// A removed file leaves no newer file behind, so the change can only show in the time of the
// folder that held it.
TEST_F(FolderTreeChecksum, AddedOrRemovedFilesMakeALaterRunCompute) {
  const std::string root = base + "techs/forge";
  const std::string pattern = root + "/*";
  writeTree(root, kTechTree);
  struct Step {
    const char *what;
    std::function<void()> change;
  } steps[] = {
      {"file added", [&] { writeFile(root + "/factions/south/new.xml", "<new/>"); }},
      {"file removed", [&] { fs::remove(root + "/attack_types/blade.xml"); }},
      {"folder removed", [&] { fs::remove_all(root + "/factions/south"); }},
  };
  // The steps build on each other. After the third, only forge.xml, north.xml and guard.xml are
  // left of the XML files, because its folder also held the file that the first step added.
  for (const Step &step : steps) {
    // Ages the tree again in each round, so only the change of the current step is recent.
    setTreeTime(root, time(nullptr) - 3600);
    // The forced run replaces the entries of the round before and writes a cache file that matches
    // the tree just before the change.
    getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr, true);
    step.change();
    forgetMemoryCaches(pattern, ".xml");
    EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr),
              referenceTreeSum(root, ".xml"))
        << step.what;
  }
}

TEST_F(FolderTreeChecksum, MemoryEntryAnswersUntilClearedOrForced) {
  const std::string root = base + "techs/forge";
  const std::string pattern = root + "/*";
  writeTree(root, kTechTree);
  const uint32_t first = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr);
  const std::string cacheFile =
      getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(pattern, ".xml"));

  writeFile(root + "/forge.xml", "<tech-tree changed=\"1\"/>");
  // Empties only the store per file, so the old sum expected next has to come from the memory
  // entry of the tree. That entry does not look at file times.
  Checksum::clearFileCache();
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), first);

  const uint32_t forced = getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr, true);
  EXPECT_EQ(forced, referenceTreeSum(root, ".xml"));
  EXPECT_NE(forced, first);
  // A forced result replaces the memory entry and, as the next check shows, the cache file. It is
  // not a one-time answer.
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), forced);
  EXPECT_EQ(readCacheFile(cacheFile).crc, forced);

  clearFolderTreeContentsCheckSum(pattern, ".xml");
  // Clearing removes the cache file as well as the memory entry, so a later run cannot bring the
  // old sum back.
  EXPECT_FALSE(fs::exists(cacheFile));
  writeFile(root + "/forge.xml", "<tech-tree changed=\"2\"/>");
  Checksum::clearFileCache();
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr),
            referenceTreeSum(root, ".xml"));
}

// A folder that does not exist is an ordinary tree without files: its sum of 0 is cached like any
// other and must not keep answering once the folder appears.
TEST_F(FolderTreeChecksum, MissingFolderIsZeroAndStored) {
  const std::string pattern = base + "techs/none/*";
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), 0u);
  const std::string cacheFile =
      getFormattedCRCCacheFileName(getFolderTreeContentsCheckSumCacheKey(pattern, ".xml"));
  EXPECT_EQ(readCacheFile(cacheFile).crc, 0);
  // The tree appearing later is noticed by a later run through its parent folder's time.
  fs::create_directories(base + "techs");
  struct utimbuf old = {time(nullptr) - 3600, time(nullptr) - 3600};
  utime((base + "techs").c_str(), &old);
  // Forced, so that the stored 0 is written anew now that the parent folder exists with an old
  // time.
  getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr, true);
  forgetMemoryCaches(pattern, ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr), 0u);
  // Creating "none" inside "techs" moves the time of "techs" to the present, which is what makes
  // the stored 0 outdated.
  writeFile(base + "techs/none/none.xml", "<none/>");
  forgetMemoryCaches(pattern, ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr),
            fileReferenceChecksum("none.xml", "<none/>"));
}

// Checks the reading of single cache files. The write time is reported even when the file is
// rejected, and the checksum is handed out only when it is accepted.
TEST_F(FolderTreeChecksum, CacheFileValidity) {
  const long long now = time(nullptr);
  const std::string future = std::to_string(now + 86400), past = std::to_string(now - 10);
  // A row holds the file's content and what the reader must make of it. For invalid rows value is
  // only a placeholder, since the loop then expects the caller's variable to be unchanged.
  struct Case {
    std::string content;
    bool valid;
    uint32_t value;
    long long written;
  } cases[] = {
      {future + ",123,456", true, 123, 456},
      {future + ",4294967295,456", true, 4294967295u, 456},
      {future + ",123", true, 123, 0},  // no write time
      {future + ",123\n", true, 123, 0},
      {future + ",123,456\ntrailing", true, 123, 456},
      {past + ",123,456", false, 0, 456},
      {"abc,123,456", false, 0, 456},
      {"0,123,456", false, 0, 456},
      {"-5,123,456", false, 0, 456},
      {future + ",x,456", false, 0, 456},           // a checksum that does not read
      {future + ",4294967296,456", false, 0, 456},  // nor one beyond 32 bits
      {future + ",,456", false, 0, 456},
      {"000000000000000000001" + future + ",1,2", false, 0, 2},  // a field over 20 characters
      {future, false, 0, 0},
      {"", false, 0, 0},
      // Written in the future (a clock jump, damage), or valid for longer than any file written
      // here: neither is trusted.
      {future + ",123," + std::to_string(now + 3600), false, 0, now + 3600},
      {std::to_string(now + 14 * 86400 - 60) + ",123,456", true, 123, 456},
      {std::to_string(now + 14 * 86400 + 3600) + ",123,456", false, 0, 456},
      {"9223372036854775807,123,456", false, 0, 456},
  };
  // Numbers the case files and afterwards gives their count, which the check for leftover files
  // uses.
  int index = 0;
  for (const Case &c : cases) {
    const std::string file =
        writeFile(cacheDir + "CRC_CACHE_case" + std::to_string(index++), c.content);
    // A start value that no row has as its checksum, so an overwrite by a rejected file would
    // show.
    uint32_t value = 77;
    const std::pair<bool, time_t> result = hasCachedFileCRCValue(file, value);
    EXPECT_EQ(result.first, c.valid) << c.content;
    EXPECT_EQ(result.second, c.written) << c.content;
    EXPECT_EQ(value, c.valid ? c.value : 77u) << c.content;
  }
  uint32_t value = 77;
  // A file that does not exist is simply not valid, the same as a damaged one.
  EXPECT_FALSE(hasCachedFileCRCValue(cacheDir + "CRC_CACHE_absent", value).first);

  // A written file is read back as valid with its write time.
  const time_t before = time(nullptr);
  // This value needs the 32nd bit, so it also shows that the checksum is written and read as an
  // unsigned number.
  writeCachedFileCRCValue(cacheDir + "CRC_CACHE_written", 0xDEADBEEFu);
  const std::pair<bool, time_t> result =
      hasCachedFileCRCValue(cacheDir + "CRC_CACHE_written", value);
  EXPECT_TRUE(result.first);
  EXPECT_EQ(value, 0xDEADBEEFu);
  EXPECT_GE(result.second, before);
  // No temporary file stays behind.
  int files = 0;
  for (const auto &entry : fs::directory_iterator(cacheDir)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos);
    ++files;
  }
  // The 19 case files and the one written above make 20; the absent one was only asked for and
  // must not have been created.
  EXPECT_EQ(files, index + 1);

  // A cache folder that cannot be written leaves the checksum itself unaffected.
  setCRCCacheFilePath(base + "no/such/folder/");
  // The cache path now names a folder that does not exist, while the tree itself lies in a normal
  // one.
  writeFile(base + "techs/t/t.xml", "<t/>");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(base + "techs/t/*", ".xml", nullptr),
            fileReferenceChecksum("t.xml", "<t/>"));
  // A failed cache write must not create the folders of the configured path either.
  EXPECT_FALSE(fs::exists(base + "no"));
}

// Covers the query that tells when the result for a list of roots was last computed. It gives 0 as
// long as no valid cache file exists for exactly these roots, pattern and extension.
TEST_F(FolderTreeChecksum, LastGeneratedIsTheWriteTimeOfAValidListCacheFile) {
  // The second root is never created, so this also covers a list in which one root is missing.
  const std::vector<std::string> roots = {base + "techs", base + "user/techs"};
  writeTree(base + "techs/forge", kTechTree);
  setTreeTime(base + "techs", time(nullptr) - 3600);
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursivelyLastGenerated(roots, "/forge/*", ".xml"), 0);
  const time_t before = time(nullptr);
  getFolderTreeContentsCheckSumRecursively(roots, "/forge/*", ".xml", nullptr);
  const time_t generated =
      getFolderTreeContentsCheckSumRecursivelyLastGenerated(roots, "/forge/*", ".xml");
  EXPECT_GE(generated, before);
  EXPECT_LE(generated, time(nullptr));
  // Clearing the list deletes its cache file.
  clearFolderTreeContentsCheckSum(roots, "/forge/*", ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursivelyLastGenerated(roots, "/forge/*", ".xml"), 0);
}

// The list form returns path and checksum pairs instead of a sum, so here the order counts too.
TEST_F(FolderTreeChecksum, FileListsInScanOrder) {
  const std::string root = base + "list";
  writeTree(root, {{"sub/b.xml", "<b/>"}, {"a.xml", "<a> </a>"}, {"c.txt", "c"}});
  const FileChecksumList expected = {{root + "/a.xml", fileReferenceChecksum("a.xml", "<a> </a>")},
                                     {root + "/sub/b.xml", fileReferenceChecksum("b.xml", "<b/>")}};
  EXPECT_EQ(getFolderTreeContentsCheckSumListRecursively(root + "/*", ".xml", nullptr), expected);

  // Cached in memory until cleared.
  writeFile(root + "/d.xml", "<d/>");
  // The added file is not seen yet, as the stored list answers without a scan.
  EXPECT_EQ(getFolderTreeContentsCheckSumListRecursively(root + "/*", ".xml", nullptr), expected);
  clearFolderTreeContentsCheckSumList(root + "/*", ".xml");
  // Now a.xml, d.xml and sub/b.xml; c.txt is still left out by the extension.
  EXPECT_EQ(getFolderTreeContentsCheckSumListRecursively(root + "/*", ".xml", nullptr).size(), 3u);

  // Over several folders, folder after folder.
  writeTree(base + "user/list", {{"e.xml", "<e/>"}});
  // Root and pattern are joined as they are, so here the roots bring the slash and the pattern
  // starts without one.
  const FileChecksumList both = getFolderTreeContentsCheckSumListRecursively(
      {base, base + "user/"}, "list/*", ".xml", nullptr);
  // Stops the test on a wrong size, since front() and back() need a list that is not empty.
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both.front().first, base + "list/a.xml");
  EXPECT_EQ(both.back(),
            std::make_pair(base + "user/list/e.xml", fileReferenceChecksum("e.xml", "<e/>")));
}

// Several threads ask for the same trees at once, some forced and some not, so they compete for
// the memory entries and the cache files. Whichever finishes last, each tree must end up with its
// one correct sum.
TEST_F(FolderTreeChecksum, ConcurrentTreesAgreeWithTheDefinition) {
  std::vector<std::string> roots;
  for (int t = 0; t < 3; ++t) {
    roots.push_back(base + "techs/t" + std::to_string(t));
    std::map<std::string, std::string> files = kTechTree;
    // The lengths 0, 1000 and 2000 and the different file names give each tree its own sum, so a
    // result stored under the wrong key would show. The first of these files is empty.
    files["factions/north/units/u" + std::to_string(t) + ".xml"] = std::string(1000 * t, 'x');
    writeTree(roots.back(), files);
  }
  // Sized before the threads start, so each thread writes its own element without a lock and the
  // vector never reallocates.
  std::vector<uint32_t> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is copied because the loop changes it while threads run. Threads 0, 3 and 6 share
    // the first tree, 1, 4 and 7 the second, 2 and 5 the third; even indices force, so each tree
    // gets both kinds of call.
    threads.emplace_back([&, i] {
      results[i] = getFolderTreeContentsCheckSumRecursively(roots[i % roots.size()] + "/*", ".xml",
                                                            nullptr, i % 2 == 0);
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string root = roots[i % roots.size()];
    EXPECT_EQ(results[i], referenceTreeSum(root, ".xml")) << root;
    // The strict format check also shows that competing writers left one complete cache file and
    // not a mixture.
    EXPECT_EQ(readCacheFile(getFormattedCRCCacheFileName(
                                getFolderTreeContentsCheckSumCacheKey(root + "/*", ".xml")))
                  .crc,
              results[i]);
  }
}

}  // namespace
