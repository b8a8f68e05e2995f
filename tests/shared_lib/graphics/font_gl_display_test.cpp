// The OpenGL fonts and their text handlers under a real X server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/text_ftgl.h"
#include "graphics/gl/text_renderer_gl.h"
#include "platform/win32/font_display_lists.h"
#include "shared_lib/graphics/font_test_support.h"
#include "shared_lib/graphics/gl_test_window.h"

using Shared::Graphics::Font;
using Shared::Graphics::Gl::Font2DGl;
using Shared::Graphics::Gl::Font3DGl;
using Shared::Graphics::Gl::TextFTGL;
using Shared::Graphics::Gl::TextRenderer2DGl;
using Shared::Graphics::Gl::TextRenderer3DGl;
using Shared::Util::SystemFlags;

namespace {

class FontGlDisplay : public KorvaneTest::GlTestWindow {
 protected:
  // The tests change static settings of Font, which outlive any single font. As a member, the
  // guard exists before a test's body starts and until after it ends.
  KorvaneTest::FontSettingsGuard settings;

  // Called inside a test, so that the statics it has set are already in force when the font is
  // constructed.
  static std::unique_ptr<Font> makeFont(bool threeD) {
    if (threeD) return std::make_unique<Font3DGl>();
    return std::make_unique<Font2DGl>();
  }
};

TEST_F(FontGlDisplay, HandlersOfBothKindsLoadAtSize24UnlessGivenASize) {
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3-D" : "2-D");
    std::unique_ptr<Font> font = makeFont(threeD);
    // A null handler means that the font uses legacy display lists; stopping here avoids calling
    // through it below.
    ASSERT_NE(font->getTextHandler(), nullptr);
    font->init();
    EXPECT_EQ(font->getSize(), 24);
    Text *handler = font->getTextHandler();
    struct Case {
      int requested;
      int loaded;
    };
    // Zero and negative sizes fall back to 24, while 1 is taken as given. The same handler is
    // loaded again each time, so every init must replace the size left by the one before.
    for (const Case c : {Case{0, 24}, Case{-5, 24}, Case{30, 30}, Case{1, 1}}) {
      handler->init(KorvaneTest::dejaVuSans(), "", c.requested);
      EXPECT_EQ(handler->GetFaceSize(), c.loaded) << c.requested;
      EXPECT_GT(handler->Advance("Hello"), 0.0f);
    }
    font->setSize(20);
    EXPECT_EQ(font->getSize(), 20);
    font->end();
  }
}

TEST_F(FontGlDisplay, LineHeightMeasuresTheHeightTextAndNotTheGivenText) {
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3-D" : "2-D");
    float usual = 0;
    {
      std::unique_ptr<Font> font = makeFont(threeD);
      ASSERT_NE(font->getTextHandler(), nullptr);
      // Even an empty argument gives a height, because the sample text is measured instead.
      usual = font->getTextHandler()->LineHeight("");
      EXPECT_GT(usual, 0.0f);
      EXPECT_FLOAT_EQ(font->getTextHandler()->LineHeight("Hello"), usual);
      // The line break does not count either: two lines report the height of one.
      EXPECT_FLOAT_EQ(font->getMetrics()->getHeight("Hello\nWorld"), usual);
    }
    // A language that sets another sample before the font is built: "yW" reaches below the
    // baseline, "o" does not.
    Font::langHeightText = "o";
    std::unique_ptr<Font> font = makeFont(threeD);
    ASSERT_NE(font->getTextHandler(), nullptr);
    // Building the font has passed the sample on to the handler's own static.
    EXPECT_EQ(TextFTGL::langHeightText, "o");
    // The argument is the usual sample on purpose: if it were measured, the result would equal
    // usual and miss the 0.75 limit.
    const float small = font->getTextHandler()->LineHeight("yW");
    EXPECT_GT(small, 0.0f);
    EXPECT_LT(small, usual * 0.75f);
    // The 3-D pass measures its usual height first and needs the tall sample back, or both heights
    // would be those of "o".
    Font::langHeightText = "yW";
  }
}

