/*
 * Turns the argument list into one checked options value, or throws an error that ends with the
 * usage text. A single pass reads each argument by its prefix and checks its range; the rules
 * between arguments are tested after the pass, so their order on the command line doesn't matter.
 */
#include "net_peer/net_peer_options.h"

#include <cstdlib>

#include "platform/common/korvane_runtime_error.h"

namespace KorvaneNetPeer {

using Shared::Platform::korvane_runtime_error;

namespace {

int parseNumber(const std::string &text, const char *what, long low, long high) {
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // For "12x" the end pointer stops at the x, so trailing text is refused. Empty text needs its
  // own test because it also leaves the pointer at the terminator. A number too large for long is
  // clamped by strtol and then fails the range test.
  if (text.empty() || *end != '\0' || value < low || value > high) {
    throw korvane_runtime_error(std::string("Invalid ") + what + " [" + text + "]\n" +
                                netPeerUsage());
  }
  return static_cast<int>(value);
}

// Matches only at the start of arg and leaves value alone otherwise: "--peers=4" with the name
// "--peers=" yields "4".
bool takeValue(const std::string &arg, const std::string &name, std::string &value) {
  if (arg.rfind(name, 0) != 0) return false;
  value = arg.substr(name.size());
  return true;
}

}  // namespace

std::string netPeerUsage() {
  return "usage: korvane_net_peer --data=<folder> --host --peers=N --frames=F [--port=P] "
         "[--units=U] [--enable-new-protocol]\n"
         "       korvane_net_peer --data=<folder> --join=<address>:<port> --frames=F [--units=U] "
         "[--enable-new-protocol]\n";
}

NetPeerOptions parseNetPeerArguments(const std::vector<std::string> &args) {
  NetPeerOptions options;
  bool portGiven = false;
  bool framesGiven = false;
  for (const std::string &arg : args) {
    std::string value;
    // An empty "--data=" matches no branch and is reported as an unknown argument.
    if (takeValue(arg, "--data=", value) && !value.empty()) {
      options.dataFolder = value;
      if (options.dataFolder.back() != '/') options.dataFolder += '/';
    } else if (arg == "--host") {
      options.host = true;
    } else if (takeValue(arg, "--peers=", value)) {
      options.peers = parseNumber(value, "peer count", 2, maxPeers);
    } else if (takeValue(arg, "--frames=", value)) {
      options.frames = parseNumber(value, "frame count", 1, 100000000);
      framesGiven = true;
    } else if (takeValue(arg, "--port=", value)) {
      options.port = parseNumber(value, "port", 1, 65535);
      portGiven = true;
    } else if (takeValue(arg, "--units=", value)) {
      options.unitsPerFaction = parseNumber(value, "unit count", 1, 1000);
    } else if (takeValue(arg, "--join=", value)) {
      // Splits at the last colon, so "a:b:5000" gives the address "a:b" and port 5000. An empty
      // address is refused here because an empty joinAddress later means that --join was not
      // given.
      const std::size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0) {
        throw korvane_runtime_error("Invalid address [" + value + "]\n" + netPeerUsage());
      }
      options.joinAddress = value.substr(0, colon);
      options.port = parseNumber(value.substr(colon + 1), "port", 1, 65535);
    } else if (arg == "--enable-new-protocol") {
      options.newProtocol = true;
    } else {
      throw korvane_runtime_error("Unknown argument [" + arg + "]\n" + netPeerUsage());
    }
  }
  if (options.dataFolder.empty()) {
    throw korvane_runtime_error("Missing --data=<folder>\n" + netPeerUsage());
  }
  if (!framesGiven) throw korvane_runtime_error("Missing --frames=F\n" + netPeerUsage());
  // The two sides are equal when both roles are given or neither is, so exactly one gets through.
  if (options.host == !options.joinAddress.empty()) {
    throw korvane_runtime_error("Give either --host or --join=<address>:<port>\n" + netPeerUsage());
  }
  if (options.host && options.peers == 0) {
    throw korvane_runtime_error("Missing --peers=N\n" + netPeerUsage());
  }
  // The port needs its own flag: it has a default and --join sets it too, so its value can't show
  // whether --port was given.
  if (!options.host && (options.peers != 0 || portGiven)) {
    throw korvane_runtime_error("--peers and --port are the host's\n" + netPeerUsage());
  }
  return options;
}

}  // namespace KorvaneNetPeer
