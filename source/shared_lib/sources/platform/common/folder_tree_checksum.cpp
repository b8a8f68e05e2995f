#include "platform/common/folder_tree_checksum.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/object_cache.h"
#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::utf8PathToWide;
using Shared::Util::Checksum;
using Shared::Util::SystemFlags;

const char *const kTreeListCacheName = "CRC_Cache_FileTree1";
const char *const kTreeCacheName = "CRC_Cache_FileTree2";
const char *const kFileListListCacheName = "CRC_Cache_FileTreeList1";
const char *const kFileListCacheName = "CRC_Cache_FileTreeList2";

// Cache files written before this moment (2012-07-06 00:00:00 local time) come from an older
// checksum rule and are never trusted.
const int kOldestTrustedYear = 2012, kOldestTrustedMonth = 7, kOldestTrustedDay = 6;
// A cache file stays valid for 1 to 14 days, drawn at random so that the trees of one start-up
// do not all expire on the same later start-up.
const int kRefreshDayDraws = 15;
const int kRefreshDaysWhenZeroDrawn = 3;
const time_t kSecondsPerDay = 86400;
// No cache file this program writes is valid for longer; one that claims more was not written
// by it as it stands (damage, a clock that jumped back since).
constexpr int kMaxRefreshDays = kRefreshDayDraws - 1;
static_assert(kRefreshDaysWhenZeroDrawn >= 1 && kRefreshDaysWhenZeroDrawn <= kMaxRefreshDays);
// Each field of a cache file has at most this many characters (a signed 64-bit decimal).
const std::size_t kMaxCacheFieldLength = 20;

bool tracing() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

struct CachePath {
  Mutex mutex{""};
  std::string path;
};
CachePath &cachePath() {
  static CachePath value;
  return value;
}

typedef std::map<std::string, uint32_t> SumMap;
typedef std::map<std::string, FileChecksumList> ListMap;

// The object cache serialises creating and finding each map; these serialise the use of the
// entries, one lock per map, held for a lookup or a store and never during a scan.
Mutex &mapMutex(const std::string &cacheName) {
  static Mutex treeList(""), tree(""), fileListList(""), fileList("");
  if (cacheName == kTreeListCacheName) return treeList;
  if (cacheName == kTreeCacheName) return tree;
  if (cacheName == kFileListListCacheName) return fileListList;
  return fileList;
}

template <typename Map>
bool lookupEntry(const std::pair<std::string, std::string> &keys,
                 typename Map::mapped_type &value) {
  ScopedMutexLock lock(&mapMutex(keys.first), KORVANE_MUTEX_OWNER_ID);
  Map &map = *ObjectCache::getItem<Map>(keys.first);
  auto found = map.find(keys.second);
  if (found == map.end()) return false;
  value = found->second;
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " found cached entry [%s] in [%s]\n",
                  keys.second.c_str(), keys.first.c_str());
  }
  return true;
}

template <typename Map>
void storeEntry(const std::pair<std::string, std::string> &keys,
                const typename Map::mapped_type &value) {
  ScopedMutexLock lock(&mapMutex(keys.first), KORVANE_MUTEX_OWNER_ID);
  (*ObjectCache::getItem<Map>(keys.first))[keys.second] = value;
}

template <typename Map>
void removeEntry(const std::pair<std::string, std::string> &keys) {
  ScopedMutexLock lock(&mapMutex(keys.first), KORVANE_MUTEX_OWNER_ID);
  ObjectCache::getItem<Map>(keys.first)->erase(keys.second);
}

std::string listEntryKey(const std::vector<std::string> &paths, const std::string &pathSearchString,
                         const std::string &filterFileExt) {
  std::string key;
  for (const std::string &path : paths) key += path + pathSearchString + "_" + filterFileExt + "_";
  return key;
}

// The files a tree checksum counts, in scan order.
std::vector<std::string> treeFiles(const std::string &path, const std::string &filterFileExt) {
  std::vector<std::string> kept;
  // A link to a folder is not a file to checksum.
  for (std::string &file : getFolderTreeFilesRecursively(path, filterFileExt)) {
    if (endsWith(file, ".") || endsWith(file, "..") || endsWith(file, ".svn")) continue;
    if (!filterFileExt.empty() && !endsWith(file, filterFileExt)) continue;
    kept.push_back(std::move(file));
  }
  return kept;
}

