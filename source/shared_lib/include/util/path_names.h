// Path and file names taken apart as texts, without touching the file system. Both '/' and '\'
// count as separators.
#pragma once

#include <cstddef>
#include <string>

namespace Shared {
namespace Util {

// The name of the last folder or file; trailing separators are ignored. A path without any
// separator raises korvane_runtime_error.
std::string getLastPathComponent(const std::string &path);
// The path without its last component (and the separator before it); the whole path when it
// has no separator.
std::string removeLastPathComponent(const std::string &path);
// The text before the last '.'; a dot in a folder name counts too.
std::string removeExtension(const std::string &name);
// The text after the last '.'; empty when there is none.
std::string getFileExtension(const std::string &name);
// The text up to the first occurrence of the marker; the whole text when it does not occur.
std::string cutBeforeMarker(const std::string &text, const std::string &marker);
// True when name is one path segment: no '/', '\' or NUL. Content names that peers and hosts
// send become parts of file paths, and such a name must not reach another folder.
bool isPlainFileName(const std::string &name);
// A plain file name that is neither empty nor "." and holds no "..": a content folder's name,
// which must neither name the folder above nor the content root itself.
bool isPlainFolderName(const std::string &name);
std::string replaceChar(const std::string &text, char character, char replacement);
// Copies at most size - 1 characters and always terminates the buffer.
void copyToBuffer(char *buffer, std::size_t size, const std::string &text);

}  // namespace Util
}  // namespace Shared
