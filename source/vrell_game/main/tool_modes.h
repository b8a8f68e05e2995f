// The checksum and listing modes of the command line: they print the checksum of a tileset,
// tech tree, scenario, map or folder, or the content found in the data and user-data folders, and
// end the program before the shell or any window exists.
#pragma once

#include <optional>

namespace Vrell {
namespace Game {

class Config;

// Runs the first of "--show-map-crc", "--show-tileset-crc", "--show-techtree-crc",
// "--show-scenario-crc", "--show-path-crc", "--list-maps", "--list-techtrees",
// "--list-scenarios", "--list-tilesets" and "--list-tutorials" that the arguments hold and gives
// the exit status the program ends with; nothing when none is present. "--list-techtrees" with a
// value other than "showfactions" throws korvane_runtime_error
// "unknown command for techtreelist [<value>]".
std::optional<int> runContentToolMode(int argc, char **argv, const Config &config);

}  // namespace Game
}  // namespace Vrell
