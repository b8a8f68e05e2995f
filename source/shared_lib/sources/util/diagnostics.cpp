#include "util/diagnostics.h"

#include <cstdio>

namespace Shared {
namespace Util {

void ScopeTimer::printKeptIfSlow(int64_t minMillis) const {
  if (!keeping || millis() < minMillis) return;
  for (const std::string &line : lines) std::printf("%s", line.c_str());
}

}  // namespace Util
}  // namespace Shared
