// The texts and widgets of the flat interface, through a recorder of what they hand to OpenGL
// and to the text renderers: centring, shadows, box placement, the font errors, and the
// geometry, textures and colours of every widget kind and the percentage bars.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "flat_recorder.h"
#include "global/metrics.h"
#include "graphics/gl/texture_gl.h"
#include "renderer_test_support.h"
#include "support/core_data_fixture.h"
#include "support/test_support.h"

using FlatTest::DrawnText;
using FlatTest::FlatFixture;
using FlatTest::Primitive;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using testing::HasSubstr;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicComponent;
using Vrell::Game::Renderer;

namespace {

// The corners of a primitive, as (x, y) pairs.
std::vector<std::pair<float, float>> corners(const Primitive &p) {
  std::vector<std::pair<float, float>> out;
  for (const auto &v : p.vertices) out.emplace_back(v.x, v.y);
  return out;
}

// Runs the action and hands back the exception's text with the trace removed, so that numbered
// errors compare as plain strings. An action that raises nothing gives "(no error)", which makes a
// missing error show up as a failed comparison.
std::string errorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const std::exception &e) {
    return RendererTest::withoutTrace(e.what());
  }
  return "(no error)";
}

using WidgetCoreData = FlatTest::FlatCoreData;

// Fixture for texts without core data. It pins the two font scale values, which are static and
// outlive a test, so that the expected positions follow from the measured sizes alone.
class FlatText : public FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    savedScale = Shared::Graphics::Font::scaleFontValue;
    savedFactor = Shared::Graphics::Font::scaleFontValueCenterHFactor;
    Shared::Graphics::Font::scaleFontValue = 1.0f;
    Shared::Graphics::Font::scaleFontValueCenterHFactor = 4.0f;
  }
  void TearDown() override {
    Shared::Graphics::Font::scaleFontValue = savedScale;
    Shared::Graphics::Font::scaleFontValueCenterHFactor = savedFactor;
    // Put back for every test here, since the centring test doubles the real screen and the
    // metrics would otherwise keep 2000 x 1500 for whatever runs next.
    Vrell::Game::Metrics::reload(1000, 750);
    FlatFixture::TearDown();
  }
  float savedScale = 0;
  float savedFactor = 0;
  // Both fonts measure 10 per character and 20 per line, so "abcd" is 40 x 20 and the two families
  // share one set of expected numbers.
  FlatTest::Font2D font{10.0f, 20.0f};
  FlatTest::Font3D font3D{10.0f, 20.0f};
};

TEST_F(FlatText, CentringMovesByHalfTheMeasuredSizeInVirtualUnitsAndAnEmptyTextBy5Pixels) {
  // Twice the virtual screen: a real pixel is half a virtual unit.
  Vrell::Game::Metrics::reload(2000, 1500);
  // The offsets are in virtual units: "abcd" is 40 x 20 pixels, which is 20 x 10 virtual units,
  // and half of that is 10 and 5. For the empty text 5 pixels come to 2.5 units but 2 is expected,
  // so the half is lost before the subtraction; cutting 297.5 afterwards would give 297.
  struct Case {
    std::string text;
    int dx;
    int dy;
  } cases[] = {
      {"", 2, 2},       // 5 pixels each way
      {"abcd", 10, 5},  // 40 x 20 pixels: half is 20 x 10
      {"abcdefgh", 20, 5},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Renderer::centeredTextPosition(c.text, &font, 300, 400),
              std::make_pair(300 - c.dx, 400 - c.dy))
        << c.text;
    EXPECT_EQ(Renderer::centeredTextPosition(c.text, &font3D, 300, 400),
              std::make_pair(300 - c.dx, 400 - c.dy))
        << c.text;
  }
  // With centring asked for, the 2D family is handed the finished position, 300 - 2 and 400 - 2,
  // and the centred flag stays off. Passing the flag on as well would move the text twice.
  renderer.renderText("", &font, Vec3f(1, 1, 1), 300, 400, true);
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(rec().texts[0].x, 298.0f);
  EXPECT_EQ(rec().texts[0].y, 398.0f);
  EXPECT_FALSE(rec().texts[0].centered) << "the 2D text renderer never centres on its own";
  // The 3D family leaves centring to its text renderer.
  renderer.renderText3D("abc", &font3D, 0.5f, 300, 400, true);
  EXPECT_EQ(rec().texts[1].x, 300.0f);
  EXPECT_TRUE(rec().texts[1].centered);
  EXPECT_TRUE(rec().balanced());
}

