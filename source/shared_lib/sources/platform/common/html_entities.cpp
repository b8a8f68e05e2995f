/*
 * Replaces a fixed set of named HTML entities with UTF-8 or plain ASCII text in one pass from left
 * to right. Inserted text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". Numeric
 * and unlisted entities stay as they are.
 */
#include "platform/common/html_entities.h"

#include <cstring>
#include <iterator>

namespace Shared {
namespace PlatformCommon {

namespace {

struct Entity {
  const char *name;
  const char *utf8;
};

// The wide spaces become plain spaces and the dashes plain hyphen-minus signs, which every font
// of the game has.
constexpr Entity entities[] = {
    {"&quot;", "\""},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&OElig;", "\xC5\x92"},
    {"&oelig;", "\xC5\x93"},
    {"&Scaron;", "\xC5\xA0"},
    {"&scaron;", "\xC5\xA1"},
    {"&Yuml;", "\xC5\xB8"},
    {"&circ;", "\xCB\x86"},
    {"&tilde;", "\xCB\x9C"},
    {"&ensp;", " "},
    {"&emsp;", " "},
    {"&thinsp;", " "},
    {"&ndash;", "-"},
    {"&mdash;", "-"},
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
static_assert(std::size(entities) == 28);

}  // namespace

std::string replaceHtmlEntities(const std::string &text) {
  std::string result;
  // Each replacement is shorter than its entity name, so the result fits into this reservation.
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string::npos) break;
    result.append(text, pos, amp - pos);
    const Entity *match = nullptr;
    for (const Entity &entity : entities) {
      // The names include the closing ';' and case matters, so no entry can match as the start of
      // another and the table order is free. An entity cut off by the end of the text does not
      // match.
      if (text.compare(amp, std::strlen(entity.name), entity.name) == 0) {
        match = &entity;
        break;
      }
    }
    if (match != nullptr) {
      result += match->utf8;
      pos = amp + std::strlen(match->name);
    } else {
      // Moves past the '&' alone, so an entity right behind it is still found: "&&lt;" gives "&<".
      result += '&';
      pos = amp + 1;
    }
  }
  if (pos < text.size()) result.append(text, pos, std::string::npos);
  return result;
}

}  // namespace PlatformCommon
}  // namespace Shared
