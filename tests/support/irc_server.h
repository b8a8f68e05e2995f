// The other ends of the chat thread's connection in the tests, on 127.0.0.1 port 6667 (the chat
// thread's fixed port) inside the test program's own network namespace: a real packaged IRC
// server, a raw line client of the test on it, a recording callback in the owner's place and a
// started chat thread that the test ends.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/ircclient.h"
#include "support/test_support.h"

namespace KorvaneTest {

constexpr unsigned short ircTestPort = 6667;
// Generous for a loaded machine: only a failing test waits that long.
constexpr int ircWaitMillis = 30000;

inline bool eventually(const std::function<bool()> &condition, int millis = ircWaitMillis) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline sockaddr_in ircTestAddress() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ircTestPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// One end of a line-based connection: lines out with CRLF, lines in kept in arrival order.
class IrcLineEnd {
 public:
  ~IrcLineEnd() {
    if (fd >= 0) close(fd);
  }
  void sendLine(const std::string &line) {
    const std::string wire = line + "\r\n";
    ASSERT_EQ(send(fd, wire.data(), wire.size(), MSG_NOSIGNAL), static_cast<ssize_t>(wire.size()))
        << line;
  }
  // The first line received from index `from` on that holds `text`; empty when none came in
  // time. A server's PING is answered on the way.
  std::string waitFor(const std::string &text, std::size_t from = 0, int millis = ircWaitMillis) {
    std::string found;
    eventually(
        [&] {
          readAvailable(10);
          for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
              found = lines[i];
              return true;
            }
          }
          return false;
        },
        millis);
    return found;
  }
  // Reads for the given time and counts the lines from index `from` on that hold `text`.
  int countAfterQuiet(const std::string &text, std::size_t from, int millis) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end) readAvailable(20);
    return count(text, from);
  }
  int count(const std::string &text, std::size_t from = 0) const {
    return static_cast<int>(std::count_if(
        lines.begin() + std::min(from, lines.size()), lines.end(),
        [&](const std::string &line) { return line.find(text) != std::string::npos; }));
  }
  std::size_t mark() {
    readAvailable(0);
    return lines.size();
  }
  bool closedByPeer() {
    readAvailable(10);
    return peerClosed;
  }
  void closeNow() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  const std::vector<std::string> &received() const { return lines; }

 protected:
  void readAvailable(int millis) {
    if (fd < 0) return;
    pollfd waiting{fd, POLLIN, 0};
    while (poll(&waiting, 1, millis) > 0) {
      char buffer[4096];
      const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        peerClosed = true;
        return;
      }
      pending.append(buffer, got);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("PING ", 0) == 0) sendLine("PONG " + line.substr(5));
        lines.push_back(std::move(line));
      }
      millis = 0;
    }
  }

  int fd = -1;
  std::string pending;
  std::vector<std::string> lines;
  bool peerClosed = false;
};

// The test's own user on the real server.
class IrcPeer : public IrcLineEnd {
 public:
  explicit IrcPeer(const std::string &nick) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = ircTestAddress();
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "no IRC server on 127.0.0.1:" << ircTestPort;
      return;
    }
    sendLine("NICK " + nick);
    sendLine("USER " + nick + " 0 * :" + nick);
    registered = !waitFor(" 001 ").empty();
  }
  bool registered = false;
};

// A real IRC server on 127.0.0.1:6667 with a configuration written into the test's folder:
// ngircd as real root, which drops to "nobody" itself; inspircd otherwise (in a user namespace
// ngircd cannot drop and refuses to start; inspircd may stay root there). Ended by its process id.
class RealIrcServer {
 public:
  RealIrcServer();
  ~RealIrcServer();
  RealIrcServer(const RealIrcServer &) = delete;
  RealIrcServer &operator=(const RealIrcServer &) = delete;
  std::string log() const { return readFile(logPath); }
  bool ready = false;

 private:
  pid_t pid = -1;
  std::string logPath;
};

struct RecordedIrcEvent {
  Shared::PlatformCommon::IRCEventType type;
  std::string origin;
  std::vector<std::string> params;
};

// The server browser's place: keeps every event the thread reports.
class RecordingIrcCallback : public Shared::PlatformCommon::IRCCallbackInterface {
 public:
  void IRCClient_CallbackEvent(Shared::PlatformCommon::IRCEventType evt, const char *origin,
                               const char **params, unsigned int count) override {
    RecordedIrcEvent event{evt, origin != nullptr ? origin : "", {}};
    for (unsigned int i = 0; i < count; ++i) event.params.push_back(params[i]);
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
  }
  std::vector<RecordedIrcEvent> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  int countOf(Shared::PlatformCommon::IRCEventType type) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count_if(
        events.begin(), events.end(), [&](const RecordedIrcEvent &e) { return e.type == type; }));
  }

 private:
  std::mutex mutex;
  std::vector<RecordedIrcEvent> events;
};

// A started chat thread. Once its loop runs it deletes itself when it ends; the test only asks it
// to quit and waits until it is gone, so that its callback object may go after it.
class RunningChatThread {
 public:
  RunningChatThread(const std::vector<std::string> &argv,
                    Shared::PlatformCommon::IRCCallbackInterface *callback)
      : thread(new Shared::PlatformCommon::IRCThread(argv, callback)) {
    thread->start();
  }
  ~RunningChatThread() {
    if (thread == nullptr || gone()) return;
    thread->signalQuit();
    EXPECT_TRUE(eventually([&] { return gone(); })) << "the chat thread did not end";
  }
  bool gone() const { return Shared::PlatformCommon::BaseThread::isThreadDeleted(thread); }
  Shared::PlatformCommon::IRCThread *operator->() const { return thread; }
  Shared::PlatformCommon::IRCThread *get() const { return thread; }
  // For a thread that is known to be gone.
  void forget() { thread = nullptr; }

 private:
  Shared::PlatformCommon::IRCThread *thread;
};

}  // namespace KorvaneTest