// The fourth component is a switch here and not an alpha: it decides whether a shadow is drawn,
// and the text itself comes out at alpha 1 either way.
TEST_F(FlatText, AFourthComponentBelowOneHalfShadowsTheTextWithABlackCopyDrawnFirst) {
  for (const bool family3D : {false, true}) {
    // The two values sit on both sides of the limit: 0.49 gives a shadow and a text, while exactly
    // 0.5 gives the text alone.
    for (const float w : {0.49f, 0.5f}) {
      // The recorder gathers texts until it is cleared, so without this the counts of 1 and 2
      // would include the texts of the earlier combinations.
      rec().clear();
      const Vec4f colour(0.2f, 0.4f, 0.6f, w);
      if (family3D) {
        renderer.renderTextShadow3D("hint", &font3D, colour, 100, 200);
      } else {
        renderer.renderTextShadow("hint", &font, colour, 100, 200);
      }
      const std::vector<DrawnText> &t = rec().texts;
      SCOPED_TRACE(testing::Message() << "3D " << family3D << " w " << w);
      ASSERT_EQ(t.size(), w < 0.5f ? 2u : 1u);
      if (t.size() == 2) {
        EXPECT_EQ(t[0].color, Vec4f(0, 0, 0, 1));
        // The shadow lies one unit to the left and one below the text: (100, 200) becomes (99,
        // 199).
        EXPECT_EQ(std::make_pair(t[0].x, t[0].y), std::make_pair(99.0f, 199.0f));
      }
      // The last text is the real one whether or not a shadow came before it, so these checks
      // serve both counts. A shadow drawn second would cover the text and fail here.
      EXPECT_EQ(t.back().color, Vec4f(0.2f, 0.4f, 0.6f, 1.0f)) << "the RGB part only";
      EXPECT_EQ(std::make_pair(t.back().x, t.back().y), std::make_pair(100.0f, 200.0f));
      EXPECT_EQ(t.back().font3D, family3D);
      EXPECT_EQ(rec().begun, rec().ended);
    }
  }
}

TEST_F(FlatText, ATextInABoxRisesByTheFreeHeightLessItsShareOrByTheMissingHeight) {
  // Line height 20 with the scale 1.
  struct Case {
    int boxHeight;
    float y;
  } cases[] = {{20, 500.0f}, {16, 504.0f}, {40, 515.0f}};
  // The last two arguments choose horizontal and vertical placement; here just y may move. A 40
  // high box has 20 free over the line of 20, so the text rises by 20 less a quarter of it, 15, to
  // 515. A 16 high box is 4 short, so it rises by those 4 to 504. An exact fit leaves 500.
  for (const Case &c : cases) {
    Vec2f position(100, 500);
    Renderer::textPositionInBox("abc", &font3D, position, 200, c.boxHeight, false, true);
    EXPECT_EQ(position.y, c.y) << c.boxHeight;
    EXPECT_EQ(position.x, 100.0f);
  }
  // Each of the two steps is stored in the float position: 500 + 12.9 rounds to 512.9000244 before
  // the quarter comes off (computed in one go it would give 509.6749878).
  FlatTest::Font3D uneven(10.0f, 10.1f);
  Vec2f rounded(100, 500);
  Renderer::textPositionInBox("abc", &uneven, rounded, 200, 23, false, true);
  // The comparison is exact because the two ways of computing differ by a single float step near
  // 509.675, which a tolerant comparison would accept.
  EXPECT_EQ(rounded.y, 509.67502f);

  Vec2f position(100, 500);
  Renderer::textPositionInBox("abc", &font3D, position, 200, 20, true, false);
  EXPECT_EQ(position.x, 185.0f) << "30 wide in 200: 85 to the right";
  // The position is changed in place, so it has to be set back before the next call, or the 85
  // units of the last one would stay in it.
  position = Vec2f(100, 500);
  // The text is 30 wide and the box 20. Half the difference would be -5 and move x to 95, but a
  // negative share is not applied.
  Renderer::textPositionInBox("abc", &font3D, position, 20, 20, true, false);
  EXPECT_EQ(position.x, 100.0f) << "a box narrower than the text keeps x";

  // Both placements together: x goes to 100 + 85 and y to 500 + 15. The colour's fourth component
  // arrives as the given 0.3 and brings no shadow copy, unlike in the shadow functions.
  renderer.renderTextInBox3D("abc", &font3D, Vec4f(1, 1, 0, 0.3f), 100, 500, 200, 40, true, true,
                             false, -1, -1);
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y), std::make_pair(185.0f, 515.0f));
  EXPECT_EQ(rec().texts[0].color, Vec4f(1, 1, 0, 0.3f));
  EXPECT_FALSE(rec().texts[0].centered);
}

