/*
 * Gives a test a second network namespace, linked to the current one by a veth pair. A forked
 * child enters the new namespace and then only waits, which keeps it in existence; the constructor
 * sets up both ends with ip commands, and run and spawn enter it by the child's pid. Setup stops
 * at the first problem and leaves the reason in failure. Closing the control pipe lets the child
 * end, and the destructor then reaps it.
 */
#include "support/child_network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace KorvaneTest {

// Appends stdout and stderr to output without clearing it. The result is the exit code, or -1 if
// the shell could not be started or didn't exit normally.
int runCommand(const std::string &command, std::string *output) {
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output != nullptr) output->append(buffer, got);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildNetworkNamespace::ChildNetworkNamespace(const std::string &hostAddress,
                                             const std::string &childAddress,
                                             const std::string &hostLink,
                                             const std::string &childLink)
    : hostLinkName(hostLink) {
  int readyPipe[2];
  int control[2];
  if (pipe2(readyPipe, O_CLOEXEC) != 0) {
    failure = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  if (pipe2(control, O_CLOEXEC) != 0) {
    failure = std::string("pipe: ") + std::strerror(errno);
    close(readyPipe[0]);
    close(readyPipe[1]);
    return;
  }
  childPid = fork();
  if (childPid == 0) {
    // Only system calls here: the child of a test program must not run its code.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(readyPipe[0]);
    // Without this the child would hold a writing end of its own pipe, and the read below would
    // never see the end of file.
    close(control[1]);
    const char entered = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    const int whyNot = errno;
    if (write(readyPipe[1], &entered, 1) != 1 ||
        (entered == 0 && write(readyPipe[1], &whyNot, sizeof whyNot) != sizeof whyNot)) {
      _exit(1);
    }
    close(readyPipe[1]);
    char ignored;
    // Blocks until the parent closes its end or dies, so the namespace lasts as long as the parent
    // wants it.
    while (read(control[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  // With the parent's copy closed, a child that dies early makes the read below return 0 instead
  // of blocking.
  close(readyPipe[1]);
  close(control[0]);
  controlPipe = control[1];
  if (childPid < 0) {
    failure = std::string("fork: ") + std::strerror(errno);
    close(readyPipe[0]);
    return;
  }
  char entered = 0;
  int whyNot = 0;
  const bool heard = read(readyPipe[0], &entered, 1) == 1;
  if (heard && entered == 0 && read(readyPipe[0], &whyNot, sizeof whyNot) != sizeof whyNot) {
    whyNot = 0;
  }
  close(readyPipe[0]);
  if (!heard || entered == 0) {
    failure = std::string("unshare(CLONE_NEWNET) in the child: ") + std::strerror(whyNot);
    return;
  }
  const std::string pidText = std::to_string(childPid);
  // The order matters: the pair must exist before one end can be moved to the child, and the moved
  // end can then be configured only from inside.
  const std::string steps[] = {
      "ip link add " + hostLink + " type veth peer name " + childLink,
      "ip link set " + childLink + " netns " + pidText,
      "ip addr add " + hostAddress + " dev " + hostLink,
      "ip link set " + hostLink + " up",
  };
  std::string output;
  for (const std::string &step : steps) {
    if (runCommand(step, &output) != 0) {
      failure = step + ": " + output;
      return;
    }
  }
  const std::string inside = "ip link set lo up && ip addr add " + childAddress + " dev " +
                             childLink + " && ip link set " + childLink + " up";
  if (run(inside, &output) != 0) failure = inside + ": " + output;
}

ChildNetworkNamespace::~ChildNetworkNamespace() {
  if (controlPipe >= 0) close(controlPipe);
  if (childPid > 0) {
    int status = 0;
    waitpid(childPid, &status, 0);
  }
  // The pair goes with the child's namespace; this only hurries it.
  runCommand("ip link del " + hostLinkName);
}

// The command is put between single quotes for the inner shell, so it must not contain any itself.
int ChildNetworkNamespace::run(const std::string &command, std::string *output) const {
  if (childPid <= 0) return -1;
  return runCommand("nsenter -t " + std::to_string(childPid) + " -n sh -c '" + command + "'",
                    output);
}

pid_t ChildNetworkNamespace::spawn(const std::function<int()> &body) const {
  if (childPid <= 0) return -1;
  const std::string path = "/proc/" + std::to_string(childPid) + "/ns/net";
  // The caller gets the worker's pid and must wait for it. The worker ends with the body's result,
  // with 124 if the body throws, or with 126 if it can't enter the namespace.
  const pid_t worker = fork();
  if (worker != 0) return worker;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(126);
  close(ns);
  int status = 125;
  try {
    status = body();
  } catch (...) {
    status = 124;
  }
  // _exit doesn't flush stdio buffers, so the body's output would be lost without this.
  std::fflush(nullptr);
  _exit(status);
}

// Polls every 5 ms, at least once even with a timeout of 0. On timeout the process is killed and
// then reaped, so that no zombie remains; the result is -1, as it is for a death by signal.
int waitForProcess(pid_t pid, int timeoutMillis) {
  if (pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace KorvaneTest
