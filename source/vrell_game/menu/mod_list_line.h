// The master server's mod lists: one "|"-separated line an entry, read by the client lobby and
// the mod centre alike. Only the text is read here; the local checksum reads the user's folders
// and stays with the screens.
#pragma once

#include <optional>
#include <string>

#include "menu/mod_info.h"

namespace Vrell {
namespace Game {

// One line of the kind's list into a record without its local checksum; nothing for a line with
// too few fields or a name that is not one plain folder name (it becomes a path and a download
// item). Tilesets and scenarios have no count field; any other kind reads as a tech tree's.
std::optional<ModInfo> parseModListLine(ModKind kind, const std::string &line);

// As parseModListLine, and the checksum must be a decimal 32-bit number, which the mod centre's
// install check parses.
std::optional<ModInfo> parseCatalogueLine(ModKind kind, const std::string &line);

}  // namespace Game
}  // namespace Vrell
