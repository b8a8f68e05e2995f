// A second network namespace for the tests that need a link besides loopback: a child process
// that entered a namespace of its own (unshare(CLONE_NEWNET)), joined to the test's namespace by
// a veth pair whose peer end was moved in by the child's PID. Never a named namespace
// (`ip netns add`): those outlive a crashed test and collide between parallel test programs,
// while the child's namespace goes with the child, which dies with the test.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace KorvaneTest {

// Runs a shell command in the calling process's namespaces; its exit status (-1 when it could
// not run), with standard output and error appended to output when given.
int runCommand(const std::string &command, std::string *output = nullptr);

class ChildNetworkNamespace {
 public:
  // Addresses in prefix form ("198.18.1.20/24"): hostAddress on hostLink in the test's own
  // namespace, childAddress on childLink in the child's, both links up, the child's loopback up.
  ChildNetworkNamespace(const std::string &hostAddress, const std::string &childAddress,
                        const std::string &hostLink = "kva", const std::string &childLink = "kvb");
  ~ChildNetworkNamespace();
  ChildNetworkNamespace(const ChildNetworkNamespace &) = delete;
  ChildNetworkNamespace &operator=(const ChildNetworkNamespace &) = delete;

  bool ready() const { return failure.empty(); }
  // Why the namespace or its link could not be made; empty when ready.
  const std::string &whyNot() const { return failure; }
  pid_t pid() const { return childPid; }

  // A shell command run inside the child's namespace (nsenter), as runCommand.
  int run(const std::string &command, std::string *output = nullptr) const;
  // Runs the body in a new process that joined the child's namespace; its exit status becomes
  // the process's. Returns the process's id, or -1.
  pid_t spawn(const std::function<int()> &body) const;

 private:
  pid_t childPid = -1;
  int controlPipe = -1;  // the child lives until this closes
  std::string hostLinkName;
  std::string failure;
};

// The exit status of a spawned process, waited for up to timeoutMillis (then it is killed and
// -1 returned).
int waitForProcess(pid_t pid, int timeoutMillis);

}  // namespace KorvaneTest

// First line of a test that needs a second namespace, after KORVANE_REQUIRE_OWN_NETWORK().
#define KORVANE_REQUIRE_CHILD_NETWORK(child)                       \
  do {                                                             \
    if (!(child).ready()) {                                        \
      GTEST_SKIP() << "no second namespace: " << (child).whyNot(); \
    }                                                              \
  } while (false)
