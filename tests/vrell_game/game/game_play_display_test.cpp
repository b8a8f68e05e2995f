// A person plays the default match in a window: the human brinefolk against the computer
// emberkin. Every event goes through SDL's queue into the window's event pump, and the shell runs
// its frames as the main loop does; what the screen shows is read back from the frame buffer.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "game/chat_manager.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "game/stats.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "gui/selection.h"
#include "main/battle_end.h"
#include "main/main_window.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_keysetup.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "sound/sound.h"
#include "support/core_data_fixture.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/gl_driver.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "world/map.h"
#include "world/tileset.h"
#include "world/world.h"

namespace {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using namespace Vrell::Game;
using PlayWindow::screenH;
using PlayWindow::screenW;

// Two vertical axes meet in these tests. SDL events count y down from the top of the window, while
// the metrics, the widgets and the frame buffer reads count it up from the bottom. Helpers here
// return SDL pixels, so a position taken from a widget is turned over with screenH - y before it
// is clicked, and an SDL position is turned over before pixels are read.
class GamePlayDisplayTest : public PlayWindow::PlayWindowTest {
 protected:
  GameSettings matchSettings() override {
    GameSettings settings;
    // EXPECT is needed rather than ASSERT, because a fatal assertion cannot be used in a function
    // that returns a value. A failed load is recorded and the settings are returned all the same.
    EXPECT_TRUE(CoreData::getInstance().loadGameSettingsFromFile(
        KorvaneTest::contentRoot() + "data/defaultGameSetup.kvg", &settings));
    return settings;
  }
  std::string contentRootName() const override { return "game-play"; }

  // Where the world position shows in the window, in SDL's pixels.
  static Vec2i onScreen(const Vec3f &pos) {
    // The projection counts y from the bottom, so it is subtracted from screenH. Rounding to the
    // nearest pixel avoids the bias that truncation would bring.
    const Vec3f window = Renderer::getInstance().projectToScreen(pos);
    return Vec2i(static_cast<int>(std::lround(window.x)),
                 screenH - static_cast<int>(std::lround(window.y)));
  }
  // Inside the window and clear of the command panel and the minimap.
  static bool inView(const Vec2i &p) {
    const Metrics &metrics = Metrics::getInstance();
    const int vx = p.x;
    const int vy = screenH - p.y;
    // Works in bottom-up coordinates and widens the rectangle by 10 pixels on each side. For a
    // rectangle starting at x = 800, a point at 790 already counts as inside and one at 789 does
    // not.
    const auto inside = [&](int x, int y, int w, int h) {
      return vx >= x - 10 && vx < x + w + 10 && vy >= y - 10 && vy < y + h + 10;
    };
    // The 20 pixel border keeps accepted points clear of the edge scroll band, which ends before
    // the tenth pixel. The comparison uses SDL's y here; being symmetric, it would give the same
    // answer with y turned over.
    return p.x > 20 && p.x < screenW - 20 && p.y > 20 && p.y < screenH - 20 &&
           !inside(metrics.getDisplayX(), metrics.getDisplayY(), metrics.getDisplayWidth(),
                   metrics.getDisplayHeight()) &&
           !inside(metrics.getMinimapX(), metrics.getMinimapY(), metrics.getMinimapWidth(),
                   metrics.getMinimapHeight());
  }
  // Moves the camera until the position shows in the middle part of the 3D view: the camera
  // looks ahead of where it stands, so it stands back from the position.
  Vec2i bringIntoView(const Vec3f &pos) {
    Vec2i shown;
    // The first try stands right at the position, the next ones further back along z, and the last
    // two on the other side of it. The first offset that shows the position well ends the search.
    for (float back : {0.0f, 6.0f, 12.0f, 18.0f, 24.0f, -6.0f, -12.0f}) {
      game->getGameCamera()->setPos(Shared::Graphics::Vec2f(pos.x, pos.z + back));
      // Until the camera has come to rest there, height and angles too.
      stepUntil(
          [&] {
            // x and z are compared with the requested place, height and angles with the camera's
            // own goals. If the camera cannot reach the place, the wait runs to its limit. Its
            // result is not checked, because the projection afterwards decides whether the offset
            // was good enough.
            const GameCamera *camera = game->getGameCamera();
            const Vec3f eye = camera->getPos();
            return std::fabs(eye.x - pos.x) < 0.05f && std::fabs(eye.z - (pos.z + back)) < 0.05f &&
                   std::fabs(eye.y - camera->getDestPos().y) < 0.05f &&
                   std::fabs(camera->getVAng() - camera->getDestAng().x) < 0.05f &&
                   std::fabs(camera->getHAng() - camera->getDestAng().y) < 0.05f;
          },
          5000);
      stepFrames(3);
      shown = onScreen(pos);
      // The band from 150 to 450 is narrower than what inView accepts, so a unit that walks a
      // little before the click still stays in view.
      if (inView(shown) && shown.y > 150 && shown.y < 450) return shown;
    }
    // No offset brought the position into the band. The last projection is returned, which may lie
    // outside the window, so callers check it with inView before they click.
    return shown;
  }
  Unit *ownUnit(const std::string &typeName) const {
    const Faction *faction = game->getWorld()->getFaction(game->getWorld()->getThisFactionIndex());
    // Returns the first match in the faction's own order. With several tinkers, that is the same
    // one for as long as the order holds. Without a match the result is null, which callers must
    // check before using it.
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      if (unit->getType()->getName(false) == typeName) return unit;
    }
    return nullptr;
  }
  // The map object with a resource of that name nearest the cell.
  Object *nearestResource(const std::string &name, const Vec2i &from) const {
    const Map *map = game->getWorld()->getMap();
    Object *best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    // The loops run over surface cells, whose indices are not map cells, so the distance is taken
    // from the object's own map position. Squares are compared without a root: an object 3 cells
    // across and 4 down scores 25. With the strict comparison, the first object found wins a tie.
    for (int y = 0; y < map->getSurfaceH(); ++y) {
      for (int x = 0; x < map->getSurfaceW(); ++x) {
        Object *object = map->getSurfaceCell(x, y)->getObject();
        if (object == nullptr || object->getResource() == nullptr ||
            object->getResource()->getType()->getName(false) != name) {
          continue;
        }
        const double dx = object->getMapPos().x - from.x;
        const double dy = object->getMapPos().y - from.y;
        if (dx * dx + dy * dy < bestDistance) {
          bestDistance = dx * dx + dy * dy;
          best = object;
        }
      }
    }
    return best;
  }
};

