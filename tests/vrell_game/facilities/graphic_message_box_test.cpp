// The message box: its size and place on the virtual screen, its row of buttons and which of them
// a click reaches.
#include "facilities/graphic_message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "vrell_game/graphics/flat_recorder.h"

using Vrell::Game::GraphicMessageBox;

namespace {

// The x positions in index order, so one comparison checks the order, the spacing and the centring
// of the row.
std::vector<int> buttonXs(const GraphicMessageBox &box) {
  std::vector<int> out;
  for (int i = 0; i < box.getButtonCount(); ++i) out.push_back(box.getButton(i).getX());
  return out;
}

TEST(MessageBox, SizeAndPlaceAreCentredByIntegerDivision) {
  KorvaneTest::overrideWindowSettings("1000", "750");
  FlatTest::FlatCoreData coreData;
  struct Case {
    int w, h;
    std::vector<int> expected;  // x, y, w, h
  };
  // On the 1000 x 750 screen a negative size gives way to the default 350 x 240, placed at (1000 -
  // 350) / 2 = 325 and (750 - 240) / 2 = 255. An odd size rounds down: (1000 - 301) / 2 = 349.
  // Zero counts as a real size, not as a request for the default.
  const Case cases[] = {
      {-1, -1, {325, 255, 350, 240}},
      {-7, -100, {325, 255, 350, 240}},
      {301, 241, {349, 254, 301, 241}},
      {0, 0, {500, 375, 0, 0}},
  };
  for (const Case &c : cases) {
    GraphicMessageBox box;
    box.init("Ok", c.w, c.h);
    EXPECT_EQ(std::vector<int>({box.getX(), box.getY(), box.getW(), box.getH()}), c.expected)
        << c.w << " x " << c.h;
    EXPECT_EQ(box.getFont(), &coreData.menuFont);
  }
}

TEST(MessageBox, ButtonsAreCentredInARow25AboveTheBottomEdge) {
  KorvaneTest::overrideWindowSettings("1000", "750");
  FlatTest::FlatCoreData coreData;
  GraphicMessageBox box;
  box.init("Ok");
  ASSERT_EQ(box.getButtonCount(), 1);
  const Vrell::Game::GraphicButton &ok = box.getButton(0);
  EXPECT_EQ(std::vector<int>({ok.getX(), ok.getY(), ok.getW(), ok.getH()}),
            std::vector<int>({455, 280, 90, 22}));
  EXPECT_EQ(ok.getText(), "Ok");

  box.init("Yes", "No");
  ASSERT_EQ(box.getButtonCount(), 2) << "init replaces the buttons";
  // Two buttons of 90 with a gap of 5 make a row of 185. Half of it, 92 after rounding, is taken
  // from the box's middle at 500, which gives 408; halving the leftover width 350 - 185 would give
  // 407.
  EXPECT_EQ(buttonXs(box), (std::vector<int>{408, 503}));
  EXPECT_EQ(box.getButton(1).getY(), box.getY() + 25);
  EXPECT_EQ(box.getButton(1).getText(), "No");

  box.setX(100);
  EXPECT_EQ(buttonXs(box), (std::vector<int>{183, 278}));
  box.setY(40);
  EXPECT_EQ(box.getButton(0).getY(), 65);
  box.addButton("Later", 120, 30);
  // The row is now 90 + 5 + 90 + 5 + 120 = 310 wide around the middle 100 + 175 = 275, so it
  // starts at 120.
  EXPECT_EQ(buttonXs(box), (std::vector<int>{120, 215, 310}));
  EXPECT_EQ(box.getButton(2).getH(), 30);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { box.getButton(3); }),
            "Message box button index out of range: 3");
  box.removeButtons();
  EXPECT_EQ(box.getButtonCount(), 0);
  // Moving the box lays its buttons out again, which must also work on an empty row.
  box.setX(0);
}

TEST(MessageBox, AClickReachesTheFirstButtonUnderItWhileVisible) {
  KorvaneTest::overrideWindowSettings("1000", "750");
  FlatTest::FlatCoreData coreData;
  GraphicMessageBox box;
  box.init("Yes", "No");
  int clicked = -1;
  // The second button spans x 503 to 593 and y 280 to 302, so its index 1 is reported.
  EXPECT_TRUE(box.mouseClick(510, 290, clicked));
  EXPECT_EQ(clicked, 1);
  EXPECT_TRUE(box.mouseMove(410, 290));
  EXPECT_TRUE(box.getButton(0).getLighted());
  // Reset to an index no button has, so the check below shows that a missed click leaves the
  // argument untouched.
  clicked = -1;
  EXPECT_FALSE(box.mouseClick(500, 290, clicked)) << "the gap between the buttons";
  EXPECT_FALSE(box.mouseClick(408, 290, clicked)) << "the first button's border";
  EXPECT_EQ(clicked, -1);
  box.setVisible(false);
  EXPECT_FALSE(box.mouseClick(510, 290, clicked));
  EXPECT_FALSE(box.mouseClick(510, 290));
  EXPECT_FALSE(box.mouseMove(510, 290));
}

}  // namespace
