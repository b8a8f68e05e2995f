#include "main/headless_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace Vrell {
namespace Game {

namespace {
// One read takes at most this much; a longer burst is taken over the following frames.
constexpr size_t readChunkBytes = 1024;
// A console line longer than this is no command: it is dropped rather than held without bound.
constexpr size_t maxPendingBytes = 64 * 1024;
}  // namespace

HeadlessConsole::HeadlessConsole(int fileDescriptor)
    : fileDescriptor(fileDescriptor), open(fileDescriptor >= 0) {}

bool HeadlessConsole::fill() {
  if (!open) return false;
  pollfd request{fileDescriptor, POLLIN, 0};
  const int ready = poll(&request, 1, 0);
  if (ready < 0) {
    if (errno != EINTR) open = false;
    return false;
  }
  if (ready == 0) return false;
  if ((request.revents & (POLLIN | POLLHUP)) == 0) {
    open = false;  // POLLERR or POLLNVAL: nothing will ever come
    return false;
  }
  char buffer[readChunkBytes];
  const ssize_t count = read(fileDescriptor, buffer, sizeof(buffer));
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN) open = false;
    return false;
  }
  if (count == 0) {
    open = false;
    return false;
  }
  pending.append(buffer, static_cast<size_t>(count));
  if (pending.size() > maxPendingBytes && pending.find('\n') == std::string::npos) {
    pending.clear();
  }
  return true;
}

void HeadlessConsole::flush() {
  while (fill()) {
  }
  pending.clear();
}

bool HeadlessConsole::readLine(std::string &line) {
  std::size_t end = pending.find('\n');
  if (end == std::string::npos) {
    fill();
    end = pending.find('\n');
    if (end == std::string::npos) return false;
  }
  line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return true;
}

}  // namespace Game
}  // namespace Vrell
