// The FTP server engine over loopback: raw control connections for what a client cannot send,
// and curl, the way a real client fetches.
#include "platform/posix/ftp_server/ftp_engine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/wall_clock.h"
#include "support/child_network_namespace.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using namespace Shared::Platform;
namespace fs = std::filesystem;

// 61358 is 239 * 256 + 174, so the passive ports just above it appear in PASV replies as 239,175
// and 239,176.
constexpr uint16_t serverPort = 61358;
constexpr const char *password = "qo_lnk_relayd";
// Upper bound for one wait, not a delay: a reply that arrives ends the wait at once. Checks that
// expect silence pass a shorter value, such as 300.
constexpr int replyWaitMillis = 5000;

// What the owner's hooks answer; set by a test before it connects.
std::atomic<uint32_t> untrustedIp{0};
// Atomic, like its neighbours, because the test thread writes it while the hooks read it on the
// engine's thread. Zero stands for no recorded address, and PASV then names 127.0.0.1.
std::atomic<uint32_t> recordedServerIp{0};
std::atomic<int64_t> clockOffsetSeconds{0};
const int64_t clockBaseSeconds = 1767225600;  // the replaced clock stands still between steps

// With untrustedIp at 0 this refuses nobody, since no loopback client has address 0.
bool trusted(uint32_t ip) {
  return ip != untrustedIp.load();
}
uint32_t serverIpFor(uint32_t) {
  return recordedServerIp.load();
}
// Fills both port forwarding slots of ftpRegisterHooks and does nothing, because loopback needs no
// forwarding.
void portForward(int, int) {}
int64_t shiftedClock() {
  return clockBaseSeconds + clockOffsetSeconds.load();
}

// Host byte order, the form the hooks compare, so loopback(3) is 127.0.0.3. Callers that fill a
// sockaddr_in convert it with htonl.
uint32_t loopback(int last) {
  return (127u << 24) | static_cast<uint32_t>(last);
}

