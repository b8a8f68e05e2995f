// Where the text renderers put their text, read back from a real X server's frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/text_renderer_gl.h"
#include "shared_lib/graphics/font_test_support.h"
#include "shared_lib/graphics/gl_test_window.h"

using Shared::Graphics::Font;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Gl::Font2DGl;
using Shared::Graphics::Gl::Font3DGl;
using Shared::Graphics::Gl::TextRenderer2DGl;
using Shared::Graphics::Gl::TextRenderer3DGl;

namespace {

using KorvaneTest::Ink;

// Fixture for the 2D renderer: each test draws through one font and one renderer, then measures
// the pixels that were set. Rows count upwards from the bottom of the window, so a lower line of
// text has a smaller y.
class TextRendererDisplay : public KorvaneTest::GlTestWindow {
 protected:
  KorvaneTest::FontSettingsGuard settings;
  void SetUp() override {
    KorvaneTest::GlTestWindow::SetUp();
    font2D = std::make_unique<Font2DGl>();
    // A fatal failure here ends SetUp and skips the test body, so init and the tests can use the
    // handler without checking it again.
    ASSERT_NE(font2D->getTextHandler(), nullptr);
    font2D->init();
  }
  void TearDown() override {
    // Without this reset the font would live until the fixture is destroyed, which is after the
    // base class has done its TearDown.
    font2D.reset();
    KorvaneTest::GlTestWindow::TearDown();
  }

  // Clears first, so the returned ink belongs to this text alone. The picture stays until the next
  // clear, which lets a caller measure part of it again with inkIn.
  Ink draw2D(const std::string &text, float x, float y, bool centered = false,
             const Vec3f *color = nullptr) {
    clear();
    renderer2D.begin(font2D.get());
    renderer2D.render(text, x, y, centered, color);
    renderer2D.end();
    return inkIn();
  }

