// The graphics tab and the graphics information screen in a window over the repository's data:
// the sixteen rows as the settings fill them, what Save stores, a new video mode applied at once
// and withdrawn unless confirmed, the gamma preview, AutoConfig, a language change, construction
// failures, and the information screen's three texts. Clicks go through the window's event pump.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/gl/context_gl.h"
#include "graphics/renderer.h"
#include "menu/main_menu.h"
#include "menu/menu_state_graphic_info.h"
#include "menu/menu_state_options.h"
#include "menu/menu_state_options_graphics.h"
#include "menu/menu_state_root.h"
#include "platform/sdl/gl_wrap.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window_gl.h"
#include "util/conversion.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

namespace {

using MenuTest::lastConsoleLine;
using MenuTest::stored;
using MenuTest::widget;
using Vrell::Game::Config;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicCheckBox;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;
using Vrell::Game::GraphicListBox;
using Vrell::Game::Lang;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateGraphicInfo;
using Vrell::Game::MenuStateOptionsGraphics;

// The settings the tab reads without a default, in the user layer so that Save's writes show.
const std::pair<const char *, const char *> storedSettings[] = {
    {"Filter", "Trilinear"},       {"Shadows", "Projected"},
    {"Textures3D", "1"},           {"MaxLights", "3"},
    {"GammaValue", "1.2"},         {"SelectionType", "color"},
    {"ShadowTextureSize", "1024"}, {"AnimatedTilesetObjects", "50"},
    {"RainEffectMenu", "0"},
};
// Keys Save writes besides those above.
const char *const writtenKeys[] = {
    "Windowed",   "UnitParticles", "TilesetParticles", "MapPreview",   "EnableTextureCompression",
    "RainEffect", "EnableVideos",  "ScreenWidth",      "ScreenHeight", "ColorBits"};

// The seconds fakeClock reports. A test moves the confirmation countdown by assigning here, so
// going from 1000 to 1004 lets four seconds pass without waiting for them.
int64_t fakeNow = 0;
// Installed through setWallClockSource. TearDown puts the default source back, so a test that
// stops half way does not leave a standing clock behind.
int64_t fakeClock() {
  return fakeNow;
}

// The main window's size as the X server has it.
std::pair<int, int> windowSystemSize() {
  // A connection of its own, so the answer comes from the X server and not from what SDL believes
  // the size to be. Without a display, or when the query fails, the pair is -1, -1, which equals
  // no real window size and so fails the comparison in the test.
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) return {-1, -1};
  XWindowAttributes attributes{};
  // This waits for the requests of this connection alone; what SDL still has queued on its own
  // connection is not covered by it.
  XSync(display, 0);
  // The outcome is kept in a variable because the connection has to be closed on both paths before
  // returning.
  const bool ok =
      XGetWindowAttributes(display, Shared::Platform::Window::getNativeHandle(), &attributes) != 0;
  XCloseDisplay(display);
  return ok ? std::make_pair(attributes.width, attributes.height) : std::make_pair(-1, -1);
}

// What the X server shows of the main window: its place on the screen and the screen's pixels.
class ShownWindow {
 public:
  // Opening may fail and leave a null pointer. The other methods pass the pointer to Xlib
  // unchecked, so a test asserts open() before it calls any of them.
  ShownWindow() : display(XOpenDisplay(nullptr)) {}
  ~ShownWindow() {
    if (display != nullptr) XCloseDisplay(display);
  }
  // The destructor closes the connection, so a copy would close the same one twice.
  ShownWindow(const ShownWindow &) = delete;
  ShownWindow &operator=(const ShownWindow &) = delete;
  bool open() const { return display != nullptr; }

