// UPnP port mapping against a real gateway (miniupnpd in a child namespace).
#include "platform/posix/upnp_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/socket.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/upnp_gateway.h"
#include "util/system_flags.h"

namespace {

using KorvaneTest::UpnpGateway;
using KorvaneTest::UpnpMapping;
using Shared::Platform::ServerSocket;
using Shared::Platform::UPNP_Tools;
using Shared::Platform::UPNPInitInterface;
using Shared::Util::SystemFlags;

// Both strings are matched against the daemon's log. addLine ends right before the port number,
// because requestedPorts reads the digits that follow it.
const char *const searchLine = "SSDP M-SEARCH from";
const char *const addLine = "AddPortMapping: ext port";

// Keeps each result it is told, so a test can check both the value and that it came exactly once.
// The mutex allows the report and the reading to happen on different threads.
class RecordingCallback : public UPNPInitInterface {
 public:
  void UPNPInitStatus(bool result) override {
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(result);
  }
  // Returns a copy made under the lock, so the caller can compare it while further results arrive.
  std::vector<bool> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return results;
  }

 private:
  std::mutex mutex;
  std::vector<bool> results;
};

// The process-wide state as a program starts with it, for tests that share one program.
class UpnpTools : public ::testing::Test {
 protected:
  // Resets before the test as well as after it, so a test doesn't depend on what ran earlier in
  // the same program.
  void SetUp() override {
    resetUpnpState();
    savedPlayerSlots = ServerSocket::maxPlayerSlots;
    ServerSocket::maxPlayerSlots = 8;  // as the start-up sets it
  }
  void TearDown() override {
    resetUpnpState();
    ServerSocket::maxPlayerSlots = savedPlayerSlots;
  }
  // The wait has to come first: a discovery still running could set gatewayFound again after it
  // was cleared here.
  static void resetUpnpState() {
    UPNP_Tools::waitForDiscoveryThread();
    UPNP_Tools::freeGatewayUrls();
    UPNP_Tools::gatewayFound = false;
    UPNP_Tools::isUPNP = true;
  }
  int savedPlayerSlots = -1;
};

// The gateway's network alone: a search finds nobody and waits its whole time.
UpnpGateway::Options withoutDaemon() {
  UpnpGateway::Options options;
  options.runDaemon = false;
  return options;
}

// A macro rather than a function, because ASSERT_EQ returns from the function it stands in: here
// it has to end the test itself. The open stream at the end lets a test append more text.
#define KORVANE_REQUIRE_GATEWAY(gateway) \
  ASSERT_EQ((gateway).failure(), "") << "the test gateway did not come up"

// Takes the external port first: toGame(61400, 6112) is what the gateway lists when its port 61400
// leads to port 6112 on the game's machine.
UpnpMapping toGame(int external, int internal) {
  return {external, UpnpGateway::gameAddress, internal, "TCP"};
}

// A host's mappings: its game port, then the file-transfer port and the eight after it.
std::vector<UpnpMapping> hostMappings(int gamePort, bool withGamePort = true) {
  std::vector<UpnpMapping> mappings;
  // The external port stays 61357 whatever port the host listens on, so hostMappings(6112) starts
  // with 61357 to 6112. The list has ten entries, or nine without the game port.
  if (withGamePort) mappings.push_back(toGame(61357, gamePort));
  for (int port = 61358; port <= 61366; ++port) mappings.push_back(toGame(port, port));
  return mappings;
}

// The external ports of the daemon's AddPortMapping lines, in the order it received them.
std::vector<int> requestedPorts(const UpnpGateway &gateway) {
  std::vector<int> ports;
  std::istringstream lines(gateway.log());
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(addLine);
    if (at != std::string::npos) ports.push_back(std::atoi(line.c_str() + at + strlen(addLine)));
  }
  return ports;
}

// Both ends are included: portRange(61357, 61366) holds ten ports.
std::vector<int> portRange(int first, int last) {
  std::vector<int> ports;
  for (int port = first; port <= last; ++port) ports.push_back(port);
  return ports;
}