TEST_F(FlatText, AMissingFontOrTextHandlerRaisesItsNumberedErrorBeforeAnythingIsDrawn) {
  // The null pointers carry a type because the 2D and 3D functions share names such as
  // centeredTextPosition, and the type picks the overload.
  Shared::Graphics::Font2D *no2D = nullptr;
  Shared::Graphics::Font3D *no3D = nullptr;
  // This font stands for one that exists but has no text handler; the last two cases need it to
  // get past the check of the font itself.
  FlatTest::Font3D withoutHandler(-1.0f, 0.0f);
  const Vec4f c(1, 1, 1, 0);
  // The number in brackets tells which check raised the error. For a text in a box it follows the
  // placement asked for: 5 for horizontal centring, 6 for vertical.
  struct Case {
    std::function<void()> draw;
    const char *error;
  } cases[] = {
      {[&] { renderer.renderText("a", no2D, c, 1, 1, true); }, "font == NULL (1)"},
      {[&] { Renderer::centeredTextPosition("a", no3D, 1, 1); }, "font == NULL (2)"},
      {[&] { renderer.renderTextShadow3D("a", no3D, c, 1, 1, false); }, "font == NULL (3)"},
      {[&] { renderer.renderTextShadow("a", no2D, c, 1, 1, false); }, "font == NULL (4)"},
      {[&] { renderer.renderTextInBox3D("a", no3D, c, 1, 1, 9, 9, true, false, false, -1, -1); },
       "font == NULL (5)"},
      {[&] { renderer.renderTextInBox3D("a", no3D, c, 1, 1, 9, 9, false, true, false, -1, -1); },
       "font == NULL (6)"},
      {[&] {
         renderer.renderTextInBox3D("a", &withoutHandler, c, 1, 1, 9, 9, true, false, false, -1,
                                    -1);
       },
       "font->getTextHandler() == NULL (5)"},
      {[&] {
         renderer.renderTextInBox3D("a", &withoutHandler, c, 1, 1, 9, 9, false, true, false, -1,
                                    -1);
       },
       "font->getTextHandler() == NULL (6)"},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(errorOf(k.draw), k.error);
    // The recorder is not cleared between the cases, so this holds for the current call and for
    // those before it: an error has to come before the first text, not after a shadow or half a
    // drawing.
    EXPECT_TRUE(rec().texts.empty()) << k.error;
    EXPECT_EQ(rec().begun, rec().ended) << k.error;
    EXPECT_TRUE(rec().balanced()) << k.error;
  }
}

// Without centring there is nothing to measure, so a null font is passed over quietly. The 3D call
// does the same even with centring on, because that family leaves the measuring to its text
// renderer.
TEST_F(FlatText, AnUncentredTextWithoutFontDrawsNothingInsteadOfBeginningTheTextRenderer) {
  Shared::Graphics::Font2D *no2D = nullptr;
  Shared::Graphics::Font3D *no3D = nullptr;
  renderer.renderText("a", no2D, 1.0f, 1, 1, false);
  renderer.renderText3D("a", no3D, Vec3f(1, 1, 1), 1, 1, true);
  renderer.renderProgressBar(50, 0, 0, no2D);
  EXPECT_TRUE(rec().texts.empty());
  // Counting the begins, not just the texts, shows that the font is checked before the text
  // renderer is entered.
  EXPECT_EQ(rec().begun, 0);
  EXPECT_EQ(rec().primitives.size(), 2u) << "the bar without its label";
  EXPECT_TRUE(rec().balanced());
}

TEST_F(FlatText, HeadlessNothingIsDrawnAndNothingIsRaised) {
  Shared::Platform::RuntimeFlags::headless = true;
  Shared::Graphics::Font2D *no2D = nullptr;
  // With a display this call raises "font == NULL (4)". Here it must return first, so the headless
  // check has to stand ahead of the font check; an exception would fail the test.
  renderer.renderTextShadow("a", no2D, Vec4f(1, 1, 1, 0), 1, 1, false);
  renderer.renderText("a", &font, 1.0f, 1, 1, true);
  renderer.renderProgressBar(50, 0, 0, &font);
  EXPECT_TRUE(rec().texts.empty());
  EXPECT_TRUE(rec().primitives.empty());
}

