// The form in which a path reaches the operating system. Paths inside the program are UTF-8 with
// '/'; on this platform a path stays UTF-8 with '/', but '\' becomes '/', doubled separators are
// folded and dot segments collapsed, exactly where the program opens or examines a file.
#pragma once

#include <string>

namespace Shared {
namespace Platform {

std::string utf8PathToWide(const std::string &path);

}  // namespace Platform
}  // namespace Shared
