// 4 KB round trips over loopback through the socket layer (Socket::send and Socket::receive on
// both ends) beside the same round trips through bare send and recv, in the same run; the
// "ratio" counter is the layer's time over the bare calls'.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench_compare.h"
#include "platform/posix/socket.h"
#include "platform/posix/socket_manager.h"

using Shared::Platform::ClientSocket;
using Shared::Platform::IpAddress;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;

namespace {

constexpr int messageBytes = 4096;

int boundPort(const Socket &socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(socket.getSocketId(), reinterpret_cast<sockaddr *>(&address), &length);
  return ntohs(address.sin_port);
}

bool sendAll(int handle, const char *data, int size) {
  while (size > 0) {
    const ssize_t sent = ::send(handle, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<int>(sent);
  }
  return true;
}

bool receiveAll(int handle, char *data, int size) {
  while (size > 0) {
    const ssize_t got = ::recv(handle, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<int>(got);
  }
  return true;
}

// One loopback connection with an echoing peer on a thread of its own: through the layer or
// through the bare calls.
class EchoConnection {
 public:
  explicit EchoConnection(bool throughLayer) {
    server.setBindAddress("127.0.0.1");
    server.bind(0);
    server.listen(1);
    client.connect(IpAddress("127.0.0.1"), boundPort(server));
    peer = server.accept(true);
    if (peer == nullptr || !client.isConnected())
      throw std::runtime_error("no loopback connection");
    echo = std::thread([this, throughLayer] {
      std::vector<char> buffer(messageBytes);
      for (;;) {
        if (throughLayer) {
          if (peer->receive(buffer.data(), messageBytes, true) != messageBytes) return;
          if (peer->send(buffer.data(), messageBytes) != messageBytes) return;
        } else {
          if (!receiveAll(peer->getSocketId(), buffer.data(), messageBytes)) return;
          if (!sendAll(peer->getSocketId(), buffer.data(), messageBytes)) return;
        }
      }
    });
  }
  ~EchoConnection() {
    client.disconnectSocket();
    echo.join();
  }

  ServerSocket server{true};
  ClientSocket client;
  std::unique_ptr<Socket> peer;
  std::thread echo;
};

void BM_SocketRoundTrip4K(benchmark::State &state) {
  Shared::Platform::SocketManager manager;
  EchoConnection layer(true);
  EchoConnection bare(false);
  std::vector<char> out(messageBytes, 'k');
  std::vector<char> in(messageBytes);
  KorvaneBench::compareInterleaved(
      state, 200,
      [&] {
        layer.client.send(out.data(), messageBytes);
        return layer.client.receive(in.data(), messageBytes, true);
      },
      [&] {
        sendAll(bare.client.getSocketId(), out.data(), messageBytes);
        return receiveAll(bare.client.getSocketId(), in.data(), messageBytes) ? messageBytes : 0;
      });
  state.SetBytesProcessed(state.iterations() * 200 * 2 * messageBytes);
}
BENCHMARK(BM_SocketRoundTrip4K)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
