/*
 * Defines the constructor for a marker placed by a faction: it keeps the pointer as given, so the
 * faction must outlive it.
 */
#include "game/marked_cell.h"

#include "type_instances/faction.h"

namespace Vrell {
namespace Game {

MarkedCell::MarkedCell(const Shared::Graphics::Vec2i &targetPos, const Faction *faction,
                       const std::string &note, int playerIndex)
    : targetPos(targetPos),
      faction(faction),
      factionIndex(-1),
      playerIndex(playerIndex),
      note(note),
      aliveCount(defaultLife) {}

}  // namespace Game
}  // namespace Vrell
