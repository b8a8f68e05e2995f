// The download thread against the host's real file service on 127.0.0.1 and a small HTTP server
// of the test's own, with the folders of both sides made by each test and archives made and
// unpacked by 7z.
#include "platform/posix/miniftpclient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/folder_tree_checksum.h"
#include "platform/posix/ftp_listing.h"
#include "platform/posix/ftp_server/ftp_engine.h"
#include "platform/posix/miniftpserver.h"
#include "support/child_network_namespace.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/properties.h"

namespace {

using namespace Shared::PlatformCommon;
using Shared::Platform::FTPClientValidationInterface;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Used by both startServer() and the clients, which must agree on it.
constexpr int ftpPort = 61358;
// Nothing listens here.
constexpr int refusedPort = 61390;
// SetUp() makes a host folder for each of these and TearDown() removes the account of each. An
// account that the server opens under another name would outlive the test.
const char *const accountNames[] = {
    "maps", "maps_custom", "temp", "tilesets", "tilesets_custom", "techtrees", "techtrees_custom"};
// Passed as the extraction command to turn archives off. Tilesets then come folder by folder, and
// items that exist only as archives fail.
const char *const missingExtractor = "korvane-no-such-extractor";

using Kind = FTPClientEventKind;
using Result = FTPClientResultKind;

// Counts the connections (a control connection per try, and a data connection per listing or
// file sent) and the files fetched; refuses files named "deny*".
class FakeHost : public FTPClientValidationInterface {
 public:
  // Lets every client in; the override is here for its count, which tests compare before and after
  // a request.
  bool isTrustedClient(uint32_t) override {
    ++connections;
    return true;
  }
  bool isClientAllowedToGetFile(uint32_t, const char *accountName, const char *localPath) override {
    std::lock_guard<std::mutex> lock(access);
    // Recorded before the decision, so refused files are listed too. The form is "account:path",
    // and tests cut it at the first colon.
    fetched.push_back(std::string(accountName) + ":" + localPath);
    // rfind with position 0 matches only at the start of the name: "deny.xml" gives 0 and is
    // refused, while "a.xml" gives npos and is allowed.
    return fs::path(localPath).filename().string().rfind("deny", 0) != 0;
  }
  std::vector<std::string> fetchedFiles() {
    // Returns a copy made under the lock, because the server's side may add to the list while a
    // test reads it.
    std::lock_guard<std::mutex> lock(access);
    return fetched;
  }
  std::atomic<int> connections{0};

 private:
  std::mutex access;
  std::vector<std::string> fetched;
};

// One callback as the recorder saw it. What the user data pointed to is copied out during the
// call, so nothing here refers to the download thread's memory later.
struct Event {
  std::string item;
  Kind kind;
  FTPClientResult result;
  std::string line;  // an ExtractProgress line
  bool hasUserData;
  // Set only for DownloadProgress events; for the others it stays at Map and says nothing.
  Kind progressType;
};

class Recorder : public FTPClientCallbackInterface {
 public:
  void FTPClient_CallbackEvent(std::string itemName, Kind kind, FTPClientResult result,
                               void *userData) override {
    Event event{itemName, kind, result, "", userData != nullptr, Kind::Map};
    // The user data can be null here: extraction begins with a notice that carries no line, and
    // its event keeps an empty text.
    if (kind == Kind::ExtractProgress && userData != nullptr)
      event.line = static_cast<const char *>(userData);
    if (kind == Kind::DownloadProgress)
      event.progressType = static_cast<FTPClientProgress *>(userData)->downloadType;
    // The pause comes before the lock is taken and before the event is stored. Other calls on the
    // recorder are not held up, and waitFor() cannot report the event until the delivery is nearly
    // over.
    if (blockOnMap && kind == Kind::Map) {
      inDelivery = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      delivered = true;
    }
    std::lock_guard<std::mutex> lock(access);
    events.push_back(event);
    changed.notify_all();
  }
  // The first ending event of the item and kind, waiting at most the given time.
  bool waitFor(Kind kind, const std::string &item, Event &found, int seconds = 30) {
    std::unique_lock<std::mutex> lock(access);
    // The condition is tested before the first wait, so an event that came earlier still counts.
    // The first match is copied, which means that a second event of the same kind and item cannot
    // be awaited this way. On a timeout the caller's event is left as it was.
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const Event &e : events)
        if (e.kind == kind && e.item == item) {
          found = e;
          return true;
        }
      return false;
    });
  }
  std::vector<Event> all() {
    std::lock_guard<std::mutex> lock(access);
    return events;
  }
  int count(Kind kind, const std::string &item) {
    int n = 0;
    // Works on a snapshot from all(), which takes the lock itself. The comparison adds 0 or 1 for
    // each event.
    for (const Event &e : all()) n += e.kind == kind && e.item == item;
    return n;
  }
  // Holds the first Map event in delivery for a while.
  std::atomic<bool> blockOnMap{false};
  std::atomic<bool> inDelivery{false};
  std::atomic<bool> delivered{false};

 private:
  std::mutex access;
  std::condition_variable changed;
  std::vector<Event> events;
};

// A one-thread HTTP/1.0 server. "/stall" sends its head and 100 of 100000 bytes, then holds the
// connection until the server stops.
class HttpServer {
 public:
  HttpServer() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one, and getsockname() reads it back for
    // url(). Tests with web servers therefore never compete for a fixed port.
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port = ntohs(address.sin_port);
    // Started last, when the listener and the port are set, since the new thread uses the listener
    // at once.
    worker = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    // The order matters: the worker sees the flag within one poll of 100 ms and ends, and only
    // then are the held connections and the listener closed. Closing them earlier would pull
    // descriptors from under a running thread.
    stop = true;
    worker.join();
    for (int fd : held) close(fd);
    close(listener);
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // Read by the worker without a lock, so a test sets it before it queues the request that fetches
  // it.
  std::string listing = "";
  std::atomic<int> loopRequests{0};

