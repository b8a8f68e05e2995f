// The menu screens in the program's window over the repository's data: each test opens its
// screen directly in a main menu and uses it through the window's event pump.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "facilities/graphic_component.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/font_metrics.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_root.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"

namespace MenuTest {

// The registered widget of that name and kind; throws (which fails the test) when there is none.
template <typename T>
T &widget(const std::string &name, const char *container = "Options") {
  T *found = dynamic_cast<T *>(Vrell::Game::GraphicComponent::getGraphicComponent(container, name));
  if (found == nullptr) {
    throw std::runtime_error("no widget [" + name + "] of that kind in [" + container + "]");
  }
  return *found;
}

// A rectangle in virtual pixels, y upwards.
struct Box {
  int x, y, w, h;
  int right() const { return x + w; }
  int top() const { return y + h; }
  bool meets(const Box &o) const {
    return x < o.right() && o.x < right() && y < o.top() && o.y < top();
  }
  friend std::ostream &operator<<(std::ostream &out, const Box &b) {
    return out << b.w << "x" << b.h << " at " << b.x << "," << b.y;
  }
};

// Where a label that is not centred draws its text: from its x, a quarter of its height above its
// y, as wide and high as the text is in the font it is drawn in.
inline Box textBox(const Vrell::Game::GraphicComponent &label) {
  const Shared::Graphics::FontMetrics *metrics = Vrell::Game::drawnFontMetrics(label);
  if (metrics == nullptr) return {label.getX(), label.getY(), 0, 0};
  return {label.getX(), label.getY() + label.getH() / 4,
          Vrell::Game::drawnTextWidth(label, label.getText()),
          static_cast<int>(std::ceil(metrics->getHeight(label.getText())))};
}

// What the user settings file holds for the key; "(absent)" when it holds none or an empty value
// (which is how a test's clean-up takes a key back out).
inline std::string stored(const std::string &key) {
  Shared::Util::Properties file;
  file.load(Vrell::Game::Config::getInstance().getFilePath(true));
  return file.hasString(key) && !file.getString(key).empty() ? file.getString(key) : "(absent)";
}

// The newest line of the screen's console; "(none)" when it has none.
inline std::string lastConsoleLine(const Vrell::Game::MenuState *screen) {
  const Vrell::Game::Console *console = screen->getConsole();
  return console->getLineCount() == 0 ? "(none)" : console->getLine(0).text;
}

// Pixels (RGB) whose colour moved by more than the scene's own flicker: where something was drawn.
inline int changedPixels(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
  int count = 0;
  for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
    int change = 0;
    for (std::size_t c = 0; c < 3; ++c) change += std::abs(a[i + c] - b[i + c]);
    if (change > 150) ++count;
  }
  return count;
}

// The share of pixels (RGB) that differ clearly: the scene's rain and water move a little between
// two frames, a widget, a logo or a drawn bar changes a pixel by far more.
inline double changedShare(const std::vector<unsigned char> &a,
                           const std::vector<unsigned char> &b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i + 2 < a.size(); i += 3) {
    int difference = 0;
    for (std::size_t c = 0; c < 3; ++c) difference += std::abs(int(a[i + c]) - int(b[i + c]));
    if (difference > 48) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(a.size() / 3);
}

// A player of a game over the network: its name and id, no file service, the old thread manager,
// and a server that listens on every address.
inline void useNetworkPlayerSettings(const std::string &name, const std::string &id) {
  KorvaneTest::overrideGameSettings({{"NetPlayerName", name.c_str()},
                                     {"PlayerId", id.c_str()},
                                     {"EnableFTPXfer", "false"},
                                     {"EnableNewThreadManager", "false"},
                                     {"ServerIp", ""},
                                     {"PortServer", ""}});
  Vrell::Game::Config::getInstance().setString("ServerIp", "0.0.0.0");
}

// Takes useNetworkPlayerSettings' keys back out, after the window's tear-down.
inline void clearNetworkPlayerSettings() {
  KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                     {"PlayerId", ""},
                                     {"EnableFTPXfer", ""},
                                     {"EnableNewThreadManager", ""},
                                     {"PortServer", ""}});
}

// The repository's eight-player map, its tileset and tree, as a host sends them to its lobby:
// slot 0 the host, slot 1 this client, slot 2 a network slot nobody holds.
inline Vrell::Game::GameSettings lobbySettings() {
  using namespace Vrell::Game;
  GameSettings settings;
  settings.setMap("eight_shoals");
  settings.setTileset("reedmere");
  settings.setTech("tideforge");
  settings.setFactionCount(3);
  settings.setThisFactionIndex(1);
  settings.setFogOfWar(true);
  const char *names[] = {"Host", "Tester", "???"};
  for (uint32_t i = 0; i < 3; ++i) {
    settings.setFactionControl(i, ctNetwork);
    settings.setStartLocationIndex(i, static_cast<int>(i));
    settings.setTeam(i, static_cast<int>(i));
    settings.setNetworkPlayerName(i, names[i]);
    settings.setNetworkPlayerLanguages(i, "english");
    settings.setNetworkPlayerStatuses(i, 1);
  }
  return settings;
}

