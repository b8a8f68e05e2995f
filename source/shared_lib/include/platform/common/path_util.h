// Path texts taken apart, normalised and edited, text replacement and splitting, and the simple
// questions asked of the file system. Paths inside the program are UTF-8 with '/' and a trailing
// '/' for folders; functions that look for separators accept both '/' and '\'. None of these
// functions throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Shared {
namespace PlatformCommon {

// An empty prefix or suffix always matches.
bool startsWith(const std::string &text, const std::string &prefix);
bool endsWith(const std::string &text, const std::string &suffix);

// The text after the last separator; the whole path when there is none.
std::string getFileNameFromPath(const std::string &path);
// The text up to and including the last separator; "" when there is none.
std::string getDirectoryFromPath(const std::string &path);
// The file name, or for a path ending in a separator its last folder with the separators around
// it ('a/b/c/' gives '/c/'); a path whose only earlier separator is its first character, or that
// has none, comes back whole ('c/' and '/c/').
std::string getLastPathSegment(const std::string &path);
// The text after the last '.'; "" when there is none or a separator follows it ('dir.x/file').
std::string getFileExtension(const std::string &fileName);

// Appends a separator unless the path already ends with '/' or '\'; "" becomes "/". The
// platform's own separator is '/' here, so useOsSeparator changes nothing on this platform.
void ensureTrailingSlash(std::string &path, bool useOsSeparator = false);
// Removes one leading '/' or '\'.
void stripLeadingSlash(std::string &path);
// Drops every '"', then replaces "//" by "/" in one replaceAll pass ("///" becomes "//").
std::string sanitizePath(const std::string &path);

// Folds "." and ".." segments in place. Only whole segments count: "data/file..txt" stays as it
// is. A path that begins with ".." keeps all its ".." segments, since nothing above its start is
// known; a "." or ".." right after a leading separator is left alone in the same way.
void collapseDotSegments(std::string &path);

// The file path names, spelled one way: absolute, with ".", ".." and every link resolved as far
// as the path exists (lexically where the system cannot tell).
std::string resolvedPath(const std::string &path);
// Whether path lies in folder (or is the folder), both resolved as resolvedPath does.
bool liesInFolder(const std::string &path, const std::string &folder);

// The running program's own file (from /proc/self/exe), or fallbackPath when that cannot be
// read; its folder with the trailing '/' unless includeFileName is set.
std::string getExecutablePath(const std::string &fallbackPath, bool includeFileName);

// Replaces every occurrence of find, left to right, never searching inside an inserted
// replacement (so "a" -> "aa" ends) nor across the seam it leaves ("///" with "//" -> "/" gives
// "//"). text holds the result too; an empty find changes nothing.
std::string replaceAll(std::string &text, const std::string &find, const std::string &replaceWith);

// Replaces each span from startToken to the next endToken after it: with removeTokensAlso the
// tokens go too, otherwise only the text between them is replaced. A startToken without a later
// endToken stays with everything after it. The input holds the result too.
std::string replaceAllBetweenTokens(std::string &text, const std::string &startToken,
                                    const std::string &endToken, const std::string &replaceWith,
                                    bool removeTokensAlso);
std::vector<char> replaceAllBetweenTokens(std::vector<char> &bytes, const std::string &startToken,
                                          const std::string &endToken,
                                          const std::string &replaceWith, bool removeTokensAlso);

// Appends to pieces (not cleared) the texts between the occurrences of delimiter; empty pieces
// count, and an empty text gives one empty piece. An empty delimiter splits nothing: the whole
// text is one piece.
void splitByDelimiter(const std::string &text, std::vector<std::string> &pieces,
                      const std::string &delimiter);

// The queries below examine the path's system form (Shared::Platform::utf8PathToWide).
// True only for something that opens for reading and is not a folder.
bool fileExists(const std::string &path);
// True for an existing folder (or a link to one); one trailing separator is ignored.
bool isDirectory(const std::string &path);
// The size in bytes, 0 when the file cannot be examined; a file beyond the 32-bit range reports
// INT32_MAX rather than a wrapped value.
int32_t getFileSize(const std::string &path);
// False when the file cannot be read; otherwise whether its bytes are well-formed UTF-8 (RFC
// 3629: no overlong forms, no surrogates, nothing above U+10FFFF). An empty file is valid.
bool isValidUtf8File(const std::string &path);

}  // namespace PlatformCommon
}  // namespace Shared
