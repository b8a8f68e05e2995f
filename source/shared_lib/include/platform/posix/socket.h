// The engine's TCP layer: a socket wrapper with its connecting and listening kinds, the socket
// error texts and the IPv4 address utilities. The game protocol moves every message through
// Socket::send and Socket::receive and polls readiness with the hasDataToRead family.
//
// Results follow the Winsock convention that the game protocol was built on: a positive count
// of bytes, 0 for nothing or a closed peer, negative for an error. Transfers never throw: a
// failed one disconnects the socket, and the caller sees the loss through isConnected. Error
// codes are Winsock's (10000 + the BSD errno of the same name), so that the error table and the
// texts built from it read the same on every platform.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/upnp_tools.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Platform {

using PLATFORM_SOCKET = int;
inline constexpr PLATFORM_SOCKET INVALID_SOCKET = -1;

// Socket error codes that the layer acts on, and the lookup codes of the host-name queries.
inline constexpr int socketErrorWouldBlock = 10035;
inline constexpr int socketErrorInProgress = 10036;
inline constexpr int socketErrorHostNotFound = 11001;
inline constexpr int socketErrorNoData = 11004;

// The Winsock code of a POSIX errno value. An errno that Winsock has no name for keeps its
// number above 20000, where no table row matches it.
int socketErrorFromErrno(int errnoValue);

// A plain IPv4 address, first byte the first number of the dotted form.
class IpAddress {
 public:
  IpAddress() = default;
  IpAddress(unsigned char byte0, unsigned char byte1, unsigned char byte2, unsigned char byte3);
  // Splits at each "." and converts each of the first four pieces with atoi.
  explicit IpAddress(const std::string &dottedText);

  unsigned char getByte(int index) const { return address[index]; }
  std::string getString() const;

 private:
  unsigned char address[4] = {0, 0, 0, 0};
};

// Dotted text of a host-order IPv4 number ("%d.%d.%d.%d", highest byte first). The buffer form
// writes at most textSize bytes, NUL included (16 always suffice).
void formatIPv4(uint32_t hostOrderAddress, char *text, std::size_t textSize);
std::string formatIPv4(uint32_t hostOrderAddress);
// Host-order number of a dotted text: each number is converted with atoi and placed from the
// highest byte down, stopping after four.
uint32_t parseIPv4(const char *text);
// Host-order number of an IPv4 address; 0 for none, and for a socket address whose family is
// neither IPv4 nor unspecified.
uint32_t inAddrToNumber(const in_addr *address);
uint32_t sockAddrToNumber(const sockaddr *address);

class BroadCastSocketThread;
class BroadCastClientSocketThread;
class DiscoveredServersInterface;

struct SocketErrorText {
  int code;
  const char *text;
};

class Socket {
 public:
  Socket();
  // Adopts a handle returned by accept; sets no option.
  explicit Socket(PLATFORM_SOCKET handle);
  virtual ~Socket();
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

  // Shuts the connection down at once, so that a call blocked on it in another thread returns;
  // the handle is closed when the last call still using it has left. Calling it again does
  // nothing.
  virtual void disconnectSocket();
  virtual std::string getPeerAddress();
  virtual void setPeerAddress(const std::string &address);

  int send(const void *data, int dataSize);
  int receive(void *data, int dataSize, bool tryReceiveUntilDataSizeMet);
  // Reads without consuming; stores the last socket error through lastSocketError when given.
  int peek(void *data, int dataSize, bool mustGetData = true, int *lastSocketError = nullptr);
  // Bytes waiting to be read.
  unsigned long getDataToRead(bool wantImmediateReply = false);

  bool hasDataToRead();
  bool hasDataToReadWithWait(int waitMicroseconds);
  static bool hasDataToRead(PLATFORM_SOCKET handle);
  static bool hasDataToReadWithWait(PLATFORM_SOCKET handle, int waitMicroseconds);
  // One readiness test over many sockets: when any is readable, every entry is set to whether
  // its handle is, and the call returns true. At most maxSocketsPerTest handles take part.
  static bool hasDataToRead(std::map<PLATFORM_SOCKET, bool> &socketTriggeredList);
  static constexpr int maxSocketsPerTest = 64;  // the design's select set size

