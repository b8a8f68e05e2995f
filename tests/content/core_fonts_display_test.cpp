// The six interface fonts as the shipped vrell.ini names them, built through the font manager with
// the OpenGL factory under a real X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/font.h"
#include "graphics/font_manager.h"
#include "graphics/font_search.h"
#include "graphics/gl/graphics_factory_gl.h"
#include "graphics/graphics_interface.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "util/properties.h"

using Shared::Graphics::Font;
using Shared::Graphics::FontManager;
using Shared::Graphics::GraphicsInterface;
using Shared::Util::Properties;

namespace {

struct FontKeys {
  const char *label;
  const char *prefix;
  const char *postfix;
  const char *baseSize;
  const char *file;
  const char *family;
};

// The core data's six fonts: the small display font shares the display font's prefix and
// postfix, the very big menu font the big one's.
const FontKeys coreFonts[] = {
    {"display", "FontDisplayPrefix", "FontDisplayPostfix", "FontDisplayBaseSize", "FontDisplay",
     "FontDisplayFamily"},
    {"display small", "FontDisplayPrefix", "FontDisplayPostfix", "FontDisplaySmallBaseSize",
     "FontSmallDisplay", "FontSmallDisplayFamily"},
    {"menu normal", "FontMenuNormalPrefix", "FontMenuNormalPostfix", "FontMenuNormalBaseSize",
     "FontMenuNormal", "FontMenuNormalFamily"},
    {"menu big", "FontMenuBigPrefix", "FontMenuBigPostfix", "FontMenuBigBaseSize", "FontMenuBig",
     "FontMenuBigFamily"},
    {"menu very big", "FontMenuBigPrefix", "FontMenuBigPostfix", "FontMenuVeryBigBaseSize",
     "FontMenuVeryBig", "FontMenuVeryBigFamily"},
    {"console", "FontConsolePrefix", "FontConsolePostfix", "FontConsoleBaseSize", "FontConsole",
     "FontConsoleFamily"},
};

// Where Debian's fonts-dejavu-core puts its faces.
const std::string dejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

class CoreFontsDisplay : public KorvaneTest::GlTestWindow {
 protected:
  void SetUp() override {
    KorvaneTest::GlTestWindow::SetUp();
    Font::resetToDefaults();
    Font::forceLegacyFonts = false;
    Shared::Graphics::fontSearchDataPath.clear();
    Shared::Graphics::fontSearchCustomPath.clear();
    // Only the settings may choose the face, not a fallback of the search.
    unsetenv("KORVANE_FONT");
    unsetenv("KORVANE_FONT_FAMILY");
    GraphicsInterface::getInstance().setFactory(&factory);
    settings.load(KORVANE_SOURCE_DIR "/vrell.ini");
  }
  void TearDown() override {
    fonts.end();
    GraphicsInterface::getInstance().setFactory(nullptr);
    Font::resetToDefaults();
    KorvaneTest::GlTestWindow::TearDown();
  }

  Shared::Graphics::Gl::GraphicsFactoryGl factory;
  FontManager fonts;
  Properties settings;
};

TEST_F(CoreFontsDisplay, EachFontOfTheSettingsLoadsItsDejaVuFaceAndMeasuresText) {
  // No defaults in the code: the settings file must hold these.
  int adjustment = 0;
  ASSERT_NO_THROW(adjustment = settings.getInt("FontSizeAdjustment"));
  for (const bool threeD : {false, true}) {
    for (const FontKeys &keys : coreFonts) {
      SCOPED_TRACE(std::string(keys.label) + (threeD ? " 3-D" : " 2-D"));
      std::string prefix, postfix;
      int baseSize = 0;
      ASSERT_NO_THROW(prefix = settings.getString(keys.prefix));
      ASSERT_NO_THROW(postfix = settings.getString(keys.postfix));
      ASSERT_NO_THROW(baseSize = settings.getInt(keys.baseSize));
      const std::string file = settings.getString(keys.file, "");
      const std::string family = settings.getString(keys.family, "");
      EXPECT_EQ(file.rfind(dejaVuFolder + "DejaVuSans", 0), 0u) << file;
      EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
      EXPECT_EQ(Shared::Graphics::findFontFile(file.c_str(), family.c_str()), file);

      // The pixel size outside legacy mode: base + adjustment + the font module's base size.
      const int size = baseSize + adjustment + Font::baseSize;
      EXPECT_GE(size, 8);
      Font *font = threeD ? static_cast<Font *>(fonts.newFont3D()) : fonts.newFont2D();
      ASSERT_NE(font, nullptr);
      ASSERT_NE(font->getTextHandler(), nullptr);
      font->setType(prefix + std::to_string(size) + postfix, file, family);
      font->setSize(size);
      font->init();
      // With its face loaded the font keeps its handler and names the file as its type.
      ASSERT_NE(font->getTextHandler(), nullptr);
      EXPECT_EQ(font->getType(), file);
      EXPECT_EQ(font->getSize(), size);
      EXPECT_GT(font->getMetrics()->getTextWidth("yW"), 0.0f);
      EXPECT_GT(font->getMetrics()->getHeight("yW"), 0.0f);
    }
  }
  EXPECT_EQ(fonts.getFontCount(), 2 * std::size(coreFonts));
}

}  // namespace