// A raw control or data connection, optionally from another loopback address.
class Connection {
 public:
  // Binding the local side first lets one process pose as several clients, as the limits per
  // address need. The local port stays 0, so the kernel picks a free one. A failed connect is only
  // recorded, for isConnected to report.
  explicit Connection(uint16_t port, uint32_t from = loopback(1)) {
    handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof(local));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(loopback(1));
    remote.sin_port = htons(port);
    connected = connect(handle, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) == 0;
  }
  // Closing the socket is also how a test ends a session without QUIT;
  // UntrustedAndSurplusClientsAreClosedWithoutAGreeting relies on that when it resets a pointer.
  ~Connection() { close(handle); }
  // A copy would close the same descriptor a second time, by then perhaps reused for another
  // socket.
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would end the
  // whole test program. ASSERT_EQ needs a void function and leaves only this one, so the caller
  // carries on after a failure.
  void send(const std::string &text) {
    ASSERT_EQ(::send(handle, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  // One reply line without its CR LF; "<closed>" or "<none>" when none comes.
  std::string line(int waitMillis = replyWaitMillis) {
    // Buffered text is searched before the socket is read, so two replies that arrive together
    // come out in two calls. The wait applies to each read, not to the whole line, and an
    // unfinished line stays in held for the next call.
    for (;;) {
      const size_t end = held.find("\r\n");
      if (end != std::string::npos) {
        std::string result = held.substr(0, end);
        held.erase(0, end + 2);
        return result;
      }
      if (!readMore(waitMillis)) return closedSeen ? "<closed>" : "<none>";
    }
  }
  // Returns the first unread line. If an earlier reply was left unread, that one comes back
  // instead, so tests must consume replies in step with their commands.
  std::string command(const std::string &text) {
    send(text + "\r\n");
    return line();
  }
  // Everything until the peer closes.
  std::string rest() {
    // Also ends when nothing arrives for replyWaitMillis, so a peer that never closes cannot hang
    // the test.
    while (readMore(replyWaitMillis)) {
    }
    std::string all = held;
    held.clear();
    return all;
  }
  // True only if the peer closed and left no unread text. A greeting or an error line before the
  // close makes it false, which is how tests prove that a client was dropped without a word.
  bool closedByPeer(int waitMillis = replyWaitMillis) {
    while (readMore(waitMillis)) {
    }
    return closedSeen && held.empty();
  }
  // Needs a fresh connection, because it consumes the greeting first.
  void login(const std::string &user = "maps") {
    ASSERT_EQ(line(), "220 Hi");
    ASSERT_EQ(command("USER " + user), "331 Please specify the password");
    ASSERT_EQ(command(std::string("PASS ") + password), "230 Login successful");
  }
  // The passive port of a PASV reply.
  int pasv() {
    const std::string reply = command("PASV");
    int a, b, c, d, p1, p2;
    if (sscanf(reply.c_str(), "227 Entering passive mode (%d,%d,%d,%d,%d,%d)", &a, &b, &c, &d, &p1,
               &p2) != 6)
      return -1;
    // The port travels as two bytes, high one first: 239,175 gives 239 * 256 + 175 = 61359, which
    // is serverPort + 1. The address part is ignored, as callers connect to loopback anyway.
    return p1 * 256 + p2;
  }
  bool isConnected() const { return connected; }
  int fd() const { return handle; }

 private:
  // Appends one chunk to held. False means a timeout or the end of the connection, and closedSeen
  // tells the two apart. Once closed it returns at once, without polling again.
  bool readMore(int waitMillis) {
    pollfd entry{handle, POLLIN, 0};
    if (closedSeen || poll(&entry, 1, waitMillis) <= 0) return false;
    char buffer[65536];
    const ssize_t got = recv(handle, buffer, sizeof(buffer), 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as
    // closed by the peer.
    if (got <= 0) {
      closedSeen = true;
      return false;
    }
    held.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int handle = -1;
  bool connected = false;
  bool closedSeen = false;
  // Bytes received but not yet handed out; line, rest and closedByPeer all work on it.
  std::string held;
};

// A command line and the reply it must get.
struct ReplyCase {
  const char *sent;
  const char *reply;
};

// Blocks until curl exits, at most about 20 seconds because of --max-time. -s hides the progress
// meter while -S keeps error messages. A caller that passes no status judges the fetch by its
// output alone.
std::string curl(const std::string &arguments, int *status = nullptr) {
  std::string output;
  const int result = KorvaneTest::runCommand("curl -s -S --max-time 20 " + arguments, &output);
  if (status != nullptr) *status = result;
  return output;
}

// The single quotes keep the URL one shell word. An empty path, or one that ends in a slash, makes
// curl list a folder instead of fetching a file.
std::string url(const std::string &path, const std::string &user = "maps") {
  return "'ftp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(serverPort) + "/" +
         path + "'";
}

// Sets the file to 7 March of the year, 09:05:00 local time. tm counts years from 1900 and months
// from 0, so 2001 becomes 101 and March is 2. With tm_isdst at -1 mktime decides on daylight
// saving itself, and the hour stays 9 in the tests' expected 20010307090500.
void setModified(const std::string &path, int year) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = 2;
  fields.tm_mday = 7;
  fields.tm_hour = 9;
  fields.tm_min = 5;
  fields.tm_isdst = -1;
  const time_t when = mktime(&fields);
  const utimbuf times{when, when};
  utime(path.c_str(), &times);
}

// The engine on a thread of its own over one account's folder: the test's side only talks to
// it through sockets and the locked account table.
class FtpEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    base = KorvaneTest::scratchDir() + "ftp_engine/";
    // Removes what an earlier test or an aborted run left, so that listings hold exactly the files
    // written below.
    fs::remove_all(base);
    root = base + "root/";
    fs::create_directories(root + "sub");
    fs::create_directories(base + "b");
    KorvaneTest::writeFile(base + "secret", "outside the root");
    KorvaneTest::writeFile(root + "map.gbm", "map bytes");
    KorvaneTest::writeFile(root + ".hidden", "x");
    KorvaneTest::writeFile(root + "empty.bin", "");
    KorvaneTest::writeFile(root + "sub/inner.txt", "inner");
    // The hook values are globals that outlive a test, so each test starts from neutral ones.
    untrustedIp = 0;
    recordedServerIp = 0;
    clockOffsetSeconds = 0;
    // Rights are a bit mask. 13 lacks bit 2, which 15 in StoreWritesWithTheWriteRight has, and an
    // account with 13 is refused STOR, DELE and MKD.
    ASSERT_EQ(ftpAddAccount("maps", password, root.c_str(), 13), 0);
  }
  // The engine thread is joined first, so nothing is using the accounts, hooks and clock while
  // they are reset. Most tests add no "lister" or "writer"; removing a missing account just
  // returns -1, which is ignored here.
  void TearDown() override {
    stop();
    ftpSetDataConnectionWaitMillis(ftpDefaultDataConnectionWaitMillis);
    for (const char *name : {"maps", "lister", "writer"}) ftpRemoveAccount(name);
    ftpRegisterHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    setWallClockSource(nullptr);
  }
  // Hooks, clock and extra accounts are set up before this call. The port is already listening
  // when it returns, because ftpStartServer runs on the test's thread, so a client can connect
  // straight away.
  void start() {
    ASSERT_EQ(ftpStartServer(serverPort), 0);
    // Must precede the thread, whose loop would otherwise see false and end at once.
    running = true;
    loop = std::thread([this] {
      while (running) ftpExecute();
      // The shutdown runs on the engine's own thread after its last ftpExecute, so the two never
      // overlap.
      ftpShutdownServer();
    });
  }
  // May be called twice: after the first join the thread is no longer joinable. The trace test
  // stops the engine itself and TearDown does so again. Without the join, destroying a running
  // std::thread would terminate the program.
  void stop() {
    running = false;
    if (loop.joinable()) loop.join();
  }

  std::string base;
  std::string root;
  std::atomic<bool> running{false};
  std::thread loop;
};

TEST_F(FtpEngine, CommandsAnswerWithTheirCodesAndTexts) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  ASSERT_EQ(control.line(), "220 Hi");
  // The rows run in order on one session, and later rows depend on the login and working folder
  // left by earlier ones. Verbs match in any case, while names and passwords must match exactly.
  // An unknown user also gets 331, so only PASS reveals a failure. The space after the verb may be
  // missing: "cwdsub" enters "sub", whereas "CWDSUB" looks for "SUB", which does not exist.
  const ReplyCase cases[] = {
      {"LIST", "530 Please login with USER and PASS."},
      {"SYST", "530 Please login with USER and PASS."},
      {"USER nobody", "331 Please specify the password"},
      {"PASS anything", "530 Login failed"},
      {"USER MAPS", "331 Please specify the password"},
      {"PASS qo_lnk_relayd", "530 Login failed"},
      {"USER maps", "331 Please specify the password"},
      {"PASS QO_LNK_RELAYD", "530 Login failed"},
      {"NOOP", "530 Please login with USER and PASS."},
      {"user maps", "331 Please specify the password"},
      {"pass qo_lnk_relayd", "230 Login successful"},
      {"syst", "215 UNIX Type: L8"},
      {"PWD", "257 \"/\""},
      {"NOOP", "200 NOOP command successful"},
      {"TYPE A", "200 Switching to ascii mode"},
      {"type i", "200 Switching to binary mode"},
      {"TYPE E", "504 Unknown type-code"},
      {"STRU f", "200 Switching to file mode"},
      {"STRU R", "504 Only file mode supported"},
      {"MLST map.gbm", "550 MLST command not implemented"},
      {"SIZE map.gbm", "213 9"},
      {"SIZE missing", "550 Invalid path"},
      {"MDTM missing", "550 Invalid path"},
      {"STOR up.bin", "550 Permission denied."},
      {"DELE map.gbm", "550 Permission denied."},
      {"MKD new", "550 Permission denied."},
      {"CWDSUB", "550 Failed to change directory"},
      {"cwdsub", "250 Directory successfully changed"},
      {"PWD", "257 \"/sub\""},
      {"CDUP", "250 Directory successfully changed"},
      {"XPWD", "257 \"/\""},
      {"CWD missing", "550 Failed to change directory"},
      {"frob x", "500 FROB x"},
  };
  for (const ReplyCase &c : cases) EXPECT_EQ(control.command(c.sent), c.reply) << c.sent;
  EXPECT_EQ(control.command("QUIT"), "221 Goodby");
  EXPECT_TRUE(control.closedByPeer());
}

