/*
 * Checks the editing operations of MapPreview on small maps: brushes, painting, copying, flipping,
 * cliffs and the change mark, and then the reproducibility of random maps. The fixture builds a
 * fresh flat map for a test, which edits cells and reads them back through the getters. Tests that
 * depend on a particular reference height or on the default map make a MapPreview of their own.
 * Random maps are compared by the CRC of the saved file, in this process and in a child process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "map/map_preview.h"
#include "shared_lib/map/map_file_bytes.h"
#include "support/crc_reference.h"
#include "support/test_support.h"
#include "vrell_game/main/child_run.h"

using KorvaneTest::errorMessageOf;
using Shared::Map::MapPreview;

namespace {

// A 32 × 32 map of height 10, surface 1, two players.
class MapEditTest : public testing::Test {
 protected:
  // Sizes and fill values are set first, then the two players. Later expectations of height 10 and
  // surface 1 rest on these arguments.
  void SetUp() override {
    model.reset(32, 32, 10.0f, 1);
    model.resetFactions(2);
  }

  // Every cell's height, row by row, for comparing whole maps.
  std::string heights() const {
    // std::to_string writes six decimals, so two maps give the same text when their heights agree
    // to that precision.
    std::string text;
    for (int j = 0; j < model.getH(); ++j) {
      for (int i = 0; i < model.getW(); ++i) text += std::to_string(model.getHeight(i, j)) + " ";
      text += "\n";
    }
    return text;
  }

  MapPreview model;
};

// With radius 4 and a rise of 5, a cell at rounded distance d aims at 10 + (4 - d): 14, 13, 12,
// 11, and nothing at distance 4. With radius 1 just the centre moves, by one step.
TEST_F(MapEditTest, TheSteppedBrushRaisesInStepsAndNeverLowersOrPassesTheTop) {
  model.changeHeightStepped(10, 10, 5, 1);
  EXPECT_EQ(model.getHeight(10, 10), 11.0f);
  EXPECT_EQ(model.getHeight(11, 10), 10.0f);
  EXPECT_EQ(model.getHeight(9, 10), 10.0f);

  // This cell lies 3 from the brush centre, where the brush aims at 11, so it shows that raising
  // leaves a higher cell alone.
  model.setHeight(13, 10, 18.0f);
  model.changeHeightStepped(10, 10, 5, 4);
  EXPECT_EQ(model.getHeight(10, 10), 14.0f);
  EXPECT_EQ(model.getHeight(11, 10), 13.0f);
  EXPECT_EQ(model.getHeight(10, 12), 12.0f);
  EXPECT_EQ(model.getHeight(8, 8), 11.0f);  // distance 2.83 rounds to 3
  EXPECT_EQ(model.getHeight(13, 10), 18.0f);
  EXPECT_EQ(model.getHeight(14, 10), 10.0f);

  // From the reference 10, lowering by 2 over radius 2 aims at 8 in the centre and 9 around it;
  // a cell already lower keeps its height.
  model.setHeight(10, 11, 5.0f);
  model.changeHeightStepped(10, 10, -2, 2);
  EXPECT_EQ(model.getHeight(10, 10), 8.0f);
  EXPECT_EQ(model.getHeight(11, 10), 9.0f);
  EXPECT_EQ(model.getHeight(10, 11), 5.0f);

  MapPreview top;
  top.setAllHeights(20);
  // The brush works from the stored reference, not from the cell it hits, so the reference is
  // taken from the raised map first. 20 + 3 is then held at 20.
  top.setReferenceHeight(5, 5);
  ASSERT_EQ(top.getReferenceHeight(), 20);
  top.changeHeightStepped(5, 5, 3, 3);
  EXPECT_EQ(top.getHeight(5, 5), 20.0f);
  EXPECT_EQ(top.getHeight(6, 5), 20.0f);
}

TEST_F(MapEditTest, TheGradientBrushSlopesFromItsTargetToTheSurroundings) {
  // The reference becomes 19, so the target would be 24 and is cut to 20. Radius 1 leaves the
  // neighbour at 10.
  model.setHeight(5, 5, 19.0f);
  model.setReferenceHeight(5, 5);
  model.changeHeightGradient(5, 5, 5, 1);
  EXPECT_EQ(model.getHeight(5, 5), 20.0f);
  EXPECT_EQ(model.getHeight(6, 5), 10.0f);

  // Flat surroundings at 10 and a target of 15: every slope is (10 - 15) / 4.
  MapPreview flat;
  // The slope is -1.25 per cell of distance: 15, 13.75, 12.5, 11.25, and 10 at distance 4, where
  // the brush meets its surroundings.
  flat.changeHeightGradient(20, 20, 5, 4);
  EXPECT_EQ(flat.getHeight(20, 20), 15.0f);
  EXPECT_EQ(flat.getHeight(21, 20), 13.75f);
  EXPECT_EQ(flat.getHeight(20, 18), 12.5f);
  EXPECT_EQ(flat.getHeight(23, 20), 11.25f);
  EXPECT_EQ(flat.getHeight(24, 20), 10.0f);

  // Uneven surroundings pick the slopes by the cell's direction: the right sample (24, 20) gives
  // (18 - 15) / 4, the upper right corner pulled in to (23, 17) gives (19 - 15) / 4, the rest
  // (10 - 15) / 4.
  MapPreview uneven;
  uneven.setHeight(24, 20, 18.0f);
  uneven.setHeight(23, 17, 19.0f);
  uneven.changeHeightGradient(20, 20, 5, 4);
  // The factor 2 is the cell's rounded distance from the centre: (22, 19) lies 2.24 away and
  // counts as 2, while (21, 21) at 1.41 counts as 1 and gets 15 - 1.25 = 13.75.
  EXPECT_EQ(uneven.getHeight(22, 20), 16.5f);    // 2 * 0.75 + 15
  EXPECT_EQ(uneven.getHeight(22, 19), 16.875f);  // 2 * (0.75 * 1 + 0.25 * 0.75) + 15
  EXPECT_EQ(uneven.getHeight(22, 21), 13.5f);    // 2 * (0.75 * -1.25 + 0.25 * 0.75) + 15
  EXPECT_EQ(uneven.getHeight(21, 21), 13.75f);   // the diagonal takes the centre's slope
}

TEST_F(MapEditTest, PaintingAnObjectOrResourceClearsTheOther) {
  model.setResource(4, 4, 2);
  model.setObject(5, 4, 3);
  // Painting object 0 over radius 2 clears both the resource in the centre and the object one cell
  // to the right.
  model.paintObject(4, 4, 0, 2);
  EXPECT_EQ(model.getResource(4, 4), 0);
  EXPECT_EQ(model.getObject(5, 4), 0);

  model.paintObject(4, 4, 6, 1);
  // Radius 1 covers the centre cell alone, so the object at (4, 4) next to it stays.
  model.paintResource(5, 4, 1, 1);
  model.paintSurface(0, 0, 4, 2);
  EXPECT_EQ(model.getObject(4, 4), 6);
  EXPECT_EQ(model.getResource(5, 4), 1);
  EXPECT_EQ(model.getSurface(1, 1), 4);  // distance 1.41 rounds to 1
  EXPECT_EQ(model.getSurface(2, 0), 1);

  // Resource 0 means no resource and leaves the object in place; a resource other than 0 replaces
  // it.
  model.setResource(4, 4, 0);
  EXPECT_EQ(model.getObject(4, 4), 6);
  model.setResource(4, 4, 3);
  EXPECT_EQ(model.getObject(4, 4), 0);
}

TEST_F(MapEditTest, CellsAreCopiedAndSwappedOnlyInsideTheMap) {
  model.setHeight(1, 1, 4.0f);
  model.setSurface(1, 1, 3);
  model.setResource(1, 1, 2);
  model.copyCell(2, 2, 1, 1);
  EXPECT_EQ(model.getHeight(2, 2), 4.0f);
  EXPECT_EQ(model.getSurface(2, 2), 3);
  EXPECT_EQ(model.getResource(2, 2), 2);

  model.swapCells(2, 2, 3, 3);
  EXPECT_EQ(model.getHeight(3, 3), 4.0f);
  EXPECT_EQ(model.getHeight(2, 2), 10.0f);
  // Column 32 is the first one outside, as columns run from 0 to 31. The swap is dropped as a
  // whole, so the inner cell keeps its height too.
  model.swapCells(3, 3, 32, 3);
  EXPECT_EQ(model.getHeight(3, 3), 4.0f);

  // The cell moves a third of the way from 4 to 16, which gives 8.
  model.blendHeight(16.0f, 3, 3, 2);
  EXPECT_EQ(model.getHeight(3, 3), 8.0f);
}

// With two players the valid indices are 0 and 1, so 2 and -1 are ignored, as is column 32 for a
// valid player. Player 0 therefore keeps the starting value 0.
TEST_F(MapEditTest, AStartLocationNeedsAPlayerAndACellOfTheMap) {
  model.setStartLocation(7, 8, 1);
  model.setStartLocation(9, 9, 2);
  model.setStartLocation(9, 9, -1);
  model.setStartLocation(32, 9, 0);
  EXPECT_EQ(model.getStartLocationX(1), 7);
  EXPECT_EQ(model.getStartLocationY(1), 8);
  EXPECT_EQ(model.getStartLocationX(0), 0);
}

TEST_F(MapEditTest, SurfaceTypesSwapOnlyWithinTheirRange) {
  model.setSurface(0, 0, 2);
  model.swapSurfaceTypes(1, 2);
  EXPECT_EQ(model.getSurface(0, 0), 1);
  EXPECT_EQ(model.getSurface(1, 0), 2);
  // The pairs step over the range at either end, 6 above and 0 below, and the refused swaps must
  // leave the surfaces as they were.
  for (auto [a, b] : {std::pair{1, 6}, std::pair{0, 2}}) {
    EXPECT_EQ(errorMessageOf([&] { model.swapSurfaceTypes(a, b); }), "Incorrect surfaces");
  }
  EXPECT_EQ(model.getSurface(1, 0), 2);
}

TEST_F(MapEditTest, FlippingMirrorsCellsAndStartLocationsAndTwiceRestores) {
  model.setHeight(0, 3, 2.0f);
  model.setObject(1, 30, 5);
  model.setStartLocation(4, 6, 0);
  // Taken after the edits, so that the comparison covers a map that is not symmetric.
  const std::string before = heights();

  // A column x goes to 31 - x, so 0 becomes 31 and a start at 4 becomes 27. flipY does the same
  // with rows: 30 becomes 1 and 6 becomes 25.
  model.flipX();
  EXPECT_EQ(model.getHeight(31, 3), 2.0f);
  EXPECT_EQ(model.getStartLocationX(0), 27);
  model.flipX();
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(model.getObject(1, 30), 5);
  EXPECT_EQ(model.getStartLocationX(0), 4);

  model.flipY();
  EXPECT_EQ(model.getObject(1, 1), 5);
  EXPECT_EQ(model.getStartLocationY(0), 25);
  model.flipY();
  EXPECT_EQ(heights(), before);
}

// A step of 3.5 is no cliff until a cliff level is set. With level 3 the step is cut to 3 and
// counts, for the raised cell and for its diagonal neighbour, but not for a cell two columns away.
TEST_F(MapEditTest, CliffsNeedACliffLevelAndAStepOfAtLeastIt) {
  model.setHeight(5, 5, 13.5f);
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(model.isCliff(i, 5));
  model.setHeightSettings(3, 4, 3, 0);
  EXPECT_TRUE(model.isCliff(5, 5));
  EXPECT_TRUE(model.isCliff(4, 4));
  EXPECT_FALSE(model.isCliff(3, 5));
  model.setHeight(5, 5, 12.9f);  // 2.9 cut to 2
  EXPECT_FALSE(model.isCliff(4, 4));
}

// A brush that touches no cell of the map must not mark it as changed; painting one cell does.
TEST_F(MapEditTest, EveryChangeMarksTheModel) {
  MapPreview fresh;
  EXPECT_FALSE(fresh.getHasChanged());
  fresh.changeHeightStepped(200, 200, 3, 2);  // wholly outside
  EXPECT_FALSE(fresh.getHasChanged());
  fresh.paintSurface(3, 3, 2, 1);
  EXPECT_TRUE(fresh.getHasChanged());
}

// The CRC of the map file that randomizeMap makes from a fresh model (generator state 0). The
// terrain and the start locations both depend on the order of the draws and on the
// deterministic sine: any change there changes this value.
constexpr uint32_t randomMapCrc = 0x6ef9f217u;

// Makes a new model per call, because the expected value belongs to a generator that has not drawn
// yet.
uint32_t randomMapFileCrc() {
  MapPreview model;
  model.randomizeMap();
  return KorvaneTest::crcReference(MapFileBytes::savedBytes(model, "random.kvq"));
}

TEST(MapRandomTest, AFreshModelMakesTheSameRandomMapInEveryProcess) {
  MapPreview model;
  model.randomizeMap();
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(model.isInside(model.getStartLocationX(k), model.getStartLocationY(k)));
  }
  // Both start values lie outside the range 0 to 20 on the far side, so the first cell replaces
  // them.
  float lowest = 100, highest = -100;
  for (int i = 0; i < model.getW(); ++i) {
    for (int j = 0; j < model.getH(); ++j) {
      lowest = std::min(lowest, model.getHeight(i, j));
      highest = std::max(highest, model.getHeight(i, j));
    }
  }
  EXPECT_GE(lowest, 0.0f);
  EXPECT_LE(highest, 20.0f);
  // Asks for a spread of more than 1, which a flat map would not have.
  EXPECT_LT(lowest + 1.0f, highest);

  EXPECT_EQ(randomMapFileCrc(), randomMapCrc);
  // A second process has its own addresses and static state, so a result that depended on either
  // could differ there. The child hands its value back as printed text.
  const KorvaneTest::ChildResult child =
      KorvaneTest::runInChild([] { std::printf("%08x", randomMapFileCrc()); });
  EXPECT_EQ(child.status, 0) << child.err;
  // Eight hexadecimal digits and the terminating zero.
  char expected[9];
  std::snprintf(expected, sizeof(expected), "%08x", randomMapCrc);
  EXPECT_EQ(child.out, expected);
}

}  // namespace
