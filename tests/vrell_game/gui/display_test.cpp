// The command panel's geometry, its growing portrait grid, its colour cycle, texts and saved form.
#include "gui/display.h"

#include <gtest/gtest.h>

#include "support/fake_renderer.h"
#include "support/saved_xml.h"
#include "support/test_support.h"
#include "xml/xml_node.h"

namespace {

using Vrell::Game::Display;

// Cells are 32 points square, four to a row, with row 0 at the top (y 256 to 287) and row 3 at y
// 160. Cell 3 covers x 96 to 127 of row 0, so the corner 127, 287 still hits it. A cell without an
// image answers -1, just like a point outside.
TEST(Display, ComputeDownIndexMapsPointsToCellsThatHaveAnImage) {
  KorvaneTest::FakeTexture2D image;
  Display display;
  for (int cell : {3, 12}) display.setDownImage(cell, &image);
  const struct {
    int x;
    int y;
    int cell;
  } cases[] = {
      {0, 160, 12},  {127, 287, 3}, {40, 159, -1},
      {40, 289, -1}, {0, 288, 12},  // the top edge counts as the bottom row
      {40, 160, -1},                // cell 13 has no image
  };
  for (const auto &c : cases) {
    EXPECT_EQ(display.computeDownIndex(c.x, c.y), c.cell) << c.x << ", " << c.y;
  }
  // Cell 13 is column 1 of row 3: x is 1 * 32 = 32 and y is 288 - 4 * 32 = 160, its lower edge.
  EXPECT_EQ(std::make_pair(Display::computeDownX(13), Display::computeDownY(13)),
            std::make_pair(32, 160));
  EXPECT_EQ(std::make_pair(Display::computeDownX(2), Display::computeDownY(2)),
            std::make_pair(64, 256));
}

// The grid is square in a panel 128 points wide, so the image size is 128 / side in whole numbers:
// 32 for 4, 25 for 5, 21 for 6.
TEST(Display, ThePortraitGridGrowsWithTheCellsSetAndClearShrinksIt) {
  KorvaneTest::FakeTexture2D image;
  Display display;
  for (int i = 0; i < 16; ++i) display.setUpImage(i, &image);
  EXPECT_EQ(std::make_pair(display.getUpCellSideCount(), display.getUpImageSize()),
            std::make_pair(4, 32));
  // Index 16 is the first that 4 x 4 cells cannot hold, so the side becomes 5.
  display.setUpImage(16, &image);
  EXPECT_EQ(std::make_pair(display.getUpCellSideCount(), display.getUpImageSize()),
            std::make_pair(5, 25));
  // Cell 7 of 5 a row: column 2 of row 1, from the panel's top.
  EXPECT_EQ(std::make_pair(display.computeUpX(7), display.computeUpY(7)),
            std::make_pair(50, 480 - 50));
  // Index 25 outgrows 5 x 5 on the way, and index 35 is the last that the largest grid, 6 x 6, can
  // hold.
  for (int i = 17; i < 36; ++i) display.setUpImage(i, &image);
  EXPECT_EQ(std::make_pair(display.getUpCellSideCount(), display.getUpImageSize()),
            std::make_pair(6, 21));
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { display.setUpImage(36, &image); }),
            "i>=upCellCount in Display::setUpImage");

  // These values differ from the cleared ones, so the checks after clear tell what is reset from
  // what is kept.
  display.setInfoText("hover");
  display.setTitle("x");
  display.setDownImage(4, &image);
  display.setDownLighted(4, false);
  display.setProgressBar(40);
  display.setDownSelectedPos(4);
  display.clear();
  EXPECT_EQ(std::make_pair(display.getUpCellSideCount(), display.getUpImageSize()),
            std::make_pair(4, 32));
  EXPECT_EQ(display.getUpImage(35), nullptr);
  EXPECT_EQ(display.getDownImage(4), nullptr);
  EXPECT_TRUE(display.getDownLighted(4));
  EXPECT_EQ(display.getCommandClass(4), Vrell::Game::ccNone);
  EXPECT_EQ(display.getProgressBar(), -1);
  EXPECT_EQ(display.getDownSelectedPos(), -1);
  EXPECT_EQ(display.getTitle(), "");
  EXPECT_EQ(display.getInfoText(), "Hover") << "clear keeps the info text";
  // A grid shrunk by clear grows again from its first cells.
  display.setUpImage(16, &image);
  // The side follows from the index alone: cell 16 asks for 5 a row although cells 0 to 15 are
  // empty.
  EXPECT_EQ(display.getUpCellSideCount(), 5);
}