 private:
  void serve() {
    while (!stop) {
      pollfd waiting{listener, POLLIN, 0};
      // The short timeout lets the loop look at the stop flag ten times a second even when nobody
      // connects.
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      const std::string request = KorvaneTest::readHttpRequestHead(client);
      // For "GET /ok HTTP/1.0" the first space is at 3, so start is 4 and the path is the 3
      // characters up to the next space, "/ok". Without a space, find() gives npos, start wraps to
      // 0 and the whole text becomes the path, which ends in the 404 reply.
      const std::size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      std::string reply;
      if (path == "/ok") {
        reply = KorvaneTest::httpResponse("200 OK", "map bytes");
      } else if (path == "/short") {
        // Promises 1000 bytes, sends 10 and closes, so the client sees a transfer that broke off.
        reply = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789";
      } else if (path == "/big") {
        reply = KorvaneTest::httpResponse("200 OK", std::string(1000, 'b'));
      } else if (path == "/loop") {
        ++loopRequests;
        reply = KorvaneTest::httpResponse("302 Found", "", "Location: /loop\r\n");
      } else if (path == "/to-file") {
        reply = KorvaneTest::httpResponse("302 Found", "", "Location: file:///etc/hostname\r\n");
      } else if (path == "/listing") {
        reply = KorvaneTest::httpResponse("200 OK", listing);
      } else if (path == "/stall") {
        reply = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 's');
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        // Kept open on purpose: a close would end the transfer at once, whereas an open and silent
        // connection makes it stall. The descriptor now belongs to the list, and the continue
        // skips the close below.
        held.push_back(client);
        continue;
      } else {
        reply = KorvaneTest::httpResponse("404 Not Found", "<html>no such page</html>");
      }
      // A client may hang up before it has read the reply, for instance when it hits its size
      // limit. Without MSG_NOSIGNAL that could raise SIGPIPE and end the whole test program.
      send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread worker;
  // Only the worker adds to this list; the destructor touches it after the join, so it needs no
  // lock.
  std::vector<int> held;
};

// Reads the settings file of the source tree, so the tests run with the archive command and
// parameters that the program ships with rather than with copies of them.
std::string shippedSetting(const char *key) {
  Shared::Util::Properties settings;
  settings.load(KORVANE_SOURCE_DIR "/vrell.ini");
  return settings.getString(key);
}

int run(const std::string &command) {
  // The redirection binds to the last command of the text: in "cd x && 7z ..." only the output of
  // 7z is thrown away.
  return KorvaneTest::runCommand(command + " >/dev/null 2>&1");
}

bool exists(const std::string &path) {
  std::error_code error;
  // Looks at the entry itself and does not follow links, so a link whose target is gone still
  // counts as existing. Tests for leftovers need that.
  return fs::exists(fs::symlink_status(path, error));
}

// Names of the entries below folder, relative to it, sorted.
std::vector<std::string> tree(const std::string &folder) {
  std::vector<std::string> names;
  // An error ends the walk without failing, so a folder that does not exist gives an empty list,
  // the same as an empty folder. Tests that must tell them apart use exists().
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error))
    names.push_back(fs::relative(entry->path(), folder).string());
  // Directory order is not specified, so the names are sorted before they are compared with a
  // written list.
  std::sort(names.begin(), names.end());
  return names;
}

// Holds a host side and a client side below one scratch folder. A test first fills the host's
// folders, then calls startServer() if it needs the file service, then startClient(), queues
// requests and waits for their events on the recorder.
class FtpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = KorvaneTest::scratchDir() + "ftp_client/";
    // Clears what an earlier test left, since all the tests here share this path and many compare
    // whole folder trees.
    fs::remove_all(base);
    host = base + "host/";
    client = base + "client/";
    for (const char *name : accountNames) fs::create_directories(host + name);
    for (const char *name : {"maps", "tilesets", "techtrees", "scenarios", "temp"})
      fs::create_directories(client + name);
  }
  void TearDown() override {
    // The client stops before the server it talks to. Then the accounts are removed by name,
    // because startServer() takes the presence of "temp" as the sign that the new server is up,
    // and an old account would end that wait too early.
    if (thread) thread->shutdownAndWait();
    thread.reset();
    if (server) server->shutdownAndWait();
    server.reset();
    for (const char *name : accountNames) Shared::Platform::ftpRemoveAccount(name);
  }
  void startServer() {
    // Each pair gives the installed folder first and the custom one second; these become accounts
    // such as "maps" and "maps_custom".
    server = std::make_unique<FTPServerThread>(
        std::make_pair(host + "maps", host + "maps_custom"),
        std::make_pair(host + "tilesets", host + "tilesets_custom"),
        std::make_pair(host + "techtrees", host + "techtrees_custom"), false, false, false, ftpPort,
        8, &fakeHost, host + "temp");
    server->start();
    // Waits until the server's thread has made the "temp" account, at most 500 times 10 ms, about
    // 5 seconds. Running out of tries is not reported here; it would show in the transfers that
    // follow.
    for (int tries = 0; tries < 500 && Shared::Platform::ftpFindAccountId("temp") == 0; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A client thread with the shipped archive settings (or another extraction command), not yet
  // started. Tests that call the transfer themselves start it all the same: an owner always
  // does, and stopping a thread that never ran waits out the whole stop limit.
  void makeClient(const std::string &extractCommand = shippedSetting("FileArchiveExtractCommand"),
                  int port = ftpPort, FTPClientCallbackInterface *callback = nullptr) {
    // The first folder of each pair does not exist; downloads are expected in the second. That is
    // why the tests look below the client's folder only.
    thread = std::make_unique<FTPClientThread>(
        port, "127.0.0.1", std::make_pair(base + "none/", client + "maps"),
        std::make_pair(base + "none/", client + "tilesets"),
        std::make_pair(base + "none/", client + "techtrees"),
        std::make_pair(base + "none/", client + "scenarios"),
        callback != nullptr ? callback : &recorder, shippedSetting("FileArchiveExtension"),
        extractCommand, shippedSetting("FileArchiveExtractCommandParameters"),
        std::stoi(shippedSetting("FileArchiveExtractCommandSuccessResult")), client + "temp");
  }
  void startClient(const std::string &extractCommand = shippedSetting("FileArchiveExtractCommand"),
                   int port = ftpPort) {
    makeClient(extractCommand, port);
    thread->start();
  }
  // Packs folder (relative to from) into archive with 7z.
  static void pack(const std::string &from, const std::string &folder, const std::string &archive) {
    // Runs inside the parent folder, so entries are stored as "ironwood/..." and not with the full
    // scratch path. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(run("cd '" + from + "' && 7z a -bd -y '" + archive + "' '" + folder + "'"), 0);
  }

  std::string base, host, client;
  FakeHost fakeHost;
  Recorder recorder;
  std::unique_ptr<FTPServerThread> server;
  std::unique_ptr<FTPClientThread> thread;
};

TEST_F(FtpClientTest, MapsAreSearchedCustomFirstThenByExtension) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(host + "maps_custom/first.kvq", "custom");
  KorvaneTest::writeFile(host + "maps/first.kvq", "installed");
  KorvaneTest::writeFile(host + "maps/fourth.vxb", "old format");
  startServer();
  startClient();
  struct Case {
    std::string name;
    Result result;
    std::string file, content;
    int connections;
    std::vector<std::string> accounts;
  };
  // A try that finds nothing costs one control connection, and the one that succeeds adds a data
  // connection. "first" is found at once in the custom folder, 2 in all; "fourth" is found at the
  // fourth try, 3 + 2; "nowhere" uses up its four tries.
  const Case cases[] = {
      {"first", Result::Success, "first.kvq", "custom", 2, {"maps_custom"}},
      {"fourth", Result::Success, "fourth.vxb", "old format", 3 + 2, {"maps"}},
      {"nowhere", Result::Fail, "", "", 4, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The host's counts run on through the whole test, so each case compares the difference from
    // its own start.
    const int connectionsBefore = fakeHost.connections;
    const std::size_t fetchedBefore = fakeHost.fetchedFiles().size();
    thread->queueMapDownload({c.name, ""});
    Event event;
    ASSERT_TRUE(recorder.waitFor(Kind::Map, c.name, event));
    EXPECT_EQ(event.result.first, c.result) << event.result.second;
    EXPECT_EQ(fakeHost.connections - connectionsBefore, c.connections);
    std::vector<std::string> accounts;
    const std::vector<std::string> fetched = fakeHost.fetchedFiles();
    for (std::size_t i = fetchedBefore; i < fetched.size(); ++i)
      accounts.push_back(fetched[i].substr(0, fetched[i].find(':')));
    EXPECT_EQ(accounts, c.accounts);
    if (!c.file.empty()) {
      EXPECT_EQ(KorvaneTest::readFile(client + "maps/" + c.file), c.content);
    }
  }
  // The failed search must leave nothing behind, not even an empty file under one of the tried
  // names.
  EXPECT_EQ(tree(client + "maps"), (std::vector<std::string>{"first.kvq", "fourth.vxb"}));
  // Maps report no progress.
  for (const Event &e : recorder.all()) EXPECT_NE(e.kind, Kind::DownloadProgress);
}

// Names and the password enter the URL escaped, so the server sees them as they are.
TEST_F(FtpClientTest, NamesAndPasswordsWithUrlCharactersReachTheServerAsTheyAre) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The password belongs to the class and not to one server, so it is kept and put back before the
  // first ASSERT that could end the test.
  const std::string password = FTPServerThread::getAccountPassword();
  FTPServerThread::setAccountPassword("p:@/%?#x");
  KorvaneTest::writeFile(host + "maps_custom/50% #1?.kvq", "odd name");
  // A neighbour whose name begins the same way. If the request were cut at one of the special
  // characters, the content check at the end would tell the two files apart.
  KorvaneTest::writeFile(host + "maps_custom/50.kvq", "another file");
  startServer();
  startClient();
  thread->queueMapDownload({"50% #1?", ""});
  Event event;
  const bool arrived = recorder.waitFor(Kind::Map, "50% #1?", event);
  FTPServerThread::setAccountPassword(password);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(KorvaneTest::readFile(client + "maps/50% #1?.kvq"), "odd name");
}