// The steps build on each other: the right click needs the tinker selected by the left click, and
// the menu and pause checks run in the same match afterwards. Frames are drawn first because keys
// are not taken before the first one.
TEST_F(GamePlayDisplayTest, APersonSelectsATinkerSendsItForTimberAndUsesTheMenuAndThePause) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  stepFrames(5);
  ASSERT_GT(game->getFramesRendered(), 0);

  Unit *tinker = ownUnit("tinker");
  ASSERT_NE(tinker, nullptr);
  const Vec2i atTinker = bringIntoView(tinker->getCurrVector());
  ASSERT_TRUE(inView(atTinker)) << atTinker.x << "," << atTinker.y;
  const Selection *selection = game->getGui()->getSelection();
  click(atTinker.x, atTinker.y, SDL_BUTTON_LEFT);
  // Clicking again happens only while nothing is selected. The tinker may have walked on since its
  // position was projected, so each retry projects it afresh. After two retries the assertion
  // below decides.
  for (int retry = 0; retry < 2 && selection->getCount() == 0; ++retry) {
    // As a player would: once more where the unit shows now, and late enough that the window
    // takes no double click, which would select every tinker in view.
    const uint32_t missedAt = Shared::Platform::getTicks();
    stepUntil([&] { return Shared::Platform::getTicks() - missedAt > 600; }, 5000);
    stepFrames(5);
    const Vec2i again = onScreen(tinker->getCurrVector());
    click(again.x, again.y, SDL_BUTTON_LEFT);
  }
  ASSERT_EQ(selection->getCount(), 1) << "a click selects the one unit under it";
  EXPECT_EQ(selection->getFrontUnit(), tinker);

  Object *timber = nearestResource("timber", tinker->getPos());
  ASSERT_NE(timber, nullptr);
  // The timber's getPos is a world position that can be projected, while the tinker's getPos above
  // is a map cell, as nearestResource expects.
  const Vec2i atTimber = bringIntoView(timber->getPos());
  ASSERT_TRUE(inView(atTimber)) << atTimber.x << "," << atTimber.y;
  click(atTimber.x, atTimber.y, SDL_BUTTON_RIGHT);
  // The command need not be in place as soon as the click has been handled, so frames run until it
  // is. The null check covers the time in which the tinker has no command at all.
  ASSERT_TRUE(stepUntil([&] {
    const Command *command = tinker->getCurrentCommand();
    return command != nullptr && command->getCommandType()->getClass() == ccHarvest;
  })) << "the right click on timber sends the tinker harvesting";

  // The game menu over the middle of the screen, drawn and gone again.
  PopupMenu *menu = game->getPopupMenu();
  // The menu's rectangle goes to pixels unchanged, as both count y from the bottom. The first
  // picture must be taken before the menu opens, since it is what the open menu is compared with.
  const std::vector<unsigned char> before =
      pixels(menu->getX(), menu->getY(), menu->getW(), menu->getH());
  press(SDLK_ESCAPE);
  ASSERT_TRUE(menu->getVisible() && menu->getEnabled());
  stepFrames(3);
  const std::vector<unsigned char> open =
      pixels(menu->getX(), menu->getY(), menu->getW(), menu->getH());
  EXPECT_GT(differingShare(before, open), 0.3) << "the menu covers its place";
  press(SDLK_ESCAPE);
  EXPECT_FALSE(menu->getVisible());

  const int frameBefore = game->getWorld()->getFrameCount();
  press(SDLK_p);
  ASSERT_TRUE(stepUntil([&] { return game->getPaused(); }, 5000));
  // The count is read after the pause has taken hold, not before the key press, because the world
  // may still step in between. Taking frameBefore as the fixed value could fail for a pause that
  // works.
  const int pausedAt = game->getWorld()->getFrameCount();
  EXPECT_GE(pausedAt, frameBefore);
  stepFrames(30);
  EXPECT_EQ(game->getWorld()->getFrameCount(), pausedAt) << "the world stands still";
  press(SDLK_p);
  ASSERT_TRUE(stepUntil([&] { return !game->getPaused(); }, 5000));
  // More than five further world frames are asked for, so a single step slipping through would not
  // pass as a running match.
  EXPECT_TRUE(stepUntil([&] { return game->getWorld()->getFrameCount() > pausedAt + 5; }, 5000))
      << "and moves again";
}

// The share of pixels whose every channel lies within the tolerance of the reference's.
double matchingShare(const std::vector<unsigned char> &reference,
                     const std::vector<unsigned char> &now) {
  // Each channel may differ by up to 24. Against a reference of (100, 100, 100), the pixel (124,
  // 90, 100) matches and (125, 100, 100) does not. The bytes are promoted to int before the
  // subtraction, so a negative difference is kept for abs. The reference must hold at least one
  // pixel, and the other picture must be no shorter.
  constexpr int tolerance = 24;
  std::size_t matching = 0;
  for (std::size_t i = 0; i + 2 < reference.size(); i += 3) {
    bool close = true;
    for (std::size_t c = i; c < i + 3; ++c)
      close = close && std::abs(reference[c] - now[c]) <= tolerance;
    if (close) ++matching;
  }
  return static_cast<double>(matching) / static_cast<double>(reference.size() / 3);
}

