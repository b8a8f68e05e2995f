/*
 * Checks how MapPreview reads map headers, finds a map by name and lists the valid maps of several
 * folders. Valid files come from a small saved model, and invalid ones from the same bytes with
 * one header field overwritten or the end cut off. The tests write these files into the scratch
 * folder and compare the returned paths, names and error texts. Folder tests start from an emptied
 * folder, because any extra map would change the listing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "map/map_preview.h"
#include "shared_lib/map/map_file_bytes.h"
#include "support/test_support.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Map::MapInfo;
using Shared::Map::MapPreview;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using namespace MapFileBytes;

namespace {

// The bytes of a valid map with the given players, and then with one header field patched.
std::string mapBytes(int players = 2) {
  return smallMapBytes(players);
}
// Starts again from an unpatched map, so the field at the offset is the only difference from a
// valid file.
std::string patched(std::size_t offset, int32_t value) {
  std::string bytes = mapBytes();
  putInt32(bytes, offset, value);
  return bytes;
}

// A fresh folder under the scratch folder, with a trailing "/".
std::string freshFolder(const std::string &name) {
  // Maps left by an earlier run would be found or listed too, so the folder is removed before it
  // is created.
  const std::string folder = scratchDir() + "maplists/" + name + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(MapSummaryTest, TheHeaderGivesSizePlayersAndTheTwoLines) {
  MapPreview model;
  // Width and height differ so that swapped fields would show. No players are set, so the 8 in the
  // summary is the model's default count.
  model.resize(128, 64, 10.0f, 1);
  const std::string path = scratchDir() + "summary.kvq";
  model.saveToFile(path);

  MapInfo info;
  ASSERT_TRUE(MapPreview::loadMapInfo(path, &info, "Players", "Size", true));
  EXPECT_EQ(info.size.x, 128);
  EXPECT_EQ(info.size.y, 64);
  EXPECT_EQ(info.players, 8);
  EXPECT_EQ(info.description, "Players: 8\nSize: 128 x 64");
}

TEST(MapSummaryTest, InvalidHeadersAreRefusedQuietlyOrWithTheirReason) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *reason;
  };
  // The two bracketed numbers in a reason are the value found and the bound or size it is held
  // against: 9 players with a limit of 8, or 100 bytes read of the 536 in a header.
  const Case cases[] = {
      {"no_players", patched(playersAt, 0),
       "header.maxFactions <= 0 || header.maxFactions > MAX_MAP_FACTIONCOUNT [0] [8]\n"},
      {"nine_players", patched(playersAt, 9),
       "header.maxFactions <= 0 || header.maxFactions > MAX_MAP_FACTIONCOUNT [9] [8]\n"},
      {"version_0", patched(versionAt, 0),
       "header.version < mapver_1 || header.version >= mapver_MAX [0] [3]\n"},
      {"version_3", patched(versionAt, 3),
       "header.version < mapver_1 || header.version >= mapver_MAX [3] [3]\n"},
      {"short", mapBytes().substr(0, 100), "readBytes != sizeof(MapFileHeader) [100] [536]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeFile(scratchDir() + c.name + ".vxb", c.bytes);
    MapInfo info;
    // A marker that no valid header gives: still finding -5 after the refusal shows that the
    // player count was not written.
    info.players = -5;
    EXPECT_FALSE(MapPreview::loadMapInfo(path, &info, "P", "S", false));
    EXPECT_EQ(info.players, -5);
    const std::string error =
        errorMessageOf([&] { MapPreview::loadMapInfo(path, &info, "P", "S", true); });
    // The source line number inside the message is left open by checking in two parts: the start
    // of the text up to "Line: ", and then the piece after the number.
    EXPECT_EQ(error.rfind("Error loading map file: [" + path +
                              "] msg: In [map_preview_list.cpp::Shared::Map::MapPreview::"
                              "loadMapInfo Line: ",
                          0),
              0u)
        << error;
    EXPECT_THAT(error, HasSubstr("]\nfile [" + path + "]\n" + c.reason + " errno ["));
  }
  // A version-1 header of one player is valid: nothing beyond the version and players counts.
  const std::string path = writeFile(scratchDir() + "v1.vxb", patched(versionAt, 1));
  MapInfo info;
  EXPECT_TRUE(MapPreview::loadMapInfo(path, &info, "P", "S", true));
}

// The last argument is false, which silences a bad header, but a file that does not open raises
// all the same. Error number 2 is ENOENT.
TEST(MapSummaryTest, AFileThatDoesNotOpenAlwaysRaises) {
  const std::string path = scratchDir() + "absent.kvq";
  MapInfo info;
  EXPECT_EQ(errorMessageOf([&] { MapPreview::loadMapInfo(path, &info, "P", "S", false); }),
            "Error loading map file: [" + path +
                "] msg: Can't open file errno [2] [No such file or directory]");
}

TEST(MapPathTest, TheFirstFolderHoldingTheMapWinsAndKvqComesFirst) {
  const std::string first = freshFolder("path_first");
  const std::string second = freshFolder("path_second");
  writeFile(first + "a.vxb", mapBytes());
  writeFile(second + "a.kvq", mapBytes());
  writeFile(second + "b.vxb", mapBytes());
  writeFile(second + "b.kvq", mapBytes());
  // One folder is given without its trailing slash and one with it; both forms have to yield a
  // proper path.
  const std::vector<std::string> folders = {first.substr(0, first.size() - 1), second};

  // Folder order outranks extension: a.vxb in the first folder wins over a.kvq in the second.
  // Within one folder, b.kvq wins over b.vxb unless the name carries its extension.
  EXPECT_EQ(MapPreview::getMapPath(folders, "a", "", false), first + "a.vxb");
  EXPECT_EQ(MapPreview::getMapPath(folders, "b", "", false), second + "b.kvq");
  EXPECT_EQ(MapPreview::getMapPath(folders, "b.vxb", "", false), second + "b.vxb");
  // An unknown map gives an empty path or an error, depending on the last argument.
  EXPECT_EQ(MapPreview::getMapPath(folders, "c", "", false), "");
  EXPECT_EQ(errorMessageOf([&] { MapPreview::getMapPath(folders, "c", "scen/x.xml", true); }),
            "Map [c] not found, scenarioDir [scen/x.xml]");
}

TEST(MapPathTest, ANameThatIsMoreThanAFileNameIsFoundNowhere) {
  const std::string maps = freshFolder("path_names/maps");
  const std::string other = freshFolder("path_names/other");
  // The target of the "../other/x" name really exists, so an empty result comes from refusing the
  // name and not from finding no file.
  writeFile(other + "x.kvq", mapBytes());
  writeFile(maps + "a.kvq", mapBytes());
  // The explicit length 11 keeps the zero byte inside the third name. Cut at that byte it would
  // read "a.kvq", which does exist in the folder.
  for (const std::string &name :
       {std::string("../other/x"), std::string("..\\other\\x"), std::string("a.kvq\0x.kvq", 11)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MapPreview::getMapPath({maps}, name, "", false), "");
  }
  EXPECT_EQ(errorMessageOf([&] { MapPreview::getMapPath({maps}, "../other/x", "", true); }),
            "Map [../other/x] not found, scenarioDir []");
}

TEST(MapListTest, ValidMapsOfAllFoldersAreListedOnceInOrder) {
  const std::string first = freshFolder("list_first");
  const std::string second = freshFolder("list_second");
  writeFile(first + "b.kvq", mapBytes());
  writeFile(first + "a.vxb", mapBytes());
  writeFile(second + "b.vxb", mapBytes());
  writeFile(second + "c.kvq", patched(playersAt, 9));
  writeFile(second + "notes.txt", "not a map");
  const std::vector<std::string> folders = {first, second};

  // The entry already in the list checks that invalid files are appended and do not replace what
  // the caller had.
  std::vector<std::string> invalid = {"kept"};
  // With extensions cut, b.kvq and b.vxb from the two folders become one "b". The map of nine
  // players is reported as invalid, while the text file appears in neither list.
  EXPECT_THAT(MapPreview::findAllValidMaps(folders, "", false, true, &invalid),
              ElementsAre("a", "b"));
  EXPECT_THAT(invalid, ElementsAre("kept", second + "c.kvq"));

  // With extensions kept, the two files called b are different names. Such a name leads back to
  // its own file through getMapPath.
  const std::vector<std::string> full = MapPreview::findAllValidMaps(folders, "", false, false);
  EXPECT_THAT(full, ElementsAre("a.vxb", "b.kvq", "b.vxb"));
  EXPECT_EQ(MapPreview::getMapPath(folders, full[2], "", false), second + "b.vxb");
}

TEST(MapListTest, UserDataOnlyListsTheSecondFolder) {
  const std::string first = freshFolder("user_first");
  const std::string second = freshFolder("user_second");
  writeFile(first + "a.kvq", mapBytes());
  writeFile(second + "u.vxb", mapBytes());
  // With a single folder there is no second one to search, so the result is empty although the
  // first holds a valid map.
  EXPECT_THAT(MapPreview::findAllValidMaps({first}, "", true), IsEmpty());
  EXPECT_THAT(MapPreview::findAllValidMaps({first, second.substr(0, second.size() - 1)}, "", true),
              ElementsAre("u"));
}

}  // namespace