  // In pixels of the screen, with x and y naming the upper left corner and y growing downwards,
  // unlike the virtual coordinates of the widgets, which grow upwards.
  struct Rect {
    int x, y, w, h;
    // With the comparison and the output operator EXPECT_EQ can take rectangles directly, and a
    // failure reads like "800x600 at 0,0".
    bool operator==(const Rect &) const = default;
    friend std::ostream &operator<<(std::ostream &out, const Rect &r) {
      return out << r.w << "x" << r.h << " at " << r.x << "," << r.y;
    }
  };
  // Xlib answers this from the data of the connection, without asking the server again, so the
  // size is that of the screen as this connection knows it.
  Rect screen() const {
    return {0, 0, DisplayWidth(display, DefaultScreen(display)),
            DisplayHeight(display, DefaultScreen(display))};
  }
  // The window's rectangle on the screen.
  Rect window() const {
    XSync(display, 0);
    XWindowAttributes attributes{};
    // The negative rectangle cannot equal screen(), so a failed query shows up as a failed
    // comparison.
    if (XGetWindowAttributes(display, handle(), &attributes) == 0) return {-1, -1, -1, -1};
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // The x and y among the attributes are relative to the parent window. Translating the window's
    // own point 0,0 to the root window gives its place on the screen whatever its parent is.
    XTranslateCoordinates(display, handle(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
  }
  // The mean colour of a rectangle of the screen (y downwards); black where nothing is shown.
  std::vector<double> meanColour(const Rect &r) const {
    XSync(display, 0);
    std::vector<double> mean(3, 0.0);
    // Read from the root window, so the result is what is really on the screen, including the
    // scaling the SDL layer does. The rectangle must lie within the screen: X answers one that
    // reaches beyond it with an error, not with a clipped image.
    XImage *image =
        XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
    if (image == nullptr) return mean;
    for (int y = 0; y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        // The function pointer is what Xutil.h's XGetPixel macro expands to.
        const unsigned long pixel = image->f.get_pixel(image, x, y);
        // The shifts are 16, 8 and 0, so a pixel 0x336699 adds 0x33 to the first mean, 0x66 to the
        // second and 0x99 to the third. This relies on a visual that packs red, green and blue in
        // that order, eight bits each.
        for (int c = 0; c < 3; ++c) mean[c] += static_cast<double>((pixel >> (16 - 8 * c)) & 0xff);
      }
    }
    // The image belongs to the caller of XGetImage; this frees its pixel data along with it.
    image->f.destroy_image(image);
    // The sums are divided by the area, so the rectangle must not be empty.
    for (double &value : mean) value /= static_cast<double>(r.w * r.h);
    return mean;
  }

 private:
  // Asked at each call and not stored, so a window made anew by a mode change would still be
  // found. The leading colons pick Xlib's Window type over the platform class of the same name.
  static ::Window handle() { return Shared::Platform::Window::getNativeHandle(); }
  Display *display;
};

// Each test starts with the main menu as the program's state and a freshly built graphics tab on
// it, fully faded in. The helpers click in virtual coordinates and look the tab up again through
// shown(), because many steps replace it.
class GraphicsTabTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "graphics-tab"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // A failed ASSERT in the base class leaves only that function, so without this check the setup
    // would go on with a program that may not exist.
    if (HasFatalFailure()) return;
    // These must stand before the tab is built, since its constructor reads them.
    for (const auto &[key, value] : storedSettings) config().setString(key, value);
    config().save();
    menu = new MainMenu(program);
    program->setState(menu);
    open(new MenuStateOptionsGraphics(program, menu));
    // open() returns at a fade of 0.2 already. Tests that compare pixels need the fade finished,
    // or it would change the picture between two readings.
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  }
  // Undoes what any of the tests may have changed, also when one stopped at a failed ASSERT before
  // its own clean-up. The base class comes last because config() and the override are still needed
  // here.
  void TearDown() override {
    Shared::Platform::setWallClockSource(nullptr);
    unsetenv("KORVANE_FONT");
    for (const auto &[key, value] : storedSettings) config().setString(key, "");
    // Together with storedSettings this has to cover each key a test lets Save write. One left out
    // could carry its value over into the next test.
    for (const char *key : writtenKeys) config().setString(key, "");
    config().save();
    // The two keys AConstructionFailureNamesTheOptions overrides with values the tab refuses. Left
    // in force, they would make the next test fail while its tab is being built.
    KorvaneTest::overrideGameSettings({{"Filter", ""}, {"GammaValue", ""}});
    ProgramWindowTest::TearDown();
  }
  static Config &config() { return Config::getInstance(); }
  // References to the widgets of the former screen should not be used after this; the tests fetch
  // them again with widget().
  void open(Vrell::Game::MenuState *state) {
    menu->setState(state);
    waitForClicks();
  }
  // The menu passes clicks on once a new screen has faded in a little.
  void waitForClicks() {
    // A failed ASSERT here marks the test as failed but returns only from this helper, so the
    // caller still runs on. The same holds for applyMode.
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  MenuStateOptionsGraphics *tab() { return current<MainMenu>() == nullptr ? nullptr : shown(); }
  // Null once another screen is current, for instance after Return has led back to the root menu.
  MenuStateOptionsGraphics *shown() {
    return dynamic_cast<MenuStateOptionsGraphics *>(menu->getState());
  }

  // A click at a virtual point in the window's present size.
  void clickVirtual(int x, int y) {
    // Read at each click, because a mode change gives the surface another size.
    const SDL_Surface *surface = SDL_GetVideoSurface();
    // Virtual space is 1000 by 750 with y upwards, window pixels have y downwards. In an 800 x 600
    // window the point 500,150 becomes x = 500 * 800 / 1000 = 400 and y = 600 - 150 * 600 / 750 =
    // 480. Multiplying first matters: in whole numbers 500 / 1000 would be 0.
    click(x * surface->w / 1000, surface->h - y * surface->h / 750, SDL_BUTTON_LEFT);
  }
  // Clicks the middle: a list at x 330 with width 170 is hit at 415.
  void clickWidget(const GraphicComponent &c) {
    clickVirtual(c.getX() + c.getW() / 2, c.getY() + c.getH() / 2);
  }
  // In the confirmation box button 0 keeps the mode and button 1 withdraws it; a plain message has
  // button 0 alone.
  void clickBoxButton(int index) { clickWidget(shown()->getMainMessageBox().getButton(index)); }
  // The right arrow of a list box, or the left one.
  void stepList(const std::string &name, bool back = false) {
    // The point lies 11 units in from the edge and 11 up, half the row height of 22. For a list at
    // 330 with width 170 that is x 341 for the left arrow and 489 for the right one.
    const GraphicListBox &list = widget<GraphicListBox>(name);
    clickVirtual(back ? list.getX() + 11 : list.getX() + list.getW() - 11, list.getY() + 11);
  }

  // The general options tab or the graphics tab, newly built.
  void openOptionsTab(bool general) {
    if (general) {
      open(new Vrell::Game::MenuStateOptions(program, menu));
    } else {
      open(new MenuStateOptionsGraphics(program, menu));
    }
  }
  // A new graphics tab applies the mode whose text starts so, then answers the confirmation with
  // its first (keep) or second (withdraw) button.
  void applyMode(const std::string &wanted, int answer) {
    open(new MenuStateOptionsGraphics(program, menu));
    // Fetched after open(), since the list belongs to the tab just built.
    const GraphicListBox &list = widget<GraphicListBox>("listBoxScreenModes");
    // The list may hold one entry more than the offered modes, the configured one, so the right
    // arrow is clicked at most size() + 1 times, once round the whole ring. The rfind call with
    // position 0 is a test for a prefix: "800x600-" fits any depth, and its dash keeps longer
    // heights out.
    for (std::size_t i = 0;
         i <= shown()->getVideoModes().size() && list.getSelectedItem().rfind(wanted, 0) != 0;
         ++i) {
      stepList("listBoxScreenModes");
    }
    // The loop also ends when its tries run out, so only this tells whether the mode was found.
    ASSERT_EQ(list.getSelectedItem().rfind(wanted, 0), 0u) << list.getSelectedItem();
    clickWidget(widget<GraphicButton>("buttonOk"));
    // The wanted mode has to differ from the configured one. Otherwise Ok stores the settings at
    // once, no box appears and this fails.
    ASSERT_TRUE(shown()->getMainMessageBox().getVisible());
    clickBoxButton(answer);
    ASSERT_FALSE(shown()->getMainMessageBox().getVisible());
  }

  MainMenu *menu = nullptr;  // the shell's
};

