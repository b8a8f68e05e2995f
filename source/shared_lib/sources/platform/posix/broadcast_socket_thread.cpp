/*
 * Lets game servers be found on the local network by UDP broadcast. The announcer thread sends a
 * text with host name, addresses and port to the broadcast address of the local networks, and the
 * listener thread waits a few seconds for the first valid text and hands the result to a callback.
 * composeAnnouncement and announcedServer are the two ends of that text format and must change
 * together. A ServerSocket owns its announcer, while the listener is a single static one behind a
 * mutex. Both threads poll their quit flag, so stopping them takes effect between steps.
 */
#include "platform/posix/broadcast_socket_thread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/common/path_util.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Platform {

using Shared::PlatformCommon::ScopedExecutingTask;
using Shared::PlatformCommon::ScopedRunningStatus;
using Shared::Util::SystemFlags;

namespace {

// The pause between the announcer's steps and between the listener's empty receives.
constexpr int loopPauseMillis = 100;
// The listener gives up after this many whole seconds of the system clock.
constexpr int64_t listenLimitSeconds = 5;
// Receive buffer of the listener; larger than any announcement.
constexpr std::size_t listenBufferSize = 10024;
// The host name is read into a buffer of this size.
constexpr std::size_t hostNameBufferSize = 100;
constexpr int maxPort = 65535;

bool traceOn() {
  return SystemFlags::isEnabled(SystemFlags::debugNetwork);
}

// Reads errno at the time of the call, so it belongs right behind the failed system call.
std::string errnoText() {
  return std::strerror(errno);
}

std::string localHostName() {
  // Zero-filled and passed one byte short, so a name cut to 99 characters still ends in a zero.
  char name[hostNameBufferSize] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return "";
  return std::string(name, strnlen(name, sizeof name));
}

// 0 unless the text is a decimal port number from 1 to 65535.
int portNumber(const std::string &text) {
  if (text.empty()) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Tested after each digit, so value is at most 65535 before the next multiplication and cannot
    // overflow however long the text is. "65536" gives 0, "00080" gives 80.
    if (value > maxPort) return 0;
  }
  return value;
}

}  // namespace

std::string composeAnnouncement(const std::string &hostName,
                                const std::vector<std::string> &localAddresses, int announcedPort) {
  std::string text = hostName.substr(0, announcementSize - 1);
  const std::string port = std::to_string(announcedPort);
  for (const std::string &address : localAddresses) {
    const std::string part = ":" + address + ":" + port;
    // Only whole address and port pairs are added, as a cut port would read as a different valid
    // one. The first pair that does not fit ends the list.
    if (text.size() + part.size() > announcementSize - 1) break;
    text += part;
  }
  return text;
}

std::string announcedServer(const std::string &senderAddress, const char *datagram,
                            std::size_t length) {
  // The text ends at the first zero byte or at the datagram's end, whichever comes first.
  const std::string text(datagram, strnlen(datagram, length));
  std::vector<std::string> pieces;
  Shared::PlatformCommon::splitByDelimiter(text, pieces, ":");
  if (pieces.size() < 3) return "";
  const int port = portNumber(pieces[2]);
  if (port == 0) return "";
  return senderAddress + ":" + std::to_string(port);
}

// The announcer

BroadCastSocketThread::BroadCastSocketThread(int announcedPort)
    : pauseMutex(KORVANE_MUTEX_OWNER_ID), announcedPort(announcedPort) {
  setUniqueID("BroadCastSocketThread");
}

BroadCastSocketThread::~BroadCastSocketThread() {
  // Called in this destructor's body, while pauseMutex and the other members that execute() uses
  // still exist; in the base class destructor they would already be gone.
  stopBeforeDestruction();
}

void BroadCastSocketThread::setAnnouncePaused(bool value) {
  // The flag is written by the thread that controls the server and read by execute(), so both
  // sides go through pauseMutex.
  ScopedMutexLock lock(&pauseMutex, KORVANE_MUTEX_OWNER_ID);
  announcePaused = value;
}

bool BroadCastSocketThread::getAnnouncePaused() {
  ScopedMutexLock lock(&pauseMutex, KORVANE_MUTEX_OWNER_ID);
  return announcePaused;
}

