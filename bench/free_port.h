// A loopback port that nobody holds now, for the benchmarks that listen: they run beside whatever
// else the machine runs. Ends the program when there is none.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace KorvaneBench {

inline int freeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    std::perror("no free loopback port");
    std::exit(1);
  }
  ::close(probe);
  return ntohs(address.sin_port);
}

}  // namespace KorvaneBench