// A picture of the hall with nothing selected is the reference. Under each selection type the
// tinker is then selected and twenty drawn frames are compared with it. The camera must not move
// after the reference is taken, because the compared square is fixed in the window.
TEST_F(GamePlayDisplayTest, WithAUnitSelectedEveryFrameStillDrawsTheBuildingsForEachSelectionType) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  stepFrames(5);
  Unit *hall = ownUnit("moot_hall");
  Unit *tinker = ownUnit("tinker");
  ASSERT_NE(hall, nullptr);
  ASSERT_NE(tinker, nullptr);
  // The middle of the building's walls, a little above its foot.
  const auto atHall = [&] { return onScreen(hall->getCurrVector() + Vec3f(0.0f, 1.0f, 0.0f)); };
  ASSERT_TRUE(inView(bringIntoView(hall->getCurrVector())));
  // The camera was placed for the hall alone, but the same view must also show the tinker, which
  // is clicked later without moving the camera again.
  ASSERT_TRUE(inView(onScreen(tinker->getCurrVector())));
  constexpr int side = 24;
  const Vec2i hallAt = atHall();
  const auto hallPixels = [&] {
    // Gives the lower left corner of a 24 by 24 square centred on the hall's point. The y is
    // turned over first and half the side taken off afterwards.
    return pixels(hallAt.x - side / 2, screenH - hallAt.y - side / 2, side, side);
  };
  // Waits for the count of rendered frames to grow, so each sample comes from a newly drawn
  // picture and not from the last one read twice. A failed ASSERT in here leaves the lambda, not
  // the test.
  const auto nextFrame = [&] {
    const int drawn = game->getFramesRendered();
    ASSERT_TRUE(stepUntil([&] { return game->getFramesRendered() > drawn; }, 5000));
  };

  Selection *selection = game->getGui()->getSelection();
  ASSERT_EQ(selection->getCount(), 0);
  nextFrame();
  const std::vector<unsigned char> shown = hallPixels();
  for (const char *type : {"selectbuf", "color", "frustum"}) {
    SCOPED_TRACE(type);
    KorvaneTest::overrideGameSettings({{"SelectionType", type}});
    // Without the clear, the tinker selected under the previous type would satisfy the count check
    // even if this type's click had picked nothing.
    selection->clear();
    // Late enough after the last click that the window takes no double click.
    const uint32_t lastClick = Shared::Platform::getTicks();
    stepUntil([&] { return Shared::Platform::getTicks() - lastClick > 600; }, 5000);
    const Vec2i atTinker = onScreen(tinker->getCurrVector());
    click(atTinker.x, atTinker.y, SDL_BUTTON_LEFT);
    ASSERT_GE(selection->getCount(), 1) << "the click selects the tinker";
    int drawnFrames = 0;
    std::string shares;  // each frame's, for a failure to tell a missing hall from a passer-by
    for (int frame = 0; frame < 20; ++frame) {
      nextFrame();
      const double share = matchingShare(shown, hallPixels());
      // The square holds 576 pixels, so a share above 0.8 means at least 461 of them match. That
      // leaves room for small changes in the picture, but not for a missing hall.
      if (share > 0.8) ++drawnFrames;
      shares += " " + std::to_string(share).substr(0, 4);
    }
    // All twenty frames must show the hall. One frame without it is a flicker the player would
    // see, and an average over the frames would hide it.
    EXPECT_EQ(drawnFrames, 20) << "matching shares:" << shares;
  }
  KorvaneTest::overrideGameSettings({{"SelectionType", ""}});
}

