/*
 * Fixes the exact output of replaceHtmlEntities: known names become UTF-8 text, anything else
 * passes through unchanged, and the output is not scanned again.
 */
#include "platform/common/html_entities.h"

#include <gtest/gtest.h>

#include <string>

using Shared::PlatformCommon::replaceHtmlEntities;

namespace {

// Every known entity once, in one text: what each becomes is the fixed contract with the web
// services' text.
TEST(HtmlEntitiesTest, EveryKnownEntityBecomesItsUtf8) {
  // The repeated euro at the end checks that each occurrence is replaced, even with nothing
  // between two of them.
  const std::string text =
      "&quot;|&amp;|&lt;|&gt;|&OElig;|&oelig;|&Scaron;|&scaron;|&Yuml;|&circ;|&tilde;|"
      "&ensp;|&emsp;|&thinsp;|&ndash;|&mdash;|&lsquo;|&rsquo;|&sbquo;|&ldquo;|&rdquo;|&bdquo;|"
      "&dagger;|&Dagger;|&permil;|&lsaquo;|&rsaquo;|&euro;|&euro;&euro;";
  // Not every entity gets its exact character: the three special spaces become a plain space and
  // both dashes a hyphen.
  const std::string utf8 =
      "\"|&|<|>|\xC5\x92|\xC5\x93|\xC5\xA0|\xC5\xA1|\xC5\xB8|\xCB\x86|\xCB\x9C|"
      " | | |-|-|\xE2\x80\x98|\xE2\x80\x99|\xE2\x80\x9A|\xE2\x80\x9C|\xE2\x80\x9D|\xE2\x80\x9E|"
      "\xE2\x80\xA0|\xE2\x80\xA1|\xE2\x80\xB0|\xE2\x80\xB9|\xE2\x80\xBA|\xE2\x82\xAC|"
      "\xE2\x82\xAC\xE2\x82\xAC";
  EXPECT_EQ(replaceHtmlEntities(text), utf8);
}

TEST(HtmlEntitiesTest, UnknownAndProducedEntitiesStay) {
  // Names are case-sensitive and need their semicolon. In "&&amp;" the first ampersand stays and
  // the search still finds the entity starting at the second.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"plain text, no entities", "plain text, no entities"},
      {"&nbsp;", "&nbsp;"},
      {"&#8364;", "&#8364;"},
      {"&#x20AC;", "&#x20AC;"},
      {"&Amp;", "&Amp;"},
      {"&EURO;", "&EURO;"},
      {"&euro", "&euro"},
      {"&", "&"},
      {"&&amp;", "&&"},
      {"a & b", "a & b"},
      // What an entity stands for is never decoded again.
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&amp;euro;", "&euro;"},
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
      {"&euro;5",
       "\xE2\x82\xAC"
       "5"},
      {"&unknown;&quot;", "&unknown;\""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(replaceHtmlEntities(c.text), c.expected) << c.text;
  }
}

}  // namespace