TEST_F(FtpClientTest, ARefusedConnectionEndsTheMapSearch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startClient(shippedSetting("FileArchiveExtractCommand"), refusedPort);
  thread->queueMapDownload({"any", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Map, "any", event));
  EXPECT_EQ(event.result.first, Result::HostNotAccepting);
  // Pins the number as well as the name, so inserting a value earlier in the enumeration makes the
  // test fail.
  EXPECT_EQ(static_cast<int>(event.result.first), 4);
  EXPECT_FALSE(event.result.second.empty());
  EXPECT_TRUE(tree(client + "maps").empty());
}

TEST_F(FtpClientTest, AFolderTilesetComesFolderByFolderWithEachSubfolderOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string t = host + "tilesets_custom/reeds/";
  KorvaneTest::writeFile(t + "reeds.xml", "<tileset/>");
  KorvaneTest::writeFile(t + "models/rock.v3d", "rock");
  // Found inside "models": fetched as the tileset's own "textures", and only once.
  KorvaneTest::writeFile(t + "models/textures/never.bmp", "never");
  KorvaneTest::writeFile(t + "models/models/never.v3d", "never");
  KorvaneTest::writeFile(t + "textures/grass.bmp", "grass");
  KorvaneTest::writeFile(t + "sounds/wind.wav", "wind");
  // A folder inside itself by name: the expected tree has "sounds" once, with only the file from
  // the upper one.
  KorvaneTest::writeFile(t + "sounds/sounds/never.wav", "never");
  startServer();
  startClient();
  thread->queueTilesetDownload({"reeds", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Tileset, "reeds", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(tree(client + "tilesets"),
            (std::vector<std::string>{"reeds", "reeds/models", "reeds/models/rock.v3d",
                                      "reeds/reeds.xml", "reeds/sounds", "reeds/sounds/wind.wav",
                                      "reeds/textures", "reeds/textures/grass.bmp"}));
  // Sorted because files come in the order of the listings. Comparing the whole list proves that
  // each file was asked for once and that none of the "never" files was asked for at all.
  std::vector<std::string> fetched = fakeHost.fetchedFiles();
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, (std::vector<std::string>{"tilesets_custom:" + t + "models/rock.v3d",
                                               "tilesets_custom:" + t + "reeds.xml",
                                               "tilesets_custom:" + t + "sounds/wind.wav",
                                               "tilesets_custom:" + t + "textures/grass.bmp"}));
  // At least one progress event must name the tileset as what is being downloaded; how many there
  // are depends on the transfer and is left open.
  bool tilesetProgress = false;
  for (const Event &e : recorder.all())
    tilesetProgress |= e.kind == Kind::DownloadProgress && e.progressType == Kind::Tileset;
  EXPECT_TRUE(tilesetProgress);
}

TEST_F(FtpClientTest, EverySubfolderThatAListingNamesComesInFolderMode) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string t = host + "tilesets/marsh/";
  KorvaneTest::writeFile(t + "marsh.xml", "<tileset/>");
  KorvaneTest::writeFile(t + "particles/mist.xml", "mist");
  // Two levels deep, and in folders other than the usual "models", "textures" and "sounds", so the
  // client has to follow the names it is given.
  KorvaneTest::writeFile(t + "water/deep/wave.bmp", "wave");
  KorvaneTest::writeFile(t + "lang/marsh_english.lng", "name=Marsh");
  KorvaneTest::writeFile(t + "models/reed.v3d", "reed");
  startServer();
  // Without an extraction program no archive can be used, which leaves the folder way as the only
  // one that can succeed.
  startClient(missingExtractor);
  thread->queueTilesetDownload({"marsh", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Tileset, "marsh", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(tree(client + "tilesets"),
            (std::vector<std::string>{"marsh", "marsh/lang", "marsh/lang/marsh_english.lng",
                                      "marsh/marsh.xml", "marsh/models", "marsh/models/reed.v3d",
                                      "marsh/particles", "marsh/particles/mist.xml", "marsh/water",
                                      "marsh/water/deep", "marsh/water/deep/wave.bmp"}));
  EXPECT_EQ(KorvaneTest::readFile(client + "tilesets/marsh/water/deep/wave.bmp"), "wave");
}

TEST_F(FtpClientTest, OneFailingFileStopsTheTilesetAndLeavesNoFolder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The same tileset lies under both accounts, each time with a file that FakeHost refuses. A
  // client that falls back from the custom folder to the installed one therefore fails there too.
  for (const char *account : {"tilesets_custom", "tilesets"}) {
    KorvaneTest::writeFile(host + account + "/dunes/a.xml", "a");
    KorvaneTest::writeFile(host + account + "/dunes/deny.xml", "refused by the host");
    KorvaneTest::writeFile(host + account + "/dunes/z.xml", "z");
  }
  startServer();
  // Without the extraction program only the folder tries run.
  startClient(missingExtractor);
  thread->queueTilesetDownload({"dunes", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Tileset, "dunes", event));
  EXPECT_EQ(event.result.first, Result::Fail);
  // Files that did arrive, such as "a.xml", must be gone as well: a tileset is either whole or
  // absent.
  EXPECT_TRUE(tree(client + "tilesets").empty());
}

TEST_F(FtpClientTest, AnArchivedTechtreeUnpacksAndItsChecksumIsNewAfterTheClear) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(base + "pack/ironwood/ironwood.xml", "<tech-tree version='2'/>");
  KorvaneTest::writeFile(base + "pack/ironwood/factions/a.xml", "<faction/>");
  pack(base + "pack", "ironwood", host + "techtrees_custom/ironwood.7z");
  // An older version is already installed, so the test also shows that unpacking replaces a file
  // of the same name.
  KorvaneTest::writeFile(client + "techtrees/ironwood/ironwood.xml", "<tech-tree version='1'/>");
  const std::vector<std::string> folders{base + "none", client + "techtrees"};
  // This first call matters beyond its value: the sum it finds is what the later call, after the
  // download, is expected to return again.
  const uint32_t oldSum =
      getFolderTreeContentsCheckSumRecursively(folders, "/ironwood/*", ".xml", nullptr);
  const uint32_t newSum = getFolderTreeContentsCheckSumRecursively(
      std::vector<std::string>{base + "pack"}, "/ironwood/*", ".xml", nullptr, true);
  // If the two versions had the same sum, the checks at the end could not tell an old result from
  // a new one.
  ASSERT_NE(oldSum, newSum);

  startServer();
  startClient();
  thread->queueTechtreeDownload({"ironwood", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "ironwood", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(KorvaneTest::readFile(client + "techtrees/ironwood/ironwood.xml"),
            "<tech-tree version='2'/>");
  // The archive and the staging folder are gone.
  EXPECT_EQ(tree(client + "techtrees"),
            (std::vector<std::string>{"ironwood", "ironwood/factions", "ironwood/factions/a.xml",
                                      "ironwood/ironwood.xml"}));
  // The notice, then the command's lines, each under the item's name.
  std::vector<Event> extraction;
  for (const Event &e : recorder.all())
    if (e.kind == Kind::ExtractProgress) extraction.push_back(e);
  // At least the notice without a line and one line of the extraction must have come; the exact
  // number is left to the archive tool.
  ASSERT_GE(extraction.size(), 2u);
  EXPECT_FALSE(extraction[0].hasUserData);
  for (const Event &e : extraction) {
    EXPECT_EQ(e.item, "ironwood");
    EXPECT_EQ(e.result, FTPClientResult(Result::Success, "extracting"));
  }
  EXPECT_FALSE(extraction[1].line.empty());

  // The files have changed, yet the old sum still comes back, because the result is remembered.
  // Whoever replaces files must call clearContentTreeCheckSums() before the new sum is seen.
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(folders, "/ironwood/*", ".xml", nullptr),
            oldSum);
  clearContentTreeCheckSums(folders, "/ironwood/*", ".xml");
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(folders, "/ironwood/*", ".xml", nullptr),
            newSum);
}

// An item's archive that also carries another item and a loose file is refused before anything
// of it moves; an installed item of the same kind stays as it was.
TEST_F(FtpClientTest, AnArchiveWithMoreThanItsOwnItemIsRefusedWhole) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(base + "pack/ironwood/ironwood.xml", "<tech-tree/>");
  KorvaneTest::writeFile(base + "pack/victim/victim.xml", "<tech-tree of='the host'/>");
  KorvaneTest::writeFile(base + "pack/loose.txt", "loose");
  ASSERT_EQ(run("cd '" + base + "pack' && 7z a -bd -y '" + host +
                "techtrees_custom/ironwood.7z' ironwood victim loose.txt"),
            0);
  // This archive is stored under the name "reeds" but holds a folder called "ironwood", so the
  // item it stands for is not in it.
  KorvaneTest::writeFile(base + "only/ironwood/ironwood.xml", "<tech-tree/>");
  KorvaneTest::writeFile(base + "only/loose.txt", "loose");
  ASSERT_EQ(run("cd '" + base + "only' && 7z a -bd -y '" + host +
                "tilesets_custom/reeds.7z' ironwood loose.txt"),
            0);
  // Installed beforehand under the same name as the extra folder in the archive; its content shows
  // later whether the archive reached it.
  KorvaneTest::writeFile(client + "techtrees/victim/victim.xml", "<tech-tree/>");
  startServer();
  startClient();
  thread->queueTechtreeDownload({"ironwood", ""});
  // The own folder missing altogether: another item under the tileset's archive name.
  thread->queueTilesetDownload({"reeds", ""});
  Event techtree, tileset;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "ironwood", techtree));
  ASSERT_TRUE(recorder.waitFor(Kind::Tileset, "reeds", tileset));
  EXPECT_EQ(techtree.result, FTPClientResult(Result::Fail, "failed to extract archive!"));
  EXPECT_EQ(tileset.result.first, Result::Fail);
  // The refused archive itself stays in the folder, while nothing from inside it appears, not even
  // the item's own folder, which was in order.
  EXPECT_EQ(tree(client + "techtrees"),
            (std::vector<std::string>{"ironwood.7z", "victim", "victim/victim.xml"}));
  EXPECT_EQ(KorvaneTest::readFile(client + "techtrees/victim/victim.xml"), "<tech-tree/>");
  for (const std::string &entry : tree(client + "tilesets")) {
    EXPECT_EQ(entry.find("ironwood"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("loose"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(".unpack-"), std::string::npos) << entry;
  }
}

// The names need not exist on the host, apart from one archive put there as bait: the requests
// must fail before anything is asked of it.
TEST_F(FtpClientTest, WithoutTheExtractorArchivesFailWithoutTraffic) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(host + "techtrees_custom/ironwood.7z", "not fetched");
  startServer();
  startClient(missingExtractor);
  thread->queueTechtreeDownload({"ironwood", ""});
  thread->queueScenarioDownload({"harbour", ""});
  thread->queueTempFileDownload({"pack.7z", "pack.7z"});
  for (const auto &[kind, item] :
       {std::pair{Kind::Techtree, "ironwood"}, std::pair{Kind::Scenario, "harbour"},
        std::pair{Kind::TempFile, "pack.7z"}}) {
    Event event;
    ASSERT_TRUE(recorder.waitFor(kind, item, event)) << item;
    EXPECT_EQ(event.result, FTPClientResult(Result::Fail, "")) << item;
  }
  // The failed results alone could also come from the host; a count of 0 shows that the client
  // never connected.
  EXPECT_EQ(fakeHost.connections, 0);
}

