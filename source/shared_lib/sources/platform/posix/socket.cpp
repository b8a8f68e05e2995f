/*
 * Wraps TCP over IPv4 on POSIX in classes that report errors with Winsock numbers. A Socket keeps
 * its descriptor in a shared Connection. An operation takes its own reference with hold(), works
 * on that one under the connection's read or write lock, and on a fatal error passes it to
 * disconnectHeld. That shuts the descriptor down at once, while the close waits until the last
 * reference is gone, so a number in use cannot be handed out again. Failures are recorded per
 * thread, so the code has to be read before another socket call on the same thread replaces it.
 * ClientSocket adds connecting; ServerSocket adds bind, listen, accept, an address block list and
 * control of the announcing thread.
 */
#include "platform/posix/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/system_flags.h"

using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

// Bounds of the would-block retries.
constexpr int transferRetryMillis = 3000;
// Caps a single wait for writability inside send, so its loop looks at the connection again about
// once a second instead of sleeping through the whole retry period.
constexpr int sendWaitPerAttemptMillis = 1000;
// How long getDataToRead keeps asking when poll reports the handle readable but the byte count is
// still 0.
constexpr int dataToReadWaitMillis = 1000;
// How long ClientSocket::connect waits for a connection that the system has begun but not
// finished.
constexpr int pendingConnectMillis = 10000;
// Upper limit of the destructor's wait for calls still using the connection.
constexpr int destructorWaitMillis = 2000;

// Holds a Winsock-style number, not an errno value. Being per thread, a failure in one thread does
// not disturb the error another is about to report. Success does not clear it, so it means
// something only right after a failed call.
thread_local int lastSocketError = 0;

// Call it directly after the failing system call: anything run in between, a close or a printf for
// example, may change errno.
void noteErrno() {
  lastSocketError = socketErrorFromErrno(errno);
}

using SteadyClock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system's wall time neither shortens nor
// stretches a wait.
class Deadline {
 public:
  explicit Deadline(int millis) : end(SteadyClock::now() + std::chrono::milliseconds(millis)) {}
  bool passed() const { return SteadyClock::now() >= end; }
  // The result is clamped to 0..cap, which makes it fit poll's timeout. With 2500 ms left and a
  // cap of 1000 it gives 1000, with 400 left it gives 400, and after the end it gives 0, not a
  // negative number that poll would take as "wait forever".
  int remainingMillis(int cap) const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, cap));
  }

 private:
  SteadyClock::time_point end;
};

// One poll of one handle, resumed after a signal within the same wait. Returns poll's result.
int pollOne(PLATFORM_SOCKET handle, short events, int waitMillis, short &revents) {
  // For a negative wait this deadline has already passed, but it is not consulted: poll then gets
  // -1 and waits without limit.
  const Deadline deadline(waitMillis);
  revents = 0;
  for (;;) {
    pollfd entry{handle, events, 0};
    const int result =
        ::poll(&entry, 1, waitMillis < 0 ? -1 : deadline.remainingMillis(waitMillis));
    // A signal is not a failure. The next round asks for the remaining time only, so repeated
    // signals cannot extend the wait.
    if (result < 0 && errno == EINTR) continue;
    if (result < 0) noteErrno();
    revents = entry.revents;
    return result;
  }
}

// What select counts as readable: data, the peer's close or an error.
constexpr short readableEvents = POLLIN | POLLHUP | POLLERR;

// Handle 0 is invalid by the layer's rule: a socket that gets it moves above it.
PLATFORM_SOCKET moveOffZero(PLATFORM_SOCKET handle) {
  if (handle != 0) return handle;
  // F_DUPFD_CLOEXEC with 1 picks the lowest free descriptor from 1 upwards and keeps the
  // close-on-exec flag set. The old descriptor is closed whether or not this works, so the caller
  // owns just the returned one, or nothing when it is -1.
  const PLATFORM_SOCKET moved = fcntl(handle, F_DUPFD_CLOEXEC, 1);
  // Comes before the close, which could overwrite errno.
  if (moved < 0) noteErrno();
  ::close(handle);
  return moved;
}

// Rounds up, so a short wait does not turn into none: 1 microsecond becomes 1 ms, 1500 become 2
// ms. Zero and negative values mean no wait.
int microsToMillis(int micros) {
  return micros <= 0 ? 0 : (micros + 999) / 1000;
}

}  // namespace

// Translates errno into the numbers used by socketErrorTexts and by the comparisons with
// socketErrorWouldBlock and socketErrorInProgress. Code that tests a socket error has to compare
// with these numbers, not with errno constants.
int socketErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return 0;
    // On Linux EWOULDBLOCK is the same value as EAGAIN, so this one case covers both; a second
    // label would not compile there.
    case EAGAIN:
      return socketErrorWouldBlock;
    case EINPROGRESS:
      return socketErrorInProgress;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case ENOTEMPTY:
      return 10066;
    case EUSERS:
      return 10068;
    case EDQUOT:
      return 10069;
    case ESTALE:
      return 10070;
    case EREMOTE:
      return 10071;
    default:
      break;
  }
  // Below 35 the BSD and Linux numbers are the same.
  if (errnoValue > 0 && errnoValue < 35) return 10000 + errnoValue;
  // The separate range keeps system-specific numbers from colliding with Winsock ones. EPROTO, 71
  // on Linux, becomes 20071, whereas 10071 is already the code for EREMOTE. EACCES, 13, took the
  // line above and became 10013.
  return 20000 + errnoValue;
}

// IpAddress

IpAddress::IpAddress(unsigned char byte0, unsigned char byte1, unsigned char byte2,
                     unsigned char byte3)
    : address{byte0, byte1, byte2, byte3} {}

