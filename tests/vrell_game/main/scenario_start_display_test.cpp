// Start mode "--load-scenario" in a window: the shell's scenario start opens the scenario
// screen, which starts the named scenario as a local match with the scenario's players, map and
// victory rule behind its own loading picture, finds it by folder name where its translated
// name differs, and tells of a name it cannot find.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "graphics/renderer.h"
#include "main/main_window.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_scenario.h"
#include "network/network_manager.h"
#include "support/content_pack.h"
#include "support/gl_driver.h"
#include "vrell_game/main/window_shell.h"
#include "world/map.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;

class ScenarioStartDisplayTest : public KorvaneTest::WindowShellTest {
 protected:
  ScenarioStartDisplayTest() : WindowShellTest("scenario-start") {}
  // Gives the failure text of a wait that ran out: the shell's message usually tells why no match
  // came.
  std::string shown() {
    return program->isMessageShowing() ? program->getMsgBox().getText() : "no message";
  }
};

TEST_F(ScenarioStartDisplayTest, AScenarioNamedByItsFolderStartsWithItsPlayersMapAndPicture) {
  struct Slot {
    const char *faction;
    ControlType control;
    int team;
    int multiplierIndex;
  };
  struct Case {
    const char *name;
    const char *map;
    std::vector<Slot> slots;
  };
  // A null map marks a scenario whose start and loading picture are checked, plus one multiplier,
  // but not its whole list of settings.
  const Case cases[] = {
      {"salvage_run",
       "stone_ring",
       {{"emberkin", ctHuman, 0, 5},
        {"brinefolk", ctCpu, 0, 5},
        {"brinefolk", ctCpu, 1, 5},
        {"emberkin", ctCpuEasy, 1, 0}}},
      // Its translated name "Hold the Ford" is not its folder's display form.
      {"hold_the_ford", nullptr, {}},
  };
  // The scenario start also opens the window, so it serves the first case alone. The second goes
  // through a new main menu in the running program.
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (first) {
      program->startScenario(window.get(), c.name);
      KorvaneTest::keepGlDriverLoaded();
      first = false;
    } else {
      auto *menu = new MainMenu(program);
      // The menu has to be the shell's state before it gets its inner screen. The shell owns the
      // menu from here on, and the pointer stays good until the match replaces it.
      program->setState(menu);
      menu->setState(new MenuStateScenario(
          program, menu, false, Config::getInstance().getPathListForType(dfScenarios), c.name));
    }
    // The match comes some frames after the screen opens, so the shell is stepped until it is
    // there.
    ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; })) << shown();
    auto *game = current<Game>();
    const GameSettings *settings = game->getGameSettings();
    EXPECT_EQ(settings->getScenario(), c.name);
    const std::string folder = KorvaneTest::contentRoot() + "scenarios/" + c.name + "/";
    EXPECT_EQ(Logger::getInstance().getLoadingTexture(),
              Renderer::findTexture(folder + "loading_screen.png"))
        << "the scenario's own loading picture";
    // The comparison above would also hold for two null pointers, had neither side found the
    // picture.
    EXPECT_NE(Logger::getInstance().getLoadingTexture(), nullptr);
    EXPECT_EQ(NetworkManager::getInstance().getNetworkRole(), nrServer);
    if (c.map == nullptr) {
      // Its computer harvests the file's 1.0 times, as the lobbies give it.
      EXPECT_EQ(settings->getResourceMultiplierIndex(1), 5);
      continue;
    }
    EXPECT_EQ(settings->getMap(), c.map);
    EXPECT_TRUE(settings->getDefaultVictoryConditions());
    // Has to stop the test on a mismatch, because the loop below asks for each slot by its index.
    ASSERT_EQ(settings->getFactionCount(), static_cast<int>(c.slots.size()));
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      SCOPED_TRACE(i);
      const auto slot = static_cast<uint32_t>(i);
      EXPECT_EQ(settings->getFactionTypeName(slot), c.slots[i].faction);
      EXPECT_EQ(settings->getFactionControl(slot), c.slots[i].control);
      EXPECT_EQ(settings->getTeam(slot), c.slots[i].team);
      // The easy computer in the last slot has index 0, while the human and the two normal
      // computers have 5.
      EXPECT_EQ(settings->getResourceMultiplierIndex(slot), c.slots[i].multiplierIndex);
    }
    EXPECT_EQ(settings->getThisFactionIndex(), 0);
    EXPECT_EQ(game->getWorld() != nullptr, true);
  }
}

