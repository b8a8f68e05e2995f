// A stream of command lists from a hostile peer, read in both encodings: header after header,
// each followed by the records it counts, until the bytes end. Every list read must encode back
// to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "network/network_message_command_list.h"
#include "platform/common/korvane_runtime_error.h"

namespace {

using Vrell::Game::NetworkMessageCommandList;

void readStream(const uint8_t *data, std::size_t size, bool packed) {
  std::size_t offset = 0;
  std::vector<unsigned char> again;
  while (size - offset >= NetworkMessageCommandList::headerSize) {
    NetworkMessageCommandList list;
    list.decodeHeader(data + offset, packed);
    const std::size_t detail =
        NetworkMessageCommandList::getPackedSizeDetail(list.getCommandCount());
    const std::size_t whole = NetworkMessageCommandList::headerSize + detail;
    // A list the stream ends inside is what a short receive reports; nothing of it is used.
    if (size - offset < whole) return;
    list.decodeCommands(data + offset + NetworkMessageCommandList::headerSize, packed);
    if (list.getCommandCount() > 0) {
      (void)list.getCommand(list.getCommandCount() - 1)->toString();
    }
    again.assign(whole, 0);
    list.encodeHeader(again.data(), packed);
    list.encodeCommands(again.data() + NetworkMessageCommandList::headerSize, packed);
    if (std::memcmp(again.data(), data + offset, whole) != 0) {
      KorvaneFuzz::finding(packed ? "a packed command list encodes to other bytes"
                                  : "a raw command list encodes to other bytes");
    }
    offset += whole;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Shared::Platform::disableBacktrace = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  readStream(data, size, false);
  readStream(data, size, true);
  return 0;
}