TEST_F(FtpClientTest, ATemporaryFileComesFromTheTempAccountWhateverItsSource) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(host + "temp/korvane-saved-server.zip", "saved game");
  KorvaneTest::writeFile(host + "temp/http:/x", "not this");
  startServer();
  startClient();
  // The first text is the name the file gets on the client and the second is the name on the host;
  // the event carries the first.
  thread->queueTempFileDownload({"korvane-saved-client.zip", "korvane-saved-server.zip"});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::TempFile, "korvane-saved-client.zip", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(KorvaneTest::readFile(client + "temp/korvane-saved-client.zip"), "saved game");
  // A source that reads as a URL is still a file of the host's "temp" account.
  thread->queueTempFileDownload({"other.zip", "http://127.0.0.1:1/x"});
  ASSERT_TRUE(recorder.waitFor(Kind::TempFile, "other.zip", event));
  // Only success is ruled out, since the kind of failure is not what this test is about.
  EXPECT_NE(event.result.first, Result::Success);
  for (const std::string &fetched : fakeHost.fetchedFiles())
    EXPECT_EQ(fetched.substr(0, 5), "temp:");
  EXPECT_FALSE(exists(client + "temp/other.zip"));
}

TEST_F(FtpClientTest, UrlSourcesSpeakOnlyWebAndFtpAndKeepNoFailedFile) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HttpServer http;
  struct Case {
    std::string name, url;
    Result result;
  };
  // No file service runs here, so all answers come from the web server or from the client's own
  // refusal. "short" gets 10 of the promised 1000 bytes and counts as partial; "redirected" begins
  // on the web but is sent on to a local file.
  const Case cases[] = {
      {"ok", http.url("/ok"), Result::Success},
      {"missing", http.url("/missing"), Result::Fail},
      {"short", http.url("/short"), Result::PartialFail},
      {"local", "file:///etc/hostname", Result::Fail},
      {"redirected", http.url("/to-file"), Result::Fail},
  };
  startClient();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    thread->queueMapDownload({c.name, c.url});
    Event event;
    ASSERT_TRUE(recorder.waitFor(Kind::Map, c.name, event));
    EXPECT_EQ(event.result.first, c.result) << event.result.second;
    // One check for both outcomes: the file exists exactly when the download succeeded, so the
    // partial 10 bytes of "short" must be removed too. The file is named after the item, without
    // an added extension.
    EXPECT_EQ(exists(client + "maps/" + c.name), c.result == Result::Success);
  }
  EXPECT_EQ(KorvaneTest::readFile(client + "maps/ok"), "map bytes");
}

