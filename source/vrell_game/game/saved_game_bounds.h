// Saved games arrive from outside (a host's join save, a file a player was given), and the XML
// tree of a document costs far more memory than its text: an element written as "<J/>" takes
// four bytes on disk and a node of its own in memory. A saved game is therefore measured before
// its document is built, and one that no real match could have written is refused.
#pragma once

#include <cstdint>
#include <string>

namespace Vrell {
namespace Game {

// A twenty-minute match of eight players saves about 4 MB, at some 120 bytes an element some
// 35,000 elements; a save sixteen times as long, with twenty-eight times as many elements, is
// within these bounds. At about 180 bytes of tree per element the element bound also caps the
// document near 180 MB.
constexpr int64_t maxSavedGameBytes = 64 * 1024 * 1024;
constexpr int64_t maxSavedGameElements = 1000000;

// Throws korvane_runtime_error naming the file and the bound it passes, before anything of the
// document is built: "Saved game is too large to load: <file> (<n> bytes, at most <m>)" or "Saved
// game has too many elements to load: <file> (more than <m>)". A file that cannot be read is left
// to the document's own load, which names it.
void checkSavedGameBounds(const std::string &path, int64_t maxBytes = maxSavedGameBytes,
                          int64_t maxElements = maxSavedGameElements);

}  // namespace Game
}  // namespace Vrell