// A host listening on the game port that has started its gateway discovery.
std::unique_ptr<ServerSocket> hosting(int gamePort) {
  // Returns without waiting for the discovery, so a caller that needs its outcome calls
  // waitForDiscoveryThread first. The pointer lets a test choose the moment the host is destroyed,
  // which is when its game port mapping is deleted.
  auto host = std::make_unique<ServerSocket>();
  host->bind(gamePort);
  host->listen(1);
  host->NETdiscoverUPnPDevices();
  return host;
}

TEST_F(UpnpTools, DisabledSwitchAsksNothingAndTellsFalse) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  UPNP_Tools::isUPNP = false;
  RecordingCallback callback;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    EXPECT_EQ(UPNP_Tools::upnp_init(static_cast<UPNPInitInterface *>(&callback)), 0);
  });
  UPNP_Tools::isUPNP = true;
  EXPECT_EQ(callback.seen(), std::vector<bool>{false});
  EXPECT_FALSE(UPNP_Tools::gatewayFound);
  EXPECT_NE(log.find("UPnP detection routine disabled by user.\n"), std::string::npos) << log;
  // Silence is checked on both sides: the game's log shows no search begun, and the daemon's log
  // shows neither a search nor an HTTP request received.
  EXPECT_EQ(log.find("Searching for UPnP devices"), std::string::npos) << log;
  EXPECT_EQ(gateway.countInLog(searchLine), 0) << gateway.log();
  EXPECT_EQ(gateway.countInLog("HTTP REQUEST"), 0) << gateway.log();
}

TEST_F(UpnpTools, NoGatewayTellsFalseAfterTheSearch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The child network exists but nothing in it answers, so the result comes from a search that ran
  // out and not from a disabled switch.
  UpnpGateway network(withoutDaemon());
  KORVANE_REQUIRE_GATEWAY(network);
  RecordingCallback callback;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    EXPECT_EQ(UPNP_Tools::upnp_init(static_cast<UPNPInitInterface *>(&callback)), 0);
  });
  EXPECT_EQ(callback.seen(), std::vector<bool>{false});
  EXPECT_FALSE(UPNP_Tools::gatewayFound);
  EXPECT_NE(log.find("No UPnP devices found.\n"), std::string::npos) << log;
  // Without a gateway every request only answers false.
  EXPECT_FALSE(UPNP_Tools::upnp_add_redirect({61357, 61357}, true));
}

TEST_F(UpnpTools, DiscoveryThenMappingsInOrderOnTheLanAddress) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  RecordingCallback callback;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    // ASSERT_EQ leaves only the lambda here: after a failed discovery no mapping is requested, and
    // the checks below report the rest.
    ASSERT_EQ(UPNP_Tools::upnp_init(static_cast<UPNPInitInterface *>(&callback)), 1);
    // The list is flat and read in pairs of external and internal port: 61400 to 6112, then 61401
    // to 61401. The unequal first pair would expose swapped ports.
    UPNP_Tools::NETaddRedirects({61400, 6112, 61401, 61401}, false);
  });
  EXPECT_EQ(callback.seen(), std::vector<bool>{true});
  EXPECT_TRUE(UPNP_Tools::gatewayFound);
  EXPECT_NE(log.find("LAN address: 192.168.77.2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("UPnP device found at: [11.22.33.44]"), std::string::npos) << log;
  EXPECT_NE(log.find(" AddPortMapping(61400, 6112, 192.168.77.2) success\n"), std::string::npos)
      << log;
  EXPECT_EQ(gateway.mappings(),
            (std::vector<UpnpMapping>{toGame(61400, 6112), toGame(61401, 61401)}));
  const std::string daemonLog = gateway.log();
  // Positions in the daemon's log stand for the order of arrival, so the first pair of the list
  // has to be found before the second.
  const size_t first = daemonLog.find("ext port 61400 to 192.168.77.2:6112 protocol TCP");
  const size_t second = daemonLog.find("ext port 61401 to 192.168.77.2:61401 protocol TCP");
  ASSERT_NE(first, std::string::npos) << daemonLog;
  ASSERT_NE(second, std::string::npos) << daemonLog;
  EXPECT_LT(first, second);

  // The external port alone names the mapping: 61400 is removed although it leads to 6112, and
  // 61401 stays.
  UPNP_Tools::NETremRedirects(61400);
  EXPECT_EQ(gateway.mappings(), std::vector<UpnpMapping>{toGame(61401, 61401)});
}

TEST_F(UpnpTools, AnOddListThrowsBeforeAnyRequest) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  // With a gateway known, a missing one can't be the reason that no request is sent below. It also
  // shows that discovery works without a callback.
  ASSERT_EQ(UPNP_Tools::upnp_init(nullptr), 1);
  // Three ports make one full pair and a leftover. Even the full pair must not be sent, so the
  // size has to be checked before the first request.
  EXPECT_EQ(KorvaneTest::errorMessageOf([] {
              UPNP_Tools::NETaddRedirects({61357, 61357, 61358});
            }),
            "UPNPPortForwardList.size() MUST BE divisable by 2");
  EXPECT_EQ(gateway.countInLog(addLine), 0) << gateway.log();
  EXPECT_TRUE(gateway.mappings().empty());
}

