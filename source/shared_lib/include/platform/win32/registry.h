// The local-machine registry of the Windows-shaped layer. This platform has no registry: every
// value reads as missing.
#pragma once

#include <string>

namespace Shared {
namespace Platform {

// The string value valueName under keyPath, or "" when the key or value is missing.
std::string readRegistryString(const std::string &keyPath, const std::string &valueName);

}  // namespace Platform
}  // namespace Shared
