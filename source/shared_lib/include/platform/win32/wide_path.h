// The form in which a path reaches the operating system, and the wide texts of system dialogs.
// Paths inside the program are UTF-8 with '/'. On this platform the system's own path form is
// UTF-8 with '/' as well, so both path conversions take and give UTF-8 std::string: '\' becomes
// '/', doubled separators are folded and dot segments collapsed, exactly where the program opens
// or examines a file or takes a path back from the system.
#pragma once

#include <string>

namespace Shared {
namespace Platform {

std::string utf8PathToWide(const std::string &path);
// A path handed back by the system (environment values, folder listings), in the program's form.
std::string widePathToUtf8(const std::string &path);

// A new zero-terminated wide copy (UTF-32 code points in wchar_t here) that the caller releases
// with delete[]; a null text gives a new empty string. The narrow system text is UTF-8 on this
// platform; a byte that begins no well-formed sequence is taken as its Latin-1 character, as the
// single-byte code page of older texts would read it.
wchar_t *newWideStringFromAnsi(const char *text);

}  // namespace Platform
}  // namespace Shared
