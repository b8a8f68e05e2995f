/*
 * Pins how a translated text takes its values: strings and integers come from two separate lists,
 * each used up in its own order, however the two kinds of conversion are mixed in the text.
 */
#include "global/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormatTest, TextsAndNumbersFillTheirConversionsInOrderAndEveryOtherPercentStays) {
  struct Case {
    const char *format;
    const char *expected;
  } cases[] = {
      {"Player [%s] joins team %d from %d", "Player [Rook] joins team 3 from -1"},
      {"%d then %s then %d", "3 then Rook then -1"},
      {"%s and %s", "Rook and Ash"},
      {"%s %s %s", "Rook Ash %s"},
      {"%d %d %d", "3 -1 %d"},
      {"100%% sure", "100% sure"},
      {"%%s is not a conversion", "%s is not a conversion"},
      {"%n%x%p%08d%", "%n%x%p%08d%"},
      {"", ""},
  };
  // Once a list is used up, further conversions stay as written.
  for (const Case &c : cases) {
    EXPECT_EQ(Vrell::Game::formatTranslation(c.format, {"Rook", "Ash"}, {3, -1}), c.expected)
        << c.format;
  }
  EXPECT_EQ(Vrell::Game::formatTranslation("%s has %d", {}), "%s has %d") << "no values";
}

}  // namespace
