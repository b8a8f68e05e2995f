// A received file replaces its target only whole and checked: every way it can go wrong leaves
// the old file and no temporary file behind.
#include "network/received_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/checksum.h"

namespace {

using Shared::Util::Checksum;
using Vrell::Game::ReceivedFile;

// The names in a folder, to see that nothing is left beside the target.
std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// What the host would announce for a file of this name and content: the checksum of the same
// bytes under the same name elsewhere.
uint32_t hostChecksum(const std::string &name, const std::string &content) {
  const std::string path = KorvaneTest::writeFile("host/" + name, content);
  Checksum checksum;
  checksum.addFile(path);
  return checksum.getSum();
}

// Blanks and a comment, which the checksum of an XML file leaves out: the temporary file's name
// does not end in ".xml", so only a check under the target's name can pass.
const std::string xmlContent = "<tech>\n  <!-- notes -->\n  <unit name=\"a\"/>\n</tech>\n";

TEST(ReceivedFile, CheckedBytesReplaceTheTargetAndItsCachedChecksum) {
  // The cache is the process's: a run before this one may have left the new file's sum under
  // the target's path.
  Checksum::clearFileCache();
  const std::string target = "received/techs/t/t.xml";
  KorvaneTest::writeFile(target, "<old/>");
  Checksum before;
  before.addFile(target);
  const uint32_t oldSum = before.getSum();
  const uint32_t expected = hostChecksum("techs/t/t.xml", xmlContent);
  ASSERT_NE(oldSum, expected);
  {
    ReceivedFile file(target);
    EXPECT_EQ(KorvaneTest::readFile(target), "<old/>");
    file.write(xmlContent.data(), 10);
    file.write(xmlContent.data() + 10, xmlContent.size() - 10);
    file.commit(xmlContent.size(), expected);
  }
  EXPECT_EQ(KorvaneTest::readFile(target), xmlContent);
  EXPECT_EQ(namesIn("received/techs/t"), std::vector<std::string>{"t.xml"});
  Checksum after;
  after.addFile(target);
  EXPECT_EQ(after.getSum(), expected);
}

TEST(ReceivedFile, CreatesTheFoldersOfANewTargetAndKeepsItsMode) {
  const std::string content(700, 'x');
  {
    ReceivedFile file("fresh/deep/folder/a.bin");
    file.write(content.data(), content.size());
    file.commit(content.size(), hostChecksum("fresh/deep/folder/a.bin", content));
  }
  EXPECT_EQ(KorvaneTest::readFile("fresh/deep/folder/a.bin"), content);
  struct stat status;
  ASSERT_EQ(::stat("fresh/deep/folder/a.bin", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// Far more than one piece of what is gathered before a write, in the blocks of a transfer: the
// bytes reach the disc in order and once, and the checksum taken on the way is the host's.
TEST(ReceivedFile, AFileOfManyBlocksArrivesWhole) {
  std::string content(300 * 1024 + 188, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 253);
  {
    ReceivedFile file("large/a.bin");
    for (std::size_t at = 0; at < content.size(); at += 512) {
      file.write(content.data() + at, std::min<std::size_t>(512, content.size() - at));
    }
    EXPECT_EQ(file.getBytesWritten(), content.size());
    file.commit(content.size(), hostChecksum("large/a.bin", content));
  }
  EXPECT_EQ(KorvaneTest::readFile("large/a.bin"), content);
}

TEST(ReceivedFile, FailuresKeepTheOldFileAndLeaveNothingBeside) {
  struct Case {
    const char *what;
    uint64_t expectedSize;
    bool rightChecksum;
    bool commit;
    const char *error;
  };
  const Case cases[] = {
      {"short", 2000, true, true, "arrived with 700 bytes of 2000"},
      {"long", 600, true, true, "arrived with 700 bytes of 600"},
      {"wrong checksum", 700, false, true, "arrived with checksum"},
      {"abandoned", 700, true, false, nullptr},
  };
  const std::string content(700, 'y');
  const uint32_t rightSum = hostChecksum("kept/a.bin", content);
  for (const Case &c : cases) {
    KorvaneTest::writeFile("kept/a.bin", "old content");
    {
      ReceivedFile file("kept/a.bin");
      file.write(content.data(), content.size());
      EXPECT_EQ(namesIn("kept").size(), 2u) << c.what;
      if (c.commit) {
        const std::string error = KorvaneTest::errorMessageOf(
            [&] { file.commit(c.expectedSize, rightSum + (c.rightChecksum ? 0 : 1)); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
      }
    }
    EXPECT_EQ(KorvaneTest::readFile("kept/a.bin"), "old content") << c.what;
    EXPECT_EQ(namesIn("kept"), std::vector<std::string>{"a.bin"}) << c.what;
  }
}

TEST(ReceivedFile, AFileWhereAFolderShouldBeIsRefusedBeforeAnythingIsWritten) {
  KorvaneTest::writeFile("blocked/file", "a file where a folder should be");
  EXPECT_NE(KorvaneTest::errorMessageOf([] {
              ReceivedFile file("blocked/file/a.bin");
            }).find(" [blocked/file/a.bin]: Not a directory"),
            std::string::npos);
  EXPECT_EQ(namesIn("blocked"), std::vector<std::string>{"file"});
}

}  // namespace
