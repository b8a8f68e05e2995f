// The engine's HTTP client against the project's master server: what the host lobby publishes is
// what the server browser lists.
#include "support/master_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace {

// The connect itself is the whole probe: a TCP handshake on loopback completes only while
// something listens on the port. Nothing is sent, and the descriptor is closed on either outcome.
bool acceptsConnections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

TEST(MasterServer, ListsWhatIsPublishedAndEndsWithItsOwner) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = KorvaneTest::scratchDir() + "master/";
  KorvaneTest::writeFile(root + "announcement.txt", "Announcement from Masterserver:\nhi\n");
  // Declared outside the block because the port is probed again after the server object, which
  // supplies it, is gone.
  int port = 0;
  {
    KorvaneTest::MasterServer server(root);
    port = server.port();
    CURL *handle = SystemFlags::initHTTP();
    // Neither starting value is one the checks accept, so they pass only if getHTTP has written
    // both.
    int result = -1;
    long status = 0;
    const std::string publish =
        server.baseUrl() +
        "addServerInfo.php?activeSlots=2&binaryCompileDate=today&connectedClients=1&"
        "externalconnectport=61357&gameStatus=0&map=duel&networkSlots=4&platform=Linux-r1&"
        "privacyPlease=0&serverTitle=" +
        SystemFlags::escapeURL("Ann's game|2", handle) +
        "&tech=tideforge&tileset=meadow&uuid=7&vrellVersion=1.0";
    EXPECT_EQ(SystemFlags::getHTTP(publish, handle, 5, &result, &status), "OK");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, 200);
    // The listing separates its fields with a bar, so the bar in the published title comes back as
    // an underscore. The counts follow as active slots 2, network slots 4 and connected clients 1,
    // which is not the order of the query.
    EXPECT_EQ(SystemFlags::getHTTP(server.baseUrl() + "showServersForVrell.php?uuid=7", handle, 5),
              "1.0|Linux-r1|today|Ann's game_2|127.0.0.1|tideforge|duel|meadow|2|4|1|61357|de|0\n");
    EXPECT_EQ(SystemFlags::getHTTP(server.baseUrl() + "announcement.txt", handle, 5),
              "Announcement from Masterserver:\nhi\n");
    SystemFlags::cleanupHTTP(&handle);
    EXPECT_NE(KorvaneTest::readFile(server.logPath()).find("GET /showServersForVrell.php?uuid=7"),
              std::string::npos);
  }
  // The server object was destroyed at the closing brace above, and its port must refuse
  // connections from then on.
  EXPECT_FALSE(acceptsConnections(port));
}

}  // namespace
