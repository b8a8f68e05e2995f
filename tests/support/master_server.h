// The project's master server (tools/master_server) as a child process of the test, for tests of
// publishing, the server list and the catalogue. It inherits the test's network namespace, so the
// test program must be one of the network test programs (network_namespace.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace KorvaneTest {

class MasterServer {
 public:
  // Starts the server on loopback, any free port, serving the files under root; options are
  // more of its command-line options ("--publish-reply=refused", "--delay=2"). Throws
  // std::runtime_error when it does not report its port in time.
  explicit MasterServer(const std::string &root, const std::vector<std::string> &options = {});
  // Ends the server by its process id and waits for it.
  ~MasterServer();
  MasterServer(const MasterServer &) = delete;
  MasterServer &operator=(const MasterServer &) = delete;

  int port() const { return listeningPort; }
  // What the setting Masterserver holds for it: "http://127.0.0.1:<port>/".
  std::string baseUrl() const;
  // The file that the server logs each request line to.
  const std::string &logPath() const { return requestLog; }

 private:
  void stop();

  pid_t pid = -1;
  int listeningPort = 0;
  std::string requestLog;
};

// The request targets that the server logged to logPath, in order.
std::vector<std::string> requestTargets(const std::string &logPath);
// How many of those requests were for target.
std::size_t requestsFor(const std::string &logPath, const std::string &target);

}  // namespace KorvaneTest