bool modifiedSince(const std::string &path, time_t moment, bool &exists) {
  struct stat info;
  exists = ::stat(utf8PathToWide(path).c_str(), &info) == 0;
  return exists && info.st_mtime >= moment;
}

// Whether anything of the tree may have changed since moment: a file or folder of it modified
// then or later (creating, deleting or renaming an entry changes its folder's time). A missing
// root folder answers through its parent folder, whose time changes when the root is created or
// removed there; when the parent is missing too, the tree counts as unchanged (the data folder
// that would hold it does not exist). Nothing is opened; only times are read. Whole seconds: a
// change in the same second as the moment counts as a change.
bool treeModifiedSince(const std::string &path, const std::string &filterFileExt, time_t moment) {
  const std::string root = getDirectoryFromPath(path);
  bool exists = false;
  if (modifiedSince(root.empty() ? "." : root, moment, exists)) return true;
  if (!exists) {
    const std::string parent = getDirectoryFromPath(root.substr(0, root.size() - 1));
    return modifiedSince(parent.empty() ? "." : parent, moment, exists);
  }
  for (const std::string &entry : getFolderTreeContentsListRecursively(path, filterFileExt, true)) {
    if (modifiedSince(entry, moment, exists)) return true;
  }
  return false;
}

// A cache file answers only while it is valid and nothing of its trees is newer than it; gives
// the file's write time then.
bool trustedCacheFileValue(const std::string &crcCacheFile,
                           const std::vector<std::string> &treePaths,
                           const std::string &filterFileExt, uint32_t &value,
                           time_t *writeTime = nullptr) {
  uint32_t cached = 0;
  const std::pair<bool, time_t> result = hasCachedFileCRCValue(crcCacheFile, cached);
  if (!result.first) return false;
  for (const std::string &treePath : treePaths) {
    if (treeModifiedSince(treePath, filterFileExt, result.second)) {
      if (tracing()) {
        KORVANE_TRACE(SystemFlags::debugSystem,
                      " tree [%s] changed since Cache file [%s] was written\n", treePath.c_str(),
                      crcCacheFile.c_str());
      }
      return false;
    }
  }
  value = cached;
  if (writeTime != nullptr) *writeTime = result.second;
  return true;
}

std::vector<std::string> listTreePaths(const std::vector<std::string> &paths,
                                       const std::string &pathSearchString) {
  std::vector<std::string> trees;
  for (const std::string &path : paths) trees.push_back(path + pathSearchString);
  return trees;
}

std::string formatTime(time_t moment) {
  char text[64] = "";
  struct tm local;
  if (localtime_r(&moment, &local) != nullptr) {
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  }
  return text;
}

// A cache file field: an optionally signed decimal of at most kMaxCacheFieldLength characters.
// With wholeField, nothing may follow the digits.
bool parseCacheField(const std::string &text, bool wholeField, long long &value) {
  if (text.empty() || text.size() > kMaxCacheFieldLength) return false;
  const char *start = text.c_str();
  if (!(std::isdigit(static_cast<unsigned char>(start[0])) ||
        (start[0] == '-' && std::isdigit(static_cast<unsigned char>(start[1]))))) {
    return false;
  }
  errno = 0;
  char *end = nullptr;
  const long long parsed = std::strtoll(start, &end, 10);
  if (errno == ERANGE || (wholeField && *end != '\0')) return false;
  value = parsed;
  return true;
}

struct FileCloser {
  void operator()(FILE *file) const { std::fclose(file); }
};

}  // namespace

void setCRCCacheFilePath(const std::string &path) {
  CachePath &cache = cachePath();
  ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
  cache.path = path;
}

std::string getCRCCacheFilePath() {
  CachePath &cache = cachePath();
  ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
  return cache.path;
}

std::pair<std::string, std::string> getFolderTreeContentsCheckSumCacheKey(
    const std::string &path, const std::string &filterFileExt) {
  return {kTreeCacheName, path + "_" + filterFileExt};
}

std::pair<std::string, std::string> getFolderTreeContentsCheckSumCacheKey(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt) {
  return {kTreeListCacheName, listEntryKey(paths, pathSearchString, filterFileExt)};
}

std::pair<std::string, std::string> getFolderTreeContentsCheckSumListCacheKey(
    const std::string &path, const std::string &filterFileExt) {
  return {kFileListCacheName, path + "_" + filterFileExt};
}