  bool isReadable(bool lockMutex = false);
  // waitTime: how long to wait for writability, none for no wait. Only a failing test makes the
  // socket count as not writable: a full send buffer still counts as writable.
  bool isWritable(struct timeval *waitTime = nullptr, bool lockMutex = false);
  // Peeks at the connection when it is readable, so a socket whose peer has gone is closed here.
  bool isConnected();

  void setBlock(bool block);
  static void setBlock(bool block, PLATFORM_SOCKET handle);
  bool getBlock();

  bool isSocketValid() const;
  // Valid is neither 0 nor INVALID_SOCKET.
  static bool isSocketValid(const PLATFORM_SOCKET *validateSocket);
  PLATFORM_SOCKET getSocketId() const { return sock.load(); }

  // Host-order number of the dotted text, or of connectedAddress when the text is empty.
  uint32_t getIpAddressAsNumber(const std::string &text = "");
  // The address that ClientSocket::connect reached; empty before and after a failed connect.
  std::string getConnectedIPAddress();

  // Address utilities.
  static std::string getHostName();
  static std::string getHostAddress();
  // The local IPv4 addresses, without loopback ("127.") and unspecified ("0.") ones.
  static std::vector<std::string> getLocalIPAddressList();
  // The broadcast address of the interface that carries the address; "" when none does.
  static std::string getBroadcastAddressFor(const std::string &address);

  // ": " + table text + " (" + code + ")", of the given code or of the calling thread's last
  // socket error.
  static std::string describeSocketError(const int *code = nullptr);
  // "(Error: " + code + " - [" + describeSocketError + "])".
  static std::string formatSocketError(const int *code = nullptr);
  // Throws korvane_runtime_error: the message, a blank and formatSocketError of the last error.
  [[noreturn]] static void throwSocketError(const std::string &message);
  // The calling thread's last socket error code (Winsock numbering).
  static int getLastSocketError();
  static void setLastSocketError(int code);

  static constexpr int socketErrorTextCount = 50;
  static const SocketErrorText socketErrorTexts[socketErrorTextCount];

  // Process-wide settings, read by the start-up once before any socket exists.
  static int broadcastPort;             // UDP port of the LAN announcement
  static bool disableNagle;             // new TCP sockets get TCP_NODELAY
  static int defaultSendBufferSize;     // bytes; 0 or more sets SO_SNDBUF on new TCP sockets
  static int defaultReceiveBufferSize;  // bytes; 0 or more sets SO_RCVBUF on new TCP sockets

 protected:
  // The handle and its two locks, shared by every call that uses them: disconnecting never
  // frees them under a call that is still inside, and the handle is closed (and its number
  // free for reuse) only when the last such call has left.
  struct Connection {
    explicit Connection(PLATFORM_SOCKET handle);
    ~Connection();
    PLATFORM_SOCKET handle;
    Mutex readLock;
    Mutex writeLock;
  };
  using Held = std::shared_ptr<Connection>;

  // The connection, or none once disconnected.
  Held hold() const;
  // Adopts a fresh handle (bind and listen make one when the old one was disconnected).
  void adopt(PLATFORM_SOCKET handle);
  // Creates a TCP socket with the process-wide options; throws "Error creating socket".
  static PLATFORM_SOCKET createTcpSocket();
  void setConnectedAddress(const std::string &address);

  std::atomic<PLATFORM_SOCKET> sock{INVALID_SOCKET};
  std::atomic<bool> blockingMode{true};

 private:
  void disconnectHeld(const Held &held);
  int receiveOnce(const Held &held, void *data, int dataSize);
  int peekOnce(const Held &held, void *data, int dataSize, int &error);
  bool isReadable(const Held &held, bool lockMutex);
  bool isWritable(const Held &held, int waitMillis, bool lockMutex);
  bool waitReadable(const Held &held, int waitMillis);
  bool isConnected(const Held &held);

