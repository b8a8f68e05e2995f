/*
 * Checks the static font settings, the right-to-left conversion and the two ways a 2D font can
 * work: through an FTGL text handler, or on the legacy path without one. FontSettingsGuard points
 * KORVANE_FONT at a known face, and the constructor of the font loads its face, so the guard has
 * to be declared before the font. Failed loads are provoked with text files named like fonts and
 * are observed through the handler pointers, the printed message and the error log.
 */
#include "graphics/font.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/gl/font_gl.h"
#include "graphics/gl/text_ftgl.h"
#include "shared_lib/graphics/font_test_support.h"

using Shared::Graphics::Font;
using Shared::Graphics::Gl::Font2DGl;
using Shared::Graphics::Gl::TextFTGL;
using Shared::Util::SystemFlags;

namespace {

// Each setting is first moved away from its default, so a reset that forgets one fails here.
TEST(FontSettingsTest, ResetRestoresLanguageSettingsButNotTheLegacySwitch) {
  Font::charCount = 100;
  Font::fontTypeName = "Other";
  Font::fontIsMultibyte = true;
  Font::fontIsRightToLeft = true;
  Font::scaleFontValue = 2.5f;
  Font::scaleFontValueCenterHFactor = 1.0f;
  Font::baseSize = 9;
  Font::faceResolution = 96;
  Font::langHeightText = "Xg";
  Font::forceLegacyFonts = true;
  setenv("KORVANE_FONT", "/x/font.ttf", 1);
  // One variable starts out set and the other absent; both have to end up present and empty.
  unsetenv("KORVANE_FONT_FAMILY");

  Font::resetToDefaults();

  EXPECT_EQ(Font::charCount, 256);
  EXPECT_EQ(Font::fontTypeName, "Times New Roman");
  EXPECT_FALSE(Font::fontIsMultibyte);
  EXPECT_FALSE(Font::fontIsRightToLeft);
  EXPECT_FLOAT_EQ(Font::scaleFontValue, 0.8f);
  EXPECT_FLOAT_EQ(Font::scaleFontValueCenterHFactor, 4.0f);
  EXPECT_EQ(Font::baseSize, 3);
  EXPECT_EQ(Font::faceResolution, 72);
  EXPECT_EQ(Font::langHeightText, "yW");
  EXPECT_TRUE(Font::forceLegacyFonts);
  // Present but empty: the font search takes an empty value as not set.
  ASSERT_NE(std::getenv("KORVANE_FONT"), nullptr);
  EXPECT_STREQ(std::getenv("KORVANE_FONT"), "");
  ASSERT_NE(std::getenv("KORVANE_FONT_FAMILY"), nullptr);
  EXPECT_STREQ(std::getenv("KORVANE_FONT_FAMILY"), "");
  // The reset leaves this switch on and no guard is used here, so it has to be cleared by hand
  // before the next test.
  Font::forceLegacyFonts = false;
}

TEST(FontBidiTest, PutsRightToLeftRunsInDisplayOrderAndClearsTheSwitch) {
  struct Case {
    const char *logical;
    const char *display;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello, world", "Hello, world"},
      // alef bet gimel: a right-to-left text is shown last letter first.
      {"\u05d0\u05d1\u05d2", "\u05d2\u05d1\u05d0"},
      // A left-to-right paragraph keeps its order; only the Hebrew run turns.
      {"abc \u05d0\u05d1 def", "abc \u05d1\u05d0 def"},
      // A right-to-left paragraph puts the Latin word after the Hebrew one, on the left.
      {"\u05d0\u05d1 abc", "abc \u05d1\u05d0"},
      {"Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe"},
  };
  for (const Case &c : cases) {
    std::string text = c.logical;
    // The conversion clears the switch, so it must be set again for each case.
    Font::fontIsRightToLeft = true;
    Font::bidiConvert(text);
    EXPECT_EQ(text, c.display) << c.logical;
    EXPECT_FALSE(Font::fontIsRightToLeft);
  }
}

// Shows the point size the legacy path keeps.
class ProbeFont : public Font2DGl {
 public:
  int legacySize() const { return size; }
};

TEST(FontTest, A2DFontLoadsItsFaceWithoutADisplayAndMeasuresThroughIt) {
  KorvaneTest::FontSettingsGuard settings;
  ProbeFont font;
  ASSERT_NE(font.getTextHandler(), nullptr);
  EXPECT_EQ(font.getMetrics()->getTextHandler(), font.getTextHandler());
  EXPECT_EQ(font.getType(), "Times New Roman");
  EXPECT_EQ(font.getSize(), 24);

  // Only the face size changes; the legacy size stays for a later fall-back.
  font.setSize(20);
  EXPECT_EQ(font.getSize(), 20);
  EXPECT_EQ(font.legacySize(), 10);

  for (const float scale : {0.8f, 1.5f}) {
    Font::scaleFontValue = scale;
    const float advance = font.getTextHandler()->Advance("cdefg");
    EXPECT_GT(advance, 0.0f);
    // The longest of the three lines is "cdefg", so its unscaled advance times the scale is the
    // whole width. Changing the scale on a finished font shows that it is read when measuring, not
    // when the font is built.
    EXPECT_FLOAT_EQ(font.getMetrics()->getTextWidth("ab\ncdefg\nhi"), advance * scale);
  }
}

TEST(FontTest, SetTypeLoadsTheGivenFileAtTheCurrentFaceSize) {
  KorvaneTest::FontSettingsGuard settings;
  Font2DGl font;
  ASSERT_NE(font.getTextHandler(), nullptr);
  font.setSize(30);
  const float before = font.getTextHandler()->Advance("Wide words");
  const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  font.setType("DejaVu Sans Mono", mono, "");
  ASSERT_NE(font.getTextHandler(), nullptr);
  // With a handler the type is the path of the loaded file; the platform name counts only without
  // one.
  EXPECT_EQ(font.getType(), mono);
  EXPECT_EQ(font.getSize(), 30);
  // The size is 30 in both measurements, so a different advance can only come from the new face.
  EXPECT_NE(font.getTextHandler()->Advance("Wide words"), before);
}

TEST(FontTest, ForcedLegacyFontsBuildNoHandler) {
  KorvaneTest::FontSettingsGuard settings;
  Font::forceLegacyFonts = true;
  Font::fontTypeName = "DejaVu Sans";
  ProbeFont font;
  EXPECT_EQ(font.getTextHandler(), nullptr);
  EXPECT_EQ(font.getMetrics()->getTextHandler(), nullptr);
  EXPECT_EQ(font.getType(), "DejaVu Sans");
  font.setSize(16);
  EXPECT_EQ(font.getSize(), 16);
  // Without a handler setSize writes the legacy size, so both getters agree, unlike the 20 and 10
  // of the font with a face.
  EXPECT_EQ(font.legacySize(), 16);
  // Without a handler setType takes the platform name.
  font.setType("FreeSans", KorvaneTest::dejaVuSans(), "");
  EXPECT_EQ(font.getType(), "FreeSans");
}

TEST(FontTest, AnUnloadableFontFileLeavesTheLegacyPathAndLogsTheError) {
  KorvaneTest::FontSettingsGuard settings;
  const std::string broken =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "broken.ttf", "not a font at all");
  setenv("KORVANE_FONT", broken.c_str(), 1);
  // Must exist before the font is built, because the error is logged during construction.
  KorvaneTest::DebugLogCapture log(SystemFlags::debugError, "font_error.log");
  std::unique_ptr<Font2DGl> font;
  // The unique_ptr lets the font be built inside the captured action and still be examined
  // afterwards.
  const std::string printed = KorvaneTest::stdoutOf([&] { font = std::make_unique<Font2DGl>(); });
  EXPECT_EQ(font->getTextHandler(), nullptr);
  EXPECT_EQ(font->getMetrics()->getTextHandler(), nullptr);
  EXPECT_NE(printed.find("FTGL: error loading font: " + broken + "\n"), std::string::npos)
      << printed;
  const std::string logged = log.text();
  // The match stops before the line number, so edits to font.cpp that only move the code do not
  // break it.
  EXPECT_NE(logged.find("*ERROR* In [font.cpp::Shared::Graphics::Font::Font Line: "),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("] Error [FTGL: error loading font: " + broken), std::string::npos)
      << logged;
}

TEST(FontTest, AFailingSetTypeDropsTheHandlerAndTakesThePlatformName) {
  KorvaneTest::FontSettingsGuard settings;
  Font2DGl font;
  // Without a handler at the start, finding none after setType would prove nothing.
  ASSERT_NE(font.getTextHandler(), nullptr);
  const std::string broken =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "broken2.ttf", "still not a font");
  KorvaneTest::DebugLogCapture log(SystemFlags::debugError, "settype_error.log");
  const std::string printed =
      KorvaneTest::stdoutOf([&] { font.setType("Platform Face", broken, ""); });
  EXPECT_EQ(font.getTextHandler(), nullptr);
  // The metrics keep a handler pointer of their own, which has to be cleared with the font's, or
  // measuring would still go through the dropped handler.
  EXPECT_EQ(font.getMetrics()->getTextHandler(), nullptr);
  EXPECT_EQ(font.getType(), "Platform Face");
  EXPECT_NE(printed.find("FTGL: error loading font: " + broken + "\n"), std::string::npos)
      << printed;
  const std::string logged = log.text();
  EXPECT_NE(logged.find("In [font.cpp::Shared::Graphics::Font::setType Line: "), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("Error [FTGL: error loading font"), std::string::npos) << logged;
}

}  // namespace