TEST_F(GraphicsTabTest, TheSixteenRowsStandAndShowTheSettingsAsTheTableSays) {
  struct Row {
    const char *caption;
    const char *control;
    int controlX, controlW, controlH;
    const char *captionText;
  };
  // The order is that of the layout: a row's index gives its column and height below, so an entry
  // put in the middle moves all that follow.
  const Row rows[] = {
      {"labelScreenModes", "listBoxScreenModes", 330, 170, 22, "Resolution"},
      {"labelFullscreenWindowed", "checkBoxFullscreenWindowed", 330, 22, 22, "Windowed"},
      {"labelGammaCorrection", "listBoxGammaCorrection", 330, 170, 22, "Gamma correction"},
      {"labelFilter", "listBoxFilter", 330, 170, 22, "Texture filter"},
      {"labelSelectionType", "listBoxSelectionType", 330, 170, 22, "Selection type"},
      {"labelShadows", "listBoxShadows", 330, 170, 22, "Shadows"},
      {"labelShadowTextureSize", "listBoxShadowTextureSize", 330, 170, 22, "Shadow texture size"},
      {"labelTextures3D", "checkBoxTextures3D", 330, 22, 22, "3D textures"},
      {"labelLights", "listBoxLights", 330, 80, 22, "Maximum lights"},
      {"labelUnitParticles", "checkBoxUnitParticles", 330, 22, 22, "Unit particles"},
      {"labelTilesetParticles", "checkBoxTilesetParticles", 330, 22, 22, "Tileset particles"},
      {"labelAnimatedTilesetObjects", "listBoxAnimatedTilesetObjects", 330, 80, 22,
       "Animated tileset objects"},
      {"labelMapPreview", "checkBoxMapPreview", 330, 22, 22, "Map preview"},
      {"labelEnableTextureCompression", "checkBoxEnableTextureCompression", 330, 22, 22,
       "Texture compression"},
      {"labelRainEffect", "checkBoxRainEffectMenu", 330, 22, 22, "Rain in menu / game"},
      {"labelVideos", "checkBoxVideos", 330, 22, 22, "Videos"},
  };
  // Two columns of eight rows, the second 530 further right.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row &row = rows[i];
    // Rows lie 30 apart, from 650 down to 440. Index 11 gives 11 % 8 = 3, so y is 560, and with
    // the shift of 530 its caption stands at 580 and its control at 860.
    const int y = 650 - 30 * static_cast<int>(i % 8);
    const int shift = i < 8 ? 0 : 530;
    const GraphicLabel &caption = widget<GraphicLabel>(row.caption);
    const GraphicComponent &control = widget<GraphicComponent>(row.control);
    EXPECT_EQ((std::vector<int>{caption.getX(), caption.getY(), caption.getW(), caption.getH()}),
              (std::vector<int>{50 + shift, y, 70, 20}))
        << row.caption;
    EXPECT_EQ((std::vector<int>{control.getX(), control.getY(), control.getW(), control.getH()}),
              (std::vector<int>{row.controlX + shift, y, row.controlW, row.controlH}))
        << row.control;
    EXPECT_EQ(caption.getText(), row.captionText);
  }
  // The rain row has a second check box. The first spans 860 to 882, then come the separator at
  // 890 and the other box at 902.
  EXPECT_EQ(widget<GraphicLabel>("labelRainEffectSeparator").getX(), 890);
  EXPECT_EQ(widget<GraphicCheckBox>("checkBoxRainEffect").getX(), 902);

  const GraphicListBox &gamma = widget<GraphicListBox>("listBoxGammaCorrection");
  // From 0.50 to 3.00 in steps of 0.10 makes 25 steps and so 26 entries. The stored "1.2" is found
  // as "1.20", because the entries carry two decimals.
  ASSERT_EQ(gamma.getItemCount(), 26);
  EXPECT_EQ(gamma.getItems().front(), "0.50");
  EXPECT_EQ(gamma.getItems().back(), "3.00");
  EXPECT_EQ(gamma.getSelectedItem(), "1.20");
  EXPECT_EQ(widget<GraphicListBox>("listBoxFilter").getSelectedItem(), "Trilinear");
  EXPECT_EQ(widget<GraphicListBox>("listBoxSelectionType").getSelectedItem(), "ColorPicking");
  // Checked by index, because the entries of this list are translated while the stored value is
  // not.
  EXPECT_EQ(widget<GraphicListBox>("listBoxShadows").getSelectedItemIndex(), 1);
  EXPECT_EQ(widget<GraphicListBox>("listBoxShadowTextureSize").getSelectedItem(), "1024");
  EXPECT_EQ(widget<GraphicListBox>("listBoxLights").getSelectedItem(), "3");
  EXPECT_EQ(widget<GraphicListBox>("listBoxAnimatedTilesetObjects").getSelectedItem(), "50");
  EXPECT_TRUE(widget<GraphicCheckBox>("checkBoxTextures3D").getValue());

  // Drawn: every caption shows where its row stands.
  std::vector<std::vector<unsigned char>> drawn;
  // The captions are read while visible, then hidden and read again. A caption that was never
  // drawn would leave its rectangle nearly unchanged and fail the check for more than 2 percent.
  for (const Row &row : rows)
    drawn.push_back(pixels(widget<GraphicLabel>(row.caption).getX(),
                           widget<GraphicLabel>(row.caption).getY(), 120, 18));
  for (const Row &row : rows) widget<GraphicLabel>(row.caption).setVisible(false);
  // Hiding shows only in frames drawn afterwards.
  stepFrames(2);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_GT(
        differingShare(drawn[i], pixels(widget<GraphicLabel>(rows[i].caption).getX(),
                                        widget<GraphicLabel>(rows[i].caption).getY(), 120, 18)),
        0.02)
        << rows[i].caption;
  }

  // Values that are no entry, and a configured mode the display does not offer.
  struct Case {
    const char *key;
    const char *value;
    const char *list;
    const char *shown;
  };
  // Lights are held within 1 to 8, so 0 shows as 1 and 12 as 8. A texture size that is no entry
  // falls back to 512 and not to the nearest entry, 1024. An odd screen width gets an entry of its
  // own, made with the height 750 and depth 32 that stay configured.
  const Case cases[] = {
      {"GammaValue", "0", "listBoxGammaCorrection", "1.00"},
      {"AnimatedTilesetObjects", "-1", "listBoxAnimatedTilesetObjects", "\xE2\x88\x9E"},
      {"AnimatedTilesetObjects", "7", "listBoxAnimatedTilesetObjects", "\xE2\x88\x9E"},
      {"ShadowTextureSize", "2048", "listBoxShadowTextureSize", "512"},
      {"MaxLights", "0", "listBoxLights", "1"},
      {"MaxLights", "12", "listBoxLights", "8"},
      {"ScreenWidth", "1001", "listBoxScreenModes", "1001x750-32"},
  };
  for (const Case &c : cases) {
    // One key at a time, and taken back at the end of the pass, so no case sees the value of
    // another. The tab reads the settings while it is built, hence a new one for each case.
    KorvaneTest::overrideGameSettings({{c.key, c.value}});
    open(new MenuStateOptionsGraphics(program, menu));
    const GraphicListBox &list = widget<GraphicListBox>(c.list);
    EXPECT_EQ(list.getSelectedItem(), c.shown) << c.key << "=" << c.value;
    KorvaneTest::overrideGameSettings({{c.key, ""}});
  }
}

