// Text between the program's UTF-8, the Latin-1 code page of older data files and wide
// characters, and UTF-8 text reversed by characters for right-to-left drawing. Buffers these
// functions allocate belong to the caller, who releases them with delete[].
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Shared {
namespace Platform {

// Every byte 0x80 and above becomes its two-byte form. A null or empty text gives a buffer
// holding only the terminating zero.
char *convertLatin1ToUtf8(const char *latin1);
// byteCount receives the size of the result including its terminating zero.
char *convertLatin1ToUtf8(const char *latin1, std::size_t &byteCount);
// One character into utf8 (room for two bytes); returns the bytes written, 1 or 2.
int convertLatin1ToUtf8(unsigned char latin1, char *utf8);

// Code points up to 255 become one byte; a larger code point, a stray or cut-short sequence and
// a byte 0xF8 or above each become one '?'.
char *convertUtf8ToLatin1(const char *utf8);

// Wide characters hold whole code points here (wchar_t is 32 bits), so four-byte sequences keep
// their value. A continuation byte where a character should begin is skipped; a sequence cut
// short, or a byte 0xF8 or above, gives U+FFFD. The output needs room for count + 1 units; it
// ends with a zero unit, and a zero byte ends it early.
void utf8ToWide(wchar_t *output, const char *bytes, std::size_t count);
void utf8ToWide(wchar_t *output, const char *text);
void utf8ToWide(wchar_t *output, const std::string &text);

// The length of the well-formed UTF-8 sequence (RFC 3629: shortest form only, no surrogate
// halves, nothing above U+10FFFF) that starts at text[i], with its code point; 0 when none.
std::size_t decodeUtf8Sequence(const unsigned char *text, std::size_t size, std::size_t i,
                               char32_t &codePoint);
// True when the whole text is well-formed UTF-8; the empty text is.
bool isWellFormedUtf8(const std::string &text);

// True when no byte is 0x80 or above; the empty text is ASCII.
bool isAsciiText(const std::string &text);

// The characters in reverse order, each multi-byte sequence keeping its byte order.
void reverseUtf8Text(std::string &text);
void reverseUtf8InPlace(char *buffer);

// The byte count of each character in turn, as its lead byte announces it; a stray continuation
// byte counts alone, and the last count never reaches past the end of the text.
std::vector<int> getUtf8CharByteCounts(const std::string &text);

}  // namespace Platform
}  // namespace Shared
