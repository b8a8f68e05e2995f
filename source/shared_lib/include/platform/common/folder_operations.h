// Operations that change the file system: folders along a path, whole folder trees, single
// files, byte copies and text replacement in a file. Paths are UTF-8.
#pragma once

#include <string>

namespace Shared {
namespace PlatformCommon {

// Creates each missing folder along path; only '/' marks an intermediate folder. Failures show
// in the debug log; the result is the error number of the first folder that could not be made
// (the cause of any later ones), 0 when every one was made or already there.
int createDirectoryPaths(const std::string &path);

// Deletes everything below path, then path itself. Symbolic links are deleted as links and never
// followed, so nothing outside the tree is touched; a path that is itself a link loses only the
// link. Entries whose names begin with '.' (or hold a backslash) are not listed, so a folder
// holding one stays, with its parents; each folder left is named once on standard output ("CANNOT
// REMOVE FOLDER [<folder>] in [<path>]"), in one pass over the tree. Failures are not reported
// to the caller.
void removeFolder(const std::string &path);

// One file, by its UTF-8 path as it stands; true on success.
bool removeFile(const std::string &path);
bool renameFile(const std::string &oldPath, const std::string &newPath);

// Copies every byte. Throws korvane_runtime_error "cannot open input file [<source>]" before the
// destination is touched, "cannot open output file [<destination>]", or "cannot write output
// file [<destination>]" when the copy did not complete. Copying a file onto itself leaves it
// as it is.
void copyFile(const std::string &sourcePath, const std::string &destinationPath);

// Replaces every occurrence of findText, line by line, through the file path + "_tmp", which
// then takes the original's place by rename, so the original is never lost. Returns whether
// findText occurs (also when simulateOnly leaves the file unchanged); an empty findText finds
// nothing. Throws "cannot open input file [<path>]" or "cannot open output file [<path>_tmp]"
// with no file changed.
bool replaceTextInFile(const std::string &path, const std::string &findText,
                       const std::string &replaceText, bool simulateOnly);

// How far replaceFileContent got before it failed.
enum class FileReplaceFailure { none, create, write, replace };

// Writes content to a new file beside path and renames it over path, so that readers see the old
// or the new file whole and a failure at any point leaves the old file as it was (the new file is
// removed again). The file keeps the permissions it had, or gets 0644. On failure, when the
// arguments are given, says which step failed and the system's reason.
bool replaceFileContent(const std::string &path, const std::string &content,
                        FileReplaceFailure *failure = nullptr, std::string *reason = nullptr);

// Creates a new, empty file in the folder of systemPath (a path as the system takes it), under
// systemPath's name plus a suffix no other file has, open for writing, with the permissions of
// the file at systemPath or 0644 when there is none. Returns the descriptor and names the file in
// temporary, or returns -1 with errno set. Renaming it over systemPath then replaces that file
// whole, and replaces a link there rather than writing through it.
int createFileBeside(const std::string &systemPath, std::string &temporary);

// The content up to its first zero byte; throws "Can not open file: [<path>]".
std::string readWholeFile(const std::string &path);

}  // namespace PlatformCommon
}  // namespace Shared