class FlatWidgets : public FlatFixture {
 protected:
  void SetUp() override {
    FlatFixture::SetUp();
    // Captions go to the 2D fonts unless a test turns this on. It is set before each test, so a
    // test that leaves it on does not affect the next one in this fixture.
    Renderer::renderText3DEnabled = false;
    GraphicComponent::setAnimation(0.2f, 0.75f);
  }
  void TearDown() override {
    GraphicComponent::setAnimation(0.0f, 0.0f);
    FlatFixture::TearDown();
  }
  // The primitives of one widget: the textured quad first.
  const Primitive &quad() { return rec().primitives.at(0); }
  // Tells the glow by its drawing mode alone: it is a triangle fan, while a button's textured quad
  // is a strip. Drawing another widget part as a fan would make this answer wrongly.
  bool hasGlow() {
    for (const Primitive &p : rec().primitives) {
      if (p.mode == GL_TRIANGLE_FAN) return true;
    }
    return false;
  }
  // Supplies the textures and fonts the tests compare by address. As a member it exists before
  // SetUp runs and outlasts TearDown.
  WidgetCoreData coreData;
};

TEST_F(FlatWidgets, AButtonWiderThanOneAndAHalfTimesItsHeightTakesTheBigTexture) {
  GraphicButton button;
  struct Case {
    // At a height of 100 the limit is 150: a width of exactly 150 still takes the small texture
    // and 151 the big one.
    int w;
    const Shared::Graphics::Texture *texture;
  } cases[] = {{150, &coreData.small}, {151, &coreData.big}};
  for (const Case &c : cases) {
    rec().clear();
    button.init(10, 20, c.w, 100);
    renderer.renderButton(&button);
    EXPECT_EQ(quad().texture, c.texture) << c.w;
    EXPECT_EQ(quad().mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(corners(quad()), (std::vector<std::pair<float, float>>{
                                   {10, 20}, {10, 120}, {10.0f + c.w, 20}, {10.0f + c.w, 120}}));
    EXPECT_EQ(quad().vertices[0].color, Vec4f(1, 1, 1, 0.75f)) << "white fading in";
  }
  // The button is still 151 wide and would take the big texture, so this shows that a custom
  // texture goes before the choice by size. The texture is not initialised, as just its address is
  // compared.
  Shared::Graphics::Gl::Texture2DGl custom;
  button.setUseCustomTexture(true);
  button.setCustomTexture(&custom);
  rec().clear();
  renderer.renderButton(&button);
  EXPECT_EQ(quad().texture, &custom);
  EXPECT_TRUE(rec().balanced());
}

TEST_F(FlatWidgets, AButtonGlowsOnlyWhenLitAndEditableUnlessTheCallerSaysAndGreysItsCaption) {
  GraphicButton button;
  button.init(100, 200, 80, 40);
  button.setText("Ok");
  // Without a word from the caller the glow needs both lighted and editable. The caller's value
  // replaces that rule in both directions: the fourth case glows though neither is set, the fifth
  // stays dark though both are.
  struct Case {
    bool lighted;
    bool editable;
    int override;  // -1 none
    bool glow;
  } cases[] = {{false, true, -1, false},
               {true, true, -1, true},
               {true, false, -1, false},
               {false, false, 1, true},
               {true, true, 0, false}};
  for (const Case &c : cases) {
    rec().clear();
    button.setLighted(c.lighted);
    button.setEditable(c.editable);
    const bool lit = c.override == 1;
    // A null pointer means that the caller has no opinion, which is different from a pointer to
    // false; that is why the override has three states.
    renderer.renderButton(&button, nullptr, c.override < 0 ? nullptr : &lit);
    SCOPED_TRACE(testing::Message() << c.lighted << c.editable << c.override);
    EXPECT_EQ(hasGlow(), c.glow);
    ASSERT_EQ(rec().texts.size(), 1u);
    const DrawnText &caption = rec().texts[0];
    EXPECT_EQ(caption.text, "Ok");
    // The caption depends on editable alone, so the fourth case glows with a grey caption. The
    // grey is at alpha 1 and does not take the fade of 0.75.
    EXPECT_EQ(caption.color, c.editable ? Vec4f(1, 1, 1, 0.75f) : Vec4f(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(caption.font, &coreData.menuFont) << "the widget's font";
  }
  // The glow: a fan from the centre, pulse 0.2, over the corners and back.
  rec().clear();
  button.setLighted(true);
  button.setEditable(true);
  renderer.renderButton(&button);
  const Primitive &fan = rec().primitives.at(1);
  // The centre is (100 + 40, 200 + 20). The fan ends on the corner it began with, since without it
  // the left side would stay open. The corner (180, 240) comes twice and adds a triangle without
  // area.
  EXPECT_EQ(
      corners(fan),
      (std::vector<std::pair<float, float>>{
          {140, 220}, {100, 200}, {180, 200}, {180, 240}, {180, 240}, {100, 240}, {100, 200}}));
  EXPECT_FLOAT_EQ(fan.vertices[0].color.w, 0.5f);
  EXPECT_FLOAT_EQ(fan.vertices[1].color.w, 0.2f);
  EXPECT_FALSE(fan.texturing);
}

TEST_F(FlatWidgets, CheckBoxLineAndScrollBarTakeTheirTexturesAndAVerticalSliderHangsDown) {
  Vrell::Game::GraphicCheckBox box;
  box.init(5, 6, 20, 20);
  box.setValue(true);
  box.setLighted(true);
  renderer.renderCheckBox(&box);
  EXPECT_EQ(quad().texture, &coreData.checked);
  EXPECT_TRUE(hasGlow());
  rec().clear();
  box.setValue(false);
  // The box is still lighted from before, so the glow disappears because of this setting alone.
  box.setEditable(false);
  renderer.renderCheckBox(&box);
  EXPECT_EQ(quad().texture, &coreData.box);
  EXPECT_FALSE(hasGlow());

  Vrell::Game::GraphicLine line;
  line.init(0, 300, 500, 5);
  rec().clear();
  renderer.renderLine(&line);
  EXPECT_EQ(quad().texture, &coreData.horizontal);
  line.setHorizontal(false);
  rec().clear();
  renderer.renderLine(&line);
  EXPECT_EQ(quad().texture, &coreData.vertical);

  Vrell::Game::GraphicScrollBar bar;
  bar.init(600, 100, 20, 300);
  // Both numbers count from the bar's foot at y 100: the slider starts at 100 + 180 = 280 and ends
  // at 100 + 120 = 220. The horizontal bar below counts from its left edge in the same way: 600 +
  // 30 = 630 and 600 + 90 = 690.
  bar.setVisibleCompPos(180, 120);
  rec().clear();
  renderer.renderScrollBar(&bar);
  ASSERT_EQ(rec().primitives.size(), 2u);
  EXPECT_EQ(rec().primitives[0].texture, &coreData.horizontal) << "the track of every bar";
  EXPECT_EQ(corners(rec().primitives[1]),
            (std::vector<std::pair<float, float>>{{600, 280}, {600, 220}, {620, 280}, {620, 220}}));
  EXPECT_EQ(rec().primitives[1].texture, &coreData.big);
  bar.setHorizontal(true);
  bar.setVisibleCompPos(30, 90);
  rec().clear();
  renderer.renderScrollBar(&bar);
  EXPECT_EQ(corners(rec().primitives[1]),
            (std::vector<std::pair<float, float>>{{630, 100}, {630, 400}, {690, 100}, {690, 400}}));
}

TEST_F(FlatWidgets, ALabelDrawsWrappedLinesDownwardsAndMasksPasswords) {
  Vrell::Game::GraphicLabel label;
  label.init(100, 500, 200, 20, false, Vec3f(0.5f, 0.6f, 0.7f), true);
  // The empty middle line must keep its place: it is handed on as an empty text and takes its 20
  // units, which is why the third line stands at 465 and not at 485.
  label.setText("one\n\nthree");
  renderer.renderLabel(&label);
  ASSERT_EQ(rec().texts.size(), 3u);
  const float expectedY[] = {505, 485, 465};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rec().texts[i].y, expectedY[i]) << i;
    EXPECT_EQ(rec().texts[i].x, 100.0f);
    EXPECT_EQ(rec().texts[i].color, Vec4f(0.5f, 0.6f, 0.7f, 0.75f));
  }
  EXPECT_EQ(rec().texts[1].text, "");

  label.setIsPassword(true);
  rec().clear();
  renderer.renderLabel(&label);
  std::vector<std::string> shown;
  for (const DrawnText &t : rec().texts) shown.push_back(t.text);
  // The mask works line by line. "one" and "three" both become five stars, so the stars do not
  // give away the length, and an empty line stays empty.
  EXPECT_EQ(shown, (std::vector<std::string>{"*****", "", "*****"}));

  // Unwrapped, the whole text is one line; centred labels centre on the box's middle.
  label.setWordWrap(false);
  label.setIsPassword(false);
  label.setCentered(true);
  label.setText("ab");
  rec().clear();
  // A bare nullptr would fit both the Vec3f and the Vec4f overload, so the cast is needed to
  // compile. The null colour does not fall back to the label's own (0.5, 0.6, 0.7) but to white.
  renderer.renderLabel(&label, static_cast<const Vec3f *>(nullptr));
  ASSERT_EQ(rec().texts.size(), 1u);
  // The middle of the box is (100 + 200 / 2, 500 + 20 / 2).
  const std::pair<int, int> at = Renderer::centeredTextPosition("ab", &coreData.menuFont, 200, 510);
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y),
            std::make_pair(static_cast<float>(at.first), static_cast<float>(at.second)));
  EXPECT_EQ(rec().texts[0].color, Vec4f(1, 1, 1, 0.75f)) << "white with the fade";
}

