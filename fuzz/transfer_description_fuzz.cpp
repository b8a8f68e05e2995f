// The file description of a content transfer on hostile bytes, as both sides read it: a host's
// sender reads a client's request, a client's receiver reads the host's offer. The input fills the
// fixed-length packet from its start (what is missing stays zero). A description read back must
// pack to the very bytes it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "network/file_transfer_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  using namespace Vrell::Game;
  TransferPacket packet{};
  std::memcpy(packet.data(), data, std::min(size, packet.size()));

  const std::optional<FileInfo> info = readDescription(packet);
  if (!info) return 0;
  // The sender serves only the file it was started for, and only inside its content.
  const bool served = isServableRequest(info->fileName, "maps/served.kvq");
  if (served && info->fileName != "maps/served.kvq") {
    KorvaneFuzz::finding("a request for another file was served");
  }
  // The receiver writes only a plain relative name.
  if (isPlainRelativePath(info->fileName) && isAbsoluteOrClimbing(info->fileName)) {
    KorvaneFuzz::finding("a plain relative name reaches outside its folder");
  }

  const TransferPacket again = packDescription(*info);
  const std::size_t used = 1 + transferNameLengthBytes + info->fileName.size() +
                           transferFileSizeBytes + transferChecksumBytes;
  if (!std::equal(again.begin(), again.begin() + used, packet.begin())) {
    KorvaneFuzz::finding("a description does not pack to the bytes it was read from");
  }
  return 0;
}
