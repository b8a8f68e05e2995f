// The match's 2D pass over the 3D view, in the order in which its parts cover one another.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class Game;
class Renderer;

// The HUD image (unless hidden or in photo mode), the command panel, the minimap (not in photo
// mode), the map markers and their notes, the selection box, the highlighted cells, the match's
// message boxes with the scenario's text, the frame of a playing video, the match's popup menus
// and the shell's message box, the chat line, the debug text while the debug display is on, the
// unit titles at the unit-detail debug level, the network status, then, outside photo mode, the
// clock, the resource bar and the console; the 2D cursor last.
void renderGame2dPass(Renderer &renderer, Game &game);

}  // namespace Game
}  // namespace Vrell
