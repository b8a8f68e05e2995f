// The namespace that every network test stands on: its own loopback, no other link, and a port
// bound here that nothing outside can hold.
#include "support/network_namespace.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// if_nameindex ends its array with an entry whose index is 0 and gives null on failure. A failure
// therefore yields an empty list, which the comparison with "lo" then rejects.
std::vector<std::string> linkNames() {
  std::vector<std::string> names;
  struct if_nameindex *list = if_nameindex();
  for (struct if_nameindex *at = list; at != nullptr && at->if_index != 0; ++at)
    names.push_back(at->if_name);
  if_freenameindex(list);
  return names;
}

TEST(NetworkNamespace, HasOnlyItsOwnLoopbackAndItWorks) {
  KORVANE_REQUIRE_OWN_NETWORK();
  EXPECT_EQ(linkNames(), std::vector<std::string>{"lo"});

  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  // The port stays 0 here, so bind lets the kernel pick a free one. getsockname later writes the
  // chosen port back into the same structure, which connect then uses.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr *>(&address), &length), 0);

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // The kernel completes this connection in the listen queue before accept is called, so one
  // thread can play both ends.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  const int accepted = accept(server, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(send(client, "ping", 4, 0), 4);
  char buffer[4] = {};
  // MSG_WAITALL holds the call until all four bytes are in.
  EXPECT_EQ(recv(accepted, buffer, sizeof buffer, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  close(accepted);
  close(client);
  close(server);
}

}  // namespace