std::pair<std::string, std::string> getFolderTreeContentsCheckSumListCacheKey(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt) {
  return {kFileListListCacheName, listEntryKey(paths, pathSearchString, filterFileExt)};
}

std::string getFormattedCRCCacheFileName(const std::pair<std::string, std::string> &cacheKeys) {
  Checksum checksum;
  checksum.addString(cacheKeys.first + cacheKeys.second);
  return getCRCCacheFilePath() + "CRC_CACHE_" + Shared::Util::formatUInt(checksum.getSum());
}

std::pair<bool, time_t> hasCachedFileCRCValue(const std::string &crcCacheFile, uint32_t &value) {
  std::pair<bool, time_t> result(false, 0);
  if (tracing()) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             KORVANE_LOCATION_LINE_AFTER_FORMAT " for Cache file [%s]\n",
                             KORVANE_LOCATION_ARGS, crcCacheFile.c_str());
  }
  if (!fileExists(crcCacheFile)) {
    if (tracing()) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "FILE NOT FOUND(2) for Cache file [%s]\n",
                               crcCacheFile.c_str());
    }
    return result;
  }
  std::string content;
  {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(utf8PathToWide(crcCacheFile).c_str(), "r"));
    if (!file) {
      if (tracing()) {
        SystemFlags::handleDebug(SystemFlags::debugSystem,
                                 "FILE NOT FOUND(1) for Cache file [%s]\n", crcCacheFile.c_str());
      }
      return result;
    }
    // Three fields and two commas; anything longer than that is not looked at.
    char buffer[3 * kMaxCacheFieldLength + 3];
    content.assign(buffer, std::fread(buffer, 1, sizeof(buffer), file.get()));
  }
  // A line end added by hand (or by an editor) is not part of the last field.
  content = Shared::Util::trimRight(content, " \t\r\n");

  std::vector<std::string> fields;
  std::size_t start = 0;
  for (int field = 0; field < 3 && start <= content.size(); ++field) {
    std::size_t comma = field < 2 ? content.find(',', start) : std::string::npos;
    if (comma == std::string::npos) comma = content.size();
    fields.push_back(content.substr(start, comma - start));
    start = comma + 1;
  }
  long long refreshDate = 0, checksum = 0, writeTime = 0;
  if (fields.empty() || !parseCacheField(fields[0], true, refreshDate)) refreshDate = 0;
  // A checksum that does not read is no checksum: the file then means "compute".
  const bool checksumRead = fields.size() > 1 && parseCacheField(fields[1], true, checksum) &&
                            checksum >= 0 && checksum <= static_cast<long long>(UINT32_MAX);
  // Whatever follows the write time is ignored.
  if (fields.size() < 3 ||
      !parseCacheField(fields[2].substr(0, kMaxCacheFieldLength), false, writeTime)) {
    writeTime = 0;
  }
  refreshDate = Shared::Util::fromCommonEndian(static_cast<int64_t>(refreshDate));
  const uint32_t crc = Shared::Util::fromCommonEndian(static_cast<uint32_t>(checksum));
  writeTime = Shared::Util::fromCommonEndian(static_cast<int64_t>(writeTime));
  result.second = static_cast<time_t>(writeTime);

  struct tm oldest = {};
  oldest.tm_year = kOldestTrustedYear - 1900;
  oldest.tm_mon = kOldestTrustedMonth - 1;
  oldest.tm_mday = kOldestTrustedDay;
  oldest.tm_isdst = -1;
  const time_t oldestTrusted = mktime(&oldest);
  const time_t now = time(nullptr);
  const time_t refresh = static_cast<time_t>(refreshDate);

  // A write time after now says nothing about which changes came after it: the trees' file
  // times are compared with it, and every later change would pass for an earlier one.
  const bool plausible = static_cast<time_t>(writeTime) <= now &&
                         refresh <= now + static_cast<time_t>(kMaxRefreshDays) * kSecondsPerDay;
  if (checksumRead && plausible && refresh > 0 && refresh > oldestTrusted && refresh > now) {
    value = crc;
    result.first = true;
    if (tracing()) {
      KORVANE_TRACE(SystemFlags::debugSystem,
                    " Cache file [%s] is valid until %lld [%s], crc = %u\n", crcCacheFile.c_str(),
                    static_cast<long long>(refresh), formatTime(refresh).c_str(), crc);
    }
  } else if (tracing()) {
    KORVANE_TRACE(
        SystemFlags::debugSystem,
        " Cache file [%s] must be computed: now %lld [%s], refresh date %lld [%s], crc read = %u\n",
        crcCacheFile.c_str(), static_cast<long long>(now), formatTime(now).c_str(),
        static_cast<long long>(refresh), formatTime(refresh).c_str(), crc);
  }
  return result;
}