TEST(Display, NineColourSwitchesComeBackAndTheCycleIsTheFixedOne) {
  Display display;
  using Shared::Graphics::Vec4f;
  const Vec4f cycle[] = {{1, 1, 1, 0},       {1, 0.5f, 0.5f, 0}, {0.5f, 0.5f, 1, 0},
                         {0.5f, 1, 0.5f, 0}, {0, 0, 0, 1},       {0, 0, 1, 1},
                         {1, 0, 0, 1},       {0, 1, 0, 1},       {1, 1, 1, 1}};
  for (const Vec4f &colour : cycle) {
    EXPECT_EQ(display.getColor(), colour);
    display.switchColor();
  }
  EXPECT_EQ(display.getCurrentColor(), 0);
  // The setter accepts an index past the ninth colour; the range is checked when the colour is
  // read.
  display.setCurrentColor(9);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { display.getColor(); }), "currentColor >= colorCount");
}

// The setters turn underscores into spaces and raise the first letter of each word; an empty text
// stays empty.
TEST(Display, TextsAreStoredInDisplayForm) {
  Display display;
  display.setTitle("iron_worker");
  display.setText("a_b c");
  display.setInfoText("");
  EXPECT_EQ(display.getTitle(), "Iron Worker");
  EXPECT_EQ(display.getText(), "A B C");
  EXPECT_EQ(display.getInfoText(), "");
}

TEST(Display, SavedAndLoadedTextsAsStoredAndTheBar) {
  Display display;
  display.setTitle("iron_worker");
  display.setText("hp");
  display.setInfoText("info");
  display.setProgressBar(55);
  display.setDownSelectedPos(3);
  display.switchColor();
  const std::string text =
      KorvaneTest::savedXml([&](Shared::Xml::XmlNode *root) { display.saveGame(root); });
  auto tree = KorvaneTest::parsedXml(text);
  const Shared::Xml::XmlNode *node = tree->getRootNode()->getChild("Display");
  const char *names[] = {"title",           "text",        "infoText", "progressBar",
                         "downSelectedPos", "currentColor"};
  const char *values[] = {"Iron Worker", "Hp", "Info", "55", "3", "1"};
  // Attributes are compared by position, so their order is part of the saved form. The count is
  // asserted first because the loop reads six.
  ASSERT_EQ(node->getAttributeCount(), 6u);
  for (unsigned int i = 0; i < 6; ++i) {
    EXPECT_EQ(node->getAttributeAt(i)->getName(), names[i]);
    EXPECT_EQ(node->getAttributeAt(i)->getValue(), values[i]);
  }

  // Lower-case texts with underscores tell the loader from the setters, which would turn a_b into
  // A B.
  auto edited = KorvaneTest::parsedXml(
      "<root><Display title=\"a_b\" text=\"t\" infoText=\"i_j\" progressBar=\"7\" "
      "downSelectedPos=\"2\" currentColor=\"4\"/></root>");
  Display loaded;
  loaded.loadGame(edited->getRootNode());
  EXPECT_EQ(loaded.getTitle(), "a_b") << "as stored, not formatted";
  EXPECT_EQ(loaded.getInfoText(), "i_j");
  EXPECT_EQ(loaded.getProgressBar(), 7);
  EXPECT_EQ(loaded.getDownSelectedPos(), -1) << "the cells come back with the panel's next fill";
  // The node says 4, but a loaded panel starts again at the first colour.
  EXPECT_EQ(loaded.getCurrentColor(), 0);
}

}  // namespace