bool BroadCastSocketThread::canShutdown(bool deleteSelfIfShutdownDelayed) {
  return canShutdownUnlessExecutingTask(deleteSelfIfShutdownDelayed);
}

// Collects the broadcast addresses and opens one socket for each, once at the start; a network
// that appears later is not announced on until the thread is started anew. Then it goes round the
// destinations until told to quit.
void BroadCastSocketThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  setExecutingTask(true);
  ScopedExecutingTask taskGuard(this);
  if (traceOn())
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Broadcast thread is running\n");

  struct Destination {
    std::string address;
    // Stays -1 when no socket could be opened; the sending and closing loops skip such a
    // destination.
    int socket = -1;
    sockaddr_in target{};
  };
  // Declared outside the try block so that the closing loop at the end reaches the sockets after
  // an exception as well.
  std::vector<Destination> destinations;
  try {
    const std::string hostName = localHostName();
    const std::vector<std::string> localAddresses = Socket::getLocalIPAddressList();
    // The limit counts local addresses looked at, including those that add no new destination.
    for (std::size_t i = 0; i < localAddresses.size() && i < maxAnnouncementDestinations; ++i) {
      const std::string broadcast = Socket::getBroadcastAddressFor(localAddresses[i]);
      const bool listed =
          std::any_of(destinations.begin(), destinations.end(),
                      [&](const Destination &known) { return known.address == broadcast; });
      // Two local addresses in one subnet share a broadcast address, which would otherwise take
      // two turns.
      if (!broadcast.empty() && !listed) destinations.push_back({broadcast});
    }
    for (Destination &destination : destinations) {
      destination.socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (destination.socket < 0) {
        if (traceOn()) {
          SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                   "Unable to allocate broadcast socket [%s]: %s\n",
                                   destination.address.c_str(), errnoText().c_str());
        }
        // One failed socket does not stop the others from being used.
        continue;
      }
      const int on = 1;
      if (setsockopt(destination.socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 &&
          traceOn()) {
        SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                 "Could not set socket to broadcast [%s]: %s\n",
                                 destination.address.c_str(), errnoText().c_str());
      }
      destination.target.sin_family = AF_INET;
      // inet_addr already returns network byte order, so only the port needs htons.
      destination.target.sin_addr.s_addr = inet_addr(destination.address.c_str());
      destination.target.sin_port = htons(static_cast<uint16_t>(Socket::broadcastPort));
      KORVANE_TRACE(SystemFlags::debugNetwork, " setting up broadcast on address [%s]\n",
                    destination.address.c_str());
    }
    // Worked out once, since the sockets do not change after this point.
    const bool anyUsable =
        std::any_of(destinations.begin(), destinations.end(),
                    [](const Destination &destination) { return destination.socket >= 0; });

    // One last-send second for every destination: at most one datagram a second in all.
    bool sentBefore = false;
    int64_t lastSendSecond = 0;
    while (!getQuitStatus()) {
      if (!anyUsable) {
        // Without a usable socket the thread idles until told to quit instead of ending by itself.
        sleep(loopPauseMillis);
        continue;
      }
      for (const Destination &destination : destinations) {
        if (getQuitStatus()) break;
        if (destination.socket < 0) continue;
        const std::string text = composeAnnouncement(hostName, localAddresses, announcedPort);
        const int64_t now = wallClockSeconds();
        // Compares whole seconds: after a send in second 10, visits during second 10 send nothing,
        // and the first visit in second 11 sends to whichever destination has its turn then. A
        // destination passed over waits for a later round.
        if ((!sentBefore || now - lastSendSecond >= 1) && !getQuitStatus()) {
          sentBefore = true;
          // The second counts as used even while announcing is paused, so the first send after a
          // resume keeps to the same rhythm.
          lastSendSecond = now;
          if (!getAnnouncePaused()) {
            if (traceOn()) {
              SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                       "Server is sending broadcast data [%s]\n", text.c_str());
            }
            // Each datagram has the full announcementSize bytes, padded with zeros. As the text is
            // at least one byte shorter, a zero always follows it, and announcedServer cuts the
            // text there.
            char datagram[announcementSize] = {};
            std::memcpy(datagram, text.data(), text.size());
            const ssize_t sent = sendto(destination.socket, datagram, sizeof datagram, 0,
                                        reinterpret_cast<const sockaddr *>(&destination.target),
                                        sizeof destination.target);
            if (traceOn()) {
              if (sent == static_cast<ssize_t>(sizeof datagram)) {
                SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                         "Broadcasting on port [%d] the message: [%s]\n",
                                         Socket::broadcastPort, text.c_str());
              } else {
                SystemFlags::handleDebug(SystemFlags::debugNetwork, "Sendto error: %s\n",
                                         errnoText().c_str());
              }
            }
          }
        }
        // The pause comes after each destination rather than after each round, so a long list does
        // not delay the check of the quit flag.
        sleep(loopPauseMillis);
      }
    }
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    // An exception ends the announcer for good; the sockets are still closed below.
    setQuitStatus(true);
  } catch (...) {
    KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
    setQuitStatus(true);
  }

  for (const Destination &destination : destinations) {
    if (destination.socket >= 0) close(destination.socket);
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " Broadcast thread is exiting\n");
}