void writeCachedFileCRCValue(const std::string &crcCacheFile, uint32_t value) {
  const time_t now = time(nullptr);
  // A private generator state: reseeding the C library's shared one from a worker thread would
  // change the draws of every other user of rand().
  unsigned int seed =
      static_cast<unsigned int>(now) + static_cast<unsigned int>(crcCacheFile.size());
  int days = rand_r(&seed) % kRefreshDayDraws;
  if (days == 0) days = kRefreshDaysWhenZeroDrawn;
  const time_t refreshDate = now + static_cast<time_t>(days) * kSecondsPerDay;

  const std::string line =
      Shared::Util::formatInt64(Shared::Util::toCommonEndian(static_cast<int64_t>(refreshDate))) +
      "," + Shared::Util::formatUInt(Shared::Util::toCommonEndian(value)) + "," +
      Shared::Util::formatInt64(Shared::Util::toCommonEndian(static_cast<int64_t>(now)));

  // Written aside and renamed into place, so that a reader or a second writer of the same tree
  // only ever sees one writer's whole line.
  std::string reason;
  const bool written = replaceFileContent(crcCacheFile, line, nullptr, &reason);
  if (!written) {
    KORVANE_TRACE(SystemFlags::debugError, " cannot write Cache file [%s]: %s\n",
                  crcCacheFile.c_str(), reason.c_str());
  }
}

uint32_t getFolderTreeContentsCheckSumRecursively(const std::string &path,
                                                  const std::string &filterFileExt,
                                                  Checksum *recursiveChecksum, bool forceNoCache) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumCacheKey(path, filterFileExt);
  const bool outerCall = recursiveChecksum == nullptr;
  if (outerCall && !forceNoCache) {
    uint32_t cached = 0;
    if (lookupEntry<SumMap>(keys, cached)) return cached;
    if (trustedCacheFileValue(getFormattedCRCCacheFileName(keys), {path}, filterFileExt, cached)) {
      storeEntry<SumMap>(keys, cached);
      return cached;
    }
  }
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " Calculating CRC for [%s]\n", path.c_str());
  }

  Checksum working = outerCall ? Checksum() : *recursiveChecksum;
  for (const std::string &file : treeFiles(path, filterFileExt)) working.addFile(file);
  if (!outerCall) {
    *recursiveChecksum = working;
    return 0;
  }
  const uint32_t result = working.getFileListSum();
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " [%s] file count = %d crc = %u\n", path.c_str(),
                  static_cast<int>(working.getFileCount()), result);
  }
  storeEntry<SumMap>(keys, result);
  writeCachedFileCRCValue(getFormattedCRCCacheFileName(keys), result);
  return result;
}

uint32_t getFolderTreeContentsCheckSumRecursively(const std::vector<std::string> &paths,
                                                  const std::string &pathSearchString,
                                                  const std::string &filterFileExt,
                                                  Checksum *recursiveChecksum, bool forceNoCache) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumCacheKey(paths, pathSearchString, filterFileExt);
  if (!forceNoCache) {
    uint32_t cached = 0;
    if (lookupEntry<SumMap>(keys, cached)) return cached;
    if (trustedCacheFileValue(getFormattedCRCCacheFileName(keys),
                              listTreePaths(paths, pathSearchString), filterFileExt, cached)) {
      storeEntry<SumMap>(keys, cached);
      return cached;
    }
  }
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " Calculating CRC for [%s] in %d folders\n",
                  pathSearchString.c_str(), static_cast<int>(paths.size()));
  }

  Checksum working = recursiveChecksum != nullptr ? *recursiveChecksum : Checksum();
  for (const std::string &path : paths) {
    getFolderTreeContentsCheckSumRecursively(path + pathSearchString, filterFileExt, &working,
                                             forceNoCache);
  }
  if (recursiveChecksum != nullptr) *recursiveChecksum = working;
  const uint32_t result = working.getFileListSum();
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " [%s] file count = %d crc = %u\n",
                  pathSearchString.c_str(), static_cast<int>(working.getFileCount()), result);
  }
  storeEntry<SumMap>(keys, result);
  writeCachedFileCRCValue(getFormattedCRCCacheFileName(keys), result);
  return result;
}