TEST_F(UpnpTools, ARefusedMappingIsLoggedAndTheOthersGoOn) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway::Options options;
  // The rule refuses external port 61358 for every address and internal port. It is placed before
  // the allow rules because the daemon applies the first rule that matches.
  options.rulesBeforeAllow = {"deny 61358 0.0.0.0/0 0-65535"};
  UpnpGateway gateway(options);
  KORVANE_REQUIRE_GATEWAY(gateway);
  // Declared outside the lambda so that the host outlives the log capture and is still there for
  // the checks on the mappings and the bound port.
  std::unique_ptr<ServerSocket> host;
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [&] {
    host = hosting(61357);
    UPNP_Tools::waitForDiscoveryThread();
  });
  EXPECT_GT(gateway.countInLog("Returning UPnPError 606"), 0) << gateway.log();
  EXPECT_NE(log.find(" AddPortMapping(61358, 61358, 192.168.77.2) failed\n"), std::string::npos)
      << log;
  std::vector<UpnpMapping> mapped = hostMappings(61357);
  // Index 0 is the game port, so index 1 is the refused 61358. The nine others must be mapped,
  // including those requested after the refusal.
  mapped.erase(mapped.begin() + 1);
  EXPECT_EQ(gateway.mappings(), mapped);
  EXPECT_TRUE(host->isPortBound()) << "the host stopped hosting";
  // A single refused request answers false.
  EXPECT_FALSE(UPNP_Tools::upnp_add_redirect({61358, 61358}, true));
}

TEST_F(UpnpTools, FileServerEntryPointsDiscoverOnlyWhenNoGatewayIsKnown) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  UPNP_Tools::AddUPNPPortForward(61358, 61358);
  EXPECT_TRUE(UPNP_Tools::gatewayFound);
  // The number of search lines for one discovery isn't fixed, so it is remembered here and
  // compared later instead of being checked against a constant.
  const int searches = gateway.countInLog(searchLine);
  EXPECT_GT(searches, 0) << gateway.log();
  // This entry point takes the internal port first, the reverse of the redirect lists: 61359,
  // 61360 becomes external 61360 leading to 61359.
  UPNP_Tools::AddUPNPPortForward(61359, 61360);
  EXPECT_EQ(gateway.mappings(),
            (std::vector<UpnpMapping>{toGame(61358, 61358), toGame(61360, 61359)}));

  UPNP_Tools::DeleteUPNPPortForward(61358, 61358);
  EXPECT_EQ(gateway.mappings(), std::vector<UpnpMapping>{toGame(61360, 61359)});
  // An unchanged count shows that neither the second forward nor the deletion searched again.
  EXPECT_EQ(gateway.countInLog(searchLine), searches) << gateway.log();
}

