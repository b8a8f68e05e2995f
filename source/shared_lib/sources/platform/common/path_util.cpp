/*
 * Provides helpers for path text, for file system queries and for replacing or splitting text in
 * general. The path text functions accept both '/' and '\' as separators. collapseDotSegments
 * works on the text alone: it splits the path into segments, drops "." and then folds ".." before
 * joining the rest again. resolvedPath and liesInFolder consult the file system instead, so
 * symbolic links count there. Several functions change the string passed by reference, and the
 * replacing ones also return a copy of the result.
 */
#include "platform/common/path_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/sdl/text_encoding.h"
#include "platform/win32/wide_path.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

std::size_t lastSeparator(const std::string &path) {
  return path.find_last_of("/\\");
}

// One segment of a path and the separator that follows it ('\0' for none).
struct Segment {
  std::string name;
  char separator;
};

// The list always ends with a segment that has no separator, empty if the path is empty or ends in
// a separator: "a/b/" gives "a" and "b" with '/', then an empty name. Keeping each separator lets
// joinSegments rebuild the exact text, mixed '/' and '\' included.
std::vector<Segment> splitSegments(const std::string &path) {
  std::vector<Segment> segments;
  std::string name;
  for (char c : path) {
    if (isSeparator(c)) {
      segments.push_back({name, c});
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty() || segments.empty() || segments.back().separator != '\0') {
    segments.push_back({name, '\0'});
  }
  return segments;
}

std::string joinSegments(const std::vector<Segment> &segments) {
  std::string path;
  for (const Segment &s : segments) {
    path += s.name;
    if (s.separator != '\0') path += s.separator;
  }
  return path;
}

// The last element of a path ending in a separator is an empty name with no separator: it is
// the end of the text, not a segment.
bool isEndMarker(const std::vector<Segment> &segments, std::size_t i) {
  return i + 1 == segments.size() && segments[i].name.empty() && segments[i].separator == '\0';
}

void removeDotSegments(std::vector<Segment> &segments) {
  // A "/./" at the very start changes nothing.
  if (segments.size() > 1 && segments[0].name.empty() && segments[1].name == "." &&
      segments[1].separator != '\0') {
    return;
  }
  // Starts at 1 to keep a leading "./", and a final "." without a separator stays too: "./a/./b"
  // becomes "./a/b", while "a/." is unchanged.
  for (std::size_t i = 1; i < segments.size();) {
    if (segments[i].name == "." && segments[i].separator != '\0') {
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void removeParentSegments(std::vector<Segment> &segments) {
  // A path that begins with ".." is left whole, so "../a/../b" keeps its form.
  if (!segments.empty() && segments[0].name == "..") return;
  for (std::size_t i = 1; i < segments.size();) {
    if (segments[i].name != ".." || isEndMarker(segments, i)) {
      ++i;
      continue;
    }
    const std::size_t parent = i - 1;
    const std::string &parentName = segments[parent].name;
    // A ".." kept earlier cannot be folded away, so this one stays behind it: "./../../x" ends as
    // "../../x".
    if (parentName == "..") {
      ++i;
    } else if (parent == 0 && parentName.empty()) {
      // Above the root there is nothing: "/../b" is "/b".
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (parentName == ".") {
      // "./../x" is "../x".
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(parent));
      // The ".." has moved down to the place of the erased ".", so the scan goes on behind it.
      i = parent + 1;
    } else {
      // The segment before the removed pair takes over the separator of the "..": "a/b/.." becomes
      // "a", not "a/", and "a/b/../c" becomes "a/c".
      const char trailing = segments[i].separator;
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(parent),
                     segments.begin() + static_cast<std::ptrdiff_t>(i + 1));
      if (parent > 0) {
        segments[parent - 1].separator = trailing;
      } else if (segments.empty()) {
        // "a/.." removes everything; the empty segment keeps the list non-empty and joins to an
        // empty path.
        segments.push_back({"", '\0'});
      }
      // Looks again at the segment that moved into the gap, since it may be another "..":
      // "a/b/../../c" first becomes "a/../c" and then "c".
      i = parent > 0 ? parent : 1;
    }
  }
}

}  // namespace

bool startsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &text, const std::string &suffix) {
  if (text.size() < suffix.size()) return false;
  return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string getFileNameFromPath(const std::string &path) {
  const std::size_t pos = lastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The result keeps its final separator, so a file name can be appended directly; a bare file name
// gives an empty string.
std::string getDirectoryFromPath(const std::string &path) {
  const std::size_t pos = lastSeparator(path);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string getLastPathSegment(const std::string &path) {
  const std::size_t last = lastSeparator(path);
  if (last == std::string::npos) return path;
  if (last + 1 < path.size()) return path.substr(last + 1);
  if (last == 0) return path;
  const std::size_t previous = path.find_last_of("/\\", last - 1);
  if (previous == std::string::npos || previous == 0) return path;
  // For a path ending in a separator the result keeps the separators on both sides: "a/b/" gives
  // "/b/", while "a/b" gives "b". With no earlier separator, or one at the very start, the whole
  // path is returned.
  return path.substr(previous);
}

std::string getFileExtension(const std::string &fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return std::string();
  const std::size_t separator = lastSeparator(fileName);
  // The dot belongs to a folder name, as in "dir.d/file", which has no extension.
  if (separator != std::string::npos && separator > dot) return std::string();
  return fileName.substr(dot + 1);
}

void ensureTrailingSlash(std::string &path, bool useOsSeparator) {
  // '/' is this platform's own separator as well.
  (void)useOsSeparator;
  // An empty path becomes "/", which names the root and not the current folder.
  if (path.empty() || !isSeparator(path.back())) path += '/';
}

void stripLeadingSlash(std::string &path) {
  if (!path.empty() && isSeparator(path.front())) path.erase(0, 1);
}

std::string sanitizePath(const std::string &path) {
  std::string result;
  result.reserve(path.size());
  for (char c : path) {
    if (c != '"') result += c;
  }
  // Quotes are removed first, so that slashes which had a quote between them are also folded.
  return replaceAll(result, "//", "/");
}

namespace {
// Whether some segment of the path is exactly "." or "..": only those are folded, and most paths
// (every file name with an extension among them) hold dots but no such segment.
bool hasDotSegment(const std::string &path) {
  std::size_t start = 0;
  // Includes start == path.size(), where the last segment is empty; its length of 0 keeps
  // path[start] from being examined as a dot.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::size_t length = end - start;
    if ((length == 1 && path[start] == '.') ||
        (length == 2 && path[start] == '.' && path[start + 1] == '.')) {
      return true;
    }
    start = end + 1;
  }
  return false;
}
}  // namespace

std::string resolvedPath(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // An empty path is the current folder, as a folder part cut from a bare file name is.
  const fs::path absolute =
      fs::absolute(fs::path(path.empty() ? "." : Shared::Platform::utf8PathToWide(path)), error);
  // The error_code overloads report failure here instead of throwing, and the path is then only
  // tidied as text.
  if (error) return fs::path(path).lexically_normal().string();
  // Resolves links in the part of the path that exists and normalises the rest as text, so the
  // target need not exist yet.
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : resolved.string();
}

// Compares whole path elements, not characters: against "/a", "/a/b" gives "b" and lies inside,
// while "/ab" gives "../ab" and does not. The folder itself gives "." and counts as inside.
bool liesInFolder(const std::string &path, const std::string &folder) {
  const std::filesystem::path relative =
      std::filesystem::path(resolvedPath(path)).lexically_relative(resolvedPath(folder));
  return !relative.empty() && *relative.begin() != "..";
}

void collapseDotSegments(std::string &path) {
  if (path.find('.') == std::string::npos || !hasDotSegment(path)) return;
  std::vector<Segment> segments = splitSegments(path);
  // The "." segments must go first: in "a/./../b" the ".." would otherwise meet "." instead of
  // "a", and the result would be "a/../b" instead of "b".
  removeDotSegments(segments);
  removeParentSegments(segments);
  std::string collapsed = joinSegments(segments);
  if (collapsed != path) {
    if (Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf("CHANGED relative path from [%s] to [%s]\n", path.c_str(), collapsed.c_str());
    }
    path = collapsed;
  }
}

std::string getExecutablePath(const std::string &fallbackPath, bool includeFileName) {
  std::string path;
  // readlink does not say how long the target is: grow until it fits (a path longer than 1 MiB
  // is not a real executable path and falls back).
  for (std::size_t capacity = 4096; capacity <= (1u << 20); capacity *= 2) {
    std::vector<char> buffer(capacity);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) break;
    // A length equal to the buffer size may mean a cut target, so the loop tries again with twice
    // the room. readlink adds no terminating zero, hence the explicit length in assign.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      path.assign(buffer.data(), static_cast<std::size_t>(length));
      break;
    }
  }
  if (path.empty()) path = fallbackPath;
  // The fallback path is cut to its folder in the same way, so without a separator in it the
  // result is empty.
  return includeFileName ? path : getDirectoryFromPath(path);
}

std::string replaceAll(std::string &text, const std::string &find, const std::string &replaceWith) {
  // An empty search text matches everywhere without advancing start, so the loop below would not
  // end.
  if (find.empty()) return text;
  std::size_t match = text.find(find);
  if (match == std::string::npos) return text;
  // Built in one pass: replacing in place would move the tail once per match. Continuing after
  // each match of the original text is the same as continuing after each inserted replacement.
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  while (match != std::string::npos) {
    result.append(text, start, match - start);
    result += replaceWith;
    start = match + find.size();
    match = text.find(find, start);
  }
  result.append(text, start, std::string::npos);
  text = std::move(result);
  return text;
}

// Changes text in place and returns a copy. With tokens "<" and ">" and replacement "b", "x<a>y"
// becomes "x<b>y", or "xby" if the tokens are removed too.
std::string replaceAllBetweenTokens(std::string &text, const std::string &startToken,
                                    const std::string &endToken, const std::string &replaceWith,
                                    bool removeTokensAlso) {
  if (startToken.empty() || endToken.empty()) return text;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t start = text.find(startToken, pos);
    if (start == std::string::npos) break;
    // The end token must follow the whole start token: in "<!-->" the "-->" overlaps the
    // opening and closes nothing.
    const std::size_t inner = start + startToken.size();
    const std::size_t end = text.find(endToken, inner);
    // A start token that is not closed ends the work, and the rest of the text stays as it is.
    if (end == std::string::npos) break;
    if (removeTokensAlso) {
      text.replace(start, end + endToken.size() - start, replaceWith);
      pos = start + replaceWith.size();
    } else {
      text.replace(inner, end - inner, replaceWith);
      // Resumes at the end token, behind the inserted text, so replacements are not searched. If
      // both tokens are equal, this end token also opens the next span: "|a|b|" with "x" becomes
      // "|x|x|".
      pos = inner + replaceWith.size();
    }
  }
  return text;
}

