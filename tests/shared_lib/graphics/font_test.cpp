#include "graphics/font.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Shared::Graphics::Font;

namespace {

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
  Font::forceLegacyFonts = false;
}

}  // namespace
