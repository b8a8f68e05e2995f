#include "platform/common/file_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
using Shared::Util::SystemFlags;

// One entry found by globEntries: the path as the pattern's folder part spelled it plus the
// name, whether it is a folder itself (not a link to one), and whether it names a folder at all
// (a folder, or a link to one).
struct GlobEntry {
  std::string path;
  std::string name;
  bool isFolder;
  bool namesFolder;
};

// The kinds of an entry from its directory entry type; only links and entries of unknown type
// (file systems that do not say) need the file system asked, once.
void classify(GlobEntry &entry, unsigned char type) {
  struct ::stat info;
  if (type == DT_UNKNOWN) {
    if (::lstat(Shared::Platform::utf8PathToWide(entry.path).c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
      entry.isFolder = entry.namesFolder = true;
      return;
    }
    if (!S_ISLNK(info.st_mode)) return;
    type = DT_LNK;
  }
  if (type == DT_DIR) {
    entry.isFolder = entry.namesFolder = true;
  } else if (type == DT_LNK) {
    entry.namesFolder = ::stat(Shared::Platform::utf8PathToWide(entry.path).c_str(), &info) == 0 &&
                        S_ISDIR(info.st_mode);
  }
}

// The glob routine of the file search. The folder part is never expanded, so a folder whose
// name holds '*', '?' or '[' is read as itself and cannot widen a scan; entries are sorted by
// bytes, since the system's glob sorts by the locale's collation.
std::vector<GlobEntry> globEntries(const std::string &pattern) {
  std::vector<GlobEntry> entries;
  const std::size_t separator = pattern.find_last_of("/\\");
  const std::string folder =
      separator == std::string::npos ? std::string() : pattern.substr(0, separator + 1);
  const std::string namePattern =
      separator == std::string::npos ? pattern : pattern.substr(separator + 1);
  if (namePattern.empty()) return entries;
  // "*" with FNM_PERIOD is every name that does not begin with '.': no need to ask fnmatch.
  const bool everyVisibleName = namePattern == "*";

  DIR *dir = ::opendir(folder.empty() ? "." : Shared::Platform::utf8PathToWide(folder).c_str());
  if (dir == nullptr) return entries;
  std::vector<std::pair<std::string, unsigned char>> found;
  while (const dirent *entry = ::readdir(dir)) {
    const char *name = entry->d_name;
    if (everyVisibleName ? name[0] == '.' : ::fnmatch(namePattern.c_str(), name, FNM_PERIOD) != 0) {
      continue;
    }
    // Inside the program '\' is a separator, so a name holding one ('..\..\x', as an archive
    // made elsewhere may leave it) would later name some other path, possibly outside this
    // folder: such an entry is not listed at all.
    if (std::strchr(name, '\\') != nullptr) {
      KORVANE_TRACE(SystemFlags::debugSystem, " SKIPPED NAME WITH BACKSLASH [%s%s]\n",
                    folder.c_str(), name);
      continue;
    }
    found.emplace_back(name, entry->d_type);
  }
  ::closedir(dir);
  // Every path begins with the same folder part, so the names alone give the paths' order.
  std::sort(found.begin(), found.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  entries.reserve(found.size());
  for (auto &[name, type] : found) {
    GlobEntry entry{folder + name, std::move(name), false, false};
    classify(entry, type);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void appendUnique(std::vector<std::string> &results, const std::string &name, bool keepDuplicates) {
  if (keepDuplicates || std::find(results.begin(), results.end(), name) == results.end()) {
    results.push_back(name);
  }
}

void appendSubFolders(const std::string &path, std::vector<std::string> &results,
                      bool errorOnNotFound, bool keepDuplicates) {
  std::string folder = path;
  ensureTrailingSlash(folder);
  std::vector<std::string> names;
  findAll(folder + "*.", names, false, errorOnNotFound);
  for (const std::string &name : names) {
    if (isDirectory(folder + name)) appendUnique(results, name, keepDuplicates);
  }
}
}  // namespace

void findAll(const std::string &pattern, std::vector<std::string> &results, bool cutExtension,
             bool errorOnNotFound) {
  results.clear();
  std::string searched = pattern;
  if (searched.size() > 1 && endsWith(searched, "*."))
    searched.replace(searched.size() - 2, 2, "*");
  SystemFlags::handleDebug(SystemFlags::debugSystem,
                           KORVANE_FILE_FUNCTION_FORMAT " scanning [%s]\n",
                           KORVANE_FILE_FUNCTION_ARGS, searched.c_str());

  for (const GlobEntry &entry : globEntries(searched)) {
    if (entry.name == "." || entry.name == ".." || entry.name == ".svn") {
      KORVANE_TRACE(SystemFlags::debugSystem, " SKIPPED SPECIAL FILENAME [%s]\n",
                    entry.name.c_str());
      continue;
    }
    results.push_back(entry.name);
  }

  if (results.empty() && errorOnNotFound) {
    throw Shared::Platform::korvane_runtime_error("No files found in: " + searched);
  }
  if (cutExtension) {
    for (std::string &name : results) name = name.substr(0, name.rfind('.'));
  }
}

void findDirs(const std::string &path, std::vector<std::string> &results, bool errorOnNotFound,
              bool keepDuplicates) {
  results.clear();
  appendSubFolders(path, results, errorOnNotFound, keepDuplicates);
  std::sort(results.begin(), results.end());
}

void findDirsInPathList(const std::vector<std::string> &paths, std::vector<std::string> &results,
                        bool errorOnNotFound, bool keepDuplicates) {
  results.clear();
  for (const std::string &path : paths) {
    appendSubFolders(path, results, errorOnNotFound, keepDuplicates);
  }
  std::sort(results.begin(), results.end());
}

void findAllInPathList(const std::vector<std::string> &paths, const std::string &fileFilter,
                       std::vector<std::string> &results, bool cutExtension, bool errorOnNotFound,
                       bool keepDuplicates) {
  results.clear();
  for (const std::string &path : paths) {
    std::string folder = path;
    ensureTrailingSlash(folder);
    std::vector<std::string> names;
    findAll(folder + fileFilter, names, cutExtension, errorOnNotFound);
    for (const std::string &name : names) appendUnique(results, name, keepDuplicates);
  }
  std::sort(results.begin(), results.end());
}

namespace {
// The recursion of getFolderTreeContentsListRecursively, appending to one list instead of
// copying the partial list at every level.
// onlyFiles leaves out links to folders as well.
void collectTree(const std::string &path, const std::string &filterFileExt, bool includeFolders,
                 bool onlyFiles, std::vector<std::string> &results) {
  std::string pattern = path;
  if (pattern.size() > 1 && endsWith(pattern, "*.")) pattern.replace(pattern.size() - 2, 2, "*");
  // Without brace expansion "{,.}*" (every entry, hidden ones too) reads as "*".
  if (endsWith(pattern, "{,.}*")) replaceAll(pattern, "{,.}*", "*");

  const std::vector<GlobEntry> entries = globEntries(pattern);
  const bool tracing = SystemFlags::isEnabled(SystemFlags::debugSystem);
  for (const GlobEntry &entry : entries) {
    const bool skipItem = entry.name == "." || entry.name == "..";
    if (tracing) {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               "~~~~~~~~~~~ Glob file [%s] skipItem = %d\n", entry.path.c_str(),
                               skipItem);
    }
    if (skipItem || entry.isFolder) continue;
    if (onlyFiles && entry.namesFolder) continue;
    if (filterFileExt.empty() || endsWith(entry.path, filterFileExt)) results.push_back(entry.path);
  }

  for (const GlobEntry &entry : entries) {
    if (!entry.isFolder) continue;
    const bool skipItem = entry.name == "." || entry.name == "..";
    if (tracing) {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               "~~~~~~~~~~~ Glob folder [%s] skipItem = %d\n", entry.path.c_str(),
                               skipItem);
    }
    if (skipItem) continue;
    if (includeFolders) results.push_back(entry.path);
    std::string below = entry.path;
    ensureTrailingSlash(below);
    collectTree(below + "*", filterFileExt, includeFolders, onlyFiles, results);
  }

  if (tracing) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             KORVANE_FILE_FUNCTION_FORMAT " scanning [%s]\n",
                             KORVANE_FILE_FUNCTION_ARGS, pattern.c_str());
  }
}
}  // namespace

std::vector<std::string> getFolderTreeContentsListRecursively(
    const std::string &path, const std::string &filterFileExt, bool includeFolders,
    const std::vector<std::string> *seedList) {
  std::vector<std::string> results;
  if (seedList != nullptr) results = *seedList;
  collectTree(path, filterFileExt, includeFolders, false, results);
  if (seedList == nullptr)
    KORVANE_TRACE(SystemFlags::debugSystem, " EXITING TOP LEVEL RECURSION\n");
  return results;
}

std::vector<std::string> getFolderTreeFilesRecursively(const std::string &path,
                                                       const std::string &filterFileExt) {
  std::vector<std::string> results;
  collectTree(path, filterFileExt, false, true, results);
  KORVANE_TRACE(SystemFlags::debugSystem, " EXITING TOP LEVEL RECURSION\n");
  return results;
}

}  // namespace PlatformCommon
}  // namespace Shared
