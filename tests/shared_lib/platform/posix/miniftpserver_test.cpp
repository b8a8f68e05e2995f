// The host's file service thread: its accounts, its address table and its UPnP mappings, with
// a fake host answering its questions and curl or raw connections as clients.
#include "platform/posix/miniftpserver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/archive_listing.h"
#include "platform/posix/content_archive.h"
#include "platform/posix/ftp_server/ftp_engine.h"
#include "platform/posix/socket.h"
#include "platform/posix/upnp_tools.h"
#include "support/child_network_namespace.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/upnp_gateway.h"
#include "util/properties.h"

namespace {

using Shared::Platform::FTPClientValidationInterface;
using Shared::Platform::ServerSocket;
using Shared::Platform::UPNP_Tools;
using Shared::PlatformCommon::ContentArchiveSettings;
using Shared::PlatformCommon::FTPServerThread;
namespace fs = std::filesystem;

constexpr int ftpPort = 61358;
const char *const accountNames[] = {
    "maps", "maps_custom", "temp", "tilesets", "tilesets_custom", "techtrees", "techtrees_custom"};

class FakeHost : public FTPClientValidationInterface {
 public:
  bool isTrustedClient(uint32_t clientIp) override { return clientIp == trustedIp; }
  bool isClientAllowedToGetFile(uint32_t, const char *accountName, const char *) override {
    std::lock_guard<std::mutex> lock(access);
    asked.push_back(accountName);
    return allowFiles;
  }
  std::vector<std::string> askedAccounts() {
    std::lock_guard<std::mutex> lock(access);
    return asked;
  }

  std::atomic<uint32_t> trustedIp{0x7f000001};
  std::atomic<bool> allowFiles{true};

