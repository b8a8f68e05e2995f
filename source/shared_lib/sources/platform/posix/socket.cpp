#include "platform/posix/socket.h"

#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace Shared {
namespace Platform {

std::string Socket::getHostName() {
  // One byte more than the longest name, so that a cut name still ends with a NUL.
  char name[HOST_NAME_MAX + 2] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return "";
  return std::string(name, strnlen(name, sizeof(name)));
}

}  // namespace Platform
}  // namespace Shared
