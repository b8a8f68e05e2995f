/*
 * Converts numbers and booleans to and from text, with small helpers for trimming, clamping and
 * byte order. Integer parsing goes through parseLong, whose 64-bit result is then narrowed to the
 * wanted range; fixed-point formatting goes through formatFixed. Parsers come in pairs: the
 * tryParse form reports failure by its return value, and the parse form wraps it and throws with
 * the offending text. Number parsing and fixed-point formatting do not depend on the process's
 * locale.
 */
#include "util/conversion.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

namespace {

// Number texts are formatted into 256 bytes: at most 255 characters survive.
constexpr std::size_t numberBufferSize = 256;

// One "C" locale object for the whole process, created once, so no parse changes the process's
// locale (setlocale is not thread-safe).
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

std::string cutToBuffer(std::string text) {
  if (text.size() > numberBufferSize - 1) text.resize(numberBufferSize - 1);
  return text;
}

std::string formatFixed(double value, int decimals) {
  char buffer[numberBufferSize * 2];
  // to_chars ignores locales and writes no terminating zero, so the string below is built from
  // result.ptr.
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) {
    // Longer than any buffer of ours (huge values with many decimals): the C library's text,
    // formatted under the "C" locale, cut like every number text.
    locale_t previous = uselocale(cLocale());
    char big[4096];
    std::snprintf(big, sizeof(big), "%.*f", decimals, value);
    // The switch affects this thread alone. It is undone before the string is built, because an
    // allocation failure there would otherwise leave the "C" locale in force.
    uselocale(previous);
    return cutToBuffer(big);
  }
  return cutToBuffer(std::string(buffer, result.ptr));
}

bool parseLong(const std::string &text, long long *value) {
  // The locale first: creating it on the first call may leave errno set.
  const locale_t locale = cLocale();
  // strtoll_l leaves errno alone on success, so an old error would otherwise count as a failure of
  // this parse.
  errno = 0;
  char *end = nullptr;
  *value = strtoll_l(text.c_str(), &end, 10, locale);
  // The whole text must be used up: "12abc" fails, and so does a text with an embedded zero byte,
  // where the C parse stops early. errno catches values beyond 64 bits.
  return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

std::string formatBool(bool value) {
  return value ? "1" : "0";
}

std::string formatInt64(int64_t value) {
  return std::to_string(static_cast<long long>(value));
}

std::string formatUInt(uint32_t value) {
  return std::to_string(value);
}

std::string formatHex(uint32_t value) {
  // A 32-bit value has at most 8 hex digits, so the conversion cannot run out of room and
  // result.ec needs no check. The digits are lower case without prefix: 255 gives "ff".
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
  return std::string(buffer, result.ptr);
}

std::string formatFloat(float value, int decimals) {
  // Widening is exact, so the float's own rounding shows with enough decimals: 0.1f with 10
  // decimals gives "0.1000000015".
  return formatFixed(static_cast<double>(value), decimals);
}

std::string formatDouble(double value, int decimals) {
  return formatFixed(value, decimals);
}

std::string formatNumberWithSeparators(int64_t value) {
  std::ostringstream out;
  // Only this stream gets the Comma facet; the global locale stays as it is.
  out.imbue(std::locale(std::locale::classic(), new Comma()));
  out << static_cast<long long>(value);
  return out.str();
}

// Only these four spellings count, in lower case and without surrounding blanks. On failure *value
// is left untouched, unlike in the numeric parsers, which write to it even then.
bool tryParseBool(const std::string &text, bool *value) {
  if (text == "0" || text == "false") {
    *value = false;
    return true;
  }
  if (text == "1" || text == "true") {
    *value = true;
    return true;
  }
  return false;
}

bool parseBool(const std::string &text) {
  bool value = false;
  if (!tryParseBool(text, &value)) {
    throw korvane_runtime_error("Error converting string to bool, expected 0 or 1, found: [" +
                                text + "]");
  }
  return value;
}

bool tryParseInt(const std::string &text, int *value) {
  long long wide = 0;
  const bool consumed = parseLong(text, &wide);
  *value = static_cast<int>(wide < INT_MIN ? INT_MIN : wide > INT_MAX ? INT_MAX : wide);
  // The clamped value is stored even on failure: "3000000000" stores 2147483647 and returns false,
  // and "12abc" stores 12 and returns false.
  return consumed && wide >= INT_MIN && wide <= INT_MAX;
}

int parseInt(const std::string &text) {
  int value = 0;
  if (!tryParseInt(text, &value)) {
    throw korvane_runtime_error("Error converting from string to int, found: [" + text + "]");
  }
  return value;
}

bool tryParseUInt(const std::string &text, uint32_t *value) {
  long long wide = 0;
  const bool consumed = parseLong(text, &wide);
  // As the C library does, a negative number is negated in unsigned arithmetic: "-1" is
  // 4294967295. Magnitudes beyond 32 bits are errors, not silently cut.
  const bool inRange =
      wide <= static_cast<long long>(UINT32_MAX) && wide >= -static_cast<long long>(UINT32_MAX);
  // Out of range saturates, as the C library's conversion does.
  *value = inRange ? static_cast<uint32_t>(wide) : UINT32_MAX;
  // The negative side wraps too: "-4294967295" is in range and stores 1.
  return consumed && inRange;
}

uint32_t parseUInt(const std::string &text) {
  uint32_t value = 0;
  if (!tryParseUInt(text, &value)) {
    throw korvane_runtime_error("Error converting from string to uint, found: [" + text + "]");
  }
  return value;
}

bool tryParseFloat(const std::string &text, float *value) {
  char *end = nullptr;
  const double wide = strtod_l(text.c_str(), &end, cLocale());
  *value = static_cast<float>(wide);
  // Only leftover characters count as failure. Range is not tested, so "1e999" is accepted as
  // infinity.
  return end == text.c_str() + text.size();
}

float parseFloat(const std::string &text) {
  float value = 0;
  if (!tryParseFloat(text, &value)) {
    throw korvane_runtime_error("Error converting from string to float, found: [" + text + "]");
  }
  return value;
}

bool IsNumeric(const char *text, bool allowNegative) {
  if (text == nullptr || std::strcmp(text, "-") == 0) return false;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') continue;
    if (allowNegative && (text[i] == '-' || i > 0)) continue;
    return false;
  }
  return true;
}