TEST_F(FontGlDisplay, ForcedLegacyFontsReserveTheirListsOnceDrawWithFreeTypeAdvancesAndRelease) {
  Font::forceLegacyFonts = true;
  KorvaneTest::DebugLogCapture log(SystemFlags::debugSystem, "bitmaps.log");
  // Must be read before init, which fills the list. If an earlier test in this process has filled
  // it, the messages about finding the font are not expected below.
  const bool firstCall = Shared::Platform::getSystemFontList().empty();
  Font2DGl font;
  ASSERT_EQ(font.getTextHandler(), nullptr);
  font.setType("DejaVu Sans", "", "");
  font.setSize(24);
  font.init();
  const unsigned int handle = font.getHandle();
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(font.getListCount(), Font::charCount);
  // First, middle and last code stand for the whole block of 256.
  for (const int c : {0, int{'A'}, 255}) EXPECT_EQ(glIsList(handle + c), GL_TRUE) << c;
  font.init();
  EXPECT_EQ(font.getHandle(), handle) << "a second init reserves nothing";
  // The next free block starts right after the font's one.
  const GLuint next = glGenLists(1);
  // Had the second init reserved another block, this index would not directly follow the first
  // one.
  EXPECT_EQ(next, handle + 256);
  glDeleteLists(next, 1);

  const float *widths = font.getMetrics()->getWidths();
  EXPECT_GT(widths['A'], 10.0f);
  EXPECT_LT(widths['i'], widths['W']);
  // Control characters have no glyph.
  EXPECT_FLOAT_EQ(widths[1], Shared::Platform::missingGlyphWidth);
  // The height is the black box of "a": well below the size, which "l" or "W" would reach.
  const float height = font.getMetrics()->getHeight("");
  EXPECT_GT(height, 8.0f);
  EXPECT_LT(height, 18.0f);
  EXPECT_FLOAT_EQ(font.getMetrics()->getTextWidth("AA"), 2 * widths['A']);

  TextRenderer2DGl renderer;
  renderer.begin(&font);
  renderer.render("A", 40, 100);
  const KorvaneTest::Ink one = inkIn();
  // Without clearing, the second measurement would include the ink of the first.
  clear();
  renderer.render("AA", 40, 100);
  const KorvaneTest::Ink two = inkIn();
  renderer.end();
  ASSERT_TRUE(one.any);
  EXPECT_NEAR(one.left, 40, 2);
  EXPECT_EQ(one.bottom, 100);
  // The first glyph's list moved the raster position by the advance the metrics hold.
  EXPECT_EQ(two.right - one.right, static_cast<int>(widths['A']));
  EXPECT_EQ(two.left, one.left);

  font.end();
  for (const int c : {0, int{'A'}, 255}) EXPECT_EQ(glIsList(handle + c), GL_FALSE) << c;
  // Ending twice must be harmless, although the lists are already released.
  font.end();

  const std::string logged = log.text();
  EXPECT_NE(logged.find("trying to load useRealFontName [DejaVu Sans], size = 24, width = 400"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("charCount = 256, base = " + std::to_string(handle)), std::string::npos);
  if (firstCall) {
    EXPECT_NE(logged.find("found system font [DejaVu Sans]\n"), std::string::npos);
    EXPECT_EQ(logged.find("switch font name"), std::string::npos);
  }
}

// What a video-mode change does when the context goes: forget without releasing, then build
// again. Here the context stays, so what was forgotten is still there to see.
TEST_F(FontGlDisplay, AFontRebuiltForANewContextKeepsItsFaceAndSizeAndReleasesNothingOld) {
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3-D" : "2-D");
    std::unique_ptr<Font> font = makeFont(threeD);
    ASSERT_NE(font->getTextHandler(), nullptr);
    // Size 30 differs from the default 24, so a rebuild that lost the size would show.
    font->getTextHandler()->init(KorvaneTest::dejaVuSans(), "", 30);
    font->init();
    const float advance = font->getTextHandler()->Advance("Hello");
    font->forgetContextObjects();
    font->rebuildContextObjects();
    ASSERT_NE(font->getTextHandler(), nullptr);
    EXPECT_EQ(font->getSize(), 30);
    EXPECT_FLOAT_EQ(font->getTextHandler()->Advance("Hello"), advance);
    font->end();
  }

  Font::forceLegacyFonts = true;
  Font2DGl legacy;
  legacy.setType("DejaVu Sans", "", "");
  legacy.init();
  // Kept here because forgetting sets the font's own handle to 0.
  const unsigned int lists = legacy.getHandle();
  ASSERT_NE(lists, 0u);
  legacy.forgetContextObjects();
  EXPECT_EQ(legacy.getHandle(), 0u);
  EXPECT_EQ(glIsList(lists), GL_TRUE) << "what went with the old context is not released";
  legacy.rebuildContextObjects();
  EXPECT_NE(legacy.getHandle(), 0u);
  EXPECT_EQ(legacy.getListCount(), Font::charCount);
  legacy.end();
  // The font no longer knows its first block, so end released only the rebuilt one and the test
  // deletes this one itself.
  glDeleteLists(lists, Font::charCount);
}

TEST_F(FontGlDisplay, LaterBitmapFontsTakeTheSystemsSpellingOrItsBestMatch) {
  Font::forceLegacyFonts = true;
  {
    // This font only fills the system font list, so the log opened afterwards holds nothing of
    // that first search.
    Font2DGl first;
    first.init();
    first.end();
  }
  ASSERT_FALSE(Shared::Platform::getSystemFontList().empty());
  KorvaneTest::DebugLogCapture log(SystemFlags::debugSystem, "switch.log");
  // The three names cover another spelling, which is switched to the system's; the exact name,
  // which stays; and an unknown face, which gets a substitute.
  for (const char *name : {"dejavu sans", "DejaVu Sans", "No Such Face Anywhere"}) {
    Font2DGl font;
    font.setType(name, "", "");
    font.init();
    EXPECT_GT(font.getMetrics()->getWidths()['A'], 0.0f) << name;
    font.end();
  }
  const std::string logged = log.text();
  EXPECT_NE(logged.find("switch font name from [dejavu sans] to [DejaVu Sans]"), std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("switch font name from [DejaVu Sans]"), std::string::npos) << logged;
  // The text stops at the bracket because the substitute depends on the fonts installed.
  EXPECT_NE(logged.find("switch font name from [No Such Face Anywhere] to ["), std::string::npos)
      << logged;
}

