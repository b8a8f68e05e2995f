// Reading an archive through the extraction tool without letting the tool write anything: its
// listing is read and checked first, then the entries' bytes come through its standard output and
// are written by the caller, bounded by the listing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Shared {
namespace PlatformCommon {

struct ArchiveEntry {
  std::string path;
  bool folder = false;
  // Anything but a plain file or folder: a link, device, pipe or socket.
  bool special = false;
  int64_t size = 0;
};

// The entries of the tool's technical listing ("l -slt"), in the order the tool streams them.
// False when the listing holds no entry section (not an archive the tool reads).
bool parseArchiveListing(const std::string &listing, std::vector<ArchiveEntry> &entries);

// Empty when the entries may be written below a folder of their own: at most maxEntries, only
// plain files and folders, relative paths without "..", listed sizes summing to at most
// maxBytes. Otherwise why not.
std::string checkArchiveEntries(const std::vector<ArchiveEntry> &entries, int64_t maxEntries,
                                int64_t maxBytes);

// Runs program with arguments (no shell), standard input closed, and hands its standard output
// to onOutput piece by piece until it returns false, which ends the program. Returns the exit
// status, or -1 when it could not start, was ended or ended by a signal.
int runProgramReading(const std::string &program, const std::vector<std::string> &arguments,
                      const std::function<bool(const char *, std::size_t)> &onOutput);

}  // namespace PlatformCommon
}  // namespace Shared