// Goes through a string built from the whole range, so zero bytes survive; the vector may change
// its size.
std::vector<char> replaceAllBetweenTokens(std::vector<char> &bytes, const std::string &startToken,
                                          const std::string &endToken,
                                          const std::string &replaceWith, bool removeTokensAlso) {
  std::string text(bytes.begin(), bytes.end());
  replaceAllBetweenTokens(text, startToken, endToken, replaceWith, removeTokensAlso);
  bytes.assign(text.begin(), text.end());
  return bytes;
}

// Appends to pieces without clearing it. Empty pieces are kept: "a,,b" gives "a", "" and "b", a
// trailing delimiter adds a final "", and an empty text gives one empty piece.
void splitByDelimiter(const std::string &text, std::vector<std::string> &pieces,
                      const std::string &delimiter) {
  if (delimiter.empty()) {
    pieces.push_back(text);
    return;
  }
  std::size_t start = 0;
  std::size_t match = text.find(delimiter);
  while (match != std::string::npos) {
    pieces.push_back(text.substr(start, match - start));
    start = match + delimiter.size();
    match = text.find(delimiter, start);
  }
  pieces.push_back(text.substr(start));
}

// Tests by opening for reading, so a file that this process may not read counts as missing.
bool fileExists(const std::string &path) {
  if (path.empty()) return false;
  FILE *file = std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), "rb");
  if (file == nullptr) return false;
  // A folder opens for reading here, but it is not a file.
  struct stat info;
  const bool isFile = ::fstat(::fileno(file), &info) == 0 && !S_ISDIR(info.st_mode);
  std::fclose(file);
  return isFile;
}

bool isDirectory(const std::string &path) {
  if (path.empty()) return false;
  std::string examined = path;
  // Drops one trailing separator, but the size check keeps the root "/" from becoming empty.
  if (examined.size() > 1 && isSeparator(examined.back())) examined.pop_back();
  struct stat info;
  if (::stat(Shared::Platform::utf8PathToWide(examined).c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode);
}

// Returns 0 both for an empty file and when the path cannot be examined, so callers cannot tell
// these apart. Sizes beyond the int32_t range are capped: a 3 GiB file reports 2147483647.
int32_t getFileSize(const std::string &path) {
  struct stat info;
  if (path.empty() || ::stat(Shared::Platform::utf8PathToWide(path).c_str(), &info) != 0) {
    return 0;
  }
  if (info.st_size > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(info.st_size);
}

bool isValidUtf8File(const std::string &path) {
  // Folders are ruled out beforehand because opening one for reading can succeed on this platform.
  if (path.empty() || isDirectory(path)) return false;
  std::ifstream in(Shared::Platform::utf8PathToWide(path), std::ios::binary);
  if (!in.is_open()) return false;
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  return Shared::Platform::isWellFormedUtf8(content);
}

}  // namespace PlatformCommon
}  // namespace Shared
