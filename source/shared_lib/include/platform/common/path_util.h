// Path texts taken apart and normalised without touching the file system. Both '/' and '\'
// count as separators.
#pragma once

#include <string>

namespace Shared {
namespace PlatformCommon {

// The text after the last separator; the whole path when there is none.
std::string getFileNameFromPath(const std::string &path);
// The text up to and including the last separator; "" when there is none.
std::string getDirectoryFromPath(const std::string &path);

// Folds "." and ".." segments in place. Only whole segments count: "data/file..txt" stays as it
// is. A path that begins with ".." keeps all its ".." segments, since nothing above its start is
// known; a "." or ".." right after a leading separator is left alone in the same way.
void collapseDotSegments(std::string &path);

}  // namespace PlatformCommon
}  // namespace Shared
