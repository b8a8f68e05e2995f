#include "platform/posix/irc_line_filter.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Shared {
namespace PlatformCommon {

namespace {

constexpr std::size_t readChunkBytes = 16 * 1024;

void setNonBlocking(int socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags >= 0) fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

IrcLineFilter::~IrcLineFilter() {
  closeBoth();
}

bool IrcLineFilter::install(int librarySocket) {
  if (installed() || librarySocket < 0) return false;
  const int server = dup(librarySocket);
  if (server < 0) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    close(server);
    return false;
  }
  // The library keeps its descriptor number, which now names its end of the pair.
  if (dup2(pair[0], librarySocket) < 0) {
    close(server);
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  close(pair[0]);
  setNonBlocking(librarySocket);
  setNonBlocking(server);
  setNonBlocking(pair[1]);
  serverSocket = server;
  filterSocket = pair[1];
  return true;
}

void IrcLineFilter::addDescriptors(fd_set *in, fd_set *out, int *maxfd) const {
  if (!installed()) return;
  // A side is read only while what waits for the other has room: past that the kernel holds its
  // bytes, and a sender faster than the library waits for it.
  if (toLibrary.size() < maxPendingBytes) FD_SET(serverSocket, in);
  if (toServer.size() < maxPendingBytes) FD_SET(filterSocket, in);
  if (!toServer.empty()) FD_SET(serverSocket, out);
  if (!toLibrary.empty()) FD_SET(filterSocket, out);
  *maxfd = std::max({*maxfd, serverSocket, filterSocket});
}

void IrcLineFilter::process() {
  if (!installed()) return;
  std::string fromServer;
  const bool serverOpen = drain(serverSocket, fromServer,
                                maxPendingBytes - std::min(toLibrary.size(), maxPendingBytes));
  passServerBytes(fromServer);
  const bool libraryOpen =
      drain(filterSocket, toServer, maxPendingBytes - std::min(toServer.size(), maxPendingBytes));
  const bool flushed = flush(serverSocket, toServer) && flush(filterSocket, toLibrary);
  if (!serverOpen || !libraryOpen || !flushed) {
    // What the server sent before it closed still reaches the library where it can.
    if (!serverOpen && libraryOpen) flush(filterSocket, toLibrary);
    closeBoth();
  }
}

void IrcLineFilter::passServerBytes(const std::string &bytes) {
  for (const char c : bytes) {
    if (dropping) {
      if (c == '\n') dropping = false;
      continue;
    }
    line += c;
    if (c == '\n') {
      toLibrary += line;
      line.clear();
    } else if (line.size() >= maxLineBytes) {
      line.clear();
      dropping = true;
      ++dropped;
    }
  }
}

bool IrcLineFilter::drain(int socket, std::string &into, std::size_t room) {
  char buffer[readChunkBytes];
  // A side that never stops sending is read on in a later pass.
  for (std::size_t taken = 0; taken < room;) {
    const ssize_t got = recv(socket, buffer, std::min(sizeof buffer, room - taken), 0);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      taken += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
  return true;
}

bool IrcLineFilter::flush(int socket, std::string &pending) {
  while (!pending.empty()) {
    const ssize_t sent = send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      pending.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
  return true;
}

void IrcLineFilter::closeBoth() {
  if (serverSocket >= 0) close(serverSocket);
  if (filterSocket >= 0) close(filterSocket);
  serverSocket = -1;
  filterSocket = -1;
  line.clear();
  toLibrary.clear();
  toServer.clear();
  dropping = false;
}

}  // namespace PlatformCommon
}  // namespace Shared