// The menus' caption colour: buttons and labels of the default white take it, a label with a
// colour of its own and a colour the caller passes keep theirs.
TEST_F(FlatWidgets, CaptionsTakeTheCustomMenuTextColour) {
  GraphicButton button;
  button.init(10, 20, 90, 22);
  button.setText("Go");
  Vrell::Game::GraphicLabel plain;
  plain.init(100, 500, 200, 20);
  plain.setText("plain");
  Vrell::Game::GraphicLabel green;
  green.init(100, 400, 200, 20, false, Vec3f(0, 1, 0));
  green.setText("green");
  const struct {
    Vec3f custom;
    Vec4f expected;
  } cases[] = {{Vec3f(1, 0, 0), Vec4f(1, 0, 0, 0.75f)}, {Vec3f(1, 1, 1), Vec4f(1, 1, 1, 0.75f)}};
  for (const auto &c : cases) {
    GraphicComponent::setCustomMenuTextColor(c.custom);
    for (bool text3D : {false, true}) {
      SCOPED_TRACE(text3D ? "3D" : "2D");
      Renderer::renderText3DEnabled = text3D;
      rec().clear();
      renderer.renderButton(&button);
      renderer.renderLabel(&plain);
      renderer.renderLabel(&plain, static_cast<const Vec3f *>(nullptr));
      renderer.renderLabel(&green);
      const Vec4f passed(0, 0, 1, 1);
      // A passed colour with four components is used as it is, alpha included, so the fade of 0.75
      // must not be worked into it.
      renderer.renderLabel(&plain, &passed);
      ASSERT_EQ(rec().texts.size(), 5u);
      EXPECT_EQ(rec().texts[0].color, c.expected) << "the button's caption";
      EXPECT_EQ(rec().texts[1].color, c.expected) << "a white label";
      EXPECT_EQ(rec().texts[2].color, c.expected) << "a label drawn without a colour";
      EXPECT_EQ(rec().texts[3].color, Vec4f(0, 1, 0, 0.75f));
      EXPECT_EQ(rec().texts[4].color, passed);
    }
  }
  // The custom colour is static and would tint the captions of later tests.
  GraphicComponent::setCustomMenuTextColor(Vec3f(1, 1, 1));
}

