// One 32-bit number per tech tree, tileset, map folder or faction, by which peers, lobbies, the
// mod centre and the tool modes compare content: the wrapping sum of the CRC-32 checksums
// (Shared::Util::Checksum) of every matching file below a folder, or below the same folder in
// each of several data folders. Results are kept in process-wide memory caches and, for the
// checksums, in small cache files "CRC_CACHE_<n>" under the user-data "cache/" folder holding
// one line "<refresh date>,<checksum>,<write time>" (seconds since 1970 UTC): a later run
// answers from the file while its refresh date lies ahead and no file or folder of the tree is
// newer than its write time. The file lists of a tree are cached in memory only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "util/checksum.h"

namespace Shared {
namespace PlatformCommon {

// (file path as listed, its checksum), in scan order: a folder's own files, then each
// sub-folder's, depth first.
typedef std::vector<std::pair<std::string, uint32_t> > FileChecksumList;

// The cache folder (the user-data folder + "cache/"), set once at start; cache files go into
// the working folder while it is empty.
void setCRCCacheFilePath(const std::string &path);
std::string getCRCCacheFilePath();

// (cache name, entry key) of each cached result.
std::pair<std::string, std::string> getFolderTreeContentsCheckSumCacheKey(
    const std::string &path, const std::string &filterFileExt);
std::pair<std::string, std::string> getFolderTreeContentsCheckSumCacheKey(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt);
std::pair<std::string, std::string> getFolderTreeContentsCheckSumListCacheKey(
    const std::string &path, const std::string &filterFileExt);
std::pair<std::string, std::string> getFolderTreeContentsCheckSumListCacheKey(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt);

// getCRCCacheFilePath() + "CRC_CACHE_" + the decimal CRC-32 of cache name and entry key.
std::string getFormattedCRCCacheFileName(const std::pair<std::string, std::string> &cacheKeys);
// (valid, write time): valid while the refresh date lies ahead, but no more than 14 days ahead,
// the write time does not lie ahead, and the checksum field reads; value is set only then. The
// write time is 0 when the file does not give one.
std::pair<bool, time_t> hasCachedFileCRCValue(const std::string &crcCacheFile, uint32_t &value);
// Replaces the file whole, valid for a random 1 to 14 days; a file that cannot be written is
// skipped (and logged).
void writeCachedFileCRCValue(const std::string &crcCacheFile, uint32_t value);

// The checksum of the files below path, a pattern ending in a wildcard name ('techs/x/*'; a
// trailing "*." means "*"), whose paths end with filterFileExt (every file when empty), without
// folders and paths ending in ".svn". recursiveChecksum null makes an outer call, which answers
// from the caches unless forceNoCache and stores its result in both; given, the files are added
// to that accumulator instead and 0 is returned.
uint32_t getFolderTreeContentsCheckSumRecursively(const std::string &path,
                                                  const std::string &filterFileExt,
                                                  Shared::Util::Checksum *recursiveChecksum,
                                                  bool forceNoCache = false);
// The same over folder + pathSearchString ("/" + name + "/*") for every folder of paths.
uint32_t getFolderTreeContentsCheckSumRecursively(const std::vector<std::string> &paths,
                                                  const std::string &pathSearchString,
                                                  const std::string &filterFileExt,
                                                  Shared::Util::Checksum *recursiveChecksum,
                                                  bool forceNoCache = false);
// The write time of the folder list's cache file while it would be used, else 0; computes
// nothing.
time_t getFolderTreeContentsCheckSumRecursivelyLastGenerated(const std::vector<std::string> &paths,
                                                             const std::string &pathSearchString,
                                                             const std::string &filterFileExt);

// Every matching file with its checksum; recursiveList null makes an outer call, answered from
// and stored in the memory cache, otherwise the files are appended to a copy of it.
FileChecksumList getFolderTreeContentsCheckSumListRecursively(
    const std::string &path, const std::string &filterFileExt,
    const FileChecksumList *recursiveList);
FileChecksumList getFolderTreeContentsCheckSumListRecursively(
    const std::vector<std::string> &paths, const std::string &pathSearchString,
    const std::string &filterFileExt, const FileChecksumList *recursiveList);

// Forget a tree's cached checksum (memory entry and cache file), after a download replaced it;
// the list form clears each folder's one-folder entry (the folder alone) as well.
void clearFolderTreeContentsCheckSum(const std::string &path, const std::string &filterFileExt);
void clearFolderTreeContentsCheckSum(const std::vector<std::string> &paths,
                                     const std::string &pathSearchString,
                                     const std::string &filterFileExt);
void clearFolderTreeContentsCheckSumList(const std::string &path, const std::string &filterFileExt);
void clearFolderTreeContentsCheckSumList(const std::vector<std::string> &paths,
                                         const std::string &pathSearchString,
                                         const std::string &filterFileExt);

// After a download replaced a content tree (a tech tree, tileset or scenario, pattern
// "/" + name + "/*"): forgets every cached per-file checksum and the tree's cached sum and file
// list over the folders of its kind, so that the next checksum reads the new files.
void clearContentTreeCheckSums(const std::vector<std::string> &paths,
                               const std::string &pathSearchString,
                               const std::string &filterFileExt);

}  // namespace PlatformCommon
}  // namespace Shared
