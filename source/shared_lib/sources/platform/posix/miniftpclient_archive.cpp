// Archives come from strangers, and a small one could fill the disk: the extraction tool only
// lists and streams, and the download thread writes each entry itself, bounded by the checked
// listing.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/posix/archive_listing.h"
#include "platform/posix/miniftpclient.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::ScopedMutexLock;
namespace fs = std::filesystem;

// extractInto applies this limit twice: checkArchiveEntries receives it with the whole listing,
// and the loop over the entries counts against it again. With 20000, the loop takes the 20000th
// entry and refuses the 20001st.
int64_t FTPClientThread::maxArchiveEntries = 20000;

namespace {

// A listing is text of a few hundred bytes per entry.
constexpr std::size_t maxListingBytes = 64u << 20;

// A negative status fails even when shellCommandAnyExitCode is expected, so that setting widens
// only which exit codes count as success.
bool exitAccepted(int status, int expected) {
  return status >= 0 && (expected == shellCommandAnyExitCode || status == expected);
}

}  // namespace

// The tool runs twice: once to list, once to stream the contents of the files as one run of bytes,
// which is cut into files by the listed sizes. An empty return means success, other text is the
// reason for refusal. Files written before a refusal stay in staging, which unpackArchive removes.
std::string FTPClientThread::extractInto(const std::string &itemName, const std::string &staging,
                                         const std::string &archive, bool notify) {
  if (fileArchiveExtractCommand.empty()) return "no extraction tool";
  std::string listing;
  bool listingTooLong = false;
  const int listed = runProgramReading(fileArchiveExtractCommand, {"l", "-slt", "--", archive},
                                       [&](const char *data, std::size_t size) {
                                         // Tested before the append, so listing never holds more
                                         // than 64 MiB. The flag keeps this reason apart from a
                                         // tool that failed by itself.
                                         if (listing.size() + size > maxListingBytes) {
                                           listingTooLong = true;
                                           return false;
                                         }
                                         listing.append(data, size);
                                         return true;
                                       });
  if (listingTooLong) return "listing too long";
  if (!exitAccepted(listed, fileArchiveExtractCommandSuccessResult)) return "cannot list";
  std::vector<ArchiveEntry> entries;
  if (!parseArchiveListing(listing, entries)) return "not an archive";
  const std::string refusal = checkArchiveEntries(entries, maxArchiveEntries, maxDownloadBytes);
  if (!refusal.empty()) return refusal;

  // Folders first, then the files in the order the tool streams them.
  std::vector<const ArchiveEntry *> files;
  std::error_code error;
  int64_t written = 0;
  int count = 0;
  for (const ArchiveEntry &entry : entries) {
    if (++count > maxArchiveEntries) return "too many entries";
    const fs::path target = fs::path(staging) / entry.path;
    if (entry.folder) {
      fs::create_directories(target, error);
      if (error) return "cannot make folder [" + entry.path + "]";
    } else {
      // These pointers reach into entries, which must not grow or be reassigned until the
      // streaming is over.
      files.push_back(&entry);
    }
    if (notify) {
      ScopedMutexLock lock(&callbackMutex, KORVANE_MUTEX_OWNER_ID);
      if (callbackObject != nullptr) {
        // The entry is const, so its own data() would give no writable pointer; the copy does.
        std::string line = entry.path;
        callbackObject->FTPClient_CallbackEvent(
            itemName, FTPClientEventKind::ExtractProgress,
            FTPClientResult(FTPClientResultKind::Success, "extracting"), line.data());
      }
    }
  }

  // Shared by openNext and the reader below: current is the file being filled, left the bytes it
  // still lacks, and fd is open only while such a file waits for data.
  std::size_t current = 0;
  int64_t left = 0;
  int fd = -1;
  std::string failure;
  // Opens the next file to fill; files of size 0 are created on the way.
  auto openNext = [&]() -> bool {
    while (current < files.size()) {
      const ArchiveEntry &entry = *files[current];
      const fs::path target = fs::path(staging) / entry.path;
      fs::create_directories(target.parent_path(), error);
      // O_EXCL and O_NOFOLLOW: a listed name written twice or through a link is refused.
      fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        failure = "cannot write [" + entry.path + "]";
        return false;
      }
      left = entry.size;
      if (left > 0) return true;
      ::close(fd);
      fd = -1;
      ++current;
    }
    // Running out of files is no failure: fd stays -1, and only a further byte from the tool turns
    // that into an error.
    return true;
  };
  if (!openNext()) return failure;
  const int streamed = runProgramReading(
      fileArchiveExtractCommand, {"x", "-so", "--", archive},
      [&](const char *data, std::size_t size) {
        while (size > 0) {
          if (fd < 0) {
            failure = "output runs past the listing";
            return false;
          }
          // A chunk may span files. With listed sizes 5 and 3 and one chunk of 8 bytes, the first
          // piece is min(5, 8) = 5, openNext moves on, and the second is min(3, 3) = 3.
          const std::size_t piece = static_cast<std::size_t>(std::min<int64_t>(left, size));
          // The total runs over all files of the archive, not over one.
          if (written + static_cast<int64_t>(piece) > maxDownloadBytes) {
            failure = "entries larger than " + std::to_string(maxDownloadBytes) + " bytes";
            return false;
          }
          if (::write(fd, data, piece) != static_cast<ssize_t>(piece)) {
            failure = "cannot write [" + files[current]->path + "]";
            return false;
          }
          written += static_cast<int64_t>(piece);
          data += piece;
          size -= piece;
          left -= static_cast<int64_t>(piece);
          if (left == 0) {
            ::close(fd);
            fd = -1;
            ++current;
            if (!openNext()) return false;
          }
        }
        return true;
      });
  // Still open when the stream stopped in the middle of a file.
  if (fd >= 0) ::close(fd);
  // Asked before the exit status, so that the precise reason wins over "cannot extract".
  if (!failure.empty()) return failure;
  if (!exitAccepted(streamed, fileArchiveExtractCommandSuccessResult)) return "cannot extract";
  // With sizes 5 and 3 but only 6 bytes streamed, current stays at 1 of 2 files and the archive is
  // refused.
  if (current < files.size()) return "output ends before the listing";
  return "";
}

}  // namespace PlatformCommon
}  // namespace Shared
