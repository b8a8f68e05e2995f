/*
 * Encodes, sends and decodes a frame's commands as a header followed by an array of records.
 * addCommand grows the array and keeps header.commandCount in step; send writes the header first,
 * because receive learns from its count how many record bytes to read next. The members stay in
 * the host's byte order between calls: sending converts copies, receiving converts what has
 * arrived. The encode and decode methods work on plain buffers without a socket, and decodeHeader
 * has to run before decodeCommands.
 */
#include "network/network_message_command_list.h"

#include <cstring>
#include <functional>
#include <utility>

#include "network/network_pack.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

static_assert(NetworkMessageCommandList::headerSize ==
              rawSizeOfFormat(NetworkFormat::commandListHeader));
// The records go out raw straight from their array: the array holds them without gaps.
static_assert(sizeof(NetworkCommand[2]) == 2 * rawSizeOfFormat(NetworkFormat::networkCommand));

namespace {

constexpr std::size_t packedHeaderSize = packedSizeOfFormat(NetworkFormat::commandListHeader);
constexpr std::size_t packedCommandSize = packedSizeOfFormat(NetworkFormat::networkCommand);

// Empties the list unless the receive finished, whether it returned or threw.
class PartialListGuard {
 public:
  explicit PartialListGuard(std::function<void()> clear) : clear(std::move(clear)) {}
  // clear runs inside a destructor, possibly while an exception is unwinding, so it must not
  // throw.
  ~PartialListGuard() {
    if (!done) clear();
  }
  void finish() { done = true; }

 private:
  std::function<void()> clear;
  bool done = false;
};

}  // namespace

NetworkMessageCommandList::NetworkMessageCommandList(int32_t frameCount) {
  header.messageType = nmtCommandList;
  header.commandCount = 0;
  header.frameCount = frameCount;
}

bool NetworkMessageCommandList::addCommand(const NetworkCommand *networkCommand) {
  // The 65535th command still fits; one more would wrap the 16-bit count to 0 while the array held
  // 65536.
  if (commands.size() >= maxCommandCount) return false;
  commands.push_back(*networkCommand);
  header.commandCount = static_cast<uint16_t>(commands.size());
  return true;
}

std::size_t NetworkMessageCommandList::getPackedSizeHeader() {
  return packedHeaderSize;
}

// Three commands give 3 x 32 = 96 bytes. Raw transfers use this size too, which holds because a
// record takes 32 bytes in either encoding.
std::size_t NetworkMessageCommandList::getPackedSizeDetail(int count) {
  return count > 0 ? static_cast<std::size_t>(count) * packedCommandSize : 0;
}

// Swapping bytes is its own inverse, so the same calls convert in either direction; the receiving
// side uses them from wire to host.
void NetworkMessageCommandList::headerToEndian() {
  header.messageType = Shared::Util::toCommonEndian(header.messageType);
  header.commandCount = Shared::Util::toCommonEndian(header.commandCount);
  header.frameCount = Shared::Util::toCommonEndian(header.frameCount);
}

void NetworkMessageCommandList::clearCommands() {
  commands.clear();
  header.commandCount = 0;
}

void NetworkMessageCommandList::encodeHeader(unsigned char *out, bool packed) const {
  if (packed) {
    packRecord(out, NetworkFormat::commandListHeader, &header);
    return;
  }
  // Works on a copy, as the member has to stay in the host's order. The type is a single byte and
  // needs no swap.
  NetworkMessageCommandListHeader wire = header;
  wire.commandCount = Shared::Util::toCommonEndian(wire.commandCount);
  wire.frameCount = Shared::Util::toCommonEndian(wire.frameCount);
  std::memcpy(out, &wire, headerSize);
}

void NetworkMessageCommandList::encodeCommands(unsigned char *out, bool packed) const {
  if (!packed && !Shared::Util::isBigEndianHost()) {
    // The host's order is the wire's: the records are their own bytes.
    if (!commands.empty()) std::memcpy(out, commands.data(), commands.size() * commandSize);
    return;
  }
  for (const NetworkCommand &command : commands) {
    if (packed) {
      packRecord(out, NetworkFormat::networkCommand, &command);
    } else {
      NetworkCommand wire = command;
      wire.toEndian();
      std::memcpy(out, &wire, commandSize);
    }
    out += commandSize;
  }
}

