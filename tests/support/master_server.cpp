/*
 * Runs the master server program as a child process and reads back its request log. The
 * constructor spawns it with standard output on a pipe and waits there, up to a deadline, for the
 * line naming the port; a failed start throws. Shutdown goes through stop(), from the destructor
 * and from a start that reported no port. The two free functions at the end need only the path of
 * the log file.
 */
#include "support/master_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

extern char **environ;

namespace KorvaneTest {
namespace {

// A busy machine under the sanitizers may take a while to start an interpreter.
constexpr int startTimeoutMs = 20000;
constexpr auto stopTimeout = std::chrono::seconds(10);

// Numbers the log files, so that several servers in one test program do not share a log.
std::atomic<int> serverCount{0};

}  // namespace

MasterServer::MasterServer(const std::string &root, const std::vector<std::string> &options)
    : requestLog(scratchDir() + "master_server_" + std::to_string(serverCount++) + ".log") {
  int output[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made onto standard output below
  // does not inherit the flag and stays open there.
  if (pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("master server: pipe: ") + std::strerror(errno));
  std::vector<std::string> words{KORVANE_MASTER_SERVER, "--port=0", "--root=" + root,
                                 "--log=" + requestLog};
  words.insert(words.end(), options.begin(), options.end());
  // These pointers lead into the strings of words, which must not change or go away before the
  // spawn.
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, a child that died early would never show as end of
  // file, and the loop below would wait out its whole deadline.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    pid = -1;
    throw std::runtime_error(std::string("master server: cannot start ") + KORVANE_MASTER_SERVER +
                             ": " + std::strerror(spawned));
  }

  // The server's first line is "listening <port>".
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(startTimeoutMs);
  // The line may come in pieces, and the deadline covers all of them together. Timeout, error and
  // end of file leave the loop alike; the port check below decides.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{output[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, got);
  }
  close(output[0]);
  const std::string prefix = "listening ";
  if (line.compare(0, prefix.size(), prefix) == 0)
    listeningPort = std::atoi(line.c_str() + prefix.size());
  if (listeningPort <= 0) {
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    stop();
    throw std::runtime_error("master server did not report its port: \"" + line + "\"");
  }
}

MasterServer::~MasterServer() {
  stop();
}

std::string MasterServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(listeningPort) + "/";
}

void MasterServer::stop() {
  // Makes a second call harmless, and keeps kill() from 0 or -1, which would signal a whole group
  // of processes.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + stopTimeout;
  // Zero means still running. After SIGKILL the blocking wait collects the child, so no zombie
  // stays.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

std::vector<std::string> requestTargets(const std::string &logPath) {
  std::ifstream in(logPath);
  std::vector<std::string> targets;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, method, target;
    // The third word is the target: "a GET /list" gives "/list". A shorter line gives an empty
    // target.
    fields >> address >> method >> target;
    targets.push_back(target);
  }
  return targets;
}

std::size_t requestsFor(const std::string &logPath, const std::string &target) {
  const std::vector<std::string> targets = requestTargets(logPath);
  return static_cast<std::size_t>(std::count(targets.begin(), targets.end(), target));
}

}  // namespace KorvaneTest
