// The orders of one world frame between the peers of a running match: a 7-byte header (type,
// count, frame) and as many 32-byte command records as it counts, 7 + 32 x n bytes in either
// encoding. It goes out in at most two socket writes, the records of the raw encoding straight
// from their array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/network_command.h"
#include "network/network_message.h"

namespace Vrell {
namespace Game {

#pragma pack(push, 1)
struct NetworkMessageCommandListHeader {
  int8_t messageType;
  uint16_t commandCount;
  int32_t frameCount;
};
#pragma pack(pop)

class NetworkMessageCommandList : public NetworkMessage {
 public:
  static constexpr std::size_t headerSize = sizeof(NetworkMessageCommandListHeader);
  static constexpr std::size_t commandSize = sizeof(NetworkCommand);
  // The header counts the records in 16 bits.
  static constexpr std::size_t maxCommandCount = UINT16_MAX;

  explicit NetworkMessageCommandList(int32_t frameCount = -1);

  // Appends a copy of the record; false, and nothing appended, once the list holds as many as
  // its count can tell. Callers stop adding then.
  bool addCommand(const NetworkCommand *networkCommand);

  int8_t getMessageType() const { return header.messageType; }
  int getCommandCount() const { return header.commandCount; }
  int getFrameCount() const { return header.frameCount; }
  // The record at 0 to getCommandCount() - 1.
  const NetworkCommand *getCommand(int index) const { return &commands.at(index); }

  // A list that does not arrive whole leaves none behind: the count is 0 afterwards.
  bool receive(Shared::Platform::Socket *socket) override;
  void send(Shared::Platform::Socket *socket) override;

  std::size_t getDataSize() const override { return headerSize; }
  // The list encodes itself in its two pieces, header and records.
  const char *getPackedMessageFormat() const override { return ""; }
  std::size_t getPackedSize() const override { return 0; }
  bool unpackMessage(const unsigned char *) override { return true; }
  std::unique_ptr<unsigned char[]> packMessage() override { return nullptr; }

  // The wire bytes of the two pieces in either encoding: the header's headerSize, and
  // getPackedSizeDetail(getCommandCount()) for the records.
  static std::size_t getPackedSizeHeader();
  static std::size_t getPackedSizeDetail(int count);
  void encodeHeader(unsigned char *out, bool packed) const;
  void encodeCommands(unsigned char *out, bool packed) const;
  // The header from its bytes; the records are emptied to match a count of 0 until
  // decodeCommands reads the ones the header counts from theirs.
  void decodeHeader(const unsigned char *in, bool packed);
  void decodeCommands(const unsigned char *in, bool packed);

 private:
  void headerToEndian();
  void clearCommands();
  void logCommands(const char *verb) const;

  NetworkMessageCommandListHeader header;
  // Always as many as header.commandCount.
  std::vector<NetworkCommand> commands;
};

}  // namespace Game
}  // namespace Vrell
