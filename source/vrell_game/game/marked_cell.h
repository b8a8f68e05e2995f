// A map marker or a highlighted cell: the cell it marks, who placed it and its note.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Faction;

struct MarkedCell {
  // How long a marker made by a player or received from a peer stays, in world updates.
  static constexpr int defaultLife = 200;

  MarkedCell() = default;
  // The faction index is the faction's own, or -1 without a faction.
  MarkedCell(const Shared::Graphics::Vec2i &targetPos, const Faction *faction,
             const std::string &note, int playerIndex);
  MarkedCell(const Shared::Graphics::Vec2i &targetPos, int factionIndex, const std::string &note,
             int playerIndex)
      : targetPos(targetPos),
        factionIndex(factionIndex),
        playerIndex(playerIndex),
        note(note),
        aliveCount(defaultLife) {}

  Shared::Graphics::Vec2i targetPos;  // in map cells
  // Null for a marker that no faction placed.
  const Faction *faction = nullptr;
  int factionIndex = -1;
  // -1 for a marker that no player placed (a script's), shown to everybody.
  int playerIndex = -1;
  std::string note;
  // In world updates.
  int aliveCount = 0;
  // Times a shown marker flashes; 0 for none.
  int flashCount = 0;
};

// The removal of a marker.
struct UnMarkedCell {
  UnMarkedCell() = default;
  UnMarkedCell(const Shared::Graphics::Vec2i &targetPos, const Faction *faction, int factionIndex)
      : targetPos(targetPos), faction(faction), factionIndex(factionIndex) {}

  Shared::Graphics::Vec2i targetPos;  // in map cells
  // Null when the removal came from a peer.
  const Faction *faction = nullptr;
  int factionIndex = -1;
};

}  // namespace Game
}  // namespace Vrell
