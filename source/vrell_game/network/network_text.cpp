/*
 * Picks the text of a key in a player's language, falling back to the English text it was given,
 * and compares the printf conversions of two format texts.
 */
#include "network/network_text.h"

#include <cctype>
#include <exception>
#include <vector>

#include "global/lang.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// Each entry runs from the percent sign through flags, width and length letters to the conversion
// letter: "%-5ld of %%" gives just "%-5ld", as a doubled percent sign takes no argument.
std::vector<std::string> conversionsOf(const std::string &format) {
  std::vector<std::string> conversions;
  for (std::size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at)) {
    std::size_t end = at + 1;
    while (end < format.size() && std::isalpha(static_cast<unsigned char>(format[end])) == 0 &&
           format[end] != '%') {
      ++end;
    }
    // Length modifiers are letters too: they belong to the conversion.
    while (end < format.size() && (format[end] == 'l' || format[end] == 'h')) ++end;
    if (end < format.size()) ++end;
    const std::string conversion = format.substr(at, end - at);
    if (conversion != "%%") conversions.push_back(conversion);
    at = end;
  }
  return conversions;
}

}  // namespace

std::string textInLanguage(const std::string &key, const std::string &english,
                           const std::string &language) {
  try {
    Lang &lang = Lang::getInstance();
    if (lang.lookupLanguageByName(language).second.empty()) return english;
    if (lang.hasString(key, language)) return lang.get(key, language);
  } catch (const std::exception &e) {
    // An error raised by the language lookup is only traced; the player then gets the English
    // text.
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s] for language [%s]\n", e.what(),
                  language.c_str());
  }
  return english;
}

bool sameConversions(const std::string &format, const std::string &english) {
  return conversionsOf(format) == conversionsOf(english);
}

}  // namespace Game
}  // namespace Vrell