// Cuts the text at the dots and converts up to four pieces; text after the fourth is ignored.
// There is no validation: a piece that is not a number counts as 0, and one above 255 keeps its
// low 8 bits, so 256 becomes 0. When the text runs out early, the remaining bytes are not written
// here.
IpAddress::IpAddress(const std::string &dottedText) {
  size_t start = 0;
  // The comparison allows start to equal the length, so a trailing dot still yields an empty
  // piece: "1.2." writes 0 as its third byte.
  for (int index = 0; index < 4 && start <= dottedText.size(); ++index) {
    const size_t dot = dottedText.find('.', start);
    const std::string piece =
        dottedText.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    address[index] = static_cast<unsigned char>(std::atoi(piece.c_str()));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

std::string IpAddress::getString() const {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

void formatIPv4(uint32_t hostOrderAddress, char *text, std::size_t textSize) {
  if (text == nullptr || textSize == 0) return;
  std::snprintf(text, textSize, "%d.%d.%d.%d", static_cast<int>((hostOrderAddress >> 24) & 0xff),
                static_cast<int>((hostOrderAddress >> 16) & 0xff),
                static_cast<int>((hostOrderAddress >> 8) & 0xff),
                static_cast<int>(hostOrderAddress & 0xff));
}

std::string formatIPv4(uint32_t hostOrderAddress) {
  char text[16];
  formatIPv4(hostOrderAddress, text, sizeof text);
  return text;
}

uint32_t parseIPv4(const char *text) {
  if (text == nullptr) return 0;
  uint32_t number = 0;
  const char *at = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // atoi stops at the next dot, so the piece needs no copy. The mask keeps an oversized number
    // from spilling into the neighbouring byte.
    number |= (static_cast<uint32_t>(std::atoi(at)) & 0xff) << shift;
    at = std::strchr(at, '.');
    if (at == nullptr) break;
    ++at;
  }
  return number;
}

// The record stores network order; the rest of the address code computes in host order.
uint32_t inAddrToNumber(const in_addr *address) {
  return address == nullptr ? 0 : ntohl(address->s_addr);
}

// AF_UNSPEC is let through as well as AF_INET; other families and null give 0. The record has to
// be at least as large as a sockaddr_in, because that many bytes are copied.
uint32_t sockAddrToNumber(const sockaddr *address) {
  if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_UNSPEC)) {
    return 0;
  }
  sockaddr_in ipv4;
  // A copy instead of a pointer cast, which avoids alignment and aliasing trouble with the generic
  // sockaddr.
  std::memcpy(&ipv4, address, sizeof ipv4);
  return inAddrToNumber(&ipv4.sin_addr);
}

// Socket: settings and error texts

int Socket::broadcastPort = 61357;
// This flag and the two buffer sizes below are read by createTcpSocket alone. A change affects
// sockets created afterwards, not open ones, and not connections returned by accept, whose handles
// are created by the system.
bool Socket::disableNagle = false;
// A negative size leaves the system's default in place; the same holds for the receive size.
int Socket::defaultSendBufferSize = -1;
int Socket::defaultReceiveBufferSize = -1;

// Searched from the top, and the first matching code wins. Numbers that socketErrorFromErrno can
// produce but which have no row, such as 10032 for EPIPE, are described as an unknown socket
// error.
const SocketErrorText Socket::socketErrorTexts[Socket::socketErrorTextCount] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
};

int Socket::getLastSocketError() {
  return lastSocketError;
}

void Socket::setLastSocketError(int code) {
  lastSocketError = code;
}

// A null pointer selects the calling thread's last error. For 10061 the result is ": Connection
// refused (10061)"; the leading colon is there to follow other text.
std::string Socket::describeSocketError(const int *code) {
  const int value = code != nullptr ? *code : lastSocketError;
  const char *text = "unknown socket error";
  for (const SocketErrorText &row : socketErrorTexts) {
    if (row.code == value) {
      text = row.text;
      break;
    }
  }
  return std::string(": ") + text + " (" + std::to_string(value) + ")";
}

// Resolves the code once and hands it on, so number and text agree. For 10061 it gives "(Error:
// 10061 - [: Connection refused (10061)])".
std::string Socket::formatSocketError(const int *code) {
  const int value = code != nullptr ? *code : lastSocketError;
  return "(Error: " + std::to_string(value) + " - [" + describeSocketError(&value) + "])";
}

// Appends the calling thread's last error to the message, so that error has to be recorded before
// the call.
void Socket::throwSocketError(const std::string &message) {
  throw korvane_runtime_error(message + " " + formatSocketError());
}

// Socket: lifetime

Socket::Connection::Connection(PLATFORM_SOCKET handle)
    : handle(handle), readLock(KORVANE_MUTEX_OWNER_ID), writeLock(KORVANE_MUTEX_OWNER_ID) {}

// Runs when the last reference goes, whichever thread holds it. Closing here and not in the
// disconnect keeps the system from reusing the number while another thread is still about to pass
// it to recv or send.
Socket::Connection::~Connection() {
  if (isSocketValid(&handle)) ::close(handle);
}

// Returns a handle that the caller owns, or throws. It comes back in blocking mode. Options that
// cannot be set are only printed, since the socket works without them.
PLATFORM_SOCKET Socket::createTcpSocket() {
  PLATFORM_SOCKET handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (handle < 0) noteErrno();
  // The move is skipped for a failed handle, and its own failure is caught by the validity test
  // that follows.
  if (handle >= 0) handle = moveOffZero(handle);
  if (!isSocketValid(&handle)) throwSocketError("Error creating socket");
  if (disableNagle) {
    const int flag = 1;
    if (setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag) != 0) {
      std::printf("Couldn't setsockopt(TCP_NODELAY)\n");
    }
  }
  // One row per buffer option. Both texts are printf formats, so their placeholders must match the
  // calls in the loop: original size, wanted size and getsockopt's result in the first, the wanted
  // size in the second.
  const struct {
    int wanted;
    int option;
    const char *originalText;
    const char *failureText;
  } buffers[] = {
      {defaultSendBufferSize, SO_SNDBUF,
       "Original setsockopt(SO_SNDBUF) = [%d] new will be [%d] ret = %d\n",
       "Couldn't setsockopt(SO_SNDBUF) [%d]\n"},
      {defaultReceiveBufferSize, SO_RCVBUF,
       "Original setsockopt(SO_RCVBUF) = [%d] new will be [%d] ret = %d\n",
       "Couldn't setsockopt(SO_RCVBUF) [%d]\n"},
  };
  for (const auto &buffer : buffers) {
    if (buffer.wanted < 0) continue;
    int original = 0;
    socklen_t length = sizeof original;
    const int readResult = getsockopt(handle, SOL_SOCKET, buffer.option, &original, &length);
    std::printf(buffer.originalText, original, buffer.wanted, readResult);
    if (setsockopt(handle, SOL_SOCKET, buffer.option, &buffer.wanted, sizeof buffer.wanted) != 0) {
      std::printf(buffer.failureText, buffer.wanted);
    }
  }
  return handle;
}

// Opens a TCP handle straight away, and so throws when the system refuses one.
Socket::Socket() : destructorLock(KORVANE_MUTEX_OWNER_ID) {
  adopt(createTcpSocket());
}

// Takes over the handle and will close it. An invalid handle leaves the object without a
// connection; hold() then returns null and the operations treat it as disconnected.
Socket::Socket(PLATFORM_SOCKET handle) : destructorLock(KORVANE_MUTEX_OWNER_ID) {
  if (isSocketValid(&handle)) adopt(handle);
}