// The listener

BroadCastClientSocketThread::BroadCastClientSocketThread(DiscoveredServersInterface *cb)
    : discoveredServersCB(cb) {
  setUniqueID("BroadCastClientSocketThread");
}

BroadCastClientSocketThread::~BroadCastClientSocketThread() {
  // Stops the thread while discoveredServersCB, which execute() reads at its end, is still a live
  // member.
  stopBeforeDestruction();
}

// Waits for the first valid announcement, for the time limit or for the quit flag, whichever comes
// first. Errors of the socket or of bind are traced and lead to an empty result.
void BroadCastClientSocketThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (traceOn()) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Broadcast Client thread is running\n");
  }
  // Holds at most one server, because the loop ends at the first valid announcement.
  std::vector<std::string> foundServers;

  const int bcfd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (bcfd < 0) {
    if (traceOn()) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork, "socket failed: %s\n",
                               errnoText().c_str());
    }
  } else {
    try {
      const int on = 1;
      // Lets several programs on one machine listen on the same port, provided each of them sets
      // this option before bind.
      setsockopt(bcfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      // Bound to every local address, so announcements from any attached network are received.
      local.sin_addr.s_addr = htonl(INADDR_ANY);
      local.sin_port = htons(static_cast<uint16_t>(Socket::broadcastPort));
      if (bind(bcfd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        if (traceOn()) {
          SystemFlags::handleDebug(SystemFlags::debugNetwork, "bind failed: %s\n",
                                   errnoText().c_str());
        }
      } else {
        // A blocking recvfrom would sit until a datagram came, and neither the time limit nor the
        // quit flag would be looked at.
        fcntl(bcfd, F_SETFL, fcntl(bcfd, F_GETFL) | O_NONBLOCK);
        std::vector<char> buffer(listenBufferSize);
        const int64_t start = wallClockSeconds();
        // Seconds are whole and the limit is included: started in second 100, the loop still runs
        // in second 105, so it listens for between five and six seconds.
        while (wallClockSeconds() - start <= listenLimitSeconds) {
          sockaddr_in sender{};
          socklen_t senderSize = sizeof sender;
          const ssize_t got = recvfrom(bcfd, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr *>(&sender), &senderSize);
          // An empty datagram gives 0 and is handled like having received nothing.
          if (got > 0) {
            const std::string senderAddress =
                formatIPv4(sockAddrToNumber(reinterpret_cast<const sockaddr *>(&sender)));
            const std::string entry =
                announcedServer(senderAddress, buffer.data(), static_cast<std::size_t>(got));
            if (traceOn()) {
              const std::string text(buffer.data(),
                                     strnlen(buffer.data(), static_cast<std::size_t>(got)));
              SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                       "broadcast message received: [%s] from: [%s]\n",
                                       text.c_str(), senderAddress.c_str());
              SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                       "Client got broadcast from server: [%s] data [%s]\n",
                                       senderAddress.c_str(), text.c_str());
            }
            // A datagram that is no announcement is dropped, and the next one is read at once
            // without a pause.
            if (!entry.empty()) {
              foundServers.push_back(entry);
              break;
            }
          } else {
            if (traceOn()) {
              SystemFlags::handleDebug(SystemFlags::debugNetwork, "recvfrom failed: %s\n",
                                       errnoText().c_str());
            }
            // Checked on both sides of the pause, so a request to quit neither waits for the pause
            // nor leads to another receive.
            if (getQuitStatus()) break;
            sleep(loopPauseMillis);
            if (getQuitStatus()) break;
          }
        }
      }
    } catch (const std::exception &e) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    } catch (...) {
      KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
    }
    close(bcfd);
  }

  // The callback runs in this thread and also gets an empty list, which tells the receiver that
  // the search is over. A listener told to quit reports nothing.
  if (!getQuitStatus() && discoveredServersCB != nullptr) {
    discoveredServersCB->DiscoveredServers(foundServers);
  }
  if (traceOn()) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Broadcast Client thread is exiting\n");
  }
}

