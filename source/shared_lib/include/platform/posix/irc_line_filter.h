// The chat library keeps one incoming line in a fixed buffer of its own, and a line from the
// server longer than that buffer fills it for good: the library then reads nothing more while it
// still reports the session connected. The filter stands between the library and the server on
// the connected session's own socket: the library's descriptor becomes one end of a local socket
// pair, and the filter passes the server's whole lines on and drops any longer than a chat line
// may be. What the library sends goes to the server unchanged.
#pragma once

#include <sys/select.h>

#include <cstddef>
#include <string>

namespace Shared {
namespace PlatformCommon {

class IrcLineFilter {
 public:
  // A server line may hold 512 bytes with its CR LF; a line is dropped past this many bytes.
  static constexpr std::size_t maxLineBytes = 512;
  // Bytes that may wait for the library or the server; past them the faster side is not read
  // until the slower one took some.
  static constexpr std::size_t maxPendingBytes = 1024 * 1024;

  IrcLineFilter() = default;
  ~IrcLineFilter();
  IrcLineFilter(const IrcLineFilter &) = delete;
  IrcLineFilter &operator=(const IrcLineFilter &) = delete;

  // Takes over the connected socket the library reads and writes as librarySocket; false (and
  // nothing changed) when the system refuses a descriptor.
  bool install(int librarySocket);
  bool installed() const { return serverSocket >= 0; }
  // Closes what the filter holds, as before a new connection.
  void reset() { closeBoth(); }
  void addDescriptors(fd_set *in, fd_set *out, int *maxfd) const;
  // Moves what either side has sent; a side that closed closes the other.
  void process();
  // The lines dropped so far.
  std::size_t droppedLines() const { return dropped; }

 private:
  void closeBoth();
  // Reads what the socket has, up to room bytes; false when it closed or failed.
  static bool drain(int socket, std::string &into, std::size_t room);
  // Writes what it can of pending; false when the socket failed.
  static bool flush(int socket, std::string &pending);
  void passServerBytes(const std::string &bytes);

  int serverSocket = -1;  // the connection to the server, taken from the library
  int filterSocket = -1;  // our end of the pair whose other end the library holds
  std::string line;       // the server line being gathered
  bool dropping = false;  // inside a line that grew too long
  std::string toLibrary;
  std::string toServer;
  std::size_t dropped = 0;
};

}  // namespace PlatformCommon
}  // namespace Shared
