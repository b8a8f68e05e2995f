/*
 * Answers every lookup with an empty string, whatever key path or value name is given.
 */
#include "platform/win32/registry.h"

namespace Shared {
namespace Platform {

std::string readRegistryString(const std::string &keyPath, const std::string &valueName) {
  (void)keyPath;
  (void)valueName;
  return std::string();
}

}  // namespace Platform
}  // namespace Shared
