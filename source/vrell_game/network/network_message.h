// The base of every wire message. A message has no length prefix: it opens with its type byte
// and has a fixed size per kind (three kinds follow theirs with a counted list), so the receiver
// reads exactly that size once it has peeked at the type. The fields travel in one of two
// encodings, chosen for the whole process at start-up: raw (the record's bytes, integers
// little-endian) or packed (network_pack.h).
#pragma once

#include <cstddef>
#include <memory>

#include "network/network_types.h"

namespace Shared {
namespace Platform {
class Socket;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class NetworkMessage {
 public:
  virtual ~NetworkMessage() = default;

  // Reads the whole message; true when it arrived complete. A message that stops short on a
  // connection that is still open throws korvane_runtime_error ("Error receiving
  // NetworkMessage, dataReceived = n, dataSize = m"); on a closed one the result is false.
  virtual bool receive(Shared::Platform::Socket *socket) = 0;
  // Writes the whole message; a short send on an open connection throws.
  virtual void send(Shared::Platform::Socket *socket) = 0;

  // The raw size of the record (for the kinds that carry a list, of the record before it).
  virtual std::size_t getDataSize() const = 0;
  // The format of the record; "" for the kinds that carry a list and encode themselves.
  virtual const char *getPackedMessageFormat() const = 0;
  // The packed size of the record; 0 for the kinds that carry a list.
  virtual std::size_t getPackedSize() const = 0;
  // Fills the record from getPackedSize packed bytes; false when they are malformed.
  virtual bool unpackMessage(const unsigned char *buf) = 0;
  // The packed record in a buffer of getPackedSize + 1 bytes; none for the list kinds.
  virtual std::unique_ptr<unsigned char[]> packMessage() = 0;

  // The raw encoding, unless the process was started with "--enable-new-protocol". Both ends of
  // a connection must agree; nothing negotiates it.
  static bool useOldProtocol();

  // With the setting DebugNetworkPackets, prints the title and every byte on the console.
  static void dumpPacket(const char *title, const void *data, std::size_t dataSize);

 protected:
  // Reads dataSize bytes; true when all arrived (see receive above for the failures). With no
  // socket, false.
  bool receive(Shared::Platform::Socket *socket, void *data, std::size_t dataSize,
               bool tryReceiveUntilDataSizeMet);
  // Writes dataSize bytes; with no socket, nothing.
  void send(Shared::Platform::Socket *socket, const void *data, std::size_t dataSize);

  // The receive and send of a fixed-size kind whose record (laid out by getPackedMessageFormat)
  // is given: either encoding, the byte order, and every text terminated inside its field after
  // a receive whatever the peer sent. A packed record whose text lengths are not the ones every
  // sender writes fails as a message that stopped short.
  bool receiveRecord(Shared::Platform::Socket *socket, void *record);
  void sendRecord(Shared::Platform::Socket *socket, void *record);
  // unpackMessage and packMessage of such a record.
  bool unpackRecordMessage(const unsigned char *buf, void *record,
                           std::size_t *wellFormedBytes = nullptr) const;
  std::unique_ptr<unsigned char[]> packRecordMessage(const void *record) const;

  // What a receive that got received of expected bytes does: logs it, throws while the
  // connection is open, and returns false when it has closed.
  static bool failedReceive(Shared::Platform::Socket *socket, long long received,
                            long long expected);
};

}  // namespace Game
}  // namespace Vrell