TEST_F(FlatWidgets, AListBoxDrawsItsArrowsItsCentredTextAndGlowsBetweenTheArrows) {
  Vrell::Game::GraphicListBox list;
  list.init(100, 300, 200, 30);
  // The arrows get their places by hand after the list's own init, so that the glow's expected
  // edges are known: 100 + 30 = 130 on the left and 270 on the right.
  list.getButton1().init(100, 300, 30, 30);
  list.getButton2().init(270, 300, 30, 30);
  list.setText("Normal");
  list.setTextColor(Vec3f(0.2f, 0.9f, 0.2f));
  list.setLighted(true);
  renderer.renderListBox(&list);
  ASSERT_EQ(rec().texts.size(), 3u) << "two arrow captions and the choice";
  const DrawnText &choice = rec().texts[2];
  EXPECT_EQ(choice.text, "Normal");
  const std::pair<int, int> at =
      Renderer::centeredTextPosition("Normal", &coreData.menuFont, 100 + 100, 300 + 15);
  EXPECT_EQ(std::make_pair(choice.x, choice.y),
            std::make_pair(static_cast<float>(at.first), static_cast<float>(at.second)));
  EXPECT_EQ(choice.color, Vec4f(0.2f, 0.9f, 0.2f, 0.75f));
  const Primitive &glow = rec().primitives.back();
  ASSERT_EQ(glow.mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
  // Corner 0 is the fan's centre, so 1 and 2 are the two lower corners, at the inner edges of the
  // arrows.
  EXPECT_EQ(corners(glow)[1], std::make_pair(130.0f, 300.0f));
  EXPECT_EQ(corners(glow)[2], std::make_pair(270.0f, 300.0f));
  EXPECT_EQ(glow.vertices[1].color.y, 0.9f) << "in the text colour";
}

TEST_F(FlatWidgets, With3DFontsTheButtonCaptionIsPlacedInTheButtonsBox) {
  Renderer::renderText3DEnabled = true;
  const float savedScale = Shared::Graphics::Font::scaleFontValue;
  Shared::Graphics::Font::scaleFontValue = 1.0f;
  GraphicButton button;
  button.init(100, 200, 80, 40);
  button.setText("Ok");
  renderer.renderButton(&button);
  // Put back before the first ASSERT, which leaves the test at once when it fails and would skip
  // the line.
  Shared::Graphics::Font::scaleFontValue = savedScale;
  ASSERT_EQ(rec().texts.size(), 1u);
  // 20 wide and 20 high in 80 x 40: 30 to the right, up by 20 less a quarter of it.
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y), std::make_pair(130.0f, 215.0f));
  EXPECT_EQ(rec().texts[0].font, &coreData.menuFont3D);
  EXPECT_EQ(rec().texts[0].color, Vec4f(1, 1, 1, 0.75f));
}