  std::unique_ptr<Font2DGl> font2D;
  TextRenderer2DGl renderer2D;
};

TEST_F(TextRendererDisplay, TwoDTextStartsAtTheRasterPosition) {
  const Ink ink = draw2D("H", 40, 100);
  ASSERT_TRUE(ink.any);
  // "H" stands on the baseline, a little right of the origin.
  EXPECT_GE(ink.left, 40);
  EXPECT_LE(ink.left, 44);
  EXPECT_EQ(ink.bottom, 100);
  EXPECT_GT(ink.top, 110);
}

TEST_F(TextRendererDisplay, TwoDTabsAndLineBreaksMoveTheRasterPosition) {
  const Ink first = draw2D("H", 40, 100);
  const int size = font2D->getSize();
  ASSERT_EQ(size, 24);

  // The tab goes to (x / size + 3) * size on the same line.
  draw2D("H\tH", 40, 100);
  // The tab lands at (40 / 24 + 3) × 24 = 112, which is 72 right of the start. Searching from x =
  // 80 leaves out the first letter.
  const Ink afterTab = inkIn(80, 0, width, height);
  ASSERT_TRUE(afterTab.any);
  EXPECT_EQ(afterTab.left - first.left, 3 * size);
  EXPECT_EQ(afterTab.bottom, first.bottom);

  // The break goes back to x, one line height down.
  const float lineHeight = font2D->getTextHandler()->LineHeight("\n");
  draw2D("H\nH", 40, 150);
  const Ink secondLine = inkIn(0, 0, width, 140);
  ASSERT_TRUE(secondLine.any);
  EXPECT_EQ(secondLine.left, first.left);
  EXPECT_NEAR(secondLine.bottom, 150 - lineHeight, 1.0);

  // Two breaks, then a tab: the tab's line is placed by the font size.
  draw2D("H\n\n\tH", 40, 200);
  const Ink tabbed = inkIn(0, 0, width, 190);
  ASSERT_TRUE(tabbed.any);
  EXPECT_EQ(tabbed.left - first.left, 3 * size);
  // With size 24 the drop is 25 × 2 = 50, so the line is expected at y = 150.
  EXPECT_NEAR(tabbed.bottom, 200 - (size + 1) * 2, 1.0);
}

TEST_F(TextRendererDisplay, TwoDCentredTextIsPlacedByTheHandlersUnscaledMeasures) {
  Font::scaleFontValue = 0.5f;
  Text *handler = font2D->getTextHandler();
  const float advance = handler->Advance("HH");
  const float lineHeight = handler->LineHeight("HH");
  const Ink plain = draw2D("HH", 100, 100);
  const Ink centred = draw2D("HH", 160, 120, true);
  ASSERT_TRUE(centred.any);
  // Both draws use the same letters and scale, so the side bearing cancels out. The start moves
  // left by half the advance and up by half the line height, just as the handler reports them,
  // without the 0.5 scale applied.
  EXPECT_NEAR(centred.left - plain.left, 60 - advance * 0.5f, 1.0);
  EXPECT_NEAR(centred.bottom - plain.bottom, 20 + lineHeight * 0.5f, 1.0);
}

TEST_F(TextRendererDisplay, AColourIsUsedForTheTextOnlyAndTheVerboseSwitchTracesIt) {
  glColor3f(0, 1, 0);
  const Vec3f red(1, 0, 0);
  Shared::Platform::RuntimeFlags::verbose = true;
  Ink ink;
  const std::string printed = KorvaneTest::stdoutOf([&] {
    clear();
    // Green is the current colour before the call, so green left in the glyphs, or red left in the
    // state afterwards, would show.
    glColor3f(0, 1, 0);
    renderer2D.begin(font2D.get());
    renderer2D.render("H", 40, 100, false, &red);
    renderer2D.end();
    ink = inkIn();
  });
  Shared::Platform::RuntimeFlags::verbose = false;
  EXPECT_NE(printed.find("**** RENDERING 2D text [H]\n"), std::string::npos) << printed;
  ASSERT_TRUE(ink.any);
  // The middle of the "H"'s left stem.
  bool sawRed = false;
  for (int x = ink.left; x <= ink.right; ++x) {
    const std::vector<int> p = pixel(x, (ink.bottom + ink.top) / 2);
    // Fainter edge pixels are skipped. sawRed then makes sure that the loop checked at least one
    // pixel.
    if (p[0] > 200) {
      sawRed = true;
      EXPECT_LT(p[1], 50);
    }
  }
  EXPECT_TRUE(sawRed);
  GLfloat current[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_FLOAT_EQ(current[0], 0.0f);
  EXPECT_FLOAT_EQ(current[1], 1.0f);
}

TEST_F(TextRendererDisplay, RightToLeftTextIsDrawnInDisplayOrder) {
  // alef bet, which the reordering turns into bet alef.
  const std::string logical = "\u05d0\u05d1";
  const std::string display = "\u05d1\u05d0";
  Font::fontIsRightToLeft = true;
  draw2D(logical, 40, 100);
  // The flag holds for one drawing only: it is false again once the text has been drawn.
  EXPECT_FALSE(Font::fontIsRightToLeft);
  const std::vector<unsigned char> reordered = frame();

  // From here on the handler is called directly, without the renderer's reordering. The display
  // order must give the same frame and the logical order a different one, or the match would prove
  // nothing.
  clear();
  glRasterPos2f(40, 100);
  font2D->getTextHandler()->Render(display.c_str());
  EXPECT_EQ(frame(), reordered);
  clear();
  glRasterPos2f(40, 100);
  font2D->getTextHandler()->Render(logical.c_str());
  EXPECT_NE(frame(), reordered);
}

class TextRenderer3DDisplay : public KorvaneTest::GlTestWindow {
 protected:
  KorvaneTest::FontSettingsGuard settings;
  void SetUp() override {
    KorvaneTest::GlTestWindow::SetUp();
    Font::scaleFontValue = 1.0f;
    font = std::make_unique<Font3DGl>();
    ASSERT_NE(font->getTextHandler(), nullptr);
    font->init();
  }
  void TearDown() override {
    font.reset();
    KorvaneTest::GlTestWindow::TearDown();
  }

  KorvaneTest::Ink draw(const std::string &text, float x, float y, bool centered = false,
                        const Vec3f *color = nullptr) {
    clear();
    renderer.begin(font.get());
    renderer.render(text, x, y, centered, color);
    renderer.end();
    return inkIn();
  }

  std::unique_ptr<Font3DGl> font;
  TextRenderer3DGl renderer;
};

TEST_F(TextRenderer3DDisplay, CentredTextIsCentredOnThePoint) {
  const KorvaneTest::Ink ink = draw("HHHH", 160, 120, true);
  ASSERT_TRUE(ink.any);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 160.0, 3.0);
  const float lineHeight = font->getTextHandler()->LineHeight("HHHH");
  // Centring lowers the text by half a line height here, where the 2D renderer raises it.
  EXPECT_NEAR(ink.bottom, 120 - lineHeight * 0.5f, 1.5);

  // Not centred, the text stands on (x, y); the scale shrinks it about that point.
  const KorvaneTest::Ink plain = draw("HHHH", 40, 100);
  EXPECT_NEAR(plain.left, 41, 2.0);
  EXPECT_EQ(plain.bottom, 100);
  Font::scaleFontValue = 0.5f;
  const KorvaneTest::Ink half = draw("HHHH", 40, 100);
  EXPECT_NEAR(half.width(), plain.width() / 2.0, 2.0);
  EXPECT_EQ(half.bottom, 100);
}

TEST_F(TextRenderer3DDisplay, LineBreaksGoBackToTheLineStartOneLineDown) {
  const KorvaneTest::Ink one = draw("H", 40, 150);
  const float lineHeight = font->getTextHandler()->LineHeight("W");
  draw("HHH\nH", 40, 150);
  const KorvaneTest::Ink below = inkIn(0, 0, width, 140);
  ASSERT_TRUE(below.any);
  // The second line starts under the first H, not after the three letters, and its width shows
  // that it holds one letter.
  EXPECT_EQ(below.left, one.left);
  EXPECT_NEAR(below.bottom, 150 - lineHeight, 1.0);
  EXPECT_EQ(below.width(), one.width());
}

TEST_F(TextRenderer3DDisplay, AnEmptyTextTouchesNothing) {
  GLint depthBefore = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  glColor3f(0, 1, 0);
  const Vec3f red(1, 0, 0);
  renderer.begin(font.get());
  renderer.render("", 40, 100, true, &red);
  // Read before end, so that end cannot hide a colour change made by render. The stack depth is
  // taken outside begin and end, so a push in one must be matched by a pop.
  GLfloat current[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_FLOAT_EQ(current[0], 0.0f);
  EXPECT_FLOAT_EQ(current[1], 1.0f);
  renderer.end();
  GLint depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_FALSE(inkIn().any);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextRenderer3DDisplay, PendingGlErrorsAreReportedAndClearedWithARunningCount) {
  glEnable(0x7fff);  // not a capability: GL_INVALID_ENUM
  std::string printed =
      KorvaneTest::stdoutOf([&] { renderer.specialFTGLErrorCheckWorkaround("first"); });
  EXPECT_EQ(printed,
            "\n**FTGL #2 Error = 1280 [invalid enumerant] for text [first] "
            "currentFTGLErrorCount = 0\n\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The count carries over from call to call on the same renderer: it was 0 in the first report
  // and is 1 and 2 here. The "#2" mark belongs to the first report only.
  for (const int count : {1, 2}) {
    glEnable(0x7fff);
    printed = KorvaneTest::stdoutOf([&] { renderer.specialFTGLErrorCheckWorkaround("later"); });
    EXPECT_EQ(printed,
              "\n**FTGL Error = 1280 [invalid enumerant] for text [later] "
              "currentFTGLErrorCount = " +
                  std::to_string(count) + "\n\n");
  }
  printed = KorvaneTest::stdoutOf([&] { renderer.specialFTGLErrorCheckWorkaround("none"); });
  EXPECT_EQ(printed, "");
}

}  // namespace
