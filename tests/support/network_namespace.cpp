#include "support/network_namespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace KorvaneTest {
namespace {

bool entered = false;
std::string failure = "not asked for";

// Marks the run of a program that started itself again under `unshare -rn`.
constexpr const char *reexecMarker = "KORVANE_TEST_OWN_NETWORK";
// Marks a copy of a test program that a test started inside a namespace it made for it (a second
// machine of a LAN): the copy stays there, or the link to the test would be gone.
constexpr const char *givenMarker = "KORVANE_TEST_GIVEN_NETWORK";

std::string errnoText(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool writeProcFile(const char *path, const std::string &text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

bool bringLoopbackUp(std::string &whyNot) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    whyNot = errnoText("socket");
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (ok) {
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  if (!ok) whyNot = errnoText("loopback up");
  close(fd);
  return ok;
}

bool unshareAsUser(std::string &whyNot) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    whyNot = errnoText("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    return false;
  }
  // Root inside, so that the tests can run `ip` to add links of their own.
  if (!writeProcFile("/proc/self/setgroups", "deny") ||
      !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    whyNot = errnoText("user namespace map");
    return false;
  }
  return true;
}

// Only returns when the program could not be run again.
void runAgainUnderUnshare() {
  std::string cmdline;
  {
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) cmdline.append(buffer, got);
    close(fd);
  }
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return;
  self.resize(length);
  std::vector<char *> args{const_cast<char *>("unshare"), const_cast<char *>("-rn"),
                           const_cast<char *>("--"), self.data()};
  // The first word is the program's own name, replaced by its full path above.
  size_t at = cmdline.find('\0');
  while (at != std::string::npos && at + 1 < cmdline.size()) {
    args.push_back(cmdline.data() + at + 1);
    at = cmdline.find('\0', at + 1);
  }
  args.push_back(nullptr);
  setenv(reexecMarker, "1", 1);
  execvp("unshare", args.data());
  unsetenv(reexecMarker);
}

}  // namespace

namespace {
bool enter(std::string &whyNot) {
  if (std::getenv(givenMarker) != nullptr) {
    unsetenv(givenMarker);
    return bringLoopbackUp(whyNot);
  }
  if (std::getenv(reexecMarker) != nullptr) {
    unsetenv(reexecMarker);  // children of the tests start as any program would
    return bringLoopbackUp(whyNot);
  }
  std::string asRoot;
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNET) == 0) return bringLoopbackUp(whyNot);
    // A root without the right to make namespaces (a container's) may still make a user
    // namespace of its own.
    asRoot = errnoText("unshare(CLONE_NEWNET)") + ", then ";
  }
  if (!unshareAsUser(whyNot)) {
    const int error = errno;
    whyNot = asRoot + whyNot;
    if (error == EINVAL && asRoot.empty()) runAgainUnderUnshare();
    return false;
  }
  return bringLoopbackUp(whyNot);
}
}  // namespace

bool enterOwnNetworkNamespace(std::string &whyNot) {
  entered = enter(whyNot);
  failure = entered ? std::string() : whyNot;
  return entered;
}

bool inOwnNetworkNamespace() {
  return entered;
}

const std::string &ownNetworkNamespaceFailure() {
  return failure;
}

}  // namespace KorvaneTest