TEST_F(FlatWidgets, AMessageBoxWithoutFontsUsesTheMenuFontsAndRaisesDrawingErrorsAgain) {
  Vrell::Game::GraphicMessageBox box;
  box.init("Ok");
  box.setText("text");
  box.setHeader("head");
  box.setAutoWordWrap(false);
  box.setFont(nullptr);
  box.setFont3D(nullptr);
  testing::internal::CaptureStderr();
  renderer.renderMessageBox(&box);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(rec().texts.size(), 3u) << "caption, text, header";
  for (const DrawnText &t : rec().texts) EXPECT_EQ(t.font, &coreData.menuFont) << t.text;
  const int x = box.getX();
  const int y = box.getY();
  const int h = box.getH();
  EXPECT_EQ(rec().texts[1].x, x + 15.0f);
  // The heights are worked out in whole numbers before the conversion to float: for a height of
  // 155 this gives 108 and not 108.5.
  EXPECT_EQ(rec().texts[1].y, static_cast<float>(y + 7 * h / 10));
  EXPECT_EQ(rec().texts[2].y, static_cast<float>(y + 93 * h / 100));
  EXPECT_EQ(rec().primitives.at(0).vertices.at(0).color, Vec4f(0, 0, 0, 0.8f));

  // Each button is judged by its own fonts: one of its own keeps them in a box without fonts,
  // one without takes the menu fonts in a box that has its own.
  const auto fontsDrawn = [&](const Vrell::Game::GraphicMessageBox &drawn) {
    rec().clear();
    testing::internal::CaptureStderr();
    renderer.renderMessageBox(&drawn);
    testing::internal::GetCapturedStderr();
    std::vector<const Shared::Graphics::Font *> fonts;
    for (const DrawnText &t : rec().texts) fonts.push_back(t.font);
    return fonts;
  };
  const Shared::Graphics::Font *console = &coreData.console;
  const Shared::Graphics::Font *menu = &coreData.menuFont;
  // The order matters: the box is made while there are no menu fonts, so it holds none itself, and
  // they are back before init makes its button, which then takes them.
  coreData.dropMenuFonts();
  Vrell::Game::GraphicMessageBox fontless;
  coreData.restoreMenuFonts();
  fontless.init("Ok");
  fontless.setAutoWordWrap(false);
  EXPECT_EQ(fontsDrawn(fontless), (std::vector<const Shared::Graphics::Font *>{menu, menu, menu}));
  fontless.setFont(&coreData.console);
  EXPECT_EQ(fontsDrawn(fontless),
            (std::vector<const Shared::Graphics::Font *>{menu, console, console}))
      << "the button's caption, then the box's text and header";
  Vrell::Game::GraphicMessageBox ownButtonFont;
  ownButtonFont.init("Ok");
  ownButtonFont.setAutoWordWrap(false);
  ownButtonFont.setFont(nullptr);
  // Dropped after init, so the button already holds its font while the box, set to null above,
  // finds nothing to fall back on.
  coreData.dropMenuFonts();
  rec().clear();
  std::string error;
  const std::string logged = KorvaneTest::errorLogWhile([&] {
    testing::internal::CaptureStderr();
    // The exception is caught between the two capture calls, so the capture is ended even though
    // drawing fails. Google Test allows one capture of stderr at a time, and one left open would
    // abort the next.
    error = errorOf([&] { renderer.renderMessageBox(&ownButtonFont); });
    testing::internal::GetCapturedStderr();
  });
  ASSERT_EQ(rec().texts.size(), 1u) << "the button kept the font it was made with";
  EXPECT_EQ(rec().texts[0].font, menu);
  EXPECT_THAT(error, testing::StartsWith("In ["));
  // The box's text is the first without a font.
  EXPECT_THAT(error, HasSubstr("\nError [font == NULL (4)"));
  EXPECT_THAT(logged, HasSubstr("\nError [font == NULL (4)")) << "logged before it is raised again";
}