// The first part handles events before any frame has been drawn, the second opens the key set-up
// over the running match, and the last closes it in two ways and checks that the world goes on.
TEST_F(GamePlayDisplayTest, BeforeTheFirstFrameOnlyTheWheelZoomsAndTheKeySetupTakesEveryEvent) {
  ASSERT_EQ(game->getFramesRendered(), 0);
  GameCamera *camera = game->getGameCamera();
  const Vec3f destBefore = camera->getDestPos();
  // The two events are queued and then handled by calling the window's pump directly. Stepping the
  // shell instead could draw the first frame and so end the very state under test.
  key(SDLK_ESCAPE, true);
  button(500, 300, SDL_BUTTON_WHEELUP, true);
  ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  EXPECT_FALSE(game->getPopupMenu()->getVisible()) << "keys wait for the first frame";
  EXPECT_NE(camera->getDestPos().y, destBefore.y) << "the wheel zooms at once";

  stepFrames(3);
  press(SDLK_ESCAPE);
  PopupMenu *menu = game->getPopupMenu();
  ASSERT_TRUE(menu->getVisible());
  // The item is found by name, so the menu's order may change. A negative index would turn into a
  // huge one in the cast, and at would throw instead of reading outside the list. The reference is
  // used again below, so the item must stay in place while the menu closes and reopens.
  const GraphicButton &keys =
      menu->getMenuItems().at(static_cast<std::size_t>(game->getPopupMenuIndex("Keyboardsetup")));
  click(keys.getX() + keys.getW() / 2, screenH - (keys.getY() + keys.getH() / 2), SDL_BUTTON_LEFT);
  ASSERT_NE(game->getInGameMenuState(), nullptr);
  EXPECT_EQ(static_cast<ProgramState *>(Renderer::getInstance().getInGameMenu()),
            game->getInGameMenuState());

  const int frame = game->getWorld()->getFrameCount();
  press(SDLK_p);
  Unit *tinker = ownUnit("tinker");
  click(500, 300, SDL_BUTTON_LEFT);
  stepFrames(10);
  EXPECT_FALSE(game->getPaused()) << "the key went to the key set-up";
  EXPECT_EQ(game->getWorld()->getFrameCount(), frame) << "alone, the world waits behind it";
  EXPECT_EQ(game->getGui()->getSelection()->getCount(), 0);
  (void)tinker;

  press(SDLK_ESCAPE);
  ASSERT_NE(game->getInGameMenuState(), nullptr) << "every key is for binding";
  EXPECT_FALSE(menu->getVisible());
  // The overlay is a whole main menu running inside the match, and the key set-up is that menu's
  // current state, hence the two casts.
  auto *keySetup = dynamic_cast<MenuStateKeysetup *>(
      dynamic_cast<MainMenu *>(game->getInGameMenuState())->getState());
  ASSERT_NE(keySetup, nullptr);
  EXPECT_FALSE(keySetup->hasTabs()) << "over a match there is no tab bar";
  EXPECT_EQ(GraphicComponent::getGraphicComponent("KeySetup", "buttonKeyboardSetup"), nullptr);
  // Return, and then Defaults of a second key setup, each close the overlay. Defaults reloads
  // the key files from where the program's own path finds them.
  Shared::Util::Properties::setApplicationPath(KorvaneTest::scratchDir() + "registry/korvane");
  for (const char *closing : {"buttonReturn", "buttonDefaults"}) {
    SCOPED_TRACE(closing);
    // On the first pass the overlay is still open from the checks above. Return closes it, so the
    // second pass has to go through the game menu again to reach Defaults.
    if (game->getInGameMenuState() == nullptr) {
      press(SDLK_ESCAPE);
      ASSERT_TRUE(menu->getVisible());
      click(keys.getX() + keys.getW() / 2, screenH - (keys.getY() + keys.getH() / 2),
            SDL_BUTTON_LEFT);
      ASSERT_NE(game->getInGameMenuState(), nullptr);
    }
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
    // The button is looked up by name on each pass, because the second pass works on a new key
    // set-up. A pointer kept from the first would belong to the closed one.
    const GraphicComponent *b = GraphicComponent::getGraphicComponent("KeySetup", closing);
    ASSERT_NE(b, nullptr);
    click(b->getX() + b->getW() / 2, screenH - (b->getY() + b->getH() / 2), SDL_BUTTON_LEFT);
    EXPECT_EQ(game->getInGameMenuState(), nullptr);
    stepFrames(2);
    EXPECT_EQ(Renderer::getInstance().getInGameMenu(), nullptr) << "cleared by the next frame";
  }
  // The application path is static and would outlast this test, so it is set again once the
  // overlay checks are done.
  Shared::Util::Properties::setApplicationPath("");
  const int framesAfter = game->getWorld()->getFrameCount();
  stepFrames(20);
  EXPECT_GT(game->getWorld()->getFrameCount(), framesAfter) << "the match plays on";
}

TEST_F(GamePlayDisplayTest, TheEdgeScrollRestsWhileThePointerIsOutOfTheWindow) {
  stepFrames(3);
  GameCamera *camera = game->getGameCamera();
  const Map *map = game->getWorld()->getMap();
  // From the middle of the map the camera has room to move left. At the map's border the goal
  // might have nowhere to go, and scrolling could not be told from resting.
  camera->setPos(Shared::Graphics::Vec2f(static_cast<float>(map->getW()) / 2.0f,
                                         static_cast<float>(map->getH()) / 2.0f));
  KorvaneTest::overrideGameSettings({{"MouseMoveScrollsWorld", "true"}});
  // The left edge takes the camera's goal left, frame after frame; the camera eases after it.
  const auto scrollsLeft = [&] {
    // One step handles the queued pointer event before the starting value is read. The goal is
    // compared rather than the camera's place, which trails behind it and could still be moving
    // from earlier.
    step();
    const float before = camera->getDestPos().x;
    stepFrames(3);
    return camera->getDestPos().x < before;
  };
  moveTo(5, 375);
  EXPECT_TRUE(scrollsLeft());

  SDL_Event leave{};
  leave.type = SDL_ACTIVEEVENT;
  leave.active.type = SDL_ACTIVEEVENT;
  // With gain 0 and the mouse focus state, SDL reports that the pointer has left the window. No
  // motion event comes with it, so the last known pointer position is still at the left edge, and
  // the scroll has to stop because of this event.
  leave.active.gain = 0;
  leave.active.state = SDL_APPMOUSEFOCUS;
  push(leave);
  step();
  const Vec3f rested = camera->getDestPos();
  stepFrames(5);
  EXPECT_EQ(camera->getDestPos().x, rested.x);
  EXPECT_EQ(camera->getDestPos().z, rested.z);
  EXPECT_EQ(camera->getMove().x, 0.0f);

  // The position is the same as before the pointer left, so it is the new motion event, not a
  // changed place, that starts the scroll again.
  moveTo(5, 375);
  EXPECT_TRUE(scrollsLeft()) << "back at the edge, it scrolls again";
  KorvaneTest::overrideGameSettings({{"MouseMoveScrollsWorld", "false"}});
}