Socket::~Socket() {
  ScopedMutexLock lock(&destructorLock, KORVANE_MUTEX_OWNER_ID);
  if (inSocketDestructor) {
    KORVANE_TRACE(SystemFlags::debugError, " this->inSocketDestructor == true\n");
    return;
  }
  // Set under destructorLock, so a second entry sees the flag and leaves without disconnecting
  // again.
  inSocketDestructor = true;
  // The temporary from hold() ends with this statement, leaving just the weak pointer. After the
  // disconnect it expires at once unless another call still holds the connection, so the usual
  // destruction does not wait at all.
  const std::weak_ptr<Connection> inUse = hold();
  // ServerSocket's part of the object is already destroyed at this point, hence the base version
  // by name.
  Socket::disconnectSocket();
  // A call still inside keeps the connection and its locks alive; the wait only lets it leave
  // before the rest of the object goes.
  if (!inUse.expired()) {
    std::printf("Waiting in socket destructor\n");
    const Deadline deadline(destructorWaitMillis);
    while (!inUse.expired() && !deadline.passed()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// Copies the pointer under the mutex. The caller then works on one fixed connection to its end,
// even if another thread disconnects or replaces it meanwhile. Take it once per operation and pass
// it on; asking again may yield a different connection or null.
Socket::Held Socket::hold() const {
  std::lock_guard<std::mutex> guard(connectionAccess);
  return connection;
}

// Installs a new connection and takes ownership of the handle. The pointer and the sock copy
// change under the same mutex. The old connection is moved out first, so its shutdown and possible
// close happen after the mutex has been released.
void Socket::adopt(PLATFORM_SOCKET handle) {
  Held fresh = std::make_shared<Connection>(handle);
  Held previous;
  {
    std::lock_guard<std::mutex> guard(connectionAccess);
    previous = std::move(connection);
    connection = std::move(fresh);
    sock = handle;
  }
  // Wakes calls blocked on the replaced connection; its descriptor closes when the last of them
  // lets go.
  if (previous) ::shutdown(previous->handle, SHUT_RDWR);
}

// Ends the given connection, which need not be the current one any more. Calling it twice for the
// same connection does no harm: the second time the pointers differ and just the shutdown is
// repeated.
void Socket::disconnectHeld(const Held &held) {
  if (!held) return;
  // At once, without the locks: a receive blocked on the handle returns now.
  ::shutdown(held->handle, SHUT_RDWR);
  std::lock_guard<std::mutex> guard(connectionAccess);
  // Without this comparison a thread that reports an error on an old connection would throw away
  // the one adopted since.
  if (connection == held) {
    // The caller's reference is still alive, so this does not close the descriptor while the mutex
    // is held.
    connection.reset();
    sock = INVALID_SOCKET;
  }
}

void Socket::disconnectSocket() {
  disconnectHeld(hold());
}

// Filled in by ServerSocket::accept for the sockets it returns. The text is returned by value,
// since a reference would outlive the lock.
std::string Socket::getPeerAddress() {
  std::lock_guard<std::mutex> guard(addressAccess);
  return peerAddress;
}

void Socket::setPeerAddress(const std::string &address) {
  std::lock_guard<std::mutex> guard(addressAccess);
  peerAddress = address;
}

// Empty until ClientSocket::connect has succeeded. A disconnect does not clear it, so it does not
// prove that the connection is still up.
std::string Socket::getConnectedIPAddress() {
  std::lock_guard<std::mutex> guard(addressAccess);
  return connectedAddress;
}

void Socket::setConnectedAddress(const std::string &address) {
  std::lock_guard<std::mutex> guard(addressAccess);
  connectedAddress = address;
}

// Reads the atomic copy of the handle without taking connectionAccess. The answer is a snapshot
// that another thread can overturn at once, so operations rely on hold() instead.
bool Socket::isSocketValid() const {
  const PLATFORM_SOCKET handle = sock.load();
  return isSocketValid(&handle);
}

bool Socket::isSocketValid(const PLATFORM_SOCKET *validateSocket) {
  return validateSocket != nullptr && *validateSocket != 0 && *validateSocket != INVALID_SOCKET &&
         *validateSocket > 0;
}

uint32_t Socket::getIpAddressAsNumber(const std::string &text) {
  const std::string address = text.empty() ? getConnectedIPAddress() : text;
  return ntohl(inet_addr(address.c_str()));
}

// Socket: blocking mode

void Socket::setBlock(bool block, PLATFORM_SOCKET handle) {
  if (!isSocketValid(&handle)) return;
  // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would drop the others.
  const int flags = fcntl(handle, F_GETFL, 0);
  const int wanted = block ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  // When reading the flags has failed, the second test is skipped, so a mask computed from -1 is
  // not written.
  if (flags < 0 || fcntl(handle, F_SETFL, wanted) != 0) {
    noteErrno();
    throwSocketError("Error setting I/O mode for socket");
  }
}

void Socket::setBlock(bool block) {
  const Held held = hold();
  if (held) setBlock(block, held->handle);
  // Reached only if the handle accepted the mode, because the call above throws otherwise. Without
  // a connection the wish is still recorded, though no handle has it yet.
  blockingMode = block;
}

// A socket without a valid handle reports blocking, whatever mode was recorded.
bool Socket::getBlock() {
  return isSocketValid() ? blockingMode.load() : true;
}

// Switches the mode for the guard's lifetime. It touches the socket only when the mode differs, so
// nested guards that want the same mode leave the restoring to the outermost. A null socket is
// accepted and makes the guard do nothing.
BlockModeGuard::BlockModeGuard(Socket *socket, bool wantBlocking)
    : socket(socket), previousMode(socket != nullptr ? socket->getBlock() : true) {
  if (socket != nullptr && previousMode != wantBlocking) {
    socket->setBlock(wantBlocking);
    switched = true;
  }
}

BlockModeGuard::~BlockModeGuard() {
  if (!switched) return;
  // Destructors are noexcept by default, so an exception from setBlock leaving this one would end
  // the program.
  try {
    socket->setBlock(previousMode);
  } catch (const std::exception &error) {
    KORVANE_TRACE(SystemFlags::debugError, " %s\n", error.what());
  }
}

// Socket: readiness

bool Socket::hasDataToRead(PLATFORM_SOCKET handle) {
  return hasDataToReadWithWait(handle, 0);
}

// Works on a bare handle and takes no lock. The result is also true when the peer has closed or
// the handle has an error, because a read would then return at once; true does not promise that
// bytes are there.
bool Socket::hasDataToReadWithWait(PLATFORM_SOCKET handle, int waitMicroseconds) {
  if (!isSocketValid(&handle)) return false;
  short revents = 0;
  return pollOne(handle, POLLIN, microsToMillis(waitMicroseconds), revents) > 0 &&
         (revents & readableEvents) != 0;
}

bool Socket::hasDataToRead() {
  return hasDataToReadWithWait(0);
}

// Keeps the read lock for the whole wait, so other readers of this connection are held up for up
// to waitMicroseconds.
bool Socket::hasDataToReadWithWait(int waitMicroseconds) {
  const Held held = hold();
  if (!held) return false;
  ScopedMutexLock lock(&held->readLock, KORVANE_MUTEX_OWNER_ID);
  return hasDataToReadWithWait(held->handle, waitMicroseconds);
}

// Tests many handles in one poll without waiting. The flags are rewritten only when the result is
// true; after false they keep their earlier values and must not be read as fresh. With handles 5,
// 7 and 9 and data on 7, it returns true and sets false, true, false.
bool Socket::hasDataToRead(std::map<PLATFORM_SOCKET, bool> &socketTriggeredList) {
  std::vector<pollfd> entries;
  entries.reserve(maxSocketsPerTest);
  for (const auto &[handle, triggered] : socketTriggeredList) {
    if (!isSocketValid(&handle)) continue;
    // The map is ordered by handle, so beyond the limit it is the highest handles that go
    // untested; their flags become false below.
    if (static_cast<int>(entries.size()) >= maxSocketsPerTest) break;
    entries.push_back(pollfd{handle, POLLIN, 0});  // a map holds each handle once
  }
  if (entries.empty()) return false;
  int result;
  do {
    result = ::poll(entries.data(), entries.size(), 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    noteErrno();
    // The list of handles is built only if it will be printed.
    if (SystemFlags::isEnabled(SystemFlags::debugError)) {
      std::string handles;
      for (const pollfd &entry : entries) {
        if (!handles.empty()) handles += ",";
        handles += std::to_string(entry.fd);
      }
      KORVANE_TRACE_LINE_AFTER(
          SystemFlags::debugError,
          ", ERROR SELECTING SOCKET DATA retval = %d error = %s, socketDebugList [%s]\n", result,
          formatSocketError().c_str(), handles.c_str());
    }
    return false;
  }
  if (result == 0) return false;
  for (auto &[handle, triggered] : socketTriggeredList) {
    // Clears first, so handles that were skipped as invalid or lay past the limit do not keep an
    // old true.
    triggered = false;
    for (const pollfd &entry : entries) {
      if (entry.fd == handle) triggered = (entry.revents & readableEvents) != 0;
    }
  }
  return true;
}

bool Socket::isReadable(const Held &held, bool lockMutex) {
  if (!held) return false;
  ScopedMutexLock lock(lockMutex ? &held->readLock : nullptr, KORVANE_MUTEX_OWNER_ID);
  short revents = 0;
  const int result = pollOne(held->handle, POLLIN, 0, revents);
  if (result < 0) {
    KORVANE_TRACE_FILE_FUNCTION(SystemFlags::debugNetwork, KORVANE_BRACKET_FILE_FUNCTION_FORMAT,
                                " error while selecting socket data, err = %d, error = %s\n",
                                result, formatSocketError().c_str());
  }
  // One handle was polled, so 1 is the highest possible result; 0 means nothing is waiting.
  return result == 1 && (revents & readableEvents) != 0;
}

bool Socket::isReadable(bool lockMutex) {
  return isReadable(hold(), lockMutex);
}

// False means that there is no connection or the poll itself failed. A timeout is logged but still
// returns true, so callers must not take true as proof that a write will go through: send tries
// anyway and handles "would block". Pass lockMutex as false when the write lock is already held,
// as send does.
bool Socket::isWritable(const Held &held, int waitMillis, bool lockMutex) {
  if (!held) return false;
  ScopedMutexLock lock(lockMutex ? &held->writeLock : nullptr, KORVANE_MUTEX_OWNER_ID);
  short revents = 0;
  const int result = pollOne(held->handle, POLLOUT, waitMillis, revents);
  if (result < 0) {
    if (SystemFlags::isEnabled(SystemFlags::debugError)) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               "SOCKET DISCONNECTED " KORVANE_LOCATION_FORMAT
                               " error while selecting socket data, err = %d, error = %s\n",
                               KORVANE_LOCATION_ARGS, result, formatSocketError().c_str());
    }
    return false;
  }
  if (result == 0 && SystemFlags::isEnabled(SystemFlags::debugError)) {
    SystemFlags::handleDebug(SystemFlags::debugError,
                             "SOCKET WRITE TIMEOUT " KORVANE_LOCATION_FORMAT " i = %d sock = %d\n",
                             KORVANE_LOCATION_ARGS, result, held->handle);
  }
  return true;
}

// Converts to milliseconds, rounding microseconds up: 1 s and 500 us become 1001 ms. A null
// pointer means no wait. The sum is formed in 64 bits and capped, since a long tv_sec would
// overflow an int.
bool Socket::isWritable(struct timeval *waitTime, bool lockMutex) {
  const int waitMillis =
      waitTime == nullptr
          ? 0
          : static_cast<int>(std::min<long long>(
                static_cast<long long>(waitTime->tv_sec) * 1000 + (waitTime->tv_usec + 999) / 1000,
                INT32_MAX));
  return isWritable(hold(), waitMillis, lockMutex);
}

// Needs a non-null connection. It takes no lock, so another thread may fetch the data between this
// wait and the caller's read; callers therefore loop on "would block".
bool Socket::waitReadable(const Held &held, int waitMillis) {
  short revents = 0;
  return pollOne(held->handle, POLLIN, waitMillis, revents) > 0 && (revents & readableEvents) != 0;
}

// More than a query: if the peer has closed or the probe fails, it disconnects the connection
// before returning false. The probe takes the read lock, but just when poll reports something to
// read.
bool Socket::isConnected(const Held &held) {
  if (!held) return false;
  // One poll serves both tests: writability fails only when the test itself fails, and a
  // socket with nothing to read counts as connected.
  short revents = 0;
  const int result = pollOne(held->handle, POLLIN | POLLOUT, 0, revents);
  if (result < 0 || (revents & POLLNVAL) != 0) {
    KORVANE_TRACE_LAYOUT(SystemFlags::debugNetwork, KORVANE_BRACKET_LOCATION_FORMAT,
                         " ERROR isWritable failed.\n");
    return false;
  }
  // The quick way out for an idle connection, without a lock or a further system call.
  if ((revents & readableEvents) == 0) return true;
  char probe = 0;
  int error = 0;
  const int peeked = peekOnce(held, &probe, 1, error);
  // Bytes waiting count as connected even if the peer has already closed, so they can still be
  // fetched. "Would block" means another thread took the data after the poll. A result of 0 is the
  // peer's close and goes on to the disconnect.
  if (peeked > 0 || (peeked < 0 && error == socketErrorWouldBlock)) return true;
  if (SystemFlags::VERBOSE_MODE_ENABLED && SystemFlags::isEnabled(SystemFlags::debugError)) {
    SystemFlags::handleDebug(
        SystemFlags::debugError,
        "SOCKET DISCONNECTED " KORVANE_LOCATION_FORMAT
        " ERROR Peek failed, err = %d for socket: %d, error = %s, lastSocketError = %d\n",
        KORVANE_LOCATION_ARGS, peeked, held->handle, formatSocketError(&error).c_str(), error);
  }
  disconnectHeld(held);
  return false;
}

bool Socket::isConnected() {
  return isConnected(hold());
}

// Socket: transfers

int Socket::send(const void *data, int dataSize) {
  const Held held = hold();
  // Bad arguments and a missing connection return 0 without touching the connection.
  if (!held || dataSize < 0 || (data == nullptr && dataSize > 0)) return 0;
  const char *bytes = static_cast<const char *>(data);
  int error = 0;
  // Makes one attempt, after an optional wait for room. The write lock covers that attempt and its
  // wait, not the whole transfer.
  auto sendSome = [&](int offset, int waitMillis) {
    ScopedMutexLock lock(&held->writeLock, KORVANE_MUTEX_OWNER_ID);
    if (waitMillis > 0) isWritable(held, waitMillis, false);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error. Without it the system
    // would raise SIGPIPE, which ends the process by default.
    const ssize_t sent = ::send(held->handle, bytes + offset, dataSize - offset, MSG_NOSIGNAL);
    if (sent < 0) {
      noteErrno();
      // Kept in a local because isConnected, called between attempts, can change the thread's last
      // error.
      error = lastSocketError;
    }
    return static_cast<int>(sent);
  };

  int bytesSent = sendSome(0, 0);
  // First stage: nothing has gone out yet, so each retry starts from offset 0.
  if (bytesSent < 0 && error == socketErrorWouldBlock && isConnected(held)) {
    const Deadline deadline(transferRetryMillis);
    while (bytesSent < 0 && error == socketErrorWouldBlock && !deadline.passed()) {
      if (!isConnected(held)) {
        disconnectHeld(held);
        break;
      }
      bytesSent = sendSome(0, deadline.remainingMillis(sendWaitPerAttemptMillis));
    }
  }
  if (bytesSent < 0 && error != socketErrorWouldBlock) {
    KORVANE_TRACE(SystemFlags::debugNetwork,
                  " ERROR WRITING SOCKET DATA, err = %d error = %s dataSize = %d\n", bytesSent,
                  formatSocketError(&error).c_str(), dataSize);
  }

  // Second stage: part of the data is out. The rest continues at total with a new time limit. For
  // 1000 bytes accepted as 600, 300 and 100, total runs 600, 900, 1000 and the loop ends.
  if (bytesSent > 0 && bytesSent < dataSize && isConnected(held)) {
    int total = bytesSent;
    int last = bytesSent;
    const Deadline deadline(transferRetryMillis);
    while (((last > 0 && total < dataSize) || (last < 0 && error == socketErrorWouldBlock)) &&
           !deadline.passed()) {
      if (!isConnected(held)) {
        disconnectHeld(held);
        break;
      }
      last = sendSome(total, deadline.remainingMillis(sendWaitPerAttemptMillis));
      if (last > 0) {
        total += last;
      } else if (last < 0 && error != socketErrorWouldBlock) {
        break;
      }
    }
    // If the last attempt failed, the negative result replaces the count: 900 of 1000 bytes
    // followed by an error returns -1, and the connection is dropped below. If time ran out after
    // a successful attempt, the result is the smaller count, so callers should compare it with
    // dataSize.
    bytesSent = last > 0 ? total : last;
  }

  // The connection survives only if bytes were sent and it still tests as connected. A timeout, an
  // error and a send of zero bytes all fall through to the disconnect. A positive count can also
  // be returned with the connection gone, when the peer closed right after the send.
  if (bytesSent > 0 && isConnected(held)) return bytesSent;
  KORVANE_TRACE_LAYOUT(SystemFlags::debugNetwork, KORVANE_BRACKET_LOCATION_FORMAT,
                       " DISCONNECTED SOCKET error while sending socket data, bytesSent = %d, "
                       "error = %s\n",
                       bytesSent, formatSocketError(&error).c_str());
  disconnectHeld(held);
  return bytesSent;
}

// Makes one recv under the read lock. On a blocking handle it can stay there holding the lock;
// disconnectHeld gets it out, because its shutdown needs no lock. A result of 0 for a non-zero
// size is the peer's orderly close.
int Socket::receiveOnce(const Held &held, void *data, int dataSize) {
  ScopedMutexLock lock(&held->readLock, KORVANE_MUTEX_OWNER_ID);
  const ssize_t got = ::recv(held->handle, data, dataSize, 0);
  if (got < 0) noteErrno();
  return static_cast<int>(got);
}

// Returns the first piece that arrives, or with the flag set goes on until dataSize bytes are in.
// For 10 bytes arriving as 4, 3 and 3 it returns 4 without the flag and 10 with it. If the peer
// closes after the 4, the flagged call returns 4 and the connection is gone, so a short count has
// to be expected.
int Socket::receive(void *data, int dataSize, bool tryReceiveUntilDataSizeMet) {
  const Held held = hold();
  if (!held || dataSize < 0 || (data == nullptr && dataSize > 0)) return 0;
  char *bytes = static_cast<char *>(data);
  int total = 0;
  // A loop where the design recursed: a peer that trickles a byte at a time costs no stack.
  for (;;) {
    int got = receiveOnce(held, bytes + total, dataSize - total);
    // Read before any other socket call of this thread can replace it.
    int error = got < 0 ? lastSocketError : 0;
    if (got < 0 && error == socketErrorWouldBlock) {
      // The limit starts anew for each piece, so a flagged call on slow data may last much longer
      // than one retry period.
      const Deadline deadline(transferRetryMillis);
      while (got < 0 && error == socketErrorWouldBlock && !deadline.passed()) {
        // isConnected has to look each round: a failed one has usually detached the connection
        // already, and got stays negative, which leads to the exit below.
        if (!isConnected(held)) {
          disconnectHeld(held);
          break;
        }
        if (waitReadable(held, deadline.remainingMillis(transferRetryMillis))) {
          got = receiveOnce(held, bytes + total, dataSize - total);
          error = got < 0 ? lastSocketError : 0;
        }
      }
    }
    if (got < 0 && error != socketErrorWouldBlock) {
      KORVANE_TRACE(SystemFlags::debugNetwork, " ERROR READING SOCKET DATA error = %s\n",
                    formatSocketError(&error).c_str());
    }
    // Covers the peer's close, errors and a retry period without data alike: all of them drop the
    // connection. Bytes already stored are still reported, and the failure shows in the next call,
    // which finds no connection.
    if (got <= 0) {
      KORVANE_TRACE_LAYOUT(SystemFlags::debugNetwork, KORVANE_BRACKET_LOCATION_FORMAT,
                           " DISCONNECTED SOCKET error while receiving socket data, bytesReceived "
                           "= %d, error = %s, dataSize = %d, tryReceiveUntilDataSizeMet = %d\n",
                           got, formatSocketError(&error).c_str(), dataSize,
                           tryReceiveUntilDataSizeMet);
      disconnectHeld(held);
      return total > 0 ? total : got;
    }
    total += got;
    if (!tryReceiveUntilDataSizeMet || total >= dataSize) return total;
  }
}

// Looks at the data without removing it. It does not wait, even on a blocking handle, and sets
// error on every path: 0 on success, otherwise the translated code.
int Socket::peekOnce(const Held &held, void *data, int dataSize, int &error) {
  ScopedMutexLock lock(&held->readLock, KORVANE_MUTEX_OWNER_ID);
  // MSG_DONTWAIT is the non-blocking switch for this one call, without touching the handle's
  // mode that another thread may rely on.
  const ssize_t got = ::recv(held->handle, data, dataSize, MSG_PEEK | MSG_DONTWAIT);
  if (got < 0) {
    noteErrno();
    error = lastSocketError;
    // Linux answers a zero-byte peek on a quiet socket with "would block"; Winsock, which the
    // callers' tests follow, with 0.
    if (dataSize == 0 && error == socketErrorWouldBlock) return 0;
  } else {
    error = 0;
  }
  return static_cast<int>(got);
}

// Without mustGetData a quiet socket gives a negative result and stays connected, so callers can
// ask again later. With it, the call waits up to the retry period, and still having no data counts
// as a failure that disconnects.
int Socket::peek(void *data, int dataSize, bool mustGetData, int *lastSocketErrorOut) {
  const Held held = hold();
  if (!held || dataSize < 0 || (data == nullptr && dataSize > 0)) return 0;
  int error = 0;
  int got = peekOnce(held, data, dataSize, error);
  if (got < 0 && error == socketErrorWouldBlock) {
    if (mustGetData) {
      const Deadline deadline(transferRetryMillis);
      // The comparison with hold() stops the wait as soon as another thread has disconnected or
      // replaced this connection.
      while (got < 0 && error == socketErrorWouldBlock && hold() == held && !deadline.passed()) {
        if (waitReadable(held, deadline.remainingMillis(transferRetryMillis))) {
          got = peekOnce(held, data, dataSize, error);
        }
      }
    }
  }
  // Written on every path past the argument check, before the decision to disconnect, so the
  // caller can tell "would block" from a real error. An early return leaves the caller's variable
  // untouched.
  if (lastSocketErrorOut != nullptr) *lastSocketErrorOut = error;
  if (got > 0) return got;
  if (got == 0 && dataSize == 0 && (error == 0 || error == socketErrorWouldBlock)) return 0;
  // A peer's close arrives here as 0 with error 0 and is treated as fatal, just like a real error.
  if (mustGetData || error != socketErrorWouldBlock) {
    KORVANE_TRACE_LAYOUT(SystemFlags::debugNetwork, KORVANE_BRACKET_LOCATION_FORMAT,
                         " DISCONNECTED SOCKET error while peeking socket data for socket [%d], "
                         "err = %d, error = %s\n",
                         held->handle, got, formatSocketError(&error).c_str());
    disconnectHeld(held);
  }
  return got;
}

// Reports how many bytes can be read now. A 0 may mean nothing waiting, no connection or a failed
// query, so it cannot tell these apart.
unsigned long Socket::getDataToRead(bool wantImmediateReply) {
  const Held held = hold();
  if (!held) return 0;
  auto query = [&](int &count) {
    const int result = ioctl(held->handle, FIONREAD, &count);
    if (result < 0) noteErrno();
    return result;
  };
  int count = 0;
  int result = query(count);
  // The error is compared before isConnected runs, since that call may record an error of its own.
  if ((result < 0 && lastSocketError == socketErrorWouldBlock) ||
      (result == 0 && isConnected(held))) {
    if (count > 0) return static_cast<unsigned long>(count);
    if (hasDataToRead(held->handle)) {
      if (wantImmediateReply) return 0;
      // Readable with nothing counted: the bytes are on their way.
      const Deadline deadline(dataToReadWaitMillis);
      while (count == 0 && !deadline.passed()) {
        // Sleeps instead of polling: the handle already counts as readable, so poll would return
        // at once and the loop would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = query(count);
        if (result < 0 && lastSocketError != socketErrorWouldBlock) break;
      }
    }
    // A negative count converted to unsigned would become a huge size.
    return static_cast<unsigned long>(std::max(count, 0));
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " ERROR PEEKING SOCKET DATA, err = %d %s\n", result,
                formatSocketError().c_str());
  return static_cast<unsigned long>(std::max(count, 0));
}

// Address utilities

std::string Socket::getHostName() {
  // The name is looked up once and shared by all threads. A failure is not cached, so the next
  // call tries again; a later change of the host name goes unnoticed.
  static std::mutex cacheAccess;
  static std::string cachedName;
  std::lock_guard<std::mutex> guard(cacheAccess);
  if (!cachedName.empty()) return cachedName;
  // The buffer is zeroed and gethostname is told one byte less, so the text is terminated even
  // where the system cuts a long name without adding a terminator.
  char name[257] = {};
  const int result = gethostname(name, sizeof(name) - 1);
  if (result != 0) {
    noteErrno();
    KORVANE_TRACE(SystemFlags::debugNetwork, " result = %d, error = %s\n", result,
                  formatSocketError().c_str());
    return "";
  }
  cachedName.assign(name, strnlen(name, sizeof name));
  return cachedName;
}

// Resolves the machine's own name and returns the first IPv4 address, which depends on the
// resolver's setup and can be a loopback one. It throws where getLocalIPAddressList would return
// an empty list.
std::string Socket::getHostAddress() {
  const std::string name = getHostName();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Fixing the socket type keeps getaddrinfo from listing the same address again for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  const int result = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (result != 0) {
    // getaddrinfo reports through its result and not through errno, so the thread's error is set
    // by hand.
    setLastSocketError(result == EAI_NODATA ? socketErrorNoData : socketErrorHostNotFound);
    throw korvane_runtime_error("Error getting host by name");
  }
  std::string text;
  for (const addrinfo *at = found; at != nullptr && text.empty(); at = at->ai_next) {
    if (at->ai_addr != nullptr && at->ai_family == AF_INET) {
      text = formatIPv4(sockAddrToNumber(at->ai_addr));
    }
  }
  // Freed before the check below, which may throw.
  freeaddrinfo(found);
  if (text.empty()) {
    setLastSocketError(socketErrorNoData);
    throw korvane_runtime_error("Error getting host ip");
  }
  return text;
}

namespace {

// The IPv4 rows of the interface table, in the system's order.
struct InterfaceAddress {
  // Address and mask are both in host order, so they can be combined bit by bit. A missing mask is
  // stored as 0.
  uint32_t address;
  uint32_t mask;
  bool broadcast;
};

// Copies what is needed and frees the system's list. An empty result can mean a failed query as
// well as no IPv4 interface.
std::vector<InterfaceAddress> interfaceAddresses() {
  std::vector<InterfaceAddress> rows;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) {
    noteErrno();
    KORVANE_TRACE(SystemFlags::debugNetwork, " getifaddrs failed, error = %s\n",
                  Socket::formatSocketError().c_str());
    return rows;
  }
  for (const ifaddrs *at = list; at != nullptr; at = at->ifa_next) {
    // The system lists interfaces without an address too, with a null pointer here.
    if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
    rows.push_back({sockAddrToNumber(at->ifa_addr),
                    at->ifa_netmask != nullptr ? sockAddrToNumber(at->ifa_netmask) : 0,
                    (at->ifa_flags & IFF_BROADCAST) != 0});
  }
  freeifaddrs(list);
  return rows;
}

}  // namespace

std::vector<std::string> Socket::getLocalIPAddressList() {
  // The interface table, not a host-name lookup: that gives 127.0.1.1 on many systems.
  std::vector<std::string> addresses;
  for (const InterfaceAddress &row : interfaceAddresses()) {
    const std::string text = formatIPv4(row.address);
    KORVANE_TRACE(SystemFlags::debugNetwork, " myhostaddr = [%s]\n", text.c_str());
    // Leaves out loopback and the 0.x range. rfind from position 0 is a "starts with" test.
    if (text.empty() || text.rfind("127.", 0) == 0 || text.rfind("0.", 0) == 0) continue;
    addresses.push_back(text);
  }
  return addresses;
}

std::string Socket::getBroadcastAddressFor(const std::string &address) {
  std::string result;
  for (const InterfaceAddress &row : interfaceAddresses()) {
    if (formatIPv4(row.address) != address) continue;
    const uint32_t network = row.address & row.mask;
    result = formatIPv4(row.broadcast ? (network | ~row.mask) : network);
  }
  return result;
}

// ClientSocket

ClientSocket::ClientSocket() {
  stopBroadCastClientThread();
}

ClientSocket::~ClientSocket() {
  stopBroadCastClientThread();
}

// Does not throw on failure. The outcome shows in the connection, which is gone after a failed
// attempt, and in the connected address, which is set only on success.
void ClientSocket::connect(const IpAddress &ip, int port) {
  const Held held = hold();
  const std::string host = ip.getString();
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Connecting to host [%s] on port = %d\n",
                             host.c_str(), port);
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("Connecting to host [%s] on port = %d\n", host.c_str(), port);
  }
  // Cleared up front so that a failed attempt does not leave the address of an earlier host
  // behind.
  setConnectedAddress("");
  // After a failed attempt there is no connection left and none is created here, so calling
  // connect again on the same object ends at this line.
  if (!held) return;

  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_addr.s_addr = inet_addr(host.c_str());
  destination.sin_port = htons(static_cast<uint16_t>(port));
  static_assert(sizeof destination == 16, "the IPv4 address record is 16 bytes");

  const int result =
      ::connect(held->handle, reinterpret_cast<const sockaddr *>(&destination), sizeof destination);
  if (result >= 0) {
    if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork,
                               "Connected to host [%s] on port = %d sock = %d err = %d",
                               host.c_str(), port, held->handle, 0);
    }
    setConnectedAddress(host);
    return;
  }
  noteErrno();
  int error = lastSocketError;
  // On a non-blocking handle "in progress" is the normal answer and is followed up below; anything
  // else is final.
  if (error != socketErrorInProgress && error != socketErrorWouldBlock) {
    KORVANE_TRACE(SystemFlags::debugNetwork,
                  " #2 Error connecting socket for IP: %s for Port: %d err = %d error = %s\n",
                  host.c_str(), port, result, formatSocketError(&error).c_str());
    disconnectHeld(held);
    return;
  }

  bool connected = false;
  {
    // Held until the outcome is known, so reads of this connection by other threads wait for up to
    // the full connect limit.
    ScopedMutexLock lock(&held->readLock, KORVANE_MUTEX_OWNER_ID);
    short revents = 0;
    const int ready = pollOne(held->handle, POLLOUT, pendingConnectMillis, revents);
    if (ready < 0) {
      error = lastSocketError;
      KORVANE_TRACE(SystemFlags::debugNetwork, " Error connecting %s\n",
                    formatSocketError(&error).c_str());
    } else if (ready == 0) {
      KORVANE_TRACE(SystemFlags::debugNetwork, " Timeout in select() - Cancelling!\n");
    } else {
      // Becoming writable only says that the attempt has ended; SO_ERROR says how. It is 0 for
      // success, otherwise an errno value: a refusal arrives as ECONNREFUSED and is recorded as
      // 10061.
      int soError = 0;
      socklen_t length = sizeof soError;
      if (getsockopt(held->handle, SOL_SOCKET, SO_ERROR, &soError, &length) < 0) {
        noteErrno();
        KORVANE_TRACE(SystemFlags::debugNetwork, " Error in getsockopt() %s\n",
                      formatSocketError().c_str());
      } else if (soError != 0) {
        const int code = socketErrorFromErrno(soError);
        setLastSocketError(code);
        KORVANE_TRACE(SystemFlags::debugNetwork, " Error in delayed connection() %d - [%s]\n", code,
                      formatSocketError(&code).c_str());
      } else {
        KORVANE_TRACE(SystemFlags::debugNetwork,
                      " Valid recovery for connection sock = %d, err = %d, error = %s\n",
                      held->handle, 0, formatSocketError(&error).c_str());
        connected = true;
      }
    }
  }
  // A failed poll, a timeout and a delayed error all get here with connected still false, and the
  // half-open handle is given up.
  if (connected) {
    setConnectedAddress(host);
  } else {
    disconnectHeld(held);
  }
}

