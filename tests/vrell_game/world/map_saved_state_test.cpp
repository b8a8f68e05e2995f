// The map's saved state: flags in batches, nodes only for changed surface cells, the round trip
// over a reloaded map, and saved nodes that a load refuses without changing the map.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "vrell_game/world/map_file_support.h"
#include "world/map.h"
#include "xml/xml_node.h"

using KorvaneTest::errorMessageOf;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Xml::XmlNode;
using Vrell::Game::Map;

namespace {

// A world that answers with the test's tech tree.
class TreeWorld : public KorvaneTest::FakeWorld {
 public:
  // Takes ownership of the tree, so it lives as long as the world that hands it out.
  void setTechTree(std::unique_ptr<Vrell::Game::TechTree> tree) { techTree = std::move(tree); }
};

// Keeps empty pieces, so the result has one piece more than the text has separators: "1|0" gives
// two, and an empty text gives one empty piece. The tests rely on this to count cells and flags.
std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == separator) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// Flattens a save into one string, so that two saves can be compared with a single check. It adds
// the attributes of the map node, its children and their children, in saved order; a change of
// order therefore counts as a difference.
std::string savedText(const Map &map) {
  XmlNode root("World");
  map.saveGame(&root);
  std::string text;
  const XmlNode *mapNode = root.getChild("Map");
  for (unsigned int i = 0; i < mapNode->getAttributeCount(); ++i) {
    text += mapNode->getAttributeAt(i)->getName() + "=" + mapNode->getAttributeAt(i)->getValue();
  }
  text += root.getTreeString();
  for (std::size_t c = 0; c < mapNode->getChildCount(); ++c) {
    const XmlNode *child = mapNode->getChildAt(static_cast<unsigned int>(c));
    for (unsigned int i = 0; i < child->getAttributeCount(); ++i) {
      text +=
          " " + child->getAttributeAt(i)->getName() + "=" + child->getAttributeAt(i)->getValue();
    }
    for (std::size_t g = 0; g < child->getChildCount(); ++g) {
      const XmlNode *grand = child->getChildAt(static_cast<unsigned int>(g));
      for (unsigned int i = 0; i < grand->getAttributeCount(); ++i) {
        text +=
            " " + grand->getAttributeAt(i)->getName() + "=" + grand->getAttributeAt(i)->getValue();
      }
    }
    text += "\n";
  }
  return text;
}

class MapSavedStateTest : public MapFileTest::MapDataFixture {
 protected:
  void SetUp() override {
    MapDataFixture::SetUp();
    // Must follow the base SetUp and comes before the test body. The move empties the fixture's
    // own pointer, so the tests reach the tree through tree().
    world.setTechTree(std::move(techTree));
  }
  const Vrell::Game::TechTree *tree() const { return world.getTechTree(); }

  // A world reads its settings when it is made.
  Vrell::Game::Config &settings = KorvaneTest::registeredGameSettings();
  // Members are made in the order of their declaration, so this one has to stay below settings.
  TreeWorld world;
};

TEST_F(MapSavedStateTest, FlagsAreSavedInBatchesOfAHundredCellsAndOnlyChangedCellsGetANode) {
  struct Case {
    int surfaceW, surfaceH;
    std::vector<std::pair<int, int>> batches;  // batchIndex, cells
  } cases[] = {{25, 10, {{100, 101}, {200, 100}, {250, 49}}}, {101, 1, {{100, 101}}}};
  // A batch is closed at a cell index divisible by 100, apart from index 0. With 250 cells the
  // batches hold cells 0 to 100, 101 to 200 and 201 to 249, hence 101, 100 and 49; the last one
  // carries the cell count as its index. With 101 cells the first batch takes all of them and no
  // empty one follows.
  for (const Case &c : cases) {
    Map map;
    KorvaneTest::MapBuilder(map).surface(c.surfaceW, c.surfaceH).startLocations({{20, 40}});
    map.getSurfaceCell(0, 0)->setExplored(0, true);
    // The observers' flag is set but must not reach the save: the list checked below has eight
    // flags for this cell, and just team 0's is 1.
    map.getSurfaceCell(0, 0)->setExplored(Vrell::Game::observerTeamIndex, true);
    map.getSurfaceCell(1, 0)->setVisible(7, true);
    XmlNode root("World");
    map.saveGame(&root);
    const XmlNode *mapNode = root.getChild("Map");
    // Matches the batch nodes by their plain name. A changed cell's node has the cell index
    // appended, as in "SurfaceCell195".
    const std::vector<XmlNode *> batches = mapNode->getChildList("SurfaceCell");
    ASSERT_EQ(batches.size(), c.batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
      EXPECT_EQ(batches[i]->getAttribute("batchIndex")->getIntValue(), c.batches[i].first);
      const std::vector<std::string> explored =
          split(batches[i]->getAttribute("exploredList")->getValue(), ',');
      EXPECT_EQ(static_cast<int>(explored.size()), c.batches[i].second);
      EXPECT_EQ(split(batches[i]->getAttribute("visibleList")->getValue(), ',').size(),
                explored.size());
    }
    EXPECT_EQ(split(batches[0]->getAttribute("exploredList")->getValue(), ',')[0],
              "1|0|0|0|0|0|0|0");
    EXPECT_EQ(split(batches[0]->getAttribute("visibleList")->getValue(), ',')[1],
              "0|0|0|0|0|0|0|1");
    // The one child besides the batches is startLocations. Setting explored or visible flags does
    // not make a cell count as changed.
    EXPECT_EQ(mapNode->getChildCount(), batches.size() + 1) << "no cell changed";
    EXPECT_EQ(mapNode->getChild("startLocations")->getAttribute("location")->getValue(),
              "x [20] y [40]");
    EXPECT_EQ(mapNode->getAttribute("surfaceW")->getIntValue(), c.surfaceW);
  }
}

