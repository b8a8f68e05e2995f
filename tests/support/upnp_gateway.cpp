#include "support/upnp_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "support/child_network_namespace.h"
#include "support/test_support.h"

namespace KorvaneTest {
namespace {

// The daemon's HTTP port for descriptions and control requests.
constexpr int gatewayHttpPort = 5555;
constexpr const char *gatewayAddress = "192.168.77.1";
// A public-form WAN address: miniupnpd refuses to forward from a reserved one.
constexpr const char *wanAddress = "11.22.33.44/24";
constexpr const char *gameLink = "kvupnp0";

// Jumps from the base chains into the three chains that miniupnpd fills; the table is its own.
constexpr const char *nftRules = R"(table inet miniupnpd {
  chain forwardUPnP {
  }
  chain UPnP {
  }
  chain UPnP-Postrouting {
  }
  chain forward {
    type filter hook forward priority 0; policy accept;
    jump forwardUPnP
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump UPnP
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump UPnP-Postrouting
  }
}
)";

bool canConnect(const char *address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  inet_pton(AF_INET, address, &target.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
  close(fd);
  return ok;
}

// Whether the daemon answers a search for a gateway, sent to the search group as a host's
// discovery sends it.
bool answersSearch() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The daemon may hold its answer for up to the MX second.
  timeval wait{1, 500000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string search =
      "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
      "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n";
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  bool answered = false;
  if (sendto(fd, search.data(), search.size(), 0, reinterpret_cast<sockaddr *>(&group),
             sizeof group) >= 0) {
    char reply[1500];
    answered = recv(fd, reply, sizeof reply, 0) > 0;
  }
  close(fd);
  return answered;
}

int nextGatewayNumber() {
  static std::atomic<int> count{0};
  return count++;
}

}  // namespace

void PrintTo(const UpnpMapping &mapping, std::ostream *out) {
  *out << mapping.protocol << " " << mapping.externalPort << "->" << mapping.internalClient << ":"
       << mapping.internalPort;
}

UpnpGateway::UpnpGateway() : UpnpGateway(Options{}) {}

UpnpGateway::UpnpGateway(const Options &options)
    : lan(std::string(gameAddress) + "/24", std::string(gatewayAddress) + "/24", gameLink, "lan0") {
  dir = scratchDir() + "upnp-gateway-" + std::to_string(nextGatewayNumber()) + "/";
  whyNot = lan.whyNot();
  if (whyNot.empty()) setUp(options);
}

UpnpGateway::~UpnpGateway() {
  if (daemon > 0) {
    // Its rules go with its namespace: nothing to tidy that a graceful stop would.
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
  }
}

void UpnpGateway::setUp(const Options &options) {
  const std::string conf = dir + "miniupnpd.conf";
  std::string confText =
      "ext_ifname=wan0\nlistening_ip=lan0\nport=" + std::to_string(gatewayHttpPort) +
      "\nenable_natpmp=no\nenable_upnp=yes\nsecure_mode=no\n"
      "upnp_table_name=miniupnpd\nupnp_nat_table_name=miniupnpd\n"
      "upnp_forward_chain=forwardUPnP\nupnp_nat_chain=UPnP\n"
      "upnp_nat_postrouting_chain=UPnP-Postrouting\n";
  for (const std::string &rule : options.rulesBeforeAllow) confText += rule + "\n";
  confText += "allow 1024-65535 0.0.0.0/0 1024-65535\n";
  writeFile(conf, confText);
  const std::string rules = writeFile(dir + "nft.conf", nftRules);

  std::string output;
  const std::string route = std::string("ip route add default via ") + gatewayAddress;
  if (runCommand(route, &output) != 0) {
    whyNot = route + ": " + output;
    return;
  }
  const std::string wan = std::string("ip link add wan0 type veth peer name wan1 && ip addr add ") +
                          wanAddress + " dev wan0 && ip link set wan0 up && ip link set wan1 up" +
                          " && /usr/sbin/nft -f " + rules;
  if (lan.run(wan, &output) != 0) {
    whyNot = wan + ": " + output;
    return;
  }
  if (!options.runDaemon) return;

  const std::string logPath = dir + "miniupnpd.log";
  const std::string pidPath = dir + "miniupnpd.pid";
  daemon = lan.spawn([&] {
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execl("/usr/sbin/miniupnpd", "miniupnpd", "-d", "-f", conf.c_str(), "-P", pidPath.c_str(),
          static_cast<char *>(nullptr));
    return 127;
  });
  // Up when its HTTP port answers; it joins the search group before it listens there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!canConnect(gatewayAddress, gatewayHttpPort)) {
    if (daemon < 0 || waitpid(daemon, nullptr, WNOHANG) == daemon) {
      daemon = -1;
      whyNot = "miniupnpd ended:\n" + log();
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      whyNot = "miniupnpd did not answer:\n" + log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Its search socket is not ready with its HTTP port: a busy machine showed hosts whose
  // first search went unheard. The probe's own lines stay out of what the tests read.
  while (!answersSearch()) {
    if (std::chrono::steady_clock::now() > deadline) {
      whyNot = "miniupnpd did not answer a search:\n" + log();
      return;
    }
  }
  logStart = readFile(dir + "miniupnpd.log").size();
}

std::string UpnpGateway::log() const {
  const std::string text = readFile(dir + "miniupnpd.log");
  return text.size() > logStart ? text.substr(logStart) : std::string();
}

int UpnpGateway::countInLog(const std::string &text) const {
  std::istringstream lines(log());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

std::vector<UpnpMapping> UpnpGateway::mappings() const {
  std::vector<UpnpMapping> found;
  UPNPUrls urls{};
  IGDdatas data{};
  char lanAddress[64] = {};
  const std::string rootDescription = "http://" + std::string(gatewayAddress) + ":" +
                                      std::to_string(gatewayHttpPort) + "/rootDesc.xml";
  if (UPNP_GetIGDFromUrl(rootDescription.c_str(), &urls, &data, lanAddress, sizeof lanAddress) !=
      1) {
    return found;
  }
  // Far more than any test maps; a gateway that never ends its list cannot hang the test.
  constexpr int maxEntries = 1000;
  for (int index = 0; index < maxEntries; ++index) {
    char indexText[16];
    std::snprintf(indexText, sizeof indexText, "%d", index);
    char extPort[6] = {}, intClient[16] = {}, intPort[6] = {}, protocol[4] = {};
    char description[80] = {}, enabled[4] = {}, remoteHost[64] = {}, duration[16] = {};
    if (UPNP_GetGenericPortMappingEntry(urls.controlURL, data.first.servicetype, indexText, extPort,
                                        intClient, intPort, protocol, description, enabled,
                                        remoteHost, duration) != UPNPCOMMAND_SUCCESS) {
      break;
    }
    found.push_back({std::atoi(extPort), intClient, std::atoi(intPort), protocol});
  }
  FreeUPNPUrls(&urls);
  std::sort(found.begin(), found.end(), [](const UpnpMapping &a, const UpnpMapping &b) {
    return a.externalPort < b.externalPort;
  });
  return found;
}

}  // namespace KorvaneTest
