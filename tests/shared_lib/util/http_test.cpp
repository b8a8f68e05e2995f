/*
 * Checks the HTTP calls of SystemFlags against a small server that runs inside the test process on
 * a loopback port. The fixture makes a curl handle and a server for each test; a test fetches an
 * address made by url() and compares the reply text, the curl result code and often the HTTP
 * status. The server chooses its answer from the request path alone, so a path such as "/chain/20"
 * scripts the whole exchange. The time-out and the size limit are process-wide, so TearDown puts
 * both back. A closed port and a full accept queue are acted out with bare sockets instead.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace {

// Port 0 lets the kernel choose a free port at bind. Both fields are kept in network byte order,
// hence htonl and htons.
sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A listening socket on an ephemeral loopback port.
int listenOnLoopback(int backlog, uint16_t *port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0) {
    // ADD_FAILURE marks the test as failed but does not leave it, so callers go on with -1 and
    // with *port still at the 0 they gave it.
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    if (fd >= 0) close(fd);
    return -1;
  }
  // The socket was bound to port 0, so only getsockname can tell which port the kernel chose; it
  // overwrites address.
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// A one-thread HTTP/1.0 server for the paths the tests ask for. "/stall" is read and then never
// answered, so its connection stays open until the server stops; "/trickle" is answered on a
// thread of its own with two body bytes a second, for at most a minute.
class TinyHttpServer {
 public:
  // The thread starts in the body, when the listener is open and all members have their initial
  // values, because serve() uses them at once.
  TinyHttpServer() {
    listener = listenOnLoopback(16, &port);
    worker = std::thread([this] { serve(); });
  }
  // The worker is joined first because it is the thread that adds to tricklers and stalled; after
  // that both can be walked without a lock. The listener is closed last, when nothing polls it.
  ~TinyHttpServer() {
    stop = true;
    worker.join();
    for (std::thread &trickler : tricklers) trickler.join();
    for (int fd : stalled) close(fd);
    if (listener >= 0) close(listener);
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

 private:
  void serve() {
    while (!stop) {
      // poll ignores a descriptor of -1 and just times out, so the loop still ends on stop when
      // the listener could not be opened.
      pollfd waiting{listener, POLLIN, 0};
      // Short polls keep the stop flag noticed within a tenth of a second.
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      const std::string request = KorvaneTest::readHttpRequestHead(client);
      if (request.rfind("GET /stall", 0) == 0) {
        // Closing the connection here would end the transfer at once, and the client would not run
        // into its time-out.
        stalled.push_back(client);
        continue;
      }
      if (request.rfind("GET /trickle", 0) == 0) {
        // client is captured by value because the variable ends with this round of the loop; the
        // new thread closes the descriptor.
        tricklers.emplace_back([this, client] { trickle(client); });
        continue;
      }
      const std::string reply = answer(request);
      // A client may hang up early, as it may on a reply past its size limit. Without MSG_NOSIGNAL
      // the send could then raise SIGPIPE and end the test process.
      send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(client);
    }
  }

  // The head promises 1000 bytes but at most 120 follow, so the client cannot take the body for
  // complete. A failed send, after the client has hung up, ends the loop early.
  void trickle(int client) {
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n";
    bool open = send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    for (int step = 0; open && !stop && step < 120; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      open = send(client, "x", 1, MSG_NOSIGNAL) > 0;
    }
    close(client);
  }

  static std::string answer(const std::string &request) {
    // For "GET /reply HTTP/1.1" the first space is at 3, so start is 4; the next space is at 10,
    // which leaves the 6 characters "/reply". With no space at all, npos + 1 wraps to 0 and the
    // whole text is taken as the path.
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    if (path == "/reply") return KorvaneTest::httpResponse("200 OK", "hello world");
    if (path == "/agent") {
      // The value begins 12 characters further on, the length of "User-Agent: ", and ends at the
      // CRLF. Without the header the body is empty.
      const std::size_t at = request.find("User-Agent: ");
      const std::size_t end = request.find("\r\n", at);
      return KorvaneTest::httpResponse(
          "200 OK", at == std::string::npos ? "" : request.substr(at + 12, end - at - 12));
    }
    // The explicit length of 5 keeps the zero byte and what follows it; built from the bare
    // literal, the string would end after "ab".
    if (path == "/zero") return KorvaneTest::httpResponse("200 OK", std::string("ab\0cd", 5));
    if (path.rfind("/bytes/", 0) == 0) {
      return KorvaneTest::httpResponse(
          "200 OK", std::string(std::strtoul(path.c_str() + 7, nullptr, 10), 'b'));
    }
    // All that follows the 10 characters of "/redirect/" becomes the target as it stands, so a
    // full URL with its own scheme fits in.
    if (path.rfind("/redirect/", 0) == 0) {
      return KorvaneTest::httpResponse("302 Found", "", "Location: " + path.substr(10) + "\r\n");
    }
    // The number only goes up, so these redirects never come to an end, while those of "/chain/"
    // count down to a page at 0.
    if (path.rfind("/hop/", 0) == 0) {
      const int hop = std::atoi(path.c_str() + 5);
      return KorvaneTest::httpResponse("302 Found", "",
                                       "Location: /hop/" + std::to_string(hop + 1) + "\r\n");
    }
    if (path.rfind("/chain/", 0) == 0) {
      const int left = std::atoi(path.c_str() + 7);
      if (left == 0) return KorvaneTest::httpResponse("200 OK", "end of chain");
      return KorvaneTest::httpResponse("302 Found", "",
                                       "Location: /chain/" + std::to_string(left - 1) + "\r\n");
    }
    return KorvaneTest::httpResponse("404 Not Found", "no such page");
  }

  int listener = -1;
  uint16_t port = 0;
  // Written by the destructor's thread and read by the worker and the trickle threads without a
  // lock, hence atomic.
  std::atomic<bool> stop{false};
  std::vector<int> stalled;
  std::vector<std::thread> tricklers;
  std::thread worker;
};

// GoogleTest builds a new fixture object for each test, so each one has its own server. TearDown
// runs before the members are destroyed, so the handle is cleaned up while the server still runs.
class HttpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy from the environment must not carry loopback requests elsewhere.
    setenv("no_proxy", "*", 1);
    SystemFlags::init(true);
  }
  // A fatal failure in SetUp keeps the test body from running, so the tests can use handle without
  // a check.
  void SetUp() override {
    handle = SystemFlags::initHTTP();
    ASSERT_NE(handle, nullptr);
  }
  void TearDown() override {
    SystemFlags::cleanupHTTP(&handle);
    EXPECT_EQ(handle, nullptr);
    SystemFlags::DEFAULT_HTTP_TIMEOUT = 10;
    SystemFlags::MAX_HTTP_REPLY_BYTES = int64_t{64} << 20;
  }

  CURL *handle = nullptr;
  TinyHttpServer server;
};

TEST_F(HttpTest, ReplyBodyWithStatusAndUserAgent) {
  // Starting from a failure code and -1 keeps a call that never sets them from passing.
  int result = CURLE_FAILED_INIT;
  long status = -1;
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/reply"), handle, 5, &result, &status), "hello world");
  EXPECT_EQ(result, CURLE_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/agent"), handle, 5), "korvane-agent/1.0");
  // A reply is read as a text: it ends at its first zero byte.
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/zero"), handle, 5), "ab");
}

TEST_F(HttpTest, NullHandleUsesSharedHandle) {
  // With no shared handle the request would fail as in NullHandleRequestFailsWithCode, so this is
  // checked first.
  ASSERT_NE(SystemFlags::curl_handle, nullptr);
  int result = CURLE_FAILED_INIT;
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/reply"), nullptr, 5, &result), "hello world");
  EXPECT_EQ(result, CURLE_OK);
}

TEST_F(HttpTest, ErrorPageIsReplyButStatusTellsItApart) {
  int result = CURLE_FAILED_INIT;
  long status = 0;
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/missing"), handle, 5, &result, &status),
            "no such page");
  EXPECT_EQ(result, CURLE_OK);
  EXPECT_EQ(status, 404);
}

TEST_F(HttpTest, RedirectsFollowedUpToTwenty) {
  int result = CURLE_FAILED_INIT;
  // "/chain/20" down to "/chain/1" are twenty redirects, and the 21st request gets the page:
  // exactly the most that is allowed.
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/chain/20"), handle, 5, &result), "end of chain");
  EXPECT_EQ(result, CURLE_OK);

  long status = 0;
  // The 21st redirect is refused, and status keeps the code of the last answer received.
  const std::string reply = SystemFlags::getHTTP(server.url("/hop/0"), handle, 5, &result, &status);
  EXPECT_EQ(result, CURLE_TOO_MANY_REDIRECTS);
  EXPECT_NE(reply.find("redirects"), std::string::npos) << reply;
  EXPECT_EQ(status, 302);
}

TEST_F(HttpTest, ClosedPortGivesErrorTextAndCode) {
  uint16_t port = 0;
  const int fd = listenOnLoopback(1, &port);
  // The kernel has just handed out this port, so once it is closed a connection to it should be
  // refused at once.
  close(fd);
  int result = CURLE_OK;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/reply";
  const std::string reply = SystemFlags::getHTTP(url, handle, 5, &result);
  EXPECT_EQ(result, CURLE_COULDNT_CONNECT);
  EXPECT_NE(reply.find(std::to_string(port)), std::string::npos) << reply;
}

TEST_F(HttpTest, ConnectTimeOutAndDefault) {
  // With the accept queue full, further connection attempts get no answer at all.
  uint16_t port = 0;
  const int fd = listenOnLoopback(0, &port);
  std::vector<int> queued;
  const sockaddr_in address = loopback(port);
  // Linux queues one connection more than the backlog, so with 0 the first connect fills the queue
  // and the others are spare. The sockets are non-blocking because connect would otherwise wait
  // for an answer that doesn't come.
  for (int i = 0; i < 3; ++i) {
    queued.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    connect(queued.back(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
  }
  // The handshakes finish in the background; the pause lets the queue fill before getHTTP tries to
  // connect.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

  int result = CURLE_OK;
  std::string reply = SystemFlags::getHTTP(url, handle, 1, &result);
  EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT) << reply;
  EXPECT_NE(reply.find("Timeout"), std::string::npos) << reply;

  // -1 takes the process-wide default; with 10 s it would take ten times as long.
  SystemFlags::DEFAULT_HTTP_TIMEOUT = 1;
  const auto start = std::chrono::steady_clock::now();
  reply = SystemFlags::getHTTP(url, handle, -1, &result);
  EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT) << reply;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));

  for (int q : queued) close(q);
  close(fd);
}

// Here the connection is made and the request is read, so the time-out strikes while waiting for
// the answer, not while connecting.
TEST_F(HttpTest, ServerThatNeverAnswersTimesOut) {
  int result = CURLE_OK;
  const std::string reply = SystemFlags::getHTTP(server.url("/stall"), handle, 1, &result);
  EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(reply.empty());
  // The handle stays usable.
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/reply"), handle, 5, &result), "hello world");
}

TEST_F(HttpTest, TricklingServerIsCutOffByTheOverallLimit) {
  // Two bytes a second pass the stall check; the whole transfer may take ten times the connect
  // time-out in force, which is the default one for 0 and -1. The three run side by side.
  SystemFlags::DEFAULT_HTTP_TIMEOUT = 1;
  const int timeOuts[] = {1, 0, -1};
  int results[3] = {CURLE_OK, CURLE_OK, CURLE_OK};
  std::string replies[3];
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> fetchers;
  for (int i = 0; i < 3; ++i) {
    // A curl handle must not be used by two threads at once, so each makes its own. Each writes
    // only element i of the arrays, and i is captured by value since the loop goes on changing it.
    fetchers.emplace_back([&, i] {
      CURL *own = SystemFlags::initHTTP();
      replies[i] = SystemFlags::getHTTP(server.url("/trickle"), own, timeOuts[i], &results[i]);
      SystemFlags::cleanupHTTP(&own);
    });
  }
  for (std::thread &fetcher : fetchers) fetcher.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i], CURLE_OPERATION_TIMEDOUT) << timeOuts[i] << ": " << replies[i];
  }
  // The server would trickle for a minute; the limit is 10 seconds.
  EXPECT_GE(elapsed, std::chrono::seconds(9));
  // elapsed runs until the slowest fetcher ends, so this bound holds for all three.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST_F(HttpTest, ReplyPastTheSizeLimitIsRefused) {
  // 1 << 20 is 1048576. A body of just that size passes and one byte more is refused, so the limit
  // itself is allowed.
  SystemFlags::MAX_HTTP_REPLY_BYTES = 1 << 20;
  int result = CURLE_FAILED_INIT;
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/bytes/1048576"), handle, 5, &result).size(),
            1048576u);
  EXPECT_EQ(result, CURLE_OK);
  const std::string reply = SystemFlags::getHTTP(server.url("/bytes/1048577"), handle, 5, &result);
  EXPECT_EQ(result, CURLE_WRITE_ERROR);
  EXPECT_EQ(reply, "Reply refused: larger than 1048576 bytes");
  SystemFlags::getHTTP(server.url("/bytes/5000000"), handle, 5, &result);
  EXPECT_EQ(result, CURLE_WRITE_ERROR);
  // The handle must serve an ordinary request again after two refused replies.
  EXPECT_EQ(SystemFlags::getHTTP(server.url("/reply"), handle, 5, &result), "hello world");
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreSpokenRedirectsIncluded) {
  KorvaneTest::writeFile("secret.txt", "not for the network");
  const std::string absoluteSecret = KorvaneTest::scratchDir() + "secret.txt";
  // A local port that must never see a byte.
  uint16_t port = 0;
  const int victim = listenOnLoopback(4, &port);
  const std::string gopher = "gopher://127.0.0.1:" + std::to_string(port) + "/_SET%20x%201";
  // The first three name a refused scheme outright. The last two start as http and meet it only in
  // the Location of the 302, so redirects are covered too.
  const std::string urls[] = {
      "file://" + absoluteSecret,
      gopher,
      "dict://127.0.0.1:" + std::to_string(port) + "/x",
      server.url("/redirect/file://" + absoluteSecret),
      server.url("/redirect/" + gopher),
  };
  for (const std::string &url : urls) {
    int result = CURLE_OK;
    const std::string reply = SystemFlags::getHTTP(url, handle, 2, &result);
    EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL) << url << ": " << reply;
    EXPECT_EQ(reply.find("not for the network"), std::string::npos) << url;
  }
  // A connection attempt would make the listener readable even though nothing accepts it; 0 means
  // that 200 ms passed without one.
  pollfd waiting{victim, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 200), 0) << "something connected to the local port";
  close(victim);
  // A redirect between the two web schemes stays allowed.
  int result = CURLE_FAILED_INIT;
  EXPECT_EQ(
      SystemFlags::getHTTP(server.url("/redirect/" + server.url("/reply")), handle, 5, &result),
      "hello world");
  EXPECT_EQ(result, CURLE_OK);
}

TEST(HttpEscapeTest, EscapesEverythingButUnreserved) {
  // This test does not use the fixture, so it has to call init itself.
  SystemFlags::init(true);
  // Escaping goes byte by byte, so the two UTF-8 bytes C3 A9 become "%C3%A9". The text ends at its
  // first zero byte: the three bytes a, 0, b give "a".
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"a b&c", "a%20b%26c"},           {"", ""},           {"AZaz09-._~", "AZaz09-._~"},
      {"/?=:#+", "%2F%3F%3D%3A%23%2B"}, {"100%", "100%25"}, {"\xC3\xA9", "%C3%A9"},
      {std::string("a\0b", 3), "a"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SystemFlags::escapeURL(c.text), c.escaped) << c.text;
  }
  CURL *own = SystemFlags::initHTTP();
  EXPECT_EQ(SystemFlags::escapeURL("x y", own), "x%20y");
  SystemFlags::cleanupHTTP(&own);
}

TEST(HttpHandleTest, NullHandleRequestFailsWithCode) {
  SystemFlags::init(true);
  // With the shared handle put aside, a null argument has nothing to fall back on. It is put back
  // right after the call because other tests in this process use it.
  CURL *saved = SystemFlags::curl_handle;
  SystemFlags::curl_handle = nullptr;
  int result = CURLE_OK;
  const std::string reply = SystemFlags::getHTTP("http://127.0.0.1:1/", nullptr, 1, &result);
  SystemFlags::curl_handle = saved;
  EXPECT_EQ(result, CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_FALSE(reply.empty());
}

}  // namespace