TEST_F(FtpEngine, TheVerboseTraceNeverShowsAPassword) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Switched on before the engine thread starts and off after it has stopped, so the flag never
  // changes under a running engine. The capture also begins before start and therefore covers the
  // whole trace.
  ftpSetVerbose(true);
  testing::internal::CaptureStdout();
  start();
  {
    Connection control(serverPort);
    control.login();
    // Lower case, and after a successful login: the password has to stay out of the trace for this
    // spelling and session state too.
    control.send("pass wrong-one\r\n");
    // Waiting for the reply makes sure the engine has handled the line before it is stopped.
    control.line();
  }
  // Joining the engine thread before the capture is read means that no trace line is still on its
  // way.
  stop();
  ftpSetVerbose(false);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("USER maps"), std::string::npos) << trace;
  EXPECT_NE(trace.find("PASS"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(password), std::string::npos) << trace;
  EXPECT_EQ(trace.find("wrong-one"), std::string::npos) << trace;
}

TEST_F(FtpEngine, MdtmGivesTheLocalModificationTime) {
  KORVANE_REQUIRE_OWN_NETWORK();
  setModified(root + "map.gbm", 2001);
  start();
  Connection control(serverPort);
  control.login();
  EXPECT_EQ(control.command("MDTM map.gbm"), "213 20010307090500");
  // The path is normalised before the lookup: /sub/../map.gbm becomes /map.gbm and gives the same
  // answer.
  EXPECT_EQ(control.command("MDTM /sub/../map.gbm"), "213 20010307090500");
}

TEST_F(FtpEngine, LinesAreSplitAtEveryCrLfAndEchoedWithoutControlCharacters) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  ASSERT_EQ(control.line(), "220 Hi");
  // Two commands in one send must yield two replies, in order.
  control.send("USER maps\r\nPASS x\r\n");
  EXPECT_EQ(control.line(), "331 Please specify the password");
  EXPECT_EQ(control.line(), "530 Login failed");
  // A line cut in two pieces is dispatched once it is whole.
  control.send("USER ma");
  EXPECT_EQ(control.line(300), "<none>");
  control.send("ps\r\n");
  EXPECT_EQ(control.line(), "331 Please specify the password");
  // The lone CR does not end the line, and it is dropped from the echo together with \x01 and
  // \x7f. If it were echoed, a client could take "injected 230 x" for a reply of its own; the
  // silence checked afterwards shows that only one reply was sent.
  control.send("HELLO\x01\x7f\rinjected 230 x\r\n");
  EXPECT_EQ(control.line(), "500 HELLOinjected 230 x");
  EXPECT_EQ(control.line(300), "<none>");
}

TEST_F(FtpEngine, AnOverlongLineIsRefusedAndTheNextLineParses) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  ASSERT_EQ(control.line(), "220 Hi");
  // No CR LF is sent: filling the buffer alone brings the refusal. The buffer is empty again
  // afterwards, or the USER line that follows would be read as the tail of the A's.
  control.send(std::string(ftpRxBufferSize, 'A'));
  EXPECT_EQ(control.line(), "500 Line too long.");
  EXPECT_EQ(control.command("USER maps"), "331 Please specify the password");
  // One byte short of the limit is still a line.
  control.send("USER " + std::string(ftpRxBufferSize - 7, 'x') + "\r\n");
  EXPECT_EQ(control.line(), "331 Please specify the password");
}

