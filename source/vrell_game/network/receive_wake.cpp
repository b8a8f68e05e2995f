/*
 * Sleeps in poll on the caller's handle and an event counter together, so that signal, which adds
 * to the counter, ends a wait from another thread.
 */
#include "network/receive_wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

ReceiveWake::ReceiveWake() : eventHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (eventHandle < 0) {
    throw Shared::Platform::korvane_runtime_error(std::string("Cannot create a wake-up event: ") +
                                                  std::strerror(errno));
  }
}

ReceiveWake::~ReceiveWake() {
  ::close(eventHandle);
}

void ReceiveWake::signal() {
  const uint64_t one = 1;
  // A full counter already wakes every wait; nothing is lost when the write fails.
  [[maybe_unused]] const ssize_t written = ::write(eventHandle, &one, sizeof(one));
}

bool ReceiveWake::waitReadable(int handle, int waitMilliseconds) {
  pollfd entries[2] = {{eventHandle, POLLIN, 0}, {handle, POLLIN, 0}};
  // A negative handle leaves only the counter in the poll.
  const nfds_t count = handle >= 0 ? 2 : 1;
  int result;
  do {
    result = ::poll(entries, count, waitMilliseconds);
  } while (result < 0 && errno == EINTR);
  if (result <= 0) return false;
  if ((entries[0].revents & POLLIN) != 0) {
    // The read sets the counter back to zero, so several signals before one wait wake it just
    // once; left unread, it would end every later wait at once.
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = ::read(eventHandle, &value, sizeof(value));
  }
  return count == 2 && (entries[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace Game
}  // namespace Vrell