TEST_F(UpnpTools, AHostMapsItsTenPortsInOrderAndTheNextHostDiscoversAfresh) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  {
    // The inner scope destroys the host at its closing brace, and the deletion checked below comes
    // from that.
    auto host = hosting(61357);
    UPNP_Tools::waitForDiscoveryThread();
    EXPECT_EQ(requestedPorts(gateway), portRange(61357, 61366));
    EXPECT_EQ(gateway.mappings(), hostMappings(61357));
  }
  // Only the game port's mapping goes with the host.
  EXPECT_EQ(gateway.mappings(), hostMappings(61357, false));
  EXPECT_EQ(gateway.countInLog("DeletePortMapping: external port: 61357, protocol: TCP"), 1)
      << gateway.log();
  EXPECT_EQ(gateway.countInLog("DeletePortMapping:"), 1) << gateway.log();

  const int searches = gateway.countInLog(searchLine);
  ASSERT_GT(searches, 0);
  // The next host listens on 6112 but must still be reached from outside on 61357, so the two
  // ports differ in its first mapping.
  ServerSocket::setExternalPort(61357);
  auto host = hosting(6112);
  // Has to be read before the wait, since the new discovery sets the flag again once it finds the
  // gateway.
  EXPECT_FALSE(UPNP_Tools::gatewayFound) << "a new host forgets the last one's gateway";
  UPNP_Tools::waitForDiscoveryThread();
  EXPECT_GT(gateway.countInLog(searchLine), searches) << gateway.log();
  // The nine file-transfer mappings left by the first host are requested again without doubling,
  // so the list has ten entries and only the game port's target has changed.
  EXPECT_EQ(gateway.mappings(), hostMappings(6112));
}

TEST_F(UpnpTools, AHostGoingMidSearchWaitsForItThenDeletesOnlyTheGamePort) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  // Destroys the host right after its discovery was started. All ten requests in the log show that
  // the destructor waited, and the missing game port shows that its deletion came after its
  // mapping.
  hosting(61357).reset();
  EXPECT_EQ(requestedPorts(gateway), portRange(61357, 61366));
  EXPECT_EQ(gateway.mappings(), hostMappings(61357, false));
  EXPECT_EQ(gateway.countInLog("DeletePortMapping:"), 1) << gateway.log();
}

TEST_F(UpnpTools, AHostGoingMidSearchWithoutGatewayWaitsForTheSearch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway network(withoutDaemon());
  KORVANE_REQUIRE_GATEWAY(network);
  const std::string log = KorvaneTest::debugLogWhile(SystemFlags::debugNetwork, [] {
    hosting(61357).reset();
    // Marks the point in the log where the destructor has returned, so that the search messages
    // can be placed before it.
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "host gone\n");
  });
  const size_t told = log.find(" result = 0\n");
  ASSERT_NE(told, std::string::npos) << log;
  // A message that is missing gives npos, the largest size_t, so this comparison fails for it too.
  EXPECT_LT(log.find("No UPnP devices found.\n"), told) << log;
  EXPECT_LT(told, log.find("host gone\n")) << log;
  EXPECT_EQ(log.find("upnp_rem_redir"), std::string::npos) << "deleted without a gateway";
}

TEST_F(UpnpTools, BackToBackDiscoveriesRunOneAtATime) {
  KORVANE_REQUIRE_OWN_NETWORK();
  UpnpGateway gateway;
  KORVANE_REQUIRE_GATEWAY(gateway);
  ServerSocket host;
  host.bind(61357);
  host.listen(1);
  host.NETdiscoverUPnPDevices();
  // Called without waiting for the first discovery. If both ran at once their requests could mix,
  // and the port sequence checked below would break.
  host.NETdiscoverUPnPDevices();
  UPNP_Tools::waitForDiscoveryThread();
  EXPECT_TRUE(UPNP_Tools::gatewayFound);
  // Each discovery mapped the host's ten ports in turn.
  std::vector<int> twice = portRange(61357, 61366);
  // A separate copy is needed because a vector's insert must not be given iterators into that same
  // vector.
  const std::vector<int> once = twice;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(requestedPorts(gateway), twice);
  // Twenty requests still leave ten mappings, as the second round repeats the first.
  EXPECT_EQ(gateway.mappings(), hostMappings(61357));
}

}  // namespace