TEST_F(FtpEngine, AnAccountWithoutTheReadRightMayNotFetch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ASSERT_EQ(ftpAddAccount("lister", "", root.c_str(), FTP_ACC_LS | FTP_ACC_DIR), 0);
  start();
  Connection control(serverPort);
  ASSERT_EQ(control.line(), "220 Hi");
  EXPECT_EQ(control.command("USER lister"), "331 Please specify the password");
  // An empty password accepts any.
  EXPECT_EQ(control.command("PASS whatever"), "230 Login successful");
  // The file exists, so this reply comes from the missing right and not from the path.
  EXPECT_EQ(control.command("RETR map.gbm"), "550 Permission denied.");
  EXPECT_EQ(control.command("CWD sub"), "250 Directory successfully changed");
}

TEST_F(FtpEngine, ClimbingPathsStayInsideTheRoot) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  control.login();
  // Each target exists outside the root ("secret", "b"), none inside.
  const ReplyCase cases[] = {
      {"RETR ../secret", "550 Invalid path"},
      {"RETR ../../etc/passwd", "550 Invalid path"},
      {"RETR /../secret", "550 Invalid path"},
      {"RETR sub/../../secret", "550 Invalid path"},
      {"SIZE ../secret", "550 Invalid path"},
      {"CWD ../../etc", "550 Failed to change directory"},
      {"CWD a/../../b", "550 Failed to change directory"},
      {"CWD ../b", "550 Failed to change directory"},
      {"CWD ..", "250 Directory successfully changed"},
      {"PWD", "257 \"/\""},
      {"CWD sub/./../sub", "250 Directory successfully changed"},
      {"PWD", "257 \"/sub\""},
      {"CWD ../..", "250 Directory successfully changed"},
      {"PWD", "257 \"/\""},
      {"SIZE sub//inner.txt", "213 5"},
  };
  // A local path that does not fit is refused, not cut: cut, this one would name the file "f".
  std::string chain;
  while (root.size() + chain.size() + 200 < ftpMaxPathLen - 2) chain += std::string(199, 'd') + "/";
  // Brings root plus chain to exactly ftpMaxPathLen - 3 characters. The loop stops with at most
  // 199 left to fill, so this last folder name, like the 199-character ones before it, stays below
  // the usual limit of 255 for one name.
  chain += std::string(ftpMaxPathLen - 3 - root.size() - chain.size(), 'e');
  fs::create_directories(root + chain);
  KorvaneTest::writeFile(root + chain + "/f", "cut");
  ASSERT_EQ((root + chain + "/f").size(), static_cast<size_t>(ftpMaxPathLen - 1));
  // With "/fgh" the local path has ftpMaxPathLen + 1 characters. Cut to the ftpMaxPathLen - 1 that
  // fit beside the terminating zero, it would end in "/f" and answer 213 3, the size of "cut".
  EXPECT_EQ(control.command("SIZE /" + chain + "/fgh"), "550 Invalid path");
  EXPECT_EQ(control.command("SIZE /" + chain + "/f"), "213 3");
  // Surplus ".." steps stop at the root: "../secret" becomes /secret, which is missing inside. The
  // CWD rows move the session, so each PWD row checks the row before it.
  for (const ReplyCase &c : cases) EXPECT_EQ(control.command(c.sent), c.reply) << c.sent;
}

// Links inside the served folder reach outside it: they are listed as links and never followed,
// whether named directly or as a folder on the way.
TEST_F(FtpEngine, NothingIsServedOrListedThroughALink) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(base + "b/beyond.txt", "beyond the root");
  // The link to a folder tests a link in the middle of a path, the link to a file below one at its
  // end.
  fs::create_directory_symlink(base + "b", root + "outside");
  fs::create_symlink(base + "secret", root + "secret.txt");
  start();
  int status = 0;
  for (const char *path : {"outside/beyond.txt", "secret.txt", "outside/"}) {
    SCOPED_TRACE(path);
    const std::string got = curl(url(path), &status);
    EXPECT_NE(status, 0);
    // "beyond" occurs in both the name and the text of the file behind the link, so this catches a
    // leaked listing as well as leaked content.
    EXPECT_EQ(got.find("beyond"), std::string::npos) << got;
    EXPECT_EQ(got.find("outside the root"), std::string::npos) << got;
  }
  Connection control(serverPort);
  control.login();
  EXPECT_EQ(control.command("CWD outside"), "550 Failed to change directory");
  EXPECT_EQ(control.command("SIZE secret.txt"), "550 Invalid path");
  const std::string listing = curl(url(""));
  // The root's own listing still shows the links, marked by the leading l.
  EXPECT_NE(listing.find("lrwxrwxrwx"), std::string::npos) << listing;
}

