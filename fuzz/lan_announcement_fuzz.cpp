// A LAN announcement datagram from anyone on the network, as the join menu's listener reads it:
// an entry is the sender's own address and a port from 1 to 65535, or nothing. An announcement
// composed from the name and port read back must give the same entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/posix/broadcast_socket_thread.h"

namespace {

const std::string sender = "10.0.0.7";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  using Shared::Platform::announcedServer;
  using Shared::Platform::announcementSize;
  using Shared::Platform::composeAnnouncement;
  if (size > announcementSize) return 0;  // a datagram longer than the listener's buffer is cut
  const std::string entry = announcedServer(sender, reinterpret_cast<const char *>(data), size);
  if (entry.empty()) return 0;
  if (entry.compare(0, sender.size() + 1, sender + ":") != 0) {
    KorvaneFuzz::finding("an entry names another address than its sender's: " + entry);
  }
  const std::string port = entry.substr(sender.size() + 1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
      std::stoi(port) > 65535) {
    KorvaneFuzz::finding("an entry's port is no port: " + entry);
  }
  const std::string again = composeAnnouncement("host", {"192.168.1.2"}, std::stoi(port));
  if (announcedServer(sender, again.c_str(), again.size() + 1) != entry) {
    KorvaneFuzz::finding("a composed announcement reads back to another entry: " + again);
  }
  return 0;
}
