// Whether two builds may play together, from their version texts (a game version, optionally
// followed by "-" and build details). Every peer must decide alike, so the rule is fixed.
#pragma once

#include <string>

namespace Shared {
namespace Util {

// Builds of the same major and minor version from 3.7 on meet across patch versions (3.7.0
// excepted); development and pre-release suffixes are cut first; otherwise the first three
// parts must be equal texts. Never throws.
bool checkVersionComptability(const std::string &clientVersionString,
                              const std::string &serverVersionString);

}  // namespace Util
}  // namespace Shared
