/*
 * Converts text between Latin-1, UTF-8 and wide characters, and reverses, measures and checks
 * UTF-8. The converters and the measuring function accept malformed input and carry on with a
 * substitute or a skipped byte, whereas the strict decoder rejects it and serves as the basis of
 * the well-formedness check. The Latin-1 string converters return new arrays that the caller must
 * release with delete[]; the wide converters write into a buffer the caller supplies.
 */
#include "platform/sdl/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Shared {
namespace Platform {

namespace {
constexpr wchar_t replacementCharacter = 0xFFFD;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Reverses characters, not bytes. For "a" followed by 0xC3 0xA9, the plain reversal gives A9 C3
// 61; the walk from the end then meets C3 and swaps it with A9, leaving C3 A9 61.
void reverseBytes(char *buffer, std::size_t size) {
  if (size == 0) return;
  std::reverse(buffer, buffer + size);
  // Byte reversal left each multi-byte sequence back to front with its lead byte last; put each
  // one right again. A lead without enough bytes before it belongs to a cut-short sequence and
  // stays where it is.
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(size) - 1;
  while (i >= 1) {
    const unsigned char byte = static_cast<unsigned char>(buffer[i]);
    if (byte >= 0xF0 && i >= 3) {
      // Four bytes need both the outer and the inner pair swapped; in the three-byte case the
      // middle byte is already in place.
      std::swap(buffer[i], buffer[i - 3]);
      std::swap(buffer[i - 1], buffer[i - 2]);
      i -= 4;
    } else if (byte >= 0xE0 && byte < 0xF0 && i >= 2) {
      std::swap(buffer[i], buffer[i - 2]);
      i -= 3;
    } else if (byte >= 0xC0 && byte < 0xE0) {
      std::swap(buffer[i], buffer[i - 1]);
      i -= 2;
    } else {
      i -= 1;
    }
  }
}
}  // namespace

char *convertLatin1ToUtf8(const char *latin1) {
  std::size_t byteCount = 0;
  return convertLatin1ToUtf8(latin1, byteCount);
}

// The count includes the terminator, so the single byte 0xE9 reports 3. Null is treated as an
// empty string and still yields an array.
char *convertLatin1ToUtf8(const char *latin1, std::size_t &byteCount) {
  const std::size_t size = latin1 == nullptr ? 0 : std::strlen(latin1);
  byteCount = 1;
  for (std::size_t i = 0; i < size; ++i) {
    byteCount += static_cast<unsigned char>(latin1[i]) < 0x80 ? 1 : 2;
  }
  char *utf8 = new char[byteCount];
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out += static_cast<std::size_t>(
        convertLatin1ToUtf8(static_cast<unsigned char>(latin1[i]), utf8 + out));
  }
  utf8[out] = '\0';
  return utf8;
}

// Needs room for two bytes and adds no terminator. 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
// 0xA9.
int convertLatin1ToUtf8(unsigned char latin1, char *utf8) {
  if (latin1 < 0x80) {
    utf8[0] = static_cast<char>(latin1);
    return 1;
  }
  utf8[0] = static_cast<char>(0xC0 | (latin1 >> 6));
  utf8[1] = static_cast<char>(0x80 | (latin1 & 0x3F));
  return 2;
}

