/*
 * Ignores SIGPIPE for as long as a SocketManager lives, so writing to a socket whose peer has
 * closed fails with an error instead of ending the process.
 */
#include "platform/posix/socket_manager.h"

#include <cstdio>

#include "platform/sdl/runtime_flags.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

SocketManager::SocketManager() {
  if (RuntimeFlags::verbose) std::printf("SocketManager calling WSAStartup...\n");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The previous action counts as saved only if this call succeeds; otherwise the destructor
  // leaves the signal alone.
  restorePipeAction = sigaction(SIGPIPE, &ignore, &previousPipeAction) == 0;
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Winsock initialized.\n");
  }
}

SocketManager::~SocketManager() {
  if (RuntimeFlags::verbose) std::printf("SocketManager calling WSACleanup...\n");
  if (restorePipeAction) sigaction(SIGPIPE, &previousPipeAction, nullptr);
  if (SystemFlags::isEnabled(SystemFlags::debugNetwork)) {
    SystemFlags::handleDebug(SystemFlags::debugNetwork, "Winsock cleanup complete.\n");
  }
}

}  // namespace Platform
}  // namespace Shared