// The renderer owns the loading picture and drops it when its program ends; the loading log
// lives on to the next program's window, whose loading screens still show the picture.
TEST_F(ScenarioStartDisplayTest, TheLoadingPictureOutlivesTheProgramThatLoadedIt) {
  const std::string picture =
      KorvaneTest::contentRoot() + "scenarios/salvage_run/loading_screen.png";
  program->initNormal(window.get());
  KorvaneTest::keepGlDriverLoaded();
  Logger &logger = Logger::getInstance();
  logger.loadLoadingScreen(picture);
  ASSERT_NE(logger.getLoadingTexture(), nullptr);

  // The old window closes before the next program exists, and the renderer is given the new
  // program before a window opens for it. In another order it could draw for a program that has
  // ended.
  window.reset();
  program = new Program();
  Renderer::getInstance().setProgram(program);
  window = std::make_unique<MainWindow>(program);
  program->initNormal(window.get());
  // No picture is named again after the new start, so the one checked below has to come from what
  // the log kept.
  logger.add("Loading the next match", true);
  const Shared::Graphics::Texture2D *shown = logger.getLoadingTexture();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->getPath(), picture);
  EXPECT_TRUE(shown->getInited()) << "loaded again for the new window";
  logger.loadLoadingScreen("");
}

// The pack's tutorial: the Tutorial entry finds it, and its lessons follow the player from
// selecting and gathering to building, with the rival camp idle.
TEST_F(ScenarioStartDisplayTest, TheTutorialTeachesGatheringThenBuildingOnAQuietField) {
  program->initNormal(window.get());
  KorvaneTest::keepGlDriverLoaded();
  auto *menu = new MainMenu(program);
  program->setState(menu);
  auto *screen = new MenuStateScenario(
      program, menu, true, Config::getInstance().getPathListForType(dfTutorials), "first_steps");
  // The list is filled when the screen is built, so it can be checked before the menu takes the
  // screen over.
  EXPECT_EQ(screen->getItems(), (std::vector<std::string>{"First Steps"}));
  menu->setState(screen);
  ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; })) << shown();
  auto *game = current<Game>();
  // The match becomes the current state before its world is loaded, hence the second wait with a
  // longer limit.
  ASSERT_TRUE(stepUntil([&] { return game->getWorld() != nullptr; }, 60000));
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(game->getGameSettings()->getMap(), "drill_square");
  ScriptManager &script = *game->getScriptManager();
  const int learner = game->getWorld()->getThisFactionIndex();
  // There are two factions, numbered 0 and 1, so 1 - learner is the other one whichever side the
  // player has.
  EXPECT_FALSE(script.getPlayerModifiers(1 - learner)->getAiEnabled()) << "the rival stays idle";
  EXPECT_EQ(script.getMessageBox()->getHeader(), "Selecting");
  EXPECT_EQ(script.getDisplayText(), "Select a delver and right-click the ore.");

  // The event alone must not end the lesson: it is sent while the stock holds no new ore. After 10
  // ore are given, the same event moves the lesson on.
  script.onResourceHarvested();
  EXPECT_EQ(script.getDisplayText(), "Select a delver and right-click the ore.")
      << "no ore brought home yet";
  World &world = *game->getWorld();
  world.giveResource("ore", learner, 10);
  script.onResourceHarvested();
  EXPECT_EQ(script.getDisplayText(), "Select a delver, choose Build and place a burrow.");

  // Each building is placed relative to the player's start, at its own offset, so they do not
  // stand on one another.
  const Shared::Graphics::Vec2i home = world.getMap()->getStartLocation(learner);
  world.createUnit("stilt_house", 1 - learner, home + Shared::Graphics::Vec2i(-12, 12));
  world.createUnit("ore_cellar", learner, home + Shared::Graphics::Vec2i(-8, 8));
  EXPECT_EQ(script.getDisplayText(), "Select a delver, choose Build and place a burrow.")
      << "neither the rival's building nor another one teaches the lesson";
  // Of the three buildings this is the one with both the right type and the right owner, and its
  // creation alone changes the text, with no further step of the match.
  world.createUnit("burrow", learner, home + Shared::Graphics::Vec2i(8, 8));
  EXPECT_EQ(script.getDisplayText(), "Play on, or leave through the game menu (Esc).");
}

TEST_F(ScenarioStartDisplayTest, ANameNeitherFolderNorEntryIsToldOverTheScreen) {
  program->startScenario(window.get(), "nothing_here");
  KorvaneTest::keepGlDriverLoaded();
  // A failed search leaves the scenario screen open within the main menu, so the player can still
  // pick an entry from its list.
  auto *menu = current<MainMenu>();
  ASSERT_NE(menu, nullptr);
  auto *screen = dynamic_cast<MenuStateScenario *>(menu->getState());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->getItems(), (std::vector<std::string>{"Hold the Ford", "Salvage Run"}));
  // The message comes while the screen runs, not when it is built, so the shell is stepped until
  // the box shows.
  ASSERT_TRUE(stepUntil([&] { return screen->getMessageBox().getVisible(); }, 10000));
  // The name is told in its display form, with spaces and capitals: nothing_here becomes Nothing
  // Here.
  EXPECT_EQ(screen->getMessageBox().getText(), "Could not find scenario name: Nothing Here");
  EXPECT_EQ(screen->getMessageBox().getHeader(), "Scenario Missing");
  // A few more frames with the box open give a match the chance to start after all, which it must
  // not.
  for (int i = 0; i < 5; ++i) program->loop();
  EXPECT_EQ(program->getState(), menu) << "no match starts";
}

}  // namespace