char *convertUtf8ToLatin1(const char *utf8) {
  const std::size_t size = utf8 == nullptr ? 0 : std::strlen(utf8);
  const auto *in = reinterpret_cast<const unsigned char *>(utf8);
  // Never longer than the input: every character takes at least one input byte.
  char *latin1 = new char[size + 1]();
  std::size_t out = 0;
  auto continues = [&](std::size_t from, std::size_t count) {
    // Callers pass a position below size, so the subtraction cannot wrap; the test keeps the loop
    // within the input.
    if (size - from < count + 1) return false;
    for (std::size_t k = 1; k <= count; ++k) {
      if (!isContinuation(in[from + k])) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      latin1[out++] = static_cast<char>(lead);
      i += 1;
    } else if (lead >= 0xC0 && lead <= 0xDF && continues(i, 1)) {
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9, which fits; C4 80 gives 256, the first value that
      // becomes '?'.
      const unsigned codePoint = ((lead & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
      latin1[out++] = codePoint < 256 ? static_cast<char>(codePoint) : '?';
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && continues(i, 2)) {
      latin1[out++] = '?';
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF7 && continues(i, 3)) {
      latin1[out++] = '?';
      i += 4;
    } else {
      // Steps over one byte only, so the bytes after a broken lead are examined afresh. A
      // cut-short E2 82 gives two question marks, a complete E2 82 AC just one.
      latin1[out++] = '?';
      i += 1;
    }
  }
  latin1[out] = '\0';
  return latin1;
}

// The output needs room for count + 1 wide characters, as each input byte yields at most one. A
// zero byte ends the text before count is reached.
void utf8ToWide(wchar_t *output, const char *bytes, std::size_t count) {
  const auto *in = reinterpret_cast<const unsigned char *>(bytes);
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < count) {
    const unsigned char lead = in[i];
    if (lead == 0) break;
    if (lead < 0x80) {
      output[out++] = static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    // A continuation byte with no lead before it is dropped without a replacement character.
    if (isContinuation(lead)) {
      ++i;
      continue;
    }
    std::size_t continuations;
    char32_t value;
    if (lead < 0xE0) {
      continuations = 1;
      value = lead & 0x1F;
    } else if (lead < 0xF0) {
      continuations = 2;
      value = lead & 0x0F;
    } else if (lead < 0xF8) {
      continuations = 3;
      value = lead & 0x07;
    } else {
      output[out++] = replacementCharacter;
      ++i;
      continue;
    }
    ++i;
    std::size_t taken = 0;
    // Stops at the first byte that doesn't continue the sequence and leaves it for the next round:
    // E2 82 41 gives one replacement character and then "A".
    while (taken < continuations && i < count && isContinuation(in[i])) {
      value = (value << 6) | (in[i] & 0x3F);
      ++i;
      ++taken;
    }
    output[out++] = taken == continuations ? static_cast<wchar_t>(value) : replacementCharacter;
  }
  output[out] = L'\0';
}

void utf8ToWide(wchar_t *output, const char *text) {
  utf8ToWide(output, text, text == nullptr ? 0 : std::strlen(text));
}

void utf8ToWide(wchar_t *output, const std::string &text) {
  utf8ToWide(output, text.data(), text.size());
}

bool isAsciiText(const std::string &text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void reverseUtf8Text(std::string &text) {
  reverseBytes(text.data(), text.size());
}

void reverseUtf8InPlace(char *buffer) {
  if (buffer != nullptr) reverseBytes(buffer, std::strlen(buffer));
}

// Trusts the lead byte and doesn't look at the ones that follow; a stray continuation byte counts
// as 1.
std::vector<int> getUtf8CharByteCounts(const std::string &text) {
  std::vector<int> counts;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t count = 1;
    if (lead >= 0xF0) {
      count = 4;
    } else if (lead >= 0xE0) {
      count = 3;
    } else if (lead >= 0xC0) {
      count = 2;
    }
    // A sequence cut off by the end of the text counts only the bytes present, so the counts add
    // up to text.size().
    count = std::min(count, text.size() - i);
    counts.push_back(static_cast<int>(count));
    i += count;
  }
  return counts;
}

// Returns the sequence's length, or 0 if it is malformed, in which case codePoint may hold a
// partial value. The index i must be below size.
std::size_t decodeUtf8Sequence(const unsigned char *text, std::size_t size, std::size_t i,
                               char32_t &codePoint) {
  const unsigned char lead = text[i];
  std::size_t length;
  char32_t smallest;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (size - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((text[i + k] & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (text[i + k] & 0x3F);
  }
  // Rejects values written with more bytes than they need, such as C0 80 for 0, and values beyond
  // Unicode's last code point.
  if (codePoint < smallest || codePoint > 0x10FFFF) return 0;
  // Surrogates are reserved for UTF-16 and not valid in UTF-8; ED A0 80 would decode to 0xD800.
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

bool isWellFormedUtf8(const std::string &text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    char32_t codePoint = 0;
    const std::size_t length = decodeUtf8Sequence(bytes, text.size(), i, codePoint);
    // Stopping here also matters for the loop, which would not advance on a length of 0. Empty
    // text passes.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace Platform
}  // namespace Shared
