// Korvane from start to end in a window: the intro, the root menu, the default match set-up
// started from the custom game, the battle-end screen once the human side has lost, and the end
// of the program from the root menu. Every event goes through SDL's queue into the window's event
// pump and the shell runs its frames as the main loop does.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "content/content_fixture.h"
#include "facilities/graphic_component.h"
#include "game/game.h"
#include "game/stats.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/battle_end.h"
#include "main/intro.h"
#include "main/main_window.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_root.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/sdl_key_event.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "vrell_game/main/window_shell.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;

class StartToEndDisplayTest : public KorvaneTest::WindowShellTest {
 protected:
  StartToEndDisplayTest() : WindowShellTest("start-to-end") {}
  void SetUp() override {
    WindowShellTest::SetUp();
    program->initNormal(window.get());
    KorvaneTest::keepGlDriverLoaded();
  }

  static void key(SDLKey sym, bool down) {
    SDL_Event event = KorvaneTest::sdlKeyEvent(sym, static_cast<Uint16>(sym), down);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }
  void press(SDLKey sym) {
    key(sym, true);
    step();
    key(sym, false);
    step();
  }
  static void mouse(int x, int y, Uint32 type, bool down) {
    SDL_Event event{};
    event.type = static_cast<Uint8>(type);
    if (type == SDL_MOUSEMOTION) {
      event.motion.type = event.type;
      event.motion.x = static_cast<Uint16>(x);
      event.motion.y = static_cast<Uint16>(y);
    } else {
      event.button.type = event.type;
      event.button.button = SDL_BUTTON_LEFT;
      event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      event.button.x = static_cast<Uint16>(x);
      event.button.y = static_cast<Uint16>(y);
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }
  // A left click at window pixel (x, y).
  void click(int x, int y) {
    mouse(x, y, SDL_MOUSEMOTION, false);
    step();
    mouse(x, y, SDL_MOUSEBUTTONDOWN, true);
    step();
    mouse(x, y, SDL_MOUSEBUTTONUP, false);
    step();
  }
  // A left click on a menu widget once the menu lets clicks through.
  void clickOn(const GraphicComponent *widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= MainMenu::clickFade; }));
    click(widget->getX() + widget->getW() / 2, screenH - (widget->getY() + widget->getH() / 2));
  }
  void clickOn(const char *container, const char *name) {
    clickOn(GraphicComponent::getGraphicComponent(container, name));
  }
};

TEST_F(StartToEndDisplayTest, TheIntroLeadsThroughTheMenusToAMatchWhoseLossShowsTheBattleEnd) {
  ASSERT_NE(current<Intro>(), nullptr) << "a normal start shows the intro";
  for (int i = 0; i < 5; ++i) step();
  ASSERT_NE(current<Intro>(), nullptr);
  EXPECT_GT(current<Intro>()->getTexts().size(), 0u) << "the core language's texts";

  press(SDLK_SPACE);
  ASSERT_TRUE(stepUntil([&] {
    return current<MainMenu>() != nullptr &&
           dynamic_cast<MenuStateRoot *>(current<MainMenu>()->getState()) != nullptr;
  })) << "the intro leads to the root menu";
  clickOn("MainMenu", "buttonNewGame");
  clickOn("NewGame", "buttonCustomGame");
  auto *custom = dynamic_cast<MenuStateCustomGame *>(current<MainMenu>()->getState());
  ASSERT_NE(custom, nullptr);
  // The lobby opens on the default set-up's map; from Drill Square, Eight Shoals, then Split
  // Estuary.
  ASSERT_TRUE(custom->selectMap("drill_square"));
  clickOn(&custom->getMapList().getButton2());
  clickOn(&custom->getMapList().getButton2());
  EXPECT_EQ(custom->getMapList().getSelectedItem(), "Split Estuary");
  clickOn("CustomGame", "buttonPlayNow");
  ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; }))
      << (program->isMessageShowing() ? program->getMsgBox().getText() : "no message");
  Game *game = current<Game>();
  World *world = game->getWorld();
  ASSERT_EQ(world->getFactionCount(), 2)
      << (program->isMessageShowing() ? program->getMsgBox().getText() : "no message");
  EXPECT_EQ(game->getGameSettings()->getFactionTypeName(0), "brinefolk");
  EXPECT_EQ(game->getGameSettings()->getFactionTypeName(1), "emberkin");
  EXPECT_EQ(game->getGameSettings()->getFactionControl(0), ctHuman);
  ASSERT_TRUE(stepUntil([&] { return world->getFrameCount() > 40; }));

  // The human side loses every unit, and the dead leave the world at once as the world's own
  // undertaker takes them a thousand updates later.
  Faction *human = world->getFaction(0);
  ASSERT_FALSE(game->isFactionDefeated(0));
  for (int i = human->getUnitCount() - 1; i >= 0; --i) {
    Unit *unit = human->getUnit(i);
    unit->decHp(unit->getHp());
    unit->kill();
    unit->undertake();
    delete unit;
  }
  ASSERT_TRUE(game->isFactionDefeated(0));
  // The next tick decides the match; the human is told so and leaves with Yes.
  GraphicMessageBox *box = game->getConfirmMessageBox();
  ASSERT_TRUE(stepUntil([&] { return box->getEnabled(); }, 10000)) << "the next tick decides";
  Lang &lang = Lang::getInstance();
  EXPECT_EQ(box->getText(), lang.get("YouLose") + " " + lang.get("ExitGame?"));
  EXPECT_EQ(box->getHeader(), lang.get("BattleOver"));
  EXPECT_FALSE(game->isFactionDefeated(1));
  const GraphicButton &yes = box->getButton(0);
  click(yes.getX() + yes.getW() / 2, screenH - (yes.getY() + yes.getH() / 2));
  ASSERT_TRUE(stepUntil([&] { return current<BattleEnd>() != nullptr; }, 10000))
      << "Yes leaves the match";

  BattleEnd *screen = current<BattleEnd>();
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(step());
  const Stats &shown = screen->getStats();
  ASSERT_EQ(shown.getFactionCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(shown.getTeam(i), GameSettings::maxTeam) << i;
  EXPECT_FALSE(shown.getVictory(0));
  EXPECT_TRUE(shown.getVictory(1));

  press(SDLK_ESCAPE);
  ASSERT_EQ(current<BattleEnd>(), screen);
  EXPECT_TRUE(screen->getMessageBox().getEnabled()) << "Escape asks first";
  press(SDLK_RETURN);
  ASSERT_TRUE(stepUntil([&] {
    return current<MainMenu>() != nullptr &&
           dynamic_cast<MenuStateRoot *>(current<MainMenu>()->getState()) != nullptr;
  })) << "the battle-end screen leads back to the root menu";
  const GraphicComponent *exit = GraphicComponent::getGraphicComponent("MainMenu", "buttonExit");
  ASSERT_NE(exit, nullptr);
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= MainMenu::clickFade; }));
  const int x = exit->getX() + 10;
  const int y = screenH - (exit->getY() + 10);
  mouse(x, y, SDL_MOUSEMOTION, false);
  step();
  mouse(x, y, SDL_MOUSEBUTTONDOWN, true);
  EXPECT_FALSE(step()) << "Exit ends the program";
  EXPECT_EQ(program->getExitStatus(), 0);
}

}  // namespace
