// A real Internet gateway for the UPnP tests: miniupnpd over nftables in a child network
// namespace, joined to the test's own namespace by a veth. The test's side is the LAN host
// 192.168.77.2 with its default route through the gateway's 192.168.77.1; the gateway's WAN
// side carries a public-form address, without which miniupnpd refuses to forward anything.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "support/child_network_namespace.h"

namespace KorvaneTest {

struct UpnpMapping {
  int externalPort = 0;
  std::string internalClient;
  int internalPort = 0;
  std::string protocol;
  bool operator==(const UpnpMapping &other) const = default;
};
void PrintTo(const UpnpMapping &mapping, std::ostream *out);

class UpnpGateway {
 public:
  static constexpr const char *gameAddress = "192.168.77.2";

  struct Options {
    // False: the network alone, where a search finds nobody and waits its whole time.
    bool runDaemon = true;
    // Permission lines of the daemon's configuration before its one allow line; the first
    // line that matches a request decides it.
    std::vector<std::string> rulesBeforeAllow;
  };

  UpnpGateway();
  explicit UpnpGateway(const Options &options);
  // Stops the daemon; the namespace goes with it.
  ~UpnpGateway();
  UpnpGateway(const UpnpGateway &) = delete;
  UpnpGateway &operator=(const UpnpGateway &) = delete;

  // Empty when the gateway is up; else why not.
  const std::string &failure() const { return whyNot; }
  // What the daemon has logged since it was found ready.
  std::string log() const;
  // How many lines of the daemon's log contain the text.
  int countInLog(const std::string &text) const;
  // The gateway's mappings as its control service lists them (GetGenericPortMappingEntry),
  // by external port; asked without a search, so that the log shows only the game's own.
  std::vector<UpnpMapping> mappings() const;

 private:
  void setUp(const Options &options);

  ChildNetworkNamespace lan;
  std::string dir;
  std::string whyNot;
  pid_t daemon = -1;
  // Where the log stood once the daemon answered searches.
  std::size_t logStart = 0;
};

}  // namespace KorvaneTest
