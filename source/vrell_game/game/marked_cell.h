// A map marker or a highlighted cell: the cell it marks, who placed it and its note.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Faction;

struct MarkedCell {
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

}  // namespace Game
}  // namespace Vrell
