/*
 * Reads language names and file texts out of JSON replies by searching for fixed markers instead
 * of parsing the whole document. A name is cut out after its code and cleaned. A file's content is
 * decoded from its JSON string first and from HTML references second.
 */
#include "menu/translation_reply.h"

#include <cstdint>

#include "platform/common/html_entities.h"

namespace Vrell {
namespace Game {

namespace {

// The markers are matched byte for byte, including the one space after the colon.
const std::string codeMarker = "\"code\": \"";
const std::string nameMarker = "\"name\": \"";
const std::string contentMarker = "\"content\": \"";
constexpr std::uint32_t replacementCharacter = 0xFFFD;

// Writes one to four bytes depending on the size of the code: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string &out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The four hex digits at text[at], or -1.
long hexQuad(const std::string &text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    // Each digit moves the earlier ones up four bits, so "00e9" ends as 0xE9.
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value |= c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value |= c - 'A' + 10;
    } else {
      return -1;
    }
  }
  return value;
}

bool isHighSurrogate(long code) {
  return code >= 0xD800 && code <= 0xDBFF;
}
bool isLowSurrogate(long code) {
  // The -1 of a failed hexQuad lies outside this range, so decodeJsonStringBody can pass it in
  // unchecked.
  return code >= 0xDC00 && code <= 0xDFFF;
}

}  // namespace

std::string cleanTranslationLanguageName(const std::string &name) {
  std::string kept;
  for (char c : name) {
    switch (c) {
      case ',':
      case '\\':
      case '/':
      case '?':
      case ':':
      case '@':
      case '!':
      case '*':
        break;
      default:
        kept += c;
    }
  }
  // Trimming comes after the removal, so "! Foo" loses the space that the '!' leaves in front.
  // Inner spaces are not merged: "A / B" becomes "A--B".
  const std::size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
  for (char &c : kept) {
    if (c == ' ') c = '-';
  }
  return kept;
}

std::string findTranslationLanguageName(const std::string &reply, const std::string &code) {
  // The closing quote belongs to the search, so the code "de" does not find "de_AT".
  const std::size_t codeAt = reply.find(codeMarker + code + "\"");
  if (codeAt == std::string::npos) return "";
  const std::size_t nameAt = reply.find(nameMarker, codeAt);
  if (nameAt == std::string::npos) return "";
  const std::size_t start = nameAt + nameMarker.size();
  const std::size_t end = reply.find('"', start);
  return cleanTranslationLanguageName(
      reply.substr(start, end == std::string::npos ? end : end - start));
}

std::string decodeJsonStringBody(const std::string &text, std::size_t start) {
  std::string out;
  std::size_t i = start;
  while (i < text.size() && text[i] != '"') {
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const char escape = text[i + 1];
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        i += 2;
        continue;
      case 'b':
        out += '\b';
        i += 2;
        continue;
      case 'f':
        out += '\f';
        i += 2;
        continue;
      case 'n':
        out += '\n';
        i += 2;
        continue;
      case 'r':
        out += '\r';
        i += 2;
        continue;
      case 't':
        out += '\t';
        i += 2;
        continue;
      case 'u':
        break;
      default:
        // Copies just the backslash; the character after it is taken as ordinary text on the next
        // pass.
        out += text[i++];
        continue;
    }
    const long code = hexQuad(text, i + 2);
    if (code < 0) {
      out += text[i++];
      continue;
    }
    // Steps over the backslash, the u and the four digits.
    i += 6;
    if (isHighSurrogate(code)) {
      const long low =
          i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' ? hexQuad(text, i + 2) : -1;
      if (isLowSurrogate(low)) {
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(code) - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xDC00));
        // Only a valid pair uses up the second escape; otherwise it stays in place and is decoded
        // by itself on the next pass.
        i += 6;
      } else {
        appendUtf8(out, replacementCharacter);
      }
    } else if (isLowSurrogate(code)) {
      appendUtf8(out, replacementCharacter);
    } else {
      appendUtf8(out, static_cast<std::uint32_t>(code));
    }
  }
  return out;
}

bool extractTranslationContent(const std::string &reply, std::string &text) {
  const std::size_t at = reply.find(contentMarker);
  if (at == std::string::npos) return false;
  // The JSON string is decoded first because a reference such as &quot; would otherwise turn into
  // a double quote and end the string early.
  text = Shared::PlatformCommon::replaceHtmlEntities(
      decodeJsonStringBody(reply, at + contentMarker.size()));
  return true;
}

}  // namespace Game
}  // namespace Vrell