TEST_F(GamePlayDisplayTest, TheMouseMovesTheCameraByMinimapEdgeAndMiddleButton) {
  stepFrames(3);
  GameCamera *camera = game->getGameCamera();
  const Metrics &metrics = Metrics::getInstance();
  const Map *map = game->getWorld()->getMap();

  // The minimap cell in double precision, the camera straight there.
  const int vx = metrics.getMinimapX() + 37;
  const int vy = metrics.getMinimapY() + 50;
  const double mapW = map->getW();
  const double mapH = map->getH();
  // Divides before multiplying, in double, and truncates at the end; the exact comparison below
  // depends on that. The second axis is turned over, as map rows run down the minimap. With a map
  // and a minimap of 128 by 128, the point (37, 50) gives column 37 and row 78.
  const int xm = static_cast<int>(mapW / metrics.getMinimapWidth() * (vx - metrics.getMinimapX()));
  const int ym =
      static_cast<int>(mapH - mapH / metrics.getMinimapHeight() * (vy - metrics.getMinimapY()));
  click(vx, screenH - vy, SDL_BUTTON_LEFT);
  EXPECT_EQ(camera->getDestPos().x, static_cast<float>(xm));
  EXPECT_EQ(camera->getDestPos().z, static_cast<float>(ym));

  KorvaneTest::overrideGameSettings({{"MouseMoveScrollsWorld", "true"}});
  // The table marks where the band ends: 9 pixels from the left still scrolls and 10 does not. The
  // last entry comes straight after a scrolling one, so it also shows that leaving the band sets
  // the movement back to zero.
  const struct {
    int x, y;
    float moveX, moveZ;
  } edges[] = {{5, 375, -1.5f, 0.0f}, {995, 375, 1.5f, 0.0f}, {500, 745, 0.0f, -1.5f},
               {500, 5, 0.0f, 1.5f},  {500, 375, 0.0f, 0.0f}, {9, 375, -1.5f, 0.0f},
               {10, 375, 0.0f, 0.0f}};
  for (const auto &edge : edges) {
    moveTo(edge.x, edge.y);
    ASSERT_TRUE(Shared::Platform::Window::handleEvent());
    EXPECT_EQ(camera->getMove().x, edge.moveX) << edge.x << "," << edge.y;
    EXPECT_EQ(camera->getMove().z, edge.moveZ) << edge.x << "," << edge.y;
  }
  KorvaneTest::overrideGameSettings({{"MouseMoveScrollsWorld", "false"}});

  // The middle button turns 0.2 degrees per pixel; the pointer goes back where it was.
  SDL_WarpMouse(400, 300);
  // SDL reports a warped pointer only once the events have been pumped, so this polls until it has
  // arrived. The drag below is measured from the real pointer position and would be off if it
  // began earlier.
  stepUntil(
      [] {
        int x = 0, y = 0;
        SDL_PumpEvents();
        SDL_GetMouseState(&x, &y);
        return x == 400 && y == 300;
      },
      3000);
  button(400, 300, SDL_BUTTON_MIDDLE, true);
  ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  const Shared::Graphics::Vec2f angles = camera->getDestAng();
  moveTo(410, 295, SDL_BUTTON(SDL_BUTTON_MIDDLE));
  ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  const Shared::Platform::MousePosition start = Shared::Platform::Window::getPumpStartMousePos();
  // Puts the start into the 1000 by 750 units of the match, with y from the bottom; the drag's end
  // at SDL's 295 becomes 455 there. From (400, 300) in a window of that size, the start is (400,
  // 450). The differences are then -2 and -1, so the angles grow by 2 and 1 degrees.
  const int sx = start.x * 1000 / screenW;
  const int sy = (screenH - start.y) * 750 / screenH;
  // The camera's destination angles go down by the shift.
  EXPECT_FLOAT_EQ(angles.y - camera->getDestAng().y, 0.2f * static_cast<float>(sx - 410));
  EXPECT_FLOAT_EQ(angles.x - camera->getDestAng().x, 0.2f * static_cast<float>(sy - 455));
  EXPECT_TRUE(game->getCameraDragged());
  EXPECT_EQ(game->getMouseX(), sx) << "the match's pointer stays where it was";
  stepFrames(2);
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  EXPECT_EQ(std::make_pair(px, py), std::make_pair(start.x, start.y)) << "warped back";
  // The free state serves as a marker: a release that ends a drag must leave it alone, while the
  // plain click further down must change it to the game camera.
  camera->setState(GameCamera::csFree);
  button(400, 300, SDL_BUTTON_MIDDLE, false);
  ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  EXPECT_FALSE(game->getCameraDragged());
  EXPECT_EQ(camera->getState(), GameCamera::csFree) << "a drag's release keeps the camera";
  // Press and release are handled in one pump with no motion queued between them, which makes this
  // a click and not a drag.
  button(400, 300, SDL_BUTTON_MIDDLE, true);
  button(400, 300, SDL_BUTTON_MIDDLE, false);
  ASSERT_TRUE(Shared::Platform::Window::handleEvent());
  EXPECT_EQ(camera->getState(), GameCamera::csGame) << "a middle click resets it";
}

