// The packets of a content file transfer between a host and a client on the transfer port. They
// have no framing of their own: every packet has a fixed length that both sides know, so a side
// reads exactly that many bytes. Only the host's sending thread and a client's receiving thread
// read them, but either may meet a stranger on the port, so every packet is read with bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Vrell {
namespace Game {

// Descriptions and acknowledgements share one length.
constexpr std::size_t transferPacketSize = 256;
// The file flows in blocks of this size, each answered by an acknowledgement, then one remainder.
constexpr std::size_t transferBlockSize = 512;
constexpr uint8_t transferDescriptionMarker = 0x20;
constexpr uint8_t transferAcknowledgementMarker = 0x47;

// A description carries the name's length (16 bits), the name, the size (64 bits) and the
// checksum (32 bits), little-endian, in the bytes after the marker; a name must leave room for
// the two numbers.
constexpr std::size_t transferNameLengthBytes = 2;
constexpr std::size_t transferFileSizeBytes = 8;
constexpr std::size_t transferChecksumBytes = 4;
constexpr std::size_t maxTransferFileNameLength = transferPacketSize - 1 - transferNameLengthBytes -
                                                  transferFileSizeBytes - transferChecksumBytes;
static_assert(maxTransferFileNameLength == 241);

using TransferPacket = std::array<uint8_t, transferPacketSize>;

// What a description says of a file: its relative content path, its size in bytes and its
// checksum (that of a Shared::Util::Checksum holding only the file). A client asking for a file
// sends size and checksum 0.
struct FileInfo {
  std::string fileName;
  uint64_t fileSize = 0;
  uint32_t fileCRC = 0;

  bool operator==(const FileInfo &) const = default;
};

// Raises korvane_runtime_error for a name longer than maxTransferFileNameLength.
TransferPacket packDescription(const FileInfo &info);
TransferPacket packAcknowledgement();

// The file description in a packet; none when the packet is no description or its name does not
// fit. Bytes after the checksum are not read.
std::optional<FileInfo> readDescription(const TransferPacket &packet);

// Whether a name reaches outside the folder it is read against: an absolute path, or one with a
// ".." component ('/' and '\' both separate components).
bool isAbsoluteOrClimbing(const std::string &name);
// A relative path of plain components only: none empty, "." or "..", and no NUL. Only such a
// name may become a file that a client creates.
bool isPlainRelativePath(const std::string &name);
// Whether the host serves the file a client's description asks for: the one it was told to send,
// and only when that name stays inside the host's content.
bool isServableRequest(const std::string &requested, const std::string &served);

}  // namespace Game
}  // namespace Vrell
