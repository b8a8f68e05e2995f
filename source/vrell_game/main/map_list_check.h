// The content check of every normal start. Content is chosen by name, and a tileset or tech tree
// installed both in the game's data folders and in the user-data folders is ambiguous: the user's
// copy is renamed to a free "<name>_custom" name, so that both stay playable. Maps that fail to
// load are listed; a start without any map, tileset or tech tree cannot go on.
#pragma once

namespace Vrell {
namespace Game {

// Checks the map, tileset and tech-tree folders of the settings and shows one message with what
// it found and did. Throws korvane_runtime_error "No maps were found!", "No tilesets were found!"
// or "No tech-trees were found!". A rename that fails is reported in the message and leaves the
// content as it was.
void checkMapList();

}  // namespace Game
}  // namespace Vrell