TEST_F(GraphicsTabTest, SaveWithoutAModeChangeStoresEveryRowAtOnce) {
  struct Case {
    int step;  // -1 the left arrow, 1 the right one
    const char *selectionType;
  };
  // ColorPicking is selected.
  for (const Case c : {Case{-1, "selectbuf"}, Case{0, "color"}, Case{1, "frustum"}}) {
    // Written in capitals, while the pass without a step expects "color" in the store: the value
    // is read regardless of case and saved in lower case.
    config().setString("SelectionType", "COLOR");
    open(new MenuStateOptionsGraphics(program, menu));
    if (c.step != 0) stepList("listBoxSelectionType", c.step < 0);
    // ColorPicking has index 1, so the left arrow leads to 0, stored as selectbuf, and the right
    // one to 2, stored as frustum.
    EXPECT_EQ(widget<GraphicListBox>("listBoxSelectionType").getSelectedItemIndex(), 1 + c.step);
    clickWidget(widget<GraphicButton>("buttonOk"));
    // Without a change of mode there is nothing to confirm, so the click on Ok has stored
    // everything by now.
    EXPECT_FALSE(shown()->getMainMessageBox().getVisible());
    EXPECT_EQ(stored("SelectionType"), c.selectionType);
    EXPECT_EQ(lastConsoleLine(menu->getState()), Lang::getInstance().get("SettingsSaved"));
  }
  // The tab of the last pass is still open after Save and takes these clicks too. One step each
  // leads from Projected to ShadowMapping, from 50 to 100 and from 3 to 4.
  stepList("listBoxShadows");
  stepList("listBoxAnimatedTilesetObjects");
  stepList("listBoxLights");
  clickWidget(widget<GraphicCheckBox>("checkBoxTextures3D"));
  clickWidget(widget<GraphicButton>("buttonOk"));
  EXPECT_EQ(stored("Shadows"), "ShadowMapping");
  EXPECT_EQ(stored("AnimatedTilesetObjects"), "100");
  EXPECT_EQ(stored("MaxLights"), "4");
  EXPECT_EQ(stored("Textures3D"), "0");
  // Rows that were not touched are written back with the values they had.
  EXPECT_EQ(stored("Filter"), "Trilinear");
  EXPECT_EQ(stored("ShadowTextureSize"), "1024");
  EXPECT_EQ(stored("RainEffectMenu"), "0");
  // Compared as a number, because the text Save writes need not be the "1.2" of the setup.
  EXPECT_FLOAT_EQ(Shared::Util::parseFloat(stored("GammaValue")), 1.2f);
}

TEST_F(GraphicsTabTest, ANewModeIsAppliedAtOnceAndKeptOnlyWhenConfirmed) {
  // A copy, so it outlives the tab it came from, which the loop below replaces.
  const std::vector<Shared::PlatformCommon::VideoModeInfo> modes = shown()->getVideoModes();
  ASSERT_GT(modes.size(), 1u) << "Xvfb offers several modes";
  ASSERT_EQ(windowSystemSize(), std::make_pair(1000, 750));
  // From here the countdown moves only when fakeNow does, however long the frames take.
  Shared::Platform::setWallClockSource(fakeClock);

  enum class Answer { none, cancel, ok };
  // Keeping the mode comes last: it stores the mode and leaves the window in it, while the other
  // two answers count on 1000x750 still being configured and return to it.
  for (Answer answer : {Answer::none, Answer::cancel, Answer::ok}) {
    fakeNow = 1000;
    open(new MenuStateOptionsGraphics(program, menu));
    const GraphicListBox &list = widget<GraphicListBox>("listBoxScreenModes");
    // The configured mode is not offered, so it is last; the right arrow wraps to the first.
    stepList("listBoxScreenModes");
    const std::string chosen = list.getSelectedItem();
    // The first entry offered, which is where the wrap from the last entry lands.
    const Shared::PlatformCommon::VideoModeInfo mode = modes.front();
    ASSERT_EQ(chosen, mode.toString());
    clickWidget(widget<GraphicButton>("buttonOk"));
    MenuStateOptionsGraphics *screen = shown();
    ASSERT_TRUE(screen->getMainMessageBox().getVisible());
    // State 1 means the box waits for the mode to be confirmed, state 0 that no such question is
    // open.
    EXPECT_EQ(screen->getMainMessageBoxState(), 1);
    // The window has the new size before any answer is given.
    EXPECT_EQ(windowSystemSize(), std::make_pair(mode.width, mode.height));
    const std::string ok = Lang::getInstance().get("Ok");
    // The count is written to the button as frames go by, so the text is waited for and not read
    // once.
    const auto firstButtonReads = [&](const std::string &text) {
      return stepUntil([&] { return screen->getMainMessageBox().getButton(0).getText() == text; },
                       5000);
    };
    EXPECT_TRUE(firstButtonReads(ok + " (10)"));
    EXPECT_EQ(screen->getMainMessageBox().getButton(1).getText(),
              Lang::getInstance().get("Cancel"));
    // Nothing may be stored before the answer, so that an unusable mode is not the one read at the
    // next start.
    EXPECT_EQ(stored("ScreenWidth"), "(absent)");
    switch (answer) {
      case Answer::none:
        // Four of the ten seconds have gone, so 6 is left.
        fakeNow = 1004;
        EXPECT_TRUE(firstButtonReads(ok + " (6)"));
        // At ten seconds the button reads 0 but the mode still stands; it is withdrawn only in the
        // eleventh.
        fakeNow = 1010;
        EXPECT_TRUE(firstButtonReads(ok + " (0)"));
        EXPECT_EQ(windowSystemSize(), std::make_pair(mode.width, mode.height));
        fakeNow = 1011;
        EXPECT_TRUE(stepUntil([&] { return !screen->getMainMessageBox().getVisible(); }, 5000));
        break;
      case Answer::cancel:
        clickBoxButton(1);
        break;
      case Answer::ok:
        clickBoxButton(0);
        break;
    }
    EXPECT_FALSE(screen->getMainMessageBox().getVisible());
    // All three ways out of the box must clear the question, or a later click in a box would be
    // taken for its answer.
    EXPECT_EQ(screen->getMainMessageBoxState(), 0);
    if (answer == Answer::ok) {
      EXPECT_EQ(stored("ScreenWidth"), std::to_string(mode.width));
      EXPECT_EQ(stored("ColorBits"), std::to_string(mode.depth));
      EXPECT_EQ(lastConsoleLine(menu->getState()), Lang::getInstance().get("SettingsSaved"));
      EXPECT_EQ(windowSystemSize(), std::make_pair(mode.width, mode.height));
    } else {
      EXPECT_EQ(stored("ScreenWidth"), "(absent)");
      EXPECT_EQ(windowSystemSize(), std::make_pair(1000, 750));
      // Withdrawing resets the widgets as well as the window, so that a later Ok does not pick up
      // the refused mode.
      EXPECT_EQ(list.getSelectedItem(), "1000x750-32");
      EXPECT_TRUE(widget<GraphicCheckBox>("checkBoxFullscreenWindowed").getValue());
    }
  }
}

