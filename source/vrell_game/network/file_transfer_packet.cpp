/*
 * Turns a file's name, size and checksum into a fixed-length packet and back, and decides which
 * file names may be served or created. Packing and reading take the fields in the same order, so a
 * change to one needs the same change in the other. Reading a name does not judge its path:
 * callers apply the name checks themselves.
 */
#include "network/file_transfer_packet.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/byte_reader.h"
#include "util/format.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

using Shared::Util::ByteReader;

namespace {

// Little-endian, whatever the host's byte order.
std::size_t putLittleEndian(TransferPacket &packet, std::size_t at, uint64_t value,
                            std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    packet[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return at + bytes;
}

// Calls visit for each component between separators, empty ones included; stops when visit says
// false, and then returns false.
template <typename Visit>
bool everyComponent(const std::string &name, Visit visit) {
  // "a//b" gives "a", "" and "b"; an empty name gives one empty component.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string component =
        name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!visit(component)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

TransferPacket packDescription(const FileInfo &info) {
  // The writes below are not bounds-checked, so this limit keeps them inside the packet: 1 + 2 +
  // 241 + 8 + 4 = 256 bytes.
  if (info.fileName.size() > maxTransferFileNameLength) {
    KORVANE_THROW(" file name too long for a transfer (%zu characters, at most %zu): [%s]",
                  info.fileName.size(), maxTransferFileNameLength, info.fileName.c_str());
  }
  TransferPacket packet{};
  packet[0] = transferDescriptionMarker;
  std::size_t at = putLittleEndian(packet, 1, info.fileName.size(), transferNameLengthBytes);
  for (const char c : info.fileName) packet[at++] = static_cast<uint8_t>(c);
  at = putLittleEndian(packet, at, info.fileSize, transferFileSizeBytes);
  putLittleEndian(packet, at, info.fileCRC, transferChecksumBytes);
  return packet;
}

TransferPacket packAcknowledgement() {
  TransferPacket packet{};
  packet[0] = transferAcknowledgementMarker;
  return packet;
}

std::optional<FileInfo> readDescription(const TransferPacket &packet) {
  if (packet[0] != transferDescriptionMarker) return std::nullopt;
  ByteReader reader(packet.data() + 1, packet.size() - 1, "file transfer description");
  const uint16_t nameLength = reader.u16();
  // The length comes from the peer; at most 241 leaves room for both numbers in the 255 bytes
  // after the marker.
  if (nameLength > maxTransferFileNameLength) return std::nullopt;
  FileInfo info;
  info.fileName.resize(nameLength);
  reader.read(info.fileName.data(), nameLength);
  info.fileSize = reader.u64();
  info.fileCRC = reader.u32();
  return info;
}

bool isAbsoluteOrClimbing(const std::string &name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  // Whole components are compared, so "a/../b" is caught while "a..b" passes.
  return !everyComponent(name, [](const std::string &component) { return component != ".."; });
}

bool isPlainRelativePath(const std::string &name) {
  // A name read by length can hold a NUL, where a C string would end early.
  if (name.find('\0') != std::string::npos) return false;
  return everyComponent(name, [](const std::string &component) {
    // A leading separator yields an empty first component, so absolute paths starting with one
    // fail here too.
    return !component.empty() && component != "." && component != "..";
  });
}

bool isServableRequest(const std::string &requested, const std::string &served) {
  return requested == served && !isAbsoluteOrClimbing(served);
}

}  // namespace Game
}  // namespace Vrell
