// Cell markers of a running match: a note on a map cell, its removal, and a brief flash of a
// cell for the other players. Clients send them to the host, which passes them on to everybody.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/vec.h"
#include "network/network_message_record.h"

namespace Vrell {
namespace Game {

#pragma pack(push, 1)
struct NetworkMessageMarkCellRecord {
  int8_t messageType;
  // In map cells.
  int16_t targetX;
  int16_t targetY;
  int8_t factionIndex;
  int8_t playerIndex;
  char text[500];
};
// The removal and the flash share one layout.
struct NetworkMessageCellRecord {
  int8_t messageType;
  int16_t targetX;
  int16_t targetY;
  int8_t factionIndex;
};
#pragma pack(pop)

class NetworkMessageMarkCell : public NetworkMessageRecord<NetworkMessageMarkCellRecord> {
 public:
  static constexpr std::size_t maxTextLength = sizeof(NetworkMessageMarkCellRecord::text) - 1;

  NetworkMessageMarkCell();
  // A longer note is cut to maxTextLength characters (with a warning in the network debug log).
  NetworkMessageMarkCell(Shared::Graphics::Vec2i target, int factionIndex, const std::string &text,
                         int playerIndex);

  Shared::Graphics::Vec2i getTarget() const { return {data.targetX, data.targetY}; }
  int getFactionIndex() const { return data.factionIndex; }
  int getPlayerIndex() const { return data.playerIndex; }
  std::string getText() const { return getTextField(data.text); }
};

// Type 17 (nmtUnMarkCell) or 18 (nmtHighlightCell), by the kind's constructor.
class NetworkMessageCell : public NetworkMessageRecord<NetworkMessageCellRecord> {
 public:
  Shared::Graphics::Vec2i getTarget() const { return {data.targetX, data.targetY}; }
  int getFactionIndex() const { return data.factionIndex; }

 protected:
  NetworkMessageCell(const char *format, int8_t messageType, Shared::Graphics::Vec2i target,
                     int factionIndex);
};

class NetworkMessageUnMarkCell : public NetworkMessageCell {
 public:
  NetworkMessageUnMarkCell() : NetworkMessageUnMarkCell({0, 0}, -1) {}
  NetworkMessageUnMarkCell(Shared::Graphics::Vec2i target, int factionIndex);
};

class NetworkMessageHighlightCell : public NetworkMessageCell {
 public:
  NetworkMessageHighlightCell() : NetworkMessageHighlightCell({0, 0}, -1) {}
  NetworkMessageHighlightCell(Shared::Graphics::Vec2i target, int factionIndex);
};

}  // namespace Game
}  // namespace Vrell
