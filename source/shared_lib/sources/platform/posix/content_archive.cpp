/*
 * Packs a folder into an archive with an external program and keeps the result for as long as the
 * folder's contents stay the same. archiveOf lists the folder, takes a checksum of names and file
 * contents, and returns the archive already made when the sum matches. Otherwise it copies the
 * listed entries to a staging folder, has them packed there and moves the archive to its final
 * name. Settings and the table of made archives are shared under one mutex.
 */
#include "platform/posix/content_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/posix/archive_listing.h"
#include "util/checksum.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::ScopedMutexLock;
namespace fs = std::filesystem;

namespace {

struct FolderEntry {
  std::string relative;  // below the folder, "/"-separated
  bool folder = false;
  int64_t size = 0;
};

// The plain files and folders below folder, in name order, never through a link. Empty refusal
// when they fit the limits.
std::string listFolder(const std::string &folder, int64_t maxEntries, int64_t maxBytes,
                       std::vector<FolderEntry> &entries) {
  entries.clear();
  std::error_code error;
  int64_t bytes = 0;
  // The iterator does not follow links to folders; each entry is examined without following.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, error), end;
       !error && it != end; it.increment(error)) {
    struct stat info {};
    // Examined without following links. An entry that vanished meanwhile is skipped, as are links,
    // devices and pipes.
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    FolderEntry entry;
    // The iterator builds each path from folder and the names below it.
    const std::string path = it->path().generic_string();
    // Cuts off the folder and one slash: "/data/maps/a/b.txt" below "/data/maps" becomes
    // "a/b.txt". The folder must therefore come without a trailing slash, which archiveOf sees to.
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0)
      return "cannot read [" + path + "]";
    entry.relative = path.substr(folder.size() + 1);
    entry.folder = S_ISDIR(info.st_mode);
    entry.size = entry.folder ? 0 : static_cast<int64_t>(info.st_size);
    bytes += entry.size;
    entries.push_back(entry);
    // Both limits are tested during the walk, so a huge tree ends it at the first entry too many.
    if (static_cast<int64_t>(entries.size()) > maxEntries)
      return "more than " + std::to_string(maxEntries) + " entries";
    if (bytes > maxBytes) return "more than " + std::to_string(maxBytes) + " bytes";
  }
  if (error) return "cannot read [" + folder + "]: " + error.message();
  // Directory order is not fixed, and the checksum depends on order. Sorting also puts a folder
  // before what it holds ("a" before "a/b"), which copyEntries needs to create parents first.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry &a, const FolderEntry &b) { return a.relative < b.relative; });
  return "";
}

// Reads a plain file without following a link; every piece goes to sink. False when it is no
// longer a plain file or cannot be read whole.
template <typename Sink>
bool readPlainFile(const std::string &path, int64_t size, Sink sink) {
  // The file may have been replaced since it was listed. O_NOFOLLOW refuses a link in its place,
  // and fstat examines the very file that is then read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[65536];
  int64_t total = 0;
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0) ok = false;
    if (got <= 0) break;
    total += got;
    // A file that has grown stops here; one that has shrunk fails the comparison with size at the
    // end.
    if (total > size || !sink(buffer, static_cast<std::size_t>(got))) ok = false;
  }
  ::close(fd);
  return ok && total == size;
}

uint32_t contentsChecksum(const std::string &folder, const std::vector<FolderEntry> &entries,
                          bool &readable) {
  Shared::Util::Checksum checksum;
  readable = true;
  for (const FolderEntry &entry : entries) {
    // Name and kind go into the sum along with the contents, so a renamed file or a new empty
    // folder also leads to a new archive.
    checksum.addString(entry.relative);
    checksum.addByte(entry.folder ? 1 : 0);
    if (entry.folder) continue;
    // After the first unreadable file the others are no longer read, and the sum must not be used.
    readable = readable && readPlainFile(folder + "/" + entry.relative, entry.size,
                                         [&](const char *data, std::size_t size) {
                                           checksum.addBytes(data, size);
                                           return true;
                                         });
  }
  return checksum.getSum();
}

// A copy of the listed entries below staging: the packing program sees nothing else.
bool copyEntries(const std::string &folder, const std::vector<FolderEntry> &entries,
                 const fs::path &staging) {
  std::error_code error;
  fs::create_directory(staging, error);
  if (error) return false;
  for (const FolderEntry &entry : entries) {
    const fs::path target = staging / entry.relative;
    if (entry.folder) {
      fs::create_directories(target, error);
      if (error) return false;
      continue;
    }
    // O_EXCL makes a name that already exists a failure. Files are created with mode 0644, less
    // the umask, so the originals' execute bits are not carried over.
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return false;
    const bool copied = readPlainFile(
        folder + "/" + entry.relative, entry.size, [&](const char *data, std::size_t size) {
          return ::write(out, data, size) == static_cast<ssize_t>(size);
        });
    // close comes first in the condition so that it also runs after a failed copy; its result
    // counts because some file systems report a write error only then.
    if (::close(out) != 0 || !copied) return false;
  }
  return true;
}

