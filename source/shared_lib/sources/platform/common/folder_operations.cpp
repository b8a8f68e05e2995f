/*
 * Wraps POSIX and stream calls to create, remove, copy, edit and replace files and folders.
 * Failures reach the caller differently: as an errno value from createDirectoryPaths, as false
 * from the plain remove, rename and replace calls, and as a thrown korvane_runtime_error where a
 * stream cannot be opened or written. removeFolder returns nothing and only traces or prints. The
 * two functions that rewrite an existing file, replaceTextInFile and replaceFileContent, write a
 * sibling file first and rename it over the target, so the old content stays until the new is
 * complete.
 */
#include "platform/common/folder_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::utf8PathToWide;
using Shared::Util::SystemFlags;

// Examined without following a link: a link is never a folder here.
bool isRealFolder(const std::string &path) {
  struct stat info;
  // A path that cannot be examined also gives false, so removeFolder skips already unlinked items
  // in its folder pass.
  return ::lstat(utf8PathToWide(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const std::string &path) {
  struct stat info;
  return ::lstat(utf8PathToWide(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Follows links, so a link to the source counts as the source. A missing destination gives false,
// which lets copyFile go on to create it. Inode numbers are unique only within one device, hence
// both comparisons.
bool sameFile(const std::string &a, const std::string &b) {
  struct stat infoA, infoB;
  return ::stat(utf8PathToWide(a).c_str(), &infoA) == 0 &&
         ::stat(utf8PathToWide(b).c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
         infoA.st_ino == infoB.st_ino;
}
}  // namespace

// Creates each prefix in turn: "a/b/c" makes "a", "a/b" and, after the loop, "a/b/c". A failure
// does not stop the later levels; the first error other than EEXIST is returned, or 0.
int createDirectoryPaths(const std::string &path) {
  int firstError = 0;
  // A lambda, so that the trace names this function.
  const auto makeFolder = [&firstError](const std::string &name) {
    const int result = ::mkdir(utf8PathToWide(name).c_str(), 0777);
    const int error = result == 0 ? 0 : errno;
    KORVANE_TRACE(SystemFlags::debugSystem, " DirName [%s] result = %d, errno = %d\n", name.c_str(),
                  result, error);
    if (error != 0 && error != EEXIST && firstError == 0) firstError = error;
  };
  std::string name;
  name.reserve(path.size());
  for (char c : path) {
    // The empty check skips the leading slash of an absolute path. Parents that exist are not
    // tried, so no mkdir error on them can become the result.
    if (c == '/' && !name.empty() && !isDirectory(name)) makeFolder(name);
    name += c;
  }
  if (!name.empty()) makeFolder(name);
  return firstError;
}

void removeFolder(const std::string &path) {
  KORVANE_TRACE(SystemFlags::debugSystem, " path [%s]\n", path.c_str());
  std::string examined = path;
  // With a trailing slash lstat would follow the link and report the folder behind it, so isLink
  // would miss it. A lone "/" is kept.
  while (examined.size() > 1 && (examined.back() == '/' || examined.back() == '\\')) {
    examined.pop_back();
  }
  if (isLink(examined)) {
    // The folder the link names belongs to someone else.
    const int result = ::unlink(utf8PathToWide(examined).c_str());
    KORVANE_TRACE(SystemFlags::debugSystem, " link [%s] result = %d\n", path.c_str(), result);
    return;
  }

  std::string folder = path;
  ensureTrailingSlash(folder);
  // As a brace pattern, {,.}* covers both * and .*; a hidden entry left behind would make rmdir
  // fail, since it takes only empty folders.
  const std::vector<std::string> results =
      getFolderTreeContentsListRecursively(folder + "{,.}*", "", true);
  KORVANE_TRACE(SystemFlags::debugSystem, " path [%s] results.size() = %d\n", path.c_str(),
                static_cast<int>(results.size()));

  KORVANE_TRACE(SystemFlags::debugSystem, " DELETE FILES\n");
  for (auto item = results.rbegin(); item != results.rend(); ++item) {
    // A link to a folder is not a real folder, so it is unlinked here and its target stays
    // untouched.
    if (isRealFolder(*item)) continue;
    const bool removed = ::unlink(item->c_str()) == 0;
    KORVANE_TRACE(SystemFlags::debugSystem, " fileitem [%s] result = %d\n", item->c_str(), removed);
  }

  KORVANE_TRACE(SystemFlags::debugSystem, " DELETE FOLDERS\n");
  // Children must go before parents: a listing of a, a/b, a/b/c is removed as a/b/c, a/b, a.
  for (auto item = results.rbegin(); item != results.rend(); ++item) {
    const bool isFolder = isRealFolder(*item);
    KORVANE_TRACE(SystemFlags::debugSystem, " item [%s] isdir(item.c_str()) = %d\n", item->c_str(),
                  isFolder);
    if (!isFolder) continue;
    const int result = ::rmdir(utf8PathToWide(*item).c_str());
    KORVANE_TRACE(SystemFlags::debugSystem, " item [%s] result = %d\n", item->c_str(), result);
    // The reverse walk has already tried everything below this folder, and a second listing
    // of it would miss the same unlisted entries: retrying it here would make every ancestor
    // retry every failing descendant, twice the work per level of depth.
    if (result != 0 && *item != path) {
      std::printf("CANNOT REMOVE FOLDER [%s] in [%s]\n", item->c_str(), path.c_str());
    }
  }

  const int result = ::rmdir(utf8PathToWide(path).c_str());
  KORVANE_TRACE(SystemFlags::debugSystem, " path [%s] result = %d\n", path.c_str(), result);
}

bool removeFile(const std::string &path) {
  return ::unlink(path.c_str()) == 0;
}

// An existing newPath is replaced. A move to another file system fails, as rename does not copy.
bool renameFile(const std::string &oldPath, const std::string &newPath) {
  return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
}

void copyFile(const std::string &sourcePath, const std::string &destinationPath) {
  std::ifstream in;
  // A folder is never opened, so it ends in the same exception as a missing file, before the
  // destination is touched.
  if (!isDirectory(sourcePath)) in.open(utf8PathToWide(sourcePath), std::ios::binary);
  if (!in.is_open()) throw korvane_runtime_error("cannot open input file [" + sourcePath + "]");
  // Opening the destination truncates it: onto itself that would lose the source.
  if (sameFile(sourcePath, destinationPath)) return;

  std::ofstream out(utf8PathToWide(destinationPath), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    throw korvane_runtime_error("cannot open output file [" + destinationPath + "]");
  }
  // Inserting an empty stream buffer counts as a failed insertion, so only a non-empty source
  // is streamed.
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  // Closing flushes the last buffered bytes, so a full disk may show only now; the check has to
  // come after it.
  out.close();
  if (out.fail() || in.bad()) {
    throw korvane_runtime_error("cannot write output file [" + destinationPath + "]");
  }
}

// Returns whether findText occurred. Matching is per line, so text containing a line end is never
// found. With simulateOnly the temporary file is still written, then dropped.
bool replaceTextInFile(const std::string &path, const std::string &findText,
                       const std::string &replaceText, bool simulateOnly) {
  const std::string tempPath = path + "_tmp";
  std::ifstream in(utf8PathToWide(path));
  if (!in.is_open()) throw korvane_runtime_error("cannot open input file [" + path + "]");
  // A file or link left at the temporary name (downloaded content may hold one) would be written
  // through, reaching whatever it points at; the new file is made from scratch instead.
  struct stat tempInfo;
  if (::lstat(utf8PathToWide(tempPath).c_str(), &tempInfo) == 0 && !S_ISDIR(tempInfo.st_mode)) {
    ::unlink(utf8PathToWide(tempPath).c_str());
  }
  std::ofstream out(utf8PathToWide(tempPath), std::ios::trunc);
  if (!out.is_open()) throw korvane_runtime_error("cannot open output file [" + tempPath + "]");

  // Whole lines, however long, so that no match is split between two reads.
  bool found = false;
  std::string line;
  while (std::getline(in, line)) {
    // getline reaches the end of file only on a last line without a line end, so "a\nb" does not
    // gain one.
    const bool hadLineEnd = !in.eof();
    std::size_t from = 0;
    // An empty text matches everywhere without advancing, which would loop forever.
    if (!findText.empty()) {
      for (std::size_t match = line.find(findText); match != std::string::npos;
           match = line.find(findText, from)) {
        out.write(line.data() + from, static_cast<std::streamsize>(match - from));
        out << replaceText;
        found = true;
        // The search resumes behind the match and never rescans the replacement: "aaa" with "aa"
        // replaced by "b" gives "ba".
        from = match + findText.size();
      }
    }
    out.write(line.data() + from, static_cast<std::streamsize>(line.size() - from));
    if (hadLineEnd) out << '\n';
  }
  // The loop ends alike on end of file and on a read error; without this a shortened copy could
  // replace the file.
  const bool readFailed = in.bad();
  in.close();
  out.close();

  const std::string systemTempPath = utf8PathToWide(tempPath);
  if (readFailed || out.fail()) {
    std::remove(systemTempPath.c_str());
    throw korvane_runtime_error("cannot write output file [" + tempPath + "]");
  }
  if (!found || simulateOnly) {
    std::remove(systemTempPath.c_str());
  } else if (std::rename(systemTempPath.c_str(), utf8PathToWide(path).c_str()) != 0) {
    std::remove(systemTempPath.c_str());
    throw korvane_runtime_error("cannot replace file [" + path + "] with [" + tempPath + "]");
  }
  return found;
}

std::string readWholeFile(const std::string &path) {
  std::ifstream in;
  if (!isDirectory(path)) in.open(utf8PathToWide(path), std::ios::binary);
  if (!in.is_open()) throw korvane_runtime_error("Can not open file: [" + path + "]");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t zero = content.find('\0');
  // Content ends at the first zero byte: "ab", zero, "cd" returns "ab".
  if (zero != std::string::npos) content.resize(zero);
  return content;
}

// Returns an open descriptor that the caller must close, with the file's name in temporary, or -1
// with errno set. Being in the same folder keeps the later rename within one file system.
int createFileBeside(const std::string &systemPath, std::string &temporary) {
  static std::atomic<unsigned> sequence{0};
  struct stat info;
  const mode_t mode =
      ::stat(systemPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : static_cast<mode_t>(0644);
  int descriptor = -1;
  // A name already taken (by another save of the same file) just takes the next number.
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = systemPath + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++sequence);
    // O_EXCL refuses any existing name, links included, so nothing already there is written
    // through.
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  // fchmod ignores the umask, so the new file gets exactly the mode of the one it replaces.
  if (descriptor >= 0) ::fchmod(descriptor, mode);
  return descriptor;
}

bool replaceFileContent(const std::string &path, const std::string &content,
                        FileReplaceFailure *failure, std::string *reason) {
  // Reads errno when called, so cleanup before it must restore the value that explains the
  // failure.
  auto fail = [&](FileReplaceFailure step) {
    if (failure != nullptr) *failure = step;
    if (reason != nullptr) *reason = std::strerror(errno);
    return false;
  };
  const std::string target = utf8PathToWide(path);
  std::string temporary;
  const int descriptor = createFileBeside(target, temporary);
  if (descriptor < 0) return fail(FileReplaceFailure::create);

  bool written = true;
  for (std::size_t done = 0; written && done < content.size();) {
    // A write may take only part: of 10000 bytes, after 4096 are taken the next call asks for
    // 5904.
    const ssize_t count = ::write(descriptor, content.data() + done, content.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
    } else {
      done += static_cast<std::size_t>(count);
    }
  }
  // Without the sync a crash soon after the rename could leave an empty file on some file systems.
  if (written && ::fsync(descriptor) != 0) written = false;
  // Saved before close and unlink, either of which may overwrite it.
  const int savedErrno = errno;
  if (::close(descriptor) != 0 && written) written = false;
  if (!written) {
    errno = savedErrno;
    ::unlink(temporary.c_str());
    return fail(FileReplaceFailure::write);
  }
  // The rename swaps the file in one step, so a reader finds either the old content or all of the
  // new.
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporary.c_str());
    errno = renameErrno;
    return fail(FileReplaceFailure::replace);
  }
  if (failure != nullptr) *failure = FileReplaceFailure::none;
  return true;
}

}  // namespace PlatformCommon
}  // namespace Shared
