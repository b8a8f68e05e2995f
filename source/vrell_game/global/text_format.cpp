/*
 * Fills formats in one pass from left to right, without handing them to printf. Both functions
 * copy plain characters and take values in order, and neither scans an inserted value again, so a
 * "%s" inside a value stays text. They differ when values run out: formatTranslation keeps the
 * conversion, formatValueTexts drops it.
 */
#include "global/text_format.h"

#include <cstring>

namespace Vrell {
namespace Game {

std::string formatTranslation(const std::string &format, const std::vector<std::string> &texts,
                              const std::vector<int> &numbers) {
  std::string result;
  result.reserve(format.size());
  std::size_t nextText = 0;
  std::size_t nextNumber = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char conversion = format[i + 1];
      if (conversion == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (conversion == 's' && nextText < texts.size()) {
        result += texts[nextText++];
        ++i;
        continue;
      }
      if (conversion == 'd' && nextNumber < numbers.size()) {
        result += std::to_string(numbers[nextNumber++]);
        ++i;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}

std::string formatValueTexts(const std::string &format, const std::vector<const char *> &values,
                             std::size_t maxBytes) {
  std::string result;
  std::size_t nextValue = 0;
  std::size_t i = 0;
  while (i < format.size() && result.size() < maxBytes) {
    if (format[i] != '%') {
      result += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      result += '%';
      i += 2;
      continue;
    }
    std::size_t end = i + 1;
    while (end < format.size() && std::strchr("-+ #0", format[end]) != nullptr) ++end;
    while (end < format.size() && format[end] >= '0' && format[end] <= '9') ++end;
    if (end < format.size() && format[end] == '.') {
      ++end;
      while (end < format.size() && format[end] >= '0' && format[end] <= '9') ++end;
    }
    // strchr also finds the terminating NUL, so without the first test a NUL here would pass as a
    // conversion letter.
    if (end < format.size() && format[end] != '\0' &&
        std::strchr("sdiufgxc", format[end]) != nullptr) {
      const char *value = nextValue < values.size() ? values[nextValue] : nullptr;
      // Counts null values too, so that later conversions keep their own value.
      ++nextValue;
      if (value != nullptr) result += value;
      i = end + 1;
    } else {
      result += format[i++];
    }
  }
  // The loop checks the size before it appends, so a value can overshoot: with maxBytes 4, "ab%s"
  // and "xyz" give "abxyz", cut to "abxy".
  if (result.size() > maxBytes) result.resize(maxBytes);
  return result;
}

}  // namespace Game
}  // namespace Vrell
