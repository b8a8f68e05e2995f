#include "support/upnp_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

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

std::string errnoText(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Runs the command in the gateway's namespace when netns is open, else in this one. Its output
// goes to the log file. The child dies with this thread, so a crashed test leaves none behind.
pid_t spawn(const std::vector<std::string> &command, int netns, const std::string &logPath) {
  std::vector<char *> argv;
  for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (netns >= 0 && setns(netns, CLONE_NEWNET) != 0) _exit(126);
  const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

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

UpnpGateway::UpnpGateway(const Options &options) {
  dir = scratchDir() + "upnp-gateway-" + std::to_string(nextGatewayNumber()) + "/";
  writeFile(dir + "commands.log", "");
  setUp(options);
}

UpnpGateway::~UpnpGateway() {
  if (daemon > 0) {
    // Its rules go with its namespace: nothing to tidy that a graceful stop would.
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
  }
  // Both ends at once: a namespace that goes away takes its links only some time later, and
  // the next gateway of this program makes the same link.
  if (linked) run({"ip", "link", "del", gameLink}, false);
  if (holder > 0) {
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
}

bool UpnpGateway::run(const std::vector<std::string> &command, bool inGateway) {
  int netns = -1;
  if (inGateway) {
    netns = open(("/proc/" + std::to_string(holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (netns < 0) {
      whyNot = errnoText("open the gateway's namespace");
      return false;
    }
  }
  const pid_t child = spawn(command, netns, dir + "commands.log");
  if (netns >= 0) close(netns);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::string words;
    for (const std::string &word : command) words += " " + word;
    whyNot = "failed:" + words + "\n" + readFile(dir + "commands.log");
    return false;
  }
  return true;
}

void UpnpGateway::setUp(const Options &options) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    whyNot = errnoText("pipe");
    return;
  }
  holder = fork();
  if (holder == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const char answer = unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 'n';
  const bool holding = holder > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  if (!holding) {
    whyNot = "no child network namespace";
    return;
  }

  const std::string holderPid = std::to_string(holder);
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
  writeFile(dir + "nft.conf", nftRules);

  linked = run(
      {"ip", "link", "add", gameLink, "type", "veth", "peer", "name", "lan0", "netns", holderPid},
      false);
  const bool configured =
      linked &&
      run({"ip", "addr", "add", std::string(gameAddress) + "/24", "dev", gameLink}, false) &&
      run({"ip", "link", "set", gameLink, "up"}, false) &&
      run({"ip", "link", "set", "lo", "up"}, true) &&
      run({"ip", "addr", "add", std::string(gatewayAddress) + "/24", "dev", "lan0"}, true) &&
      run({"ip", "link", "set", "lan0", "up"}, true) &&
      run({"ip", "route", "add", "default", "via", gatewayAddress}, false) &&
      run({"ip", "link", "add", "wan0", "type", "veth", "peer", "name", "wan1"}, true) &&
      run({"ip", "addr", "add", wanAddress, "dev", "wan0"}, true) &&
      run({"ip", "link", "set", "wan0", "up"}, true) &&
      run({"ip", "link", "set", "wan1", "up"}, true) &&
      run({"/usr/sbin/nft", "-f", dir + "nft.conf"}, true);
  if (!configured || !options.runDaemon) return;

  const int netns = open(("/proc/" + holderPid + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
  if (netns < 0) {
    whyNot = errnoText("open the gateway's namespace");
    return;
  }
  daemon = spawn({"/usr/sbin/miniupnpd", "-d", "-f", conf, "-P", dir + "miniupnpd.pid"}, netns,
                 dir + "miniupnpd.log");
  close(netns);
  // Up when its HTTP port answers; it joins the search group before it listens there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!canConnect(gatewayAddress, gatewayHttpPort)) {
    if (waitpid(daemon, nullptr, WNOHANG) == daemon) {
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
}

std::string UpnpGateway::log() const {
  return readFile(dir + "miniupnpd.log");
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
  for (int index = 0;; ++index) {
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