time_t getFolderTreeContentsCheckSumRecursivelyLastGenerated(const std::vector<std::string> &paths,
                                                             const std::string &pathSearchString,
                                                             const std::string &filterFileExt) {
  const std::string crcCacheFile = getFormattedCRCCacheFileName(
      getFolderTreeContentsCheckSumCacheKey(paths, pathSearchString, filterFileExt));
  uint32_t cached = 0;
  time_t writeTime = 0;
  if (!trustedCacheFileValue(crcCacheFile, listTreePaths(paths, pathSearchString), filterFileExt,
                             cached, &writeTime)) {
    return 0;
  }
  return writeTime;
}

FileChecksumList getFolderTreeContentsCheckSumListRecursively(
    const std::string &path, const std::string &filterFileExt,
    const FileChecksumList *recursiveList) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumListCacheKey(path, filterFileExt);
  FileChecksumList list;
  if (recursiveList == nullptr && lookupEntry<ListMap>(keys, list)) return list;

  if (recursiveList != nullptr) list = *recursiveList;
  for (const std::string &file : treeFiles(path, filterFileExt)) {
    Checksum checksum;
    checksum.addFile(file);
    list.emplace_back(file, checksum.getSum());
  }
  if (recursiveList == nullptr) storeEntry<ListMap>(keys, list);
  return list;
}

FileChecksumList getFolderTreeContentsCheckSumListRecursively(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt, const FileChecksumList *recursiveList) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumListCacheKey(paths, pathSearchString, filterFileExt);
  FileChecksumList list;
  if (lookupEntry<ListMap>(keys, list)) return list;

  if (recursiveList != nullptr) list = *recursiveList;
  for (const std::string &path : paths) {
    list =
        getFolderTreeContentsCheckSumListRecursively(path + pathSearchString, filterFileExt, &list);
  }
  storeEntry<ListMap>(keys, list);
  return list;
}

namespace {
void removeCacheFile(const std::pair<std::string, std::string> &keys) {
  const std::string crcCacheFile = getFormattedCRCCacheFileName(keys);
  if (!fileExists(crcCacheFile)) return;
  const bool result = removeFile(crcCacheFile);
  if (!result) {
    KORVANE_TRACE(SystemFlags::debugError, " cannot delete Cache file [%s]\n",
                  crcCacheFile.c_str());
  }
  if (tracing()) {
    KORVANE_TRACE(SystemFlags::debugSystem, " fileitem [%s] result = %d\n", crcCacheFile.c_str(),
                  result);
  }
}
}  // namespace

void clearFolderTreeContentsCheckSum(const std::string &path, const std::string &filterFileExt) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumCacheKey(path, filterFileExt);
  removeEntry<SumMap>(keys);
  removeCacheFile(keys);
}

void clearFolderTreeContentsCheckSum(const std::vector<std::string> &paths,
                                     const std::string &pathSearchString,
                                     const std::string &filterFileExt) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumCacheKey(paths, pathSearchString, filterFileExt);
  removeEntry<SumMap>(keys);
  for (const std::string &path : paths) clearFolderTreeContentsCheckSum(path, filterFileExt);
  removeCacheFile(keys);
}

void clearFolderTreeContentsCheckSumList(const std::string &path,
                                         const std::string &filterFileExt) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumListCacheKey(path, filterFileExt);
  removeEntry<ListMap>(keys);
  removeCacheFile(keys);
}

void clearFolderTreeContentsCheckSumList(const std::vector<std::string> &paths,
                                         const std::string &pathSearchString,
                                         const std::string &filterFileExt) {
  const std::pair<std::string, std::string> keys =
      getFolderTreeContentsCheckSumListCacheKey(paths, pathSearchString, filterFileExt);
  removeEntry<ListMap>(keys);
  for (const std::string &path : paths) clearFolderTreeContentsCheckSumList(path, filterFileExt);
  removeCacheFile(keys);
}

void clearContentTreeCheckSums(const std::vector<std::string> &paths,
                               const std::string &pathSearchString,
                               const std::string &filterFileExt) {
  Shared::Util::Checksum::clearFileCache();
  clearFolderTreeContentsCheckSum(paths, pathSearchString, filterFileExt);
  clearFolderTreeContentsCheckSumList(paths, pathSearchString, filterFileExt);
}

}  // namespace PlatformCommon
}  // namespace Shared