TEST_F(GraphicsTabTest, ADepthAloneIsAModeChange) {
  const std::vector<Shared::PlatformCommon::VideoModeInfo> modes = shown()->getVideoModes();
  ASSERT_FALSE(modes.empty());
  // The configured mode and the chosen one differ in depth alone. Where the display offers one
  // depth per size, the configured mode is an offered size at another depth.
  Shared::PlatformCommon::VideoModeInfo configured = modes.front();
  Shared::PlatformCommon::VideoModeInfo chosen = configured;
  // Looks for a second depth at the first mode's size. Finding one makes both modes offered ones.
  const auto sibling = std::find_if(modes.begin(), modes.end(), [&](const auto &n) {
    return n.width == configured.width && n.height == configured.height &&
           n.depth != configured.depth;
  });
  if (sibling != modes.end()) {
    chosen = *sibling;
  } else {
    // Any depth other than the chosen one will do: a chosen 32 gives a configured 16, a chosen 16
    // gives 32. The configured mode is then not among the offered ones and gets its own entry in
    // the list.
    configured.depth = chosen.depth == 16 ? 32 : 16;
  }
  KorvaneTest::overrideWindowSettings(std::to_string(configured.width).c_str(),
                                      std::to_string(configured.height).c_str());
  // The temporary string lives until the end of this statement, so the pointer is good for the
  // call and no longer.
  KorvaneTest::overrideGameSettings({{"ColorBits", std::to_string(configured.depth).c_str()}});
  open(new MenuStateOptionsGraphics(program, menu));
  GraphicListBox &list = widget<GraphicListBox>("listBoxScreenModes");
  ASSERT_EQ(list.getSelectedItem(), configured.toString());
  // Selected by its text and not by clicks, as the two entries need not be neighbours.
  list.setSelectedItem(chosen.toString());
  clickWidget(widget<GraphicButton>("buttonOk"));
  EXPECT_EQ(shown()->getMainMessageBoxState(), 1);
  EXPECT_TRUE(shown()->getMainMessageBox().getVisible());
  // The window itself still had the fixture's 1000x750, so its size changes even though the
  // configured and the chosen mode differ in depth alone.
  EXPECT_EQ(windowSystemSize(), std::make_pair(chosen.width, chosen.height));
  clickBoxButton(1);
  EXPECT_EQ(shown()->getMainMessageBoxState(), 0);
  EXPECT_EQ(list.getSelectedItem(), configured.toString());
  EXPECT_EQ(stored("ColorBits"), "(absent)");
  // Back to the size the fixture's window has, which the other tests take for the configured one.
  KorvaneTest::overrideWindowSettings("1000", "750");
}

// Only the configured size opens; every other mode and its fallbacks are refused.
SDL_Surface *onlyTheConfiguredSize(int width, int height, int bits, uint32_t flags) {
  // The text set here is what SDL reports as its last error, and the test looks for it in the
  // message box.
  if (width != 1000 || height != 750) {
    SDL_SetError("refused by the test");
    return nullptr;
  }
  // The configured size goes to the real SDL call, so the window is truly restored and its size
  // can be checked.
  return SDL_SetVideoMode(width, height, bits, flags);
}

TEST_F(GraphicsTabTest, AModeThatCannotBeSetBringsTheConfiguredOneBackAndSaysWhy) {
  const std::vector<Shared::PlatformCommon::VideoModeInfo> modes = shown()->getVideoModes();
  ASSERT_FALSE(modes.empty());
  stepList("listBoxScreenModes");
  ASSERT_EQ(widget<GraphicListBox>("listBoxScreenModes").getSelectedItem(),
            modes.front().toString());
  // Put in place for this one click. The failing change and the way back both happen within it,
  // and the real function is restored before any assertion can end the test.
  Shared::Platform::PlatformContextGl::setVideoModeFunction(onlyTheConfiguredSize);
  clickWidget(widget<GraphicButton>("buttonOk"));
  Shared::Platform::PlatformContextGl::setVideoModeFunction(nullptr);
  MenuStateOptionsGraphics *screen = shown();
  ASSERT_NE(screen, nullptr);
  const Vrell::Game::GraphicMessageBox &box = screen->getMainMessageBox();
  EXPECT_TRUE(box.getVisible());
  // The box is only a message here: state 0 and a single button, so closing it neither keeps nor
  // withdraws anything.
  EXPECT_EQ(screen->getMainMessageBoxState(), 0);
  EXPECT_EQ(box.getButtonCount(), 1);
  EXPECT_NE(box.getText().find("Couldn't set video mode"), std::string::npos) << box.getText();
  EXPECT_NE(box.getText().find("refused by the test"), std::string::npos) << box.getText();
  EXPECT_EQ(windowSystemSize(), std::make_pair(1000, 750));
  EXPECT_EQ(widget<GraphicListBox>("listBoxScreenModes").getSelectedItem(), "1000x750-32");
  EXPECT_EQ(stored("ScreenWidth"), "(absent)");
  // The menu goes on drawing in the restored mode, and the box's button closes it.
  stepFrames(2);
  clickBoxButton(0);
  EXPECT_FALSE(box.getVisible());
}

// Refuses the configured size too, so the way back fails as well as the way forward.
SDL_Surface *noMode(int, int, int, uint32_t) {
  SDL_SetError("every mode refused by the test");
  return nullptr;
}

TEST_F(GraphicsTabTest, AConfiguredModeRefusedTooIsToldInTheBoxAndTheMenuGoesOn) {
  stepList("listBoxScreenModes");
  Shared::Platform::PlatformContextGl::setVideoModeFunction(noMode);
  clickWidget(widget<GraphicButton>("buttonOk"));
  Shared::Platform::PlatformContextGl::setVideoModeFunction(nullptr);
  MenuStateOptionsGraphics *screen = shown();
  ASSERT_NE(screen, nullptr);
  const Vrell::Game::GraphicMessageBox &box = screen->getMainMessageBox();
  ASSERT_TRUE(box.getVisible());
  EXPECT_EQ(screen->getMainMessageBoxState(), 0);
  // Both refusals are told: the new mode's and the configured one's.
  const std::string text = box.getText();
  // The same text stands for both refusals, so the second search starts one character after the
  // first hit; from the same position it would find the first again.
  const std::size_t first = text.find("every mode refused by the test");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("every mode refused by the test", first + 1), std::string::npos) << text;
  // The choice returns to the configured mode although setting that mode failed as well, so the
  // next Ok does not try the refused one again.
  EXPECT_EQ(widget<GraphicListBox>("listBoxScreenModes").getSelectedItem(), "1000x750-32");
  EXPECT_EQ(stored("ScreenWidth"), "(absent)");
  // Frames must still be drawn after both refusals, and the box must still take its click.
  stepFrames(2);
  clickBoxButton(0);
  EXPECT_FALSE(box.getVisible());
}