  mutable std::mutex connectionAccess;  // guards the pointer below, never held in a call
  Held connection;
  std::mutex addressAccess;  // guards the two address texts
  std::string peerAddress;
  std::string connectedAddress;
  Mutex destructorLock;
  bool inSocketDestructor = false;

  friend class BlockModeGuard;
  friend class ClientSocket;
  friend class ServerSocket;
};

// Switches a socket to the wanted blocking mode for a scope when it differs, and back after.
class BlockModeGuard {
 public:
  BlockModeGuard(Socket *socket, bool wantBlocking);
  ~BlockModeGuard();
  BlockModeGuard(const BlockModeGuard &) = delete;
  BlockModeGuard &operator=(const BlockModeGuard &) = delete;

 private:
  Socket *socket;
  bool previousMode;
  bool switched = false;
};

class ClientSocket : public Socket {
 public:
  ClientSocket();
  ~ClientSocket() override;

  // Meant for a socket its owner switched to non-blocking: waits up to 10 seconds for a
  // pending connection. The outcome is read afterwards from isConnected.
  void connect(const IpAddress &ip, int port);

  // LAN discovery: one listener in the process. Starting one stops the previous one; stopping
  // ends it without a report, and so does constructing or destroying any ClientSocket.
  static void discoverServers(DiscoveredServersInterface *cb);
  static void startBroadCastClientThread(DiscoveredServersInterface *cb);
  static void stopBroadCastClientThread();

 private:
  static Mutex broadCastClientThreadAccess;
  static BroadCastClientSocketThread *broadCastClientThread;
};

class ServerSocket : public Socket, public UPNPInitInterface {
 public:
  // A basic-mode socket never announces itself on the LAN and takes no part in UPnP.
  explicit ServerSocket(bool basicMode = false);
  ~ServerSocket() override;

  void disconnectSocket() override;

  void bind(int port);
  // A positive queue size listens (binding the stored port first when unbound); 0 or less
  // closes the socket.
  void listen(int connectionQueueSize);
  // A new connected socket, or none; an address in the blocked list is closed at once.
  std::unique_ptr<Socket> accept(bool errorOnFail = true);

  void setBindAddress(const std::string &address);
  std::string getBindAddress();
  int getBindPort() const { return listenPort.load(); }
  bool isPortBound() const { return portBound.load(); }
  bool isBasicMode() const { return basicMode; }

  void addIPAddressToBlockedList(const std::string &address);
  bool isAddressBlocked(const std::string &address);
  bool hasBlockedAddresses();
  void removeBlockedAddress(const std::string &address);
  void clearBlockedAddresses();

  static void setExternalPort(int port) { externalPort = port; }
  static int getExternalPort() { return externalPort; }
  static void setFTPServerPort(int port) { ftpServerPort = port; }
  static int getFTPServerPort() { return ftpServerPort; }
  static void setMaxPlayerCount(int count) { maxPlayerSlots = count; }
  static int getMaxPlayerCount() { return maxPlayerSlots; }

  // The LAN announcement of a listening host.
  void startBroadCastThread();
  void stopBroadCastThread();
  bool isBroadCastThreadRunning();
  void pauseAnnounce();
  void resumeAnnounce();

  // Starts the gateway discovery on a thread of its own; a gateway found gets this host's
  // mappings (UPNPInitStatus, on that thread).
  void NETdiscoverUPnPDevices();
  void UPNPInitStatus(bool result) override;

  static int ftpServerPort;   // the file-transfer server's TCP port
  static int externalPort;    // the port the gateway maps to the game port
  static int maxPlayerSlots;  // extra file-transfer ports mapped after ftpServerPort

 private:
  // A listening socket made anew after a disconnect is non-blocking.
  static PLATFORM_SOCKET createNonBlockingTcpSocket();

  std::atomic<bool> portBound{false};
  std::atomic<int> listenPort{0};
  const bool basicMode;
  std::mutex settingsAccess;  // guards the bind address and the blocked list
  std::string bindAddress;
  std::vector<std::string> blockedAddresses;
  // Owned; touched only by the thread that owns the socket.
  BroadCastSocketThread *announceThread = nullptr;
};

}  // namespace Platform
}  // namespace Shared
