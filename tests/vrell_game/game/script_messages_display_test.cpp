// A person plays a scenario in a window: its startup's messages show one at a time in the box,
// whose button takes the click pumped through SDL's queue, and the scenario's display text shows
// once every message is read, as the frame buffer tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "facilities/graphic_message_box.h"
#include "game/game.h"
#include "game/scenario.h"
#include "game/script_manager.h"
#include "support/test_support.h"
#include "vrell_game/game/play_window_support.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;
using PlayWindow::screenH;

class ScriptMessagesDisplayTest : public PlayWindow::PlayWindowTest {
 protected:
  GameSettings matchSettings() override {
    // The scenario lies in the user's scenario folder, where the match looks for it.
    const std::string folders = KorvaneTest::scratchDir() + "script-messages-user/scenarios";
    std::filesystem::create_directories(folders + "/script_messages");
    std::filesystem::copy(KorvaneTest::fixturePath("scenarios/script_messages"),
                          folders + "/script_messages",
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
    GameSettings settings;
    ScenarioInfo info;
    const std::string path = Scenario::getScenarioPath({folders}, "script_messages");
    EXPECT_NE(path, "");
    Scenario::loadScenarioInfo(path, &info, false);
    Scenario::fillGameSettings({folders}, &info, &settings, info.description);
    return settings;
  }
  std::string contentRootName() const override { return "script-messages"; }

  // Clicks the middle of the box's button.
  void clickButton(const GraphicMessageBox &box) {
    const GraphicButton &ok = box.getButton(0);
    click(ok.getX() + ok.getW() / 2, screenH - (ok.getY() + ok.getH() / 2), SDL_BUTTON_LEFT);
  }
};

TEST_F(ScriptMessagesDisplayTest, TheStartupsMessagesShowInTurnAndThenTheDisplayText) {
  ScriptManager *scripts = game->getScriptManager();
  ASSERT_TRUE(stepUntil([&] { return game->getWorld()->getFrameCount() > 2; }));
  const GraphicMessageBox &box = *scripts->getMessageBox();
  ASSERT_TRUE(box.getEnabled());
  EXPECT_EQ(box.getHeader(), "Dawn");
  EXPECT_EQ(box.getText(), "The tide is turning");
  clickButton(box);
  EXPECT_EQ(box.getHeader(), "Orders");
  EXPECT_EQ(box.getText(), "Hold the square");
  ASSERT_FALSE(scripts->getMessageQueueEmpty());

  clickButton(box);
  ASSERT_TRUE(scripts->getMessageQueueEmpty());
  EXPECT_EQ(scripts->getDisplayText(), "WWWWWWWWWWWWWWWWWWWW");
  // Where the text is drawn, against the same frame without it. The match stands still
  // meanwhile: a loaded machine plays more world frames per step, and the scene behind moves.
  game->setPaused(true, true, false, false);
  const int textX = 200;
  const int textY = 630;
  const int textW = 300;
  const int textH = 60;
  stepFrames(2);
  const std::vector<unsigned char> shown = pixels(textX, textY, textW, textH);
  scripts->clearDisplayText();
  stepFrames(2);
  const std::vector<unsigned char> cleared = pixels(textX, textY, textW, textH);
  stepFrames(2);
  const std::vector<unsigned char> clearedLater = pixels(textX, textY, textW, textH);
  EXPECT_GT(differingShare(shown, cleared), 0.02) << "the display text shows at (200, 660)";
  EXPECT_LT(differingShare(cleared, clearedLater), 0.005) << "the scene behind stands still";
}

}  // namespace