// ServerSocket

int ServerSocket::ftpServerPort = 61358;
// The load-time value of the announcement port, as the host lobby's default for it.
int ServerSocket::externalPort = Socket::broadcastPort;
int ServerSocket::maxPlayerSlots = -1;

// The base constructor has already opened a handle, in blocking mode. Handles that bind or listen
// create after a disconnect are non-blocking instead.
ServerSocket::ServerSocket(bool basicMode) : basicMode(basicMode) {
  // Each hosted game discovers its gateway afresh.
  if (!basicMode) UPNP_Tools::gatewayFound = false;
}

ServerSocket::~ServerSocket() {
  stopBroadCastThread();
  // The discovery thread reports to this socket: it ends before the socket goes.
  if (!basicMode) UPNP_Tools::hostGone(externalPort);
}

// Clearing portBound makes the next listen bind its new handle again.
void ServerSocket::disconnectSocket() {
  Socket::disconnectSocket();
  portBound = false;
}

// Takes effect at the next bind; an empty address there means every local interface.
void ServerSocket::setBindAddress(const std::string &address) {
  std::lock_guard<std::mutex> guard(settingsAccess);
  bindAddress = address;
}

std::string ServerSocket::getBindAddress() {
  std::lock_guard<std::mutex> guard(settingsAccess);
  return bindAddress;
}