TEST_F(GraphicsTabTest, TheGammaListPreviewsAndReturnPutsTheConfiguredGammaBack) {
  auto &context =
      dynamic_cast<Shared::Graphics::Gl::ContextGl &>(program->getWindow()->getContext());
  stepList("listBoxGammaCorrection");
  EXPECT_EQ(widget<GraphicListBox>("listBoxGammaCorrection").getSelectedItem(), "1.30");
  // The context has the new value right after the click on the arrow, before any Save.
  EXPECT_FLOAT_EQ(context.getGammaValue(), 1.3f);
  clickWidget(widget<GraphicButton>("buttonAbort"));
  // Return takes the preview back to the configured 1.2, and the stored value was never touched.
  EXPECT_FLOAT_EQ(context.getGammaValue(), 1.2f);
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr);
  EXPECT_FLOAT_EQ(Shared::Util::parseFloat(stored("GammaValue")), 1.2f);
}

TEST_F(GraphicsTabTest, AutoConfigRebuildsTheTabWithItsChoicesUnsaved) {
  // Kept only to compare addresses; the click replaces the tab, so nothing may be read through
  // this pointer afterwards.
  MenuStateOptionsGraphics *before = shown();
  clickWidget(widget<GraphicButton>("buttonAutoConfig"));
  // The tab was replaced by the click and not through open(), so the wait for the new fade has to
  // be made here.
  waitForClicks();
  ASSERT_NE(shown(), nullptr);
  EXPECT_NE(shown(), before);
  // The expected values come from the settings in memory, because what AutoConfig chooses depends
  // on the driver the test runs on.
  EXPECT_EQ(widget<GraphicListBox>("listBoxFilter").getSelectedItem(),
            config().getString("Filter"));
  EXPECT_EQ(widget<GraphicCheckBox>("checkBoxTextures3D").getValue(),
            config().getBool("Textures3D"));
  // The list counts from 0 and the setting from 1: 3 lights are index 2, and anything above 8 is
  // held at index 7.
  EXPECT_EQ(widget<GraphicListBox>("listBoxLights").getSelectedItemIndex(),
            std::clamp(config().getInt("MaxLights") - 1, 0, 7));
  // The choices live in memory only until Save, so the store still has the values of the setup.
  EXPECT_EQ(stored("Filter"), "Trilinear");
  EXPECT_EQ(stored("MaxLights"), "3");
}

TEST_F(GraphicsTabTest, ALanguageChangeKeepsTheChoicesAndTheGammaEntries) {
  // The filter is chosen away from its first entry, so that keeping it shows.
  config().setString("Filter", "Bilinear");
  open(new MenuStateOptionsGraphics(program, menu));
  stepList("listBoxGammaCorrection");
  stepList("listBoxFilter");
  stepList("listBoxShadows");
  // The language must be loaded before reloadUI(), which fetches the texts again.
  Lang::getInstance().loadLanguage("deutsch", true, false);
  shown()->reloadUI();
  EXPECT_EQ(widget<GraphicLabel>("labelScreenModes").getText(), "Auflösung");
  const GraphicListBox &gamma = widget<GraphicListBox>("listBoxGammaCorrection");
  EXPECT_EQ(gamma.getItemCount(), 26);
  EXPECT_EQ(gamma.getSelectedItem(), "1.30");
  EXPECT_EQ(widget<GraphicListBox>("listBoxFilter").getSelectedItem(), "Trilinear");
  // The entry is shown translated, yet Save below must write the untranslated "ShadowMapping".
  // This is why the selection has to survive by position and not by text.
  EXPECT_EQ(widget<GraphicListBox>("listBoxShadows").getSelectedItem(), "Schattenkarten");
  clickWidget(widget<GraphicButton>("buttonOk"));
  EXPECT_FLOAT_EQ(Shared::Util::parseFloat(stored("GammaValue")), 1.3f);
  EXPECT_EQ(stored("Shadows"), "ShadowMapping");
  EXPECT_EQ(stored("Filter"), "Trilinear");
  // The language belongs to the whole process, so it is put back for the tests that follow.
  Lang::getInstance().loadLanguage("english", true, false);
}