TEST(FtpPathMapping, VirtualPathsNormaliseWithoutClimbingAboveTheRoot) {
  struct Case {
    const char *workingDir;
    const char *path;
    bool normalize;
    const char *expected;
  };
  // Without normalize the path is only joined to the working folder, though doubled slashes still
  // shrink to one, as the last row shows. "..." is an ordinary name, not a step upwards.
  const Case cases[] = {
      {"/", "a", true, "/a"},
      {"/sub", "a//b/", true, "/sub/a/b"},
      {"/sub", "/x", true, "/x"},
      {"/sub", "..", true, "/"},
      {"/", "..", true, "/"},
      {"/", "/..", true, "/"},
      {"/", "../../etc/passwd", true, "/etc/passwd"},
      {"/", "a/../../b", true, "/b"},
      {"/a/b", "./../c/.", true, "/a/c"},
      {"/", "...", true, "/..."},
      {"/", "", true, "/"},
      {"/a", "b//c", false, "/a/b/c"},
  };
  for (const Case &c : cases) {
    char out[ftpMaxPathLen];
    EXPECT_TRUE(ftpVirtualPath(c.workingDir, c.path, c.normalize, out));
    EXPECT_STREQ(out, c.expected) << c.workingDir << " + " << c.path;
  }
  // A path that does not fit is refused, not cut into another one.
  char out[ftpMaxPathLen];
  // Joined to "/", this is ftpMaxPathLen + 3 characters long. Cut to ftpMaxPathLen - 1 it would be
  // the slash and the a's alone, a valid path to something else.
  const std::string overlong = std::string(ftpMaxPathLen - 2, 'a') + "/...";
  EXPECT_FALSE(ftpVirtualPath("/", overlong.c_str(), true, out));
}

TEST_F(FtpEngine, PassiveListenersSitOnTheSessionsPortAndAreReused) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ftpRegisterHooks(serverIpFor, portForward, portForward, trusted, nullptr);
  start();
  Connection first(serverPort);
  first.login();
  Connection second(serverPort);
  second.login();
  EXPECT_EQ(first.command("PASV"), "227 Entering passive mode (127,0,0,1,239,175)");
  // A second PASV on the same session returns the same port, so the listener is kept and not
  // opened anew.
  EXPECT_EQ(first.pasv(), serverPort + 1);
  // Each session has its own port: 61359 for the first and 61360 for the second, which the reply
  // below writes as 239,176.
  EXPECT_EQ(second.pasv(), serverPort + 2);
  // A client whose server address the host recorded is sent that address.
  recordedServerIp = (10u << 24) | (9u << 16) | (8u << 8) | 7u;
  EXPECT_EQ(second.command("PASV"), "227 Entering passive mode (10,9,8,7,239,176)");
}

TEST_F(FtpEngine, ListingsInTheirThreeFormats) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // An old date makes the listing show the year in place of the time, while the freshly written
  // empty.bin shows hours and minutes. The two files cover both forms.
  setModified(root + "map.gbm", 2001);
  struct stat written {};
  // The expected time comes from the file itself, not from the current clock, which could pass
  // into the next minute before the listing is made.
  ASSERT_EQ(stat((root + "empty.bin").c_str(), &written), 0);
  tm today{};
  localtime_r(&written.st_mtime, &today);
  char recent[32];
  strftime(recent, sizeof(recent), "%b %d %H:%M", &today);
  start();
  // curl hands an ASCII listing over with plain line ends.
  const std::string listing = curl(url(""));
  EXPECT_NE(listing.find("-rwxrwxrwx    1 ftp      ftp             9 Mar 07  2001 map.gbm\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(std::string("-rwxrwxrwx    1 ftp      ftp             0 ") + recent +
                         " empty.bin\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("drwxrwxrwx"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".hidden"), std::string::npos) << listing;

  std::set<std::string> names;
  std::string nlst = curl("--list-only " + url(""));
  // Splits at line ends into a set, because the order of folder entries is not fixed. Comparing
  // the whole set also proves that .hidden is left out.
  for (size_t at; (at = nlst.find('\n')) != std::string::npos; nlst.erase(0, at + 1))
    names.insert(nlst.substr(0, at));
  EXPECT_EQ(names, (std::set<std::string>{"map.gbm", "empty.bin", "sub"}));

  const std::string mlsd = curl("-X MLSD " + url(""));
  EXPECT_NE(mlsd.find("Type=file;Size=9;Modify=20010307090500;Perm=r; map.gbm\n"),
            std::string::npos)
      << mlsd;
  // A folder's size depends on the file system, so the check skips over it and compares the 13
  // characters from ";Perm=r; " to the line end.
  const size_t folder = mlsd.find("Type=dir;Size=");
  ASSERT_NE(folder, std::string::npos) << mlsd;
  EXPECT_EQ(mlsd.compare(mlsd.find(";Perm=r; ", folder), 13, ";Perm=r; sub\n"), 0) << mlsd;
}

TEST_F(FtpEngine, ListWithAnArgumentListsTheWorkingFolder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  control.login();
  const int port = control.pasv();
  ASSERT_GT(port, 0);
  Connection data(static_cast<uint16_t>(port));
  // The argument is ignored. Had it been followed, the listing would hold inner.txt instead of
  // map.gbm.
  control.send("NLST sub\r\n");
  EXPECT_EQ(control.line(), "150 Here comes the listing");
  EXPECT_EQ(control.line(), "226 Directory send OK");
  // The data can be read after both replies because so short a listing fits in the socket buffers.
  const std::string names = data.rest();
  EXPECT_NE(names.find("map.gbm\r\n"), std::string::npos) << names;
  EXPECT_EQ(names.find("inner.txt"), std::string::npos) << names;
}

TEST_F(FtpEngine, FilesArriveByteExact) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // 1048593 bytes: the odd 17 make the last block a partial one, whatever power of two the engine
  // sends in.
  std::string big(1024 * 1024 + 17, '\0');
  // Yields changing bytes, line end characters among them, so a text conversion or a lost or
  // swapped block would show. For i = 1, 7919 >> 3 is 989, whose low byte is 221.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  KorvaneTest::writeFile(root + "sub/big.bin", big);
  start();
  const std::string fetched = base + "fetched.bin";
  int status = -1;
  curl("-o " + fetched + " " + url("sub/big.bin"), &status);
  EXPECT_EQ(status, 0);
  // EXPECT_TRUE, because EXPECT_EQ would print a megabyte of binary data on failure.
  EXPECT_TRUE(KorvaneTest::readFile(fetched) == big) << "the file arrived changed";

  Connection control(serverPort);
  control.login();
  const int port = control.pasv();
  Connection data(static_cast<uint16_t>(port));
  control.send("RETR empty.bin\r\n");
  EXPECT_EQ(control.line(), "150 Sending file...");
  EXPECT_EQ(control.line(), "226 File send OK");
  EXPECT_EQ(data.rest(), "");
  // Folders and missing files are not fetched.
  EXPECT_EQ(control.command("RETR sub"), "550 Invalid path");
  EXPECT_EQ(control.command("RETR nothing"), "550 Invalid path");
}