PLATFORM_SOCKET ServerSocket::createNonBlockingTcpSocket() {
  const PLATFORM_SOCKET handle = createTcpSocket();
  // The handle belongs to no Connection yet, so nothing else would close it if setBlock throws.
  try {
    Socket::setBlock(false, handle);
  } catch (...) {
    ::close(handle);
    throw;
  }
  return handle;
}

void ServerSocket::bind(int port) {
  // Remembered even if the bind fails, because listen uses it when it has to bind by itself.
  listenPort = port;
  Held held = hold();
  if (!held) {
    adopt(createNonBlockingTcpSocket());
    // createNonBlockingTcpSocket changed the handle alone; the recorded mode has to be brought in
    // line here.
    blockingMode = false;
    held = hold();
  }
  const std::string address = getBindAddress();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address.empty() ? htonl(INADDR_ANY) : inet_addr(address.c_str());
  local.sin_port = htons(static_cast<uint16_t>(port));
  const int reuse = 1;
  // Has to come before the bind to have an effect. It lets a restarted server take its port again
  // while old connections on it are still in TIME_WAIT.
  setsockopt(held->handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const int result = ::bind(held->handle, reinterpret_cast<const sockaddr *>(&local), sizeof local);
  if (result < 0) {
    noteErrno();
    const std::string text =
        formatText("Error binding socket sock = %d, address [%s] port = %d err = %d, error = %s\n",
                   held->handle, address.c_str(), port, result, formatSocketError().c_str());
    KORVANE_TRACE_FILE_FUNCTION(SystemFlags::debugNetwork, KORVANE_FILE_FUNCTION_FORMAT, " %s",
                                text.c_str());
    throw korvane_runtime_error(text);
  }
  // Set only after success, since the failure branch throws.
  portBound = true;
}

// A positive queue size opens the server, creating and binding a handle if needed; zero or less
// closes it. The announcing thread follows: started or resumed when open, paused when closed. A
// failed bind or listen throws first, so a port that is not listening does not start being
// announced.
void ServerSocket::listen(int connectionQueueSize) {
  if (connectionQueueSize > 0) {
    if (!hold()) {
      adopt(createNonBlockingTcpSocket());
      blockingMode = false;
    }
    if (!portBound) bind(listenPort);
    const Held held = hold();
    // The connection is looked up again and may have been dropped by another thread since; that
    // counts as a failure too.
    const int result = held ? ::listen(held->handle, connectionQueueSize) : -1;
    if (result < 0) {
      if (held) noteErrno();
      throwSocketError(formatText(KORVANE_FILE_FUNCTION_FORMAT
                                  " Error listening socket sock = %d, err = %d, error = %s\n",
                                  KORVANE_FILE_FUNCTION_ARGS, held ? held->handle : INVALID_SOCKET,
                                  result, formatSocketError().c_str()));
    }
  } else {
    disconnectSocket();
  }
  // In basic mode the socket just listens, with no announcing.
  if (basicMode) return;
  if (connectionQueueSize <= 0) {
    pauseAnnounce();
  } else if (!isBroadCastThreadRunning()) {
    startBroadCastThread();
  } else {
    resumeAnnounce();
  }
}

// Returns null when nothing is waiting or the caller was turned away for being blocked;
// errorOnFail makes a failed accept throw instead, but not a blocked one. The new Socket owns its
// handle, which on Linux starts out blocking even if the listening one is not.
std::unique_ptr<Socket> ServerSocket::accept(bool errorOnFail) {
  const Held held = hold();
  if (!held) {
    if (errorOnFail) throwSocketError("socket is invalid!");
    return nullptr;
  }
  // A blocked address that reconnects as fast as it is closed would otherwise keep the small
  // queue full ahead of everybody else: all its connections already queued go in one call.
  constexpr int maxBlockedPerAccept = 64;
  PLATFORM_SOCKET newSock = INVALID_SOCKET;
  for (int blocked = 0;; ++blocked) {
    sockaddr_storage client{};
    socklen_t length = sizeof client;
    {
      // The lock covers the accept alone, so the block list check and the closing do not hold up
      // other threads.
      ScopedMutexLock lock(&held->readLock, KORVANE_MUTEX_OWNER_ID);
      // Close-on-exec is not inherited from the listening handle and has to be asked for again.
      newSock =
          ::accept4(held->handle, reinterpret_cast<sockaddr *>(&client), &length, SOCK_CLOEXEC);
      if (newSock < 0) noteErrno();
    }
    if (newSock >= 0) newSock = moveOffZero(newSock);
    if (!isSocketValid(&newSock)) break;
    const std::string clientHost =
        formatIPv4(sockAddrToNumber(reinterpret_cast<sockaddr *>(&client)));
    if (!isAddressBlocked(clientHost)) {
      auto accepted = std::make_unique<Socket>(newSock);
      accepted->setPeerAddress(clientHost);
      return accepted;
    }
    KORVANE_TRACE(SystemFlags::debugNetwork,
                  " BLOCKING connection, newSock = %d client_host [%s]\n", newSock,
                  clientHost.c_str());
    ::close(newSock);
    // Only while more wait: a blocking socket must not wait here for the next one.
    if (blocked + 1 >= maxBlockedPerAccept || !hasDataToRead(held->handle)) return nullptr;
  }
  // Copied before the logging below, so the test for "would block" sees accept's own error.
  const int error = lastSocketError;
  const std::string text =
      formatText(KORVANE_LOCATION_FORMAT
                 " Error accepting socket connection sock = %d, err = %d, error = %s\n",
                 KORVANE_LOCATION_ARGS, held->handle, newSock, formatSocketError(&error).c_str());
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "%s", text.c_str());
  }
  // A caller that polls a non-blocking socket in a loop gives up its time slice when nothing is
  // waiting.
  if (error == socketErrorWouldBlock) std::this_thread::yield();
  if (errorOnFail) throwSocketError(text);
  return nullptr;
}