TEST_F(GraphicsTabTest, AConstructionFailureNamesTheOptions) {
  struct Case {
    const char *key;
    const char *value;
    const char *cause;
  };
  // Anisotropic is no entry of the filter list here, and 0.55 falls between the entries 0.50 and
  // 0.60.
  const Case cases[] = {
      {"Filter", "Anisotropic", "[listBoxFilter] Value not found on list box: [Anisotropic]"},
      {"GammaValue", "0.55", "[listBoxGammaCorrection] Value not found on list box: [0.55]"},
  };
  for (const Case &c : cases) {
    config().setString(c.key, c.value);
    // Set in the overriding layer too, which wins over the user's settings.
    KorvaneTest::overrideGameSettings({{c.key, c.value}});
    std::string message;
    const std::string log = KorvaneTest::errorLogWhile([&] {
      // The constructor is expected to throw, in which case the delete is never reached; should it
      // succeed, the tab is freed at once. The outer call collects the log and the inner one the
      // exception's text.
      message =
          KorvaneTest::errorMessageOf([&] { delete new MenuStateOptionsGraphics(program, menu); });
    });
    EXPECT_EQ(message.rfind("Error loading options msg: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    EXPECT_NE(log.find("Error loading options: "), std::string::npos) << log;
    // The good value returns before the next case. Otherwise the bad filter would stop the second
    // case before the gamma list is judged.
    KorvaneTest::overrideGameSettings({{c.key, ""}});
    for (const auto &[key, value] : storedSettings) {
      if (std::string(key) == c.key) config().setString(key, value);
    }
  }
}

TEST_F(GraphicsTabTest, TheInformationScreenShowsTheDriverAndTheSwitches) {
  clickWidget(widget<GraphicButton>("buttonVideoInfo"));
  // The full fade is waited for because pixels are compared further down.
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  auto *info = dynamic_cast<MenuStateGraphicInfo *>(menu->getState());
  ASSERT_NE(info, nullptr);
  Vrell::Game::Renderer &renderer = Vrell::Game::Renderer::getInstance();
  // The second argument names the screen whose widget is meant.
  const GraphicLabel &labelInfo = widget<GraphicLabel>("labelInfo", "GraphicInfo");
  const GraphicLabel &more = widget<GraphicLabel>("labelMoreInfo", "GraphicInfo");
  const GraphicLabel &internal = widget<GraphicLabel>("labelInternalInfo", "GraphicInfo");
  EXPECT_EQ(labelInfo.getText(), renderer.getGlInfo());
  EXPECT_EQ(labelInfo.getText().rfind("OpenGL information:\n", 0), 0u) << labelInfo.getText();
  EXPECT_EQ(more.getText(), renderer.getGlMoreInfo());
  EXPECT_NE(more.getText().find("Platform extensions"), std::string::npos);
  EXPECT_NE(more.getText().find("GLX_"), std::string::npos);

  // Counts line breaks and adds one, since the last line has none: ten breaks are eleven lines.
  const auto lines = [](const std::string &text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  };
  EXPECT_EQ(lines(internal.getText()), 11) << internal.getText();
  EXPECT_EQ(internal.getText().rfind("VBOSupported: ", 0), 0u);
  // The line breaks on both sides make sure the whole line matches, with the scale at exactly two
  // decimals.
  EXPECT_NE(internal.getText().find(
                "\nscaleFontValue: " +
                Shared::Util::formatFloat(Shared::Graphics::Font::scaleFontValue, 2) + "\n"),
            std::string::npos)
      << internal.getText();
  EXPECT_NE(internal.getText().find("\nlangHeightText: yW\n"), std::string::npos);
  for (const char *flag : {"forceLegacyFonts", "renderText3DEnabled", "TryVSynch",
                           "AllowAltEnterFullscreenToggle", "VERBOSE_MODE_ENABLED"}) {
    const std::size_t at = internal.getText().find(std::string(flag) + ": ");
    ASSERT_NE(at, std::string::npos) << flag;
    // Skips the name and the two characters ": ". For VERBOSE_MODE_ENABLED, 20 characters long,
    // the value stands 22 after the start. The values depend on the machine, so only 0 or 1 is
    // asked for.
    const char value = internal.getText()[at + std::string(flag).size() + 2];
    EXPECT_TRUE(value == '0' || value == '1') << flag;
  }

  // The three labels are drawn.
  const std::vector<unsigned char> top = pixels(0, 700, 250, 28);
  const std::vector<unsigned char> lower = pixels(0, 490, 250, 28);
  const std::vector<unsigned char> right = pixels(300, 700, 250, 28);
  widget<GraphicLabel>("labelInfo", "GraphicInfo").setVisible(false);
  widget<GraphicLabel>("labelMoreInfo", "GraphicInfo").setVisible(false);
  widget<GraphicLabel>("labelInternalInfo", "GraphicInfo").setVisible(false);
  stepFrames(2);
  EXPECT_GT(differingShare(top, pixels(0, 700, 250, 28)), 0.02);
  EXPECT_GT(differingShare(lower, pixels(0, 490, 250, 28)), 0.02);
  EXPECT_GT(differingShare(right, pixels(300, 700, 250, 28)), 0.02);

  // No program message box over this page: drawn, the box would cover the centre of the screen
  // (as it does on the graphics tab), where only the moving background changes now.
  const std::vector<unsigned char> centre = pixels(430, 330, 140, 90);
  program->showMessage("Nothing to see");
  stepFrames(2);
  EXPECT_LT(differingShare(centre, pixels(430, 330, 140, 90)), 0.5);
  // Hidden again, because the graphics tab this test returns to does draw the box.
  program->getMsgBox().setVisible(false);

  Lang::getInstance().loadLanguage("deutsch", true, false);
  // Set before reloadUI(), which builds the text again and adds a twelfth line while the variable
  // is set. TearDown removes it.
  setenv("KORVANE_FONT", "/nowhere/font.ttf", 1);
  info->reloadUI();
  EXPECT_EQ(lines(internal.getText()), 12);
  EXPECT_NE(internal.getText().find("\nKORVANE_FONT: /nowhere/font.ttf\n"), std::string::npos);
  EXPECT_EQ(labelInfo.getText(), renderer.getGlInfo());
  EXPECT_EQ(labelInfo.getText().rfind(Lang::getInstance().get("OpenGlInfo"), 0), 0u);
  // Makes sure the heading really changed; the check before it would also pass if the German text
  // were the English one.
  EXPECT_NE(labelInfo.getText().rfind("OpenGL information:", 0), 0u);
  Lang::getInstance().loadLanguage("english", true, false);
  // The screen needs the English texts back too, not only the language table.
  info->reloadUI();

  stepFrames(2);
  clickWidget(widget<GraphicButton>("buttonReturn", "GraphicInfo"));
  waitForClicks();
  EXPECT_NE(shown(), nullptr);
}

}  // namespace

TEST_F(GraphicsTabTest, AfterAModeChangeTheTextsReadAsBeforeAndSaveAndReturnStayInTheWindow) {
  const std::vector<Shared::PlatformCommon::VideoModeInfo> modes = shown()->getVideoModes();
  ASSERT_FALSE(modes.empty());
  // What the general tab reads without a default.
  KorvaneTest::overrideGameSettings({{"Lang", "english"}, {"FontSizeAdjustment", "0"}});
  // A caption in the window's pixels, over the sky and away from the scene's turning mill.
  const auto captionPixels = [&] {
    // Looked up at each call, because the tab is built anew between two readings.
    const GraphicLabel &caption = widget<GraphicLabel>("labelScreenModes");
    return pixels(caption.getX(), caption.getY(), 110, caption.getH());
  };
  const std::vector<unsigned char> before = captionPixels();
  // Compares the caption with an even grey. Without visible text here, the later checks for an
  // unchanged caption would pass on an empty patch of sky.
  ASSERT_GT(MenuTest::changedPixels(before, std::vector<unsigned char>(before.size(), 0x66)), 20)
      << "the caption shows over the grey sky";

  // 800 x 600 and the smallest mode offered.
  const Shared::PlatformCommon::VideoModeInfo smallest = modes.front();
  for (const auto &[width, height] :
       {std::make_pair(800, 600), std::make_pair(smallest.width, smallest.height)}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    // The trailing dash leaves the depth open.
    const std::string wanted = std::to_string(width) + "x" + std::to_string(height) + "-";
    // Withdrawn: back in the old mode, the caption reads as it did.
    applyMode(wanted, 1);
    ASSERT_EQ(windowSystemSize(), std::make_pair(1000, 750));
    // The first picture was taken at full fade, so this one must be too. Button 1 leads back to
    // the same tab, whose fade may not have finished.
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    stepFrames(2);
    EXPECT_LT(MenuTest::changedShare(before, captionPixels()), 0.02)
        << "the caption reads as it did before the change";

    // Kept: the screens are laid out for the small window, and Return is reached there.
    applyMode(wanted, 0);
    // This mode is now stored as well, so both tabs below are built with it as the configured one.
    ASSERT_EQ(windowSystemSize(), std::make_pair(width, height));
    for (const bool general : {false, true}) {
      SCOPED_TRACE(general ? "general tab" : "graphics tab");
      openOptionsTab(general);
      const SDL_Surface *surface = SDL_GetVideoSurface();
      // The clicks are scaled by SDL's surface, so it has to agree with the size the X server
      // reported.
      ASSERT_EQ(std::make_pair(surface->w, surface->h), std::make_pair(width, height));
      for (const char *name : {"buttonOk", "buttonAbort"}) {
        const GraphicButton &button = widget<GraphicButton>(name);
        EXPECT_GE(button.getX(), 0) << name;
        EXPECT_GE(button.getY(), 0) << name;
        // The right edge is turned into pixels the way clickVirtual does it; a button beyond the
        // surface could not be clicked.
        EXPECT_LE((button.getX() + button.getW()) * surface->w / 1000, surface->w) << name;
        EXPECT_LE((button.getY() + button.getH()) * surface->h / 750, surface->h) << name;
      }
      clickWidget(widget<GraphicButton>("buttonAbort"));
      EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr)
          << "Return leaves the screen";
    }
    // The test's own mode again: any change withdrawn returns to the configured one.
    for (const char *key : {"ScreenWidth", "ScreenHeight", "ColorBits"})
      config().setString(key, "");
    // The mode kept above was saved to the user's settings. Clearing its keys makes 1000x750 the
    // configured mode again, but the window keeps its small size until a mode is withdrawn.
    config().save();
    applyMode(modes.front().toString(), 1);
    ASSERT_EQ(windowSystemSize(), std::make_pair(1000, 750));
  }
  KorvaneTest::overrideGameSettings({{"Lang", ""}, {"FontSizeAdjustment", ""}});
}