TEST_F(FtpClientTest, ARedirectLoopEndsAfterTheRedirectLimitAndTheNextRequestIsServed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HttpServer http;
  startClient();
  const auto queued = std::chrono::steady_clock::now();
  thread->queueMapDownload({"loop", http.url("/loop")});
  // Queued right behind the loop, to show that the download thread comes out of it and carries on
  // with its work.
  thread->queueMapDownload({"after", http.url("/ok")});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Map, "loop", event, 5));
  EXPECT_LT(std::chrono::steady_clock::now() - queued, std::chrono::seconds(5));
  EXPECT_EQ(event.result.first, Result::Fail);
  // The first request and at most the limit's redirects.
  EXPECT_LE(http.loopRequests.load(), FTPClientThread::maxRedirects + 1);
  EXPECT_FALSE(exists(client + "maps/loop"));
  ASSERT_TRUE(recorder.waitFor(Kind::Map, "after", event, 5));
  EXPECT_EQ(event.result.first, Result::Success);
}

TEST_F(FtpClientTest, ADownloadPastTheSizeLimitFails) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HttpServer http;
  startClient();
  // The limit is shared by the whole class. It is kept and put back straight after the call,
  // before the checks, so later tests do not inherit it.
  const int64_t limit = FTPClientThread::maxDownloadBytes;
  // The page has 1000 bytes, so it is over by a single byte.
  FTPClientThread::maxDownloadBytes = 999;
  // Called directly, so the transfer runs on the test's own thread and the changed limit applies
  // to this one call.
  const FTPClientResult result = thread->getFileFromServer(Kind::File, {"big", http.url("/big")},
                                                           "", client + "maps/big", "", "");
  FTPClientThread::maxDownloadBytes = limit;
  EXPECT_EQ(result.first, Result::Fail);
  EXPECT_NE(result.second.find("999"), std::string::npos) << result.second;
  EXPECT_FALSE(exists(client + "maps/big"));
}

TEST_F(FtpClientTest, HostileNamesNeverLeaveTheirFolder) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  startClient();
  // Item names: refused before any transfer.
  thread->queueMapDownload({"../maps_custom/x", ""});
  thread->queueTilesetDownload({"a/b", ""});
  thread->queueTechtreeDownload({"..", ""});
  thread->queueTempFileDownload({"../escape", "x"});
  for (const auto &[kind, item] :
       {std::pair{Kind::Map, "../maps_custom/x"}, std::pair{Kind::Tileset, "a/b"},
        std::pair{Kind::Techtree, ".."}, std::pair{Kind::TempFile, "../escape"}}) {
    Event event;
    ASSERT_TRUE(recorder.waitFor(kind, item, event)) << item;
    EXPECT_EQ(event.result, FTPClientResult(Result::Fail, "")) << item;
  }
  // Every name was turned down by the client itself, before a connection was made.
  EXPECT_EQ(fakeHost.connections, 0);

  // Listed names: only plain names are fetched (a URL source serves the listing and each file).
  HttpServer http;
  // Six names: one that climbs, one with a folder, ".", an empty line, ".." and a plain one. Only
  // "ok.txt" may be fetched, and the others must not make the tileset fail.
  http.listing = "../x\r\na/b\r\n.\r\n\r\n..\r\nok.txt\r\n";
  thread.reset();
  // A new client without an extraction program, so that the URL is read as a folder listing and
  // not as an archive.
  startClient(missingExtractor);
  thread->queueTilesetDownload({"hostile", http.url("/listing")});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Tileset, "hostile", event));
  EXPECT_EQ(event.result.first, Result::Success);
  EXPECT_EQ(tree(client + "tilesets"), (std::vector<std::string>{"hostile", "hostile/ok.txt"}));
  EXPECT_FALSE(exists(client + "x"));
}