TEST_F(MapSavedStateTest, ASavedGameLaidOverTheReloadedMapSavesTheSameAgain) {
  Map played;
  loadTestMap(played, tree());
  // Levelled ground, a patch harvested in part, a tree felled, and what teams have seen.
  played.getSurfaceCell(3, 3)->setHeight(7.5f, true);
  Vrell::Game::SurfaceCell *patch = played.getSurfaceCell(30, 20);
  // Stops the test here if the map has no resource at this place, since the lines below
  // dereference it.
  ASSERT_NE(patch->getResource(), nullptr);
  patch->decAmount(20);
  played.getSurfaceCell(44, 9)->deleteResource();
  played.getSurfaceCell(5, 5)->setExplored(2, true);
  played.getSurfaceCell(63, 31)->setVisible(0, true);

  XmlNode root("World");
  played.saveGame(&root);
  const XmlNode *mapNode = root.getChild("Map");
  // Node names count surface cells row by row, and the test map is 64 wide: (3, 3) is 3 * 64 + 3 =
  // 195 and (44, 9) is 9 * 64 + 44 = 620.
  EXPECT_TRUE(mapNode->hasChild("SurfaceCell195"));
  EXPECT_EQ(mapNode->getChild("SurfaceCell620")
                ->getChild("Object")
                ->getAttribute("isDeleted")
                ->getValue(),
            "1");
  // The vertex is in cell units, two per surface cell, so surface cell (3, 3) lies at x 6 and z 6,
  // with the height as y.
  EXPECT_EQ(mapNode->getChild("SurfaceCell195")->getAttribute("vertex")->getValue(),
            Vec3f(6, 7.5f, 6).toString());
  EXPECT_FALSE(mapNode->hasChild("SurfaceCell4"));
  const std::string first = savedText(played);

  Map restored;
  // The save holds just the changed cells, so the same map has to be loaded first for it to be
  // laid over.
  loadTestMap(restored, tree());
  restored.loadGame(&root, &world);
  EXPECT_EQ(restored.getSurfaceCell(3, 3)->getHeight(), 7.5f);
  EXPECT_EQ(restored.getSurfaceCell(44, 9)->getObject(), nullptr);
  // The changed mark has to come back with the state. Without it a second save would leave this
  // cell out, and the felled tree would stand again after the next load.
  EXPECT_TRUE(restored.getSurfaceCell(44, 9)->getChangedSinceLoad());
  EXPECT_EQ(restored.getSurfaceCell(30, 20)->getResource()->getAmount(),
            patch->getResource()->getAmount());
  EXPECT_TRUE(restored.getSurfaceCell(5, 5)->isExplored(2));
  EXPECT_TRUE(restored.getSurfaceCell(63, 31)->isVisible(0));
  EXPECT_EQ(restored.getCell(6, 6)->getHeight(), 7.5f) << "cell heights recomputed";
  EXPECT_EQ(savedText(restored), first);
}

