// File access shared by the two XML engines.
#pragma once

#include <string>

namespace Shared {
namespace Xml {

// Writes the bytes to a new file beside the target and renames it over the target: the rename
// replaces the old file in one step, so a failure at any point leaves the old file whole.
// Raises "Can not open file: [<path>]" or "Can not write file: [<path>]".
void replaceFile(const std::string &path, const std::string &bytes);

}  // namespace Xml
}  // namespace Shared
