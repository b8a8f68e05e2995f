// What the map file and terrain tests share: a data root with the fixture tileset "meadow" and a
// mini tech tree (the fixture "brightmoor" whose tileset resources "stone" and "timber" both sit
// in object class 3, so that the last of them is the one a map object carries), loaded without
// graphics, and the test map: 64 x 32 surface cells of version 2 written by the raw writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/map_file_writer.h"
#include "support/tileset_fixture.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "vrell_game/types/tech_data_support.h"
#include "world/map.h"
#include "world/tileset.h"

namespace MapFileTest {

// The test map's layout, in surface cells; heights in file units (factor 3, so a world unit is
// three file units).
namespace TestMap {
constexpr int width = 64;
constexpr int height = 32;
constexpr int32_t heightFactor = 3;
// World water level (4 - 0.01) / 3 = 1.33; deep below 1.33 - 0.5.
constexpr int32_t waterLevel = 4;
// World cliff level (30 - 0.01) / 3 = 9.996666: the plateau's edge is a cliff, the bump is not.
constexpr int32_t cliffLevel = 30;
// Flat ground at world height 5.
constexpr float ground = 15;
// One bump of world height 14 at (20, 8): every window that holds it averages to 6.
constexpr int bumpX = 20;
constexpr int bumpY = 8;
constexpr float bump = 42;
// A plateau of world height 100 over x 40..44, y 10..14.
constexpr float plateau = 300;
// Shallow water (world 0) over x 5..9, y 20..25; deep water (world -4) over x 12..16, y 20..25;
// and water in the last two rows and columns, x 62..63, y 30..31.
constexpr float shallow = 0;
constexpr float deep = -12;
}  // namespace TestMap

inline KorvaneTest::RawMapFile testMapFile() {
  using namespace TestMap;
  KorvaneTest::RawMapFile file = KorvaneTest::RawMapFile::flat(width, height, ground);
  file.heightFactor = heightFactor;
  file.waterLevel = waterLevel;
  file.cliffLevel = cliffLevel;
  file.cameraHeight = 120;
  file.title = "Test map";
  file.maxFactions = 2;
  file.startLocations = {{10, 20}, {50, 5}};
  auto fill = [&](int x0, int x1, int y0, int y1, float value) {
    for (int x = x0; x <= x1; ++x) {
      for (int y = y0; y <= y1; ++y) file.heights[file.at(x, y)] = value;
    }
  };
  fill(40, 44, 10, 14, plateau);
  fill(5, 9, 20, 25, shallow);
  fill(12, 16, 20, 25, deep);
  fill(62, 63, 30, 31, shallow);
  file.heights[file.at(bumpX, bumpY)] = bump;
  // Objects at the plateau's edge: a walkable bush (class 1, byte 2) with two cliff neighbours,
  // a tree (class 0, byte 1) with two, a resource (byte 11) with three; a tree away from it.
  file.objects[file.at(40, 9)] = 2;
  file.objects[file.at(44, 9)] = 1;
  file.objects[file.at(45, 12)] = 11;
  file.objects[file.at(30, 20)] = 3;
  // Surfaces 1..5 along the first row.
  for (int x = 0; x < 5; ++x) file.surfaces[file.at(x, 0)] = static_cast<uint8_t>(x + 1);
  return file;
}

class MapDataFixture : public TechDataTest::TechDataFixture {
 protected:
  void SetUp() override {
    TechDataFixture::SetUp();
    Shared::Platform::RuntimeFlags::headless = true;
    root = useFreshRoot(testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string resources = root + "techs/brightmoor/resources/";
    TechDataTest::editFile(resources + "timber/timber.xml", "<tileset-object value=\"1\"/>",
                           "<tileset-object value=\"3\"/>");
    KorvaneTest::writeFile(resources + "stone/stone.xml",
                           "<resource><image path=\"images/stone.bmp\"/><type value=\"tileset\">"
                           "<default-amount value=\"50\"/><tileset-object value=\"3\"/>"
                           "<resource-number value=\"4\"/></type></resource>");
    techTree = std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{root + "techs"});
    techTree->loadTech("brightmoor", {}, &checksum, files);
    tileset.load(KorvaneTest::writeMeadowTileset(root), &checksum, &tilesetChecksum, files);
  }

  std::string mapPath(const std::string &name) const { return root + name; }

  // The test map loaded and prepared, with the fixture's tree unless another is given.
  void loadTestMap(Vrell::Game::Map &map, const Vrell::Game::TechTree *tree = nullptr) {
    map.load(testMapFile().write(mapPath("test.kvq")), tree != nullptr ? tree : techTree.get(),
             &tileset);
    map.init(&tileset);
  }

  std::string root;
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  Vrell::Game::LoadedFileList files;
  std::unique_ptr<Vrell::Game::TechTree> techTree;
  Vrell::Game::Tileset tileset;
};

}  // namespace MapFileTest