TEST_F(MapSavedStateTest, ASavedNodeThatDoesNotFitTheMapIsRefusedAndChangesNothing) {
  // A 2 x 2 surface grid with an object on cell 1.
  auto saved = [](const std::function<void(XmlNode *)> &edit) {
    // Builds a save that loads, then lets the edit spoil one thing in it, so a refusal can be
    // traced to that edit.
    auto root = std::make_unique<XmlNode>("World");
    XmlNode *mapNode = root->addChild("Map");
    XmlNode *batch = mapNode->addChild("SurfaceCell");
    // Cells are separated by commas and a cell's team flags by bars. Cell 0 lists eight teams; the
    // others give a single flag, which is team 0's.
    batch->addAttribute("exploredList", "1|0|0|0|0|0|0|0,2,0,0");
    batch->addAttribute("visibleList", "0,0,0,1");
    XmlNode *cell = mapNode->addChild("SurfaceCell0");
    cell->addAttribute("vertex", Vec3f(0, 3, 0).toString());
    cell->addChild("Object")->addAttribute("isDeleted", "1");
    edit(mapNode);
    return root;
  };
  const auto setList = [](const char *list, const char *value) {
    // Captures by value, because the returned function runs after setList has returned and its
    // parameters are gone.
    return [=](XmlNode *m) { m->getChild("SurfaceCell")->getAttribute(list)->setValue(value); };
  };
  struct Case {
    std::function<void(XmlNode *)> edit;
    std::string error;
  } cases[] = {
      {setList("exploredList", "0,0,0,0,0"),
       "Saved exploredList holds flags of more surface cells than the map has (4)"},
      {setList("visibleList", "0|0|0|0|0|0|0|0|1"),
       "Saved visibleList holds 9 flags for surface cell 0; a cell has at most 8"},
      {setList("exploredList", "x"), "Saved exploredList holds a flag that is no number: [x]"},
      {[](XmlNode *m) {
         m->getChild("SurfaceCell0")->getAttribute("vertex")->setValue("x [nan] y [1] z [0]");
       },
       "Invalid vertex [x [nan] y [1] z [0]] in saved map node \"SurfaceCell0\""},
      {[](XmlNode *m) { m->addChild("SurfaceCell2")->addChild("Object"); },
       "Saved map node \"SurfaceCell2\" holds the state of an object, but the map has no object "
       "there"},
  };
  for (const Case &c : cases) {
    Map map;
    KorvaneTest::MapBuilder(map).surface(2, 2).water(1, 3);
    // This is surface cell 1. Cell 2, which the last case names, is (0, 1) and stays without an
    // object.
    map.getSurfaceCell(1, 0)->setObject(
        new Vrell::Game::Object(nullptr, Vec3f(2, 0, 0), Vec2i(2, 0)));
    const auto root = saved(c.edit);
    EXPECT_EQ(errorMessageOf([&] { map.loadGame(root.get(), &world); }), c.error);
    // Cell 0's own node is valid and would set height 3 and the explored flag in the cases that
    // spoil something else. Finding it untouched shows that the whole save is checked before any
    // of it is applied, even when the bad node comes last.
    EXPECT_EQ(map.getSurfaceCell(0, 0)->getHeight(), 0.0f) << c.error;
    EXPECT_FALSE(map.getSurfaceCell(0, 0)->isExplored(0)) << c.error;
    EXPECT_FALSE(map.getSurfaceCell(0, 0)->getChangedSinceLoad()) << c.error;
  }

  // The valid node: "2" counts as set; the vertex and the flags land by position.
  Map map;
  KorvaneTest::MapBuilder(map).surface(2, 2).water(1, 3);
  const auto root = saved([](XmlNode *) {});
  // Cell 0 has no object on this map, yet its saved node says "isDeleted". That is accepted,
  // unlike the object state without that mark in the last case above.
  map.loadGame(root.get(), &world);
  EXPECT_EQ(map.getSurfaceCell(0, 0)->getHeight(), 3.0f);
  EXPECT_TRUE(map.getSurfaceCell(0, 0)->getChangedSinceLoad());
  EXPECT_TRUE(map.getSurfaceCell(0, 0)->isExplored(0));
  EXPECT_TRUE(map.getSurfaceCell(1, 0)->isExplored(0));
  // The list gave this cell one flag, so team 1 has none in it and stays unexplored.
  EXPECT_FALSE(map.getSurfaceCell(1, 0)->isExplored(1));
  // The fourth entry is index 3, which is (1, 1) on a grid two wide.
  EXPECT_TRUE(map.getSurfaceCell(1, 1)->isVisible(0));
}

TEST_F(MapSavedStateTest, ACellSavesItsUnitsAndHeightOnlyWhenItHoldsAUnit) {
  Vrell::Game::Unit unit;
  KorvaneTest::TechTypeBuilder::place(unit, {.id = 7});
  XmlNode root("World");
  Vrell::Game::Cell empty;
  empty.setHeight(2.5f);
  // A height without a unit is not worth a node, so the root stays without children.
  empty.saveGame(&root, 3);
  EXPECT_EQ(root.getChildCount(), 0u);

  Vrell::Game::Cell cell;
  cell.setHeight(2.5f);
  cell.setUnit(1, &unit);
  // The two slots are set in different fields, 1 and 0, so that a mix-up of the lists would show
  // in the field numbers checked below.
  cell.setUnitWithEmptyCellMap(0, &unit);
  cell.saveGame(&root, 4);
  const XmlNode *node = root.getChild("Cell4");
  EXPECT_EQ(node->getAttribute("index")->getValue(), "4");
  // 2.5 is exact in binary, so the sixteen decimals end in zeros and the text can be compared as
  // it stands.
  EXPECT_EQ(node->getAttribute("height")->getValue(), "2.5000000000000000");
  EXPECT_EQ(node->getChild("units")->getAttribute("field")->getValue(), "1");
  EXPECT_EQ(node->getChild("units")->getAttribute("unitid")->getValue(), "7");
  EXPECT_EQ(node->getChild("unitsWithEmptyCellMap")->getAttribute("field")->getValue(), "0");
}

}  // namespace
