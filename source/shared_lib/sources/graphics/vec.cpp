#include "graphics/vec.h"

#include <locale.h>

#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "platform/common/path_util.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Graphics {

namespace {

// One "C" locale for every parse, so that no parse touches the process's locale (setlocale is
// not thread-safe) and a user's decimal comma never changes a saved vector.
locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

[[noreturn]] void conversionError(const std::string &text) {
  throw std::runtime_error("Error converting from string to type, found: [" + text + "]");
}

template <typename T>
std::string streamed(T value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

}  // namespace

std::vector<std::string> splitString(const std::string &text, const std::string &delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type pos = text.find(delimiter, start);
    if (pos == std::string::npos) break;
    pieces.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

namespace VecDetail {

std::vector<std::string> componentTexts(const std::string &text, int n, const char *typeName) {
  std::vector<std::string> values;
  const std::vector<std::string> opened = splitString(text, "[");
  bool wellFormed = static_cast<int>(opened.size()) == n + 1;
  for (int i = 1; wellFormed && i <= n; ++i) {
    const std::vector<std::string> closed = splitString(opened[i], "]");
    if (closed.size() != 2) {
      wellFormed = false;
    } else {
      values.push_back(closed[0]);
    }
  }
  if (!wellFormed) {
    // A damaged saved game or network text must not leave the vector undefined: it reads as
    // zero, and the log says which text was refused.
    KORVANE_TRACE(SystemFlags::debugError,
                  " text [%s] is not a %s of %d components, read as zero\n", text.c_str(), typeName,
                  n);
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      printf("Text [%s] is not a %s of %d components, read as zero\n", text.c_str(), typeName, n);
    }
    values.clear();
  }
  return values;
}

double parseComponent(const std::string &text) {
  if (text.empty()) return 0.0;
  char *end = nullptr;
  const double value = strtod_l(text.c_str(), &end, cLocale());
  if (end != text.c_str() + text.size()) conversionError(text);
  return value;
}

int parseIntComponent(const std::string &text) {
  const double value = parseComponent(text);
  // Outside this range (or NaN) the truncation to int would be undefined.
  if (!(value > -2147483649.0 && value < 2147483648.0)) conversionError(text);
  return static_cast<int>(value);
}

std::string formatComponent(int value) {
  return streamed(value);
}
std::string formatComponent(float value) {
  return streamed(value);
}

}  // namespace VecDetail

}  // namespace Graphics
}  // namespace Shared
