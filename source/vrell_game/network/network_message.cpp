/*
 * Moves message bytes over a socket and gives a short transfer one of two outcomes: an exception
 * while the connection is open, a quiet end once it has closed. receiveRecord and sendRecord sit
 * on top of the raw receive and send and pick the encoding through useOldProtocol. In the raw
 * encoding the record itself is the buffer and is converted in place; in the packed one a
 * temporary buffer lies between the record and the socket.
 */
#include "network/network_message.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "global/config.h"
#include "global/process_state.h"
#include "network/network_pack.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/format.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Socket;
using Shared::Util::SystemFlags;

namespace {

// The socket layer counts bytes in an int; no message comes near that.
int socketSize(std::size_t dataSize) {
  // Throws before any byte has moved; with a 32-bit int, 2147483647 bytes still pass and
  // 2147483648 do not.
  if (dataSize > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "A network message of %zu bytes is larger than a socket transfer", dataSize));
  }
  return static_cast<int>(dataSize);
}

}  // namespace

bool NetworkMessage::useOldProtocol() {
  return ProcessSwitches::useOldProtocol;
}

void NetworkMessage::dumpPacket(const char *title, const void *data, std::size_t dataSize) {
  if (!Config::getInstance().getBool("DebugNetworkPackets", "false")) return;
  // Read as signed, a byte of FF at index 0 prints as "0[FFFFFFFF][-1]": widening to int extends
  // the sign, and %X then shows all 32 bits.
  const auto *bytes = static_cast<const signed char *>(data);
  std::printf("%s", title);
  for (std::size_t i = 0; i < dataSize; ++i) {
    const int value = bytes[i];
    std::printf("%u[%X][%d] ", static_cast<unsigned int>(i), static_cast<unsigned int>(value),
                value);
    if (i % 10 == 0) std::printf("\n");
  }
  std::printf("\n== END ==\n");
}

bool NetworkMessage::failedReceive(Socket *socket, long long received, long long expected) {
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             "WARNING, dataReceived = %lld dataSize = %lld", received, expected);
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("WARNING, dataReceived = %lld dataSize = %lld\n", received, expected);
  }
  // The logging comes before this test, so that the shortfall is recorded for the throw and for
  // the false result alike.
  if (socket != nullptr && socket->isSocketValid()) {
    throw korvane_runtime_error(
        "Error receiving NetworkMessage, dataReceived = " + std::to_string(received) +
        ", dataSize = " + std::to_string(expected));
  }
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "socket has been disconnected");
  }
  return false;
}

bool NetworkMessage::receive(Socket *socket, void *data, std::size_t dataSize,
                             bool tryReceiveUntilDataSizeMet) {
  if (socket == nullptr) return false;
  const int expected = socketSize(dataSize);
  const int received = socket->receive(data, expected, tryReceiveUntilDataSizeMet);
  // Any count but the exact one, a negative one included, goes to failedReceive; the dump shows
  // complete messages only.
  if (received == expected) {
    dumpPacket("\nINCOMING PACKET:\n", data, dataSize);
    return true;
  }
  return failedReceive(socket, received, expected);
}

void NetworkMessage::send(Socket *socket, const void *data, std::size_t dataSize) {
  if (socket == nullptr) return;
  const int expected = socketSize(dataSize);
  // Dumped before the write, so the console also shows a message whose send then fails.
  dumpPacket("\nOUTGOING PACKET:\n", data, dataSize);
  const int sent = socket->send(data, expected);
  if (sent >= expected) return;
  if (socket->isSocketValid()) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "Error sending NetworkMessage, sendResult = %d, dataSize = %d", sent, expected));
  }
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "socket has been disconnected");
  }
}

bool NetworkMessage::unpackRecordMessage(const unsigned char *buf, void *record,
                                         std::size_t *wellFormedBytes) const {
  return unpackRecord(buf, getPackedSize(), getPackedMessageFormat(), record, wellFormedBytes);
}

std::unique_ptr<unsigned char[]> NetworkMessage::packRecordMessage(const void *record) const {
  auto buffer = std::make_unique<unsigned char[]>(getPackedSize() + 1);
  packRecord(buffer.get(), getPackedMessageFormat(), record);
  return buffer;
}

bool NetworkMessage::receiveRecord(Socket *socket, void *record) {
  const char *format = getPackedMessageFormat();
  bool result = false;
  if (useOldProtocol()) {
    result = receive(socket, record, getDataSize(), true);
    // Packing and unpacking read and write the host's own order; only the raw bytes are in the
    // wire's.
    recordToCommonEndian(format, record);
  } else {
    const std::size_t packedSize = getPackedSize();
    // make_unique zeroes the buffer, so unpacking after a short receive reads zeros past the bytes
    // that arrived, not indeterminate memory.
    auto buffer = std::make_unique<unsigned char[]>(packedSize + 1);
    result = receive(socket, buffer.get(), packedSize, true);
    // A record that stopped short is unpacked too: the caller sees only the false result.
    std::size_t wellFormedBytes = 0;
    // Testing result keeps a short receive from being reported twice. Here all bytes came but
    // their contents are malformed: failedReceive is given the well-formed part as the received
    // count, and throws or returns false by the state of the socket.
    if (!unpackRecordMessage(buffer.get(), record, &wellFormedBytes) && result) {
      result = failedReceive(socket, static_cast<long long>(wellFormedBytes),
                             static_cast<long long>(packedSize));
    }
  }
  // Also done when the result is false, so the texts of an incomplete record still end inside
  // their fields.
  terminateRecordTexts(format, record);
  return result;
}

void NetworkMessage::sendRecord(Socket *socket, void *record) {
  if (!useOldProtocol()) {
    const std::unique_ptr<unsigned char[]> buffer = packRecordMessage(record);
    send(socket, buffer.get(), getPackedSize());
    return;
  }
  const char *format = getPackedMessageFormat();
  recordToCommonEndian(format, record);
  try {
    send(socket, record, getDataSize());
  } catch (...) {
    // A short send on an open connection throws. Converting a second time undoes the first, so the
    // caller's record is not left in wire order when the exception leaves.
    recordToCommonEndian(format, record);
    throw;
  }
  // The record stays the sender's: back to the host's order for its next use.
  recordToCommonEndian(format, record);
}

}  // namespace Game
}  // namespace Vrell