TEST_F(FtpClientTest, HostileArchivesLeaveNothingOutsideTheDestination) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Tar archives under the archive name: one with an entry that climbs out, one with a link that
  // 7z itself finds harmless, since it stays beside its target. Both are refused whole.
  KorvaneTest::writeFile(base + "make/escape", "x");
  KorvaneTest::writeFile(base + "make/in/climb/ok.xml", "ok");
  // The P option makes tar keep "../escape" as written. The archive also holds a proper "climb"
  // folder, so refusing it whole is visible: that folder must not appear either.
  ASSERT_EQ(run("cd '" + base + "make/in' && tar -cPf '" + base + "escape.7z' ../escape climb"), 0);
  KorvaneTest::writeFile(base + "make/linked/a.xml", "a");
  // The link points to a file beside it in the same folder, so it would be refused for being a
  // link and not for where it leads.
  fs::create_symlink("a.xml", base + "make/linked/b.xml");
  ASSERT_EQ(run("cd '" + base + "make' && tar -cf '" + base + "linked.7z' linked"), 0);
  fs::rename(base + "escape.7z", host + "techtrees_custom/climb.7z");
  fs::rename(base + "linked.7z", host + "techtrees_custom/linked.7z");
  startServer();
  startClient();
  thread->queueTechtreeDownload({"climb", ""});
  thread->queueTechtreeDownload({"linked", ""});
  Event climb, linked;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "climb", climb));
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "linked", linked));
  EXPECT_EQ(climb.result, FTPClientResult(Result::Fail, "failed to extract archive!"));
  EXPECT_EQ(linked.result, FTPClientResult(Result::Fail, "failed to extract archive!"));
  EXPECT_FALSE(exists(client + "escape"));
  EXPECT_FALSE(exists(base + "escape"));
  EXPECT_FALSE(exists(client + "techtrees/climb"));
  for (const std::string &entry : tree(client + "techtrees")) {
    // The slash is needed: the refused archive "linked.7z" stays in the folder and would match the
    // bare name.
    EXPECT_EQ(entry.find("linked/"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(".unpack-"), std::string::npos) << entry;
  }
  EXPECT_TRUE(exists(client + "techtrees/linked.7z"));
}

// Links and special entries are refused however the archive lists them: a zip made elsewhere
// gives its mode without attribute letters, and a tar lists its mode on a line of its own.
TEST_F(FtpClientTest, LinksAndSpecialEntriesOfEveryArchiveKindAreRefused) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Writes a zip whose only entry is a link. create_system 3 marks it as made on Unix, where the
  // upper 16 bits of external_attr hold the file mode; hence the shift. The text written as
  // content is the link's target.
  ASSERT_EQ(run("python3 -c \"import zipfile, stat\n"
                "z = zipfile.ZipFile('" +
                base +
                "ziplink.7z', 'w')\n"
                "i = zipfile.ZipInfo('ziplink/b.xml')\n"
                "i.create_system = 3\n"
                "i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                "z.writestr(i, '/etc/passwd')\n"
                "z.close()\""),
            0);
  fs::create_directories(base + "make/tarfifo");
  // tar stores a named pipe as an entry of its own kind without opening it, so making the archive
  // does not block.
  ASSERT_EQ(run("mkfifo '" + base + "make/tarfifo/pipe.xml' && cd '" + base + "make' && tar -cf '" +
                base + "tarfifo.7z' tarfifo"),
            0);
  for (const std::string name : {"ziplink", "tarfifo"}) {
    fs::rename(base + name + ".7z", host + "techtrees_custom/" + name + ".7z");
    // An older copy of each item, which must be the only thing in its folder after the refusal.
    KorvaneTest::writeFile(client + "techtrees/" + name + "/old.xml", "old");
  }
  startServer();
  startClient();
  for (const char *name : {"ziplink", "tarfifo"}) thread->queueTechtreeDownload({name, ""});
  for (const char *name : {"ziplink", "tarfifo"}) {
    Event event;
    ASSERT_TRUE(recorder.waitFor(Kind::Techtree, name, event)) << name;
    EXPECT_EQ(event.result, FTPClientResult(Result::Fail, "failed to extract archive!")) << name;
    EXPECT_EQ(tree(client + "techtrees/" + name), (std::vector<std::string>{"old.xml"})) << name;
  }
}

