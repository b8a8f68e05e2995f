// The chat server's stream as the line filter passes it to the chat library, on a local socket
// pair that stands for the server's connection: hostile bytes, written in chunks whose size the
// input's first byte gives, must reach the library as the whole lines of at most 512 bytes that
// they hold, in order, and nothing else.
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/posix/irc_line_filter.h"

namespace {

using Shared::PlatformCommon::IrcLineFilter;

// What the library must receive: each line that ends in a line feed within the limit.
std::string wholeShortLines(const std::string &stream) {
  std::string lines;
  std::size_t start = 0;
  for (std::size_t end = stream.find('\n'); end != std::string::npos;
       start = end + 1, end = stream.find('\n', start)) {
    if (end + 1 - start <= IrcLineFilter::maxLineBytes) lines.append(stream, start, end + 1 - start);
  }
  return lines;
}

// What the library's end holds now.
void readAvailable(int socket, std::string &into) {
  char buffer[4096];
  ssize_t got;
  while ((got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64 * 16;
  const std::string stream(reinterpret_cast<const char *>(data) + 1, size - 1);

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  const int server = pair[0];
  const int library = pair[1];
  std::string received;
  {
    IrcLineFilter filter;
    if (!filter.install(library)) {
      close(server);
      close(library);
      return 0;
    }
    for (std::size_t sent = 0; sent < stream.size(); sent += chunk) {
      const std::size_t length = std::min(chunk, stream.size() - sent);
      if (send(server, stream.data() + sent, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
        KorvaneFuzz::finding("the server side could not write");
      }
      filter.process();
      readAvailable(library, received);
    }
    // A few passes more for what is still on its way.
    for (int pass = 0; pass < 4; ++pass) {
      filter.process();
      readAvailable(library, received);
    }
  }
  close(server);
  close(library);
  if (received != wholeShortLines(stream)) {
    KorvaneFuzz::finding("the library did not get exactly the whole lines within the limit");
  }
  return 0;
}