// Unmarking, pinging and marking are each tried first beside the map and then on it. The first
// click must leave the mode waiting, because the second click relies on it still being active.
TEST_F(GamePlayDisplayTest, APingAMarkOrAnUnmarkOffTheMapIsIgnored) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  stepFrames(5);
  // The map's corner in view: beside it the view shows no map.
  ASSERT_TRUE(inView(bringIntoView(Vec3f(0.0f, 0.0f, 0.0f))));
  Renderer &renderer = Renderer::getInstance();
  const auto onMap = [&](int vx, int vy) {
    Vec2i cell;
    return renderer.computePosition(Vec2i(vx, vy), cell);
  };
  // Points of the 3D view, in SDL's pixels, whose aimed cells (60 and 35 pixels above) are on
  // the map or are not.
  Vec2i off(-1, -1);
  Vec2i on(-1, -1);
  // Searches a grid of 25 pixels for one point of each kind, with -1 meaning not found yet. The
  // inner loop finishes its row after both are found, but the checks for a negative x keep the
  // first hits.
  for (int y = 100; y < 650 && (off.x < 0 || on.x < 0); y += 25) {
    for (int x = 40; x < 960; x += 25) {
      if (!inView(Vec2i(x, y))) continue;
      const int vy = screenH - y;
      // Both aiming offsets have to agree. A point where one aimed cell is on the map and the
      // other beside it fits neither case and is passed over, so the result does not depend on
      // which offset an action uses.
      const bool aimedOn = onMap(x, vy - 60) && onMap(x, vy - 35);
      const bool aimedOff = !onMap(x, vy - 60) && !onMap(x, vy - 35);
      if (aimedOff && off.x < 0) off = Vec2i(x, y);
      if (aimedOn && on.x < 0) on = Vec2i(x, y);
    }
  }
  ASSERT_GE(off.x, 0) << "no point beside the map";
  ASSERT_GE(on.x, 0) << "no point on the map";

  press(SDLK_DELETE);
  ASSERT_TRUE(game->getUnmarkCellMode());
  click(off.x, off.y, SDL_BUTTON_LEFT);
  EXPECT_TRUE(game->getUnmarkCellMode()) << "still waiting for a cell";
  EXPECT_FALSE(game->getErrorMessageBox()->getEnabled());
  EXPECT_EQ(peer->quits, 0);
  click(on.x, on.y, SDL_BUTTON_LEFT);
  EXPECT_FALSE(game->getUnmarkCellMode()) << "a cell on the map completes it";

  // The pings are counted relative to this number. The highlight key stays down through both
  // clicks and is released before marking starts, so the later clicks are not taken as pings.
  const std::size_t pings = game->getHighlightedCells().size();
  key(SDLK_RALT, true);
  step();
  ASSERT_TRUE(game->getHighlightKeyDown());
  click(off.x, off.y, SDL_BUTTON_LEFT);
  EXPECT_EQ(game->getHighlightedCells().size(), pings);
  click(on.x, on.y, SDL_BUTTON_LEFT);
  EXPECT_EQ(game->getHighlightedCells().size(), pings + 1);
  key(SDLK_RALT, false);
  step();

  press(SDLK_INSERT);
  ASSERT_TRUE(game->getMarkCellMode());
  click(off.x, off.y, SDL_BUTTON_LEFT);
  EXPECT_TRUE(game->getMarkCellMode());
  EXPECT_FALSE(game->getChatManager()->getEditEnabled()) << "no note asked for";
  click(on.x, on.y, SDL_BUTTON_LEFT);
  EXPECT_FALSE(game->getMarkCellMode());
  EXPECT_TRUE(game->getChatManager()->getEditEnabled()) << "the note for the cell";
}

// The checks share one match, and each group relies on the state the previous one left. Photo
// mode, the camera mode and the speed are therefore put back by a second key press before the next
// group starts.
TEST_F(GamePlayDisplayTest, TheKeysOfTheMatchInTheirOrder) {
  stepFrames(3);
  GameCamera *camera = game->getGameCamera();
  Console *console = game->getConsole();
  Lang &lang = Lang::getInstance();

  press(SDLK_F8);
  EXPECT_TRUE(game->getPhotoModeEnabled());
  EXPECT_EQ(camera->getMaxHeight(), 500.0f) << "outside network games the camera may climb";
  press(SDLK_F8);
  EXPECT_FALSE(game->getPhotoModeEnabled());
  EXPECT_NE(camera->getMaxHeight(), 500.0f) << "back to the configured height";

  press(SDLK_f);
  EXPECT_EQ(camera->getState(), GameCamera::csFree);
  EXPECT_EQ(console->getLine(0).text, lang.get("CameraModeSet") + " " + lang.get("FreeCamera"));
  press(SDLK_f);
  EXPECT_EQ(camera->getState(), GameCamera::csGame);
  EXPECT_EQ(console->getLine(0).text, lang.get("CameraModeSet") + " " + lang.get("GameCamera"));

  KorvaneTest::overrideGameSettings({{"SoundVolumeMusic", "0"}});
  const Faction *own = game->getWorld()->getFaction(game->getWorld()->getThisFactionIndex());
  Shared::Sound::StrSound *music = own->getType()->getMusic();
  ASSERT_NE(music, nullptr);
  // 0.4 differs both from silence and from the 0.9 expected later. The second press thus shows
  // that the volume comes from the setting's fallback and not from the value before muting.
  music->setVolume(0.4f);
  press(SDLK_m);
  EXPECT_EQ(music->getVolume(), 0.0f);
  EXPECT_EQ(console->getLine(0).text, lang.get("GameMusic") + " " + lang.get("Off"));
  press(SDLK_m);
  EXPECT_FLOAT_EQ(music->getVolume(), 0.9f) << "a setting of 0 gives 0.9";
  KorvaneTest::overrideGameSettings({{"SoundVolumeMusic", ""}});

  press(SDLK_PLUS);
  EXPECT_EQ(game->getSpeed(), 2) << "outside network games";
  press(SDLK_MINUS);
  EXPECT_EQ(game->getSpeed(), 1);

  // Four presses go once round the marker modes, and the fourth wraps from 3 back to 0.
  for (int expected : {1, 2, 3, 0}) {
    press(SDLK_e);
    EXPECT_EQ(game->getTeamColorMarkerMode(), expected);
  }

  // Held camera keys: the one released gives way to the one still held.
  key(SDLK_LEFT, true);
  key(SDLK_RIGHT, true);
  step();
  // With both keys down, the one pressed last decides, which is right. Releasing it falls back to
  // left, so the movement goes from 1 to -1 without stopping at 0.
  EXPECT_EQ(camera->getMove().x, 1.0f);
  key(SDLK_RIGHT, false);
  step();
  EXPECT_EQ(camera->getMove().x, -1.0f) << "left is still held";
  // The chat line opens: nothing moves while the player types, and the release changes nothing.
  press(SDLK_RETURN);
  ASSERT_TRUE(game->getChatManager()->getEditEnabled());
  // The left key is still physically down here. Opening the chat line stops the camera and clears
  // the key's record, so the later release finds nothing to undo.
  EXPECT_EQ(camera->getMove().x, 0.0f);
  EXPECT_FALSE(game->getCameraKeyDown(0));
  key(SDLK_LEFT, false);
  step();
  EXPECT_EQ(camera->getMove().x, 0.0f);
  press(SDLK_p);
  EXPECT_FALSE(game->getPaused()) << "typed into the chat line";
  press(SDLK_RETURN);
  EXPECT_FALSE(game->getChatManager()->getEditEnabled());

  // A handler that fails: logged, told to the others, the network game left, the error shown.
  Config &keys = KorvaneTest::registeredKeyBindings();
  // In memory only: the binding files stay as they are.
  keys.setString("RenderNetworkStatus", "vkBogus");
  press(SDLK_n);
  // The binding is put back straight after the press and before the assertions, as a fatal one
  // would leave the test with the unusable name still in the shared bindings.
  keys.setString("RenderNetworkStatus", "n");
  GraphicMessageBox *box = game->getErrorMessageBox();
  ASSERT_TRUE(box->getEnabled());
  EXPECT_THAT(box->getText(), testing::HasSubstr("Unsupported key translation [vkBogus]"));
  ASSERT_FALSE(peer->sent.empty());
  EXPECT_THAT(peer->sent.back(), testing::HasSubstr("Error [Unsupported key translation"));
  EXPECT_GE(peer->quits, 1);
  EXPECT_FALSE(game->isQuitRequested()) << "the match itself goes on behind its box";
}