TEST_F(FlatWidgets, AVisibleButDisabledPopupMenuDrawsNothing) {
  Vrell::Game::PopupMenu menu;
  menu.init(100, 100, 200, 300);
  menu.setHeader("Menu");
  menu.getMenuItems().resize(2);
  // A button takes its fonts in init.
  for (GraphicButton &item : menu.getMenuItems()) item.init(0, 0, 90, 22);
  menu.setEnabled(false);
  renderer.renderPopupMenu(&menu);
  EXPECT_TRUE(rec().primitives.empty());
  EXPECT_TRUE(rec().texts.empty());
  menu.setEnabled(true);
  renderer.renderPopupMenu(&menu);
  EXPECT_EQ(rec().texts.size(), 3u) << "the header and both items";

  // The header is centred on a point one line height below the top edge, cut to whole units
  // after the subtraction: 400 - 13.5 gives 386, then up half the line (6) for the centring.
  FlatTest::Font2D uneven(10.0f, 13.5f);
  menu.setFont(&uneven);
  // Without the items the header is the single text left, so the checks below can use index 0.
  menu.getMenuItems().clear();
  rec().clear();
  renderer.renderPopupMenu(&menu);
  ASSERT_EQ(rec().texts.size(), 1u) << "white, so without shadow";
  EXPECT_EQ(rec().texts[0].text, "Menu");
  EXPECT_EQ(rec().texts[0].y, 380.0f);
  // Just x is taken from the helper, centred on 100 + 200 / 2 = 200; y is checked above against a
  // number worked out by hand.
  EXPECT_EQ(rec().texts[0].x,
            static_cast<float>(Renderer::centeredTextPosition("Menu", &uneven, 200, 386).first));
}

TEST_F(FlatWidgets, ProgressBarsFillTheirShareAndGreyTheRest) {
  FlatTest::Font3D font3D(10.0f, 14.0f);
  renderer.renderProgressBar3D(50, 10, 20, &font3D, 200);
  ASSERT_GE(rec().primitives.size(), 2u);
  // 50 per cent of the width 200 fills 100 units, from 10 to 110, and the rest runs on to 210. The
  // height of 14 is the font's line height, so the bar grows with the font.
  EXPECT_EQ(corners(rec().primitives[0]),
            (std::vector<std::pair<float, float>>{{10, 20}, {10, 34}, {110, 34}, {110, 20}}));
  EXPECT_EQ(rec().primitives[0].vertices[0].color, Vec4f(0, 0.1f, 0, 1));
  EXPECT_EQ(rec().primitives[0].vertices[2].color, Vec4f(0, 0.5f, 0, 1));
  EXPECT_EQ(corners(rec().primitives[1]),
            (std::vector<std::pair<float, float>>{{110, 20}, {110, 34}, {210, 34}, {210, 20}}));
  EXPECT_TRUE(rec().primitives[1].blending);
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(rec().texts[0].text, "50%");

  rec().clear();
  FlatTest::Font2D font(10.0f, 10.0f);
  // The width -1 gives a bar of 100 units. The share is not cut at 100 per cent: the filled part
  // reaches 10 + 150 = 160, and the second quad runs back from there to the bar's end at 110.
  renderer.renderProgressBar(150, 10, 20, &font, -1, "Load ");
  EXPECT_EQ(corners(rec().primitives[0]),
            (std::vector<std::pair<float, float>>{{10, 20}, {10, 30}, {160, 30}, {160, 20}}));
  EXPECT_EQ(corners(rec().primitives[1]),
            (std::vector<std::pair<float, float>>{{160, 20}, {160, 30}, {110, 30}, {110, 20}}));
  ASSERT_EQ(rec().texts.size(), 1u);
  EXPECT_EQ(rec().texts[0].text, "Load 150%");
  // The label is centred on the bar's full width, 10 + 100 / 2 = 60, and not on the 150 units
  // filled. The position is the middle itself, with the centred flag left to do the rest.
  EXPECT_EQ(std::make_pair(rec().texts[0].x, rec().texts[0].y), std::make_pair(60.0f, 20.0f));
  EXPECT_TRUE(rec().texts[0].centered);
  EXPECT_EQ(rec().texts[0].color, Vec4f(1, 1, 1, 1));
}

}  // namespace
