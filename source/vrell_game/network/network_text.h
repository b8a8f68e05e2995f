// Texts that the host sends its players in each player's own language.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

// The translation of key in the language, or the English text. A language is looked up only
// when it is installed: a client names it, and the name would otherwise become a file path.
std::string textInLanguage(const std::string &key, const std::string &english,
                           const std::string &language);

// Whether the two format texts hold the same conversions in the same order. A translation is
// formatted only when it matches its English text, so that a translation file cannot make the
// formatting read arguments that were never passed.
bool sameConversions(const std::string &format, const std::string &english);

}  // namespace Game
}  // namespace Vrell
