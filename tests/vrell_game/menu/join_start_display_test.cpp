// The start mode that joins a host: the built program started with "--connect" joins the built
// program serving as a headless host, by address on loopback or by the first host it hears on
// the LAN (a second namespace joined by a veth pair); without a value it is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/main/korvane_process.h"
#include "vrell_game/menu/lan_host_process.h"

namespace {

using KorvaneTest::KorvaneProcess;
using testing::HasSubstr;

// The settings of both sides: no file transfers, an id that a headless host accepts.
std::string joinSettings(int port, const std::string &player) {
  return "PortServer=" + std::to_string(port) + "\nServerAdminPort=" + std::to_string(port + 9) +
         "\nEnableFTPServer=false\nEnableFTPXfer=false\nPlayerId=" + player +
         "-id\nNetPlayerName=" + player + "\n";
}

// What the host's status query reports about its first slot, asked until a player holds it or
// the time runs out.
std::string awaitJoinedSlot(const std::function<std::string()> &query) {
  const std::string joined =
      "Network connection for index: 1\n"
      "------------------------------\n"
      "Connected: 1\n"
      "Handshake received: 1\n";
  std::string report;
  for (int attempt = 0; attempt < 60; ++attempt) {
    report = query();
    if (report.find(joined) != std::string::npos) return joined;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return report;
}

TEST(JoinStartMode, ConnectJoinsTheHostAtItsAddressAndWithoutAValueIsRefused) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const int port = 61300;
  const std::string hostFolder =
      KorvaneTest::folderWithSettings("connect-host", joinSettings(port, "Host"));
  KorvaneProcess host({"--headless-server-mode=lan,vps"}, hostFolder);
  ASSERT_TRUE(host.waitForOutput("Headless server is now running", 60000))
      << host.output() << host.errorOutput();

  const std::string clientFolder =
      KorvaneTest::folderWithSettings("connect-client", joinSettings(port + 50, "Joiner"));
  KorvaneProcess client({"--connect=127.0.0.1:" + std::to_string(port)}, clientFolder,
                        KorvaneTest::displayEnvironment());
  EXPECT_TRUE(client.waitForOutput(
      "Connecting to host [127.0.0.1] using port: " + std::to_string(port) + "\n", 60000))
      << client.output() << client.errorOutput();
  const std::string slot = awaitJoinedSlot([&] {
    KorvaneProcess status({"--headless-server-status"}, hostFolder);
    status.wait(20000);
    return status.output();
  });
  EXPECT_THAT(slot, HasSubstr("Connected: 1\nHandshake received: 1\n"));
  // The port came with the address, so the host is remembered with it.
  EXPECT_TRUE(KorvaneTest::fileComesToHold(clientFolder + ".korvane/servers.ini",
                                           "=127.0.0.1:" + std::to_string(port) + "\n"))
      << KorvaneTest::readFile(clientFolder + ".korvane/servers.ini");
  EXPECT_TRUE(client.running()) << client.output() << client.errorOutput();
  client.signal(SIGKILL);
  client.wait();
  host.signal(SIGKILL);
  host.wait();

  const KorvaneTest::KorvaneResult refused =
      KorvaneTest::runKorvane({"--connect"}, KorvaneTest::folderWithSettings("connect-none"),
                              KorvaneTest::displayEnvironment());
  EXPECT_EQ(refused.status, 1) << KorvaneTest::both(refused);
  EXPECT_THAT(refused.out,
              HasSubstr("\nInvalid host specified on commandline [--connect] host []\n\n"));
  EXPECT_THAT(refused.out, HasSubstr("--connect=x:y\t\t\tAuto connect to host server"));
}

TEST(JoinStartMode, AutoConnectJoinsTheFirstHostHeardOnTheLan) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The host is on the far side of the link, as on another machine of the LAN.
  KorvaneTest::ChildNetworkNamespace child("198.18.1.21/24", "198.18.1.20/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  const int port = 61330;
  const std::string hostFolder =
      KorvaneTest::folderWithSettings("auto-connect-host", joinSettings(port, "Host"));
  const pid_t host = KorvaneTest::spawnKorvane(
      child, hostFolder, {"--headless-server-mode=lan,vps"}, hostFolder + "out.txt");
  ASSERT_GT(host, 0);
  ASSERT_TRUE(
      KorvaneTest::fileComesToHold(hostFolder + "out.txt", "Headless server is now running"))
      << KorvaneTest::readFile(hostFolder + "out.txt");

  const std::string clientFolder =
      KorvaneTest::folderWithSettings("auto-connect-client", joinSettings(port, "Joiner"));
  KorvaneProcess client({"--connect=auto-connect", "--verbose"}, clientFolder,
                        KorvaneTest::displayEnvironment());
  EXPECT_TRUE(client.waitForOutput(
      "Connecting to host [auto-connect] using port: " + std::to_string(port) + "\n", 60000))
      << client.output();
  EXPECT_TRUE(client.waitForOutput(
      "Connecting to host [198.18.1.20] on port = " + std::to_string(port) + "\n", 60000))
      << client.output().substr(0, 6000);
  const std::string statusFile = hostFolder + "status.txt";
  const std::string slot = awaitJoinedSlot([&] {
    KorvaneTest::waitForProcess(
        KorvaneTest::spawnKorvane(child, hostFolder, {"--headless-server-status"}, statusFile),
        20000);
    return KorvaneTest::readFile(statusFile);
  });
  EXPECT_THAT(slot, HasSubstr("Connected: 1\nHandshake received: 1\n"));
  EXPECT_TRUE(KorvaneTest::fileComesToHold(clientFolder + ".korvane/servers.ini",
                                           "=198.18.1.20:" + std::to_string(port) + "\n"))
      << KorvaneTest::readFile(clientFolder + ".korvane/servers.ini");
  client.signal(SIGKILL);
  client.wait();
  kill(host, SIGKILL);
  KorvaneTest::waitForProcess(host, 5000);
}

}  // namespace