// The width and height of a JPEG file, (0, 0) when it cannot be read.
Vec2i jpegSize(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Vec2i(0, 0);
  // The error manager is attached before the decompressor is created, because creating it can
  // already report errors. Only the header is read, which is enough for the size, and no pixel is
  // decoded.
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  const bool read = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  const Vec2i size =
      read ? Vec2i(static_cast<int>(info.image_width), static_cast<int>(info.image_height))
           : Vec2i(0, 0);
  // The library does not close a file handed to it as a source, so the decompressor is destroyed
  // first and the file closed here afterwards.
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return size;
}

TEST_F(GamePlayDisplayTest, TheSaveKeySavesWithAPictureAndTheWindowResumesCameraAndSelection) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  std::filesystem::create_directories(KorvaneTest::scratchDir() + "saved");
  stepFrames(5);
  Unit *tinker = ownUnit("tinker");
  ASSERT_NE(tinker, nullptr);
  // The id is kept because the tinker's pointer belongs to the match being saved. The resumed
  // match builds units of its own, and only the id can tell that the same one is selected.
  const int tinkerId = tinker->getId();
  ASSERT_TRUE(game->getGui()->getSelection()->select(tinker));
  game->getGameCamera()->setPos(Shared::Graphics::Vec2f(20.0f, 24.0f));
  stepFrames(3);
  const Vec3f cameraPos = game->getGameCamera()->getPos();

  press(SDLK_F12);
  const std::string path = Config::getInstance().getString("LastSavedGame", "");
  ASSERT_THAT(path, testing::MatchesRegex(".*/saved/korvane-saved_[0-9]{8}_[0-9]{6}\\.xml"));
  EXPECT_EQ(game->getConsole()->getLine(game->getConsole()->getLineCount() - 1).text,
            "Game saved to: " + path);
  // The picture may arrive after the save itself is done, so the file is polled. Until it exists,
  // jpegSize gives a width of 0 and the wait goes on.
  ASSERT_TRUE(stepUntil([&] { return jpegSize(path + ".jpg").x > 0; }))
      << "the screenshot writer stores the picture";
  EXPECT_EQ(jpegSize(path + ".jpg"), Vec2i(800, 600));

  // Recording is on now, but the save has no replay companion: it is resumed, not replayed.
  KorvaneTest::overrideGameSettings({{"SaveCommandsForReplay", "true"}});
  Game::loadGame(path, program, false);
  KorvaneTest::overrideGameSettings({{"SaveCommandsForReplay", ""}});
  // Loading puts a new state into the program, so the fixture's pointer has to be fetched again
  // before anything else is asked of the match. The cast gives null if the program ended up in
  // another state.
  game = dynamic_cast<Game *>(program->getState());
  ASSERT_NE(game, nullptr) << program->getMsgBox().getText();
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  stepFrames(3);
  EXPECT_FALSE(program->isMessageShowing()) << program->getMsgBox().getText();
  const Vec3f resumedPos = game->getGameCamera()->getPos();
  EXPECT_FLOAT_EQ(resumedPos.x, cameraPos.x);
  EXPECT_FLOAT_EQ(resumedPos.z, cameraPos.z);
  const Selection *selection = game->getGui()->getSelection();
  EXPECT_EQ(game->getCommander()->getReplayCommandListSize(), 0);
  ASSERT_EQ(selection->getCount(), 1);
  EXPECT_EQ(selection->getFrontUnit()->getId(), tinkerId);
  Config::getInstance().setString("LastSavedGame", "");
}

// Repeated key-downs without a release between them must count as one press. The saves are counted
// by their console lines, before and after the hold, and once more after a fresh press.
TEST_F(GamePlayDisplayTest, AHeldSaveKeySavesOnceAndTheNextPressSavesAgain) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  const std::string savedDir = KorvaneTest::scratchDir() + "saved";
  std::filesystem::remove_all(savedDir);
  stepFrames(3);
  const Console *console = game->getConsole();
  const auto saves = [&] {
    int count = 0;
    for (int i = 0; i < console->getLineCount(); ++i) {
      // Searching backwards from position 0 can match only at the start of the line, which makes
      // this a test for the prefix.
      if (console->getLine(i).text.rfind("Game saved to: ", 0) == 0) ++count;
    }
    return count;
  };
  const int before = saves();

  // Held for two seconds: SDL repeats the key-down every 30 ms after half a second, and a save
  // takes long enough for repeats to queue up behind it.
  const Uint32 start = SDL_GetTicks();
  key(SDLK_F12, true);
  step();
  while (SDL_GetTicks() - start < 2000) {
    // Three key-downs are queued for one step, so that several repeats wait in the same pump, as
    // they do when a save holds up the loop.
    for (int i = 0; i < 3; ++i) key(SDLK_F12, true);
    step();
    SDL_Delay(30);
  }
  key(SDLK_F12, false);
  stepFrames(2);
  EXPECT_EQ(saves(), before + 1);
  EXPECT_TRUE(std::filesystem::is_directory(savedDir)) << "a removed folder is made again";

  press(SDLK_F12);
  EXPECT_EQ(saves(), before + 2) << "a fresh press saves again";
  Config::getInstance().setString("LastSavedGame", "");
}

