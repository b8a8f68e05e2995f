// A loopback port that a test listens on to see that nothing reaches out to it, such as a video
// player handed an address.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

class WatchedPort {
 public:
  explicit WatchedPort(int port) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening =
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
    // Non-blocking, so that asking whether anyone connected never waits.
    fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  WatchedPort(const WatchedPort &) = delete;
  WatchedPort &operator=(const WatchedPort &) = delete;
  ~WatchedPort() {
    if (fd >= 0) close(fd);
  }

  bool isListening() const { return listening; }
  // Whether a connection waits to be taken; takes it.
  bool anyoneConnected() const {
    const int taken = accept(fd, nullptr, nullptr);
    if (taken < 0) return false;
    close(taken);
    return true;
  }

 private:
  int fd;
  bool listening = false;
};

}  // namespace KorvaneTest
