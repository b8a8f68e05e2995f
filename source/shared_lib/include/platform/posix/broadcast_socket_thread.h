// LAN announcement and discovery over UDP broadcast on Socket::broadcastPort. A listening host
// announces itself about once a second; a joining player listens at most 5 seconds and takes
// the first announcement heard.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/common/base_thread.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Platform {

// Told the hosts found, each "address:port", on the listener's own thread: an implementer
// takes its own locks.
class DiscoveredServersInterface {
 public:
  virtual void DiscoveredServers(std::vector<std::string> serverList) = 0;
  virtual ~DiscoveredServersInterface() {}
};

// The announcement datagram's fixed size; its text is always followed by at least one zero byte.
inline constexpr std::size_t announcementSize = 1024;
// The announcer sends to at most this many interfaces' broadcast addresses.
inline constexpr std::size_t maxAnnouncementDestinations = 10;

// The text of an announcement: the host name, then ":" + address + ":" + port for each local
// address. Addresses that would not fit before the terminating zero byte are left out whole.
std::string composeAnnouncement(const std::string &hostName,
                                const std::vector<std::string> &localAddresses, int announcedPort);
// The "address:port" entry that an announcement datagram from the sender makes, or "" when the
// datagram is no announcement: its text (up to its first zero byte or its end) needs a third
// ":" piece that is a port number from 1 to 65535.
std::string announcedServer(const std::string &senderAddress, const char *datagram,
                            std::size_t length);

class BroadCastSocketThread : public Shared::PlatformCommon::BaseThread {
 public:
  // announcedPort: the game port written into the announcements.
  explicit BroadCastSocketThread(int announcedPort);
  ~BroadCastSocketThread() override;

  void execute() override;
  // False while the loop runs; when asked, the thread is then left to delete itself on exit.
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;

  // A paused thread keeps cycling without sending.
  void setAnnouncePaused(bool value);
  bool getAnnouncePaused();

 private:
  Mutex pauseMutex;
  bool announcePaused = false;
  const int announcedPort;
};

class BroadCastClientSocketThread : public Shared::PlatformCommon::BaseThread {
 public:
  // The callback is not owned and may be null.
  explicit BroadCastClientSocketThread(DiscoveredServersInterface *cb);
  ~BroadCastClientSocketThread() override;

  // Reports once, unless told to quit first.
  void execute() override;

 private:
  DiscoveredServersInterface *discoveredServersCB;
};

}  // namespace Platform
}  // namespace Shared
