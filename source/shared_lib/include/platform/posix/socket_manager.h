// The process's socket layer, started on construction and stopped on destruction; the main
// routine holds one for its whole run. POSIX sockets need no library start, but a write to a
// socket whose peer has gone would raise SIGPIPE and end the process: while the manager lives
// that signal is ignored, so such a write fails with EPIPE and the connection code reports it.
#pragma once

#include <csignal>

namespace Shared {
namespace Platform {

class SocketManager {
 public:
  SocketManager();
  ~SocketManager();
  SocketManager(const SocketManager &) = delete;
  SocketManager &operator=(const SocketManager &) = delete;

 private:
  struct sigaction previousPipeAction {};
  bool restorePipeAction = false;
};

}  // namespace Platform
}  // namespace Shared
