// Korvane from start to end in a window: the intro, the default match that the main menu's
// stand-in starts, the battle-end screen once the human side has lost, and the end of the
// program from there. Every event goes through SDL's queue into the window's event pump and the
// shell runs its frames as the main loop does.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "content/content_fixture.h"
#include "game/game.h"
#include "game/stats.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/battle_end.h"
#include "main/intro.h"
#include "main/main_window.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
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
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.unicode = static_cast<Uint16>(sym);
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
};

TEST_F(StartToEndDisplayTest, TheIntroLeadsToTheDefaultMatchWhoseLossShowsTheBattleEndScreen) {
  ASSERT_NE(current<Intro>(), nullptr) << "a normal start shows the intro";
  for (int i = 0; i < 5; ++i) step();
  ASSERT_NE(current<Intro>(), nullptr);
  EXPECT_GT(current<Intro>()->getTexts().size(), 0u) << "the core language's texts";

  press(SDLK_SPACE);
  ASSERT_TRUE(stepUntil([&] { return current<Game>() != nullptr; }))
      << "the main menu's stand-in starts the default match; shown: "
      << (program->isMessageShowing() ? program->getMsgBox().getText() : "no message") << " "
      << (current<MainMenu>() != nullptr) << (current<Intro>() != nullptr);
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
  bool ended = false;
  // The main menu's first update comes once it has loaded its scene.
  const uint32_t end = Shared::Platform::getTicks() + 20000;
  while (!ended && static_cast<int32_t>(end - Shared::Platform::getTicks()) > 0) ended = !step();
  EXPECT_TRUE(ended) << "the main menu's stand-in ends the program after the match";
  EXPECT_EQ(program->getExitStatus(), 0);
}

}  // namespace
