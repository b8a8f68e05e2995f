// The three markers of the translation service's replies and the texts taken from them.
#include "menu/translation_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Vrell::Game::cleanTranslationLanguageName;
using Vrell::Game::extractTranslationContent;
using Vrell::Game::findTranslationLanguageName;

TEST(TranslationReplyTest, TheLanguageNameFollowsTheCodeAndIsCleaned) {
  struct Case {
    const char *reply;
    const char *code;
    const char *name;
  };
  const Case cases[] = {
      {R"({"name": "Other", "code": "de", "x": 1, "name": "Deutsch"})", "de", "Deutsch"},
      {R"({"code": "de", "name": " Schweizer, Deutsch \/ (CH)?:@!* "})", "de",
       "Schweizer-Deutsch--(CH)"},
      {R"({"code": "den", "name": "Dansk"})", "de", ""},
      {R"({"code": "de"})", "de", ""},
      {R"({"code": "de", "name": "unterminated)", "de", "unterminated"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(findTranslationLanguageName(c.reply, c.code), c.name) << c.reply;
  }
  EXPECT_EQ(cleanTranslationLanguageName("   "), "");
}

TEST(TranslationReplyTest, TheContentIsTheJsonTextDecoded) {
  struct Case {
    const char *reply;
    const char *text;
  };
  const Case cases[] = {
      {R"({"content": "A=1\nB=2\n",)"
       "\n"
       R"("other": "x"})",
       "A=1\nB=2\n"},
      // An escaped backslash before an n stays those two characters; quotes and slashes unescape.
      {R"({"content": "P=C:\\new \"q\" a\/b\tc"})", "P=C:\\new \"q\" a/b\tc"},
      {R"({"content": "\u00e9\u20ac\ud83d\ude00"})", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      // A lone surrogate is no character; an unknown escape stays as it stands.
      {R"({"content": "\ud83dx\q\u12"})", "\xEF\xBF\xBDx\\q\\u12"},
      // Character references after the JSON decoding: an escaped ampersand is one too.
      {R"({"content": "&amp;&quot;&lt;\u0026gt;&amp;lt;"})", "&\"<>&lt;"},
      {R"({"content": "runs to the end)", "runs to the end"},
  };
  for (const Case &c : cases) {
    std::string text = "untouched";
    EXPECT_TRUE(extractTranslationContent(c.reply, text)) << c.reply;
    EXPECT_EQ(text, c.text) << c.reply;
  }
  std::string text = "untouched";
  EXPECT_FALSE(extractTranslationContent(R"({"contents": "A=1"})", text));
  EXPECT_EQ(text, "untouched");
}

}  // namespace
