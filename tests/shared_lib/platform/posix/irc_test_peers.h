// The chat thread's own tests' other ends besides the shared ones (support/irc_server.h): a
// scripted server that speaks the replies the test hands it, the thread's verbose prints and
// their capture, and the arguments of a thread on the test server.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/ircclient.h"
#include "support/irc_server.h"
#include "util/system_flags.h"

namespace KorvaneTest {

constexpr const char *ircTestChannel = "#korvane";

// A server of the test's making: accepts the chat thread's connection and sends what the test
// says, so that replies a real server gives only on its own terms come on demand.
class ScriptedIrcServer : public IrcLineEnd {
 public:
  ScriptedIrcServer() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = ircTestAddress();
    listening = bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                listen(listener, 4) == 0;
  }
  ~ScriptedIrcServer() { close(listener); }
  bool acceptClient(int millis = ircWaitMillis) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, millis) <= 0) return false;
    fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0;
  }
  // Accepts the client, takes its registration and welcomes it; the thread then asks to join.
  bool welcome(const std::string &nick) {
    if (!acceptClient() || waitFor("NICK " + nick).empty() || waitFor("USER ").empty()) {
      return false;
    }
    sendLine(":irc.scripted 001 " + nick + " :Welcome");
    return !waitFor(std::string("JOIN ") + ircTestChannel).empty();
  }
  void confirmJoin(const std::string &who) {
    sendLine(":" + who + "!user@host JOIN :" + ircTestChannel);
  }
  bool listening = false;

 private:
  int listener = -1;
};

// The thread's verbose prints on for a scope.
struct VerboseChat {
  VerboseChat() { Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = true; }
  ~VerboseChat() { Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false; }
};

// Standard output of the whole process while it lives, so that the thread's prints are seen;
// given back once, at the latest when the test leaves early.
class CapturedStdout {
 public:
  CapturedStdout() { testing::internal::CaptureStdout(); }
  ~CapturedStdout() {
    if (!taken) std::printf("%s", take().c_str());
  }
  std::string take() {
    taken = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken = false;
};

inline std::vector<std::string> ircTestArguments(const std::string &nick) {
  return {"127.0.0.1", nick, ircTestChannel, "kvuser", "identify secret"};
}

}  // namespace KorvaneTest