 private:
  std::mutex access;
  std::vector<std::string> asked;
};

// One reply line from a raw control connection, or "" when none comes within the wait.
std::string replyLine(int handle, int waitMillis = 5000) {
  std::string line;
  char c;
  pollfd entry{handle, POLLIN, 0};
  while (poll(&entry, 1, waitMillis) > 0 && recv(handle, &c, 1, 0) == 1) {
    line += c;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
      return line.substr(0, line.size() - 2);
  }
  return line;
}

// True when the server closes the connection without a byte.
bool closedWithoutAWord(int handle) {
  pollfd entry{handle, POLLIN, 0};
  char c;
  return poll(&entry, 1, 5000) > 0 && recv(handle, &c, 1, 0) == 0;
}

int connectControl() {
  const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(ftpPort);
  connect(handle, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  return handle;
}

std::string command(int handle, const std::string &text) {
  const std::string line = text + "\r\n";
  send(handle, line.data(), line.size(), MSG_NOSIGNAL);
  return replyLine(handle);
}

std::string curlList(const std::string &account) {
  std::string output;
  KorvaneTest::runCommand("curl -s -S --max-time 20 --list-only 'ftp://" + account + ":" +
                              FTPServerThread::defaultAccountPassword +
                              "@127.0.0.1:" + std::to_string(ftpPort) + "/'",
                          &output);
  return output;
}

// Fetches path from the account into file with curl; curl's exit status (78: no such file).
int curlGet(const std::string &account, const std::string &path, const std::string &file) {
  return KorvaneTest::runCommand("curl -s -S --max-time 60 -o '" + file + "' 'ftp://" + account +
                                 ":" + FTPServerThread::defaultAccountPassword + "@127.0.0.1:" +
                                 std::to_string(ftpPort) + "/" + path + "' 2>/dev/null");
}

// The entries of an archive, as the extraction tool lists them, sorted.
std::vector<std::string> archivePaths(const std::string &archive) {
  std::string listing;
  KorvaneTest::runCommand("7z l -slt '" + archive + "' 2>/dev/null", &listing);
  std::vector<Shared::PlatformCommon::ArchiveEntry> entries;
  Shared::PlatformCommon::parseArchiveListing(listing, entries);
  std::vector<std::string> paths;
  for (const auto &entry : entries) paths.push_back(entry.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every entry below folder, dot files included.
std::vector<std::string> entriesBelow(const std::string &folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error))
    found.push_back(entry->path().string());
  std::sort(found.begin(), found.end());
  return found;
}

// The shipped packing settings, archives kept in workFolder.
ContentArchiveSettings packing(const std::string &workFolder) {
  Shared::Util::Properties shipped;
  shipped.load(KORVANE_SOURCE_DIR "/vrell.ini");
  ContentArchiveSettings settings;
  settings.extension = shipped.getString("FileArchiveExtension");
  settings.command = shipped.getString("FileArchiveCompressCommand");
  settings.parameters = shipped.getString("FileArchiveCompressCommandParameters");
  settings.workFolder = workFolder;
  return settings;
}

class FtpServerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = KorvaneTest::scratchDir() + "ftp_server_thread/";
    fs::remove_all(base);
    for (const char *name : accountNames) {
      fs::create_directories(base + name);
      KorvaneTest::writeFile(base + name + "/" + name + ".txt", name);
    }
  }
  void TearDown() override {
    if (server) server->shutdownAndWait();
    server.reset();
    for (const char *name : accountNames) Shared::Platform::ftpRemoveAccount(name);
    FTPServerThread::setContentArchives(ContentArchiveSettings());
  }
  void make(bool internet, bool allowTilesets, bool allowTechtrees,
            FTPClientValidationInterface *validator) {
    server = std::make_unique<FTPServerThread>(
        std::make_pair(base + "maps", base + "maps_custom"),
        std::make_pair(base + "tilesets", base + "tilesets_custom"),
        std::make_pair(base + "techtrees", base + "techtrees_custom"), internet, allowTilesets,
        allowTechtrees, ftpPort, 8, validator, base + "temp");
  }
  void startAndWaitForAccounts() {
    server->start();
    for (int tries = 0; tries < 500 && Shared::Platform::ftpFindAccountId("temp") == 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The listener follows the accounts within the same start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> existingAccounts() {
    std::vector<std::string> found;
    for (const char *name : accountNames)
      if (Shared::Platform::ftpFindAccountId(name) != 0) found.push_back(name);
    return found;
  }

  std::string base;
  FakeHost host;
  std::unique_ptr<FTPServerThread> server;
};

TEST_F(FtpServerThreadTest, ALanGameOffersSevenAccountsAndAnnouncingDropsFour) {
  KORVANE_REQUIRE_OWN_NETWORK();
  make(false, false, false, &host);
  startAndWaitForAccounts();
  EXPECT_EQ(existingAccounts().size(), 7u);
  for (const char *name : accountNames)
    EXPECT_EQ(curlList(name), std::string(name) + ".txt\n") << name;

  const int tilesetClient = connectControl();
  ASSERT_EQ(replyLine(tilesetClient), "220 Hi");
  ASSERT_EQ(command(tilesetClient, "USER tilesets"), "331 Please specify the password");
  ASSERT_EQ(command(tilesetClient, "PASS qo_lnk_relayd"), "230 Login successful");

  server->setInternetEnabled(true);
  EXPECT_EQ(existingAccounts(), (std::vector<std::string>{"maps", "maps_custom", "temp"}));
  // A client logged into a removed account is closed; a new login fails.
  EXPECT_TRUE(closedWithoutAWord(tilesetClient));
  close(tilesetClient);
  const int control = connectControl();
  ASSERT_EQ(replyLine(control), "220 Hi");
  EXPECT_EQ(command(control, "USER techtrees"), "331 Please specify the password");
  EXPECT_EQ(command(control, "PASS qo_lnk_relayd"), "530 Login failed");
  EXPECT_EQ(command(control, "USER maps"), "331 Please specify the password");
  EXPECT_EQ(command(control, "PASS qo_lnk_relayd"), "230 Login successful");
  close(control);
}

TEST_F(FtpServerThreadTest, InternetAccountsFollowTheAllowFlags) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    bool allowTilesets, allowTechtrees;
    std::vector<std::string> accounts;
  };
  const Case cases[] = {
      {true, false, {"tilesets", "tilesets_custom"}},
      {false, true, {"techtrees", "techtrees_custom"}},
      {true, true, {"tilesets", "tilesets_custom", "techtrees", "techtrees_custom"}},
  };
  for (const Case &c : cases) {
    make(true, c.allowTilesets, c.allowTechtrees, &host);
    startAndWaitForAccounts();
    std::vector<std::string> expected{"maps", "maps_custom", "temp"};
    expected.insert(expected.end(), c.accounts.begin(), c.accounts.end());
    EXPECT_EQ(existingAccounts(), expected) << c.allowTilesets << c.allowTechtrees;
    server->shutdownAndWait();
    server.reset();
    for (const char *name : accountNames) Shared::Platform::ftpRemoveAccount(name);
  }
  // The same value without force changes nothing; with force the accounts are made again.
  make(true, true, true, &host);
  startAndWaitForAccounts();
  Shared::Platform::ftpRemoveAccount("tilesets");
  server->setInternetEnabled(true);
  EXPECT_EQ(Shared::Platform::ftpFindAccountId("tilesets"), 0);
  server->setInternetEnabled(true, true);
  EXPECT_NE(Shared::Platform::ftpFindAccountId("tilesets"), 0);
  server->shutdownAndWait();
  // An empty folder makes no account.
  server.reset();
  for (const char *name : accountNames) Shared::Platform::ftpRemoveAccount(name);
  server = std::make_unique<FTPServerThread>(
      std::make_pair(base + "maps", std::string()), std::make_pair(std::string(), std::string()),
      std::make_pair(std::string(), std::string()), false, false, false, ftpPort, 8, &host, "");
  server->start();
  for (int tries = 0; tries < 500 && Shared::Platform::ftpFindAccountId("maps") == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(existingAccounts(), std::vector<std::string>{"maps"});
}

TEST_F(FtpServerThreadTest, ThePasswordIsASetting) {
  KORVANE_REQUIRE_OWN_NETWORK();
  FTPServerThread::setAccountPassword("s3cond-pass");
  make(false, false, false, &host);
  startAndWaitForAccounts();
  FTPServerThread::setAccountPassword(FTPServerThread::defaultAccountPassword);
  for (const char *name : accountNames) {
    const int id = Shared::Platform::ftpFindAccountId(name);
    EXPECT_TRUE(Shared::Platform::ftpPasswordMatches(id, "s3cond-pass")) << name;
    EXPECT_FALSE(Shared::Platform::ftpPasswordMatches(id, FTPServerThread::defaultAccountPassword))
        << name;
    EXPECT_TRUE(Shared::Platform::ftpHasRights(id, FTPServerThread::accountRights));
    EXPECT_FALSE(Shared::Platform::ftpHasRights(id, Shared::Platform::FTP_ACC_WR));
  }
}

TEST_F(FtpServerThreadTest, TheAddressTableFeedsPassiveRepliesAndEmptiesAtShutdown) {
  KORVANE_REQUIRE_OWN_NETWORK();
  make(false, false, false, &host);
  startAndWaitForAccounts();
  EXPECT_EQ(FTPServerThread::lookupServerAddressForClient(0x7f000001), 0u);
  const int control = connectControl();
  ASSERT_EQ(replyLine(control), "220 Hi");
  command(control, "USER maps");
  ASSERT_EQ(command(control, "PASS qo_lnk_relayd"), "230 Login successful");
  EXPECT_EQ(command(control, "PASV"), "227 Entering passive mode (127,0,0,1,239,175)");
  FTPServerThread::addClientToServerIPAddress(0x7f000001, 0x0a000001);
  FTPServerThread::addClientToServerIPAddress(0x7f000001, 0xc0a80102);
  EXPECT_EQ(FTPServerThread::lookupServerAddressForClient(0x7f000001), 0xc0a80102u);
  EXPECT_EQ(command(control, "PASV"), "227 Entering passive mode (192,168,1,2,239,175)");
  close(control);

  EXPECT_TRUE(server->shutdownAndWait());
  EXPECT_FALSE(server->getRunningStatus());
  EXPECT_EQ(FTPServerThread::lookupServerAddressForClient(0x7f000001), 0u);
  EXPECT_FALSE(Shared::Platform::ftpIsServerRunning());
}

TEST_F(FtpServerThreadTest, TheHostDecidesWhoConnectsAndWhatIsFetched) {
  KORVANE_REQUIRE_OWN_NETWORK();
  make(false, false, false, &host);
  host.allowFiles = false;
  startAndWaitForAccounts();
  const int control = connectControl();
  ASSERT_EQ(replyLine(control), "220 Hi");
  command(control, "USER maps_custom");
  ASSERT_EQ(command(control, "PASS qo_lnk_relayd"), "230 Login successful");
  EXPECT_EQ(command(control, "RETR maps_custom.txt"), "550 Invalid path");
  EXPECT_EQ(host.askedAccounts(), std::vector<std::string>{"maps_custom"});
  close(control);

  host.trustedIp = 0;
  const int untrusted = connectControl();
  EXPECT_TRUE(closedWithoutAWord(untrusted));
  close(untrusted);
}

TEST_F(FtpServerThreadTest, WithoutAHostNobodyIsTrusted) {
  KORVANE_REQUIRE_OWN_NETWORK();
  make(false, false, false, nullptr);
  startAndWaitForAccounts();
  const int control = connectControl();
  EXPECT_TRUE(closedWithoutAWord(control));
  close(control);
}

TEST_F(FtpServerThreadTest, APortInUseIsToldOnceAndEndsTheThread) {
  KORVANE_REQUIRE_OWN_NETWORK();
  ServerSocket taken(true);
  taken.bind(ftpPort);
  taken.listen(1);
  make(false, false, false, &host);
  testing::internal::CaptureStdout();
  server->start();
  // The thread ends by itself rather than step an engine that has no listener (which would not
  // wait and so spin).
  bool ended = false;
  for (int tries = 0; tries < 500 && !ended; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = server->getHasBeginExecution() && !server->getRunningStatus();
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ended);
  const std::string told =
      "The file service cannot listen on port " + std::to_string(ftpPort) + ": it is in use.";
  EXPECT_NE(printed.find(told), std::string::npos) << printed;
  EXPECT_EQ(printed.find(told), printed.rfind(told)) << printed;
  EXPECT_FALSE(Shared::Platform::ftpIsServerRunning());
  // The port's own listener takes the connection and says nothing.
  const int control = connectControl();
  EXPECT_EQ(replyLine(control, 300), "");
  close(control);
  EXPECT_TRUE(server->shutdownAndWait());
}

TEST_F(FtpServerThreadTest, AFolderAskedForAsItsArchiveIsPackedOnceWithoutItsLinks) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string tide = base + "techtrees/tide/";
  KorvaneTest::writeFile(tide + "tide.xml", "<tech-tree/>");
  KorvaneTest::writeFile(tide + "factions/kin/kin.xml", "<faction/>");
  KorvaneTest::writeFile(base + "outside/secret.txt", "secret");
  fs::create_symlink(base + "outside/secret.txt", tide + "secret.txt");
  fs::create_directory_symlink(base + "outside", tide + "factions/outside");
  // A real archive is served as it is.
  KorvaneTest::writeFile(base + "techtrees_custom/ready.7z", "archive bytes");
  fs::create_directories(base + "maps/m");
  const std::string work = base + "temp/archives/";
  FTPServerThread::setContentArchives(packing(work));
  make(false, false, false, &host);
  startAndWaitForAccounts();