// The characters form a set, not a suffix: trimming "a.00" with "0." leaves "a". A text made up
// wholly of them becomes empty.
std::string trimRight(const std::string &text, const std::string &characters) {
  const std::size_t last = text.find_last_not_of(characters);
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimLeft(const std::string &text, const std::string &characters) {
  const std::size_t first = text.find_first_not_of(characters);
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trim(const std::string &text, const std::string &characters) {
  return trimLeft(trimRight(text, characters), characters);
}

std::string toLowerCase(const std::string &text) {
  std::string result = text;
  // std::tolower is undefined for negative values other than EOF, which a plain char above 127 may
  // be, hence the cast.
  for (char &c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

int clamp(int value, int min, int max) {
  // The lower bound is tested first, so it wins for a value below both bounds if min exceeds max.
  return value < min ? min : value > max ? max : value;
}

int64_t clamp(int64_t value, int64_t min, int64_t max) {
  return value < min ? min : value > max ? max : value;
}

float clamp(float value, float min, float max) {
  // Both comparisons are false for a NaN value, which therefore passes through unchanged.
  return value < min ? min : value > max ? max : value;
}

float clampUnit(float value) {
  return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

int truncateToInt(float value) {
  // The cast drops the fraction towards zero, so 1.9 gives 1 and -1.9 gives -1. The truncated
  // value must fit an int; beyond that, or for NaN, the conversion is undefined.
  return static_cast<int>(value);
}

bool isBigEndianHost() {
  static const bool bigEndian = [] {
    // The value 1 is stored as bytes 1, 0 on a little-endian host and 0, 1 on a big-endian one, so
    // a zero first byte means big-endian.
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0;
  }();
  return bigEndian;
}

}  // namespace Util
}  // namespace Shared