TEST_F(FtpEngine, AFileTheOwnerRefusesLooksMissing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Static, because the hook is a lambda without captures and can reach only such variables. The
  // engine thread writes them before it replies, and the test reads them after the reply.
  static std::string askedPath;
  static std::string askedAccount;
  ftpRegisterHooks(nullptr, nullptr, nullptr, nullptr,
                   [](uint32_t ip, const char *account, const char *path) {
                     askedAccount = account;
                     askedPath = path;
                     return ip != loopback(1);
                   });
  start();
  Connection control(serverPort);
  control.login();
  EXPECT_EQ(control.command("RETR sub/../map.gbm"), "550 Invalid path");
  EXPECT_EQ(askedAccount, "maps");
  // The hook is given the full local path, already normalised, and not the text the client sent.
  EXPECT_EQ(askedPath, root + "map.gbm");
}

TEST_F(FtpEngine, StoreWritesWithTheWriteRight) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The same folder as "maps", but with the right to write.
  ASSERT_EQ(ftpAddAccount("writer", password, root.c_str(), 15), 0);
  start();
  const std::string upload = KorvaneTest::writeFile(base + "upload.bin", std::string(5000, 'u'));
  int status = -1;
  curl("-T " + upload + " " + url("sub/up.bin", "writer"), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(KorvaneTest::readFile(root + "sub/up.bin"), std::string(5000, 'u'));

  Connection control(serverPort);
  control.login("writer");
  EXPECT_EQ(control.command("MKD made"), "250 Directory created");
  // The second attempt at each command fails because the first one took effect.
  EXPECT_EQ(control.command("MKD made"), "550 Could create directory");
  EXPECT_EQ(control.command("RMD made"), "250 Directory removed");
  EXPECT_EQ(control.command("RMD made"), "550 Could remove directory");
  EXPECT_EQ(control.command("DELE sub/up.bin"), "250 File deleted");
  EXPECT_EQ(control.command("DELE sub/up.bin"), "450 Could not delete file");
}

TEST_F(FtpEngine, ActivePortParsesHexadecimalAndConnectsFromPortTwenty) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Port 20 is a privileged port: whether the engine may bind it depends on who runs the tests.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in twenty{};
  twenty.sin_family = AF_INET;
  twenty.sin_port = htons(ftpActiveDataPort);
  // Only the right to bind matters here. The probe is closed again before the engine needs the
  // port.
  const bool mayBindTwenty =
      bind(probe, reinterpret_cast<sockaddr *>(&twenty), sizeof(twenty)) == 0;
  close(probe);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(loopback(1));
  // 4097 is 16 * 256 + 1, sent below as 0x10,0x1.
  address.sin_port = htons(4097);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  // The kernel completes the engine's connection from the backlog, so the test can read both
  // replies first and call accept afterwards.
  ASSERT_EQ(listen(listener, 1), 0);
  start();
  Connection control(serverPort);
  control.login();
  EXPECT_EQ(control.command("PORT 127,0,0,1,0x10,0x1"),
            "200 PORT command successful. Consider using PASV.");
  control.send("NLST\r\n");
  if (!mayBindTwenty) {
    EXPECT_EQ(control.line(), "425 Could not establish data connection.");
  } else {
    EXPECT_EQ(control.line(), "150 Here comes the listing");
    EXPECT_EQ(control.line(), "226 Directory send OK");
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int data = accept(listener, reinterpret_cast<sockaddr *>(&peer), &length);
    ASSERT_GE(data, 0);
    EXPECT_EQ(ntohs(peer.sin_port), ftpActiveDataPort);
    char buffer[256] = {};
    // One byte of the zeroed buffer is left unused, so it stays a terminated string.
    EXPECT_GT(recv(data, buffer, sizeof(buffer) - 1, 0), 0);
    EXPECT_NE(std::string(buffer).find("map.gbm\r\n"), std::string::npos) << buffer;
    close(data);
  }
  close(listener);
  // After PORT, a session is passive again only after PASV.
  EXPECT_EQ(control.command("PORT 1,2,3"), "200 PORT command successful. Consider using PASV.");
}

