// The saved game that "--load-saved-game" names on the command line.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

// Piece 1 of the first "--load-saved-game=" argument, "" without one (the last saved game is
// meant). A name that is no file is tried as "saved/" + name below userDataRoot (the writable
// data folder, else "UserData_Root", ending in "/"; "" for none). A name found nowhere is printed
// framed and thrown as korvane_runtime_error.
std::string savedGameFileOption(int argc, char **argv, const std::string &userDataRoot);

}  // namespace Game
}  // namespace Vrell