// A resumed paused match takes no world step before its first frames: its fog and terrain are
// drawn at once, and its weather is the one it was saved with (the tileset draws another at every
// load). The save is made rainy by its weather node, as a rain system writes it.
TEST_F(GamePlayDisplayTest, AMatchSavedPausedInTheRainResumesInTheRainWithItsTerrainLit) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  std::filesystem::create_directories(KorvaneTest::scratchDir() + "saved");
  stepFrames(5);
  // The match is paused before it is saved, so that the pause is part of the save and each resumed
  // match starts standing still.
  press(SDLK_p);
  ASSERT_TRUE(stepUntil([&] { return game->getPaused(); }, 5000));
  const std::string path = game->saveGame("korvane-saved.xml", "saved/");
  std::string text = KorvaneTest::readFile(path);
  // A match saved with its weather drawn (the window tests' matches draw none) and rain.
  text = std::regex_replace(text, std::regex("withRainEffect=\"0\""), "withRainEffect=\"1\"");
  // Weather nodes already in the save are taken out before the rain is inserted, since this
  // pattern would also remove the new node. The insert position is worked out afterwards because
  // the removal shifts the text.
  text = std::regex_replace(text, std::regex("<ParticleSystem [^>]*/>"), "");
  // The space after the name keeps the search from stopping at a tag whose name merely begins with
  // Game. One past the closing bracket, the rain becomes the first child of that node.
  const std::size_t gameOpen = text.find('>', text.find("<Game ")) + 1;
  text.insert(gameOpen, "<ParticleSystem particleCount=\"4000\"/>");
  KorvaneTest::writeFile(path, text);

  // Each load draws the tileset's weather anew; the save's rain comes back every time.
  for (int resume = 0; resume < 3; ++resume) {
    SCOPED_TRACE(resume);
    Game::loadGame(path, program, false);
    game = dynamic_cast<Game *>(program->getState());
    ASSERT_NE(game, nullptr) << program->getMsgBox().getText();
    ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
    EXPECT_TRUE(game->getPaused());
    EXPECT_EQ(game->getWorld()->getTileset()->getWeather(), wRainy);
    const int frame = game->getWorld()->getFrameCount();
    step();
    EXPECT_EQ(game->getWorld()->getFrameCount(), frame) << "no world step before the frame";
    // The 3D view above the panel: a fifth of it or more is lit terrain.
    const std::vector<unsigned char> view = pixels(100, 300, 600, 300);
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 2 < view.size(); i += 3) {
      if (view[i] + view[i + 1] + view[i + 2] > 30) ++lit;
    }
    // The view holds 600 by 300, or 180000 pixels, so at least 36000 must be lit. A pixel counts
    // as lit when its three channels add up to more than 30, which leaves out black and nearly
    // black ones.
    EXPECT_GE(lit * 5, view.size() / 3) << "lit pixels: " << lit;
  }
}

TEST_F(GamePlayDisplayTest, APlayerWhoseLastBuildingFallsIsToldSoAndLeavesForTheBattleEnd) {
  ASSERT_TRUE(game->getGameStarted()) << program->getMsgBox().getText();
  stepFrames(5);
  // Every unit of the human's that counts for victory goes at the next world step.
  Faction *human = game->getWorld()->getFaction(game->getWorld()->getThisFactionIndex());
  // Units are marked here and taken away later by the world, so the loop can go by index. Those
  // without the be-built skill, such as the tinkers, stay alive: the defeat must come although the
  // player still has units.
  for (int i = 0; i < human->getUnitCount(); ++i) {
    Unit *unit = human->getUnit(i);
    if (!unit->getType()->hasSkillClass(scBeBuilt)) continue;
    unit->decHp(unit->getHp());
    unit->setToBeUndertaken(true);
  }
  GraphicMessageBox *box = game->getConfirmMessageBox();
  ASSERT_TRUE(stepUntil([&] { return box->getEnabled(); }, 5000)) << "the next tick decides";
  Lang &lang = Lang::getInstance();
  EXPECT_EQ(box->getText(), lang.get("YouLose") + " " + lang.get("ExitGame?"));
  EXPECT_EQ(box->getHeader(), lang.get("BattleOver"));
  EXPECT_TRUE(game->getGameOver());
  stepFrames(3);

  const GraphicButton &yes = box->getButton(0);
  click(yes.getX() + yes.getW() / 2, screenH - (yes.getY() + yes.getH() / 2), SDL_BUTTON_LEFT);
  ASSERT_TRUE(
      stepUntil([&] { return dynamic_cast<BattleEnd *>(program->getState()) != nullptr; }, 5000))
      << "Yes leaves the match";
  const auto *screen = dynamic_cast<BattleEnd *>(program->getState());
  EXPECT_EQ(screen->getOriginState(), game);
  // Player 0 is the human who lost and player 1 the computer that won. The space after the digit
  // is part of the match, so a longer number starting with the same digit would not pass.
  EXPECT_THAT(screen->getStats().getPlayer(0)->getStats(), testing::HasSubstr(" victory: 0 "));
  EXPECT_THAT(screen->getStats().getPlayer(1)->getStats(), testing::HasSubstr(" victory: 1 "));
}

}  // namespace