TEST_F(FtpEngine, ADataConnectionFromAnotherAddressIsRefused) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Shortens the two waits that are meant to run out; TearDown puts the default back.
  ftpSetDataConnectionWaitMillis(500);
  start();
  Connection control(serverPort);
  control.login();
  const int port = control.pasv();
  Connection stranger(static_cast<uint16_t>(port), loopback(2));
  // The kernel accepts the connection before the engine looks at the peer's address, so being
  // connected does not yet mean being admitted.
  ASSERT_TRUE(stranger.isConnected());
  control.send("NLST\r\n");
  EXPECT_EQ(control.line(), "425 Could not establish passive data connection.");
  EXPECT_TRUE(stranger.closedByPeer());
  // No connection at all ends the wait with the same reply, and the session still serves.
  control.send("NLST\r\n");
  EXPECT_EQ(control.line(), "425 Could not establish passive data connection.");
  EXPECT_EQ(control.command("PWD"), "257 \"/\"");
}

TEST_F(FtpEngine, UntrustedAndSurplusClientsAreClosedWithoutAGreeting) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ftpRegisterHooks(nullptr, nullptr, nullptr, trusted, nullptr);
  untrustedIp = loopback(3);
  start();
  Connection untrusted(serverPort, loopback(3));
  EXPECT_TRUE(untrusted.closedByPeer());

  // Each address holds a few sessions at most; all of them together hold every session.
  const auto from = [](int i) { return loopback(10 + i / ftpMaxSessionsPerAddress); };
  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < ftpMaxSessions; ++i) {
    clients.push_back(std::make_unique<Connection>(serverPort, from(i)));
    EXPECT_EQ(clients.back()->line(), "220 Hi") << i;
    // True for the last client of each group, when its address is full and one more from there
    // must be refused.
    if (i % ftpMaxSessionsPerAddress == ftpMaxSessionsPerAddress - 1) {
      Connection oneTooMany(serverPort, from(i));
      EXPECT_TRUE(oneTooMany.closedByPeer()) << i;
    }
  }
  Connection surplus(serverPort, loopback(2));
  EXPECT_TRUE(surplus.closedByPeer());
  // A closed session's slot serves the next client, once the engine has seen the close.
  clients.front().reset();
  std::string greeting;
  // The engine notices the close in its own time, so refused attempts are repeated up to 100
  // times. Each attempt closes its socket before the next.
  for (int tries = 0; tries < 100 && greeting != "220 Hi"; ++tries) {
    Connection next(serverPort, from(0));
    greeting = next.line();
  }
  EXPECT_EQ(greeting, "220 Hi");
}

// A session that pipelines data commands it never connects for, and one that floods commands and
// never reads the replies, keep another player's session waiting no longer than a moment; the
// one that does not read is dropped.
TEST_F(FtpEngine, OnePlayerCannotStallTheServiceForAnother) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection other(serverPort, loopback(2));
  other.login();
  const auto answeredSoon = [&] {
    other.send("NOOP\r\n");
    return other.line(2000) == "200 NOOP command successful";
  };

  Connection pipelining(serverPort, loopback(3));
  pipelining.login();
  std::string pairs;
  // Nobody connects to the passive port, so every LIST has to wait for its data connection. 20
  // such waits in a row must not hold up the other session.
  for (int i = 0; i < 20; ++i) pairs += "PASV\r\nLIST\r\n";
  pipelining.send(pairs);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(answeredSoon()) << i;

  Connection deaf(serverPort, loopback(4));
  deaf.login();
  std::atomic<bool> sendFailed{false};
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    std::string noops;
    // 6 bytes times 10000 is 60000 per send; 200 sends make 12000000 bytes, which the replies
    // nobody reads have to outlast.
    for (int i = 0; i < 10000; ++i) noops += "NOOP\r\n";
    // Until the engine drops the session (the send then fails), or about 12 MB went out.
    for (int i = 0; i < 200 && !sendFailed; ++i)
      sendFailed = ::send(deaf.fd(), noops.data(), noops.size(), MSG_NOSIGNAL) <= 0;
    // Set after sendFailed, so whoever sees flooding false also sees the final result of the
    // sends.
    flooding = false;
  });
  const auto begun = std::chrono::steady_clock::now();
  bool answered = true;
  while (answered && flooding &&
         std::chrono::steady_clock::now() - begun < std::chrono::seconds(60))
    answered = answeredSoon();
  // Must be read before the shutdown below, which itself makes a send fail and would look like a
  // drop by the engine.
  const bool dropped = !flooding && sendFailed;
  // A send blocked for good means the engine neither read nor dropped the session.
  shutdown(deaf.fd(), SHUT_RDWR);
  flood.join();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(dropped) << "the session that does not read was kept";
  EXPECT_TRUE(answeredSoon());
}

