// An extraction tool's technical listing of a stranger's archive, as the download client reads
// and checks it before anything is written. Oracles: every entry the check lets pass is a plain
// file or folder whose path, put below a folder of its own, stays inside it; the sizes that pass
// are not negative and sum to at most the bound, and no more entries pass than the bound allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/archive_listing.h"

namespace {

using namespace Shared::PlatformCommon;

constexpr int64_t maxEntries = 64;
constexpr int64_t maxBytes = 1 << 20;

[[noreturn]] void finding(const std::string &message) {
  std::fprintf(stderr, "archive listing fuzz: %s\n", message.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string listing(reinterpret_cast<const char *>(data), size);
  std::vector<ArchiveEntry> entries;
  if (!parseArchiveListing(listing, entries)) {
    if (!entries.empty()) finding("entries from a listing without an entry section");
    return 0;
  }
  if (!checkArchiveEntries(entries, maxEntries, maxBytes).empty()) return 0;
  if (static_cast<int64_t>(entries.size()) > maxEntries) finding("more entries than the bound");
  int64_t total = 0;
  const std::filesystem::path staging("/staging");
  for (const ArchiveEntry &entry : entries) {
    if (entry.special) finding("a special entry passed: " + entry.path);
    if (entry.size < 0) finding("a negative size passed: " + entry.path);
    total += entry.size;
    if (total > maxBytes) finding("sizes past the bound passed");
    const std::filesystem::path target = (staging / entry.path).lexically_normal();
    const std::filesystem::path below = target.lexically_relative(staging);
    if (below.empty() || *below.begin() == ".." || target.string().rfind("/staging", 0) != 0)
      finding("a path that leaves its folder passed: " + entry.path);
  }
  return 0;
}
