// The command line of the network peer: one process plays the host or one client of the pack's
// headless match.
//
//   korvane_net_peer --data=<folder> --host --peers=N --frames=F [--port=P] [--units=U]
//                    [--enable-new-protocol]
//   korvane_net_peer --data=<folder> --join=<address>:<port> --frames=F [--units=U]
//                    [--enable-new-protocol]
#pragma once

#include <string>
#include <vector>

namespace KorvaneNetPeer {

// The most peers of one match: the host's slots.
constexpr int maxPeers = 8;
// The game port when --port is not given.
constexpr int defaultPort = 61357;

struct NetPeerOptions {
  std::string dataFolder;  // ends in "/"
  bool host = false;
  int peers = 0;  // host only: itself and its clients
  std::string joinAddress;
  int port = defaultPort;  // the host's listening port, or the one a client joins
  int frames = 0;
  int unitsPerFaction = 10;
  bool newProtocol = false;
};

// A missing, repeated, malformed or contradicting argument throws with the usage.
NetPeerOptions parseNetPeerArguments(const std::vector<std::string> &args);
std::string netPeerUsage();

}  // namespace KorvaneNetPeer
