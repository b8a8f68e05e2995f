// The match's 2D pass over the 3D view, in the order in which its parts cover one another.
#pragma once

namespace Vrell {
namespace Game {

class Game;
class Renderer;

// The HUD image (unless hidden or in photo mode), the command panel, the minimap (not in photo
// mode), the map markers and their notes, the selection box, the highlighted cells, the chat
// line, the unit titles at the unit-detail debug level, the network status, then, outside photo
// mode, the clock, the resource bar and the console; the 2D cursor last. The message boxes,
// popup menus, video frame and debug text between them belong to the match's own drawing.
void renderGame2dPass(Renderer &renderer, const Game &game);

}  // namespace Game
}  // namespace Vrell