TEST_F(GraphicsTabTest, InFullScreenWithoutAWindowManagerSaveAndReturnAreShownAndReturnLeaves) {
  KorvaneTest::overrideGameSettings({{"Lang", "english"}, {"FontSizeAdjustment", "0"}});
  ShownWindow shownWindow;
  ASSERT_TRUE(shownWindow.open());
  // Full screen in the window's present mode, then 800 x 600 in full screen, both kept. The test's
  // X server runs no window manager.
  clickWidget(widget<GraphicCheckBox>("checkBoxFullscreenWindowed"));
  ASSERT_FALSE(widget<GraphicCheckBox>("checkBoxFullscreenWindowed").getValue());
  clickWidget(widget<GraphicButton>("buttonOk"));
  // Leaving windowed mode counts as a mode change even with the size unchanged, so it has to be
  // confirmed too.
  ASSERT_TRUE(shown()->getMainMessageBox().getVisible());
  clickBoxButton(0);
  EXPECT_EQ(shownWindow.window(), shownWindow.screen()) << "full screen covers the screen";
  // The test's own settings hold the window settings over the user's, which Ok saved to.
  KorvaneTest::overrideGameSettings({{"Windowed", "false"}});
  applyMode("800x600-", 0);
  ASSERT_EQ(std::make_pair(SDL_GetVideoSurface()->w, SDL_GetVideoSurface()->h),
            std::make_pair(800, 600));
  // Taken after the change to 800 x 600, as the bounds for the buttons below.
  const ShownWindow::Rect window = shownWindow.window();
  EXPECT_EQ(window, shownWindow.screen()) << "full screen covers the screen";

  // The SDL layer scales the surface to the window, keeping its shape, in the window's middle.
  const ShownWindow::Rect screen = shownWindow.screen();
  // The smaller ratio makes the whole picture fit. On a 1280 x 1024 screen the ratios are 1.6 and
  // about 1.71, so the picture is 1280 x 960 and leaves 32 pixels free above and below.
  const double scale = std::min(screen.w / 800.0, screen.h / 600.0);
  const auto onScreen = [&](const GraphicComponent &c, int inset) {
    // From virtual units to the 800 pixels of the surface, then to the screen, past half of the
    // width left free.
    const double left = (screen.w - 800 * scale) / 2 + c.getX() * 800 / 1000 * scale;
    // The screen counts from the top, so the distance to the button's upper edge is 750 - y - h.
    const double top =
        (screen.h - 600 * scale) / 2 + (750 - c.getY() - c.getH()) * 600 / 750 * scale;
    // The inset is taken off on all four sides, hence twice from width and height. It keeps the
    // edges out, where scaling mixes the button with its surroundings.
    return ShownWindow::Rect{static_cast<int>(left) + inset, static_cast<int>(top) + inset,
                             static_cast<int>(c.getW() * 800 / 1000 * scale) - 2 * inset,
                             static_cast<int>(c.getH() * 600 / 750 * scale) - 2 * inset};
  };
  for (const bool general : {false, true}) {
    SCOPED_TRACE(general ? "general tab" : "graphics tab");
    // A new tab each time, because the click on Return at the end of the pass leaves for the root
    // menu.
    openOptionsTab(general);
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    stepFrames(2);
    for (const char *name : {"buttonOk", "buttonAbort"}) {
      const GraphicButton &button = widget<GraphicButton>(name);
      const ShownWindow::Rect place = onScreen(button, 3);
      EXPECT_GE(place.x, window.x) << name;
      EXPECT_GE(place.y, window.y) << name;
      EXPECT_LE(place.x + place.w, window.x + window.w) << name;
      EXPECT_LE(place.y + place.h, window.y + window.h) << name;
      // The screen shows the button's colours where the scaled picture puts it.
      const std::vector<unsigned char> drawn =
          pixels(button.getX() * 800 / 1000 + 3, button.getY() * 600 / 750 + 3,
                 button.getW() * 800 / 1000 - 6, button.getH() * 600 / 750 - 6);
      // The surface was read in its own pixels and the screen in scaled ones, so the two areas
      // differ in size. Only their mean colours can be compared, not pixel by pixel.
      const std::vector<double> seen = shownWindow.meanColour(place);
      for (int c = 0; c < 3; ++c) {
        double mean = 0;
        // The bytes lie three to a pixel, so starting at c and moving on by 3 collects one
        // channel.
        for (std::size_t i = static_cast<std::size_t>(c); i < drawn.size(); i += 3)
          mean += drawn[i];
        mean /= static_cast<double>(drawn.size() / 3);
        // The tolerance leaves room for rounding and for the smoothing of the scaled picture; a
        // button shown elsewhere would leave the background's colours here.
        EXPECT_NEAR(seen[c], mean, 12.0) << name << " colour channel " << c;
      }
    }
    // The click is mapped through the 800 x 600 surface while the window covers the screen, so
    // reaching the root menu shows that input works under the scaling too.
    clickWidget(widget<GraphicButton>("buttonAbort"));
    EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr)
        << "Return leaves the screen";
  }
  KorvaneTest::overrideGameSettings({{"Lang", ""}, {"FontSizeAdjustment", ""}});
}
