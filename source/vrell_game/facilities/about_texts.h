// The texts of the about screen, asked for by index: one label per text. An index outside a
// table gives an empty text.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

// 0: the game and engine versions; 1: the build date and revision; 2: the ownership notice.
std::string getAboutText(int index);
// 0: the web site; 1: where problems are reported; 2: the chat channel; empty where there is
// none.
std::string getAboutContactText(int index);

// The people who made the game, rows 0 to 8: a display name and a role translated into the
// current language.
std::string getTeamMemberName(int index);
std::string getTeamMemberRole(int index);

}  // namespace Game
}  // namespace Vrell