TEST_F(FtpEngine, ASilentSessionTimesOut) {
  KORVANE_REQUIRE_OWN_NETWORK();
  setWallClockSource(shiftedClock);
  start();
  Connection control(serverPort);
  ASSERT_EQ(control.line(), "220 Hi");
  // At exactly the limit the session still lives; one second more ends it. The replaced clock
  // moves only by these steps, so the test does not wait for real time.
  clockOffsetSeconds = ftpIdleLimitSeconds;
  EXPECT_EQ(control.line(300), "<none>");
  clockOffsetSeconds = ftpIdleLimitSeconds + 1;
  EXPECT_EQ(control.line(), "421 Timeout.");
  EXPECT_TRUE(control.closedByPeer());
}

TEST_F(FtpEngine, DuringATransferNoopIsDroppedAndAborStopsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Large enough that the file cannot vanish into the socket buffers before ABOR arrives.
  KorvaneTest::writeFile(root + "large.bin", std::string(64 * 1024 * 1024, 'L'));
  start();
  Connection control(serverPort);
  control.login();
  const int port = control.pasv();
  Connection data(static_cast<uint16_t>(port));
  // A slow reader keeps the transfer running (and never lets it block the engine for long)
  // until the abort is answered, then takes what is left.
  std::atomic<bool> answered{false};
  // Needs no atomic: only the reader writes it, and the test looks at it after the join.
  size_t received = 0;
  std::thread reader([&] {
    std::vector<char> buffer(64 * 1024);
    for (ssize_t got; (got = recv(data.fd(), buffer.data(), buffer.size(), 0)) > 0;) {
      received += static_cast<size_t>(got);
      // 64 MiB in reads of at most 64 KiB takes 1024 reads or more, so at 5 ms each the full
      // transfer would last over 5 seconds, ample time for the abort.
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  control.send("RETR large.bin\r\n");
  EXPECT_EQ(control.line(), "150 Sending file...");
  control.send("NOOP\r\nABOR\r\n");
  // This line follows the 150 directly, which shows that the NOOP got no reply during the
  // transfer.
  EXPECT_EQ(control.line(), "226 Aborted.");
  // Lifts the delay, so the reader drains the rest quickly and ends when the engine closes the
  // data connection.
  answered = true;
  reader.join();
  EXPECT_LT(received, 64u * 1024 * 1024);
  EXPECT_EQ(control.command("NOOP"), "200 NOOP command successful");
}

TEST_F(FtpEngine, ASessionOfADeletedAccountIsClosed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  start();
  Connection control(serverPort);
  control.login();
  // Replacing the account keeps its sessions.
  ASSERT_EQ(ftpAddAccount("maps", password, root.c_str(), 13), 0);
  EXPECT_EQ(control.command("PWD"), "257 \"/\"");
  ASSERT_EQ(ftpRemoveAccount("maps"), 0);
  // The session is closed without a farewell line, since closedByPeer accepts no unread text.
  EXPECT_TRUE(control.closedByPeer());
  EXPECT_EQ(ftpRemoveAccount("maps"), -1);
}

TEST(FtpAccounts, TheTableHoldsTenAccountsByName) {
  for (int i = 0; i < ftpMaxAccounts; ++i) {
    const std::string name = "account" + std::to_string(i);
    // No engine runs here; the account functions are called directly. The table has to start
    // empty, which holds because the other tests remove their accounts.
    ASSERT_EQ(ftpAddAccount(name.c_str(), "pw", "/r", FTP_ACC_RD), 0);
  }
  EXPECT_EQ(ftpAddAccount("one_more", "pw", "/r", FTP_ACC_RD), -1);
  const int id = ftpFindAccountId("account3");
  // Ids count from 1, so the fourth account has id 4. 0 is kept for "not found", and the checks
  // below show that it has no rights and matches no password.
  EXPECT_EQ(id, 4);
  EXPECT_TRUE(ftpHasRights(id, FTP_ACC_RD));
  // All the rights asked for must be present, not just one of them.
  EXPECT_FALSE(ftpHasRights(id, FTP_ACC_RD | FTP_ACC_LS));
  EXPECT_FALSE(ftpHasRights(0, 0));
  EXPECT_FALSE(ftpPasswordMatches(0, ""));
  EXPECT_TRUE(ftpPasswordMatches(id, "pw"));
  EXPECT_FALSE(ftpPasswordMatches(id, "pW"));
  EXPECT_EQ(ftpAddAccount("no_root_fits", "", std::string(ftpMaxPathLen, 'r').c_str(), 1), -1);
  EXPECT_EQ(ftpRemoveAccount(""), -1);
  // Empties the table again, as it is shared by all tests in the process.
  for (int i = 0; i < ftpMaxAccounts; ++i)
    EXPECT_EQ(ftpRemoveAccount(("account" + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(ftpFindAccountId("account3"), 0);
}

}  // namespace
