// Listing folders by wildcard pattern. A pattern is a folder part, taken literally, followed by
// a name part with the wildcards '*' and '?' (and '[...]' sets): "data/lang/*.lng". Names
// beginning with '.' match only a name part that begins with '.' itself. Results come in
// ascending byte order whatever the locale, so every peer lists the same content the same way.
// A missing or unreadable folder lists as empty.
#pragma once

#include <string>
#include <vector>

namespace Shared {
namespace PlatformCommon {

// The bare names matching pattern, without ".", ".." and ".svn". A pattern ending in "*."
// lists every entry ('dir/*.' is 'dir/*'). cutExtension drops each name's text from its last
// '.'. Throws korvane_runtime_error "No files found in: <pattern>" when nothing matches and
// errorOnNotFound is set.
void findAll(const std::string &pattern, std::vector<std::string> &results,
             bool cutExtension = false, bool errorOnNotFound = true);

// The names of the sub-folders of path, sorted; each name once unless keepDuplicates.
void findDirs(const std::string &path, std::vector<std::string> &results,
              bool errorOnNotFound = false, bool keepDuplicates = false);
// The same over several folders, merged into one sorted list.
void findDirsInPathList(const std::vector<std::string> &paths, std::vector<std::string> &results,
                        bool errorOnNotFound = false, bool keepDuplicates = false);
// The names matching fileFilter ("*.xml") in each folder of paths, merged and sorted; with
// errorOnNotFound the first folder without a match ends the call with the findAll error.
void findAllInPathList(const std::vector<std::string> &paths, const std::string &fileFilter,
                       std::vector<std::string> &results, bool cutExtension = false,
                       bool errorOnNotFound = false, bool keepDuplicates = false);

// The full paths of everything below a folder pattern ("root/*", or "root/{,.}*", which means
// the same here), depth first: a folder's own entries, then each sub-folder's, so every folder
// comes before anything below it. Files are listed when filterFileExt is empty or ends their
// path; folders (each once) only with includeFolders. Symbolic links are listed as entries and
// never followed, so a link cannot lead the scan out of the tree or round a loop. seedList is
// the list the result starts from (the recursion passes its partial list).
std::vector<std::string> getFolderTreeContentsListRecursively(
    const std::string &path, const std::string &filterFileExt, bool includeFolders,
    const std::vector<std::string> *seedList = nullptr);

// The files of getFolderTreeContentsListRecursively without folders, less the links that name
// a folder: what a tree checksum counts, told apart by the folder entries' own types.
std::vector<std::string> getFolderTreeFilesRecursively(const std::string &path,
                                                       const std::string &filterFileExt);

}  // namespace PlatformCommon
}  // namespace Shared
