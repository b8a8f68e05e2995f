// Network tests run inside a network namespace of their own program, so that their ports never
// meet another test's, a real service's or a parallel ctest run's, and a crashed test leaves
// nothing behind. A program opts in by linking network_program.cpp; its main enters the
// namespace before any thread exists.
#pragma once

#include <string>

namespace KorvaneTest {

// Enters a fresh network namespace with loopback up: unshare(CLONE_NEWNET) as root, else a user
// namespace that maps the caller to root as well (what `unshare -rn` does). A process that
// already has threads (the thread sanitizer's runtime) cannot enter a user namespace; it then
// runs itself again under `unshare -rn`. Returns false, with the reason, when no way worked.
bool enterOwnNetworkNamespace(std::string &whyNot);

// Whether this program runs in a namespace of its own; a test that opens sockets skips otherwise.
bool inOwnNetworkNamespace();
const std::string &ownNetworkNamespaceFailure();

}  // namespace KorvaneTest

// First line of every test that opens a socket.
#define KORVANE_REQUIRE_OWN_NETWORK()                            \
  do {                                                           \
    if (!KorvaneTest::inOwnNetworkNamespace())                   \
      GTEST_SKIP() << "no network namespace of its own: "        \
                   << KorvaneTest::ownNetworkNamespaceFailure(); \
  } while (false)
