/*
 * Pins the map file format from both sides: models are saved and their bytes compared at named
 * offsets, and valid files are patched and loaded to check the model or the error text. The layout
 * is a 536-byte header, 8 bytes of start location per player, then for the whole grid the heights
 * at 4 bytes per cell, the surfaces at 1 and the objects at 1. The model tests between them cover
 * the limits and the resizing rules without touching a file.
 */
#include "map/map_preview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "map/map_file_format.h"
#include "shared_lib/map/map_file_bytes.h"
#include "support/test_support.h"

using KorvaneTest::errorMessageOf;
using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Map::MapPreview;
using testing::HasSubstr;
using namespace MapFileBytes;

namespace {

// Loads into a fresh model, so nothing from an earlier case can reach the result. A test that
// looks at the model after a failure has to do its own load.
std::string loadError(const std::string &bytes, const std::string &name) {
  const std::string path = writeFile(scratchDir() + name, bytes);
  MapPreview model;
  return errorMessageOf([&] { model.loadFromFile(path); });
}

// --- The writer ---

TEST(MapPreviewWriteTest, ANewModelSavedAtOnceIsTheDefaultMapByteForByte) {
  MapPreview model;
  const std::string bytes = savedBytes(model, "default.kvq");

  ASSERT_EQ(bytes.size(), 98904u);  // 536 + 8 * 8 + 128 * 128 * (4 + 1 + 1)
  EXPECT_EQ(int32At(bytes, versionAt), 2);
  EXPECT_EQ(int32At(bytes, playersAt), 8);
  EXPECT_EQ(int32At(bytes, widthAt), 128);
  EXPECT_EQ(int32At(bytes, heightAt), 128);
  EXPECT_EQ(int32At(bytes, heightFactorAt), 3);
  EXPECT_EQ(int32At(bytes, waterLevelAt), 4);
  EXPECT_EQ(bytes.substr(titleAt, magicAt - titleAt), std::string(magicAt - titleAt, '\0'));
  EXPECT_EQ(bytes.substr(magicAt, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(int32At(bytes, cliffLevelAt), 0);
  EXPECT_EQ(int32At(bytes, cameraHeightAt), 0);
  EXPECT_EQ(bytes.substr(reservedAt, 116), std::string(116, '\0'));
  EXPECT_EQ(bytes.substr(headerBytes, 64), std::string(64, '\0'));

  const std::string ten("\x00\x00\x20\x41", 4);  // 10.0f, little-endian
  const std::size_t cells = 128 * 128;
  std::size_t tens = 0;
  // compare gives 0 on a match, and adding the bool counts the matching cells. Heights begin at
  // 600, the 536 header bytes plus 8 players times 8 bytes.
  for (std::size_t i = 0; i < cells; ++i) tens += bytes.compare(600 + 4 * i, 4, ten) == 0;
  EXPECT_EQ(tens, cells);
  EXPECT_EQ(bytes.substr(600 + 4 * cells, cells), std::string(cells, '\x01'));
  EXPECT_EQ(bytes.substr(600 + 5 * cells, cells), std::string(cells, '\0'));
  EXPECT_FALSE(model.getHasChanged());
}

TEST(MapPreviewWriteTest, TextsFillTheirFieldsWithoutANulAndBothReadersReturnThem) {
  MapPreview model;
  // 200 and 130 characters both exceed the 128-byte fields and must be cut. The magic follows the
  // description directly, so writing all 130 would overwrite its first byte, which is checked
  // below.
  model.setTitle(std::string(200, 'T'));
  model.setAuthor("Aldo");
  model.setDescription(std::string(130, 'd'));
  const std::string bytes = savedBytes(model, "titled.kvq");

  EXPECT_EQ(bytes.substr(titleAt, 128), std::string(128, 'T'));
  EXPECT_EQ(bytes.substr(authorAt, 5), std::string("Aldo\0", 5));
  EXPECT_EQ(bytes.substr(descriptionAt, 128), std::string(128, 'd'));
  EXPECT_EQ(bytes.substr(magicAt, 1), "\x04");

  MapPreview loaded;
  loaded.loadFromFile(scratchDir() + "titled.kvq");
  EXPECT_EQ(loaded.getTitle(), std::string(128, 'T'));
  EXPECT_EQ(loaded.getAuthor(), "Aldo");
  EXPECT_EQ(loaded.getDescription(), std::string(128, 'd'));

  // The decoder that the game's loader reads headers with.
  unsigned char header[Shared::Map::mapFileHeaderSize];
  std::memcpy(header, bytes.data(), sizeof(header));
  EXPECT_EQ(Shared::Map::decodeMapFileHeader(header).title, std::string(128, 'T'));
}

TEST(MapPreviewWriteTest, ACellHoldsAnObjectOrAResourceInOneByte) {
  MapPreview model;
  model.reset(16, 16, 10.0f, 1);
  // Objects are stored unchanged and resources with 10 added, so one byte tells them apart: object
  // 10 stays 0x0a, resource 3 becomes 13 (0x0d), resource 117 becomes 127 (0x7f), and 0 is an
  // empty cell. Loading has to undo this by subtracting 10 from bytes above 10.
  model.setResource(0, 0, 3);
  model.setObject(1, 0, 7);
  model.setObject(2, 0, 10);
  model.setResource(3, 0, 117);
  const std::string bytes = savedBytes(model, "objects.kvq");
  const std::size_t objects = objectsAt(8, 16, 16);
  EXPECT_EQ(bytes.substr(objects, 5), std::string("\x0d\x07\x0a\x7f\x00", 5));

  MapPreview loaded;
  loaded.loadFromFile(scratchDir() + "objects.kvq");
  struct Expected {
    int x, object, resource;
  };
  for (const Expected &e : {Expected{0, 0, 3}, {1, 7, 0}, {2, 10, 0}, {3, 0, 117}, {4, 0, 0}}) {
    SCOPED_TRACE(e.x);
    EXPECT_EQ(loaded.getObject(e.x, 0), e.object);
    EXPECT_EQ(loaded.getResource(e.x, 0), e.resource);
  }
}

TEST(MapPreviewWriteTest, EveryValueComesBackAndSizesNeedNoPowerOfTwo) {
  MapPreview model;
  // Unequal width and height expose a swapped axis or a wrong row stride. Player 1 gets no start
  // location and the other two are set out of order, which shows that they are stored by index.
  model.reset(17, 16, 3.0f, 2);
  model.resetFactions(3);
  model.setStartLocation(16, 15, 2);
  model.setStartLocation(4, 5, 0);
  model.setHeight(16, 0, 12.75f);
  model.setSurface(0, 15, 5);
  model.setHeightSettings(150, 7, 3, 40);
  model.saveToFile(scratchDir() + "odd.vxb");

  MapPreview loaded;
  loaded.loadFromFile(scratchDir() + "odd.vxb");
  EXPECT_EQ(loaded.getW(), 17);
  EXPECT_EQ(loaded.getH(), 16);
  EXPECT_EQ(loaded.getMaxFactions(), 3);
  EXPECT_EQ(loaded.getStartLocationX(0), 4);
  EXPECT_EQ(loaded.getStartLocationY(0), 5);
  EXPECT_EQ(loaded.getStartLocationX(2), 16);
  EXPECT_EQ(loaded.getStartLocationY(2), 15);
  EXPECT_EQ(loaded.getHeight(16, 0), 12.75f);
  EXPECT_EQ(loaded.getHeight(0, 0), 3.0f);
  EXPECT_EQ(loaded.getSurface(0, 15), 5);
  EXPECT_EQ(loaded.getSurface(1, 15), 2);
  EXPECT_EQ(loaded.getHeightFactor(), 150);
  EXPECT_EQ(loaded.getWaterLevel(), 7);
  EXPECT_EQ(loaded.getCliffLevel(), 3);
  EXPECT_EQ(loaded.getCameraHeight(), 40);
  EXPECT_TRUE(loaded.getFileLoaded());
  EXPECT_EQ(loaded.getLoadedFilePath(), scratchDir() + "odd.vxb");
  EXPECT_FALSE(loaded.getHasChanged());
  loaded.setTitle("changed");
  EXPECT_TRUE(loaded.getHasChanged());
}

TEST(MapPreviewWriteTest, ASaveReplacesTheOldFileWholeOrLeavesItAlone) {
  const std::string path = scratchDir() + "replaced.kvq";
  writeFile(path, std::string(200000, 'x'));
  MapPreview model;
  model.reset(16, 16, 1.0f, 1);
  model.saveToFile(path);
  // The old file was far longer, so the exact size also shows that none of its bytes trail behind
  // the new map.
  EXPECT_EQ(readFile(path).size(), 2136u);  // 536 + 64 + 256 * 6
  EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

  const std::string unwritable = scratchDir() + "no/such/folder/map.kvq";
  EXPECT_EQ(errorMessageOf([&] { model.saveToFile(unwritable); }),
            "Error opening map file: " + unwritable);
}

// --- Size, players and their limits ---

TEST(MapPreviewModelTest, OutOfRangeArgumentsAreRefusedAndChangeNothing) {
  struct Case {
    int w, h;
    float height;
    int surface;
    const char *message;
  };
  // Nearly all cases sit just past a limit, such as 15 against 16 or 1025 against 1024. The other
  // arguments of each case are valid, so the message can only come from the one that is out of
  // range.
  const Case cases[] = {
      {15, 64, 10.0f, 1, "Size of map must be at least 16x16"},
      {64, 15, 10.0f, 1, "Size of map must be at least 16x16"},
      {64, 2048, 10.0f, 1, "Size of map can be at most 1024x1024"},
      {1025, 64, 10.0f, 1, "Size of map can be at most 1024x1024"},
      {64, 64, 21.0f, 1, "Height must be in the range 0-20"},
      {64, 64, -0.5f, 1, "Height must be in the range 0-20"},
      {64, 64, 10.0f, 6, "Surface must be in the range 1-5"},
      {64, 64, 10.0f, 0, "Surface must be in the range 1-5"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    MapPreview model;
    // This height differs from the default 10, so a reset that filled the grid before checking its
    // arguments would be noticed.
    model.setHeight(3, 3, 7.0f);
    EXPECT_EQ(errorMessageOf([&] { model.reset(c.w, c.h, c.height, c.surface); }), c.message);
    EXPECT_EQ(errorMessageOf([&] { model.resize(c.w, c.h, c.height, c.surface); }), c.message);
    EXPECT_EQ(model.getW(), 128);
    EXPECT_EQ(model.getH(), 128);
    EXPECT_EQ(model.getHeight(3, 3), 7.0f);
  }
  MapPreview model;
  for (int players : {0, 9}) {
    EXPECT_EQ(errorMessageOf([&] { model.resetFactions(players); }),
              "Max Players must be in the range 1-8");
  }
  EXPECT_EQ(model.getMaxFactions(), 8);
}

TEST(MapPreviewModelTest, GrowingCentresTheOldGridAndMovesTheStartLocations) {
  MapPreview model;
  model.reset(64, 64, 5.0f, 2);
  model.setHeight(0, 0, 1.0f);
  model.setObject(63, 63, 4);
  model.setStartLocation(10, 20, 1);
  // The old grid is shifted by half the growth on each axis: (128 - 64) / 2 = 32 columns and (96 -
  // 64) / 2 = 16 rows. Cell (63, 63) lands on (95, 79), and cells outside the old grid, such as
  // (31, 16), take the new height and surface.
  model.resize(128, 96, 9.0f, 3);

  EXPECT_EQ(model.getW(), 128);
  EXPECT_EQ(model.getH(), 96);
  EXPECT_EQ(model.getHeight(32, 16), 1.0f);
  EXPECT_EQ(model.getSurface(32, 16), 2);
  EXPECT_EQ(model.getObject(95, 79), 4);
  EXPECT_EQ(model.getHeight(31, 16), 9.0f);
  EXPECT_EQ(model.getSurface(96, 80), 3);
  EXPECT_EQ(model.getStartLocationX(1), 42);
  EXPECT_EQ(model.getStartLocationY(1), 36);
  EXPECT_EQ(model.getStartLocationX(0), 32);
  EXPECT_EQ(model.getStartLocationY(0), 16);
  EXPECT_TRUE(model.getHasChanged());
}

TEST(MapPreviewModelTest, ShrinkingKeepsTheFirstCellsAndLeavesTheStartLocations) {
  MapPreview model;
  model.setHeight(63, 63, 2.0f);
  model.setHeight(64, 64, 3.0f);
  model.setStartLocation(100, 120, 7);
  // Shrinking does not centre: a shift of 32 would bring (95, 95), still at the default height, to
  // (63, 63). The start location (100, 120) is kept although it now lies outside the 64x64 grid.
  model.resize(64, 64, 10.0f, 1);
  EXPECT_EQ(model.getHeight(63, 63), 2.0f);
  EXPECT_EQ(model.getStartLocationX(7), 100);
  EXPECT_EQ(model.getStartLocationY(7), 120);
}

// --- The reader ---

TEST(MapPreviewReadTest, AShortFileFailsAtTheReadThatRanOut) {
  const std::string full = smallMapBytes();
  ASSERT_EQ(full.size(), 2136u);
  struct Case {
    std::size_t length;
    int site;
  };
  // Apart from the first, each length ends exactly where a field or byte begins, so its read finds
  // nothing. With 256 cells, surfaces start at 600 + 256 * 4 = 1624 and objects at 1880. The
  // second number is part of the reader's error text and must agree with it.
  const Case cases[] = {
      {100, 798},                     // header
      {536, 823},                     // first start location's x
      {540, 831},                     // its y
      {600, 844},                     // heights
      {600 + 1024, 857},              // surfaces
      {600 + 1024 + 256 + 255, 871},  // the last object byte
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.site);
    EXPECT_EQ(loadError(full.substr(0, c.length), "short.kvq"),
              "fread returned wrong size = 0 on line: " + std::to_string(c.site) + ".");
  }
  // Bytes after the last object are not read.
  const std::string path = writeFile(scratchDir() + "long.kvq", full + "trailing");
  MapPreview model;
  model.loadFromFile(path);
  EXPECT_EQ(model.getW(), 16);
}

TEST(MapPreviewReadTest, APlayerCountOutsideTheModelFailsAfterTheTextsWereReplaced) {
  MapPreview source;
  source.reset(16, 16, 10.0f, 1);
  source.setTitle("Nine");
  source.setHeightSettings(7, 2, 0, 0);
  std::string bytes = savedBytes(source, "nine_source.kvq");
  putInt32(bytes, playersAt, 9);
  const std::string path = writeFile(scratchDir() + "nine.kvq", bytes);

  MapPreview model;
  EXPECT_EQ(errorMessageOf([&] { model.loadFromFile(path); }),
            "Max Players must be in the range 1-8");
  // Texts and height settings are taken over before the player count is checked. A failed load
  // therefore leaves a mix: title and height factor from the file, 8 players from before.
  EXPECT_EQ(model.getTitle(), "Nine");
  EXPECT_EQ(model.getHeightFactor(), 7);
  EXPECT_EQ(model.getMaxFactions(), 8);
  EXPECT_FALSE(model.getFileLoaded());
}

TEST(MapPreviewReadTest, SizesOutsideTheModelAreRefused) {
  struct Case {
    int w, h;
    const char *message;
  };
  for (const Case &c : {Case{2048, 2048, "Size of map can be at most 1024x1024"},
                        Case{16, 15, "Size of map must be at least 16x16"}}) {
    // The body still holds 16x16 cells, so for 2048x2048 a size message, not a short-read one,
    // shows that the limits are checked before the cells are read.
    std::string bytes = smallMapBytes();
    putInt32(bytes, widthAt, c.w);
    putInt32(bytes, heightAt, c.h);
    EXPECT_EQ(loadError(bytes, "sized.kvq"), c.message);
  }
}

TEST(MapPreviewReadTest, TheVersionDecidesTheDescriptionCliffAndCameraFields) {
  MapPreview source;
  source.reset(16, 16, 10.0f, 1);
  source.setDescription("second");
  source.setHeightSettings(3, 4, 5, 40);
  const std::string v2 = savedBytes(source, "v2.kvq");

  std::string v1 = v2;
  putInt32(v1, versionAt, 1);
  const std::string longText(256, 'L');
  // A version 1 description has 256 bytes and covers what version 2 splits up: 128 of text, 4 each
  // for magic, cliff level and camera height, and 116 reserved. The replacement keeps the length,
  // so the data after the header does not move.
  v1.replace(descriptionAt, 256, longText);
  writeFile(scratchDir() + "v1.kvq", v1);

  std::string v3 = v2;
  putInt32(v3, versionAt, 3);
  v3.replace(descriptionAt, 8, std::string("third\0\0\0", 8));
  writeFile(scratchDir() + "v3.kvq", v3);

  std::string wrongMagic = v2;
  putInt32(wrongMagic, magicAt, 77);
  writeFile(scratchDir() + "magic.kvq", wrongMagic);

  // One model goes through all four loads in this order, so a field that a version does not supply
  // shows up as a leftover or a zero.
  MapPreview model;
  model.loadFromFile(scratchDir() + "v2.kvq");
  EXPECT_EQ(model.getCameraHeight(), 40);
  EXPECT_EQ(model.getCliffLevel(), 5);

  model.loadFromFile(scratchDir() + "v1.kvq");
  EXPECT_EQ(model.getDescription(), longText);
  EXPECT_EQ(model.getCameraHeight(), 0);
  EXPECT_EQ(model.getCliffLevel(), 0);

  // The version 3 description is not taken from the file, so the text of the version 1 load
  // remains. The camera height of 40 in its bytes is ignored as well.
  model.loadFromFile(scratchDir() + "v3.kvq");
  EXPECT_EQ(model.getDescription(), longText);
  EXPECT_EQ(model.getCameraHeight(), 0);

  // The changed magic does not stop the load: with version 2 the fields are read as usual.
  model.loadFromFile(scratchDir() + "magic.kvq");
  EXPECT_EQ(model.getDescription(), "second");
  EXPECT_EQ(model.getCliffLevel(), 5);
  EXPECT_EQ(model.getCameraHeight(), 40);
}

TEST(MapPreviewReadTest, CellBytesOutsideTheFormatAreRefused) {
  const std::string full = smallMapBytes();
  const std::size_t surfaces = surfacesAt(8, 16, 16);
  const std::size_t objects = objectsAt(8, 16, 16);
  struct Case {
    std::size_t offset;
    unsigned char value;
    const char *message;
  };
  // Cells are stored row by row, 16 to a row, so offset 16 + 2 is cell (2, 1) and 255 is (15, 15).
  // Values above 127 must be reported unsigned, as 128 and 255.
  const Case cases[] = {
      {surfaces + 3, 0, "Invalid surface type 0 at surface cell (3, 0)"},
      {surfaces + 16 + 2, 6, "Invalid surface type 6 at surface cell (2, 1)"},
      {surfaces, 255, "Invalid surface type 255 at surface cell (0, 0)"},
      {objects + 17, 128, "Invalid object value 128 at surface cell (1, 1)"},
      {objects + 255, 255, "Invalid object value 255 at surface cell (15, 15)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::string bytes = full;
    bytes[c.offset] = static_cast<char>(c.value);
    EXPECT_THAT(loadError(bytes, "bad_cell.kvq"), HasSubstr(c.message));
  }
  std::string bytes = full;
  // 5 and 127 are the largest bytes accepted here; 127 loads as resource 127 - 10 = 117.
  bytes[surfaces] = 5;
  bytes[objects] = 127;
  const std::string path = writeFile(scratchDir() + "edge_cell.kvq", bytes);
  MapPreview model;
  model.loadFromFile(path);
  EXPECT_EQ(model.getSurface(0, 0), 5);
  EXPECT_EQ(model.getResource(0, 0), 117);
}

TEST(MapPreviewReadTest, AFileThatDoesNotOpenSaysWhy) {
  const std::string path = scratchDir() + "missing.kvq";
  MapPreview model;
  EXPECT_EQ(errorMessageOf([&] { model.loadFromFile(path); }),
            "[#5] Could not open file, result: 2 - 2 No such file or directory [" + path + "]");
  EXPECT_FALSE(model.getFileLoaded());
}

}  // namespace
