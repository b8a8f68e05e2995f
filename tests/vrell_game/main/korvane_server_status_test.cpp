// "--headless-server-status" of the built program against the test's own listeners on loopback:
// what it prints when nothing answers, the ports that "--use-ports" forces, and the status text
// that a listener sends, cut to the program's buffer; then against a headless server of the
// built program.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/socket.h"
#include "support/network_namespace.h"
#include "vrell_game/main/child_run.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;
using Shared::Platform::ServerSocket;
using Shared::Platform::Socket;

namespace {

// The program's own lines after its version header.
std::string afterHeader(const std::string &output) {
  const std::string marker = "[no-denormals]\n";
  const size_t at = output.find(marker);
  return at == std::string::npos ? output : output.substr(at + marker.size());
}

TEST(KorvaneServerStatus, NothingListeningIsReportedWithStatus0) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string folder = folderWithSettings("status_none");
  KorvaneProcess plain({"--headless-server-status"}, folder);
  EXPECT_EQ(plain.wait(), 0) << plain.errorOutput();
  EXPECT_EQ(afterHeader(plain.output()),
            "Could not connect (possibly no clients connected) to host: 127.0.0.1 port: 61355\n");

  KorvaneProcess forced({"--headless-server-status", "--use-ports=6000,6001,6002"}, folder);
  EXPECT_EQ(forced.wait(), 0) << forced.errorOutput();
  EXPECT_EQ(afterHeader(forced.output()),
            "Forcing internal port# 6000, external port# 6001\n"
            "Forcing status port# 6002\n"
            "Could not connect (possibly no clients connected) to host: 127.0.0.1 port: 6002\n");
}

TEST(KorvaneServerStatus, PrintsTheListenersTextCutToItsBuffer) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string folder = folderWithSettings("status_answer");
  const struct {
    std::string answer;
    std::string printed;
  } cases[] = {
      {"Server status: 2 of 8 players\n", "Server status: 2 of 8 players\n\n"},
      {std::string(9000, 's'), std::string(8095, 's') + "\n"},
  };
  for (const auto &c : cases) {
    ServerSocket listener(true);
    listener.setBindAddress("127.0.0.1");
    listener.bind(6002);
    listener.listen(1);
    std::thread answering([&] {
      std::unique_ptr<Socket> client = listener.accept(false);
      if (client != nullptr) client->send(c.answer.data(), static_cast<int>(c.answer.size()));
    });
    KorvaneProcess status({"--headless-server-status", "--use-ports=6000,6001,6002"}, folder);
    EXPECT_EQ(status.wait(), 0) << status.errorOutput();
    answering.join();
    const std::string out = afterHeader(status.output());
    const std::string forcing =
        "Forcing internal port# 6000, external port# 6001\nForcing status port# 6002\n";
    ASSERT_EQ(out.substr(0, forcing.size()), forcing);
    EXPECT_EQ(out.substr(forcing.size()), c.printed) << c.answer.size();
  }
}

TEST(KorvaneServerStatus, AHeadlessServerAnswersWithItsReportAndKeepsItInItsLog) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string report =
      "=========================================\n"
      "Headless Server Current Game information:\n"
      "=========================================\n"
      // The lobby opens the four slots of the shipped network set-up's map to the network.
      "Network connection for index: 0\n"
      "------------------------------\n"
      "Connected: 0\n"
      "Handshake received: 0\n"
      "Network connection for index: 1\n"
      "------------------------------\n"
      "Connected: 0\n"
      "Handshake received: 0\n"
      "Network connection for index: 2\n"
      "------------------------------\n"
      "Connected: 0\n"
      "Handshake received: 0\n"
      "Network connection for index: 3\n"
      "------------------------------\n"
      "Connected: 0\n"
      "Handshake received: 0\n"
      "Total Slot Count: 4\n"
      "=========================================\n";
  const struct {
    std::vector<std::string> ports;
    std::string forcing;
  } cases[] = {
      {{}, ""},
      {{"--use-ports=6000,6001,6002"},
       "Forcing internal port# 6000, external port# 6001\nForcing status port# 6002\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.forcing);
    const std::string folder = folderWithSettings("status_server");
    std::vector<std::string> serverArguments = {"--headless-server-mode=vps"};
    serverArguments.insert(serverArguments.end(), c.ports.begin(), c.ports.end());
    KorvaneProcess server(serverArguments, folder);
    ASSERT_TRUE(server.waitForOutput("Headless server is now running...\n"))
        << server.output() << server.errorOutput();

    std::vector<std::string> statusArguments = {"--headless-server-status"};
    statusArguments.insert(statusArguments.end(), c.ports.begin(), c.ports.end());
    KorvaneProcess status(statusArguments, folder);
    EXPECT_EQ(status.wait(), 0) << status.errorOutput();
    EXPECT_EQ(afterHeader(status.output()), c.forcing + report + "\n");
    EXPECT_TRUE(server.waitForOutput("Got status request connection, dumping info...\n"))
        << server.output();
    // The first pass of the server's task wrote its log before it could answer: the report of
    // the slots the lobby had opened by then, none of them or, on a loaded machine, the first
    // few. Answering a request does not write it again.
    const std::string log = readFile(folder + ".korvane/headless.log");
    const std::string slotLine = "Network connection for index: ";
    const int opened = countOf(log, slotLine);
    ASSERT_LE(opened, 4) << log;
    const std::size_t slotsEnd = opened == 4 ? report.find("Total Slot Count: ")
                                             : report.find(slotLine + std::to_string(opened));
    EXPECT_EQ(log, report.substr(0, slotsEnd) + "Total Slot Count: " + std::to_string(opened) +
                       "\n=========================================\n");
    server.signal(SIGKILL);
    server.wait();
  }
}

}  // namespace