// Archives bounded by their listing: each is refused before anything of it is written, so the
// older copy stays and nothing grows past the lowered byte limit.
// Python's zipfile gives a file no Unix type: it is taken by its name, and unpacks.
TEST_F(FtpClientTest, ZipEntriesWithoutAFileTypeAreTakenByTheirName) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The name ending in a slash makes a folder entry and the others are files; nothing else in the
  // archive tells them apart.
  ASSERT_EQ(run("python3 -c \"import zipfile\n"
                "z = zipfile.ZipFile('" +
                host +
                "techtrees_custom/plain.7z', 'w')\n"
                "z.writestr('plain/', '')\n"
                "z.writestr('plain/plain.xml', '<tech-tree/>')\n"
                "z.writestr('plain/factions/a.xml', '<faction/>')\n"
                "z.close()\""),
            0);
  startServer();
  startClient();
  thread->queueTechtreeDownload({"plain", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "plain", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(tree(client + "techtrees"),
            (std::vector<std::string>{"plain", "plain/factions", "plain/factions/a.xml",
                                      "plain/plain.xml"}));
  EXPECT_EQ(KorvaneTest::readFile(client + "techtrees/plain/plain.xml"), "<tech-tree/>");
}

TEST_F(FtpClientTest, ArchivesPastTheLimitsAreRefusedBeforeAnyWrite) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Both limits are shared by the whole class, so they are kept here and put back at the end.
  const int64_t bytes = FTPClientThread::maxDownloadBytes;
  const int64_t entries = FTPClientThread::maxArchiveEntries;
  FTPClientThread::maxDownloadBytes = 64 * 1024;
  FTPClientThread::maxArchiveEntries = 10;
  // Incompressible bytes, so that the archive itself is over the limit.
  std::string noise(70 * 1024, '\0');
  uint32_t state = 1;
  // A simple generator, used so that each run gives the same bytes. The 32-bit state wraps around,
  // and its top byte is taken: the first state is 1103527590, whose top byte is 65, the letter A.
  for (char &c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  KorvaneTest::writeFile(base + "pack/big/big.xml", noise);
  // The opposite of the noise: 4 MiB of one letter pack into very little, so the download passes
  // the limit and only the listed size gives it away.
  KorvaneTest::writeFile(base + "pack/bomb/bomb.xml", std::string(4 << 20, 'z'));
  // Ten files and the folder that holds them make eleven entries, one more than the limit of 10.
  for (int i = 0; i < 10; ++i)
    KorvaneTest::writeFile(base + "pack/many/f" + std::to_string(i) + ".xml", "x");
  KorvaneTest::writeFile(base + "pack/fits/a.xml", "a");
  for (const char *name : {"big", "bomb", "many", "fits"}) {
    pack(base + "pack", name, host + "techtrees_custom/" + name + ".7z");
    KorvaneTest::writeFile(client + "techtrees/" + std::string(name) + "/old.xml", "old");
  }
  // A precondition: if this archive were itself over 64 KiB, it would stop as a download and the
  // check by listing would go untested.
  ASSERT_LT(fs::file_size(host + "techtrees_custom/bomb.7z"), 64u * 1024);
  startServer();
  startClient();
  for (const char *name : {"big", "bomb", "many", "fits"})
    thread->queueTechtreeDownload({name, ""});
  // The big archive already stops as a download; the others are refused by their listing.
  for (const char *name : {"big", "bomb", "many"}) {
    Event event;
    ASSERT_TRUE(recorder.waitFor(Kind::Techtree, name, event)) << name;
    EXPECT_EQ(event.result.first, Result::Fail) << name;
    // "big" never gets as far as extraction, so its message is a different one and is not
    // compared.
    if (std::string(name) != "big") {
      EXPECT_EQ(event.result.second, "failed to extract archive!") << name;
    }
    EXPECT_EQ(tree(client + "techtrees/" + name), (std::vector<std::string>{"old.xml"})) << name;
  }
  Event fits;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "fits", fits));
  EXPECT_EQ(fits.result.first, Result::Success);
  // The old file stays beside the new one: unpacking adds to an installed folder and does not
  // empty it first.
  EXPECT_EQ(tree(client + "techtrees/fits"), (std::vector<std::string>{"a.xml", "old.xml"}));
  // Each entry's path is reported as it is written.
  std::vector<std::string> lines;
  for (const Event &e : recorder.all())
    if (e.kind == Kind::ExtractProgress && e.item == "fits" && e.hasUserData)
      lines.push_back(e.line);
  EXPECT_EQ(lines, (std::vector<std::string>{"fits", "fits/a.xml"}));
  for (const std::string &entry : tree(client + "techtrees"))
    EXPECT_EQ(entry.find(".unpack-"), std::string::npos) << entry;
  FTPClientThread::maxDownloadBytes = bytes;
  FTPClientThread::maxArchiveEntries = entries;
}

// A tool whose stream runs past its listing is ended; what it wrote is cut at the listed size and
// thrown away with the staging folder.
TEST_F(FtpClientTest, AStreamPastTheListingEndsTheToolAndFails) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string tool = base + "lying-7z";
  // Stands in for the archive tool. Asked with "l", it lists one file of 4 bytes; asked with "x",
  // it becomes the program "yes", which writes without end. The client has to stop it, or the test
  // would never finish.
  KorvaneTest::writeFile(tool,
                         "#!/bin/sh\n"
                         "case \"$1\" in\n"
                         "l) printf -- '----------\\nPath = liar/a.xml\\nSize = 4\\n"
                         "Attributes = A -rw-r--r--\\n\\n' ;;\n"
                         "x) exec yes ;;\n"
                         "esac\n"
                         "exit 0\n");
  // The script needs the execute permission, since its path is given to the client as the
  // extraction command.
  fs::permissions(tool, fs::perms::owner_all);
  KorvaneTest::writeFile(host + "techtrees_custom/liar.7z", "not really");
  KorvaneTest::writeFile(client + "techtrees/liar/old.xml", "old");
  startServer();
  startClient(tool);
  thread->queueTechtreeDownload({"liar", ""});
  Event event;
  ASSERT_TRUE(recorder.waitFor(Kind::Techtree, "liar", event));
  EXPECT_EQ(event.result, FTPClientResult(Result::Fail, "failed to extract archive!"));
  EXPECT_EQ(tree(client + "techtrees/liar"), (std::vector<std::string>{"old.xml"}));
}

TEST_F(FtpClientTest, EqualRequestsAreQueuedOnceUntilServed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(host + "maps_custom/twice.kvq", "m");
  startServer();
  // Made but not started, so that both equal requests are in the queue together before the first
  // is served.
  makeClient();
  thread->queueMapDownload({"twice", ""});
  thread->queueMapDownload({"twice", ""});
  thread->queueMapDownload({"then", ""});
  thread->start();
  Event event;
  // "then" was queued last, so its event means that everything before it is done and the count of
  // "twice" is final.
  ASSERT_TRUE(recorder.waitFor(Kind::Map, "then", event));
  EXPECT_EQ(recorder.count(Kind::Map, "twice"), 1);
  thread->queueMapDownload({"twice", ""});
  thread->queueMapDownload({"last", ""});
  // Waiting for "twice" itself would find its first event again and return too early, so a later
  // request marks the end.
  ASSERT_TRUE(recorder.waitFor(Kind::Map, "last", event));
  EXPECT_EQ(recorder.count(Kind::Map, "twice"), 2);
}

// A host that stops sending frees the download thread after the low-speed time, not the whole
// transfer timeout, and leaves no file.
TEST_F(FtpClientTest, ATransferBelowTheLowSpeedEndsAsFailed) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HttpServer http;
  const long kept = FTPClientThread::lowSpeedSeconds;
  // Lowered before the client starts and put back before the first ASSERT, so neither this
  // transfer nor a later test meets the wrong value.
  FTPClientThread::lowSpeedSeconds = 2;
  startClient();
  thread->queueMapDownload({"dripping", http.url("/stall")});
  Event event;
  // The server holds the connection open until it is destroyed, so an end within 20 seconds can
  // only come from the client.
  const bool ended = recorder.waitFor(Kind::Map, "dripping", event, 20);
  FTPClientThread::lowSpeedSeconds = kept;
  ASSERT_TRUE(ended);
  EXPECT_EQ(event.result.first, Result::Fail) << event.result.second;
  EXPECT_FALSE(exists(client + "maps/dripping"));
}

