#include "graphics/font_metrics.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/font.h"
#include "shared_lib/graphics/font_test_support.h"

using Shared::Graphics::Font;
using Shared::Graphics::FontMetrics;

namespace {

// Legacy metrics whose width table gives 'a' 1, 'b' 2, 'c' 10, 'd' 20, 'e' 30, 'f' 100, 'g' 200,
// every other entry its own code / 1000 so that a wrong entry shows.
class LegacyWidths : public testing::Test {
 protected:
  KorvaneTest::FontSettingsGuard settings;

  static void fill(FontMetrics &metrics) {
    float *widths = metrics.getWidths();
    for (int c = 0; c < metrics.getWidthCount(); ++c) widths[c] = static_cast<float>(c) / 1000.0f;
    const std::string letters = "abcdefg";
    const float values[] = {1, 2, 10, 20, 30, 100, 200};
    for (std::size_t i = 0; i < letters.size(); ++i) {
      if (letters[i] < metrics.getWidthCount()) widths[static_cast<int>(letters[i])] = values[i];
    }
  }
};

TEST_F(LegacyWidths, TheWidthIsThatOfTheFirstLongestLine) {
  FontMetrics metrics;
  ASSERT_EQ(metrics.getWidthCount(), 256);
  fill(metrics);
  struct Case {
    const char *text;
    float width;
  };
  const Case cases[] = {
      {"ab", 3},
      {"ab\ncde\nfg", 60},
      // Of equal lengths the first is measured.
      {"ab\ncd", 3},
      {"cd\nab", 30},
      // A byte with the high bit set measures as "a".
      {"a\xc8g", 202},
      {"", 0},
      {"\n", 0},
  };
  for (const Case &c : cases) EXPECT_FLOAT_EQ(metrics.getTextWidth(c.text), c.width) << c.text;
}

TEST_F(LegacyWidths, OnlyTheFirstCharCountBytesOfALineAreMeasured) {
  Font::charCount = 100;
  FontMetrics metrics;
  ASSERT_EQ(metrics.getWidthCount(), 100);
  float *widths = metrics.getWidths();
  for (int c = 0; c < 100; ++c) widths[c] = 1.0f;
  EXPECT_FLOAT_EQ(metrics.getTextWidth(std::string(150, '\x01')), 100.0f);
  EXPECT_FLOAT_EQ(metrics.getTextWidth(std::string(40, '\x01')), 40.0f);
}

TEST_F(LegacyWidths, AByteNotBelowCharCountIsAnError) {
  Font::charCount = 100;
  FontMetrics metrics;
  const std::string error = KorvaneTest::errorOf([&] { metrics.getTextWidth("z"); });
  EXPECT_EQ(error.rfind("str[i] >= Font::charCount, [z] i = 0", 0), 0u) << error;
  const std::string later = KorvaneTest::errorOf([&] { metrics.getTextWidth("\x01\x02z"); });
  EXPECT_EQ(later.rfind("str[i] >= Font::charCount, [\x01\x02z] i = 2", 0), 0u) << later;
}

TEST_F(LegacyWidths, ATableSmallerThanALaterCharCountIsReadOnlyWithinItself) {
  Font::charCount = 100;
  FontMetrics metrics;
  fill(metrics);
  Font::charCount = 256;
  // 'z' lies beyond the 100 entries: it measures as "a".
  EXPECT_FLOAT_EQ(metrics.getTextWidth("z"), 1.0f);
  EXPECT_FLOAT_EQ(metrics.getTextWidth("bz"), 3.0f);
}

TEST_F(LegacyWidths, HeightIsTheBitmapHeightWithoutAHandler) {
  FontMetrics metrics;
  EXPECT_FLOAT_EQ(metrics.getHeight("anything"), 0.0f);
  metrics.setHeight(13.0f);
  EXPECT_FLOAT_EQ(metrics.getHeight(""), 13.0f);
}

TEST_F(LegacyWidths, WordWrapBreaksBeforeEveryWordThatWouldPassTheWidth) {
  FontMetrics metrics;
  float *widths = metrics.getWidths();
  for (int c = 0; c < metrics.getWidthCount(); ++c) widths[c] = 1.0f;
  struct Case {
    const char *text;
    int maxWidth;
    const char *wrapped;
  };
  const Case cases[] = {
      // A word that does not fit starts a new line, even the first.
      {"one two", 2, "\none \ntwo "},
      // The text's own break stays a word of its own and starts the line width again.
      {"a\nb", 100, "a \nb "},
      {"one two three", 8, "one two \nthree "},
      {"one two three", 7, "one two \nthree "},
      {"one two three", 6, "one \ntwo \nthree "},
      // Empty pieces between two spaces stay words.
      {"a  b", 100, "a  b "},
      {"", 10, " "},
      {"ab\n\ncd", 100, "ab \n \ncd "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(metrics.wordWrapText(c.text, c.maxWidth), c.wrapped)
        << "[" << c.text << "] to " << c.maxWidth;
  }
}

}  // namespace