  ASSERT_EQ(curlGet("techtrees", "tide.7z", base + "first.7z"), 0);
  EXPECT_EQ(archivePaths(base + "first.7z"),
            (std::vector<std::string>{"tide", "tide/factions", "tide/factions/kin",
                                      "tide/factions/kin/kin.xml", "tide/tide.xml"}));
  const std::vector<std::string> kept = entriesBelow(work);
  ASSERT_EQ(kept.size(), 1u);
  const auto madeAt = fs::last_write_time(kept[0]);
  // The folder unchanged: the same archive, not packed again.
  ASSERT_EQ(curlGet("techtrees", "tide.7z", base + "second.7z"), 0);
  EXPECT_EQ(entriesBelow(work), kept);
  EXPECT_EQ(fs::last_write_time(kept[0]), madeAt);
  EXPECT_EQ(KorvaneTest::readFile(base + "second.7z"), KorvaneTest::readFile(base + "first.7z"));
  // Changed: packed anew, in place of the old one.
  KorvaneTest::writeFile(tide + "tide.xml", "<tech-tree changed=\"yes\"/>");
  ASSERT_EQ(curlGet("techtrees", "tide.7z", base + "third.7z"), 0);
  ASSERT_EQ(entriesBelow(work).size(), 1u);
  EXPECT_NE(entriesBelow(work), kept);
  std::string unpacked;
  KorvaneTest::runCommand("7z x -so '" + base + "third.7z' tide/tide.xml 2>/dev/null", &unpacked);
  EXPECT_EQ(unpacked, "<tech-tree changed=\"yes\"/>");

