// A fixed-size message kind: one packed record laid out by its format, received and sent by the
// base's record steps in either encoding. A kind derives from it with its record and format and
// adds its constructors and getters.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "network/network_message.h"
#include "network/network_types.h"

namespace Vrell {
namespace Game {

// What an empty message made for receiving holds as its type until a receive fills it.
inline constexpr int8_t emptyMessageType = static_cast<int8_t>(255);

// With the network debug log on, logs "WARNING / ERROR - text [...] length = n, max = m" for a
// text that its field will cut.
void warnIfTextCut(const std::string &text, std::size_t maxLength);

template <typename Record>
class NetworkMessageRecord : public NetworkMessage {
 public:
  bool receive(Shared::Platform::Socket *socket) override { return receiveRecord(socket, &data); }
  void send(Shared::Platform::Socket *socket) override { sendRecord(socket, &data); }

  std::size_t getDataSize() const override { return sizeof(Record); }
  const char *getPackedMessageFormat() const override { return format; }
  std::size_t getPackedSize() const override { return packedSizeOfFormat(format); }
  bool unpackMessage(const unsigned char *buf) override { return unpackRecordMessage(buf, &data); }
  std::unique_ptr<unsigned char[]> packMessage() override { return packRecordMessage(&data); }

  int8_t getMessageType() const { return data.messageType; }

 protected:
  NetworkMessageRecord(const char *format, int8_t messageType) : format(format) {
    data.messageType = messageType;
  }

  Record data = {};

 private:
  const char *format;
};

}  // namespace Game
}  // namespace Vrell
