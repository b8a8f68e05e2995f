// Numbers and booleans to text and back for everything stored or exchanged as text. Parsing is
// strict (the whole text must be consumed) and every number text uses the "C" conventions ('.'
// as the decimal point, no grouping) whatever the user's locale, without touching the process's
// locale.
#pragma once

#include <cstdint>
#include <cstring>
#include <locale>
#include <string>

namespace Shared {
namespace Util {

// Thousands separator ',' in groups of three, on the "C" conventions.
class Comma : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\03"; }
};

std::string formatBool(bool value);
std::string formatInt64(int64_t value);
std::string formatUInt(uint32_t value);
std::string formatHex(uint32_t value);
std::string formatFloat(float value, int decimals = 6);
std::string formatDouble(double value, int decimals = 6);
std::string formatNumberWithSeparators(int64_t value);

// Like the C library's parsers: leading white space and a sign are accepted and the empty text
// is 0, but a text that is not consumed whole, or an integer outside the result's range, raises
// korvane_runtime_error.
bool parseBool(const std::string &text);
int parseInt(const std::string &text);
uint32_t parseUInt(const std::string &text);
float parseFloat(const std::string &text);

// The same without throwing. The number forms write their output even on failure; the bool form
// leaves it untouched.
bool tryParseBool(const std::string &text, bool *value);
bool tryParseInt(const std::string &text, int *value);
bool tryParseUInt(const std::string &text, uint32_t *value);
bool tryParseFloat(const std::string &text, float *value);

bool IsNumeric(const char *text, bool allowNegative = true);

std::string trimRight(const std::string &text, const std::string &characters);
std::string trimLeft(const std::string &text, const std::string &characters);
std::string trim(const std::string &text, const std::string &characters);
std::string toLowerCase(const std::string &text);

int clamp(int value, int min, int max);
int64_t clamp(int64_t value, int64_t min, int64_t max);
float clamp(float value, float min, float max);
float clampUnit(float value);
int truncateToInt(float value);

// Every binary file and wire format is little-endian.
bool isBigEndianHost();

template <typename T>
T toCommonEndian(T value) {
  if (!isBigEndianHost()) return value;
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

template <typename T>
T fromCommonEndian(T value) {
  return toCommonEndian(value);
}

}  // namespace Util
}  // namespace Shared