void NetworkMessageCommandList::decodeHeader(const unsigned char *in, bool packed) {
  if (packed) {
    unpackRecord(in, packedHeaderSize, NetworkFormat::commandListHeader, &header);
  } else {
    std::memcpy(&header, in, headerSize);
    headerToEndian();
  }
  commands.clear();
}

void NetworkMessageCommandList::decodeCommands(const unsigned char *in, bool packed) {
  // The count comes from the header, so decodeHeader must have run first and the input must hold
  // 32 bytes for each command counted.
  commands.resize(header.commandCount);
  if (!packed && !Shared::Util::isBigEndianHost()) {
    if (!commands.empty()) std::memcpy(commands.data(), in, commands.size() * commandSize);
    return;
  }
  for (NetworkCommand &command : commands) {
    if (packed) {
      unpackRecord(in, packedCommandSize, NetworkFormat::networkCommand, &command);
    } else {
      std::memcpy(&command, in, commandSize);
      command.fromEndian();
    }
    in += commandSize;
  }
}

void NetworkMessageCommandList::logCommands(const char *verb) const {
  // Tested before the loop, so that toString is not run for each command while network debugging
  // is off.
  if (!SystemFlags::isEnabled(SystemFlags::debugNetwork)) return;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "index = %d, %s networkCommand [%s]",
                             static_cast<int>(i), verb, commands[i].toString().c_str());
  }
}

bool NetworkMessageCommandList::receive(Shared::Platform::Socket *socket) {
  const bool packed = !useOldProtocol();
  // If a header counts 3 and the connection closes after the first record, the early return below
  // runs the guard, and the list ends with a count of 0 instead of 3 partly filled commands.
  PartialListGuard guard([this] { clearCommands(); });
  bool headerReceived = false;
  if (packed) {
    // Zero-filled, so that decoding the header after a receive that returned false reads defined
    // bytes.
    unsigned char buffer[packedHeaderSize + 1] = {};
    headerReceived = NetworkMessage::receive(socket, buffer, packedHeaderSize, true);
    decodeHeader(buffer, true);
  } else {
    headerReceived = NetworkMessage::receive(socket, &header, headerSize, true);
    headerToEndian();
    commands.clear();
  }
  // Reached with false when there is no socket or it has closed; a short read on an open one has
  // already thrown. The guard empties the list on the way out.
  if (!headerReceived) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "ERROR header not received as expected");
    SystemFlags::handleDebug(SystemFlags::debugError, "ERROR header not received as expected");
    return false;
  }
  const std::size_t count = header.commandCount;
  if (count > 0) {
    // At most 65535 x 32 = 2097120 bytes, as the count has 16 bits, so the conversion to int loses
    // nothing.
    const std::size_t size = getPackedSizeDetail(static_cast<int>(count));
    if (packed) {
      std::vector<unsigned char> buffer(size);
      if (!NetworkMessage::receive(socket, buffer.data(), size, true)) return false;
      decodeCommands(buffer.data(), true);
    } else {
      commands.resize(count);
      if (!NetworkMessage::receive(socket, commands.data(), size, true)) return false;
      if (Shared::Util::isBigEndianHost()) {
        for (NetworkCommand &command : commands) command.fromEndian();
      }
    }
  }
  guard.finish();
  logCommands("received");
  return true;
}

void NetworkMessageCommandList::send(Shared::Platform::Socket *socket) {
  const bool packed = !useOldProtocol();
  unsigned char headerBytes[packedHeaderSize + 1];
  encodeHeader(headerBytes, packed);
  NetworkMessage::send(socket, headerBytes, headerSize);
  // An empty list ends with its header. The receiver reads nothing more at a count of 0, so
  // nothing more may be written.
  if (!commands.empty()) {
    const std::size_t size = getPackedSizeDetail(getCommandCount());
    if (packed || Shared::Util::isBigEndianHost()) {
      std::vector<unsigned char> buffer(size);
      encodeCommands(buffer.data(), packed);
      NetworkMessage::send(socket, buffer.data(), size);
    } else {
      // The host's order is the wire's: the records go out as they lie.
      NetworkMessage::send(socket, commands.data(), size);
    }
  }
  logCommands("sent");
}

}  // namespace Game
}  // namespace Vrell