// Splits into words before filling in the paths, so a path with spaces stays one argument: "a
// {archivename} {inputpath}" gives three arguments even for the input "/w/my map". Quotes in the
// parameters have no special meaning.
std::vector<std::string> packingArguments(const std::string &parameters, const std::string &archive,
                                          const std::string &input) {
  std::vector<std::string> arguments;
  std::istringstream words(parameters);
  std::string word;
  const auto replace = [](std::string &text, const std::string &from, const std::string &to) {
    // Searching goes on behind the inserted text, so a replacement that contains its own mark
    // cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  while (words >> word) {
    // The archive name first: a folder name holding "{inputpath}" is never searched again.
    std::string archiveMark = "\x01";
    replace(word, "{archivename}", archiveMark);
    replace(word, "{inputpath}", input);
    replace(word, archiveMark, archive);
    arguments.push_back(word);
  }
  return arguments;
}

std::string hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08x", value);
  return text;
}

}  // namespace

void ContentArchives::configure(const ContentArchiveSettings &settings) {
  ScopedMutexLock lock(&access, KORVANE_MUTEX_OWNER_ID);
  current = settings;
}

bool ContentArchives::enabled() {
  ScopedMutexLock lock(&access, KORVANE_MUTEX_OWNER_ID);
  return !current.command.empty() && !current.extension.empty() && !current.workFolder.empty();
}

ContentArchiveSettings ContentArchives::settings() {
  ScopedMutexLock lock(&access, KORVANE_MUTEX_OWNER_ID);
  return current;
}

// Returns the archive's path, or an empty string with the reason in refusal, if given. The mutex
// is held throughout, packing included, so calls run one after another and configure() waits for
// them.
std::string ContentArchives::archiveOf(const std::string &givenFolder, std::string *refusal) {
  ScopedMutexLock lock(&access, KORVANE_MUTEX_OWNER_ID);
  std::string why;
  const auto refuse = [&](const std::string &text) {
    if (refusal != nullptr) *refusal = text;
    return std::string();
  };
  if (current.command.empty() || current.extension.empty() || current.workFolder.empty())
    return refuse("no packing program");
  // Without trailing slashes both spellings of a folder share one key in made, and filename()
  // below does not come out empty.
  std::string folder = givenFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return refuse("no folder [" + folder + "]");
  const std::string name = fs::path(folder).filename().string();

  std::vector<FolderEntry> entries;
  why = listFolder(folder, current.maxEntries, current.maxBytes, entries);
  if (!why.empty()) return refuse(why);
  bool readable = false;
  // The files are read on every call, so a change is noticed even when size and time stayed the
  // same.
  const uint32_t contents = contentsChecksum(folder, entries, readable);
  if (!readable) return refuse("cannot read the folder's files");
  const auto known = made.find(folder);
  std::error_code error;
  if (known != made.end()) {
    if (known->second.first == contents && fs::is_regular_file(known->second.second, error))
      return known->second.second;
    // The kept name contains the contents checksum, so the new archive would not overwrite the
    // outdated one.
    fs::remove(known->second.second, error);
    made.erase(known);
  }

  fs::create_directories(current.workFolder, error);
  // mkdtemp writes the chosen name into this string. The staging folder lies inside workFolder so
  // that the later rename stays within one file system.
  std::string stagingTemplate = (fs::path(current.workFolder) / ".pack-XXXXXX").string();
  if (::mkdtemp(stagingTemplate.data()) == nullptr)
    return refuse("cannot make a folder in [" + current.workFolder + "]");
  const fs::path staging(stagingTemplate);
  const fs::path input = staging / name;
  const fs::path packed = staging / (name + current.extension);
  // The sum of the full path keeps folders of the same name apart. With sums 42 and 65296, "maps"
  // becomes "maps-0000002a-0000ff10" plus the extension.
  Shared::Util::Checksum folderKey;
  folderKey.addString(folder);
  const fs::path kept = fs::path(current.workFolder) / (name + "-" + hex(folderKey.getSum()) + "-" +
                                                        hex(contents) + current.extension);
  if (!copyEntries(folder, entries, input)) {
    why = "the folder changed while it was read";
  } else {
    // The output is not needed but still read to its end, because a program with a full pipe would
    // block.
    const int status = runProgramReading(
        current.command, packingArguments(current.parameters, packed.string(), input.string()),
        [](const char *, std::size_t) { return true; });
    if (status != current.successResult || !fs::is_regular_file(packed, error)) {
      why = "the packing program [" + current.command + "] failed (" + std::to_string(status) + ")";
    } else if (static_cast<int64_t>(fs::file_size(packed, error)) > current.maxBytes) {
      why = "the archive has more than " + std::to_string(current.maxBytes) + " bytes";
    } else {
      // The archive gets its final name only once it is complete and within the limit, so a failed
      // run leaves nothing under that name.
      fs::rename(packed, kept, error);
      if (error) why = "cannot keep the archive: " + error.message();
    }
  }
  // Runs after success and failure alike; a kept archive has left the staging folder by now.
  fs::remove_all(staging, error);
  if (!why.empty()) return refuse(why);
  // Recorded only on success, so a refused folder is tried again at the next call.
  made[folder] = {contents, kept.string()};
  return kept.string();
}

}  // namespace PlatformCommon
}  // namespace Shared
