// What the translation download reads from the replies of the translation-hosting service: the
// name of a language set from its description, and the text of one translation file. Only three
// JSON text markers are relied on; the rest of a reply is the service's own.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

// The language name that a description reply gives for the language code: the first
// '"name": "' after the first '"code": "<code>"', up to the next double quote, cleaned as
// cleanTranslationLanguageName does. Empty when either marker is missing.
std::string findTranslationLanguageName(const std::string &reply, const std::string &code);

// Without ',', '\', '/', '?', ':', '@', '!' and '*', trimmed of spaces, each inner space '-'.
std::string cleanTranslationLanguageName(const std::string &name);

// The JSON text that follows the first '"content": "' of a file reply, decoded to UTF-8 (a "\n"
// escape becomes a line break, an escaped backslash one backslash, so "\\n" stays the two
// characters backslash and n), then its HTML character references decoded. False, with text
// untouched, when the reply holds no content marker.
bool extractTranslationContent(const std::string &reply, std::string &text);

// A JSON string's body from start up to its closing quote (or the end of the text), decoded.
// Unknown escapes stay as they stand; a lone surrogate becomes U+FFFD.
std::string decodeJsonStringBody(const std::string &text, std::size_t start);

}  // namespace Game
}  // namespace Vrell
