// The translation service's replies as the translation download reads them: the input's first
// line is the language code asked for, the rest the reply (a description or a file). The name
// taken from a description becomes part of a file name: it holds none of the refused characters
// and no space, and cleaning it again changes nothing. The text taken from a file is valid UTF-8
// whenever the reply is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "menu/translation_reply.h"

namespace {

using Vrell::Game::cleanTranslationLanguageName;
using Vrell::Game::decodeJsonStringBody;
using Vrell::Game::extractTranslationContent;
using Vrell::Game::findTranslationLanguageName;

constexpr std::size_t maxInputBytes = 65536;

// Whether the text is well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool validUtf8(const std::string &text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void checkName(const std::string &name) {
  if (name.find_first_of(",\\/?:@!* ") != std::string::npos) {
    KorvaneFuzz::finding("the language name [" + name + "] keeps a refused character");
  }
  if (cleanTranslationLanguageName(name) != name) {
    KorvaneFuzz::finding("cleaning the language name [" + name + "] again changes it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > maxInputBytes) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string code = lineEnd == std::string::npos ? "" : input.substr(0, lineEnd);
  const std::string reply = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);

  checkName(findTranslationLanguageName(reply, code));
  checkName(cleanTranslationLanguageName(reply));

  const bool replyValid = validUtf8(reply);
  std::string text = "untouched";
  if (extractTranslationContent(reply, text)) {
    if (replyValid && !validUtf8(text)) {
      KorvaneFuzz::finding("the content taken from a valid UTF-8 reply is not UTF-8");
    }
  } else if (text != "untouched") {
    KorvaneFuzz::finding("a reply without content changed the text");
  }
  // A body may start after any character, even at the reply's end.
  std::size_t start = size == 0 ? 0 : data[0] % (reply.size() + 1);
  while (start < reply.size() && (static_cast<unsigned char>(reply[start]) & 0xC0) == 0x80) {
    ++start;
  }
  const std::string body = decodeJsonStringBody(reply, start);
  if (replyValid && !validUtf8(body)) {
    KorvaneFuzz::finding("a JSON string of a valid UTF-8 reply decodes to no UTF-8");
  }
  return 0;
}
