/*
 * Fills the records of the cell messages; sending and receiving come from NetworkMessageRecord.
 * The removal and the flash differ in the format and type byte that their constructors hand to
 * NetworkMessageCell.
 */
#include "network/network_message_cell.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;

// The packed structs must be as long as their formats: 1 + 2 + 2 + 1 + 1 + 500 = 507 bytes for a
// note, 1 + 2 + 2 + 1 = 6 for the other two.
static_assert(sizeof(NetworkMessageMarkCellRecord) == rawSizeOfFormat(NetworkFormat::markCell));
static_assert(sizeof(NetworkMessageCellRecord) == rawSizeOfFormat(NetworkFormat::unMarkCell));
static_assert(sizeof(NetworkMessageCellRecord) == rawSizeOfFormat(NetworkFormat::highlightCell));

NetworkMessageMarkCell::NetworkMessageMarkCell()
    : NetworkMessageRecord(NetworkFormat::markCell, nmtMarkCell) {
  data.factionIndex = -1;
  data.playerIndex = -1;
}

NetworkMessageMarkCell::NetworkMessageMarkCell(Vec2i target, int factionIndex,
                                               const std::string &text, int playerIndex)
    : NetworkMessageRecord(NetworkFormat::markCell, nmtMarkCell) {
  warnIfTextCut(text, maxTextLength);
  // Narrowed to the wire's widths: cell coordinates have to fit in -32768 to 32767, the two
  // indexes in -128 to 127.
  data.targetX = static_cast<int16_t>(target.x);
  data.targetY = static_cast<int16_t>(target.y);
  data.factionIndex = static_cast<int8_t>(factionIndex);
  data.playerIndex = static_cast<int8_t>(playerIndex);
  setTextField(data.text, text);
}

NetworkMessageCell::NetworkMessageCell(const char *format, int8_t messageType, Vec2i target,
                                       int factionIndex)
    : NetworkMessageRecord(format, messageType) {
  data.targetX = static_cast<int16_t>(target.x);
  data.targetY = static_cast<int16_t>(target.y);
  data.factionIndex = static_cast<int8_t>(factionIndex);
}

NetworkMessageUnMarkCell::NetworkMessageUnMarkCell(Vec2i target, int factionIndex)
    : NetworkMessageCell(NetworkFormat::unMarkCell, nmtUnMarkCell, target, factionIndex) {}

NetworkMessageHighlightCell::NetworkMessageHighlightCell(Vec2i target, int factionIndex)
    : NetworkMessageCell(NetworkFormat::highlightCell, nmtHighlightCell, target, factionIndex) {}

}  // namespace Game
}  // namespace Vrell