TEST_F(FontGlDisplay, LegacyTextTakesLineBreaksAtTwiceTheHeightAndMultibyteCodePoints) {
  Font::forceLegacyFonts = true;
  Font2DGl font;
  font.setType("DejaVu Sans", "", "");
  font.setSize(20);
  font.init();
  const float height = font.getMetrics()->getHeight("W");
  TextRenderer2DGl renderer;
  renderer.begin(&font);
  renderer.render("A\nA", 40, 150);
  // The area ends at y 140, below the first line's baseline of 150, so it catches only the second
  // "A".
  const KorvaneTest::Ink below = inkIn(0, 0, width, 140);
  EXPECT_TRUE(below.any);
  // The height is doubled before the fraction is dropped: a height of 11.5 would move the line by
  // 23 pixels, not 22.
  EXPECT_EQ(below.bottom, 150 - static_cast<int>(2 * height));

  // Multibyte texts are decoded into code points; codes beyond the lists are skipped.
  Font::fontIsMultibyte = true;
  clear();
  // The two bytes after "A" encode code point 196, which is below 256 and so has a list.
  renderer.render("A\xc3\x84", 40, 100);
  const std::vector<unsigned char> expected = frame();
  // Makes sure that the comparison below is not between two empty frames.
  EXPECT_TRUE(inkIn().any);
  clear();
  // The next three bytes encode code point 8364, beyond the last list, and the byte ff cannot
  // occur in UTF-8. Neither may change a single pixel.
  renderer.render("A\xc3\x84\xe2\x82\xac\xff", 40, 100);
  EXPECT_EQ(frame(), expected);
  renderer.end();
  Font::fontIsMultibyte = false;
  font.end();
}

TEST_F(FontGlDisplay, Legacy3DFontsHaveNoOutlinesButKeepTheirListsAndPlaceAtXMinus1YMinus1) {
  Font::forceLegacyFonts = true;
  Font3DGl font;
  std::string printed = KorvaneTest::stdoutOf([&] { font.init(); });
  EXPECT_EQ(printed, "Shared::Platform::createGlFontOutlines not implemented.\n");
  ASSERT_NE(font.getHandle(), 0u);
  EXPECT_EQ(font.getListCount(), 256);
  printed = KorvaneTest::stdoutOf([&] { font.init(); });
  EXPECT_EQ(printed, "") << "the second init does nothing";

  // A list of our own for "A" shows where the renderer put the origin.
  glNewList(font.getHandle() + 'A', GL_COMPILE);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glEndList();
  TextRenderer3DGl renderer;
  renderer.begin(&font);
  // Less 1 each way, the point falls on 49.5 and 59.5, the middle of pixel (49, 59), so rounding
  // cannot move it to a neighbour.
  renderer.render("A", 50.5f, 60.5f);
  renderer.end();
  const KorvaneTest::Ink ink = inkIn();
  ASSERT_TRUE(ink.any);
  EXPECT_EQ(ink.left, 49);
  EXPECT_EQ(ink.bottom, 59);
  EXPECT_EQ(ink.width(), 1);
  const unsigned int handle = font.getHandle();
  font.end();
  EXPECT_EQ(glIsList(handle + 'A'), GL_FALSE);
}

TEST_F(FontGlDisplay, AnUnloadableFileFallsBackToTheLegacyListsWithTheErrorLogged) {
  const std::string broken =
      KorvaneTest::writeFile(KorvaneTest::scratchDir() + "broken-display.ttf", "no face here");
  // Set before the font is built, because its constructor already tries the file; the log is
  // opened before it for the same reason.
  setenv("KORVANE_FONT", broken.c_str(), 1);
  Font::fontTypeName = "DejaVu Sans";
  KorvaneTest::DebugLogCapture log(SystemFlags::debugError, "fallback.log");
  Font2DGl font;
  // Here the legacy path is reached by the failed load alone, without forceLegacyFonts being set
  // in this test.
  ASSERT_EQ(font.getTextHandler(), nullptr);
  font.setSize(24);
  font.init();
  EXPECT_NE(font.getHandle(), 0u);
  TextRenderer2DGl renderer;
  renderer.begin(&font);
  renderer.render("Hello", 40, 100);
  renderer.end();
  EXPECT_TRUE(inkIn().any);
  font.end();
  EXPECT_NE(log.text().find("Error [FTGL: error loading font: " + broken), std::string::npos);
}

}  // namespace