TEST_F(FtpClientTest, QuitEndsAStalledTransferAndRemovesWhatItMade) {
  KORVANE_REQUIRE_OWN_NETWORK();
  HttpServer http;
  // The client must now make this folder for the tileset itself, which lets the second case check
  // that it takes it away again.
  fs::remove_all(client + "tilesets");
  struct Case {
    Kind kind;
    std::string partialFile, madeFolder;
  };
  // A tileset is first tried as an archive, so the file to watch for has the archive extension. A
  // map has its own name and its folder was there before, so no made folder is checked.
  const Case cases[] = {
      {Kind::Map, client + "maps/stalled", ""},
      {Kind::Tileset, client + "tilesets/stalled.7z", client + "tilesets"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.partialFile);
    startClient();
    if (c.kind == Kind::Map)
      thread->queueMapDownload({"stalled", http.url("/stall")});
    else
      thread->queueTilesetDownload({"stalled", http.url("/stall")});
    // Waits up to 300 times 20 ms, 6 seconds, for the partial file. Quitting before it exists
    // would test a request that had not begun.
    for (int i = 0; i < 300 && !exists(c.partialFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(c.partialFile));
    const Clock::time_point quitAt = Clock::now();
    thread->signalQuit();
    Event event;
    ASSERT_TRUE(recorder.waitFor(c.kind, "stalled", event, 5));
    EXPECT_LT(Clock::now() - quitAt, std::chrono::seconds(2));
    EXPECT_NE(event.result.first, Result::Success);
    EXPECT_FALSE(exists(c.partialFile));
    if (!c.madeFolder.empty()) {
      EXPECT_FALSE(exists(c.madeFolder));
    }
    EXPECT_TRUE(thread->shutdownAndWait());
    // The next round makes a new client, since this one has been told to quit.
    thread.reset();
  }
}

TEST_F(FtpClientTest, ListingsLoseTheirLineEndsAndProgressNeedsACallback) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(host + "tilesets_custom/reeds/a.xml", "a");
  KorvaneTest::writeFile(host + "tilesets_custom/reeds/b.xml", "b");
  HttpServer http;
  http.listing = "a.xml\r\nb.xml\r\n";
  startServer();
  startClient();
  const std::string password = FTPServerThread::getAccountPassword();
  // The empty source goes to the file service and the other to the web server; both must give the
  // same names, although the second listing has carriage returns.
  for (const std::string &source : {std::string(), http.url("/listing")}) {
    SCOPED_TRACE(source);
    std::vector<std::string> names;
    const FTPClientResult result =
        thread->getFileFromServer(Kind::Tileset, {"reeds", source}, "reeds/", client + "reeds.tmp",
                                  "tilesets_custom", password, &names);
    EXPECT_EQ(result, FTPClientResult(Result::Success, ""));
    // The order of a listing is the server's affair, so only the set of names is compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.xml"}));
  }
  // The listing file stays for the caller, here as the web server sent it.
  EXPECT_EQ(KorvaneTest::readFile(client + "reeds.tmp"), http.listing);
  const std::size_t progressWithCallback = recorder.all().size();
  EXPECT_GT(progressWithCallback, 0u);

  thread->setCallBackObject(nullptr);
  const FTPClientResult again = thread->getFileFromServer(
      Kind::Tileset, {"reeds", ""}, "reeds/a.xml", client + "a.xml", "tilesets_custom", password);
  EXPECT_EQ(again, FTPClientResult(Result::Success, ""));
  EXPECT_EQ(KorvaneTest::readFile(client + "a.xml"), "a");
  // The transfer worked without a callback, and the recorder, now detached, heard nothing of it.
  EXPECT_EQ(recorder.all().size(), progressWithCallback);
}

TEST_F(FtpClientTest, DetachingWaitsForTheEventInDelivery) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startClient(shippedSetting("FileArchiveExtractCommand"), refusedPort);
  recorder.blockOnMap = true;
  thread->queueMapDownload({"any", ""});
  // Waits at most 10 seconds for the download thread to be inside the callback. The refused port
  // brings that about quickly and without a server.
  for (int i = 0; i < 1000 && !recorder.inDelivery; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(recorder.inDelivery);
  thread->setCallBackObject(nullptr);
  // The recorder sets this flag only after its pause of 300 ms. If the detaching call had returned
  // during the pause, the flag would still be false, and an owner could destroy its callback while
  // it was in use.
  EXPECT_TRUE(recorder.delivered);
}

TEST_F(FtpClientTest, TheFailureLineNamesCodeTextFolderAndFlagsButNoPassword) {
  KORVANE_REQUIRE_OWN_NETWORK();
  fs::create_directories(host + "tilesets_custom/reeds");
  startServer();
  startClient();
  const std::string password = FTPServerThread::getAccountPassword();
  // The transfer is called directly on this thread, so its prints fall between the start and the
  // end of the capture.
  testing::internal::CaptureStdout();
  const FTPClientResult result =
      thread->getFileFromServer(Kind::Tileset, {"reeds", ""}, "reeds/none.xml",
                                client + "new/deeper/none.xml", "tilesets_custom", password);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result.first, Result::Fail);
  EXPECT_NE(printed.find("code 78 [" + result.second + "] folder [" + client +
                         "new/deeper/] isValidXfer 0 pathCreated 1"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find(password), std::string::npos);
  // The folders the transfer made went with it.
  EXPECT_FALSE(exists(client + "new"));
}

TEST(FtpListingTest, NamesAreReadPerLineAndOnlyPlainNamesPass) {
  // Covers the cases in one text: both line ends, an empty line, a carriage return inside a name,
  // a line longer than one read, and a last line without an end.
  const std::string bytes = "a.xml\r\nmodels\n\r\nx\ry\n" + std::string(4100, 'n') + "\nlast";
  // The cast is needed because fmemopen() takes a writable buffer; opened for reading, the stream
  // does not change it. The string must live until the file is closed.
  FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  std::vector<std::string> names;
  readDirectoryListing(file, names);
  std::fclose(file);
  // The long line comes back in pieces: 4100 characters are one full read and 5 left over, so the
  // test holds for a read size of 4095. The empty line stays as an empty name, for
  // isPlainRemoteName() to turn down later.
  EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "models", "", "xy",
                                             std::string(ftpListingReadChars, 'n'),
                                             std::string(5, 'n'), "last"}));
  for (const char *name : {"", ".", "..", "../x", "a/b", "a\\b"})
    EXPECT_FALSE(isPlainRemoteName(name)) << name;
  // The length is given because the literal would otherwise end at its zero byte and become the
  // plain name "a".
  EXPECT_FALSE(isPlainRemoteName(std::string("a\0b", 3)));
  for (const char *name : {"a.xml", "...", "..x", ".hidden"})
    EXPECT_TRUE(isPlainRemoteName(name)) << name;
  // The slash stays, since it separates folders in the path; the space, "%", "#" and "?" turn into
  // %20, %25, %23 and %3F.
  EXPECT_EQ(escapeFtpUrlPath("reeds/a b%#?.xml"), "reeds/a%20b%25%23%3F.xml");
}

}  // namespace