class MenuScreenWindowTest : public PlayWindow::ProgramWindowTest {
 protected:
  // The settings a match started from the menus reads with no default of its own, which the
  // tests' settings file lacks: without them the match fails to start and is discarded.
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}, {"NetworkConsistencyChecks", "true"}});
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    menu = new Vrell::Game::MainMenu(program);
    program->setState(menu);
  }
  void TearDown() override {
    if (shippedFonts.getPropertyCount() > 0) {
      Vrell::Game::Lang::getInstance().loadLanguage("english", false);
    }
    ProgramWindowTest::TearDown();
    KorvaneTest::overrideGameSettings({{"DayTime", ""}, {"NetworkConsistencyChecks", ""}});
    if (shippedFonts.getPropertyCount() > 0) {
      for (int i = 0; i < shippedFonts.getPropertyCount(); ++i) {
        KorvaneTest::registeredGameSettings().setString(shippedFonts.getKeyAt(i), "", true);
      }
      KorvaneTest::overrideCoreFontSettings();
    }
  }

  // The fonts the game ships its settings with, from the next language loaded on: the tests' own
  // settings name other faces, whose texts are narrower.
  void useShippedFonts() {
    Shared::Util::Properties shipped;
    shipped.load(std::string(KORVANE_SOURCE_DIR) + "/vrell.ini");
    for (int i = 0; i < shipped.getPropertyCount(); ++i) {
      // An empty value (a legacy face's postfix) would read as no setting at all.
      if (shipped.getKeyAt(i).rfind("Font", 0) != 0 || shipped.getValueAt(i).empty()) continue;
      shippedFonts.setString(shipped.getKeyAt(i), shipped.getValueAt(i));
      KorvaneTest::registeredGameSettings().setString(shipped.getKeyAt(i), shipped.getValueAt(i),
                                                      true);
    }
  }

  // The window in another size, windowed, as the video tab sets it: the menus lay themselves out
  // for it and their fonts are rebuilt when the context was replaced.
  void useWindowSize(int width, int height) {
    const bool kept =
        window->ChangeVideoMode(true, width, height, true, 32, 24, 8, false, false, 0.0f);
    if (!kept) Vrell::Game::Renderer::getInstance().reloadResources();
    Vrell::Game::Metrics::reload(width, height);
    menu->init();
  }
  // The language and its fonts, as the options' language list loads them.
  void useLanguage(const std::string &language) {
    Vrell::Game::Lang::getInstance().loadLanguage(language, true);
    menu->reloadUI();
  }

  // The body once in each shipped language at each of the two sizes whose layouts the menus are
  // checked at.
  void inEachLanguageAndSize(const std::function<void(int width, int height)> &body) {
    for (const char *language : {"english", "deutsch"}) {
      for (const auto &[width, height] : {std::make_pair(1024, 768), std::make_pair(800, 600)}) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(width) + "x" +
                     std::to_string(height));
        useWindowSize(width, height);
        useLanguage(language);
        body(width, height);
      }
    }
  }

  // Shows the screen, which the menu then owns, once clicks reach it.
  template <typename Screen>
  Screen *open(Screen *screen) {
    menu->setState(screen);
    EXPECT_TRUE(stepUntil([] { return Vrell::Game::GraphicComponent::getFade() >= 0.2f; }, 20000));
    return screen;
  }
  // Steps until the widgets have faded in and the camera has reached the screen's place: two
  // frames in a row then show the same rectangle (a lit list glows on).
  void settle(int x = 0, int y = 0, int w = PlayWindow::screenW, int h = PlayWindow::screenH) {
    ASSERT_TRUE(stepUntil([] { return Vrell::Game::GraphicComponent::getFade() >= 1.0f; }));
    std::vector<unsigned char> last = pixels(x, y, w, h);
    for (int i = 0; i < 400; ++i) {
      step();
      std::vector<unsigned char> now = pixels(x, y, w, h);
      if (differingShare(last, now) < 0.001) return;
      last = std::move(now);
    }
    FAIL() << "the screen does not come to rest";
  }
  // A left click on the middle of a widget, in virtual-screen units (y upwards).
  void clickOn(const Vrell::Game::GraphicComponent &widget) {
    clickAt(widget.getX() + widget.getW() / 2, widget.getY() + widget.getH() / 2);
  }
  void clickAt(int x, int y) { click(x, PlayWindow::screenH - y, SDL_BUTTON_LEFT); }
  // The press alone, through the window's pump without a frame after it: a screen it opens has
  // not run yet (the stand-in of the new-game and root menus would start a match at once).
  void pressOn(const Vrell::Game::GraphicComponent &widget) {
    const int x = widget.getX() + widget.getW() / 2;
    const int y = PlayWindow::screenH - (widget.getY() + widget.getH() / 2);
    moveTo(x, y);
    step();
    button(x, y, SDL_BUTTON_LEFT, true);
    Shared::Platform::Window::handleEvent();
  }

  bool showsNewGameMenu() const {
    return dynamic_cast<Vrell::Game::MenuStateNewGame *>(menu->getState()) != nullptr;
  }
  bool showsRootMenu() const {
    return dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()) != nullptr;
  }

  Vrell::Game::MainMenu *menu = nullptr;  // the shell's

  Shared::Util::Properties shippedFonts;  // the settings useShippedFonts put in place
};

}  // namespace MenuTest
