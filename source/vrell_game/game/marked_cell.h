// A map marker or a highlighted cell: the cell it marks, who placed it and its note.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class Faction;

struct MarkedCell {
  // How long a highlight lives when it is made, in match updates.
  static constexpr int defaultLife = 200;

  MarkedCell() = default;
  // The faction index stays -1: it is set only for what travels over the network, so that
  // local highlights never replace each other.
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
  // Remaining life of a highlight, in match updates.
  int aliveCount = defaultLife;

  std::string getNote() const { return note; }
  void setNote(const std::string &value) { note = value; }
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