void ServerSocket::addIPAddressToBlockedList(const std::string &address) {
  {
    std::lock_guard<std::mutex> guard(settingsAccess);
    if (std::find(blockedAddresses.begin(), blockedAddresses.end(), address) !=
        blockedAddresses.end()) {
      return;
    }
    blockedAddresses.push_back(address);
  }
  KORVANE_TRACE(SystemFlags::debugError, " Blocked IP Address [%s].\n", address.c_str());
}

bool ServerSocket::isAddressBlocked(const std::string &address) {
  std::lock_guard<std::mutex> guard(settingsAccess);
  return std::find(blockedAddresses.begin(), blockedAddresses.end(), address) !=
         blockedAddresses.end();
}

bool ServerSocket::hasBlockedAddresses() {
  std::lock_guard<std::mutex> guard(settingsAccess);
  return !blockedAddresses.empty();
}

// An address that is not in the list is ignored.
void ServerSocket::removeBlockedAddress(const std::string &address) {
  std::lock_guard<std::mutex> guard(settingsAccess);
  const auto found = std::find(blockedAddresses.begin(), blockedAddresses.end(), address);
  if (found != blockedAddresses.end()) blockedAddresses.erase(found);
}

void ServerSocket::clearBlockedAddresses() {
  std::lock_guard<std::mutex> guard(settingsAccess);
  blockedAddresses.clear();
}

}  // namespace Platform
}  // namespace Shared
