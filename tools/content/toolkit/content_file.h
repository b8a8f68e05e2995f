// Where the toolkit's writers put their bytes: a file whose folders are made first.
#pragma once

#include <string>

namespace KorvaneContent {

// Creates the folders above path.
void createParentFolders(const std::string &path);

// Writes bytes to path, replacing the file; the folders above it are made first. Raises
// korvane_runtime_error naming the path when the file cannot be written whole.
void writeContentFile(const std::string &path, const std::string &bytes);

}  // namespace KorvaneContent