// The announcement of a listening ServerSocket

void ServerSocket::startBroadCastThread() {
  // Stopping first keeps one announcer per socket; overwriting the pointer would lose a running
  // thread. The port is taken from listenPort at this moment, so it must be set before.
  stopBroadCastThread();
  announceThread = new BroadCastSocketThread(listenPort);
  announceThread->setUniqueID(KORVANE_SITE_TAG);
  announceThread->start();
}

void ServerSocket::stopBroadCastThread() {
  // Makes the call harmless when nothing was started or it is repeated.
  if (announceThread == nullptr) return;
  if (announceThread->canShutdown(false)) std::this_thread::yield();
  if (announceThread->shutdownAndWait()) {
    delete announceThread;
  }
  // A thread that did not stop is abandoned rather than deleted under its running body.
  announceThread = nullptr;
}

bool ServerSocket::isBroadCastThreadRunning() {
  return announceThread != nullptr && announceThread->getRunningStatus();
}

void ServerSocket::pauseAnnounce() {
  // Pausing keeps the thread and its sockets alive and only holds back the sends. Without a thread
  // the call does nothing and is not remembered for a later start.
  if (announceThread != nullptr) announceThread->setAnnouncePaused(true);
}

void ServerSocket::resumeAnnounce() {
  if (announceThread != nullptr) announceThread->setAnnouncePaused(false);
}

// The discovery listener of the process

Mutex ClientSocket::broadCastClientThreadAccess(KORVANE_MUTEX_OWNER_ID);
// The one listener of the process, null when there is none; read and changed only under
// broadCastClientThreadAccess.
BroadCastClientSocketThread *ClientSocket::broadCastClientThread = nullptr;

void ClientSocket::discoverServers(DiscoveredServersInterface *cb) {
  startBroadCastClientThread(cb);
}

void ClientSocket::startBroadCastClientThread(DiscoveredServersInterface *cb) {
  // stopBroadCastClientThread locks the same mutex again in this thread, so the mutex must be
  // recursive. Holding it here keeps another thread from starting a listener between the stop and
  // the new start.
  ScopedMutexLock lock(&broadCastClientThreadAccess, KORVANE_MUTEX_OWNER_ID);
  stopBroadCastClientThread();
  broadCastClientThread = new BroadCastClientSocketThread(cb);
  broadCastClientThread->setUniqueID(KORVANE_SITE_TAG);
  broadCastClientThread->start();
}

void ClientSocket::stopBroadCastClientThread() {
  ScopedMutexLock lock(&broadCastClientThreadAccess, KORVANE_MUTEX_OWNER_ID);
  if (broadCastClientThread == nullptr) return;
  // Waits for the listener to end, so this must not be called from the DiscoveredServers callback,
  // which runs in that very thread. Since startBroadCastClientThread comes through here, a new
  // search must not be started from the callback either.
  broadCastClientThread->shutdownAndWait();
  delete broadCastClientThread;
  broadCastClientThread = nullptr;
}

}  // namespace Platform
}  // namespace Shared
