#include "util/multi_factory.h"

#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Util {

void throwUnknownClassIdentifier(const std::string &name) {
  throw Shared::Platform::korvane_runtime_error("Unknown class identifier: " + name);
}

}  // namespace Util
}  // namespace Shared