  EXPECT_EQ(curlGet("techtrees_custom", "ready.7z", base + "ready.7z"), 0);
  EXPECT_EQ(KorvaneTest::readFile(base + "ready.7z"), "archive bytes");
  // Only a folder at the top of a tech-tree or tileset account stands for an archive.
  for (const auto &[account, path] :
       std::vector<std::pair<std::string, std::string>>{{"techtrees", "tide/factions.7z"},
                                                        {"maps", "m.7z"},
                                                        {"techtrees", "none.7z"},
                                                        {"techtrees", "tide.zip"}}) {
    EXPECT_EQ(curlGet(account, path, base + "refused"), 78) << account << " " << path;
  }
  EXPECT_EQ(entriesBelow(work).size(), 1u);
  // The host is asked about the archive's own name.
  EXPECT_EQ(host.askedAccounts().front(), "techtrees");
}

TEST_F(FtpServerThreadTest, AFolderAboveALimitOrWithoutItsPackerIsRefusedAndLeavesNothing) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(base + "tilesets/large/a.bin", std::string(300, 'a'));
  for (const char *name : {"a.xml", "b.xml", "c.xml"})
    KorvaneTest::writeFile(base + "tilesets/many/" + std::string(name), "x");
  KorvaneTest::writeFile(base + "tilesets/plain/a.xml", "x");
  const std::string work = base + "temp/archives/";
  make(false, false, false, &host);
  startAndWaitForAccounts();
  struct Case {
    const char *folder;
    int64_t maxBytes, maxEntries;
    const char *command;
  };
  const Case cases[] = {
      {"large", 299, 100, nullptr},
      {"many", 1000, 2, nullptr},
      {"plain", 1000, 100, "/nonexistent/7z"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    ContentArchiveSettings settings = packing(work);
    settings.maxBytes = c.maxBytes;
    settings.maxEntries = c.maxEntries;
    if (c.command != nullptr) settings.command = c.command;
    FTPServerThread::setContentArchives(settings);
    EXPECT_EQ(curlGet("tilesets", std::string(c.folder) + ".7z", base + "refused"), 78);
    EXPECT_TRUE(entriesBelow(work).empty()) << entriesBelow(work).front();
  }
  // At the limits it is packed.
  ContentArchiveSettings settings = packing(work);
  settings.maxBytes = 300;
  FTPServerThread::setContentArchives(settings);
  EXPECT_EQ(curlGet("tilesets", "large.7z", base + "large.7z"), 0);
}

