// The menus' texts in their places, in English and German, at 1024 x 768 and 800 x 600: measured
// from the widgets and the metrics of the fonts they are drawn in, against the window, the logo
// and each other; the video tab's captions read back against what lies behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_keysetup.h"
#include "menu/menu_state_mods.h"
#include "menu/menu_state_options.h"
#include "menu/menu_state_options_graphics.h"
#include "menu/menu_state_root.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using MenuTest::widget;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;

using MenuTest::Box;
using MenuTest::textBox;

double relativeLuminance(const unsigned char *rgb) {
  const double weights[] = {0.2126, 0.7152, 0.0722};
  double sum = 0;
  for (int c = 0; c < 3; ++c) {
    const double v = rgb[c] / 255.0;
    sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// How a text stands out from what lies behind it, from the same rectangle drawn without the text
// and with it: the contrast ratio (as it is reckoned for readable text) of each pixel the text
// changed with the pixel behind it, taken at the ninth tenth so that the glyphs' cores count and
// their smoothed edges do not.
double contrastOfText(const std::vector<unsigned char> &behind,
                      const std::vector<unsigned char> &drawn) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i + 2 < drawn.size() && i + 2 < behind.size(); i += 3) {
    if (std::equal(&drawn[i], &drawn[i] + 3, &behind[i])) continue;
    const double a = relativeLuminance(&drawn[i]);
    const double b = relativeLuminance(&behind[i]);
    ratios.push_back((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
  }
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() * 9 / 10];
}

class MenuTextsFitTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "menu-texts-fit"; }
  void SetUp() override {
    MenuScreenWindowTest::SetUp();
    if (!HasFatalFailure()) useShippedFonts();
  }
  // Until the widgets have faded in and the menu's camera has reached the screen's place: two
  // frames in a row then differ only where the mill turns.
  void settle(int width, int height) {
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    std::vector<unsigned char> last = pixels(0, 0, width, height);
    for (int i = 0; i < 600; ++i) {
      step();
      std::vector<unsigned char> now = pixels(0, 0, width, height);
      if (differingShare(last, now) < 0.01) return;
      last = std::move(now);
    }
    FAIL() << "the menu's camera does not come to rest";
  }
};

constexpr Box screenBox{0, 0, 1000, 750};
// The root menu's logo at its standard place.
constexpr Box logoBox{350, 420, 300, 150};
// Virtual pixels that keep two texts apart.
constexpr int textGap = 10;

TEST_F(MenuTextsFitTest, TextsStayInsideTheWindowAndClearOfTheLogoAndOfEachOther) {
  inEachLanguageAndSize([&](int width, int height) {
    // The root menu: the version line clear of the logo and of the buttons.
    const Box version =
        textBox(open(new Vrell::Game::MenuStateRoot(program, menu))->getVersionLabel());
    EXPECT_GT(version.w, 0);
    EXPECT_FALSE(version.meets(logoBox)) << "version " << version;
    EXPECT_LE(version.top(), screenBox.top());
    for (const char *name : {"buttonNewGame", "buttonLoadGame", "buttonMods", "buttonOptions",
                             "buttonAbout", "buttonExit"}) {
      const GraphicButton &button = widget<GraphicButton>(name, "MainMenu");
      EXPECT_FALSE(version.meets({button.getX(), button.getY(), button.getW(), button.getH()}))
          << name;
    }

    // The mod centre: each column's titles inside the screen, and a sub-label between its own
    // column's title and the next column's.
    open(new Vrell::Game::MenuStateMods(program, menu));
    const struct {
      const char *title, *subLabel, *nextTitle;
    } columns[] = {{"keyTechScrollBarTitle1", "keyTechScrollBarTitle2", "keyMapScrollBarTitle1"},
                   {"keyMapScrollBarTitle1", "keyMapScrollBarTitle2", "keyTilesetScrollBarTitle1"}};
    for (const auto &column : columns) {
      SCOPED_TRACE(column.subLabel);
      const Box title = textBox(widget<GraphicLabel>(column.title, "Mods"));
      const Box subLabel = textBox(widget<GraphicLabel>(column.subLabel, "Mods"));
      const Box next = textBox(widget<GraphicLabel>(column.nextTitle, "Mods"));
      EXPECT_GT(subLabel.w, 0);
      EXPECT_LE(title.right() + textGap, subLabel.x) << title << " / " << subLabel;
      EXPECT_LE(subLabel.right() + textGap, next.x) << subLabel << " / " << next;
      for (const Box &box : {title, subLabel, next}) EXPECT_LE(box.top(), screenBox.top());
    }

    // The video tab: every caption reads against what lies behind it.
    open(new Vrell::Game::MenuStateOptionsGraphics(program, menu));
    settle(width, height);
    const char *const captions[] = {"labelScreenModes",
                                    "labelFullscreenWindowed",
                                    "labelGammaCorrection",
                                    "labelFilter",
                                    "labelSelectionType",
                                    "labelShadows",
                                    "labelShadowTextureSize",
                                    "labelTextures3D",
                                    "labelLights",
                                    "labelUnitParticles",
                                    "labelTilesetParticles",
                                    "labelAnimatedTilesetObjects",
                                    "labelMapPreview",
                                    "labelEnableTextureCompression",
                                    "labelRainEffect",
                                    "labelVideos"};
    const auto captionPixels = [&](const char *name) {
      const Box text = textBox(widget<GraphicLabel>(name));
      return pixels(text.x * width / 1000, text.y * height / 750, text.w * width / 1000,
                    text.h * height / 750);
    };
    std::vector<std::vector<unsigned char>> drawn;
    for (const char *name : captions) drawn.push_back(captionPixels(name));
    for (const char *name : captions) widget<GraphicLabel>(name).setVisible(false);
    stepFrames(2);
    for (std::size_t i = 0; i < std::size(captions); ++i) {
      EXPECT_GE(contrastOfText(captionPixels(captions[i]), drawn[i]), 3.0)
          << captions[i] << " " << textBox(widget<GraphicLabel>(captions[i]));
    }
    // The options' tabs: every caption inside its tab, with room at both sides.
    open(new Vrell::Game::MenuStateKeysetup(program, menu));
    for (const char *name : {"buttonAudioSection", "labelVideoSection", "labelMiscSection",
                             "labelNetworkSettingsSection", "buttonKeyboardSetup"}) {
      const GraphicButton &tab = widget<GraphicButton>(name, "KeySetup");
      EXPECT_LE(Vrell::Game::drawnTextWidth(tab, tab.getText()), tab.getW() - 8)
          << name << " " << tab.getText();
    }
  });
}

}  // namespace
