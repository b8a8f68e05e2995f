#include "platform/common/html_entities.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

using Shared::PlatformCommon::replaceHtmlEntities;

namespace {

struct EntityCase {
  const char *entity;
  const char *utf8;
};

const EntityCase knownEntities[] = {
    {"&quot;", "\x22"},
    {"&amp;", "\x26"},
    {"&lt;", "\x3C"},
    {"&gt;", "\x3E"},
    {"&OElig;", "\xC5\x92"},
    {"&oelig;", "\xC5\x93"},
    {"&Scaron;", "\xC5\xA0"},
    {"&scaron;", "\xC5\xA1"},
    {"&Yuml;", "\xC5\xB8"},
    {"&circ;", "\xCB\x86"},
    {"&tilde;", "\xCB\x9C"},
    {"&ensp;", "\x20"},
    {"&emsp;", "\x20"},
    {"&thinsp;", "\x20"},
    {"&ndash;", "\x2D"},
    {"&mdash;", "\x2D"},
    {"&lsquo;", "\xE2\x80\x98"},
    {"&rsquo;", "\xE2\x80\x99"},
    {"&sbquo;", "\xE2\x80\x9A"},
    {"&ldquo;", "\xE2\x80\x9C"},
    {"&rdquo;", "\xE2\x80\x9D"},
    {"&bdquo;", "\xE2\x80\x9E"},
    {"&dagger;", "\xE2\x80\xA0"},
    {"&Dagger;", "\xE2\x80\xA1"},
    {"&permil;", "\xE2\x80\xB0"},
    {"&lsaquo;", "\xE2\x80\xB9"},
    {"&rsaquo;", "\xE2\x80\xBA"},
    {"&euro;", "\xE2\x82\xAC"},
};

TEST(HtmlEntitiesTest, EveryKnownEntityAloneAndInText) {
  static_assert(std::size(knownEntities) == 28);
  for (const EntityCase &c : knownEntities) {
    EXPECT_EQ(replaceHtmlEntities(c.entity), c.utf8) << c.entity;
    EXPECT_EQ(replaceHtmlEntities(std::string("x") + c.entity + c.entity + "y"),
              std::string("x") + c.utf8 + c.utf8 + "y")
        << c.entity;
  }
}

TEST(HtmlEntitiesTest, UnknownAndProducedEntitiesStay) {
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