TEST_F(FtpServerThreadTest, TheDestructorRemovesTheFileServicesMappings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::UpnpGateway gateway;
  ASSERT_EQ(gateway.failure(), "") << "the test gateway did not come up";
  const int savedFtpPort = ServerSocket::ftpServerPort;
  ServerSocket::ftpServerPort = ftpPort;
  ASSERT_EQ(UPNP_Tools::upnp_init(nullptr), 1);
  std::vector<int> ports{61357, 6000};
  for (int port = ftpPort; port <= ftpPort + 8; ++port) {
    ports.push_back(port);
    ports.push_back(port);
  }
  UPNP_Tools::NETaddRedirects(ports, false);
  ASSERT_EQ(gateway.mappings().size(), 10u);

  make(false, false, false, &host);
  startAndWaitForAccounts();
  server->shutdownAndWait();
  server.reset();
  const std::vector<KorvaneTest::UpnpMapping> left = gateway.mappings();
  ASSERT_EQ(left.size(), 1u) << gateway.log();
  EXPECT_EQ(left[0].externalPort, 61357);

  UPNP_Tools::upnp_rem_redirect(61357);
  UPNP_Tools::freeGatewayUrls();
  UPNP_Tools::gatewayFound = false;
  ServerSocket::ftpServerPort = savedFtpPort;
}

}  // namespace
